#include "records/io/NVBinaryWriter.h"

#include <algorithm>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/io/NVIOState.h"
#include "support/LittleEndian.h"

namespace nv {

namespace {
// The field codec writes to a stream; this one fills the output block.
class TOutBufferStream : public TStream {
 public:
  explicit TOutBufferStream(TNVOutBuffer& out) : FOut(out) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    FOut.Append(buffer, static_cast<size_t>(count));
    return count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return FOut.Position(); }
  void SetSize(int64_t) override {}

 private:
  TNVOutBuffer& FOut;
};
}  // namespace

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
  FOut.Flush();
  FOut.Stream().SetSize(FOut.Stream().GetPosition());
}

void TNVBinaryWriter::WriteChildren(TNVObj& r) {
  for (TNVObj* c : r.Children())
    if (!FOnlyMarked || c->HasFlag(ofMarked)) WriteRecord(*c);
}

void TNVBinaryWriter::WriteRecord(TNVObj& r) {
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

void TNVBinaryWriter::BeginRecord(TNVObj& r) {
  PrepareRecordForSave(r);
  TOpen open{FOut.Position(), 0, r.HeaderWord(hoDataLen)};
  FOut.Append(r.GetData(), kHeaderSize);
  TOutBufferStream fields(FOut);
  ClassWritePropsToStream(r, FirstFieldIndex, fields);
  open.DataStart = FOut.Position();
  FOpen.push_back(open);
}

void TNVBinaryWriter::RawData(const uint8_t* p, size_t n) { FOut.Append(p, n); }

void TNVBinaryWriter::EndRecord(TNVObj& r) {
  TOpen open = FOpen.back();
  FOpen.pop_back();
  if (r.GetDataKind() == TDataKind::None) return;
  int64_t len = FOut.Position() - open.DataStart;
  if (len == open.DataLen) return;
  if (len > INT32_MAX) r.RaiseError(nveNoDataPart, "SetDataLen " + std::to_string(len));
  uint8_t word[4];
  StoreI32LE(word, static_cast<int32_t>(len));
  FOut.Patch(open.Header + hoDataLen, word, 4);
}

}  // namespace nv
