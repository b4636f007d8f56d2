#include "records/io/NVRecordImage.h"

#include <algorithm>
#include <cstring>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "platform/ClockReads.h"
#include "records/codec/PropUtl.h"

namespace nv {

struct TNVImageClasses::TStore {
  std::unique_ptr<TNVObj> Scratch;  // the owner of the prototypes
  std::unordered_map<TRecID, std::unique_ptr<TNVImageClass>> Classes;
  ~TStore() {
    // The prototypes go before their owner.
    Classes.clear();
    Scratch.reset();
  }
};

namespace {

// This thread's classes for the roots of each type that stand alone.
TNVImageClasses::TStore& SharedStore(const TNVObj& root) {
  thread_local std::vector<std::pair<std::type_index, std::unique_ptr<TNVImageClasses::TStore>>> stores;
  const std::type_index type(typeid(root));
  for (auto& [t, store] : stores)
    if (t == type) return *store;
  stores.emplace_back(type, std::make_unique<TNVImageClasses::TStore>());
  return *stores.back().second;
}

// The class of records of type id under root, its prototype under scratch
// (made when missing); timed tells whether making a record of the class
// read the clock more often than making a plain record does (its defaults
// then hold the time).
std::unique_ptr<TNVImageClass> MakeClass(TNVObj& root, TRecID id, std::unique_ptr<TNVObj>& scratch, bool& timed) {
  timed = false;
  // The file object makes trees, not images; a type the factory does not know
  // is refused by it where the record is read.
  if (id == NVFID || id == NVRID) return nullptr;
  std::unique_ptr<TNVObj> proto;
  try {
    if (root.GetNVRecDescOF(id)) {
      // A plain record reads it for the header's times, which every record
      // read sets.
      thread_local const uint64_t plainReads = [] {
        const uint64_t before = ClockReads();
        const std::unique_ptr<TNVObj> plain = TNVObj::CreatePlain(nullptr, NVRID);
        return ClockReads() - before;
      }();
      if (!scratch) scratch = TNVObj::CreatePlain(nullptr, NVRID);
      const uint64_t before = ClockReads();
      proto = root.CreateObj(scratch.get(), id);
      timed = ClockReads() - before > plainReads;
    }
  } catch (const ENVObj&) {
    // No factory here: the record's own path meets the same refusal.
  }
  if (!proto) return nullptr;
  auto c = std::make_unique<TNVImageClass>();
  c->RecID = id;
  c->Info = &proto->ClassInfo();
  c->Desc = proto->Desc();
  c->DefRecSize = proto->DefRecSize();
  c->SortKeyed = proto->HasSortKey();
  c->Defaults.assign(proto->GetData(), proto->GetData() + c->DefRecSize);
  const TPropList& props = c->Info->Props;
  c->LongDefaults = proto->LongTexts();
  if (c->Desc) {
    int i = IndexOfProp(*proto, c->Desc->NamePropName());
    if (i >= 0 && !proto->IsSecretProp(i)) {
      const TNVPropInfo& p = props[i];
      if (p.Loc == plField && p.Kind() == TValueKind::Text)
        c->Name = &p;
      else if (p.Loc != plComponentName)
        c->Named = false;
    }
  }
  c->Prototype = std::move(proto);
  return c;
}

}  // namespace

// A root with a parent might ask the records above it: its classes are its
// own.
TNVImageClasses::TNVImageClasses(TNVObj& root, bool shared)
    : FRoot(root), FShared(shared && !root.Parent() ? &SharedStore(root) : nullptr) {}

TNVImageClasses::~TNVImageClasses() = default;

const TNVImageClass* TNVImageClasses::FindNew(TRecID id) {
  for (TStore* s : {FOwn.get(), FShared}) {
    if (!s) continue;
    auto it = s->Classes.find(id);
    if (it == s->Classes.end()) continue;
    FLastID = id;
    FLast = it->second.get();
    return FLast;
  }
  bool timed = false;
  std::unique_ptr<TNVImageClass> c;
  if (FShared) {
    // Made without a prototype kept (it would stay a record of the thread).
    std::unique_ptr<TNVObj> scratch;
    c = MakeClass(FRoot, id, scratch, timed);
    if (c) c->Prototype.reset();
  } else {
    if (!FOwn) FOwn = std::make_unique<TStore>();
    c = MakeClass(FRoot, id, FOwn->Scratch, timed);
  }
  if ((!FShared || timed) && !FOwn) FOwn = std::make_unique<TStore>();
  TStore* into = FShared && !timed ? FShared : FOwn.get();
  const TNVImageClass* found = into->Classes.emplace(id, std::move(c)).first->second.get();
  FLastID = id;
  FLast = found;
  return found;
}

bool TNVRecordImage::GetName(std::string& name) const {
  if (!FClass->Named) return false;
  if (FClass->Name)
    name.assign(Text(*FClass->Name));
  else
    name.clear();
  return true;
}

TNVRecordImage& TNVRecordImage::operator=(const TNVRecordImage& other) {
  if (this == &other) return *this;
  FClass = other.FClass;
  Grow(other.FDataCapacity);
  if (other.FData) std::memcpy(FData.get(), other.FData.get(), static_cast<size_t>(other.FDataCapacity));
  FLongTexts = other.FLongTexts;
  return *this;
}

void TNVRecordImage::Reset(const TNVImageClass& c) {
  FClass = &c;
  Grow(c.DefRecSize);
  std::memcpy(FData.get(), c.Defaults.data(), c.Defaults.size());
  FLongTexts.resize(c.LongDefaults.size());
  std::copy(c.LongDefaults.begin(), c.LongDefaults.end(), FLongTexts.begin());
}

void TNVRecordImage::CheckDataPart() const {
  if (DataKind() == TDataKind::Raw && DataInFileUnnamed())
    RaiseRecordError(RecIDToStr(RecID()), nveDataInFileUnnamed, "DataStreamInit");
}

void TNVRecordImage::HeaderForSave(uint8_t* head) const {
  std::memcpy(head, FData.get(), kHeaderSize);
  if (FClass->DefRecSize > HeaderWord(hoRecSize)) StoreI32LE(head + hoRecSize, FClass->DefRecSize);
  const TNVClassInfo& ci = *FClass->Info;
  int64_t len = kHeaderSize + ci.StoredFixedBytes;
  for (int i : ci.StoredLongTexts) len += static_cast<int64_t>(Text(ci.Props[i]).size());
  StoreI32LE(head + hoStoredLen, static_cast<int32_t>(std::min<int64_t>(len, INT32_MAX)));
  if (DataKind() != TDataKind::None) StoreI32LE(head + hoDataLen, 0);
}

}  // namespace nv
