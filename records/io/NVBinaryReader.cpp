#include "records/io/NVBinaryReader.h"

#include <algorithm>
#include <cstring>

#include "records/codec/PropUtl.h"
#include "support/LittleEndian.h"

namespace nv {

void TNVBinaryReader::ReadBlocks(TNVObj& parent) {
  FOpen.Clear();
  if (FSink) FOpen.CountSiblings();
  try {
    while (ReadBlock(parent)) {
    }
  } catch (Exception& e) {
    FOpen.Annotate(e);
    // The records handed on are gone: where the keys number the records,
    // only the tree names the place.
    if (FSink && FOpen.PlaceNeedsTheTree()) FSink->CannotFollow("an error whose place the tree tells");
    throw;
  }
}

bool TNVBinaryReader::ReadBlock(TNVObj& parent) {
  int64_t at = FIn.GetPosition();
  if (at == FIn.GetSize()) return false;
  TUpdateBracket bracket(&parent);
  uint8_t head[8];
  if (FIn.Read(head, 8) < 8) return false;
  TRecID id = LoadU32LE(head);
  int32_t recSize = LoadI32LE(head + 4);
  if (id == 0) return false;
  FOpen.Push(&parent, id, at, 0);
  // Nesting is refused before anything of the child is read.
  if (parent.Depth() + 1 > kMaxNesting) parent.RaiseError(nveTooDeep, "Nesting deeper than 64 levels");
  if (FSink && recSize >= 0 && ReadImage(parent, id, recSize)) {
    FOpen.PopImage(FImage);
    return true;
  }
  TNVObj* child = parent.CreateChild(id);
  FOpen.Created(child);
  if (FOffsets) (*FOffsets)[child] = at;
  // The buffer grows to the stored size, but never past what the class uses.
  child->ReallocRec(recSize < 0 ? recSize : std::min(recSize, child->DefRecSize()));
  child->SetHeaderWord(hoRecID, static_cast<int32_t>(id));
  child->SetHeaderWord(hoRecSize, recSize);
  {
    TUpdateBracket childBracket(child);
    ReadBody(*child);
  }
  parent.PlaceChildByKey(child);
  FOpen.Pop();
  if (FSink) FSink->RecordEnded(*child);
  return true;
}

void TNVBinaryReader::ReadBody(TNVObj& r) {
  if (r.GetRecID() == NVFID) r.RaiseError(nveLoadIntoFile, "NVF can not LoadRecFromStream");
  TUpdateBracket bracket(&r);
  uint8_t tail[kHeaderSize - hoFlags];
  FIn.ReadBuffer(tail, sizeof tail);
  r.SetHeaderTail(tail);
  int32_t storedLen = r.HeaderWord(hoStoredLen);
  // Any StoredLen below the header reads every field (no overflow near INT32_MIN).
  int32_t budget = storedLen < kHeaderSize ? -1 : storedLen - kHeaderSize;
  int32_t read = ClassReadPropsFromStream(r, FirstFieldIndex, budget, FIn);
  r.SetHeaderWord(hoStoredLen, kHeaderSize + read);
  // A record read has its class's size, whatever the file gave; a record
  // handed on is saved so too.
  if (r.DefRecSize() != r.GetRecSize()) r.SetRecSize(r.DefRecSize());
  int32_t dataLen = r.HeaderWord(hoDataLen);
  if (FSink) FSink->RecordStarted(r);
  switch (r.GetDataKind()) {
    case TDataKind::Raw:
      if (dataLen > 0) {
        if (dataLen > FIn.Remaining()) throw EReadError(SReadError);
        TStream& ds = r.GetDataStream();  // refused where the record can hold no data
        if (FSink) {
          PassRawData(r, dataLen);
          break;
        }
        ds.SetPosition(0);
        ds.CopyFrom(FIn, dataLen);
        ds.SetPosition(0);
      }
      break;
    case TDataKind::Children: {
      int64_t end = FIn.GetPosition() + static_cast<int64_t>(dataLen);
      while (FIn.GetPosition() < end)
        if (!ReadBlock(r)) r.RaiseError(nveShortChildData, "LoadRecFromStream");
      break;
    }
    case TDataKind::None: break;
  }
}

bool TNVBinaryReader::ReadImage(TNVObj& parent, TRecID id, int32_t recSize) {
  const TNVImageClass* c = FSink->ImageClassFor(id);
  if (!c) return false;
  // An error inside the record's block is the tree's to place: the record
  // path names the record by a field the image may hold by then.
  try {
    return ReadImageBody(parent, *c, id, recSize);
  } catch (const Exception&) {
    FSink->CannotFollow("an error in a record read as its image");
    throw;
  }
}

bool TNVBinaryReader::ReadImageBody(TNVObj& parent, const TNVImageClass& cls, TRecID id, int32_t recSize) {
  const TNVImageClass* c = &cls;
  uint8_t tail[kHeaderSize - hoFlags];
  const int64_t at = FIn.GetPosition();
  FIn.ReadBuffer(tail, sizeof tail);
  // Records of records, and data kept in a file, need the record.
  const uint32_t flags = LoadU32LE(tail);
  if (((flags & ofHasData) && !(flags & ofRawData)) || (flags & ofDataInFile)) {
    FIn.SetPosition(at);
    return false;
  }
  TNVRecordImage& im = FImage;
  im.Reset(*c);
  im.SetHeaderWord(hoRecID, static_cast<int32_t>(id));
  im.SetHeaderWord(hoRecSize, recSize);
  std::memcpy(im.Buffer() + hoFlags, tail, sizeof tail);
  // As ReadBody below.
  int32_t storedLen = im.HeaderWord(hoStoredLen);
  int32_t budget = storedLen < kHeaderSize ? -1 : storedLen - kHeaderSize;
  int32_t read = ReadFieldBlock(im, c->Props(), FirstFieldIndex, budget, FIn);
  im.SetHeaderWord(hoStoredLen, kHeaderSize + read);
  im.SetHeaderWord(hoRecSize, c->DefRecSize);
  int32_t dataLen = im.HeaderWord(hoDataLen);
  FSink->ImageStarted(im);
  if (im.DataKind() == TDataKind::Raw && dataLen > 0) {
    if (dataLen > FIn.Remaining()) throw EReadError(SReadError);
    PassRawData(parent, dataLen);
  }
  FSink->ImageEnded(im);
  return true;
}

void TNVBinaryReader::PassRawData(TNVObj& r, int64_t len) {
  // Blocks of a size the text writer's lines divide evenly; no larger than
  // the data needs (a small file's few kilobytes are not worth a large
  // zeroed block).
  constexpr int64_t kBlock = 36 * 4096;
  const auto need = static_cast<size_t>(std::min(len, kBlock));
  if (FBlock.size() < need) FBlock.resize(need);
  while (len > 0) {
    int64_t n = std::min(len, kBlock);
    FIn.ReadBuffer(FBlock.data(), n);
    FSink->RawData(r, FBlock.data(), static_cast<size_t>(n));
    len -= n;
  }
}

}  // namespace nv
