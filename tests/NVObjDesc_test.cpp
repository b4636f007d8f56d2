// Static record and field descriptors and the runtime descriptor objects
// built from them.
#include <gtest/gtest.h>

#include "tests/TestUtil.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/desc/NVObjDesc.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAFObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVBObju.h"
#include "records/types/NVBRObju.h"
#include "records/types/NVPRObju.h"
#if __has_include("records/types/NVNDObju.h")
#include "records/types/NVNDObju.h"
// Defined only when the NVND header is found; where it is absent, the channel device test near the
// end of this file is compiled out with its record type.
#define NV_HAVE_NVND 1
#endif

using namespace nv;
using nvtest::ExpectMessage;

namespace {

// ---- test-only record classes ----------------------------------------------------

NV_ENUM(TZKind, zkOne, zkTwo)

// A record type with a lookup field, a field kept out of named lists, an
// enumeration with a prefix to strip, a multi-line text and a file date.
// clang-format off
#define TZLkObj_FIELDS(F)                                                              \
  F(Src,    ShortStr, 10,     .Flags = 0x1011, .ValuesSourceRecID = MakeRecID("NVB"))   \
  F(Any,    Integer,  0,      .Flags = 0x1000, .StripPrefix = "an")                     \
  F(Hidden, Integer,  0,      .Flags = 0x0002)                                          \
  F(Kind,   Enum,     TZKind, .Flags = 0x1001, .StripPrefix = "zk")                     \
  F(Memo,   LongStr,  0,      .Caption = "Memo", .Flags = 0x1041)                       \
  F(Stamp,  Integer,  0,      .BrowseWidth = 7, .Flags = 0x1009)
// clang-format on

class TZLkObj : public TNVObj {
  // "ZLK1" also opens the error texts of this type, as in "ZLK1 4022 ..." further down, so a new
  // id here means new expected texts there.
  NV_RECORD_CLASS(TZLkObj, "ZLK1", 68)
  NV_RECORD_FIELDS(TZLkObj_FIELDS)
};

// Built from the same macro as the record's fields, so entry i here belongs to field i of the
// record. A field added to TZLkObj_FIELDS reaches both.
constexpr TNVFldDesc kZLkFields[] = NV_FIELD_DESCS(TZLkObj_FIELDS);

// The lists hold the awkward cases the tests rely on: outer blanks and a tab, names out of field
// order, a field kept out of lists, a name no field has, and a blank after a comma. FieldCount is
// a plain number and must be kept equal to the entries of kZLkFields.
const TNVRecDesc TZLkObj::RecDesc = {
    .Caption = "Lookup test",
    .FieldCount = 6,
    .Fields = kZLkFields,
    .Flags = 0x00200000,  // named: the first field names the record
    .EditFieldList = " Memo,Hidden,Src,Nope \t",
    .BrowseFieldList = "Any, Src",
    .MenuFieldList = "Hidden",
    .BrowseChildRecIDs = "NVAID,0",
};

// A record type with fields but without a static descriptor.
// clang-format off
#define TZNoDescObj_FIELDS(F)                               \
  F(A, Single,  0, .Flags = 0x1009, .UserCoef = 60)        \
  F(B, LongStr, 0, .Flags = 0x1041)
// clang-format on

class TZNoDescObj : public TNVObj {
 public:
  // With no static descriptor to supply a caption, this id doubles as the caption:
  // TypeWithoutStaticDescriptor expects "ZND1".
  static constexpr TRecID kRecID = MakeRecID("ZND1");
  static constexpr int32_t kDefRecSize = 48;
  int32_t DefRecSize() const override { return kDefRecSize; }
  const char* ClassName() const override { return "TZNoDescObj"; }
  // Declares the fields only. The .UserCoef and .Flags values of the macro would reach a
  // descriptor through NV_FIELD_DESCS, which is not used for this class, so the descriptors report
  // 0 and false for them.
  NV_RECORD_FIELDS(TZNoDescObj_FIELDS)

 protected:
  explicit TZNoDescObj(TComponent* owner) : TNVObj(owner) {}
  // The constructor is protected, and TNVObj::Create<TZNoDescObj> needs this friendship to call
  // it.
  friend class TNVObj;
};


// Keeps the order of the list, so one comparison with a vector checks content, count and order.
std::vector<std::string> Names(TNVObjFldDescs& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i)->Name());
  return out;
}

// Each test gets a fresh file object F, but descriptors stay registered in ObjDescs() for the
// whole process. Anything a test leaves set on a descriptor is still there for the next test that
// uses the type.
class DescTest : public ::testing::Test {
 protected:
  std::unique_ptr<TNVFObj> F{TNVFObj::Create(nullptr)};
  // Creates a real record on every call and returns the descriptor it shares with others of its
  // type. The registry keeps the descriptor, so the reference outlives the record; the extra child
  // does count in F->GetChildCount().
  TNVObjDesc& DescOf(TRecID id) { return *F->CreateChild(id)->Desc(); }
  // release() ends the smart pointer's claim, so the record lives on with F as its owner instead
  // of being deleted at the end of the expression.
  TNVObjDesc& LookupDesc() { return *TNVObj::Create<TZLkObj>(F.get()).release()->Desc(); }
};

// ---- sharing and use counts ----------------------------------------------------------

TEST_F(DescTest, RecordsOfOneTypeShareOneDescriptor) {
  // Null unless an earlier test in this process already made an NVA record. The checks have to
  // hold in both cases, whatever the test order.
  TNVObjDesc* before = ObjDescs().FindByRecID(NVAID);
  int base = before ? before->UseCount() : 0;
  TNVObj* a1 = F->CreateChild(NVAID);
  TNVObj* a2 = F->CreateChild(NVAID);
  ASSERT_NE(a1->Desc(), nullptr);
  EXPECT_EQ(a1->Desc(), a2->Desc());
  EXPECT_EQ(ObjDescs().FindByRecID(NVAID), a1->Desc());
  if (before) {
    EXPECT_EQ(before, a1->Desc());
  }
  TNVObjDesc* d = a1->Desc();
  EXPECT_EQ(d->UseCount(), base + 2);
  // The relative counts would also pass if earlier records had leaked their uses; this line rules
  // that out. The count therefore runs 2, 1, 0 and then 1 again for a3.
  EXPECT_EQ(base, 0);
  a1->Destroy();
  EXPECT_EQ(d->UseCount(), base + 1);
  a2->Destroy();
  EXPECT_EQ(d->UseCount(), base);
  EXPECT_EQ(ObjDescs().FindByRecID(NVAID), d);  // stays registered
  TNVObj* a3 = F->CreateChild(NVAID);
  EXPECT_EQ(a3->Desc(), d);                      // and is reused
  EXPECT_EQ(d->UseCount(), base + 1);
}

TEST_F(DescTest, FindByRecIDOfUnknownType) {
  EXPECT_EQ(ObjDescs().FindByRecID(MakeRecID("QQQQ")), nullptr);
}

// ---- field lists ----------------------------------------------------------------------

TEST_F(DescTest, SampleFields) {
  TNVObj* a = F->CreateChild(NVAID);
  TNVObjDesc& d = *a->Desc();
  EXPECT_EQ(d.RecID(), NVAID);
  EXPECT_EQ(d.RecDesc(), &TNVAObj::RecDesc);
  // Asserted rather than expected, because the loop below indexes the descriptors and the table up
  // to this count.
  ASSERT_EQ(d.FieldCount(), 13);
  ASSERT_EQ(d.FieldTable().size(), 13u);
  // Fields start at property 6, so 13 fields occupy 6 to 18. Indexes 5 and 19 are the nearest ones
  // on either side and must give null.
  EXPECT_EQ(d.FieldOfProp(5), nullptr);  // ChangeTime, a header property
  EXPECT_EQ(d.FieldOfProp(6 + 13), nullptr);
  for (int i = 0; i < d.FieldCount(); ++i) {
    EXPECT_EQ(d.FieldDesc(i).PropIndex(), 6 + i);
    // Compares addresses: a field descriptor has to refer to the entry in the table itself, not to
    // a copy of it.
    EXPECT_EQ(&d.FieldDesc(i).Field(), &d.FieldTable()[static_cast<size_t>(i)]);
    EXPECT_EQ(d.FieldOfProp(6 + i), &d.FieldTable()[static_cast<size_t>(i)]);
    EXPECT_EQ(d.FieldDescOfProp(6 + i), &d.FieldDesc(i));
    EXPECT_EQ(d.FieldDesc(i).Name(), a->GetPropList()[6 + i].Name);
    EXPECT_EQ(d.FieldDesc(i).StaticDesc(), &TNVAObj::RecDesc.Fields[i]);
    EXPECT_EQ(d.FieldDesc(i).Owner(), &d.Fields());
  }
  TNVObjFldDesc& sd = d.FieldDescByName("SampleDesc");
  EXPECT_EQ(&sd, &d.FieldDesc(1));
  ASSERT_NE(sd.StaticDesc(), nullptr);
  EXPECT_STREQ(sd.StaticDesc()->Caption, "Sample Desc.");
  EXPECT_EQ(sd.Kind(), TValueKind::Text);
  EXPECT_EQ(sd.PropInfo()->Type, TFieldType::ShortStr);
  EXPECT_EQ(sd.PropInfo()->MaxLength, 60);
  // Names match with exact case. FieldDescByName throws, giving the record id and the name asked
  // for, while FindFieldDesc returns null for the same name.
  ExpectMessage<ENVObj>([&] { d.FieldDescByName("sampledesc"); }, "NVA 4019 sampledesc");
  ExpectMessage<ENVObj>([&] { d.FieldDescByName("Name"); }, "NVA 4019 Name");  // common properties are no fields
  EXPECT_EQ(d.FindFieldDesc("sampledesc"), nullptr);
}

TEST_F(DescTest, SampleListsWithoutNamesTakeEveryField) {
  TNVObjDesc& d = DescOf(NVAID);
  ASSERT_EQ(d.EditFields().Count(), 13);
  EXPECT_EQ(d.EditFields().Items(12)->Name(), "AutodetectLater");  // fdfNoList does not exclude it here
  EXPECT_EQ(d.BrowseFields().Count(), 13);
  EXPECT_EQ(d.MenuFields().Count(), 13);
  // Separate items that share the static descriptors.
  for (int i = 0; i < 13; ++i) {
    EXPECT_NE(d.EditFields().Items(i), &d.FieldDesc(i));
    EXPECT_EQ(d.EditFields().Items(i)->StaticDesc(), d.FieldDesc(i).StaticDesc());
    EXPECT_EQ(d.EditFields().Items(i)->Owner(), &d.EditFields());
  }
  EXPECT_TRUE(d.BrowseChildIDs().empty());
  // An empty child list sets no limit, so NVAD is accepted although the count is 0. The list of
  // the test type is not empty and refuses NVB.
  EXPECT_TRUE(d.IsBrowseChild(NVADID));
  EXPECT_EQ(d.BrowseChildCount(), 0);
}

TEST_F(DescTest, PeakListsFollowPropertyOrder) {
  TNVObjDesc& d = DescOf(NVPRID);
  EXPECT_EQ(Names(d.EditFields()),
            (std::vector<std::string>{"X", "Width", "AreaSize", "Ratio", "PeakName", "Amount", "UsrPeakCoef",
                                      "GroupName", "Window", "Response", "InternalStandard", "DataName"}));
  EXPECT_EQ(Names(d.BrowseFields()),
            (std::vector<std::string>{"X", "AreaSize", "PeakName", "Amount", "UsrPeakCoef", "Window", "Response",
                                      "InternalStandard", "DataName"}));
  EXPECT_EQ(d.MenuFields().Count(), 21);
  TNVObjFldDesc* name = d.EditFields().Items(4);
  ASSERT_NE(name->StaticDesc(), nullptr);
  EXPECT_STREQ(name->StaticDesc()->Caption, "Name");
  // The position in a filtered list is not the field number: PeakName is item 4 here but field 11,
  // hence property 17. Use PropIndex() to get back to the record.
  EXPECT_EQ(name->PropIndex(), 6 + 11);
  TNVObjFldDesc* window = d.EditFields().Items(8);
  // For display the stored value is divided by UserCoef and shown with NumDec decimals, so a
  // stored 10 appears as 10 / 60 = 0.17.
  EXPECT_EQ(window->UserCoef(), 60.0f);
  EXPECT_EQ(window->NumDec(), 2);
  EXPECT_EQ(d.BrowseFields().Items(0)->StaticDesc(), d.FieldDescByName("X").StaticDesc());
}

TEST_F(DescTest, BaselineRecordBrowseList) {
  TNVObjDesc& d = DescOf(NVBRID);
  EXPECT_EQ(Names(d.BrowseFields()), (std::vector<std::string>{"X1", "Y1", "X2", "Y2", "DataName"}));
  EXPECT_EQ(d.EditFields().Count(), 9);
  EXPECT_EQ(d.FieldDescByName("X1").UserCoef(), 60.0f);
  EXPECT_EQ(d.FieldDescByName("X1").NumDec(), 2);
  // X1 and Y1 belong to the same record, yet only X1 is scaled; 0 means that no scale applies.
  EXPECT_EQ(d.FieldDescByName("Y1").UserCoef(), 0.0f);
}

TEST_F(DescTest, TypeWithoutFields) {
  TNVObjDesc& d = DescOf(NVAFID);
  // Having no fields is a valid state: the lists exist and are empty, and caption and flags are
  // still filled in.
  EXPECT_EQ(d.FieldCount(), 0);
  EXPECT_TRUE(d.FieldTable().empty());
  EXPECT_EQ(d.EditFields().Count(), 0);
  EXPECT_EQ(d.BrowseFields().Count(), 0);
  EXPECT_EQ(d.MenuFields().Count(), 0);
  EXPECT_EQ(d.Caption(), "Filtered data");
  EXPECT_EQ(d.Flags(), 0x40880000u);
}

TEST_F(DescTest, FileObjectDescriptor) {
  TNVObjDesc& d = *F->Desc();
  EXPECT_EQ(d.RecID(), NVFID);
  EXPECT_EQ(d.Caption(), "File");
  EXPECT_EQ(d.FieldCount(), 0);
  EXPECT_EQ(d.Flags(), 0x00800000u);
  EXPECT_EQ(TNVFObj::RecDesc.ChildRecIDCount, 19);
}

TEST_F(DescTest, StaticAttributes) {
  TNVObjDesc& d = DescOf(NVAID);
  EXPECT_TRUE(d.FieldDescByName("DateTime").IsFileDate());
  EXPECT_FALSE(d.FieldDescByName("UserID").IsFileDate());
  EXPECT_FALSE(d.FieldDescByName("SampleName").IsMultiLine());
  EXPECT_EQ(d.FieldDescByName("SampleName").BrowseWidth(), 0);
  EXPECT_EQ(d.FieldDescByName("SampleName").ValuesSourceRecID(), 0u);
  // The value includes bit 0x0002, the one flag "Hidden" carries in the test type. It keeps a
  // field out of named lists only, which is why AutodetectLater still appears in the edit list of
  // NVA.
  EXPECT_EQ(d.FieldDescByName("AutodetectLater").StaticDesc()->Flags, 0x0003u);
}

TEST_F(DescTest, NamedListsFilterAndTrim) {
  TNVObjDesc& d = LookupDesc();
  // Blanks and control characters around the list go; "Hidden" carries
  // fdfNoList; "Nope" is no property; the order is property order.
  EXPECT_EQ(Names(d.EditFields()), (std::vector<std::string>{"Src", "Memo"}));
  // Blanks inside the list are kept, so " Src" names nothing.
  EXPECT_EQ(Names(d.BrowseFields()), (std::vector<std::string>{"Any"}));
  // "Hidden" is the only name in this list and is filtered out. The result stays empty and does
  // not fall back to every field, as it does for a type that names no list.
  EXPECT_EQ(d.MenuFields().Count(), 0);
  // The filters leave the main list alone: all six fields are there, Hidden included.
  EXPECT_EQ(d.FieldCount(), 6);
  // Memo is item 1 here but field 4 of the table, so the right caption shows that the static
  // descriptor was matched by name and not by position.
  EXPECT_STREQ(d.EditFields().Items(1)->StaticDesc()->Caption, "Memo");
}

TEST_F(DescTest, DerivedAttributesOfTheTestType) {
  TNVObjDesc& d = LookupDesc();
  EXPECT_TRUE(d.FieldDescByName("Kind").StripsPrefix());
  EXPECT_EQ(d.FieldDescByName("Kind").StripPrefix(), "zk");
  EXPECT_FALSE(d.FieldDescByName("Any").StripsPrefix());  // only enumerations strip
  EXPECT_TRUE(d.FieldDescByName("Memo").IsMultiLine());
  EXPECT_TRUE(d.FieldDescByName("Stamp").IsFileDate());
  EXPECT_EQ(d.FieldDescByName("Stamp").BrowseWidth(), 7);
  EXPECT_EQ(d.FieldDescByName("Src").ValuesSourceRecID(), MakeRecID("NVB"));
  // From "NVAID,0" the first piece loses its final "ID" and gives NVA, and "0" gives the id 0.
  // That 0 is a full entry: it is counted and IsBrowseChild(0) finds it.
  EXPECT_EQ(d.BrowseChildIDs(), (std::vector<TRecID>{NVAID, 0}));
  EXPECT_EQ(d.BrowseChildCount(), 2);
  EXPECT_TRUE(d.IsBrowseChild(NVAID));
  EXPECT_TRUE(d.IsBrowseChild(0));
  EXPECT_FALSE(d.IsBrowseChild(NVBID));
  // RecDesc marks the type as named, so its first field, Src, supplies the name property.
  EXPECT_EQ(d.NamePropName(), "Src");
  EXPECT_EQ(d.Caption(), "Lookup test");
}

TEST_F(DescTest, TypeWithoutStaticDescriptor) {
  TNVObj* r = TNVObj::Create<TZNoDescObj>(F.get()).release();
  TNVObjDesc& d = *r->Desc();
  // Null is a legal result here and for StaticDesc(), so code that reads through either pointer
  // must test it first. The getters checked below answer 0, "" or false instead.
  EXPECT_EQ(d.RecDesc(), nullptr);
  EXPECT_EQ(d.Caption(), "ZND1");
  EXPECT_EQ(d.Flags(), 0u);
  ASSERT_EQ(d.FieldCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TNVObjFldDesc& fd = d.FieldDesc(i);
    EXPECT_EQ(fd.StaticDesc(), nullptr);
    EXPECT_EQ(fd.UserCoef(), 0.0f);
    EXPECT_EQ(fd.NumDec(), 0);
    EXPECT_EQ(fd.BrowseWidth(), 0);
    EXPECT_EQ(fd.ValuesSourceRecID(), 0u);
    EXPECT_EQ(fd.StripPrefix(), "");
    EXPECT_FALSE(fd.IsFileDate());
    EXPECT_FALSE(fd.IsMultiLine());
    EXPECT_FALSE(fd.StripsPrefix());
  }
  // No static descriptor means no list names, so both fields are taken.
  EXPECT_EQ(d.EditFields().Count(), 2);
  EXPECT_EQ(d.NameProp(), "");
  EXPECT_EQ(d.NamePropName(), "Name");
  EXPECT_EQ(r->GetFlags(), static_cast<uint32_t>(ofCreated));
}

TEST_F(DescTest, PlainRecordCaptionIsItsIdText) {
  TNVObj* r4 = TNVObj::CreatePlain(F.get(), MakeRecID("ZPL4")).release();
  // An id of three characters must give a caption of three, without a filler character for the
  // fourth.
  TNVObj* r3 = TNVObj::CreatePlain(F.get(), MakeRecID("ZP3")).release();
  EXPECT_EQ(r4->Desc()->Caption(), "ZPL4");
  EXPECT_EQ(r3->Desc()->Caption(), "ZP3");
  const std::string& c1 = r3->Desc()->Caption();
  EXPECT_EQ(&c1, &r3->Desc()->Caption());  // computed once and kept
  EXPECT_EQ(r4->Desc()->FieldCount(), 0);
  EXPECT_EQ(r4->Desc()->NamePropName(), "Name");
}

TEST_F(DescTest, NamePropName) {
  // An explicit NameProp is used as it stands. NVA has none and answers with its first field,
  // SampleName, while NVB and NVPR end at the common property "Name".
  EXPECT_EQ(DescOf(NVADID).NameProp(), "DataName");
  EXPECT_EQ(DescOf(NVADID).NamePropName(), "DataName");
  EXPECT_EQ(DescOf(NVAID).NameProp(), "");
  EXPECT_EQ(DescOf(NVAID).NamePropName(), "SampleName");
  EXPECT_EQ(DescOf(NVBID).NamePropName(), "Name");
  EXPECT_EQ(DescOf(NVPRID).NamePropName(), "Name");
}

// ---- browse child list ------------------------------------------------------------------

struct BrowseCase {
  std::string Text;
  std::vector<TRecID> Ids;
};

// "ID" is cut only where its first occurrence ends a longer piece: "NVSRID" gives NVSR, but "IDID"
// starts with "ID" and stays whole. An empty piece gives 0 unless it is the last one, so "A,,B"
// yields three ids and "NVAID," yields one.
TEST(ObjDescParseBrowseChildIDs, Pieces) {
  const BrowseCase cases[] = {
      {"", {}},
      {"NVSRID", {MakeRecID("NVSR")}},
      {"0", {0}},
      {"IDID", {MakeRecID("IDID")}},                 // the first "ID" is not at the end
      {"A,,B", {MakeRecID("A"), 0, MakeRecID("B")}},
      {"NVAID,", {NVAID}},                           // a final empty piece is dropped
      {",", {0}},
      {"NVAID,NVMID,AAPGID", {NVAID, MakeRecID("NVM"), MakeRecID("AAPG")}},
      {" NVAID", {StrToRecID(" NVA")}},              // blanks are not removed
      {"ID", {StrToRecID("ID")}},                    // too short to lose "ID"
      {"XIDY", {MakeRecID("XIDY")}},
      {"NVAIDID", {MakeRecID("NVAI")}},
      {"NVSR", {MakeRecID("NVSR")}},
      {"00", {StrToRecID("00")}},
  };
  for (const auto& c : cases) {
    // The stray 123 shows that parsing replaces the content of the vector instead of adding to it;
    // the empty text must leave nothing behind.
    std::vector<TRecID> ids = {123};
    TNVObjDesc::ParseBrowseChildIDs(c.Text, ids);
    EXPECT_EQ(ids, c.Ids) << "'" << c.Text << "'";
  }
}

// ---- field descriptor construction ----------------------------------------------------------

TEST_F(DescTest, FieldDescriptorWithoutOwnerList) {
  TNVObjDesc& d = DescOf(NVAID);
  const TNVField* field = &d.FieldTable()[0];
  // A field entry without a property is refused below with the same 4020 error as a null entry.
  const TNVField noProp{};
  ExpectMessage<EEmptyFldDescs>([&] { TNVObjFldDesc x(nullptr, field); }, "EEmptyFldDescs");
  // Both arguments are wrong in this call and the owner error is the one reported, so the owner is
  // checked first.
  ExpectMessage<EEmptyFldDescs>([&] { TNVObjFldDesc x(nullptr, nullptr); }, "EEmptyFldDescs");
  ExpectMessage<ENVObj>([&] { TNVObjFldDesc x(&d.Fields(), nullptr); }, "NVA 4020 ");
  ExpectMessage<ENVObj>([&] { TNVObjFldDesc x(&d.Fields(), &noProp); }, "NVA 4020 ");
  // A descriptor built directly takes its name from the property but starts without static data;
  // CopyStaticDescs, tested next, is what attaches that.
  TNVObjFldDesc ok(&d.Fields(), field);
  EXPECT_EQ(ok.Name(), "SampleName");
  EXPECT_EQ(ok.StaticDesc(), nullptr);
  EXPECT_EQ(ok.ValuesSource(), nullptr);
}

TEST_F(DescTest, CopyStaticDescsMatchesByExactName) {
  TNVObjDesc& d = DescOf(NVPRID);
  TNVObjFldDescs list(&d, "X,Width");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->StaticDesc(), nullptr);
  d.Fields().CopyStaticDescs(list);
  EXPECT_EQ(list.Items(0)->StaticDesc(), d.FieldDescByName("X").StaticDesc());
  EXPECT_EQ(list.Items(1)->StaticDesc(), d.FieldDescByName("Width").StaticDesc());
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// ---- values source -------------------------------------------------------------------------

// Makes sure a descriptor (process-wide) never keeps a record of a test.
struct SourceReset {
  TNVObjFldDesc& Fd;
  // Runs however the test ends, also after an exception, and before the fixture destroys F, so the
  // descriptor lets go of its source while the record still exists.
  ~SourceReset() { Fd.SetValuesSource(nullptr); }
};

TEST_F(DescTest, ValuesSourceChecksAndRegistration) {
  TNVObjDesc& d = LookupDesc();
  TNVObjFldDesc& src = d.FieldDescByName("Src");
  TNVObjFldDesc& any = d.FieldDescByName("Any");
  SourceReset r1{src}, r2{any};
  TComponent plain(nullptr);
  ExpectMessage<ENVObj>([&] { src.SetValuesSource(&plain); }, "ZLK1 4022 TNVObjFldDesc.SetValuesSource");
  TNVObj* sample = F->CreateChild(NVAID);
  // The id in the message keeps its fourth byte, a zero. The explicit length of 14 is needed
  // because a std::string built from the bare literal would stop at that zero, after 13
  // characters.
  ExpectMessage<ENVObj>([&] { src.SetValuesSource(sample); }, std::string("ZLK1 4023 NVA\0", 14));
  // A refused source must change nothing: neither the pointer nor the user count of the record.
  EXPECT_EQ(src.ValuesSource(), nullptr);
  EXPECT_EQ(sample->UserCount(), 0);

  TNVObj* b1 = F->CreateChild(NVBID);
  TNVObj* b2 = F->CreateChild(NVBID);
  src.SetValuesSource(b1);
  EXPECT_EQ(src.ValuesSource(), b1);
  EXPECT_EQ(b1->UserCount(), 1);
  src.SetValuesSource(b1);  // the same source: nothing happens
  EXPECT_EQ(b1->UserCount(), 1);
  int children = F->GetChildCount();
  // A record that serves as a values source has a user and refuses to be destroyed. The child
  // count taken before shows that it also stays attached to F.
  ExpectMessage<ENVObj>([&] { b1->Destroy(); }, "NVB 4030 Baseline(1): TObject,");
  EXPECT_EQ(F->GetChildCount(), children);
  // Changing the source moves the registration: b1 drops back to 0 users and b2 gets 1.
  src.SetValuesSource(b2);
  EXPECT_EQ(b1->UserCount(), 0);
  EXPECT_EQ(b2->UserCount(), 1);
  src.SetValuesSource(nullptr);
  EXPECT_EQ(b2->UserCount(), 0);
  EXPECT_EQ(src.ValuesSource(), nullptr);
  // With the last user gone, the call that threw above succeeds.
  b1->Destroy();
  EXPECT_EQ(F->GetChildCount(), children - 1);

  // Without ValuesSourceRecID any record will do.
  any.SetValuesSource(sample);
  EXPECT_EQ(sample->UserCount(), 1);
  any.SetValuesSource(nullptr);
  EXPECT_EQ(sample->UserCount(), 0);
}

TEST_F(DescTest, ValuesSourceUnregisteredBehindItsBack) {
  TNVObjDesc& d = LookupDesc();
  TNVObjFldDesc& any = d.FieldDescByName("Any");
  TNVObj* b = F->CreateChild(NVBID);
  any.SetValuesSource(b);
  // Removes the registration while the field descriptor still points to b, so the next
  // SetValuesSource has no registration to give back.
  b->UnregisterUser(&any);
  ExpectMessage<ENVObj>([&] { any.SetValuesSource(nullptr); },
                        "NVB 4018 NVObj: Trying unregister unregistered user.");
  // The pointer is cleared even though the call threw, so the shared descriptor does not hold on
  // to b after F is destroyed.
  EXPECT_EQ(any.ValuesSource(), nullptr);
}

#ifdef NV_HAVE_NVND
TEST_F(DescTest, ChannelDeviceLookupNeedsADeviceList) {
  TNVObjDesc& d = DescOf(NVNDID);
  TNVObjFldDesc& dev = d.FieldDescByName("DeviceName");
  SourceReset r{dev};
  // The required type comes from the static descriptor of DeviceName; an NVA record is therefore
  // refused just as it was for "Src".
  EXPECT_EQ(dev.ValuesSourceRecID(), MakeRecID("NVD"));
  TNVObj* sample = F->CreateChild(NVAID);
  ExpectMessage<ENVObj>([&] { dev.SetValuesSource(sample); }, std::string("NVND 4023 NVA\0", 14));
}
#endif

}  // namespace
