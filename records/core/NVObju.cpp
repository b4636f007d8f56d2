/*
 * Implements a record as one byte buffer, the header followed by the fields, plus a data part that
 * the flags make a byte stream, a list of child records or nothing. Construct fills the header,
 * puts the record into its parent's child list and attaches the descriptor for its identifier; the
 * parent deletes the children still in its list when it goes. Setters of field properties write
 * into the buffer and call Changed, which marks the record and its ancestors. Destroy and
 * ClearChildren refuse to delete while a record concerned has users.
 */
#include "records/core/NVObju.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "records/core/NVObjFields.h"
#include "records/desc/NVObjDesc.h"
#include "records/desc/NVSaveRules.h"
#include "support/LittleEndian.h"

namespace nv {

const TEnumTypeInfo BooleanTypeInfo = [] {
  static const char* const names[] = {"False", "True"};
  return TEnumTypeInfo{"Boolean", names, 2};
}();

// ---- class information ------------------------------------------------------

static void AddCommonProps(TPropList& props) {
  auto add = [&](const char* name, TFieldType type, TPropLoc loc, int off) {
    TNVPropInfo p;
    p.Name = name;
    p.Type = type;
    p.Loc = loc;
    p.Offset = off;
    props.Add(p);
  };
  // The order matters: Build replaces index 2, which is Flags here.
  add("Name", TFieldType::LongStr, plComponentName, 0);
  add("Tag", TFieldType::Integer, plComponentTag, 0);
  add("Flags", TFieldType::Integer, plHeader, hoFlags);
  add("Options", TFieldType::Integer, plHeader, hoOptions);
  add("CreateTime", TFieldType::DateTime, plHeader, hoCreateTime);
  add("ChangeTime", TFieldType::DateTime, plHeader, hoChangeTime);
}

// Lays the declared fields out one after another behind the header. Two fields 4 and 8 bytes wide
// get offsets 40 and 44, and FieldBytes becomes 12. The result describes the class, not a record,
// so the lengths of long texts are left to CalcStoredLen.
TNVClassInfo TNVClassInfo::Build(const TNVFieldDecl* decls, size_t count) {
  TNVClassInfo info;
  AddCommonProps(info.Props);
  int offset = kHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    const TNVFieldDecl& d = decls[i];
    TNVPropInfo p;
    p.Name = d.Name;
    p.Type = d.Type;
    p.MaxLength = d.Type == TFieldType::ShortStr ? d.MaxLen : 0;
    p.EnumType = d.EnumType;
    p.Loc = plField;
    p.Offset = offset;
    offset += FieldWidth(d);
    if (d.Type == TFieldType::OwnFlags) {
      // Published again in the place of the header's Flags.
      info.Props.Replace(2, p);
      continue;
    }
    info.Props.Add(p);
  }
  info.FieldBytes = offset - kHeaderSize;
  for (int i = FirstFieldIndex; i < info.Props.Count(); ++i) {
    info.StoredFixedBytes += info.Props[i].Width();
    if (info.Props[i].Type == TFieldType::LongStr) info.StoredLongTexts.push_back(i);
  }
  return info;
}

const TNVClassInfo& TNVObj::BaseClassInfo() {
  static const TNVClassInfo info = TNVClassInfo::Build(nullptr, 0);
  return info;
}

const TNVClassInfo& TNVObj::ClassInfo() const { return BaseClassInfo(); }

// ---- construction and destruction ----------------------------------------------

TNVObj::TNVObj(TComponent* owner) : TComponent(owner), FParent(dynamic_cast<TNVObj*>(owner)) {}

// A record with a parent is also in the parent's child list, and the parent deletes what is in
// that list. The caller therefore has to release the pointer, as CreateChild does, or drop it
// while the parent still exists.
std::unique_ptr<TNVObj> TNVObj::CreatePlain(TComponent* owner, TRecID id) {
  std::unique_ptr<TNVObj> obj(new TNVObj(owner));
  obj->Construct(id);
  return obj;
}

void TNVObj::Construct(TRecID id) {
  TUpdateBracket bracket(this);
  InitObj(id);
}

// The order is needed. SetRecSize provides the buffer that the later steps write to; SetFlagsWord
// replaces the whole word, so it comes before SetRecID and AttachDesc, which add flags; and
// PlaceInOwner and AttachDesc read the identifier.
void TNVObj::InitObj(TRecID id) {
  FChildren.clear();
  SetRecSize(DefRecSize());
  CalcStoredLen(false);
  SetFlagsWord(ofCreated);
  SetCreateTime(Now());
  SetChangeTime(Now());
  SetRecID(id);
  PlaceInOwner();
  AttachDesc();
}

void TNVObj::PlaceInOwner() {
  TRecID id = GetRecID();
  if (!FParent) {
    if (id != NVFID && id != NVRID) RaiseError(nveNoOwner, "Must have owner " + std::to_string(id));
    return;
  }
  TNVObj* p = FParent;
  size_t pos = p->FChildren.size();
  // The record goes before the first sibling with a greater key and behind equal ones: among A, C,
  // C a new B lands at index 1 and a new C at the end. The fields are not filled yet at creation,
  // which is why Assign places a copied child again once they are.
  if (KeepsKeyOrder(*p) && p->FKeyedChildren > 0) {
    std::string key = GetSortKey();
    for (size_t i = 0; i < p->FChildren.size(); ++i)
      if (p->FChildren[i]->GetSortKey() > key) {
        pos = i;
        break;
      }
  }
  p->InsertChildAt(pos, this);
}

void TNVObj::InsertChildAt(size_t pos, TNVObj* child) {
  FChildren.insert(FChildren.begin() + static_cast<std::ptrdiff_t>(pos), child);
  // Remembers whether the child was counted, so that the destructor takes back just what was added
  // here, whatever HasSortKey would say by then.
  child->FHasSortKeyPlaced = child->HasSortKey();
  if (child->FHasSortKeyPlaced) ++FKeyedChildren;
}

void TNVObj::RemoveChild(TNVObj* child) {
  if (FBulkRemoving) return;
  auto it = std::find(FChildren.rbegin(), FChildren.rend(), child);
  if (it == FChildren.rend()) return;
  FChildren.erase(std::next(it).base());
}

// Moves a child whose key may have changed since it was placed. Does nothing when this record
// keeps no key order or no child has been counted as keyed.
void TNVObj::PlaceChildByKey(TNVObj* child) {
  if (!KeepsKeyOrder(*this) || FKeyedChildren == 0) return;
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end()) return;
  // Taken out first, so the child is not compared with itself and pos counts in the shortened
  // list.
  FChildren.erase(it);
  std::string key = child->GetSortKey();
  size_t pos = FChildren.size();
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i]->GetSortKey() > key) {
      pos = i;
      break;
    }
  FChildren.insert(FChildren.begin() + static_cast<std::ptrdiff_t>(pos), child);
}

const TNVField* TNVObj::Field(int propIndex) const { return FDesc ? FDesc->FieldOfProp(propIndex) : nullptr; }

void TNVObj::AttachDesc() {
  TRecID id = GetRecID();
  TNVObjDesc* d =
      ObjDescs().FindOrAdd(id, [&] { return std::make_unique<TNVObjDesc>(id, GetPropList(), GetNVRecDesc()); });
  d->IncUse();
  FDesc = d;
  SetFlagsWord(GetFlags() | d->Flags());
}

void TNVObj::DetachDesc() {
  if (FDesc) FDesc->DecUse();
  FDesc = nullptr;
}

// Users of a record and of its subtree; the first record found that has
// users refuses destruction.
static const TNVObj* FindRecordWithUsers(const TNVObj* r) {
  if (r->UserCount() > 0) return r;
  for (TNVObj* c : r->Children())
    if (const TNVObj* f = FindRecordWithUsers(c)) return f;
  return nullptr;
}

static void RaiseHasUsers(const TNVObj* r);

// The check comes before the delete because a destructor cannot refuse by raising. The record must
// live on the heap, and no smart pointer may still hold it.
void TNVObj::Destroy() {
  if (const TNVObj* busy = FindRecordWithUsers(this)) RaiseHasUsers(busy);
  delete this;
}

TNVObj::~TNVObj() {
  if (FParent) {
    // While the parent deletes its children in bulk it resets its list and count itself, and
    // erasing from the list here would upset its loop.
    if (!FParent->FBulkRemoving) {
      FParent->RemoveChild(this);
      if (FHasSortKeyPlaced) --FParent->FKeyedChildren;
    }
    FParent->Changed();
  }
  // Set before the loop so that the dying children leave FChildren alone.
  FBulkRemoving = true;
  for (TNVObj* c : FChildren) delete c;
  FChildren.clear();
  FKeyedChildren = 0;
  FUsers.reset();
  DetachDesc();
  FDataStream.reset();
  FData.reset();
  FObjFields.reset();
}

void TNVObj::ClearChildren() {
  TUpdateBracket bracket(this);
  // Every subtree is checked before the first delete, so a refusal leaves the children as they
  // were.
  for (TNVObj* c : FChildren)
    if (const TNVObj* busy = FindRecordWithUsers(c)) RaiseHasUsers(busy);
  FBulkRemoving = true;
  std::vector<TNVObj*> doomed;
  doomed.swap(FChildren);
  for (TNVObj* c : doomed) delete c;
  FKeyedChildren = 0;
  FBulkRemoving = false;
}

// ---- virtual operations ------------------------------------------------------------

std::unique_ptr<TNVObj> TNVObj::CreateObj(TComponent*, TRecID) {
  RaiseError(nveNoFactory, "Only TNVFObj.CreateObj should be used.");
}

const TNVRecDesc* TNVObj::GetNVRecDescOF(TRecID id) {
  for (TNVObj* r = FParent; r; r = r->FParent)
    if (r->GetRecID() == NVFID) return r->GetNVRecDescOF(id);
  RaiseError(nveNoFileObject, "GetNVRecDescOF");
}

std::unique_ptr<TNVObj> TNVObj::CloneObj() {
  std::unique_ptr<TNVObj> c = CreatePlain(Owner(), GetRecID());
  c->Assign(this);
  return c;
}

// ---- identity and buffer -----------------------------------------------------------

int32_t TNVObj::HeaderWord(int off) const {
  CheckRecSize(kHeaderSize);
  return ReadI32(off);
}

void TNVObj::SetHeaderWord(int off, int32_t v) {
  CheckRecSize(kHeaderSize);
  WriteI32(off, v);
}

// bytes must hold 40 - 8 = 32 bytes. Identifier and buffer size are left out, so the record keeps
// its type and its own size.
void TNVObj::SetHeaderTail(const uint8_t* bytes) {
  CheckRecSize(kHeaderSize);
  std::memcpy(FData.get() + hoFlags, bytes, kHeaderSize - hoFlags);
}

// Tests the allocated capacity, not the size word in the header, which SetRecSize can set lower.
void TNVObj::CheckRecSize(int32_t n) const {
  if (!FData) RaiseError(nveEmptyRec, "EmptyRec");
  if (FDataCapacity < n) RaiseError(nveInvalidRecSize, "InvalidRecSize " + IntToText(FDataCapacity) + " x " + IntToText(n));
}

void TNVObj::ReallocRec(int32_t n) {
  if (n < 0) RaiseError(nveNegativeRecSize, IntToText(n));
  if (n <= FDataCapacity) return;
  const bool first = !FData;
  Grow(n);
  // The size word fills bytes 4 to 7, so a buffer of fewer than 8 bytes has no room for it.
  if (first && n >= 8) WriteI32(hoRecSize, n);
}

TRecID TNVObj::GetRecID() const {
  CheckRecSize(kHeaderSize);
  return static_cast<TRecID>(ReadI32(hoRecID));
}

void TNVObj::SetRecID(TRecID id) {
  CheckRecSize(kHeaderSize);
  WriteI32(hoRecID, static_cast<int32_t>(id));
  // The file object must have a data part, or CreateChild would refuse to add records to it.
  if (id == NVFID) SetFlagsWord(GetFlags() | ofHasData);
}

int32_t TNVObj::GetRecSize() const {
  CheckRecSize(kHeaderSize);
  return ReadI32(hoRecSize);
}

void TNVObj::SetRecSize(int32_t n) {
  ReallocRec(n);
  CheckRecSize(kHeaderSize);
  WriteI32(hoRecSize, n);
}

std::string TNVObj::GetRecIDStr() const { return RecIDToChars(GetRecID()); }

uint32_t TNVObj::GetFlags() const {
  CheckRecSize(kHeaderSize);
  return static_cast<uint32_t>(ReadI32(hoFlags));
}

void TNVObj::SetFlagsWord(uint32_t flags) {
  CheckRecSize(kHeaderSize);
  WriteI32(hoFlags, static_cast<int32_t>(flags));
}

void TNVObj::SetFlag(uint32_t mask, bool on) {
  uint32_t f = GetFlags();
  SetFlagsWord(on ? (f | mask) : (f & ~mask));
  if (mask & ofMarked) Changed();
}

int32_t TNVObj::GetOptions() const {
  CheckRecSize(kHeaderSize);
  return ReadI32(hoOptions);
}
void TNVObj::SetOptions(int32_t v) {
  CheckRecSize(kHeaderSize);
  WriteI32(hoOptions, v);
}
double TNVObj::GetCreateTime() const {
  CheckRecSize(kHeaderSize);
  return ReadF64(hoCreateTime);
}
void TNVObj::SetCreateTime(double v) {
  CheckRecSize(kHeaderSize);
  WriteF64(hoCreateTime, v);
}
double TNVObj::GetChangeTime() const {
  CheckRecSize(kHeaderSize);
  return ReadF64(hoChangeTime);
}
void TNVObj::SetChangeTime(double v) {
  CheckRecSize(kHeaderSize);
  WriteF64(hoChangeTime, v);
}
int32_t TNVObj::GetDataLenField() const {
  CheckRecSize(kHeaderSize);
  return ReadI32(hoDataLen);
}
int32_t TNVObj::GetStoredLenField() const {
  CheckRecSize(kHeaderSize);
  return ReadI32(hoStoredLen);
}

std::string TNVObj::GetRecName() const {
  if (!HasFlag(ofNamed)) return std::string();
  CheckRecSize(kHeaderSize + 1);
  size_t len = FData[kHeaderSize];
  // The length byte may claim more than the buffer holds. With a capacity of 60 at most 60 - 40 -
  // 1 = 19 characters are read, even for a length of 200.
  len = std::min(len, static_cast<size_t>(FDataCapacity - kHeaderSize - 1));
  return std::string(reinterpret_cast<const char*>(FData.get() + kHeaderSize + 1), len);
}

// ---- tree ---------------------------------------------------------------------------

TNVObj* TNVObj::CreateChild(TRecID id) {
  if (GetDataKind() == TDataKind::None) RaiseError(nveNoDataPart, "Add " + RecIDToChars(id));
  TNVObj* child;
  {
    TUpdateBracket bracket(this);
    // The new record stands in this record's lists, which own it from here.
    child = AddObj(this, id).release();
    Changed();
  }
  return child;
}

// The nearest NVFID or NVRID record, this one included, makes the object, but owner stays the one
// passed in, so the new record goes under owner and not under its maker.
std::unique_ptr<TNVObj> TNVObj::AddObj(TComponent* owner, TRecID id) {
  for (TNVObj* r = this; r; r = r->FParent) {
    TRecID rid = r->GetRecID();
    if (rid == NVFID || rid == NVRID) return r->CreateObj(owner, id);
  }
  RaiseError(nveNoFileObject, "AddObj");
}

TNVObj* TNVObj::GetTopOwner() {
  for (TNVObj* r = this; r; r = r->FParent)
    if (r->GetRecID() == NVFID) return r;
  RaiseError(nveNoFileObject, "GetTopOwner");
}

int TNVObj::Depth() const {
  int d = 0;
  for (const TNVObj* r = FParent; r; r = r->FParent) ++d;
  return d;
}

// ---- data part and lengths -------------------------------------------------------

TDataKind TNVObj::GetDataKind() const {
  uint32_t f = GetFlags();
  if (!(f & ofHasData)) return TDataKind::None;
  return (f & ofRawData) ? TDataKind::Raw : TDataKind::Children;
}

void TNVObj::DataStreamInit() {
  if (FDataStream) return;
  // Data kept "in a file" stays in memory here: a data file never makes this
  // program open or write a file it names.
  if (DataInFileUnnamed()) RaiseError(nveDataInFileUnnamed, "DataStreamInit");
  FDataStream = std::make_unique<TMemoryStream>();
}

TStream& TNVObj::GetDataStream() {
  TDataKind kind = GetDataKind();
  if (kind != TDataKind::Raw) RaiseError(nveNotRawData, "Data " + IntToText(static_cast<int>(kind)));
  DataStreamInit();
  return *FDataStream;
}

// Raw data is resized along with the number; for child records just the header word is written,
// and a record without a data part accepts only 0.
void TNVObj::SetDataLen(int32_t n) {
  CheckRecSize(kHeaderSize);
  TDataKind kind = GetDataKind();
  if (kind == TDataKind::Raw) GetDataStream().SetSize(n);
  if (kind == TDataKind::None && n != 0) RaiseError(nveNoDataPart, "SetDataLen " + IntToText(n));
  WriteI32(hoDataLen, n);
}

int64_t TNVObj::CalcDataLen() {
  switch (GetDataKind()) {
    case TDataKind::Raw: return FDataStream ? FDataStream->GetSize() : 0;
    case TDataKind::Children: return GetChildrenLen();
    case TDataKind::None: break;
  }
  return 0;
}

// Sums header, fields and data of the children that a save writes, down the whole tree: one child
// of 100 stored bytes with 20 of data and one of 60 with none give 180.
int64_t TNVObj::GetChildrenLen() {
  int64_t total = 0;
  for (TNVObj* c : FChildren)
    if (SaveWrites(*c)) total += c->GetStoredLen() + c->CalcDataLen();
  return total;
}

void TNVObj::CalcStoredLen(bool subtree) {
  const TNVClassInfo& ci = ClassInfo();
  int64_t len = kHeaderSize + ci.StoredFixedBytes;
  const TPropList& props = ci.Props;
  // With 20 fixed bytes and one long text of 5 bytes the length is 40 + 20 + 5 = 65.
  for (int i : ci.StoredLongTexts) len += static_cast<int64_t>(GetStrPropLength(props[i]));
  CheckRecSize(kHeaderSize);
  // The header word is 32 bits wide, so a greater length is capped rather than wrapped.
  WriteI32(hoStoredLen, static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX)));
  if (subtree && GetDataKind() == TDataKind::Children)
    for (TNVObj* c : FChildren) c->CalcStoredLen(true);
}

int32_t TNVObj::GetStoredLen() {
  // Zero can stand for not yet calculated because a calculated length is at least 40. Another
  // value is returned as it stands.
  if (GetStoredLenField() == 0) CalcStoredLen(false);
  return GetStoredLenField();
}

void TNVObj::SetFileName(const std::string& name) {
  if (name != FFileName) FFileName = name;
}

// ---- change marking -------------------------------------------------------------------

void TNVObj::Changed() {
  if (FUpdateCount > 0) {
    ++FPendingChanges;
    return;
  }
  SetModified(true);
  // The climb pauses at an ancestor that is locked, which passes the change on when its own lock
  // ends.
  if (FParent) FParent->Changed();
}

void TNVObj::UpdateUnlock() {
  if (FUpdateCount < 1) RaiseError(nveUnlockWithoutLock, "TNVObj.UpdateUnlock");
  --FUpdateCount;
  // Locks nest, and only the last unlock acts: three changes under two locks lead to one marking
  // of the record and its ancestors.
  if (FUpdateCount == 0 && FPendingChanges > 0) {
    FPendingChanges = 0;
    SetModified(true);
    if (FParent) FParent->Changed();
  }
}

// Setting touches just this record, since Changed does the climbing; clearing goes down the whole
// subtree.
void TNVObj::SetModified(bool on) {
  if (on) {
    FState |= 1;
    return;
  }
  FState &= ~1u;
  if (FParent && FParent->GetRecID() == NVFID) FParent->FState &= ~1u;
  for (TNVObj* c : FChildren) c->SetModified(false);
}

// ---- users -------------------------------------------------------------------------------

void TNVObj::RegisterUser(TNVUser* user) {
  if (!FUsers) FUsers = std::make_unique<std::vector<TNVUser*>>();
  FUsers->push_back(user);
}

void TNVObj::UnregisterUser(TNVUser* user) {
  if (FUsers)
    for (auto it = FUsers->begin(); it != FUsers->end(); ++it)
      if (*it == user) {
        FUsers->erase(it);
        return;
      }
  RaiseError(nveUnknownUser, "NVObj: Trying unregister unregistered user.");
}

static void RaiseHasUsers(const TNVObj* r) {
  std::string text = r->Desc() ? r->Desc()->Caption() : RecIDToStr(r->GetRecID());
  text += "(" + IntToText(r->UserCount()) + "): ";
  for (const auto& u : r->UsersForMessage()) text += u;
  r->RaiseError(nveHasUsers, text);
}

std::vector<std::string> TNVObj::UsersForMessage() const {
  std::vector<std::string> out;
  if (!FUsers) return out;
  for (const TNVUser* u : *FUsers) {
    const TComponent* c = u ? u->UserComponent() : nullptr;
    if (!u)
      out.push_back("nil,");
    else if (c && !c->GetName().empty())
      out.push_back(c->GetName() + ",");
    else if (c)
      out.push_back("TComponent,");
    else
      out.push_back("TObject,");
  }
  return out;
}

// ---- fields ----------------------------------------------------------------------------

TNVObjFields& TNVObj::GetFields() {
  if (!FObjFields) FObjFields = std::make_unique<TNVObjFields>(this, "");
  return *FObjFields;
}

// Matches the exact name among the fields from FirstFieldIndex on. Common properties such as Tag
// are not in that list and raise nveUnknownField.
TNVObjField& TNVObj::FieldByName(const std::string& name) {
  TNVObjFields& f = GetFields();
  for (int i = 0; i < f.Count(); ++i)
    if (f.Items(i).Name() == name) return f.Items(i);
  RaiseError(nveUnknownField, name);
}

// ---- copying --------------------------------------------------------------------------------

void TNVObj::AssignFrom(TComponent* source) {
  auto* rec = dynamic_cast<TNVObj*>(source);
  if (!rec)
    throw EConvertError(FmtS2(SAssignError, source ? source->ClassName() : "nil", ClassName()));
  Assign(rec);
}

void TNVObj::Assign(TNVObj* source) {
  if (!source) throw EConvertError(FmtS2(SAssignError, "nil", ClassName()));
  // Otherwise ClearChildren below would delete the children that are to be copied.
  if (source == this) return;
  TUpdateBracket bracket(this);
  if (source->GetRecID() == GetRecID()) {
    ReallocRec(source->GetRecSize());
    std::memcpy(FData.get(), source->FData.get(), kHeaderSize);
    TMemoryStream ms;
    // The fields travel through a stream because their bytes cannot simply be copied: an Event
    // field, for one, holds a slot number into its own record's FEvents.
    int32_t written = ClassWritePropsToStream(*source, FirstFieldIndex, ms);
    ms.SetPosition(0);
    int32_t read = ClassReadPropsFromStream(*this, FirstFieldIndex, written, ms);
    WriteI32(hoStoredLen, kHeaderSize + read);
  } else {
    const TPropList& sp = source->GetPropList();
    for (int i = FirstFieldIndex; i < sp.Count(); ++i) {
      std::string name, text;
      GetPropNameText(*source, i, name, text);
      if (IndexOfProp(*this, name) >= 0) SetPropTextByName(*this, name, text);
    }
  }
  // Read after the header copy: with equal types the kind is the source's by now, otherwise this
  // record keeps its own.
  switch (GetDataKind()) {
    case TDataKind::Raw: {
      FDataStream.reset();
      TStream& mine = GetDataStream();
      if (source->GetDataKind() == TDataKind::Raw && source->FDataStream) {
        int64_t keep = source->FDataStream->GetPosition();
        source->FDataStream->SetPosition(0);
        mine.CopyFrom(*source->FDataStream, source->FDataStream->GetSize());
        source->FDataStream->SetPosition(keep);
        mine.SetPosition(0);
      }
      break;
    }
    case TDataKind::Children:
      ClearChildren();
      for (TNVObj* sc : source->FChildren) {
        TNVObj* c = CreateChild(sc->GetRecID());
        c->Assign(sc);
        // CreateChild placed the child before its fields were copied; now its real key is known.
        PlaceChildByKey(c);
      }
      break;
    case TDataKind::None: break;
  }
}

// ---- errors -------------------------------------------------------------------------------------

void TNVObj::RaiseError(int code, const std::string& text) const {
  std::string prefix;
  // The identifier is read directly below: GetRecID checks the buffer with CheckRecSize, which
  // comes back here on failure, and the two would call each other without end.
  if (code == 4002 || !FData || FDataCapacity < kHeaderSize)
    prefix = "id:None";
  else
    prefix = RecIDToStr(static_cast<TRecID>(ReadI32(hoRecID)));
  RaiseRecordError(prefix, code, text);
}

// ---- published properties --------------------------------------------------------------------

int64_t TNVObj::GetOrdProp(const TNVPropInfo& p) const {
  if (p.Loc == plHeader) CheckRecSize(kHeaderSize);
  return Ord(p);
}

void TNVObj::SetOrdProp(const TNVPropInfo& p, int64_t v) {
  switch (p.Loc) {
    // Keeps the low 32 bits, so 4294967295 is set as -1.
    case plComponentTag: SetTag(static_cast<int32_t>(static_cast<uint32_t>(v))); break;
    case plHeader:
      CheckRecSize(kHeaderSize);
      // Header values are written without Changed; a field calls it only when the view's setter
      // returns true.
      TNVRecordView::Ord(p, v);
      break;
    case plField:
      if (TNVRecordView::Ord(p, v)) Changed();
      break;
    default: break;
  }
}

long double TNVObj::GetFloatProp(const TNVPropInfo& p) const {
  if (p.Loc == plHeader) CheckRecSize(kHeaderSize);
  return Float(p);
}

void TNVObj::SetFloatProp(const TNVPropInfo& p, long double v) {
  switch (p.Loc) {
    case plHeader:
      CheckRecSize(kHeaderSize);
      TNVRecordView::Float(p, v);
      break;
    case plField:
      if (TNVRecordView::Float(p, v)) Changed();
      break;
    default: break;
  }
}

std::string TNVObj::GetStrProp(const TNVPropInfo& p) const { return std::string(Text(p)); }

size_t TNVObj::GetStrPropLength(const TNVPropInfo& p) const { return Text(p).size(); }

void TNVObj::SetStrProp(const TNVPropInfo& p, const std::string& v) {
  switch (p.Loc) {
    case plComponentName: SetName(v); break;
    case plField:
      if (TNVRecordView::Text(p, v)) Changed();
      break;
    default: break;
  }
}

TMethod TNVObj::GetMethodProp(const TNVPropInfo& p) const {
  if (p.Loc != plField || p.Type != TFieldType::Event) return TMethod{};
  int32_t slot = ReadI32(p.Offset);
  // Slots count from 1 and 0 means no handler; a number beyond FEvents gives an empty method
  // rather than a read past the end.
  if (slot <= 0 || static_cast<size_t>(slot) > FEvents.size()) return TMethod{};
  return FEvents[static_cast<size_t>(slot - 1)];
}

void TNVObj::SetMethodProp(const TNVPropInfo& p, const TMethod& v) {
  if (p.Loc != plField || p.Type != TFieldType::Event) return;
  int32_t slot = ReadI32(p.Offset);
  if (slot <= 0 || static_cast<size_t>(slot) > FEvents.size()) {
    // Pushed first, so the new size is the 1-based slot: the first handler gets slot 1 and lies at
    // index 0.
    FEvents.push_back(v);
    WriteI32(p.Offset, static_cast<int32_t>(FEvents.size()));
  } else {
    FEvents[static_cast<size_t>(slot - 1)] = v;
  }
  Changed();  // events are stored and marked on every assignment
}

}  // namespace nv
