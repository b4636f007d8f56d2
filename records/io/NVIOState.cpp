#include "records/io/NVIOState.h"

#include <algorithm>

#include "records/core/NVObjPath.h"
#include "records/io/NVRecordImage.h"

namespace nv {

void TNVOpenRecords::Push(TNVObj* parent, TRecID id, int64_t offset, int32_t line) {
  int number = 0;
  if (FCounting) {
    const size_t depth = FOpen.size();
    if (FCounts.size() < depth + 2) FCounts.resize(depth + 2);
    // The new block's children are counted afresh.
    FCounts[depth + 1].clear();
    auto& counts = FCounts[depth];
    auto it = std::find_if(counts.begin(), counts.end(), [id](const auto& c) { return c.first == id; });
    if (it == counts.end()) it = counts.insert(counts.end(), {id, 0});
    number = ++it->second;
  }
  FOpen.push_back(TEntry{parent, nullptr, id, offset, line, number});
}

bool TNVOpenRecords::UnderSortingParent() const {
  return std::any_of(FOpen.begin(), FOpen.end(), [](const TEntry& o) { return KeepsKeyOrder(*o.Parent); });
}

void TNVOpenRecords::Annotate(Exception& e) const {
  TErrorPlace& place = e.Place();
  if (FOpen.empty() || place.Offset >= 0 || place.Line > 0 || !place.RecordPath.empty()) return;
  const TEntry& last = FOpen.back();
  place.Offset = last.Offset;
  place.Line = last.Line;
  std::string path;
  for (const TEntry& o : FOpen) {
    if (!path.empty()) path += " > ";
    // Its place among the siblings of its type read so far; a record whose
    // object is not made yet comes after them.
    int n = 0;
    if (FCounting && !KeepsKeyOrder(*o.Parent)) {
      n = o.Number;
    } else {
      for (TNVObj* c : o.Parent->Children()) {
        if (c->GetRecID() == o.ID) ++n;
        if (c == o.Rec) break;
      }
      if (!o.Rec) ++n;
    }
    path += RecordPathStep(o.ID, o.Rec ? RecordName(*o.Rec) : std::string(), n);
  }
  place.RecordPath = path;
}

const TNVImageClass* TNVKeyOrder::ImageClass(const TNVObj& parent, const TNVImageClass* c) const {
  if (!c || parent.GetDataKind() == TDataKind::None) return nullptr;
  if (KeepsKeyOrder(parent) && (AnyKeyed || c->SortKeyed)) return nullptr;
  return c;
}

void PrepareRecordForSave(TNVObj& r) {
  if (r.DefRecSize() > r.GetRecSize()) r.SetRecSize(r.DefRecSize());
  if (r.GetDataKind() != TDataKind::None) {
    int64_t len = r.CalcDataLen();
    if (len > INT32_MAX) r.RaiseError(nveNoDataPart, "SetDataLen " + std::to_string(len));
    r.SetDataLen(static_cast<int32_t>(len));
  }
}

}  // namespace nv
