// The index page of a bag: its groups by folder, the failures before them,
// the marks of originals that are no longer current, and the sample names
// it is given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nvf/BagIndex.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"

namespace {

using namespace nv;
using namespace nvtool;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TBagIndexEntry Entry(const std::string& name, const char* how, const std::string& state = "current") {
  TBagIndexEntry e;
  e.Name = name;
  e.Bytes = 10;
  e.Sum = std::string(64, 'a');
  e.State = state;
  e.Loaded = std::string(how) != "broken";
  e.LoadError = e.Loaded ? "" : "data/originals/" + name + ": not a data file";
  e.TrueCopy = std::string(how) == "copy";
  e.TrueCopyText = e.TrueCopy ? "yes" : e.Loaded ? "no: at offset 0x7: the original has 41, the save writes 00" : "";
  e.HasJson = e.HasReport = e.Loaded;
  if (e.Loaded) e.Samples = {"Std 1"};
  return e;
}

TEST(NvfBagIndex, SampleNamesOfTheWholeTreeInItsOrder) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("A & B");
  // A sample record below another record counts as well, before the next one at the top.
  auto* inner = static_cast<TNVAObj*>(a->CreateChild(NVIID)->CreateChild(NVAID));
  inner->SetSampleName("<inner>");
  f->CreateChild(NVUID);
  auto* c = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  c->SetSampleName("caf\xE9\x01");
  EXPECT_EQ(SampleNamesHtml(*f), (std::vector<std::string>{"A &amp; B", "&lt;inner&gt;", "caf\xC3\xA9?"}));
  std::unique_ptr<TNVFObj> empty(TNVFObj::Create(nullptr));
  EXPECT_TRUE(SampleNamesHtml(*empty).empty());
}

TEST(NvfBagIndex, FoldersWithTheirCountsAfterTheFailures) {
  const std::vector<TBagIndexEntry> list = {
      Entry("top.NVF", "copy"),
      Entry("a&b/x.NVF", "broken"),
      Entry("a&b/y.NVF", "copy"),
      Entry("a&b/z.NVF", "padded"),
      Entry("a&b/deeper/w.NVF", "copy", "superseded: by a&b/deeper/w.NVF of 2024-03-02"),
      Entry("a&b/deeper/v.NVF", "copy", "removed: no longer in the source"),
  };
  const std::string page = IndexHtml(list, "2024-03-01");
  // Every original once in its folder's table; the failures before the folders.
  EXPECT_EQ(Count(page, "<tr class=\"o"), list.size());
  EXPECT_EQ(Count(page, "<tr class=\"f\">"), 2u);
  const size_t failures = page.find("<section id=\"failures\""), top = page.find("(top folder)"),
               ab = page.find(">a&amp;b/<"), deeper = page.find(">a&amp;b/deeper/<");
  ASSERT_NE(failures, std::string::npos);
  ASSERT_NE(deeper, std::string::npos);
  EXPECT_LT(failures, top);
  EXPECT_LT(top, ab);
  EXPECT_LT(ab, deeper);
  EXPECT_LT(page.find("a&amp;b/x.NVF", failures), top);  // the failures name the whole path
  EXPECT_NE(page.find("(3 originals, 1 true copy, 1 not a true copy, 1 not loading)"), std::string::npos);
  EXPECT_NE(page.find("(1 original, 1 true copy, 0 not true copies, 0 not loading)"), std::string::npos);
  // Originals no longer current: marked in their rows and counted in their folder's heading.
  EXPECT_NE(page.find("(2 originals, 2 true copies, 0 not true copies, 0 not loading, 1 removed, 1 superseded)"),
            std::string::npos);
  EXPECT_EQ(Count(page, "<tr class=\"o old\">"), 2u);
  EXPECT_NE(page.find("<span class=\"mark\">superseded</span><div class=\"state\">superseded: by a&amp;b/deeper/w.NVF"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"mark\">removed</span>"), std::string::npos);
  // Nothing fetched: the script and style are in the page, every link is to a file of the bag.
  EXPECT_EQ(page.find(" src="), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_EQ(Count(page, "<script>"), 1u);
  EXPECT_NE(page.find("<p id=\"find\" hidden>"), std::string::npos);  // shown by the script
}

TEST(NvfBagIndex, EmptyOrCurrentStatesAreCurrentAndNoFailuresIsOneLine) {
  const std::string page = IndexHtml({Entry("a.NVF", "copy", ""), Entry("b.NVF", "copy")}, "2024-03-01");
  EXPECT_EQ(Count(page, "<tr class=\"o\">"), 2u);
  EXPECT_EQ(page.find("class=\"mark\""), std::string::npos);
  EXPECT_NE(page.find("<h2>Failures</h2><p>None: every original loads and is a true copy.</p>"), std::string::npos);
  EXPECT_EQ(page.find("<tr class=\"f\">"), std::string::npos);
}

TEST(NvfBagIndex, ManySamplesFoldedAfterTheFirstFew) {
  struct TCase {
    size_t Samples;
    const char* Folded;  // the summary, "" when all are shown
  } cases[] = {{0, ""}, {3, ""}, {4, "\xE2\x80\xA6 1 more"}, {50, "\xE2\x80\xA6 47 more"}};
  for (const TCase& c : cases) {
    TBagIndexEntry e = Entry("a.NVF", "copy");
    e.Samples.clear();
    for (size_t i = 0; i < c.Samples; ++i) e.Samples.push_back("S" + std::to_string(i) + ";");
    const std::string page = IndexHtml({e}, "2024-03-01");
    for (size_t i = 0; i < c.Samples; ++i) EXPECT_EQ(Count(page, "S" + std::to_string(i) + ";"), 1u) << c.Samples;
    if (*c.Folded) {
      EXPECT_NE(page.find("S2;<details><summary>" + std::string(c.Folded) + "</summary>S3;"), std::string::npos)
          << c.Samples;
    } else {
      EXPECT_EQ(page.find("<details>"), std::string::npos) << c.Samples;
    }
  }
}

}  // namespace
