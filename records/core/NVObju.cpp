#include "records/core/NVObju.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "records/core/NVObjFields.h"
#include "records/desc/NVObjDesc.h"

namespace nv {

const TEnumTypeInfo BooleanTypeInfo = [] {
  static const char* const names[] = {"False", "True"};
  return TEnumTypeInfo{"Boolean", names, 2};
}();

// ---- class information ------------------------------------------------------

static void AddCommonProps(TPropList& props) {
  auto add = [&](const char* name, TTypeKind kind, TPropLoc loc, int off, TFloatType ft = ftDouble) {
    TNVPropInfo p;
    p.Name = name;
    p.Kind = kind;
    p.OrdType = otSLong;
    p.FloatType = ft;
    p.Loc = loc;
    p.Offset = off;
    props.Add(p);
  };
  add("Name", tkLString, plComponentName, 0);
  add("Tag", tkInteger, plComponentTag, 0);
  add("Flags", tkInteger, plHeader, hoFlags);
  add("Options", tkInteger, plHeader, hoOptions);
  add("CreateTime", tkFloat, plHeader, hoCreateTime);
  add("ChangeTime", tkFloat, plHeader, hoChangeTime);
}

TNVClassInfo TNVClassInfo::Build(const TNVFieldDecl* decls, size_t count) {
  TNVClassInfo info;
  AddCommonProps(info.Props);
  int offset = kHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    const TNVFieldDecl& d = decls[i];
    TNVPropInfo p;
    p.Name = d.Name;
    p.Loc = plField;
    p.Offset = offset;
    switch (d.Type) {
      case TFieldType::ShortStr:
        p.Kind = tkString;
        p.MaxLength = d.MaxLen;
        break;
      case TFieldType::LongStr: p.Kind = tkLString; break;
      case TFieldType::Integer:
      case TFieldType::OwnFlags:
        p.Kind = tkInteger;
        p.OrdType = otSLong;
        break;
      case TFieldType::Single:
        p.Kind = tkFloat;
        p.FloatType = ftSingle;
        break;
      case TFieldType::Double:
      case TFieldType::DateTime:
        p.Kind = tkFloat;
        p.FloatType = ftDouble;
        break;
      case TFieldType::Boolean:
      case TFieldType::Enum:
        p.Kind = tkEnumeration;
        p.OrdType = otUByte;
        p.EnumType = d.EnumType;
        break;
      case TFieldType::Event: p.Kind = tkMethod; break;
    }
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
    info.StoredFixedBytes += GetTypeSize(info.Props[i]);
    if (info.Props[i].Kind == tkLString) info.StoredLongTexts.push_back(i);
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

TNVObj* TNVObj::CreatePlain(TComponent* owner, TRecID id) {
  std::unique_ptr<TNVObj> obj(new TNVObj(owner));
  obj->Construct(id);
  return obj.release();
}

void TNVObj::Construct(TRecID id) {
  TUpdateBracket bracket(this);
  InitObj(id);
}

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
    if (id != NVFID && id != NVRID) RaiseError(4012, "Must have owner " + std::to_string(id));
    return;
  }
  TNVObj* p = FParent;
  size_t pos = p->FChildren.size();
  if (p->HasFlag(ofSortedChildren) && p->FKeyedChildren > 0) {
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
  child->FHasSortKeyPlaced = child->HasSortKey();
  if (child->FHasSortKeyPlaced) ++FKeyedChildren;
}

void TNVObj::RemoveChild(TNVObj* child) {
  if (FBulkRemoving) return;
  auto it = std::find(FChildren.rbegin(), FChildren.rend(), child);
  if (it == FChildren.rend()) return;
  FChildren.erase(std::next(it).base());
}

void TNVObj::PlaceChildByKey(TNVObj* child) {
  if (!HasFlag(ofSortedChildren) || FKeyedChildren == 0) return;
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end()) return;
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

void TNVObj::AttachDesc() {
  TRecID id = GetRecID();
  TNVObjDesc* d = ObjDescs().FindByRecID(id);
  if (!d) d = ObjDescs().Add(std::make_unique<TNVObjDesc>(this));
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

void TNVObj::Destroy() {
  if (const TNVObj* busy = FindRecordWithUsers(this)) RaiseHasUsers(busy);
  delete this;
}

TNVObj::~TNVObj() {
  if (FParent) {
    if (!FParent->FBulkRemoving) {
      FParent->RemoveChild(this);
      if (FHasSortKeyPlaced) --FParent->FKeyedChildren;
    }
    FParent->Changed();
  }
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

TNVObj* TNVObj::CreateObj(TComponent*, TRecID) { RaiseError(4011, "Only TNVFObj.CreateObj should be used."); }
void TNVObj::BrowseObj() { RaiseError(4014, "Only TNVFObj.BrowseObj should be used."); }
void TNVObj::EditObj() { RaiseError(4015, "Only TNVFObj.EditObj should be used."); }

const TNVRecDesc* TNVObj::GetNVRecDescOF(TRecID id) {
  for (TNVObj* r = FParent; r; r = r->FParent)
    if (r->GetRecID() == NVFID) return r->GetNVRecDescOF(id);
  RaiseError(4010, "GetNVRecDescOF");
}

TNVObj* TNVObj::CloneObj() {
  std::unique_ptr<TNVObj> c(CreatePlain(Owner(), GetRecID()));
  c->Assign(this);
  return c.release();
}

// ---- identity and buffer -----------------------------------------------------------

int32_t TNVObj::ReadI32(int off) const {
  int32_t v;
  std::memcpy(&v, FData.get() + off, 4);
  return v;
}
void TNVObj::WriteI32(int off, int32_t v) { std::memcpy(FData.get() + off, &v, 4); }
double TNVObj::ReadF64(int off) const {
  double v;
  std::memcpy(&v, FData.get() + off, 8);
  return v;
}
void TNVObj::WriteF64(int off, double v) { std::memcpy(FData.get() + off, &v, 8); }

void TNVObj::CheckRecSize(int32_t n) const {
  if (!FData) RaiseError(4002, "EmptyRec");
  if (FDataCapacity < n) RaiseError(4004, "InvalidRecSize " + IntToText(FDataCapacity) + " x " + IntToText(n));
}

TNVObj::TBuffer TNVObj::NewBuffer(int32_t n) {
  size_t size = static_cast<size_t>(n);
  auto* p = static_cast<uint8_t*>(HeapAlloc(size));
  std::memset(p, 0, size);
  return TBuffer(p, TBufferFree{size});
}

void TNVObj::ReallocRec(int32_t n) {
  if (n < 0) RaiseError(4005, IntToText(n));
  if (n <= FDataCapacity) return;
  TBuffer nb = NewBuffer(n);
  if (!FData) {
    FData = std::move(nb);
    FDataCapacity = n;
    if (n >= 8) WriteI32(hoRecSize, n);
    return;
  }
  std::memcpy(nb.get(), FData.get(), static_cast<size_t>(FDataCapacity));
  FData = std::move(nb);
  FDataCapacity = n;
}

TRecID TNVObj::GetRecID() const {
  CheckRecSize(kHeaderSize);
  return static_cast<TRecID>(ReadI32(hoRecID));
}

void TNVObj::SetRecID(TRecID id) {
  CheckRecSize(kHeaderSize);
  WriteI32(hoRecID, static_cast<int32_t>(id));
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
  len = std::min(len, static_cast<size_t>(FDataCapacity - kHeaderSize - 1));
  return std::string(reinterpret_cast<const char*>(FData.get() + kHeaderSize + 1), len);
}

// ---- tree ---------------------------------------------------------------------------

TNVObj* TNVObj::CreateChild(TRecID id) {
  if (GetDataKind() == 0) RaiseError(4006, "Add " + RecIDToChars(id));
  TNVObj* child;
  {
    TUpdateBracket bracket(this);
    child = AddObj(this, id);
    Changed();
  }
  return child;
}

TNVObj* TNVObj::AddObj(TComponent* owner, TRecID id) {
  for (TNVObj* r = this; r; r = r->FParent) {
    TRecID rid = r->GetRecID();
    if (rid == NVFID || rid == NVRID) return r->CreateObj(owner, id);
  }
  RaiseError(4010, "AddObj");
}

TNVObj* TNVObj::GetTopOwner() {
  for (TNVObj* r = this; r; r = r->FParent)
    if (r->GetRecID() == NVFID) return r;
  RaiseError(4010, "GetTopOwner");
}

int TNVObj::Depth() const {
  int d = 0;
  for (const TNVObj* r = FParent; r; r = r->FParent) ++d;
  return d;
}

// ---- data part and lengths -------------------------------------------------------

int TNVObj::GetDataKind() const {
  uint32_t f = GetFlags();
  if (!(f & ofHasData)) return 0;
  return (f & ofRawData) ? 1 : 2;
}

void TNVObj::DataStreamInit() {
  if (FDataStream) return;
  // Data kept "in a file" stays in memory here: a data file never makes this
  // program open or write a file it names.
  if (HasFlag(ofDataInFile) && !HasFlag(ofNamed)) RaiseError(4016, "DataStreamInit");
  FDataStream = std::make_unique<TMemoryStream>();
}

TStream& TNVObj::GetDataStream() {
  int kind = GetDataKind();
  if (kind != 1) RaiseError(4007, "Data " + IntToText(kind));
  DataStreamInit();
  return *FDataStream;
}

void TNVObj::SetDataLen(int32_t n) {
  CheckRecSize(kHeaderSize);
  int kind = GetDataKind();
  if (kind == 1) GetDataStream().SetSize(n);
  if (kind == 0 && n != 0) RaiseError(4006, "SetDataLen " + IntToText(n));
  WriteI32(hoDataLen, n);
}

int64_t TNVObj::CalcDataLen() {
  switch (GetDataKind()) {
    case 1: return FDataStream ? FDataStream->GetSize() : 0;
    case 2: return GetChildrenLen();
    default: return 0;
  }
}

int64_t TNVObj::GetChildrenLen() {
  int64_t total = 0;
  for (TNVObj* c : FChildren)
    if (!c->HasFlag(ofNotStored)) total += c->GetStoredLen() + c->CalcDataLen();
  return total;
}

void TNVObj::CalcStoredLen(bool subtree) {
  const TNVClassInfo& ci = ClassInfo();
  int64_t len = kHeaderSize + ci.StoredFixedBytes;
  const TPropList& props = ci.Props;
  for (int i : ci.StoredLongTexts) len += static_cast<int64_t>(GetStrPropLength(props[i]));
  CheckRecSize(kHeaderSize);
  WriteI32(hoStoredLen, static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX)));
  if (subtree && GetDataKind() == 2)
    for (TNVObj* c : FChildren) c->CalcStoredLen(true);
}

int32_t TNVObj::GetStoredLen() {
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
  if (FParent) FParent->Changed();
}

void TNVObj::UpdateUnlock() {
  if (FUpdateCount < 1) RaiseError(4021, "TNVObj.UpdateUnlock");
  --FUpdateCount;
  if (FUpdateCount == 0 && FPendingChanges > 0) {
    FPendingChanges = 0;
    SetModified(true);
    if (FParent) FParent->Changed();
  }
}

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

void TNVObj::RegisterUser(void* user, TComponent* asComponent) {
  if (!FUsers) FUsers = std::make_unique<std::vector<TUser>>();
  FUsers->push_back(TUser{user, asComponent});
}

void TNVObj::UnregisterUser(void* user) {
  if (FUsers)
    for (auto it = FUsers->begin(); it != FUsers->end(); ++it)
      if (it->Ptr == user) {
        FUsers->erase(it);
        return;
      }
  RaiseError(4018, "NVObj: Trying unregister unregistered user.");
}

static void RaiseHasUsers(const TNVObj* r) {
  std::string text = r->Desc() ? r->Desc()->Caption() : RecIDToStr(r->GetRecID());
  text += "(" + IntToText(r->UserCount()) + "): ";
  for (const auto& u : r->UsersForMessage()) text += u;
  r->RaiseError(4030, text);
}

std::vector<std::string> TNVObj::UsersForMessage() const {
  std::vector<std::string> out;
  if (!FUsers) return out;
  for (const TUser& u : *FUsers) {
    if (!u.Ptr)
      out.push_back("nil,");
    else if (u.Comp && !u.Comp->GetName().empty())
      out.push_back(u.Comp->GetName() + ",");
    else if (u.Comp)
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

TNVObjField& TNVObj::FieldByName(const std::string& name) {
  TNVObjFields& f = GetFields();
  for (int i = 0; i < f.Count(); ++i)
    if (f.Items(i).Name() == name) return f.Items(i);
  RaiseError(4019, name);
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
  if (source == this) return;
  TUpdateBracket bracket(this);
  if (source->GetRecID() == GetRecID()) {
    ReallocRec(source->GetRecSize());
    std::memcpy(FData.get(), source->FData.get(), kHeaderSize);
    TMemoryStream ms;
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
  switch (GetDataKind()) {
    case 1: {
      FDataStream.reset();
      TStream& mine = GetDataStream();
      if (source->GetDataKind() == 1 && source->FDataStream) {
        int64_t keep = source->FDataStream->GetPosition();
        source->FDataStream->SetPosition(0);
        mine.CopyFrom(*source->FDataStream, source->FDataStream->GetSize());
        source->FDataStream->SetPosition(keep);
        mine.SetPosition(0);
      }
      break;
    }
    case 2:
      ClearChildren();
      for (TNVObj* sc : source->FChildren) {
        TNVObj* c = CreateChild(sc->GetRecID());
        c->Assign(sc);
        PlaceChildByKey(c);
      }
      break;
    default: break;
  }
}

// ---- errors -------------------------------------------------------------------------------------

void TNVObj::RaiseError(int code, const std::string& text) const {
  std::string prefix;
  if (code == 4002 || !FData || FDataCapacity < kHeaderSize)
    prefix = "id:None";
  else
    prefix = RecIDToStr(static_cast<TRecID>(ReadI32(hoRecID)));
  throw ENVObj(prefix + " " + IntToText(code) + " " + text);
}

// ---- published properties --------------------------------------------------------------------

int64_t TNVObj::GetOrdProp(const TNVPropInfo& p) const {
  switch (p.Loc) {
    case plComponentTag: return GetTag();
    case plHeader: CheckRecSize(kHeaderSize); return ReadI32(p.Offset);
    case plField:
      if (p.Kind == tkEnumeration) return FData[static_cast<size_t>(p.Offset)];
      return ReadI32(p.Offset);
    default: return 0;
  }
}

void TNVObj::SetOrdProp(const TNVPropInfo& p, int64_t v) {
  switch (p.Loc) {
    case plComponentTag: SetTag(static_cast<int32_t>(static_cast<uint32_t>(v))); break;
    case plHeader:
      CheckRecSize(kHeaderSize);
      WriteI32(p.Offset, static_cast<int32_t>(static_cast<uint32_t>(v)));
      break;
    case plField:
      if (p.Kind == tkEnumeration) {
        uint8_t nv = static_cast<uint8_t>(v);
        if (FData[static_cast<size_t>(p.Offset)] != nv) {
          FData[static_cast<size_t>(p.Offset)] = nv;
          Changed();
        }
      } else {
        int32_t nv = static_cast<int32_t>(static_cast<uint32_t>(v));
        if (ReadI32(p.Offset) != nv) {
          WriteI32(p.Offset, nv);
          Changed();
        }
      }
      break;
    default: break;
  }
}

long double TNVObj::GetFloatProp(const TNVPropInfo& p) const {
  switch (p.Loc) {
    case plHeader: CheckRecSize(kHeaderSize); return ReadF64(p.Offset);
    case plField:
      if (p.FloatType == ftSingle) {
        float f;
        std::memcpy(&f, FData.get() + p.Offset, 4);
        return f;
      }
      return ReadF64(p.Offset);
    default: return 0;
  }
}

void TNVObj::SetFloatProp(const TNVPropInfo& p, long double v) {
  switch (p.Loc) {
    case plHeader:
      CheckRecSize(kHeaderSize);
      WriteF64(p.Offset, NarrowToDouble(v));
      break;
    case plField:
      // Equal values (+0 and -0 included) and unordered ones (NaN) keep the
      // stored value.
      if (p.FloatType == ftSingle) {
        float nv = NarrowToSingle(v), old;
        std::memcpy(&old, FData.get() + p.Offset, 4);
        if (old < nv || old > nv) {
          std::memcpy(FData.get() + p.Offset, &nv, 4);
          Changed();
        }
      } else {
        double nv = NarrowToDouble(v), old = ReadF64(p.Offset);
        if (old < nv || old > nv) {
          WriteF64(p.Offset, nv);
          Changed();
        }
      }
      break;
    default: break;
  }
}

const std::string* TNVObj::LongText(int off) const {
  int32_t slot = ReadI32(off);
  if (slot <= 0 || static_cast<size_t>(slot) > FLongTexts.size()) return nullptr;
  return &FLongTexts[static_cast<size_t>(slot - 1)];
}

std::string TNVObj::GetStrProp(const TNVPropInfo& p) const {
  switch (p.Loc) {
    case plComponentName: return GetName();
    case plField:
      if (p.Kind == tkString) {
        const uint8_t* s = FData.get() + p.Offset;
        size_t len = std::min<size_t>(s[0], static_cast<size_t>(p.MaxLength));
        return std::string(reinterpret_cast<const char*>(s + 1), len);
      }
      if (p.Kind == tkLString) {
        const std::string* t = LongText(p.Offset);
        return t ? *t : std::string();
      }
      return std::string();
    default: return std::string();
  }
}

size_t TNVObj::GetStrPropLength(const TNVPropInfo& p) const {
  if (p.Loc == plField && p.Kind == tkLString) {
    const std::string* t = LongText(p.Offset);
    return t ? t->size() : 0;
  }
  return GetStrProp(p).size();
}

void TNVObj::SetStrProp(const TNVPropInfo& p, const std::string& v) {
  switch (p.Loc) {
    case plComponentName: SetName(v); break;
    case plField:
      if (p.Kind == tkString) {
        size_t len = std::min(v.size(), static_cast<size_t>(p.MaxLength));
        uint8_t* s = FData.get() + p.Offset;
        if (s[0] == len && std::memcmp(s + 1, v.data(), len) == 0) return;
        s[0] = static_cast<uint8_t>(len);
        std::memcpy(s + 1, v.data(), len);
        Changed();
      } else if (p.Kind == tkLString) {
        const std::string* t = LongText(p.Offset);
        if (t ? *t == v : v.empty()) return;
        if (t) {
          FLongTexts[static_cast<size_t>(ReadI32(p.Offset) - 1)] = v;
        } else {
          FLongTexts.push_back(v);
          WriteI32(p.Offset, static_cast<int32_t>(FLongTexts.size()));
        }
        Changed();
      }
      break;
    default: break;
  }
}

TMethod TNVObj::GetMethodProp(const TNVPropInfo& p) const {
  if (p.Loc != plField || p.Kind != tkMethod) return TMethod{};
  int32_t slot = ReadI32(p.Offset);
  if (slot <= 0 || static_cast<size_t>(slot) > FEvents.size()) return TMethod{};
  return FEvents[static_cast<size_t>(slot - 1)];
}

void TNVObj::SetMethodProp(const TNVPropInfo& p, const TMethod& v) {
  if (p.Loc != plField || p.Kind != tkMethod) return;
  int32_t slot = ReadI32(p.Offset);
  if (slot <= 0 || static_cast<size_t>(slot) > FEvents.size()) {
    FEvents.push_back(v);
    WriteI32(p.Offset, static_cast<int32_t>(FEvents.size()));
  } else {
    FEvents[static_cast<size_t>(slot - 1)] = v;
  }
  Changed();  // events are stored and marked on every assignment
}

}  // namespace nv
