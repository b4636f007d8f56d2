// The analysis result records: samples, raw and filtered data, baselines and
// peaks, with their layouts, defaults and descriptors.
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

// Expected layout and descriptor values of one property. Offset counts from the start of the
// record, so the first class field sits at 40, behind the part shared by all the classes. Size is
// the stored width in bytes, and Offset plus Size must equal the Offset of the next row, as with
// SampleName, 40 + 21 = 61.
struct FieldRow {
  const char* Name;
  int Offset;
  int Size;
  uint32_t Flags;
  const char* Caption;
  const char* Hint;
  float UserCoef;
  int NumDec;
};

// Expected values of one record class. DataSize includes the 40 shared bytes, so a class without
// fields of its own, such as NVAF or NVP, has exactly 40. Children and ChildRecIDsStr give the
// same child types twice, because the descriptor holds them both as an array and as text, and
// their order must agree.
struct ClassRow {
  const char* Code;
  int32_t DataSize;
  const char* Caption;
  uint32_t Flags;
  const char* ChildRecIDsStr;
  std::vector<const char*> Children;
  std::vector<FieldRow> Fields;
  const char* NamePropName;
  const char* SortExp;
  const char* EditFieldList;
  const char* BrowseFieldList;
};

const char* const kHintAmount = "Note about what amount of the sample used";
const char* const kHintISTD = "What is the amount of ISTD (used if not specified at ISTD peak)";

// The table behind the parameterized tests, built once on first use and returned by reference, so
// the rows and their pointers stay valid for the whole run. A row's position is its test
// parameter, and the order of Fields must follow the property list of the class, since both are
// walked with the same index.
const std::vector<ClassRow>& Catalogue() {
  static const std::vector<ClassRow> rows = {
      {"NVA", 174, "Sample", 0x00B60002, "NVADID,NVAFID,NVIID,NVMID,AAPGID",
       {"NVAD", "NVAF", "NVI", "NVM", "AAPG"},
       {
           {"SampleName", 40, 21, 0x1001, "", "", 0, 0},
           {"SampleDesc", 61, 61, 0x1001, "Sample Desc.", "", 0, 0},
           {"Amount", 122, 4, 0x1001, "", kHintAmount, 0, 0},
           {"ISTDAmount", 126, 4, 0x1001, "", kHintISTD, 0, 0},
           {"InjectionVolume", 130, 4, 0x1001, "Inj.volume[ul]", "", 0, 0},
           {"CalibrationStandard", 134, 1, 0x1001, "", "", 0, 0},
           {"ExternalStartEnabled", 135, 1, 0x1001, "", "", 0, 0},
           {"UserID", 136, 4, 0x1001, "", "", 0, 0},
           {"UserName", 140, 21, 0x1001, "", "", 0, 0},
           {"MultiplyFactor", 161, 4, 0x1001, "", "Used to multiply peak results with", 0, 0},
           {"DateTime", 165, 4, 0x1009, "Date,Time", "Date/Time when was the acquisition finished", 0, 0},
           {"DivideFactor", 169, 4, 0x1001, "", "Used to divide peak results with", 0, 0},
           {"AutodetectLater", 173, 1, 0x0003, "", "", 0, 0},
       },
       "SampleName", "", "", ""},
      {"NVAD", 48, "Raw Data", 0x40800000, "", {},
       {
           {"DataName", 40, 4, 0x1000, "", "", 0, 0},
           {"Color", 44, 4, 0x1000, "", "", 0, 0},
       },
       "DataName", "", "", ""},
      {"NVAF", 40, "Filtered data", 0x40880000, "", {}, {}, "Name", "", "", ""},
      {"NVB", 317, "Baseline", 0x00D66000, "NVBRID", {"NVBR"},
       {
           {"BaseLineName", 40, 21, 0x1001, "", "", 0, 0},
           {"BaseLineFileName", 61, 256, 0x1001, "", "", 0, 0},
       },
       "Name", "", "", ""},
      {"NVBD", 64, "Baseline disabled", 0x00062000, "", {},
       {
           {"X1", 40, 4, 0x1000, "X1 [min]", "", 60, 2},
           {"Y1", 44, 4, 0x1000, "", "", 0, 0},
           {"X2", 48, 4, 0x1000, "X2 [min]", "", 60, 2},
           {"Y2", 52, 4, 0x1000, "", "", 0, 0},
           {"X", 56, 4, 0x1000, "X [min]", "", 60, 2},
           {"Y", 60, 4, 0x1000, "", "", 0, 0},
       },
       "Name", "(X1+X2)/2", "", "X1,Y1,X2,Y2"},
      {"NVBR", 70, "Baseline record", 0x00062000, "", {},
       {
           {"X1", 40, 4, 0x1000, "X1 [min]", "", 60, 2},
           {"Y1", 44, 4, 0x1000, "Y1 [AU]", "", 0, 0},
           {"X2", 48, 4, 0x1000, "X2 [min]", "", 60, 2},
           {"Y2", 52, 4, 0x1000, "Y2 [AU]", "", 0, 0},
           {"X", 56, 4, 0x1001, "X [min]", "", 60, 2},
           {"Y", 60, 4, 0x1000, "Y [AU]", "", 0, 0},
           {"GroupedLeft", 64, 1, 0x1000, "", "", 0, 0},
           {"GroupedRight", 65, 1, 0x1000, "", "", 0, 0},
           {"DataName", 66, 4, 0x1001, "", "To what data line this baseline section belong", 0, 0},
       },
       "Name", "X1", "", "X1,Y1,X2,Y2,DataName"},
      {"NVP", 40, "Peaks", 0x00C66000, "NVPRID", {"NVPR"}, {}, "Name", "", "", ""},
      {"NVPR", 167, "Peak", 0x00062000, "", {},
       {
           {"X1", 40, 4, 0x1000, "X1 [min]", "", 60, 2},
           {"Y1", 44, 4, 0x1000, "Y1 [AU]", "", 0, 0},
           {"Index1", 48, 4, 0x1000, "", "", 0, 0},
           {"X2", 52, 4, 0x1000, "X2 [min]", "", 60, 2},
           {"Y2", 56, 4, 0x1000, "Y2 [AU]", "", 0, 0},
           {"Index2", 60, 4, 0x1000, "", "", 0, 0},
           {"X", 64, 4, 0x1001, "X [min]", "", 60, 2},
           {"Width", 68, 4, 0x1000, "Width [min]", "", 60, 2},
           {"Height", 72, 4, 0x1000, "Height [AU]", "", 0, 0},
           {"AreaSize", 76, 4, 0x1000, "Area", "", 0, 0},
           {"Ratio", 80, 4, 0x1000, "Content [%]", "", 0.01f, 2},
           {"PeakName", 84, 41, 0x1001, "Name", "", 0, 0},
           {"Amount", 125, 4, 0x1001, "", "", 0, 0},
           {"UsrPeakCoef", 129, 4, 0x1001, "", "", 0, 0},
           {"BaseY1", 133, 4, 0x1000, "", "", 0, 0},
           {"BaseY2", 137, 4, 0x1000, "", "", 0, 0},
           {"GroupName", 141, 13, 0x1001, "", "", 0, 0},
           {"Window", 154, 4, 0x1001, "Window [min]", "In what interval the peaks are considered to be the same", 60, 2},
           {"Response", 158, 4, 0x1001, "", "", 0, 0},
           {"InternalStandard", 162, 1, 0x1001, "", "", 0, 0},
           {"DataName", 163, 4, 0x1001, "Data name",
            "In what data line the peak should be located (e.g.: B for blue line in AAA)", 0, 0},
       },
       "Name", "(X1+X2)/2",
       "PeakName,GroupName,Window,UsrPeakCoef,X,Width,AreaSize,Ratio,Amount,Response,InternalStandard,DataName",
       "X,PeakName,AreaSize,UsrPeakCoef,Response,Amount,Window,InternalStandard,DataName"},
  };
  return rows;
}

// Runs each test body once per catalogue row, with the row index as parameter. Every test gets a
// new fixture and so a new root object, which means values set in one test can't reach another.
class AnalysisRecordTest : public ::testing::TestWithParam<size_t> {
 protected:
  const ClassRow& Row() const { return Catalogue()[GetParam()]; }
  // Creates the record under the root from its code alone, so the object reached is whatever class
  // is registered for that ID. The tests use the pointer without deleting it and only while F is
  // alive.
  TNVObj* Make() { return F->CreateChild(MakeRecID(Row().Code)); }
  std::unique_ptr<TNVFObj> F{TNVFObj::Create(nullptr)};
};

// Ties the record size to the property list: 40 shared bytes plus the widths of the class's own
// properties. For NVAD that is 40 + 4 + 4 = 48. The class default, the record's own size and its
// data capacity must all agree with that number for a new record.
TEST_P(AnalysisRecordTest, SizeInvariant) {
  TNVObj* r = Make();
  const TPropList& props = r->GetPropList();
  int32_t sum = 0;
  for (int i = FirstFieldIndex; i < props.Count(); ++i) sum += GetTypeSize(props[i]);
  EXPECT_EQ(r->DefRecSize(), 40 + sum);
  EXPECT_EQ(r->DefRecSize(), Row().DataSize);
  EXPECT_EQ(r->GetRecSize(), Row().DataSize);
  EXPECT_EQ(r->GetDataCapacity(), Row().DataSize);
}

// Checks the order, names and widths of the properties, then proves where each one is stored by
// writing a value and looking at which bytes of the record changed.
TEST_P(AnalysisRecordTest, PropertiesAndLayout) {
  TNVObj* r = Make();
  const TPropList& props = r->GetPropList();
  const char* common[] = {"Name", "Tag", "Flags", "Options", "CreateTime", "ChangeTime"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(props[i].Name, common[i]);
  // Must stop the test on a mismatch, because the loop below indexes the property list by the
  // number of rows in the table.
  ASSERT_EQ(props.Count() - FirstFieldIndex, static_cast<int>(Row().Fields.size()));
  int offset = 40;
  for (size_t k = 0; k < Row().Fields.size(); ++k) {
    const FieldRow& f = Row().Fields[k];
    const TNVPropInfo& p = props[FirstFieldIndex + static_cast<int>(k)];
    EXPECT_EQ(p.Name, f.Name);
    EXPECT_EQ(offset, f.Offset) << f.Name;  // the widths add up to the offsets
    // Links the table to the real property. The offset check above only adds up the table's own
    // widths; the byte comparison below is what ties the offsets to the record's memory.
    EXPECT_EQ(GetTypeSize(p), f.Size) << f.Name;
    offset += f.Size;
    // A value set through the text accessor lands inside the field's bytes.
    std::string before(reinterpret_cast<const char*>(r->GetData()), static_cast<size_t>(r->DefRecSize()));
    // The value has to differ from the field's default, or no byte would change and the search
    // below would find nothing. That is why numbers use 3: it differs from 0 and also from the
    // defaults 1 and 10. It must also read back as the same text.
    std::string value = p.Kind() == TValueKind::Enum ? "True" : p.Kind() == TValueKind::Text ? "x" : "3";
    SetPropTextByName(*r, f.Name, value);
    std::string after(reinterpret_cast<const char*>(r->GetData()), before.size());
    // Range of changed bytes, with -1 meaning none. The snapshot is taken anew for each field, so
    // changes made for earlier fields don't count. For GroupedRight in NVBR, offset 65 and size 1,
    // both ends must be 65.
    int first = -1, last = -1;
    for (size_t b = 0; b < before.size(); ++b)
      if (before[b] != after[b]) {
        if (first < 0) first = static_cast<int>(b);
        last = static_cast<int>(b);
      }
    ASSERT_GE(first, 0) << f.Name;
    EXPECT_GE(first, f.Offset) << f.Name;
    EXPECT_LT(last, f.Offset + f.Size) << f.Name;
    std::string text;
    GetPropText(*r, FirstFieldIndex + static_cast<int>(k), text);
    EXPECT_EQ(text, value) << f.Name;
  }
  // Covers the end of the record: nothing may follow the last field. Without fields the loop is
  // skipped and offset stays 40, which is the full size of NVAF and NVP.
  EXPECT_EQ(offset, Row().DataSize);
}

// Compares the static descriptor, the descriptor object wrapped around it and the live property
// list, which must all describe the same fields in the same order.
TEST_P(AnalysisRecordTest, DescriptorMatchesTheProperties) {
  TNVObj* r = Make();
  const TNVRecDesc* rd = r->GetNVRecDesc();
  ASSERT_NE(rd, nullptr);
  TNVObjDesc* d = r->Desc();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->RecDesc(), rd);
  int props = r->GetPropList().Count() - FirstFieldIndex;
  EXPECT_EQ(d->FieldCount(), props);
  EXPECT_EQ(rd->FieldCount, props);
  // The field array is null exactly when the class has no properties of its own, so code that
  // walks it has to go by FieldCount.
  EXPECT_EQ(rd->Fields == nullptr, props == 0);
  // Compares characters, since comparing two C string pointers with EXPECT_EQ would only compare
  // addresses.
  EXPECT_STREQ(rd->Caption, Row().Caption);
  EXPECT_EQ(d->Caption(), Row().Caption);
  EXPECT_EQ(rd->Flags, Row().Flags);
  // A new record carries the flags of its descriptor plus ofCreated, so the two values are not
  // equal even before anything is changed.
  EXPECT_EQ(r->GetFlags(), ofCreated | Row().Flags);
  EXPECT_EQ(d->NamePropName(), Row().NamePropName);
  EXPECT_STREQ(rd->SortExp, Row().SortExp);
  EXPECT_STREQ(rd->EditFieldList, Row().EditFieldList);
  EXPECT_STREQ(rd->BrowseFieldList, Row().BrowseFieldList);
  EXPECT_STREQ(rd->MenuFieldList, "");
  EXPECT_STREQ(rd->BrowseChildRecIDs, "");
  EXPECT_STREQ(rd->MainProp, "");
  EXPECT_STREQ(rd->DefDir, "");
  for (size_t k = 0; k < Row().Fields.size(); ++k) {
    const FieldRow& f = Row().Fields[k];
    const TNVFldDesc& fd = rd->Fields[k];
    EXPECT_STREQ(fd.Caption, f.Caption) << f.Name;
    EXPECT_STREQ(fd.Hint, f.Hint) << f.Name;
    EXPECT_EQ(fd.Flags, f.Flags) << f.Name;
    EXPECT_EQ(fd.UserCoef, f.UserCoef) << f.Name;
    EXPECT_EQ(fd.NumDec, f.NumDec) << f.Name;
    // These attributes have the same value for every field in the catalogue, so they are written
    // here and not kept as table columns. A field that needs another value would need a new column
    // in FieldRow.
    EXPECT_EQ(fd.ValuesSourceRecID, 0u) << f.Name;
    EXPECT_EQ(fd.FieldColorCount, 0) << f.Name;
    EXPECT_EQ(fd.EditWidth, 0) << f.Name;
    EXPECT_EQ(fd.BrowseWidth, 0) << f.Name;
    EXPECT_STREQ(fd.StripPrefix, "") << f.Name;
    EXPECT_EQ(d->FieldDesc(static_cast<int>(k)).Name(), f.Name);
  }
}

TEST_P(AnalysisRecordTest, ChildTypesInTextAndArray) {
  const TNVRecDesc* rd = Make()->GetNVRecDesc();
  EXPECT_STREQ(rd->ChildRecIDsStr, Row().ChildRecIDsStr);
  // Stops here on a wrong count, because the loop below reads the array by the table's length.
  ASSERT_EQ(rd->ChildRecIDCount, static_cast<int32_t>(Row().Children.size()));
  EXPECT_EQ(rd->ChildRecIDs == nullptr, Row().Children.empty());
  // The text names the same types in the same order as the array.
  std::vector<TRecID> fromText;
  // In the text each code carries the suffix ID, so NVADID must parse to the same value that
  // MakeRecID gives for NVAD.
  TNVObjDesc::ParseBrowseChildIDs(rd->ChildRecIDsStr, fromText);
  ASSERT_EQ(fromText.size(), Row().Children.size());
  for (size_t i = 0; i < Row().Children.size(); ++i) {
    EXPECT_EQ(rd->ChildRecIDs[i], MakeRecID(Row().Children[i])) << Row().Children[i];
    EXPECT_EQ(fromText[i], rd->ChildRecIDs[i]) << Row().Children[i];
  }
}

// Reads each field of an untouched record as text. The expected text follows from the kind of the
// value: False, empty or 0, apart from three fields that start with another number.
TEST_P(AnalysisRecordTest, DefaultsAndZeroFields) {
  TNVObj* r = Make();
  for (size_t k = 0; k < Row().Fields.size(); ++k) {
    const FieldRow& f = Row().Fields[k];
    std::string text;
    GetPropText(*r, FirstFieldIndex + static_cast<int>(k), text);
    const TNVPropInfo& p = r->GetPropList()[FirstFieldIndex + static_cast<int>(k)];
    std::string expected = p.Kind() == TValueKind::Enum ? "False" : p.Kind() == TValueKind::Text ? "" : "0";
    // Qualified with the class code because field names repeat between classes; Amount, for
    // instance, exists in both NVA and NVPR.
    std::string name = std::string(Row().Code) + "." + f.Name;
    if (name == "NVA.MultiplyFactor" || name == "NVA.DivideFactor") expected = "1";
    if (name == "NVPR.Window") expected = "10";
    EXPECT_EQ(text, expected) << name;
  }
  // Only the defaults set after the creation bracket mark the new record.
  std::string code = Row().Code;
  EXPECT_EQ(r->IsModified(), code == "NVA" || code == "NVPR") << code;
}

// The range is half open, so it yields 0 to 7 for the eight rows. It isn't derived from the table:
// a row added to the catalogue is tested only once the upper bound is raised too.
INSTANTIATE_TEST_SUITE_P(Catalogue, AnalysisRecordTest, ::testing::Range<size_t>(0, 8),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           // The code becomes the test name suffix, so codes must be unique and
                           // free of characters that googletest rejects in names.
                           return std::string(Catalogue()[i.param].Code);
                         });

// ---- class details ---------------------------------------------------------------------------

TEST(AnalysisRecords, SampleFilters) {
  // Both filters are flat lists of description and pattern pairs separated by bars, so a missing
  // bar would shift every later pair. The save list leaves out *.* and *.G;*.B, which appear only
  // for opening.
  EXPECT_STREQ(TNVAObj::RecDesc.OpenFilter,
               "Nivo file (*.NVF)|*.NVF|Raw data (*.DAT)|*.DAT|All files (*.*)|*.*|Raw ASCII data  (*.TXT)|*.TXT|"
               "Nivo ASCII file (*.ASC)|*.ASC|Pelta AAA (*.G;*.B)|*.G;*.B|Template (*.NVT)|*.NVT");
  EXPECT_STREQ(TNVAObj::RecDesc.SaveFilter,
               "Nivo Analysis File (*.NVF)|*.NVF|Raw Data (*.DAT)|*.DAT|Raw ASCII (*.TXT)|*.TXT|"
               "Nivo Analysis ASCII (*.ASC)|*.ASC|Nivo Analysis Template (*.NVT)|*.NVT");
  EXPECT_STREQ(TNVADObj::RecDesc.NameProp, "DataName");
  EXPECT_STREQ(TNVBObj::RecDesc.OpenFilter, "");
}

// Checks the computed sort values against the SortExp texts of the catalogue: X1 for NVBR, and the
// midpoint (X1+X2)/2 for NVBD and NVPR. With 30 and 90 this gives 30 for the first and 60 for the
// other two.
TEST(AnalysisRecords, SortValues) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* b = static_cast<TNVBObj*>(f->CreateChild(NVBID));
  auto* br = static_cast<TNVBRObj*>(b->CreateChild(NVBRID));
  // Created under the baseline although the child list of NVB names only NVBR.
  auto* bd = static_cast<TNVBDObj*>(b->CreateChild(NVBDID));
  auto* pr = static_cast<TNVPRObj*>(f->CreateChild(NVPID)->CreateChild(NVPRID));
  br->SetX1(30);
  br->SetX2(90);
  bd->SetX1(30);
  bd->SetX2(90);
  pr->SetX1(30);
  pr->SetX2(90);
  EXPECT_EQ(br->GetSortValue(), 30.0L);
  EXPECT_EQ(bd->GetSortValue(), 60.0L);
  EXPECT_EQ(pr->GetSortValue(), 60.0L);
  pr->SetX1(0.1f);
  pr->SetX2(0.2f);
  // Each float is widened before the addition, and the comparison is exact. Adding in float first
  // could round the sum and give a different value.
  EXPECT_EQ(pr->GetSortValue(), (static_cast<long double>(0.1f) + static_cast<long double>(0.2f)) / 2);
  // NVB has an empty SortExp, and its sort value is 0. The text keys are empty even for the peak,
  // which does have a numeric sort value.
  EXPECT_EQ(b->GetSortValue(), 0.0L);
  EXPECT_EQ(b->GetSortKey(), "");
  EXPECT_EQ(pr->GetSortKey(), "");
}

// ---- filtered data is never stored ----------------------------------------------------------------

class FilteredDataTest : public ::testing::TestWithParam<const char*> {};

// Saves a sample with one filtered and one raw data child, loads it into a new root and expects
// only the raw one to return. The parameter is the file extension, the only thing that differs
// between the runs.
TEST_P(FilteredDataTest, LeftOutOfTheFile) {
  nvtest::TempDir dir;
  std::string path = dir / (std::string("f") + GetParam());
  {
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
    auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    a->SetSampleName("S");
    // Created before the raw data on purpose of position: if it were stored, it would be child 0
    // after loading and the checks below would meet the wrong class. The payload doubles as a
    // marker to search for in the file.
    a->CreateChild(NVAFID)->GetDataStream().WriteBuffer("filtered", 8);
    auto* ad = static_cast<TNVADObj*>(a->CreateChild(NVADID));
    ad->SetDataName("B");
    ad->GetDataStream().WriteBuffer("raw", 3);
    SaveToFile(*f, path);
  }
  // Looks for the payload in the file's bytes; the child count and class checks after loading
  // cover the record itself. The first root is already destroyed here, so everything checked below
  // comes from the file.
  EXPECT_EQ(nvtest::ReadFile(path).find("filtered"), std::string::npos);
  std::unique_ptr<TNVFObj> g(TNVFObj::Create(nullptr));
  LoadFromFile(*g, path);
  ASSERT_EQ(g->GetChildCount(), 1);
  TNVObj* a = g->GetChild(0);
  // Has to stop on a wrong count, as the following lines take child 0 and cast it to the raw data
  // class.
  ASSERT_EQ(a->GetChildCount(), 1);
  EXPECT_STREQ(a->GetChild(0)->ClassName(), "TNVADObj");
  EXPECT_EQ(static_cast<TNVADObj*>(a->GetChild(0))->GetDataName(), "B");
  EXPECT_EQ(a->GetChild(0)->GetDataStream().GetSize(), 3);
}

INSTANTIATE_TEST_SUITE_P(SavedForms, FilteredDataTest, ::testing::Values(".NVF", ".ASC"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // Skips the leading dot, which googletest doesn't accept in a test
                           // name, leaving NVF and ASC.
                           return std::string(i.param + 1);
                         });

// Pins the stored bytes of a sample whose only child is filtered data, so that neither the child
// nor its two bytes may show up in the output or in the lengths.
TEST(AnalysisRecords, BinaryBlockOfASampleWithFilteredData) {
  nvtest::TempDir dir;
  // Set before any record is created, because the creation and change times go into the compared
  // bytes and must be predictable.
  nvtest::FixedClock clock(2001, 2, 3, 4, 5, 6);
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->CreateChild(NVAFID)->GetDataStream().WriteBuffer("zz", 2);
  std::string bytes = nvtest::SaveNvf(f.get(), dir);
  const double now = EncodeDateTime(TLocalTime{2001, 2, 3, 4, 5, 6, 0});
  // The entries from RecID to Options take 4+4+4+8+8+4+4+4 = 40 bytes and the fields another 134,
  // which makes the 174 given as both RecSize and StoredLen. The stored flags are the descriptor's
  // 0x00B60002 with the bit 0x01000000 added. Each text takes a byte more than the length passed
  // to sstr, so 20 fills the 21 bytes of SampleName.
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
  EXPECT_EQ(bytes, expected);
}

}  // namespace
