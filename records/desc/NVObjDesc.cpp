/*
 * Joins a record type's field table and static descriptor into one runtime descriptor, and keeps
 * these descriptors in a process-wide list. The TNVObjDesc constructor builds the table first,
 * then four field lists whose items point into it, then a sorted name index for the lookups. A
 * field item can also register as a user of the record that supplies its values, and unregisters
 * when it is destroyed. The list's lock guards its own containers, not the descriptors handed out.
 */
#include "records/desc/NVObjDesc.h"

#include <algorithm>


namespace nv {

// ---- TNVObjFldDesc ----------------------------------------------------------

TNVObjFldDesc::TNVObjFldDesc(TNVObjFldDescs* owner, const TNVField* field) : FOwner(owner), FField(field) {
  // The owner is tested first because the next check raises its error through it.
  if (!owner) throw EEmptyFldDescs("EEmptyFldDescs");
  if (!field || !field->Prop) owner->Owner()->RaiseError(nveNoPropInfo, "");
}

// An exception that leaves a destructor ends the program, so an error from unregistering is
// swallowed here.
TNVObjFldDesc::~TNVObjFldDesc() {
  try {
    SetValuesSource(nullptr);
  } catch (...) {
  }
}

void TNVObjFldDesc::SetValuesSource(TComponent* source) {
  if (!source) {
    if (!FValuesSource) return;
    TNVUserHost* old = FValuesSource;
    // Cleared before the call, so if unregistering throws, the field already has no source and the
    // destructor does not try again.
    FValuesSource = nullptr;
    old->UnregisterUser(this);
    return;
  }
  auto* record = dynamic_cast<TNVUserHost*>(source);
  if (!record) FOwner->Owner()->RaiseError(nveValuesSourceNotRecord, "TNVObjFldDesc.SetValuesSource");
  if (record == FValuesSource) return;
  // A wanted identifier of 0 accepts a record of any type. Both checks come before any change, so
  // a refused source leaves the old one registered.
  TRecID want = ValuesSourceRecID();
  if (want != 0 && want != record->UserHostRecID())
    FOwner->Owner()->RaiseError(nveValuesSourceType, RecIDToChars(record->UserHostRecID()));
  if (FValuesSource) FValuesSource->UnregisterUser(this);
  record->RegisterUser(this);
  FValuesSource = record;
}

// ---- TNVObjFldDescs -----------------------------------------------------------

static std::string TrimCtl(const std::string& s) {
  // Cuts characters up to code 32 at both ends. The unsigned casts keep bytes above 127 from
  // counting as negative and being cut.
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

TNVObjFldDescs::TNVObjFldDescs(TNVObjDesc* owner, const std::string& names) : FOwner(owner) {
  bool filtered = !names.empty();
  // The added commas make names match whole: "Size" is not found in "BlockSize,Name". Blanks are
  // trimmed at the ends only, so "Name, Size" would not select Size. The result follows table
  // order, not the order of the names.
  std::string filter = filtered ? "," + TrimCtl(names) + "," : std::string();
  const TNVRecDesc* rd = owner->RecDesc();
  for (const TNVField& f : owner->FieldTable()) {
    if (filtered) {
      if (filter.find("," + f.Name() + ",") == std::string::npos) continue;
      // Applies to named lists only. An unfiltered list keeps every field, so item k of FFields is
      // entry k of the table, as FieldDescOfProp requires.
      if (rd && (f.Flags() & fdfNoList)) continue;
    }
    FItems.push_back(std::make_unique<TNVObjFldDesc>(this, &f));
  }
}

void TNVObjFldDescs::CopyStaticDescs(TNVObjFldDescs& target) const {
  // Each list has its own items, and a filtered list has other positions than the full one, so the
  // two are matched by name.
  for (const auto& mine : FItems)
    for (int j = 0; j < target.Count(); ++j)
      if (target.Items(j)->Name() == mine->Name()) target.Items(j)->SetStaticDesc(mine->StaticDesc());
}

// ---- TNVObjDesc -----------------------------------------------------------------

TNVObjDesc::TNVObjDesc(TRecID id, const TPropList& props, const TNVRecDesc* recDesc)
    : FProps(&props),
      FRecID(id),
      FRecDesc(recDesc),
      FTable(BuildFieldTable(props, recDesc)),
      FCaptionText(recDesc ? recDesc->Caption : RecIDToStr(id)) {
  FFields = std::make_unique<TNVObjFldDescs>(this, "");
  if (FRecDesc && FRecDesc->Fields) {
    // Descriptors match fields by position. With 5 fields and 3 descriptors n is 3, and the last
    // two items keep a null static descriptor, for which their accessors return 0 or an empty
    // text.
    int n = std::min({FFields->Count(), FRecDesc->FieldCount, 128});
    for (int i = 0; i < n; ++i) FFields->Items(i)->SetStaticDesc(&FRecDesc->Fields[i]);
  }
  std::string edit = FRecDesc ? FRecDesc->EditFieldList : "";
  std::string browse = FRecDesc ? FRecDesc->BrowseFieldList : "";
  std::string menu = FRecDesc ? FRecDesc->MenuFieldList : "";
  std::string children = FRecDesc ? FRecDesc->BrowseChildRecIDs : "";
  FEditFields = std::make_unique<TNVObjFldDescs>(this, edit);
  FBrowseFields = std::make_unique<TNVObjFldDescs>(this, browse);
  FMenuFields = std::make_unique<TNVObjFldDescs>(this, menu);
  // Must follow the loop above, which gives FFields the descriptors copied here.
  FFields->CopyStaticDescs(*FMenuFields);
  FFields->CopyStaticDescs(*FEditFields);
  FFields->CopyStaticDescs(*FBrowseFields);
  ParseBrowseChildIDs(children, FBrowseChildIDs);
  for (int i = 0; i < FFields->Count(); ++i) FByName.emplace_back(FFields->Items(i)->Name(), i);
  // FindFieldDesc searches by halving and needs this order; the stable sort keeps equal names in
  // property order, so the first one is found.
  std::stable_sort(FByName.begin(), FByName.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void TNVObjDesc::ParseBrowseChildIDs(const std::string& text, std::vector<TRecID>& ids) {
  ids.clear();
  if (text.empty()) return;
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(',', start);
    if (p == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, p - start));
    start = p + 1;
  }
  // A trailing comma ends the list instead of adding an empty identifier.
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  for (std::string piece : pieces) {
    // "NVBDID" becomes "NVBD"; a piece that is just "ID" is left alone. "0" stands for identifier
    // 0 and is not converted.
    if (piece.size() > 2 && piece.find("ID") == piece.size() - 2) piece.resize(piece.size() - 2);
    ids.push_back(piece == "0" ? 0 : StrToRecID(piece));
  }
}

TNVObjFldDesc* TNVObjDesc::FindFieldDesc(const std::string& name) {
  auto it = std::lower_bound(FByName.begin(), FByName.end(), name,
                             [](const auto& e, const std::string& n) { return e.first < n; });
  // The search stops at the first name not less than the wanted one, which may be a different
  // name.
  if (it == FByName.end() || it->first != name) return nullptr;
  return FFields->Items(it->second);
}

const TNVField* TNVObjDesc::FindField(const std::string& name) {
  TNVObjFldDesc* d = FindFieldDesc(name);
  return d ? &d->Field() : nullptr;
}

TNVObjFldDesc& TNVObjDesc::FieldDescByName(const std::string& name) {
  TNVObjFldDesc* d = FindFieldDesc(name);
  if (!d) RaiseError(nveUnknownField, name);
  return *d;
}


std::string TNVObjDesc::NamePropName() {
  // The first rule that applies wins: the declared name property, the first own field of an
  // ofNamed type, then "Name".
  std::string np = NameProp();
  if (!np.empty()) return np;
  if (FRecDesc && (FRecDesc->Flags & ofNamed) && FieldCount() > 0) return FieldDesc(0).Name();
  return "Name";
}

bool TNVObjDesc::IsBrowseChild(TRecID id) const {
  // An empty list sets no restriction, so every identifier passes.
  return FBrowseChildIDs.empty() ||
         std::find(FBrowseChildIDs.begin(), FBrowseChildIDs.end(), id) != FBrowseChildIDs.end();
}

void TNVObjDesc::RaiseError(int code, const std::string& text) const {
  RaiseRecordError(RecIDToStr(FRecID), code, text);
}

// ---- TNVObjDescs --------------------------------------------------------------------

TNVObjDesc* TNVObjDescs::FindByRecID(TRecID id) const {
  // The lock covers the search only. The pointer stays valid after it, because no member removes a
  // descriptor.
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FByID.find(id);
  return it == FByID.end() ? nullptr : it->second;
}

TNVObjDesc* TNVObjDescs::Add(std::unique_ptr<TNVObjDesc> d) {
  std::lock_guard<std::mutex> guard(FLock);
  return AddLocked(std::move(d));
}

// The caller must hold FLock. The mutex is not recursive, so a make() passed to FindOrAdd must not
// call back into this list.
TNVObjDesc* TNVObjDescs::AddLocked(std::unique_ptr<TNVObjDesc> d) {
  TNVObjDesc* raw = d.get();
  FByID.try_emplace(raw->RecID(), raw);
  FItems.push_back(std::move(d));
  return raw;
}

TNVObjDescs& ObjDescs() {
  static TNVObjDescs* descs = new TNVObjDescs();  // lives until the program ends
  return *descs;
}

}  // namespace nv
