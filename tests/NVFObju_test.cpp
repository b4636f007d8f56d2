// The file object: root of a record tree, record factory, descriptor lookup
// by identifier, the list of file objects and cloning.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "records/types/NVBDObju.h"
#include "records/types/NVBObju.h"
#include "records/types/NVBRObju.h"
#include "records/types/NVPObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVRecordClasses.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::ExpectMessage;
using nvtest::SeparatorGuard;

namespace {


// Exercises the object at the root of a record tree: what a new one holds, how it creates records
// and finds their descriptors, its place in the FileKeeper list and its cloning. Records belong to
// the record they are created under, so deleting the file object ends the whole tree. Kept looks
// an address up in the keeper, and Dump flattens a tree to text so that two trees compare as
// strings. The keeper is shared between tests, so its size is compared with a count taken
// beforehand.
bool Kept(const TNVFObj* f) {
  const auto& k = FileKeeper();
  return std::find(k.begin(), k.end(), f) != k.end();
}

// Everything of a tree that a copy must reproduce, as text.
std::string Dump(TNVObj* r, int depth = 0) {
  // Two spaces per level make the nesting part of the text, so a record moved to another level
  // changes the dump even when its fields stay the same.
  std::string s(static_cast<size_t>(depth) * 2, ' ');
  s += RecIDToStr(r->GetRecID()) + " " + r->ClassName();
  // Properties below FirstFieldIndex are left out, so trees that differ in those alone give the
  // same dump.
  for (int i = FirstFieldIndex; i < r->GetPropList().Count(); ++i) {
    std::string name, text;
    GetPropNameText(*r, i, name, text);
    s += " " + name + "=" + text;
  }
  if (r->GetDataKind() == TDataKind::Raw) {
    // A stream never created and an empty one hold the same data.
    std::string bytes;
    // The cast to a reference throws std::bad_cast for a stream of another kind, so such a stream
    // fails the test instead of passing as empty.
    if (r->HasDataStream()) bytes = dynamic_cast<TMemoryStream&>(r->GetDataStream()).ToString();
    std::string hex;
    AppendHex(hex, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    s += " data=" + hex;
  }
  s += "\n";
  // Children are written in their stored order, which makes that order part of the comparison.
  for (TNVObj* c : r->Children()) s += Dump(c, depth + 1);
  return s;
}

// ---- the file object itself ----------------------------------------------------------------

TEST(NVFObjCreate, HeaderDescriptorAndKeeper) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  EXPECT_EQ(f->GetRecID(), NVFID);
  EXPECT_EQ(f->GetRecSize(), 40);
  EXPECT_EQ(f->DefRecSize(), 40);
  EXPECT_EQ(f->GetDataCapacity(), 40);
  // The descriptor accounts for 0x00800000, as the next test checks; the other bit, 0x01000000, is
  // set on the object itself.
  EXPECT_EQ(f->GetFlags(), 0x01800000u);
  EXPECT_EQ(f->GetDataKind(), TDataKind::Children);
  EXPECT_EQ(f->GetNVRecDesc(), &TNVFObj::RecDesc);
  EXPECT_EQ(f->Parent(), nullptr);
  EXPECT_STREQ(f->ClassName(), "TNVFObj");
  EXPECT_TRUE(Kept(f.get()));
  EXPECT_EQ(f->GetTopOwner(), f.get());
}

TEST(NVFObjCreate, StaticDescriptor) {
  const TNVRecDesc& d = TNVFObj::RecDesc;
  EXPECT_STREQ(d.Caption, "File");
  EXPECT_STREQ(d.ChildRecIDsStr,
               "NVAID, NVBID, NVDID, NVEID, NVIID, NVLID, NVMID, NVNID, NVOID, NVTID, NVUID, NVVID, NVXID, "
               "NPRSID, NPRGID, NVSQID, AAAID, AAPGID, LNGID");
  // The same codes as in the text above, in the same order and without the ID ending; the array is
  // compared with them position by position.
  const char* codes[] = {"NVA", "NVB", "NVD", "NVE", "NVI", "NVL", "NVM", "NVN", "NVO", "NVT",
                         "NVU", "NVV", "NVX", "NPRS", "NPRG", "NVSQ", "AAA", "AAPG", "LNG"};
  // Count and pointer are asserted, not just expected, because the loop below would otherwise read
  // through a null pointer or past the end.
  ASSERT_EQ(d.ChildRecIDCount, 19);
  ASSERT_NE(d.ChildRecIDs, nullptr);
  for (int i = 0; i < 19; ++i) EXPECT_EQ(d.ChildRecIDs[i], MakeRecID(codes[i])) << codes[i];
  EXPECT_EQ(d.FieldCount, 0);
  EXPECT_EQ(d.Fields, nullptr);
  EXPECT_EQ(d.Flags, 0x00800000u);
  EXPECT_STREQ(d.SortExp, "");
  EXPECT_STREQ(d.EditFieldList, "");
  EXPECT_STREQ(d.NameProp, "");
  EXPECT_STREQ(d.OpenFilter, "");
}

// ---- the factory ------------------------------------------------------------------------------

TEST(NVFObjFactory, CreatesUnderTheGivenOwner) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  // The new record is already among its owner's children, so release gives up the smart pointer's
  // claim; keeping it would leave the record with two owners.
  TNVObj* a = f->CreateObj(f.get(), NVAID).release();
  TNVObj* first = f->CreateObj(a, NVAFID).release();
  TNVObj* ad = f->CreateObj(a, NVADID).release();
  ASSERT_NE(dynamic_cast<TNVADObj*>(ad), nullptr);
  EXPECT_EQ(ad->Parent(), a);
  EXPECT_EQ(a->Children(), (std::vector<TNVObj*>{first, ad}));
  TNVObj* top = f->CreateObj(f.get(), NVADID).release();  // any known type under any record
  EXPECT_EQ(top->Parent(), f.get());
  EXPECT_EQ(f->Children(), (std::vector<TNVObj*>{a, top}));
  EXPECT_EQ(ad->GetName(), "");
}

TEST(NVFObjFactory, UnknownIdentifiers) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  TNVObj* a = f->CreateChild(NVAID);
  // An identifier is four bytes, so a three-letter code brings a zero byte into the message. The
  // length is given because a plain C string would end there: 23 characters up to the identifier
  // and 4 for it make 27.
  ExpectMessage<ENVObj>([&] { f->CreateObj(f.get(), NVFID); }, std::string("NVF 4003 Invalid RecID NVF\0", 27));
  ExpectMessage<ENVObj>([&] { f->CreateObj(f.get(), NVRID); }, std::string("NVF 4003 Invalid RecID NVR\0", 27));
  ExpectMessage<ENVObj>([&] { f->CreateObj(a, MakeRecID("QQQQ")); }, "NVF 4003 Invalid RecID QQQQ");
  ExpectMessage<ENVObj>([&] { f->CreateObj(a, 0); }, std::string("NVF 4003 Invalid RecID \0\0\0\0", 27));
  // Asked of a record deep in the tree, the factory of the file answers.
  ExpectMessage<ENVObj>([&] { a->CreateChild(MakeRecID("NVG")); }, std::string("NVF 4003 Invalid RecID NVG\0", 27));
  // The refused calls must leave no trace: no half-made child under either owner, and the record
  // asked last not stuck in its updating state.
  EXPECT_EQ(f->GetChildCount(), 1);
  EXPECT_EQ(a->GetChildCount(), 0);
  EXPECT_FALSE(a->IsUpdating());
  // The file's own type is not in the class table, which fits the refusal of NVFID above.
  EXPECT_EQ(FindRecordClass(NVFID), nullptr);
}

TEST(NVFObjFactory, EveryRegisteredClassIsCreatedWithItsIdentifier) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  std::span<const TNVRecordClass> classes = RecordClasses();
  size_t n = classes.size();
  EXPECT_LE(n, 48u);
  for (size_t i = 0; i < n; ++i) {
    const TNVRecordClass& c = classes[i];
    TNVObj* r = f->CreateChild(c.RecID);
    EXPECT_EQ(r->GetRecID(), c.RecID) << c.ClassName;
    EXPECT_STREQ(r->ClassName(), c.ClassName);
    // Class names follow from the identifier: NVAD gives TNVADObj and NVA gives TNVAObj, so
    // RecIDToStr has to drop the zero byte that pads a three-letter code.
    EXPECT_EQ(std::string(c.ClassName), "T" + RecIDToStr(c.RecID) + "Obj");
    EXPECT_EQ(r->GetNVRecDesc(), c.RecDesc) << c.ClassName;
    EXPECT_EQ(f->GetNVRecDescOF(c.RecID), c.RecDesc) << c.ClassName;
    // Addresses are compared: the lookup must return the table's own entry, not a copy of it.
    EXPECT_EQ(FindRecordClass(c.RecID), &c);
    EXPECT_EQ(r->GetRecSize(), r->DefRecSize());
    EXPECT_EQ(r->GetFlags(), ofCreated | c.RecDesc->Flags) << c.ClassName;
  }
  // The analysis result classes are in the table.
  const TRecID analysis[] = {NVAID, NVADID, NVAFID, NVBID, NVBDID, NVBRID, NVPID, NVPRID};
  for (TRecID id : analysis) EXPECT_NE(FindRecordClass(id), nullptr) << RecIDToStr(id);
}

TEST(NVFObjFactory, GetNVRecDescOF) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  TNVObj* ad = f->CreateChild(NVAID)->CreateChild(NVADID);
  EXPECT_EQ(f->GetNVRecDescOF(NVADID), &TNVADObj::RecDesc);
  EXPECT_EQ(f->GetNVRecDescOF(NVADID), ad->GetNVRecDesc());
  EXPECT_EQ(f->GetNVRecDescOF(MakeRecID("QQQQ")), nullptr);
  EXPECT_EQ(f->GetNVRecDescOF(NVFID), nullptr);
  EXPECT_EQ(f->GetNVRecDescOF(MakeRecID("NVG")), nullptr);
  EXPECT_EQ(ad->GetNVRecDescOF(NVBRID), &TNVBRObj::RecDesc);
}

// ---- the list of file objects -------------------------------------------------------------------

TEST(NVFObjKeeper, HoldsEveryFileObjectUntilItGoes) {
  size_t before = FileKeeper().size();
  auto* f1 = TNVFObj::Create(nullptr).release();
  auto* f2 = TNVFObj::Create(nullptr).release();
  EXPECT_EQ(FileKeeper().size(), before + 2);
  EXPECT_TRUE(Kept(f1));
  EXPECT_TRUE(Kept(f2));
  delete f1;
  // Only the address is compared, so the deleted object is not touched. The check has to come
  // before f3 is created, since a new object may be given the freed address.
  EXPECT_FALSE(Kept(f1));
  EXPECT_TRUE(Kept(f2));
  EXPECT_EQ(FileKeeper().size(), before + 1);
  auto* f3 = TNVFObj::Create(nullptr).release();
  f2->Destroy();
  EXPECT_TRUE(Kept(f3));
  EXPECT_EQ(FileKeeper().size(), before + 1);
  delete f3;
  EXPECT_EQ(FileKeeper().size(), before);
}

TEST(NVFObjKeeper, DestroyingTheFileDestroysTheTree) {
  auto* f = TNVFObj::Create(nullptr).release();
  TNVObj* a = f->CreateChild(NVAID);
  a->CreateChild(NVADID);
  // The descriptors are counted references shared between records. They are read again after the
  // file is deleted, so they need a holder besides the records destroyed here.
  TNVObjDesc* d = a->Desc();
  int uses = d->UseCount();
  TNVObjDesc* dd = a->GetChild(0)->Desc();
  int duses = dd->UseCount();
  delete f;
  EXPECT_EQ(d->UseCount(), uses - 1);
  EXPECT_EQ(dd->UseCount(), duses - 1);
}

// ---- cloning ---------------------------------------------------------------------------------------

TEST(NVFObjClone, LoadedFileGivesAnIndependentTree) {
  nvtest::TempDir dir;
  std::string path = dir / "src.NVF";
  {
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
    auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    a->SetSampleName("S1");
    a->SetAmount(1.5f);
    auto* ad = static_cast<TNVADObj*>(a->CreateChild(NVADID));
    ad->SetDataName("B");
    // The length is passed because the data begins with a zero byte.
    ad->GetDataStream().WriteBuffer("\x00\x01\xFE", 3);
    static_cast<TNVADObj*>(a->CreateChild(NVADID))->SetColor(7);
    auto* b = static_cast<TNVBObj*>(f->CreateChild(NVBID));
    b->SetBaseLineName("base");
    static_cast<TNVBRObj*>(b->CreateChild(NVBRID))->SetX1(60);
    static_cast<TNVBRObj*>(b->CreateChild(NVBRID))->SetX1(30);
    SaveToFile(*f, path);
  }
  // The source tree is gone by now, so what is cloned below comes from the file alone.
  std::unique_ptr<TNVFObj> loaded(TNVFObj::Create(nullptr));
  LoadFromFile(*loaded, path);
  ASSERT_EQ(loaded->GetChildCount(), 2);
  std::string before = Dump(loaded.get());

  std::unique_ptr<TNVObj> clone(loaded->CloneObj());
  auto* cf = dynamic_cast<TNVFObj*>(clone.get());
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(cf->Parent(), nullptr);
  EXPECT_EQ(cf->GetFileName(), path);
  EXPECT_TRUE(Kept(cf));
  EXPECT_EQ(Dump(cf), before);
  EXPECT_NE(cf->GetChild(0), loaded->GetChild(0));
  // Two levels down, the way up must end at the clone; a child still tied to the source would lead
  // to the loaded file.
  EXPECT_EQ(cf->GetChild(0)->GetChild(0)->GetTopOwner(), cf);

  // Independent: changing or destroying one leaves the other.
  static_cast<TNVAObj*>(cf->GetChild(0))->SetSampleName("changed");
  cf->GetChild(0)->GetChild(0)->GetDataStream().SetSize(0);
  EXPECT_EQ(Dump(loaded.get()), before);
  // The name is put back and the source destroyed, so the reads that follow show that the clone
  // holds its own records and texts.
  static_cast<TNVAObj*>(cf->GetChild(0))->SetSampleName("S1");
  loaded.reset();
  EXPECT_EQ(cf->GetChildCount(), 2);
  EXPECT_EQ(static_cast<TNVAObj*>(cf->GetChild(0))->GetSampleName(), "S1");
}

}  // namespace
