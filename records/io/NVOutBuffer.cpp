/*
 * Gathers output in one block whose first byte belongs at stream offset FBase, which Flush and
 * AppendLarge move on by what they write.
 */
#include "records/io/NVOutBuffer.h"

namespace nv {

TNVOutBuffer::TNVOutBuffer(TStream& out)
    : FOut(out), FBuf(std::make_unique_for_overwrite<char[]>(kCapacity)), FBase(out.GetPosition()) {}

void TNVOutBuffer::Flush() {
  if (FLen == 0) return;
  size_t n = FLen;
  // Emptied first, so a write that throws is not repeated by a later Flush.
  FLen = 0;
  FOut.WriteBuffer(FBuf.get(), static_cast<int64_t>(n));
  FBase += static_cast<int64_t>(n);
}

void TNVOutBuffer::AppendLarge(const void* p, size_t n) {
  Flush();
  FOut.WriteBuffer(p, static_cast<int64_t>(n));
  FBase += static_cast<int64_t>(n);
}

void TNVOutBuffer::Patch(int64_t at, const void* p, size_t n) {
  if (at >= FBase && at + static_cast<int64_t>(n) <= Position()) {
    std::memcpy(FBuf.get() + (at - FBase), p, n);
    return;
  }
  // Afterwards FBase is the end of the output, where the stream is put back.
  Flush();
  FOut.SetPosition(at);
  FOut.WriteBuffer(p, static_cast<int64_t>(n));
  FOut.SetPosition(FBase);
}

}  // namespace nv
