// The tag files of a bag: manifest lines (with the names RFC 8493 encodes)
// and bag-info elements, both ways.
#include <gtest/gtest.h>

#include "nvf/Bag.h"

namespace {

using namespace nvtool;

// Checked in both directions: the text is searched for each encoded line, then parsed back and
// compared with the whole map, so a name lost or altered on the way shows even where its line
// looks right.
TEST(NvfBag, ManifestEncodesOnlyCrLfAndPercentAndReadsThemBack) {
  TManifest m;
  m["data/originals/a b.NVF"] = "00ff";
  m["data/originals/50%.NVF"] = "11";
  m["data/originals/two\nlines\r.NVF"] = "22";
  m["data/originals/%41.NVF"] = "33";  // stays %41 after decoding: only %25, %0A, %0D are codes
  std::string text = ManifestText(m);
  EXPECT_NE(text.find("11  data/originals/50%25.NVF\n"), std::string::npos);
  EXPECT_NE(text.find("22  data/originals/two%0Alines%0D.NVF\n"), std::string::npos);
  // The percent of %41 is itself written as %25, which gives %2541. Decoding once has to give %41
  // again, not the letter A.
  EXPECT_NE(text.find("33  data/originals/%2541.NVF\n"), std::string::npos);
  EXPECT_NE(text.find("00ff  data/originals/a b.NVF\n"), std::string::npos);
  std::vector<std::string> bad;
  EXPECT_EQ(ParseManifest(text, bad), m);
  EXPECT_TRUE(bad.empty());
}

TEST(NvfBag, ManifestLinesThatAreNotChecksumAndPath) {
  struct TCase {
    const char* Text;
    size_t Entries;
    const char* Bad;  // the first complaint, "" for none
  } cases[] = {
      {"ABCDEF  data/x\r\n\n0a\tdata/y\n", 2, ""},  // CR LF, blank lines, a tab, capitals
      {"xyz  data/x\n", 0, "line 1: not a checksum and a path"},
      {"abc\n", 0, "line 1: not a checksum and a path"},
      {"ab  data/x\nab  data/x\n", 1, "line 2: data/x listed twice"},
      {"  data/x\n", 0, "line 1: not a checksum and a path"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> bad;
    TManifest m = ParseManifest(c.Text, bad);
    EXPECT_EQ(m.size(), c.Entries) << c.Text;
    // front() on an empty vector is undefined, so no complaint is mapped to an empty string first.
    EXPECT_EQ(bad.empty() ? std::string() : bad.front(), c.Bad) << c.Text;
  }
  std::vector<std::string> bad;
  // Capital hex digits come back in lower case.
  EXPECT_EQ(ParseManifest("ABCDEF  data/x\n", bad).at("data/x"), "abcdef");
}

TEST(NvfBag, BagInfoElementsInOrderWithContinuationLines) {
  // Five lines give three items: the indented line joins the one before with a single space, and
  // the line without a colon is dropped.
  auto items = ParseBagInfo("Bagging-Date: 2024-03-01\r\nExternal-Description: one\n  two\nno colon here\n"
                            "Payload-Oxum:12.3\n");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"Bagging-Date", "2024-03-01"}));
  EXPECT_EQ(items[1].second, "one two");
  EXPECT_EQ(items[2], (std::pair<std::string, std::string>{"Payload-Oxum", "12.3"}));
  EXPECT_EQ(OxumText(12, 3), "12.3");
  EXPECT_EQ(BagJsonOf("sub/a.NVF"), "data/json/sub/a.NVF.json");
  EXPECT_EQ(BagReportOf("sub/a.NVF"), "data/reports/sub/a.NVF.html");
}

}  // namespace
