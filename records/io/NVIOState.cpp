/*
 * Keeps the chain of blocks open while a file is read, so that an error can be given its offset or
 * line and its record path. Push adds a block and Pop or PopImage takes it off; with counting on,
 * they also keep sibling numbers and names per depth, which Annotate uses instead of walking the
 * parent's children. The rest decides whether a record may be read as an image and sets its sizes
 * before a save.
 */
#include "records/io/NVIOState.h"

#include <algorithm>

#include "records/core/NVObjPath.h"
#include "records/io/NVRecordImage.h"

namespace nv {

void TNVOpenRecords::Push(TNVObj* parent, TRecID id, int64_t offset, int32_t line) {
  int number = 0;
  if (FCounting) {
    const size_t depth = FOpen.size();
    // FCounts[d] numbers the blocks at depth d: with none open, slot 0 counts the new block and
    // slot 1 is emptied for its children.
    if (FCounts.size() < depth + 2) FCounts.resize(depth + 2);
    // The new block's children are counted afresh.
    FCounts[depth + 1].Clear();
    number = FCounts[depth].Next(id);
  }
  FOpen.push_back(TEntry{parent, nullptr, id, offset, line, number});
}

void TNVOpenRecords::Pop() {
  const TEntry& o = FOpen.back();
  // A block whose record was never created leaves no name behind.
  if (FCounting && o.Rec) FCounts[FOpen.size() - 1].Named(o.ID, RecordName(*o.Rec));
  FOpen.pop_back();
}

void TNVOpenRecords::PopImage(const TNVRecordImage& im) {
  if (FCounting) {
    std::string name;
    TSiblingSteps& steps = FCounts[FOpen.size() - 1];
    if (im.GetName(name))
      steps.Named(FOpen.back().ID, name);
    else
      steps.NameUnknown(FOpen.back().ID);
  }
  FOpen.pop_back();
}

bool TNVOpenRecords::PlaceNeedsTheTree() {
  for (size_t d = 0; d < FOpen.size(); ++d) {
    const TEntry& o = FOpen[d];
    if (KeepsKeyOrder(*o.Parent)) return true;
    // An unnamed open record cannot clash with an unknown sibling name, so it does not need the
    // tree.
    if (FCounting && o.Rec && FCounts[d].NamesUnknown(o.ID) && !RecordName(*o.Rec).empty()) return true;
  }
  return false;
}

void TNVOpenRecords::Annotate(Exception& e) {
  TErrorPlace& place = e.Place();
  // A place that is already partly known stays as it is.
  if (FOpen.empty() || place.Offset >= 0 || place.Line > 0 || !place.RecordPath.empty()) return;
  const TEntry& last = FOpen.back();
  place.Offset = last.Offset;
  place.Line = last.Line;
  std::string path;
  for (size_t d = 0; d < FOpen.size(); ++d) {
    const TEntry& o = FOpen[d];
    if (!path.empty()) path += " > ";
    const std::string name = o.Rec ? RecordName(*o.Rec) : std::string();
    // Its place among the siblings of its type read so far; a record whose
    // object is not made yet comes after them.
    int n = 0;
    bool repeated = false;
    if (FCounting && !KeepsKeyOrder(*o.Parent)) {
      n = o.Number;
      repeated = FCounts[d].Repeats(o.ID, name);
    } else {
      // With children of types A, B, A and the last one open, n ends at 2.
      for (TNVObj* c : o.Parent->Children()) {
        if (c == o.Rec) {
          ++n;
          break;
        }
        if (c->GetRecID() != o.ID) continue;
        ++n;
        if (!name.empty() && !repeated && RecordName(*c) == name) repeated = true;
      }
      if (!o.Rec) ++n;
    }
    path += RecordPathStep(o.ID, name, n, repeated);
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
    // Checked in 64 bits, before the cast could cut the length.
    if (len > INT32_MAX) r.RaiseError(nveNoDataPart, "SetDataLen " + std::to_string(len));
    r.SetDataLen(static_cast<int32_t>(len));
  }
}

}  // namespace nv
