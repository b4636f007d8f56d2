// Reading the ASC text form: grammar, value conversion and the errors with
// their line numbers.
#include <gtest/gtest.h>

#include <memory>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVBObju.h"
#include "records/types/NVBRObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::CrLf;

namespace {

// The form is picked by the name's .ASC ending, since LoadFromFile gets no other hint of it. The
// text is written as given, so a test sets its own line ends and may leave out the last one.
std::unique_ptr<TNVFObj> LoadAsc(const std::string& text) {
  nvtest::TempDir dir;
  nvtest::WriteFile(dir / "in.ASC", text);
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  LoadFromFile(*f, dir / "in.ASC");
  return f;
}

// A load that goes through gives "no error", which matches no expected message, so a missing error
// shows up as a plain text difference. Only Exception is caught; another type would leave the
// helper and fail the whole test.
std::string AscError(const std::string& text) {
  try {
    LoadAsc(text);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

// The tree keeps ownership. The result is null if child i is of another type, and the tests use it
// unchecked, so the text must have an NVA record at that place.
TNVAObj* Sample(TNVFObj* f, int i = 0) { return dynamic_cast<TNVAObj*>(f->GetChild(i)); }

}  // namespace

TEST(AscReader, ReadsBackWhatTheWriterWrote) {
  nvtest::TempDir dir;
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  LoadFromFile(*f, std::string(NV_SOURCE_DIR) + "/samples/sample.NVF");
  std::string asc = nvtest::SaveAsc(f.get(), dir, "a.ASC");
  std::unique_ptr<TNVFObj> g(TNVFObj::Create(nullptr));
  LoadFromFile(*g, dir / "a.ASC");
  // Equal texts alone would not show a value the writer had already lost in a.ASC, as both texts
  // would lack it. The binary comparison with the sample file covers that.
  EXPECT_EQ(nvtest::SaveAsc(g.get(), dir, "b.ASC"), asc);
  EXPECT_EQ(nvtest::SaveNvf(g.get(), dir, "b.NVF"), nvtest::ReadFile(std::string(NV_SOURCE_DIR) + "/samples/sample.NVF"));
}

// Zero bytes make a valid text without records, whereas a blank line where a head line is due
// fails with 4017.
TEST(AscReader, EmptyFileLoadsNothing) { EXPECT_EQ(LoadAsc("")->GetChildCount(), 0); }

TEST(AscReader, ValueForms) {
  auto f = LoadAsc(CrLf({"NVA begin",
                         "Tag=5 ",                     // a trailing blank makes an integer 0
                         "  Amount= 1.5 ",             // blanks around a float are fine
                         "  CalibrationStandard=TRUE", // identifiers ignore case
                         "  SampleDesc=a=b",           // everything after the first "="
                         "  UserID=$10",
                         "  DivideFactor=2.5E1",
                         "end"}));
  TNVAObj* a = Sample(f.get());
  EXPECT_EQ(a->GetTag(), 0);
  // Exact comparison works for these floats: 1.5, 25 and 1 have exact binary forms.
  EXPECT_EQ(a->GetAmount(), 1.5f);
  EXPECT_TRUE(a->GetCalibrationStandard());
  EXPECT_EQ(a->GetSampleDesc(), "a=b");
  EXPECT_EQ(a->GetUserID(), 16);
  EXPECT_EQ(a->GetDivideFactor(), 25.0f);
  EXPECT_EQ(a->GetMultiplyFactor(), 1.0f);  // not in the text: constructor default
}

// A lone LF ends a line and a CR is dropped wherever it stands, even inside a name: "Sample\rName"
// is read as SampleName. The last "end" needs no line end.
TEST(AscReader, LineEndsAndCarriageReturns) {
  auto f = LoadAsc("NVA begin\n  Sample\rName=X\r\r\n  UserID=3\nend");
  EXPECT_EQ(Sample(f.get())->GetSampleName(), "X");
  EXPECT_EQ(Sample(f.get())->GetUserID(), 3);
}

// The same continuation has two outcomes: an integer quietly becomes 0, while a float raises an
// error that quotes the joined text.
TEST(AscReader, BlankLineContinuesTheLastProperty) {
  auto f = LoadAsc(CrLf({"NVA begin", "  UserID=12", "", "end"}));
  EXPECT_EQ(Sample(f.get())->GetUserID(), 0);  // "12" CR LF "" is no integer
  EXPECT_EQ(AscError(CrLf({"NVA begin", "  Amount=1", "", "end"})),
            "'1\r\n' is not a valid floating point value");
  // A continuation line starts with as many blanks as the text up to "=".
  auto g = LoadAsc(CrLf({"NVA begin", "  NVAD begin", "    DataName=A", "", "             B", "  end", "end"}));
  EXPECT_EQ(static_cast<TNVADObj*>(Sample(g.get())->GetChild(0))->GetDataName(), "A\r\n\r\nB");
}

TEST(AscReader, IndentationDecidesPropertyOrContinuation) {
  // Fewer blanks than the writer's are fine; more than the record's indent
  // make a continuation line, even with "=" in it.
  auto f = LoadAsc(CrLf({"NVA begin", "SampleName=A", "  NVAD begin", "DataName=X", "         =Y", "  end", "end"}));
  EXPECT_EQ(Sample(f.get())->GetSampleName(), "A");
  auto* d = static_cast<TNVADObj*>(Sample(f.get())->GetChild(0));
  // The blanks cut are counted from the line as it stands: "DataName=" at the margin is 9
  // characters, so 9 blanks go and "=Y" stays.
  EXPECT_EQ(d->GetDataName(), "X\r\n=Y");
}

// Digits pair up within one line and are not carried to the next: "00abFF1" gives 00 AB FF, and
// the second line adds only 01. The expected string has its length passed because it starts with a
// zero byte, where a C string would end.
TEST(AscReader, DataSection) {
  auto f = LoadAsc(CrLf({"NVA begin", "  NVAD begin", "    Flags=1098907648", "    Data begin", "      00abFF1",
                         "      1 2 ", "    end", "  end", "end"}));
  auto* d = Sample(f.get())->GetChild(0);
  // "1" alone at a line end is lost; " 2" reads as 2 after the trim.
  EXPECT_EQ(static_cast<TMemoryStream&>(d->GetDataStream()).ToString(), std::string("\x00\xAB\xFF\x01", 4));
}

TEST(AscReader, KeywordsInValuesAreBlockLines) {
  // " begin" makes it a head line whose type is the first four characters.
  EXPECT_EQ(AscError(CrLf({"NVA begin", "  SampleDesc=a begin", "end"})), "NVF 4003 Invalid RecID Samp");
}

// Messages are compared whole, line number included. Case matters differently by kind: property
// names must match exactly, so "username" is unknown, but the component names S and s collide. In
// the NVBR case the error comes at the third head line, before the missing "end" lines could
// matter.
TEST(AscReader, FormatErrors) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"no begin", CrLf({"NVA"}), "NVF 4017 Invalid ASC format - \" begin\" missing. Line 1"},
      {"blank line after the end", CrLf({"NVA begin", "end", ""}),
       "NVF 4017 Invalid ASC format - \" begin\" missing. Line 3"},
      {"only CR left", CrLf({"NVA begin", "end"}) + "\r\r", "NVF 4017 Invalid ASC format. Line 2"},
      {"end missing", CrLf({"NVA begin", "  UserID=1"}), "NVA 4017 Invalid Asc format: \"end\" missing. Line 2"},
      {"= missing", CrLf({"NVA begin", "  UserID=1", "  Junk", "end"}),
       "NVA 4017 Invalid Asc format: \"=\" missing. Line 3"},
      {"unknown property", CrLf({"NVA begin", "  Colour=1", "end"}), "NVA 4027 Colour=1"},
      {"name differs in case", CrLf({"NVA begin", "  username=x", "end"}), "NVA 4027 username=x"},
      {"continuation of a common property", CrLf({"NVA begin", "  Tag=1", "", "end"}), "NVA 4019 Tag"},
      {"continuation before any property", CrLf({"NVA begin", "", "end"}), "NVA 4019 "},
      {"unknown record type", CrLf({"XYZW begin", "end"}), "NVF 4003 Invalid RecID XYZW"},
      {"child of a record without data part", CrLf({"NVB begin", "  NVBR begin", "    NVBR begin", "end"}),
       "NVBR 4006 Add NVBR"},
      {"data in a record of child records", CrLf({"NVA begin", "  Data begin", "  end", "end"}), "NVA 4007 Data 2"},
      {"bad float", CrLf({"NVA begin", "  Amount=1,5", "end"}), "'1,5' is not a valid floating point value"},
      {"bad name", CrLf({"NVA begin", "  Name=1x", "end"}), "''1x'' is not a valid component name"},
      {"duplicate name", CrLf({"NVA begin", "  Name=S", "end", "NVA begin", "  Name=s", "end"}),
       "A component named s already exists"},
  };
  for (const Case& c : cases) EXPECT_EQ(AscError(c.text), c.error) << c.name;
}

// The 64 characters past the cut are dropped without an error and do not turn into a continuation
// line.
TEST(AscReader, LongLinesAreCutAt255Characters) {
  std::string longDesc(300, 'd');
  auto f = LoadAsc(CrLf({"NVB begin", "  BaseLineFileName=" + longDesc, "end"}));
  // The line keeps 255 characters: the prefix and 236 of the value.
  EXPECT_EQ(static_cast<TNVBObj*>(f->GetChild(0))->GetBaseLineFileName(), std::string(255 - 19, 'd'));
}

// Both sides of the limit are tried. The file object itself is not counted as a level, and the
// blocks are all closed, so depth alone causes the error.
TEST(AscReader, NestingDeeperThan64LevelsIsRefused) {
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "NVP begin\r\n";
    for (int i = 0; i < levels; ++i) text += "end\r\n";
    return text;
  };
  EXPECT_NO_THROW(LoadAsc(nested(64)));
  EXPECT_EQ(AscError(nested(65)), "NVP 4031 Nesting deeper than 64 levels");
}

TEST(AscReader, DecimalCommaFilesNeedACommaSetting) {
  const std::string text = CrLf({"NVA begin", "  Amount=1,5", "end"});
  // The separator is shared by later loads, so it must be set back before anything can end the
  // test; the "bad float" case relies on "1,5" being refused. EXPECT_NO_THROW swallows a failed
  // load, so the reset still runs.
  SetDecimalSeparator(',');
  std::unique_ptr<TNVFObj> f;
  EXPECT_NO_THROW(f = LoadAsc(text));
  SetDecimalSeparator('.');
  // After a failed load f is still null, and the next line would dereference it.
  ASSERT_TRUE(f);
  EXPECT_EQ(Sample(f.get())->GetAmount(), 1.5f);
}
