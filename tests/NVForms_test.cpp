// The table of forms: each form's name and extension agree with the rules
// that name files, its load and save give a file's bytes back, loading bytes
// gives what loading a stream of them gives, and ConvertFile takes the JSON
// form where the program has it.
#include "records/json/NVForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "records/io/NVConvert.h"
#include "records/io/NVConvertPlan.h"
#include "records/types/NVFObju.h"

using namespace nv;
using namespace nvtest;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// The sample saved in form.
std::string SampleIn(TNVForm form) {
  auto f = TNVFObj::Create(nullptr);
  LoadBytes(*f, ReadFile(kSample), TNVForm::Binary);
  return SavedBytes(*f, form);
}

// What loading gives: the binary save of the tree, or the error and its place.
template <class F>
std::string Outcome(F load) {
  try {
    auto f = TNVFObj::Create(nullptr);
    load(*f);
    return "bytes: " + SavedBytes(*f, TNVForm::Binary);
  } catch (const Exception& e) {
    return std::string("error: ") + e.ClassName() + " " + e.Message() + " @ " + e.Place().Text();
  }
}

}  // namespace

TEST(NVForms, EachEntryIsNamedAsTheFileRulesNameItsForm) {
  std::vector<TNVForm> seen;
  for (const TFormEntry& e : Forms()) {
    seen.push_back(e.Form);
    EXPECT_EQ(&FormEntry(e.Form), &e);
    EXPECT_STREQ(e.Name, FormName(e.Form));
    EXPECT_STREQ(e.Extension, FormExtension(e.Form));
    TNVForm named = TNVForm::Binary;
    EXPECT_TRUE(FormNamed(e.Name, named));
    EXPECT_EQ(named, e.Form) << e.Name;
    EXPECT_EQ(FormOfFileName(std::string("dir.x/run") + e.Extension), e.Form) << e.Extension;
    EXPECT_EQ(ConversionExtension(e.Name), e.Extension);
  }
  EXPECT_EQ(seen, (std::vector<TNVForm>{TNVForm::Binary, TNVForm::Asc, TNVForm::Json}));
  TNVForm named = TNVForm::Asc;
  EXPECT_FALSE(FormNamed("NVF", named));
  EXPECT_FALSE(FormNamed("", named));
  EXPECT_EQ(named, TNVForm::Asc);
}

TEST(NVForms, EachFormGivesItsBytesBack) {
  const std::string binary = ReadFile(kSample);
  for (const TFormEntry& e : Forms()) {
    const std::string bytes = e.Form == TNVForm::Binary ? binary : SampleIn(e.Form);
    ASSERT_FALSE(bytes.empty()) << e.Name;
    auto f = TNVFObj::Create(nullptr);
    LoadBytes(*f, bytes, e.Form);
    EXPECT_GT(f->GetChildCount(), 0) << e.Name;
    EXPECT_EQ(SavedBytes(*f, e.Form), bytes) << e.Name;
    // and every form of it is the same file
    EXPECT_EQ(SavedBytes(*f, TNVForm::Binary), binary) << e.Name;
  }
}

TEST(NVForms, LoadingBytesIsLoadingAStreamOfThem) {
  // A record the text form makes without its times gets the clock's: one
  // time for both loads.
  nvtest::FixedClock clock(2024, 3, 19, 12, 0, 0);
  struct Case {
    const char* what;
    TNVForm form;
    std::string bytes;
  } cases[] = {
      {"sample, binary", TNVForm::Binary, ReadFile(kSample)},
      {"sample, text", TNVForm::Asc, SampleIn(TNVForm::Asc)},
      {"sample, JSON", TNVForm::Json, SampleIn(TNVForm::Json)},
      {"text with LF line ends", TNVForm::Asc, "NVA begin\n  SampleName=S\nend\n"},
      {"text with a CR inside a line", TNVForm::Asc, "NVA begin\r\n  SampleName=a\rb\r\nend\r\n"},
      {"text without a last line end", TNVForm::Asc, "NVA begin\r\n  SampleName=S\r\nend"},
      {"text with a wrong field", TNVForm::Asc, "NVA begin\r\n  Colour=1\r\nend\r\n"},
      {"no record", TNVForm::Binary, "QQQQ...."},
      {"binary cut short", TNVForm::Binary, ReadFile(kSample).substr(0, 100)},
      {"empty", TNVForm::Binary, ""},
      {"JSON cut short", TNVForm::Json, SampleIn(TNVForm::Json).substr(0, 200)},
      {"JSON of no data file", TNVForm::Json, "{\"name\": \"package\"}"},
  };
  for (const Case& c : cases) {
    const std::string fromBytes = Outcome([&](TNVObj& root) { LoadBytes(root, c.bytes, c.form); });
    const std::string fromStream = Outcome([&](TNVObj& root) {
      TMemoryStream in;
      in.LoadFromString(c.bytes);
      LoadTree(root, in, c.form);
    });
    EXPECT_EQ(fromBytes, fromStream) << c.what;
  }
}

// A program with the JSON form converts a .json source and writes a .json
// destination through the tree, as a load and a save of those names do.
TEST(NVForms, ConvertFileTakesTheJsonFormWhereItIsLinked) {
  TempDir dir;
  WriteFile(dir / "a.NVF", ReadFile(kSample));
  auto f = TNVFObj::Create(nullptr);
  EXPECT_TRUE(ConvertFile(*f, dir / "a.NVF", dir / "b.json"));
  EXPECT_EQ(ReadFile(dir / "b.json"), SampleIn(TNVForm::Json));
  auto g = TNVFObj::Create(nullptr);
  EXPECT_TRUE(ConvertFile(*g, dir / "b.json", dir / "c.NVF"));
  EXPECT_EQ(ReadFile(dir / "c.NVF"), ReadFile(kSample));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.NVF", "b.json", "c.NVF"}));
}
