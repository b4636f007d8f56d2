// The analysis result records: samples, raw and filtered data, baselines and
// peaks: their field descriptors, sort values and the filtered data that is
// never stored.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/desc/NVObjDesc.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAFObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVBDObju.h"
#include "records/types/NVBObju.h"
#include "records/types/NVBRObju.h"
#include "records/types/NVPObju.h"
#include "records/types/NVPRObju.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

// The field descriptors of each class: what the catalogue of all types does
// not hold (its layout, captions of the types, flags, child types and name
// properties are checked there).
struct FieldRow {
  const char* Name;
  uint32_t Flags;
  const char* Caption;
  const char* Hint;
  // Compared with EXPECT_EQ, so the float has to match exactly. In the table 60 goes with the
  // captions in [min] and 0.01f with "Content [%]"; the other rows hold 0.
  float UserCoef;
  int NumDec;
};

// The order of Fields is part of the expectation: FieldDescriptors walks these rows and the
// class's descriptors by the same index, so a field inserted into a class needs its row at the
// same position. An empty list, as for NVAF and NVP, demands that the class adds no property after
// the common ones.
struct ClassRow {
  const char* Code;
  bool ModifiedWhenNew;  // the class sets defaults after the creation bracket
  std::vector<FieldRow> Fields;
  // Checked as text through this row; SortValues below checks the numbers that "X1" and
  // "(X1+X2)/2" yield.
  const char* SortExp;
  const char* EditFieldList;
  const char* BrowseFieldList;
};

const char* const kHintAmount = "Note about what amount of the sample used";
const char* const kHintISTD = "What is the amount of ISTD (used if not specified at ISTD peak)";

// The table is a function-local static, so it is built on the first call. INSTANTIATE_TEST_SUITE_P
// below needs its size while the program's static objects are still being initialised, when a
// table at namespace scope could depend on the order of initialisation.
const std::vector<ClassRow>& Rows() {
  static const std::vector<ClassRow> rows = {
      {"NVA", true,
       {
           {"SampleName", 0x1001, "", "", 0, 0},
           {"SampleDesc", 0x1001, "Sample Desc.", "", 0, 0},
           {"Amount", 0x1001, "", kHintAmount, 0, 0},
           {"ISTDAmount", 0x1001, "", kHintISTD, 0, 0},
           {"InjectionVolume", 0x1001, "Inj.volume[ul]", "", 0, 0},
           {"CalibrationStandard", 0x1001, "", "", 0, 0},
           {"ExternalStartEnabled", 0x1001, "", "", 0, 0},
           {"UserID", 0x1001, "", "", 0, 0},
           {"UserName", 0x1001, "", "", 0, 0},
           {"MultiplyFactor", 0x1001, "", "Used to multiply peak results with", 0, 0},
           {"DateTime", 0x1009, "Date,Time", "Date/Time when was the acquisition finished", 0, 0},
           {"DivideFactor", 0x1001, "", "Used to divide peak results with", 0, 0},
           {"AutodetectLater", 0x0003, "", "", 0, 0},
       },
       "", "", ""},
      {"NVAD", false,
       {
           {"DataName", 0x1000, "", "", 0, 0},
           {"Color", 0x1000, "", "", 0, 0},
       },
       "", "", ""},
      {"NVAF", false, {}, "", "", ""},
      {"NVB", false,
       {
           {"BaseLineName", 0x1001, "", "", 0, 0},
           {"BaseLineFileName", 0x1001, "", "", 0, 0},
       },
       "", "", ""},
      {"NVBD", false,
       {
           {"X1", 0x1000, "X1 [min]", "", 60, 2},
           {"Y1", 0x1000, "", "", 0, 0},
           {"X2", 0x1000, "X2 [min]", "", 60, 2},
           {"Y2", 0x1000, "", "", 0, 0},
           {"X", 0x1000, "X [min]", "", 60, 2},
           {"Y", 0x1000, "", "", 0, 0},
       },
       "(X1+X2)/2", "", "X1,Y1,X2,Y2"},
      {"NVBR", false,
       {
           {"X1", 0x1000, "X1 [min]", "", 60, 2},
           {"Y1", 0x1000, "Y1 [AU]", "", 0, 0},
           {"X2", 0x1000, "X2 [min]", "", 60, 2},
           {"Y2", 0x1000, "Y2 [AU]", "", 0, 0},
           {"X", 0x1001, "X [min]", "", 60, 2},
           {"Y", 0x1000, "Y [AU]", "", 0, 0},
           {"GroupedLeft", 0x1000, "", "", 0, 0},
           {"GroupedRight", 0x1000, "", "", 0, 0},
           {"DataName", 0x1001, "", "To what data line this baseline section belong", 0, 0},
       },
       "X1", "", "X1,Y1,X2,Y2,DataName"},
      {"NVP", false, {}, "", "", ""},
      {"NVPR", true,
       {
           {"X1", 0x1000, "X1 [min]", "", 60, 2},
           {"Y1", 0x1000, "Y1 [AU]", "", 0, 0},
           {"Index1", 0x1000, "", "", 0, 0},
           {"X2", 0x1000, "X2 [min]", "", 60, 2},
           {"Y2", 0x1000, "Y2 [AU]", "", 0, 0},
           {"Index2", 0x1000, "", "", 0, 0},
           {"X", 0x1001, "X [min]", "", 60, 2},
           {"Width", 0x1000, "Width [min]", "", 60, 2},
           {"Height", 0x1000, "Height [AU]", "", 0, 0},
           {"AreaSize", 0x1000, "Area", "", 0, 0},
           {"Ratio", 0x1000, "Content [%]", "", 0.01f, 2},
           {"PeakName", 0x1001, "Name", "", 0, 0},
           {"Amount", 0x1001, "", "", 0, 0},
           {"UsrPeakCoef", 0x1001, "", "", 0, 0},
           {"BaseY1", 0x1000, "", "", 0, 0},
           {"BaseY2", 0x1000, "", "", 0, 0},
           {"GroupName", 0x1001, "", "", 0, 0},
           {"Window", 0x1001, "Window [min]", "In what interval the peaks are considered to be the same", 60, 2},
           {"Response", 0x1001, "", "", 0, 0},
           {"InternalStandard", 0x1001, "", "", 0, 0},
           {"DataName", 0x1001, "Data name",
            "In what data line the peak should be located (e.g.: B for blue line in AAA)", 0, 0},
       },
       "(X1+X2)/2",
       "PeakName,GroupName,Window,UsrPeakCoef,X,Width,AreaSize,Ratio,Amount,Response,InternalStandard,DataName",
       "X,PeakName,AreaSize,UsrPeakCoef,Response,Amount,Window,InternalStandard,DataName"},
  };
  return rows;
}

// The parameter is an index into Rows() rather than a row, so a test looks its row up through
// Row(). GoogleTest builds a new fixture for each test, which gives it a tree of its own and a
// record that no other test has changed.
class AnalysisRecordTest : public ::testing::TestWithParam<size_t> {
 protected:
  const ClassRow& Row() const { return Rows()[GetParam()]; }
  // Packs the code with its first letter in the lowest byte: "NVA" becomes 0x0041564E. Each type
  // is created directly under the root here, also those that SortValues places below another
  // record.
  TNVObj* Make() { return F->CreateChild(MakeRecID(Row().Code)); }
  std::unique_ptr<TNVFObj> F{TNVFObj::Create(nullptr)};
};

TEST_P(AnalysisRecordTest, FieldDescriptors) {
  TNVObj* r = Make();
  const TNVRecDesc* rd = r->GetNVRecDesc();
  ASSERT_NE(rd, nullptr);
  TNVObjDesc* d = r->Desc();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->RecDesc(), rd);
  const TPropList& props = r->GetPropList();
  // The property list opens with properties common to the records, FirstFieldIndex of them, and
  // the class's own fields follow. This has to be an ASSERT: the loop below indexes the list and
  // rd->Fields by row number and would run past their ends if the class had fewer fields than the
  // table.
  ASSERT_EQ(props.Count() - FirstFieldIndex, static_cast<int>(Row().Fields.size()));
  EXPECT_EQ(d->FieldCount(), static_cast<int>(Row().Fields.size()));
  EXPECT_STREQ(rd->SortExp, Row().SortExp);
  EXPECT_STREQ(rd->EditFieldList, Row().EditFieldList);
  EXPECT_STREQ(rd->BrowseFieldList, Row().BrowseFieldList);
  // These four texts are expected empty for all the classes of the table, so they have no column
  // in ClassRow.
  EXPECT_STREQ(rd->MenuFieldList, "");
  EXPECT_STREQ(rd->BrowseChildRecIDs, "");
  EXPECT_STREQ(rd->MainProp, "");
  EXPECT_STREQ(rd->DefDir, "");
  for (size_t k = 0; k < Row().Fields.size(); ++k) {
    const FieldRow& f = Row().Fields[k];
    const TNVFldDesc& fd = rd->Fields[k];
    EXPECT_EQ(props[FirstFieldIndex + static_cast<int>(k)].Name, f.Name);
    EXPECT_EQ(d->FieldDesc(static_cast<int>(k)).Name(), f.Name);
    EXPECT_STREQ(fd.Caption, f.Caption) << f.Name;
    EXPECT_STREQ(fd.Hint, f.Hint) << f.Name;
    EXPECT_EQ(fd.Flags, f.Flags) << f.Name;
    EXPECT_EQ(fd.UserCoef, f.UserCoef) << f.Name;
    EXPECT_EQ(fd.NumDec, f.NumDec) << f.Name;
    // From here on the values are the same for each field of the table, hence constants instead of
    // columns in FieldRow. A field that gets a width, a colour or a prefix of its own needs a new
    // column.
    EXPECT_EQ(fd.ValuesSourceRecID, 0u) << f.Name;
    EXPECT_EQ(fd.FieldColorCount, 0) << f.Name;
    EXPECT_EQ(fd.EditWidth, 0) << f.Name;
    EXPECT_EQ(fd.BrowseWidth, 0) << f.Name;
    EXPECT_STREQ(fd.StripPrefix, "") << f.Name;
  }
}

// Only the defaults set after the creation bracket mark a new record.
TEST_P(AnalysisRecordTest, NewRecordIsMarkedOnlyByItsDefaults) {
  // Asked before any setter runs, so a mark can come only from the creation itself. The table
  // expects it for NVA and NVPR; the binary block at the end of the file shows two such values of
  // an untouched NVA, MultiplyFactor and DivideFactor, both 1.
  EXPECT_EQ(Make()->IsModified(), Row().ModifiedWhenNew);
}

// Range leaves out its upper end, so the eight rows give the indices 0 to 7. A class added to
// Rows() is picked up here without another change.
INSTANTIATE_TEST_SUITE_P(AnalysisTypes, AnalysisRecordTest, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           // The record code names the test instance. GoogleTest requires these
                           // names to be unique and made of letters, digits and underscores, so
                           // two rows must not share a code.
                           return std::string(Rows()[i.param].Code);
                         });

// ---- class details ---------------------------------------------------------------------------

TEST(AnalysisRecords, SampleFilters) {
  // A filter alternates description and pattern, separated by "|". The comparison is exact down to
  // the two spaces before "(*.TXT)", and the order of the pairs counts as well.
  EXPECT_STREQ(TNVAObj::RecDesc.OpenFilter,
               "Nivo file (*.NVF)|*.NVF|Raw data (*.DAT)|*.DAT|All files (*.*)|*.*|Raw ASCII data  (*.TXT)|*.TXT|"
               "Nivo ASCII file (*.ASC)|*.ASC|Pelta AAA (*.G;*.B)|*.G;*.B|Template (*.NVT)|*.NVT");
  // The save list is shorter than the open list: it has five pairs against seven, without "All
  // files" and without the *.G;*.B entry.
  EXPECT_STREQ(TNVAObj::RecDesc.SaveFilter,
               "Nivo Analysis File (*.NVF)|*.NVF|Raw Data (*.DAT)|*.DAT|Raw ASCII (*.TXT)|*.TXT|"
               "Nivo Analysis ASCII (*.ASC)|*.ASC|Nivo Analysis Template (*.NVT)|*.NVT");
  EXPECT_STREQ(TNVADObj::RecDesc.NameProp, "DataName");
  EXPECT_STREQ(TNVBObj::RecDesc.OpenFilter, "");
}

TEST(AnalysisRecords, SortValues) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* b = static_cast<TNVBObj*>(f->CreateChild(NVBID));
  auto* br = static_cast<TNVBRObj*>(b->CreateChild(NVBRID));
  auto* bd = static_cast<TNVBDObj*>(b->CreateChild(NVBDID));
  auto* pr = static_cast<TNVPRObj*>(f->CreateChild(NVPID)->CreateChild(NVPRID));
  // The values are far enough apart to tell the two expressions from each other: X1 alone gives
  // 30, the middle (30+90)/2 gives 60.
  br->SetX1(30);
  br->SetX2(90);
  bd->SetX1(30);
  bd->SetX2(90);
  pr->SetX1(30);
  pr->SetX2(90);
  EXPECT_EQ(br->GetSortValue(), 30.0L);
  EXPECT_EQ(bd->GetSortValue(), 60.0L);
  EXPECT_EQ(pr->GetSortValue(), 60.0L);
  // Neither value is exact in binary, so this shows the precision of the sum. Added as floats they
  // would round to about 0.300000012, while the widened sum is about 0.3000000045; the expected
  // value is therefore computed in long double from the same two floats.
  pr->SetX1(0.1f);
  pr->SetX2(0.2f);
  EXPECT_EQ(pr->GetSortValue(), (static_cast<long double>(0.1f) + static_cast<long double>(0.2f)) / 2);
  // NVB has an empty SortExp, which gives the sort value 0 and not an error.
  EXPECT_EQ(b->GetSortValue(), 0.0L);
  EXPECT_EQ(b->GetSortKey(), "");
  // The text key stays empty even though this record has a numeric sort value; the two are
  // separate results.
  EXPECT_EQ(pr->GetSortKey(), "");
}

// ---- filtered data is never stored ----------------------------------------------------------------

class FilteredDataTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FilteredDataTest, LeftOutOfTheFile) {
  nvtest::TempDir dir;
  // The parameter is the file's extension, the one thing that differs between the two runs, so
  // "f.NVF" and "f.ASC" are held to the same expectations.
  std::string path = dir / (std::string("f") + GetParam());
  {
    // The tree lives in its own block and is destroyed before the file is read, so what the second
    // half sees can come only from the file.
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
    auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    a->SetSampleName("S");
    a->CreateChild(NVAFID)->GetDataStream().WriteBuffer("filtered", 8);
    auto* ad = static_cast<TNVADObj*>(a->CreateChild(NVADID));
    ad->SetDataName("B");
    ad->GetDataStream().WriteBuffer("raw", 3);
    SaveToFile(*f, path);
  }
  // This looks for the bytes as they were written to the stream. The child count further down is
  // the check that does not depend on how a form spells its data.
  EXPECT_EQ(nvtest::ReadFile(path).find("filtered"), std::string::npos);
  std::unique_ptr<TNVFObj> g(TNVFObj::Create(nullptr));
  LoadFromFile(*g, path);
  ASSERT_EQ(g->GetChildCount(), 1);
  TNVObj* a = g->GetChild(0);
  // Two children were created below the sample and one comes back. It is an ASSERT because the
  // lines below use child 0.
  ASSERT_EQ(a->GetChildCount(), 1);
  // The class name is checked first, since the static_cast on the next line does not check it.
  EXPECT_STREQ(a->GetChild(0)->ClassName(), "TNVADObj");
  EXPECT_EQ(static_cast<TNVADObj*>(a->GetChild(0))->GetDataName(), "B");
  EXPECT_EQ(a->GetChild(0)->GetDataStream().GetSize(), 3);
}

INSTANTIATE_TEST_SUITE_P(SavedForms, FilteredDataTest, ::testing::Values(".NVF", ".ASC"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // Skips the dot, which GoogleTest does not accept in a test name:
                           // ".NVF" becomes "NVF".
                           return std::string(i.param + 1);
                         });

TEST(AnalysisRecords, BinaryBlockOfASampleWithFilteredData) {
  nvtest::TempDir dir;
  // Has to stand before the records are created, because their CreateTime and ChangeTime are
  // expected to equal this moment to the last bit. It stays in force until the save is done.
  nvtest::FixedClock clock(2001, 2, 3, 4, 5, 6);
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->CreateChild(NVAFID)->GetDataStream().WriteBuffer("zz", 2);
  std::string bytes = nvtest::SaveNvf(f.get(), dir);
  const double now = EncodeDateTime(TLocalTime{2001, 2, 3, 4, 5, 6, 0});
  // The sizes add up to RecSize: the header takes 4+4+4+8+8+4+4+4 = 40 bytes and the fields
  // 21+61+12+2+4+21+4+4+4+1 = 134, together 174. A String[20] counts 21 because of its length
  // byte.
  std::string expected = nvtest::Bytes()
                             .id("NVA")          // RecID
                             .i32(174)           // RecSize
                             .i32(0x01B60002)    // Flags
                             .f64(now)           // CreateTime
                             .f64(now)           // ChangeTime
                             .i32(0)             // DataLen: the filtered data counts nothing
                             .i32(174)           // StoredLen
                             .i32(0)             // Options
                             .sstr("", 20)       // SampleName
                             .sstr("", 60)       // SampleDesc
                             .zeros(12)          // Amount, ISTDAmount, InjectionVolume
                             .zeros(2)           // CalibrationStandard, ExternalStartEnabled
                             .i32(0)             // UserID
                             .sstr("", 20)       // UserName
                             .f32(1)             // MultiplyFactor
                             .i32(0)             // DateTime
                             .f32(1)             // DivideFactor
                             .u8(0)              // AutodetectLater
                             .str();
  // Comparing the whole file also proves that nothing follows the sample's 174 bytes, so neither a
  // block for the filtered data nor one for the root was written.
  EXPECT_EQ(bytes, expected);
}

}  // namespace
