// The record object: buffer and header, change marking, tree, data part,
// users, copying and the record-layer errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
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
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::ExpectMessage;
using nvtest::SeparatorGuard;

namespace {


// A record whose sort key is fixed when it is made, so that sorted placement
// can be seen with keys that are not empty.
class TZKeyed : public TNVObj {
 public:
  static constexpr TRecID kRecID = MakeRecID("ZKEY");
  // The key goes in through the constructor and Construct runs afterwards, so GetSortKey already
  // returns the final key when the record is placed among its siblings. The unique_ptr frees the
  // record if Construct throws; release then leaves it to its owner.
  static TZKeyed* Make(TComponent* owner, std::string key) {
    std::unique_ptr<TZKeyed> p(new TZKeyed(owner, std::move(key)));
    p->Construct(kRecID);
    return p.release();
  }
  std::string GetSortKey() const override { return FKey; }
  bool HasSortKey() const override { return true; }

 private:
  TZKeyed(TComponent* owner, std::string key) : TNVObj(owner), FKey(std::move(key)) {}
  std::string FKey;
};

// Each test gets a new file object F with no owner. Records made under F belong to the tree, so
// tests keep plain pointers to them and F's destruction frees what is left.
class RecordTest : public ::testing::Test {
 protected:
  std::unique_ptr<TNVFObj> F{TNVFObj::Create(nullptr)};
  template <class T>
  T* Add(TNVObj* parent) {
    // The cast is unchecked: it relies on CreateChild building the class that belongs to
    // T::kRecID. Making a child also marks the parent as changed, which is why many tests clear F
    // before they measure anything.
    return static_cast<T*>(parent->CreateChild(T::kRecID));
  }
  TNVAObj* Sample() { return Add<TNVAObj>(F.get()); }
};

// Reads the raw buffer, not a getter. The copy through memcpy matters because fields are packed:
// offset 122, used below, is not a multiple of 4.
float SingleAt(const TNVObj* r, int off) {
  float f;
  std::memcpy(&f, r->GetData() + off, 4);
  return f;
}

// ---- a new record --------------------------------------------------------------------------

TEST_F(RecordTest, NewSampleBuffer) {
  // The clock must be fixed before the record is made, since CreateTime and ChangeTime are taken
  // during creation and compared byte for byte.
  nvtest::FixedClock clock(2001, 2, 3, 4, 5, 6);
  TNVAObj* a = Sample();
  const double now = EncodeDateTime(TLocalTime{2001, 2, 3, 4, 5, 6, 0});
  ASSERT_EQ(a->GetDataCapacity(), 174);
  // The header is 4+4+4+8+8+4+4+4 = 40 bytes. The zeros fill offsets 40 to 160, and the last four
  // fields take 4+4+4+1 = 13 bytes, which gives 161+13 = 174.
  std::string expected = nvtest::Bytes()
                             .id("NVA")           // RecID
                             .i32(174)            // RecSize
                             .i32(0x01B60002)     // Flags: ofCreated | descriptor default
                             .f64(now)            // CreateTime
                             .f64(now)            // ChangeTime
                             .i32(0)              // DataLen
                             .i32(174)            // StoredLen
                             .i32(0)              // Options
                             .zeros(161 - 40)     // SampleName .. UserName
                             .f32(1)              // MultiplyFactor
                             .i32(0)              // DateTime
                             .f32(1)              // DivideFactor
                             .u8(0)               // AutodetectLater
                             .str();
  ASSERT_EQ(expected.size(), 174u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->GetData()), 174), expected);
  EXPECT_EQ(a->GetRecSize(), 174);
  EXPECT_EQ(a->GetFlags(), 0x01B60002u);
  EXPECT_EQ(a->GetMultiplyFactor(), 1.0f);
  EXPECT_EQ(a->GetDivideFactor(), 1.0f);
  // The explicit length keeps the closing zero byte: an identifier is four bytes even when only
  // three are letters.
  EXPECT_EQ(a->GetRecIDStr(), std::string("NVA\0", 4));
  EXPECT_TRUE(a->IsModified());
  // Creating a child counts as a change of the parent, so the mark reaches the file object too.
  EXPECT_TRUE(F->IsModified());
  EXPECT_FALSE(a->IsUpdating());
  EXPECT_EQ(a->GetName(), "");
  EXPECT_EQ(a->Parent(), F.get());
  EXPECT_EQ(a->Owner(), F.get());
}

// The file object has no fields of its own: its record is just the 40-byte header, and its data
// part is its children.
TEST_F(RecordTest, FileObjectHeader) {
  EXPECT_EQ(F->GetRecID(), NVFID);
  EXPECT_EQ(F->GetRecSize(), 40);
  EXPECT_EQ(F->GetFlags(), 0x01800000u);
  EXPECT_EQ(F->GetDataKind(), TDataKind::Children);
}

// ---- setters -----------------------------------------------------------------------------------

struct SetterCase {
  const char* Name;
  // Writes what a new sample already holds, or a value the setter treats as equal to it, so no
  // change may be marked.
  std::function<void(TNVAObj*)> Same;
  // Writes a value that differs from the stored one, so the record and the file object must both
  // be marked.
  std::function<void(TNVAObj*)> Other;
};

// A setter compares with the stored value first and marks a change only on a difference. Negative
// zero equals the stored 0, and NaN is ignored, so both belong on the side that marks nothing.
TEST_F(RecordTest, SetterOfTheStoredValueDoesNotMarkChange) {
  const SetterCase cases[] = {
      {"ShortStr", [](TNVAObj* a) { a->SetSampleName(""); }, [](TNVAObj* a) { a->SetSampleName("x"); }},
      {"Single", [](TNVAObj* a) { a->SetMultiplyFactor(1); }, [](TNVAObj* a) { a->SetMultiplyFactor(2); }},
      {"Integer", [](TNVAObj* a) { a->SetUserID(0); }, [](TNVAObj* a) { a->SetUserID(-1); }},
      {"Boolean", [](TNVAObj* a) { a->SetCalibrationStandard(false); },
       [](TNVAObj* a) { a->SetCalibrationStandard(true); }},
      {"Single-0", [](TNVAObj* a) { a->SetAmount(-0.0f); }, [](TNVAObj* a) { a->SetAmount(1e-30f); }},
      {"NaN", [](TNVAObj* a) { a->SetAmount(std::numeric_limits<float>::quiet_NaN()); },
       [](TNVAObj* a) { a->SetAmount(-5); }},
  };
  for (const auto& c : cases) {
    // A new sample per case keeps the stored values at their defaults. Creating it marks the tree,
    // so the marks are cleared before the setter under test runs.
    TNVAObj* a = Sample();
    F->SetModified(false);
    c.Same(a);
    EXPECT_FALSE(a->IsModified()) << c.Name;
    EXPECT_FALSE(F->IsModified()) << c.Name;
    c.Other(a);
    EXPECT_TRUE(a->IsModified()) << c.Name;
    EXPECT_TRUE(F->IsModified()) << c.Name;
  }
}

TEST_F(RecordTest, ShortStringIsCutAndComparedAfterCutting) {
  TNVAObj* a = Sample();
  const std::string long25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  // The field holds 20 characters, so A to T are stored and U to Y are dropped without an error.
  a->SetSampleName(long25);
  EXPECT_EQ(a->GetSampleName(), long25.substr(0, 20));
  // A short string begins with its length byte. The name field starts right after the 40-byte
  // header, so the length is at 40 and the text at 41.
  EXPECT_EQ(a->GetData()[40], 20);
  F->SetModified(false);
  a->SetSampleName(long25.substr(0, 20));
  EXPECT_FALSE(a->IsModified());
  // The 25 letters are cut to 20 before the comparison. Comparing the uncut text would mark a
  // change on every repeated write of a long name.
  a->SetSampleName(long25);
  EXPECT_FALSE(a->IsModified());
  // A shorter value does not clear the bytes after it.
  a->SetSampleName("ab");
  EXPECT_TRUE(a->IsModified());
  EXPECT_EQ(a->GetSampleName(), "ab");
  EXPECT_EQ(a->GetData()[40], 2);
  // Bytes 41 and 42 now hold "ab", while byte 43 still holds the C of the earlier name. A
  // comparison of raw buffers can therefore differ where the getters agree.
  EXPECT_EQ(a->GetData()[41 + 2], 'C');
  // Case counts.
  F->SetModified(false);
  a->SetSampleName("AB");
  EXPECT_TRUE(a->IsModified());
}

TEST_F(RecordTest, NaNAndNegativeZeroKeepTheStoredSingle) {
  TNVAObj* a = Sample();
  F->SetModified(false);
  a->SetAmount(-0.0f);
  // The sign bit has to be looked at directly, because -0.0f == 0.0f and an ordinary comparison
  // could not tell which zero is stored.
  EXPECT_FALSE(std::signbit(SingleAt(a, 122)));  // +0 stays
  a->SetAmount(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(SingleAt(a, 122), 0.0f);
  EXPECT_FALSE(a->IsModified());
  a->SetAmount(2.5f);
  F->SetModified(false);
  // Repeated with a stored value other than zero: NaN leaves 2.5 in place and does not reset the
  // field to 0.
  a->SetAmount(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(a->GetAmount(), 2.5f);
  EXPECT_FALSE(a->IsModified());
}

// The limit belongs to the field: of 50 characters the peak name keeps 40 and the group name 12.
// The window of 10 is the default of a new record, untouched by the two writes before it.
TEST_F(RecordTest, PeakNamesAreCut) {
  TNVPRObj* pr = Add<TNVPRObj>(Add<TNVPObj>(F.get()));
  pr->SetPeakName(std::string(50, 'p'));
  pr->SetGroupName(std::string(50, 'g'));
  EXPECT_EQ(pr->GetPeakName(), std::string(40, 'p'));
  EXPECT_EQ(pr->GetGroupName(), std::string(12, 'g'));
  EXPECT_EQ(pr->GetWindow(), 10.0f);
}

// ---- change marking -------------------------------------------------------------------------------

TEST_F(RecordTest, NestedBracketsApplyChangesWhenTheOuterCloses) {
  // Walks through a bracket of depth two on the child and a second bracket on its parent, checking
  // at each step how far the mark has climbed.
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  F->SetModified(false);
  ad->UpdateLock();
  ad->UpdateLock();
  EXPECT_TRUE(ad->IsUpdating());
  EXPECT_EQ(ad->GetUpdateCount(), 2);
  ad->SetColor(1);
  ad->SetColor(2);
  // Both writes reach the buffer, but the mark is held back while the update count is above 0.
  EXPECT_FALSE(ad->IsModified());
  // The count drops from 2 to 1, so the bracket is still open and nothing is applied yet.
  ad->UpdateUnlock();
  EXPECT_FALSE(ad->IsModified());
  EXPECT_FALSE(a->IsModified());
  a->UpdateLock();  // holds what climbs from the child
  // The count reaches 0 and the child is marked. The change then climbs to the sample, whose own
  // open bracket holds it there, so neither the sample nor the file is marked.
  ad->UpdateUnlock();
  EXPECT_TRUE(ad->IsModified());
  EXPECT_FALSE(ad->IsUpdating());
  EXPECT_FALSE(a->IsModified());
  EXPECT_FALSE(F->IsModified());
  // Closing the parent's bracket releases the change held from the child, and it goes on up to the
  // file object.
  a->UpdateUnlock();
  EXPECT_TRUE(a->IsModified());
  EXPECT_TRUE(F->IsModified());
  // A bracket without changes marks nothing.
  F->SetModified(false);
  ad->UpdateLock();
  ad->UpdateUnlock();
  EXPECT_FALSE(ad->IsModified());
  EXPECT_FALSE(F->IsModified());
}

TEST_F(RecordTest, ChangeOutsideBracketsReachesEveryAncestor) {
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  F->SetModified(false);
  // With no bracket open on the way, one write marks the record, its parent and the file object at
  // once.
  ad->SetColor(9);
  EXPECT_TRUE(ad->IsModified());
  EXPECT_TRUE(a->IsModified());
  EXPECT_TRUE(F->IsModified());
}

// Clearing works downwards through the subtree and goes up one step only when the owner is the
// file object. Setting the mark this way does not climb, unlike a change made through a setter.
TEST_F(RecordTest, SetModifiedFalseClearsSubtreeAndFileOwner) {
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  ad->SetColor(3);
  ASSERT_TRUE(F->IsModified());
  ad->SetModified(false);  // owner is no file object: it stays marked
  EXPECT_FALSE(ad->IsModified());
  EXPECT_TRUE(a->IsModified());
  ad->SetColor(4);
  // The sample's owner is the file object, so this one call clears the child below, the sample
  // itself and the file above.
  a->SetModified(false);
  EXPECT_FALSE(a->IsModified());
  EXPECT_FALSE(ad->IsModified());
  EXPECT_FALSE(F->IsModified());
  ad->SetModified(true);  // setting touches only the record
  EXPECT_FALSE(a->IsModified());
}

TEST_F(RecordTest, UpdateUnlockWithoutBracket) {
  TNVAObj* a = Sample();
  // An unlock with no open bracket is refused and leaves the count at 0. If it went to -1, the
  // next UpdateLock would only bring it back to 0 and would not hold any changes.
  ExpectMessage<ENVObj>([&] { a->UpdateUnlock(); }, "NVA 4021 TNVObj.UpdateUnlock");
  EXPECT_EQ(a->GetUpdateCount(), 0);
  a->UpdateLock();
  a->UpdateUnlock();
  ExpectMessage<ENVObj>([&] { a->UpdateUnlock(); }, "NVA 4021 TNVObj.UpdateUnlock");
  EXPECT_EQ(a->GetUpdateCount(), 0);
}

TEST_F(RecordTest, MarkedFlagMarksChangeOtherFlagsDoNot) {
  TNVAObj* a = Sample();
  F->SetModified(false);
  a->SetFlag(ofNotStored, true);
  EXPECT_TRUE(a->HasFlag(ofNotStored));
  EXPECT_FALSE(a->IsModified());
  a->SetFlag(ofMarked, true);
  EXPECT_TRUE(a->IsModified());
  F->SetModified(false);
  // Taking the flag away is a change just as setting it is, so both directions mark the record.
  a->SetFlag(ofMarked, false);
  EXPECT_FALSE(a->HasFlag(ofMarked));
  EXPECT_TRUE(a->IsModified());
  // HasFlag asks for all the given bits together. A sample is named and has data but is not raw,
  // so the first pair passes and the second fails although ofNamed is set.
  EXPECT_TRUE(a->HasFlag(ofNamed | ofHasData));
  EXPECT_FALSE(a->HasFlag(ofNamed | ofRawData));
}

// Options and the two times are written to the header without the change marking that the field
// setters do. ChangeTime in particular can be set without making the record look modified again.
TEST_F(RecordTest, HeaderPropertiesDoNotMarkChange) {
  TNVAObj* a = Sample();
  F->SetModified(false);
  a->SetOptions(5);
  a->SetChangeTime(1.5);
  a->SetCreateTime(2.5);
  EXPECT_EQ(a->GetOptions(), 5);
  EXPECT_EQ(a->GetChangeTime(), 1.5);
  EXPECT_EQ(a->GetCreateTime(), 2.5);
  EXPECT_FALSE(a->IsModified());
}

// ---- buffer ------------------------------------------------------------------------------------------

TEST_F(RecordTest, SetRecSizeNeverShrinksTheBuffer) {
  TNVAObj* a = Sample();
  a->SetSampleName("keep");
  // Only RecSize goes down to 100; the capacity stays 174. DivideFactor lies at offset 169, beyond
  // the new size, and must still read 1.
  a->SetRecSize(100);
  EXPECT_EQ(a->GetRecSize(), 100);
  EXPECT_EQ(a->GetDataCapacity(), 174);
  EXPECT_EQ(a->GetSampleName(), "keep");
  EXPECT_EQ(a->GetDivideFactor(), 1.0f);
  // Growing past the capacity reallocates, keeps the old contents and fills the 200-174 = 26 new
  // bytes with zeros.
  a->SetRecSize(200);
  EXPECT_EQ(a->GetRecSize(), 200);
  EXPECT_EQ(a->GetDataCapacity(), 200);
  EXPECT_EQ(a->GetSampleName(), "keep");
  EXPECT_EQ(a->GetDivideFactor(), 1.0f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->GetData()) + 174, 26), std::string(26, '\0'));
}

TEST_F(RecordTest, ReallocRec) {
  TNVAObj* a = Sample();
  a->ReallocRec(300);  // growing keeps RecSize
  EXPECT_EQ(a->GetDataCapacity(), 300);
  EXPECT_EQ(a->GetRecSize(), 174);
  // A request below the present capacity is no error and does nothing, so the buffer stays at 300.
  a->ReallocRec(0);
  EXPECT_EQ(a->GetDataCapacity(), 300);
  // A negative size is refused before the buffer is touched, so the capacity is the same
  // afterwards.
  ExpectMessage<ENVObj>([&] { a->ReallocRec(-1); }, "NVA 4005 -1");
  EXPECT_EQ(a->GetDataCapacity(), 300);
  // The check is made against the capacity of 300 and not the RecSize of 174. The error text gives
  // the capacity first, then the size asked for.
  a->CheckRecSize(300);
  ExpectMessage<ENVObj>([&] { a->CheckRecSize(301); }, "NVA 4004 InvalidRecSize 300 x 301");
}

TEST_F(RecordTest, GetRecName) {
  TNVAObj* a = Sample();
  a->SetSampleName("S-17");
  EXPECT_EQ(a->GetRecName(), "S-17");
  TNVBObj* b = Add<TNVBObj>(F.get());
  b->SetBaseLineName("B1");
  // GetRecName goes by the ofNamed flag, not by whether the class has a name field, so the
  // baseline name just set is not returned.
  EXPECT_EQ(b->GetRecName(), "");  // not named
  TNVObj* p = TNVObj::CreatePlain(F.get(), MakeRecID("ZNAM")).release();
  EXPECT_EQ(p->GetRecName(), "");
  p->SetFlag(ofNamed, true);
  // The name's length byte would be at offset 40, but a plain record has just the 40 header bytes.
  // Reading it needs a capacity of 41, hence "40 x 41".
  ExpectMessage<ENVObj>([&] { p->GetRecName(); }, "ZNAM 4004 InvalidRecSize 40 x 41");
  p->ReallocRec(41);
  // The byte gained by growing is zero, which reads as a name of length 0.
  EXPECT_EQ(p->GetRecName(), "");
}

TEST_F(RecordTest, SetRecIDOfTheFileIdentifierSetsHasData) {
  TNVObj* p = TNVObj::CreatePlain(F.get(), MakeRecID("ZSRI")).release();
  EXPECT_EQ(p->GetDataKind(), TDataKind::None);
  p->SetRecID(MakeRecID("ZSR2"));
  EXPECT_EQ(p->GetDataKind(), TDataKind::None);
  // Taking the file's identifier turns on ofHasData as a side effect. Without the raw flag, the
  // data part then counts as children.
  p->SetRecID(NVFID);
  EXPECT_TRUE(p->HasFlag(ofHasData));
  EXPECT_EQ(p->GetDataKind(), TDataKind::Children);
}

// ---- tree -----------------------------------------------------------------------------------------------

std::vector<TNVObj*> Kids(TNVObj* r) { return r->Children(); }

// Placement happens once per record, as it is created, against the siblings already there. The
// creation order is mixed so that inserts at the front, in the middle and at the end all occur.
TEST_F(RecordTest, SortedPlacement) {
  TNVPObj* p = Add<TNVPObj>(F.get());
  ASSERT_TRUE(p->HasFlag(ofSortedChildren));
  TNVObj* m = TZKeyed::Make(p, "M");
  TNVObj* c = TZKeyed::Make(p, "C");
  TNVObj* pr = Add<TNVPRObj>(p);           // empty key
  TNVObj* e = TZKeyed::Make(p, "");        // empty key: before the first non-empty
  TNVObj* m2 = TZKeyed::Make(p, "M");      // equal keys keep creation order
  TNVObj* a = TZKeyed::Make(p, "A");
  TNVObj* low = TZKeyed::Make(p, "\x7F");  // byte-wise: 0x7F < 0xE9
  // If bytes were compared as signed characters, 0xE9 would be negative and this record would come
  // before "A" instead of last.
  TNVObj* high = TZKeyed::Make(p, "\xE9");
  TNVObj* mm = TZKeyed::Make(p, "MM");     // a prefix is smaller
  // The list grows as M; C M; pr C M; pr e C M; then m2 goes behind m, A before C, 0x7F and 0xE9
  // to the end, and MM between m2 and 0x7F.
  EXPECT_EQ(Kids(p), (std::vector<TNVObj*>{pr, e, a, c, m, m2, mm, low, high}));
}

// As long as no sibling has a key, a sorted owner behaves like an unsorted one. The record d shows
// the difference: once K is present, a new empty key goes behind c but in front of K.
TEST_F(RecordTest, SortedOwnerWithEmptyKeysAppends) {
  TNVPObj* p = Add<TNVPObj>(F.get());
  TNVObj* a = Add<TNVPRObj>(p);
  TNVObj* b = Add<TNVPRObj>(p);
  TNVObj* c = TNVObj::CreatePlain(p, MakeRecID("ZPL1")).release();
  EXPECT_EQ(Kids(p), (std::vector<TNVObj*>{a, b, c}));
  TNVObj* k = TZKeyed::Make(p, "K");
  TNVObj* d = Add<TNVPRObj>(p);  // before the first non-empty key
  EXPECT_EQ(Kids(p), (std::vector<TNVObj*>{a, b, c, d, k}));
}

// Without ofSortedChildren the keys are ignored, so Z stays ahead of B.
TEST_F(RecordTest, UnsortedOwnerAppends) {
  TNVAObj* a = Sample();
  ASSERT_FALSE(a->HasFlag(ofSortedChildren));
  TNVObj* z = TZKeyed::Make(a, "Z");
  TNVObj* b = TZKeyed::Make(a, "B");
  EXPECT_EQ(Kids(a), (std::vector<TNVObj*>{z, b}));
}

TEST_F(RecordTest, DestroyRemovesFromParentAndMarksIt) {
  TNVAObj* a = Sample();
  TNVADObj* ad1 = Add<TNVADObj>(a);
  TNVADObj* ad2 = Add<TNVADObj>(a);
  TNVADObj* ad3 = Add<TNVADObj>(a);
  // Taken after all three records exist. The descriptor counts the records using it, so destroying
  // one must lower the number by exactly 1.
  int uses = ad1->Desc()->UseCount();
  F->SetModified(false);
  ad2->Destroy();
  EXPECT_EQ(Kids(a), (std::vector<TNVObj*>{ad1, ad3}));
  EXPECT_TRUE(a->IsModified());
  EXPECT_TRUE(F->IsModified());
  EXPECT_EQ(ad1->Desc()->UseCount(), uses - 1);
  EXPECT_EQ(a->ComponentCount(), 2);
  // Destroying the sample takes its two remaining children along, and the file object ends up with
  // no children.
  a->Destroy();
  EXPECT_EQ(F->GetChildCount(), 0);
}

TEST_F(RecordTest, ClearChildrenDestroysAllInOneBracket) {
  TNVAObj* a = Sample();
  Add<TNVADObj>(a);
  Add<TNVADObj>(a);
  // The descriptor is fetched while a child still exists. It outlives the records that use it, so
  // it can be read after they are gone.
  TNVObjDesc* d = a->GetChild(0)->Desc();
  int uses = d->UseCount();
  F->SetModified(false);
  a->ClearChildren();
  EXPECT_EQ(a->GetChildCount(), 0);
  EXPECT_EQ(a->ComponentCount(), 0);
  EXPECT_EQ(d->UseCount(), uses - 2);
  EXPECT_TRUE(a->IsModified());
  EXPECT_TRUE(F->IsModified());
  // ClearChildren opens a bracket on the record for its own use and must have closed it again on
  // return.
  EXPECT_FALSE(a->IsUpdating());
}

TEST_F(RecordTest, CreateChildPlacesLastAndMarksTheParent) {
  TNVAObj* a = Sample();
  TNVObj* ad = a->CreateChild(NVADID);
  F->SetModified(false);
  TNVObj* af = a->CreateChild(NVAFID);
  EXPECT_STREQ(af->ClassName(), "TNVAFObj");
  EXPECT_EQ(Kids(a), (std::vector<TNVObj*>{ad, af}));
  EXPECT_TRUE(a->IsModified());
  EXPECT_TRUE(F->IsModified());
  // Depth counts the owners above: the sample and the file object.
  EXPECT_EQ(af->Depth(), 2);
  EXPECT_EQ(af->GetTopOwner(), F.get());
}

// ---- errors and their prefixes ---------------------------------------------------------------------------

TEST_F(RecordTest, ChildOfARecordWithoutDataPart) {
  TNVBObj* b = Add<TNVBObj>(F.get());
  TNVBRObj* br = Add<TNVBRObj>(b);
  ExpectMessage<ENVObj>([&] { br->CreateChild(NVBDID); }, "NVBR 4006 Add NVBD");
  // The prefix drops the closing zero of a three-letter identifier, but the identifier in the text
  // keeps all four bytes. The length of 18 is needed so the zero is part of the expected message.
  ExpectMessage<ENVObj>([&] { br->CreateChild(NVAID); }, std::string("NVBR 4006 Add NVA\0", 18));
  EXPECT_EQ(br->GetChildCount(), 0);
  // A three-letter identifier gives a three-letter prefix.
  b->SetFlag(ofHasData, false);
  // The baseline already has a child, but with ofHasData off it takes no further ones. The same
  // flag decides whether a data length other than 0 is accepted.
  ExpectMessage<ENVObj>([&] { b->CreateChild(NVBRID); }, "NVB 4006 Add NVBR");
  ExpectMessage<ENVObj>([&] { b->SetDataLen(5); }, "NVB 4006 SetDataLen 5");
}

TEST_F(RecordTest, RecordWithoutOwner) {
  // The number is the identifier read as a little-endian integer: N, V, A, 0 are 4E 56 41 00, so
  // 0x0041564E = 4281934. NVAD has 44 as its fourth byte, so 0x4441564E = 1145132622.
  ExpectMessage<ENVObj>([&] { TNVObj::CreatePlain(nullptr, NVAID); }, "NVA 4012 Must have owner 4281934");
  ExpectMessage<ENVObj>([&] { TNVObj::CreatePlain(nullptr, NVADID); }, "NVAD 4012 Must have owner 1145132622");
  ExpectMessage<ENVObj>([&] { TNVAObj::Create(nullptr); }, "NVA 4012 Must have owner 4281934");
  // A component that is not a record does not count as an owner here, although the file object
  // further down accepts it.
  TComponent holder(nullptr);
  ExpectMessage<ENVObj>([&] { TNVObj::CreatePlain(&holder, NVAID); }, "NVA 4012 Must have owner 4281934");
  EXPECT_EQ(holder.ComponentCount(), 0);  // the half-built record is gone
  // The file and the "NVR" identifier need no owner.
  std::unique_ptr<TNVObj> r(TNVObj::CreatePlain(nullptr, NVRID));
  EXPECT_EQ(r->Parent(), nullptr);
  std::unique_ptr<TNVFObj> f2(TNVFObj::Create(&holder));
  EXPECT_EQ(holder.ComponentCount(), 1);
  // Deleting the file object also takes it off its owner's component list, so holder keeps no
  // dangling entry.
  f2.reset();
  EXPECT_EQ(holder.ComponentCount(), 0);
}

// Calling CreateObj on any record but the file object is refused, for plain and typed records
// alike. CreateChild works because it climbs to the file object and creates the record there.
TEST_F(RecordTest, OnlyTheFileObjectCreatesRecords) {
  TNVObj* p = TNVObj::CreatePlain(F.get(), MakeRecID("ZPLN")).release();
  ExpectMessage<ENVObj>([&] { p->CreateObj(p, NVAID); }, "ZPLN 4011 Only TNVFObj.CreateObj should be used.");
  TNVAObj* a = Sample();
  ExpectMessage<ENVObj>([&] { a->CreateObj(a, NVADID); }, "NVA 4011 Only TNVFObj.CreateObj should be used.");
  EXPECT_EQ(a->GetChildCount(), 0);
}

TEST_F(RecordTest, NoFileObjectAbove) {
  std::unique_ptr<TNVObj> root(TNVObj::CreatePlain(nullptr, NVRID));
  // A plain record has no data part by default, and without this flag it would refuse the child
  // created next.
  root->SetFlag(ofHasData, true);
  TNVObj* child = TNVObj::CreatePlain(root.get(), MakeRecID("ZCHD")).release();
  // Both lookups climb the parents until they meet the file object. The error carries the
  // identifier of the record the search started from, not of the topmost one.
  ExpectMessage<ENVObj>([&] { child->GetTopOwner(); }, "ZCHD 4010 GetTopOwner");
  ExpectMessage<ENVObj>([&] { child->GetNVRecDescOF(NVAID); }, "ZCHD 4010 GetNVRecDescOF");
  ExpectMessage<ENVObj>([&] { root->GetTopOwner(); }, "NVR 4010 GetTopOwner");
  // The walk of AddObj stops at "NVR", whose CreateObj refuses.
  ExpectMessage<ENVObj>([&] { root->CreateChild(NVAID); }, "NVR 4011 Only TNVFObj.CreateObj should be used.");
  // Started from the child, the message still has the prefix NVR, because the refusal comes from
  // the root where the walk stopped.
  ExpectMessage<ENVObj>([&] { child->AddObj(child, NVAID); }, "NVR 4011 Only TNVFObj.CreateObj should be used.");
  // Without "NVF" or "NVR" on the way the walk ends with 4010.
  root->SetRecID(MakeRecID("ZROO"));
  // Now the walk passes the root without stopping and runs out of parents, so the error is that of
  // the starting record.
  ExpectMessage<ENVObj>([&] { child->AddObj(child, NVAID); }, "ZCHD 4010 AddObj");
  // The failed attempts must not leave a bracket open on the root, or its later changes would stay
  // held back.
  EXPECT_FALSE(root->IsUpdating());
}

TEST_F(RecordTest, GetNVRecDescOFClimbsToTheFile) {
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  // Any record can ask for any type, whatever its own place in the tree. The result is the
  // descriptor object of the class itself, so addresses can be compared.
  EXPECT_EQ(ad->GetNVRecDescOF(NVPRID), &TNVPRObj::RecDesc);
  EXPECT_EQ(a->GetNVRecDescOF(NVADID), &TNVADObj::RecDesc);
  // An unknown identifier gives a null pointer and not an error, so callers have to test the
  // result.
  EXPECT_EQ(a->GetNVRecDescOF(MakeRecID("QQQQ")), nullptr);
}

// ---- data part and lengths ---------------------------------------------------------------------------------

TEST_F(RecordTest, DataKindsAndDataStream) {
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  TNVBRObj* br = Add<TNVBRObj>(Add<TNVBObj>(F.get()));
  EXPECT_EQ(a->GetDataKind(), TDataKind::Children);
  EXPECT_EQ(ad->GetDataKind(), TDataKind::Raw);
  EXPECT_EQ(br->GetDataKind(), TDataKind::None);
  // The number at the end is the data kind: 2 for children, 0 for none. Only raw records have a
  // stream.
  ExpectMessage<ENVObj>([&] { a->GetDataStream(); }, "NVA 4007 Data 2");
  ExpectMessage<ENVObj>([&] { br->GetDataStream(); }, "NVBR 4007 Data 0");
  // The stream is made by the first GetDataStream. HasDataStream and CalcDataLen do not create it,
  // and a missing stream counts as length 0.
  EXPECT_FALSE(ad->HasDataStream());
  EXPECT_EQ(ad->CalcDataLen(), 0);
  TStream& s = ad->GetDataStream();
  EXPECT_TRUE(ad->HasDataStream());
  EXPECT_EQ(&s, &ad->GetDataStream());
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(ad->CalcDataLen(), 3);
}

TEST_F(RecordTest, SetDataLen) {
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  TNVBRObj* br = Add<TNVBRObj>(Add<TNVBObj>(F.get()));
  ExpectMessage<ENVObj>([&] { br->SetDataLen(5); }, "NVBR 4006 SetDataLen 5");
  // A length of 0 is accepted even without a data part; only a positive one is refused.
  br->SetDataLen(0);
  EXPECT_EQ(br->GetDataLenField(), 0);
  // For raw data the call resizes the stream and updates the header field together.
  ad->SetDataLen(10);
  EXPECT_EQ(ad->GetDataStream().GetSize(), 10);
  EXPECT_EQ(ad->GetDataLenField(), 10);
  // For a record with children only the header field is written: no child is made, and 7 need not
  // match any real length.
  a->SetDataLen(7);
  EXPECT_EQ(a->GetDataLenField(), 7);
}

TEST_F(RecordTest, StoredAndDataLengths) {
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  TNVAFObj* af = Add<TNVAFObj>(a);
  ad->SetDataName("abc");
  ad->GetDataStream().WriteBuffer("12345", 5);
  af->GetDataStream().WriteBuffer("1234567", 7);
  ad->CalcStoredLen(false);
  // A data record takes 48 bytes plus the characters of its name, here 3. Its 5 data bytes are
  // counted apart from this.
  EXPECT_EQ(ad->GetStoredLenField(), 48 + 3);
  EXPECT_EQ(ad->GetStoredLen(), 51);
  EXPECT_EQ(a->GetChildrenLen(), 51 + 5);  // the filtered data is not stored
  EXPECT_EQ(a->CalcDataLen(), 56);
  F->CalcStoredLen(true);
  EXPECT_EQ(a->GetStoredLenField(), 174);
  // The children of the file take the sample's own 174 bytes plus its 56 bytes of data, 230 in
  // all.
  EXPECT_EQ(F->GetChildrenLen(), 174 + 56);
  ad->SetDataName("abcdef");
  EXPECT_EQ(ad->GetStoredLenField(), 51);  // until computed again
  // The stored length is a cached value. With true the calculation started at the file also
  // reaches the records below, so the longer name now gives 48+6 = 54.
  F->CalcStoredLen(true);
  EXPECT_EQ(ad->GetStoredLenField(), 54);
}

TEST_F(RecordTest, DataInFileNeedsANamedRecord) {
  TNVObj* p = TNVObj::CreatePlain(F.get(), MakeRecID("ZDIF")).release();
  p->SetFlag(ofHasData | ofRawData | ofDataInFile, true);
  ExpectMessage<ENVObj>([&] { p->GetDataStream(); }, "ZDIF 4016 DataStreamInit");
  // The failure must not leave a half-prepared stream behind.
  EXPECT_FALSE(p->HasDataStream());
}

// Both records name a file, one that exists and one that does not. The flag must lead neither to
// reading the first nor to writing either of them.
TEST_F(RecordTest, DataInFileStaysInMemory) {
  nvtest::TempDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  // Restores the working directory on every way out of the test, including a failed assertion.
  // Being declared after dir, it is destroyed first, so the process has left the temporary
  // directory by then.
  struct Back {
    const char* Dir;
    ~Back() { (void)!chdir(Dir); }
  } back{cwd};
  nvtest::WriteFile("old.bin", "XYZ");
  TNVAObj* a1 = Sample();
  a1->SetSampleName("old.bin");
  a1->SetFlag(ofRawData | ofDataInFile, true);
  TNVAObj* a2 = Sample();
  a2->SetSampleName("new.bin");
  a2->SetFlag(ofRawData | ofDataInFile, true);
  TStream& s1 = a1->GetDataStream();
  // The existing file holds 3 bytes, so a size of 0 shows that its contents were not loaded.
  EXPECT_EQ(s1.GetSize(), 0);
  s1.WriteBuffer("abc", 3);
  a2->GetDataStream().WriteBuffer("def", 3);
  EXPECT_EQ(nvtest::ReadFile("old.bin"), "XYZ");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"old.bin"}));
}

// ---- users ----------------------------------------------------------------------------------------------------

// A user that is no component, and one that is.
struct PlainUser : TNVUser {};
struct ComponentUser : TComponent, TNVUser {
  ComponentUser() : TComponent(nullptr) {}
  // Returning the component lets the error text show its name; PlainUser keeps the base behaviour
  // and appears as TObject.
  const TComponent* UserComponent() const override { return this; }
};

TEST_F(RecordTest, RegisterAndUnregisterUsers) {
  TNVAObj* a = Sample();
  PlainUser x, y;
  EXPECT_EQ(a->UserCount(), 0);
  ExpectMessage<ENVObj>([&] { a->UnregisterUser(&x); }, "NVA 4018 NVObj: Trying unregister unregistered user.");
  a->RegisterUser(&x);
  a->RegisterUser(&x);  // no duplicate check
  a->RegisterUser(&y);
  EXPECT_EQ(a->UserCount(), 3);
  // Each call takes out one entry, so x, registered twice, is still a user after this. Calls have
  // to be paired one to one.
  a->UnregisterUser(&x);
  EXPECT_EQ(a->UserCount(), 2);
  a->UnregisterUser(&x);
  a->UnregisterUser(&y);
  EXPECT_EQ(a->UserCount(), 0);
  ExpectMessage<ENVObj>([&] { a->UnregisterUser(&y); }, "NVA 4018 NVObj: Trying unregister unregistered user.");
}

TEST_F(RecordTest, DestroyWithUsersIsRefused) {
  TNVAObj* first = Sample();
  TNVAObj* a = Sample();
  TNVAObj* last = Sample();
  a->SetSampleName("kept");
  ComponentUser named, unnamed;
  named.SetName("X");
  PlainUser plain;
  a->RegisterUser(&named);
  a->RegisterUser(&plain);
  // The text gives the record's description, the number of users and then each user followed by a
  // comma. A component appears by its name.
  ExpectMessage<ENVObj>([&] { a->Destroy(); }, "NVA 4030 Sample(2): X,TObject,");
  // The refusal comes before anything is taken apart: the record keeps its place between its
  // neighbours and its contents.
  EXPECT_EQ(Kids(F.get()), (std::vector<TNVObj*>{first, a, last}));
  EXPECT_EQ(a->GetSampleName(), "kept");
  a->RegisterUser(&unnamed);
  a->RegisterUser(nullptr);
  // An unnamed component appears by its class name. A null user is accepted, counted and shown as
  // nil, and has to be unregistered like the others.
  ExpectMessage<ENVObj>([&] { a->Destroy(); }, "NVA 4030 Sample(4): X,TObject,TComponent,nil,");
  a->UnregisterUser(&named);
  a->UnregisterUser(&plain);
  a->UnregisterUser(&unnamed);
  a->UnregisterUser(nullptr);
  a->Destroy();
  EXPECT_EQ(Kids(F.get()), (std::vector<TNVObj*>{first, last}));
}

TEST_F(RecordTest, UserOfAChildKeepsTheSubtree) {
  TNVAObj* a = Sample();
  TNVADObj* ad = Add<TNVADObj>(a);
  PlainUser user;
  ad->RegisterUser(&user);
  // Users are looked for in the whole subtree before anything is destroyed. The error names the
  // child in use, not the record that was asked to go.
  ExpectMessage<ENVObj>([&] { a->Destroy(); }, "NVAD 4030 Raw Data(1): TObject,");
  ExpectMessage<ENVObj>([&] { a->ClearChildren(); }, "NVAD 4030 Raw Data(1): TObject,");
  EXPECT_EQ(F->GetChildCount(), 1);
  EXPECT_EQ(Kids(a), (std::vector<TNVObj*>{ad}));
  EXPECT_FALSE(a->IsUpdating());
  // The user is a local and ends before the fixture's F does, so it must be taken off the list
  // while both still exist.
  ad->UnregisterUser(&user);
}

// ---- copying ------------------------------------------------------------------------------------------------------

TEST_F(RecordTest, AssignSameTypeCopiesFieldsDataAndChildren) {
  TNVAObj* src = Sample();
  src->SetSampleName("S1");
  src->SetSampleDesc("desc");
  src->SetAmount(2.5f);
  src->SetUserID(7);
  src->SetCalibrationStandard(true);
  src->SetOptions(99);
  TNVADObj* d1 = Add<TNVADObj>(src);
  d1->SetDataName("B");
  d1->SetColor(255);
  d1->GetDataStream().WriteBuffer("\x01\x02\x03", 3);
  // The position is moved off both the start and the end on purpose: the copy must still take all
  // 3 bytes and then put the source's position back.
  d1->GetDataStream().SetPosition(1);
  Add<TNVAFObj>(src)->GetDataStream().WriteBuffer("zz", 2);

  std::unique_ptr<TNVFObj> f2(TNVFObj::Create(nullptr));
  auto* dst = static_cast<TNVAObj*>(f2->CreateChild(NVAID));
  dst->SetSampleName("old");
  // The target starts with three children and the source has two, so leftovers would show in the
  // child count and the old name "gone" in the first child.
  Add<TNVADObj>(dst)->SetDataName("gone");
  Add<TNVADObj>(dst);
  Add<TNVADObj>(dst);
  dst->Assign(src);

  EXPECT_EQ(dst->GetSampleName(), "S1");
  EXPECT_EQ(dst->GetSampleDesc(), "desc");
  EXPECT_EQ(dst->GetAmount(), 2.5f);
  EXPECT_EQ(dst->GetUserID(), 7);
  EXPECT_TRUE(dst->GetCalibrationStandard());
  EXPECT_EQ(dst->GetOptions(), 99);
  EXPECT_EQ(dst->GetCreateTime(), src->GetCreateTime());
  EXPECT_EQ(dst->GetFlags(), src->GetFlags());
  // The target had the same fixed size already: 40 header bytes and 134 bytes of fields.
  EXPECT_EQ(dst->GetStoredLenField(), 40 + 134);
  ASSERT_EQ(dst->GetChildCount(), 2);
  // The copied child must be of the real class, not a plain record, for its typed getters to work.
  auto* c1 = dynamic_cast<TNVADObj*>(dst->GetChild(0));
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->GetDataName(), "B");
  EXPECT_EQ(c1->GetColor(), 255);
  TMemoryStream& ds = dynamic_cast<TMemoryStream&>(c1->GetDataStream());
  EXPECT_EQ(ds.ToString(), "\x01\x02\x03");
  EXPECT_EQ(d1->GetDataStream().GetPosition(), 1);  // the source's position is kept
  EXPECT_STREQ(dst->GetChild(1)->ClassName(), "TNVAFObj");
  EXPECT_EQ(dynamic_cast<TMemoryStream&>(dst->GetChild(1)->GetDataStream()).ToString(), "zz");
  // Independent copies.
  d1->SetColor(1);
  // Emptying the source's stream would empty the copy as well if the two shared it.
  d1->GetDataStream().SetSize(0);
  EXPECT_EQ(c1->GetColor(), 255);
  EXPECT_EQ(c1->GetDataStream().GetSize(), 3);
  EXPECT_EQ(c1->Parent(), dst);
  // The copies live in the target's tree, so they reach the second file object and not F.
  EXPECT_EQ(c1->GetTopOwner(), f2.get());
}

// Between different classes the fields are matched by name and carried over as text. Fields
// without a counterpart keep their value, and the identifier, size and header stay those of the
// target.
TEST_F(RecordTest, AssignBetweenTypesGoesThroughTextByName) {
  TNVBRObj* br = Add<TNVBRObj>(Add<TNVBObj>(F.get()));
  br->SetX1(1.23456f);
  br->SetY1(2);
  br->SetX2(3);
  br->SetX(5);
  br->SetGroupedLeft(true);
  br->SetDataName("B");
  br->SetOptions(42);
  TNVPRObj* pr = Add<TNVPRObj>(Add<TNVPObj>(F.get()));
  double created = pr->GetCreateTime();
  pr->Assign(br);
  // 1.23456 is written as 1.235 and read back, so precision is lost on this route. A copy between
  // records of the same type keeps the exact value.
  EXPECT_NEAR(pr->GetX1(), 1.235f, 1e-6);  // four significant digits
  EXPECT_EQ(pr->GetY1(), 2.0f);
  EXPECT_EQ(pr->GetX2(), 3.0f);
  EXPECT_EQ(pr->GetX(), 5.0f);
  EXPECT_EQ(pr->GetDataName(), "B");
  EXPECT_EQ(pr->GetWindow(), 10.0f);  // no such field in the source
  EXPECT_EQ(pr->GetRecID(), NVPRID);
  EXPECT_EQ(pr->GetRecSize(), 167);
  EXPECT_EQ(pr->GetOptions(), 0);     // the header is not copied
  EXPECT_EQ(pr->GetCreateTime(), created);
}

TEST_F(RecordTest, AssignFromSomethingThatIsNoRecord) {
  TNVAObj* a = Sample();
  TComponent c(nullptr);
  ExpectMessage<EConvertError>([&] { a->AssignFrom(&c); }, "Cannot assign a TComponent to a TNVAObj");
  // The failed assignment must not leave the record inside an open bracket.
  EXPECT_FALSE(a->IsUpdating());
  TNVAObj* b = Sample();
  b->SetUserID(3);
  a->AssignFrom(b);
  EXPECT_EQ(a->GetUserID(), 3);
  // Assigning a record to itself must leave its contents intact, although a normal assignment
  // replaces the target's contents.
  a->Assign(a);
  EXPECT_EQ(a->GetUserID(), 3);
}

TEST_F(RecordTest, CloneOfARecordIsAPlainRecordBesideIt) {
  TNVAObj* a = Sample();
  a->SetSampleName("orig");
  Add<TNVADObj>(a)->SetColor(5);
  // The clone is already placed under the same owner when it is returned, so releasing the pointer
  // leaves it to the tree.
  TNVObj* c = a->CloneObj().release();
  // Only the class is plain. The identifier, size, flags, descriptor and children all match the
  // source.
  EXPECT_STREQ(c->ClassName(), "TNVObj");
  EXPECT_EQ(c->Parent(), F.get());
  EXPECT_EQ(Kids(F.get()), (std::vector<TNVObj*>{a, c}));
  EXPECT_EQ(c->GetRecID(), NVAID);
  EXPECT_EQ(c->GetRecSize(), 174);
  EXPECT_EQ(c->GetFlags(), a->GetFlags());
  EXPECT_EQ(c->Desc(), a->Desc());
  ASSERT_EQ(c->GetChildCount(), 1);
  EXPECT_EQ(static_cast<TNVADObj*>(c->GetChild(0))->GetColor(), 5);
}

// ---- component names ------------------------------------------------------------------------------------------------

TEST_F(RecordTest, RecordNamesFollowComponentRules) {
  TNVAObj* a = Sample();
  TNVAObj* b = Sample();
  // Goes through the property text so that the name check is shown to apply on that route as well
  // as in SetName.
  ExpectMessage<EComponentError>([&] { SetPropTextByName(*a, "Name", "1abc"); },
                                 "''1abc'' is not a valid component name");
  a->SetName("Alpha");
  // Names are compared without regard to case among the components of one owner. The refused call
  // leaves b without a name.
  ExpectMessage<EComponentError>([&] { b->SetName("ALPHA"); }, "A component named ALPHA already exists");
  EXPECT_EQ(b->GetName(), "");
  // The uniqueness check must leave out the component itself, or a change of case alone would be
  // refused.
  a->SetName("ALPHA");  // its own name in another case
  EXPECT_EQ(a->GetName(), "ALPHA");
  b->SetName("alpha2");
  Add<TNVADObj>(a)->SetName("Alpha");  // another owner
  // An empty name is allowed and frees the old one, so b can take "Alpha" next. The child of the
  // same name does not stand in the way, as it has another owner.
  a->SetName("");
  b->SetName("Alpha");
  std::string text;
  // Property 0 is the component name, so the text read here is the name just set.
  GetPropText(*b, 0, text);
  EXPECT_EQ(text, "Alpha");
}

}  // namespace
