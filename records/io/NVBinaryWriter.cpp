/*
 * Turns records into binary blocks, from a whole tree or from calls made as records are read. Both
 * ways put out the header and fields through BeginRecord, which pushes an entry on a stack of open
 * records; raw bytes or child blocks follow. Record by record, EndRecord closes the block and
 * corrects the header's data length, while the tree way only drops the entry.
 */
#include "records/io/NVBinaryWriter.h"

#include <algorithm>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"
#include "support/LittleEndian.h"

namespace nv {

TNVBinaryWriter::TNVBinaryWriter(TStream& out, bool onlyMarked) : FOut(out), FOnlyMarked(onlyMarked) {}

void TNVBinaryWriter::Write(TNVObj& r) {
  if (r.GetRecID() != NVFID) {
    WriteRecord(r);
    FOut.Flush();
    return;
  }
  WriteChildren(r);
  Finish();
}

void TNVBinaryWriter::Finish() {
  // Buffered bytes must reach the stream first: its position then marks the end of the output, and
  // SetSize cuts off older content beyond it.
  FOut.Flush();
  FOut.Stream().SetSize(FOut.Stream().GetPosition());
}

void TNVBinaryWriter::WriteChildren(TNVObj& r) {
  for (TNVObj* c : r.Children())
    if (!FOnlyMarked || c->HasFlag(ofMarked)) WriteRecord(*c);
}

void TNVBinaryWriter::WriteRecord(TNVObj& r) {
  // A record refused here takes its whole subtree with it.
  if (!SaveWrites(r)) return;
  BeginRecord(r);
  switch (r.GetDataKind()) {
    case TDataKind::Raw: {
      TStream& ds = r.GetDataStream();
      if (ds.GetSize() == 0) break;
      ds.SetPosition(0);
      // No larger than the data: a block is zeroed when it is made, and most
      // data parts are small.
      std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(ds.GetSize(), TNVOutBuffer::kCapacity)));
      for (;;) {
        int64_t got = ds.Read(block.data(), static_cast<int64_t>(block.size()));
        if (got <= 0) break;
        RawData(block.data(), static_cast<size_t>(got));
      }
      break;
    }
    case TDataKind::Children: WriteChildren(r); break;
    case TDataKind::None: break;
  }
  // The header gave the data part's length already.
  FOpen.pop_back();
}

namespace {
// The field block goes into the output block.
struct TFieldsOut {
  TNVOutBuffer& Out;
  void Write(const void* p, size_t n) { Out.Append(p, n); }
};
}  // namespace

void TNVBinaryWriter::BeginRecord(TNVObj& r) {
  // Must come first, as the entry and the header copy take the header's values as they stand.
  PrepareRecordForSave(r);
  TOpen open{FOut.Position(), 0, r.HeaderWord(hoDataLen), r.GetDataKind(), r.GetRecID()};
  FOut.Append(r.GetData(), kHeaderSize);
  TFieldsOut fields{FOut};
  WriteFieldBlock(r, r.GetPropList(), FirstFieldIndex, fields);
  open.DataStart = FOut.Position();
  FOpen.push_back(open);
}

void TNVBinaryWriter::BeginImage(const TNVRecordImage& im) {
  im.CheckDataPart();
  uint8_t head[kHeaderSize];
  im.HeaderForSave(head);
  TOpen open{FOut.Position(), 0, LoadI32LE(head + hoDataLen), im.DataKind(), im.RecID()};
  FOut.Append(head, kHeaderSize);
  TFieldsOut fields{FOut};
  WriteFieldBlock(im, im.Class().Props(), FirstFieldIndex, fields);
  open.DataStart = FOut.Position();
  FOpen.push_back(open);
}

void TNVBinaryWriter::RawData(const uint8_t* p, size_t n) { FOut.Append(p, n); }

void TNVBinaryWriter::EndRecord(TNVObj&) { EndRecord(); }

// With DataStart 100 and the position at 172 the data part is 72 bytes; a header that gave 0 gets
// 72 patched in. Child blocks count in full, so children must be ended before their parent.
void TNVBinaryWriter::EndRecord() {
  TOpen open = FOpen.back();
  FOpen.pop_back();
  if (open.Kind == TDataKind::None) return;
  int64_t len = FOut.Position() - open.DataStart;
  if (len == open.DataLen) return;
  // The header holds the length as a signed 32-bit number.
  if (len > INT32_MAX) RaiseRecordError(RecIDToStr(open.RecID), nveNoDataPart, "SetDataLen " + std::to_string(len));
  uint8_t word[4];
  StoreI32LE(word, static_cast<int32_t>(len));
  FOut.Patch(open.Header + hoDataLen, word, 4);
}

}  // namespace nv
