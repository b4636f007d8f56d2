// The writers' output block: lines and fields are formatted straight into a
// small reused buffer that goes to the stream when full, so a large file is
// written in a few hundred kilobytes of memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/Classes.h"

namespace nv {

class TNVOutBuffer {
 public:
  static constexpr size_t kCapacity = 256 * 1024;

  explicit TNVOutBuffer(TStream& out);
  TNVOutBuffer(const TNVOutBuffer&) = delete;
  TNVOutBuffer& operator=(const TNVOutBuffer&) = delete;

  // Room for n more bytes (n at most kCapacity): the place to write them,
  // then Commit with the end of what was written.
  char* Reserve(size_t n) {
    if (kCapacity - FLen < n) Flush();
    return FBuf.get() + FLen;
  }
  void Commit(char* end) { FLen = static_cast<size_t>(end - FBuf.get()); }
  // Bytes that fit before the block goes to the stream.
  size_t Room() const { return kCapacity - FLen; }
  void Append(const void* p, size_t n) {
    if (n == 0) return;
    if (n > kCapacity - FLen) {
      AppendLarge(p, n);
      return;
    }
    std::memcpy(FBuf.get() + FLen, p, n);
    FLen += n;
  }
  void Append(std::string_view s) { Append(s.data(), s.size()); }

  // Stream offset of the next byte written.
  int64_t Position() const { return FBase + static_cast<int64_t>(FLen); }
  // Overwrites bytes already written at stream offset at (the stream must
  // be able to seek back there).
  void Patch(int64_t at, const void* p, size_t n);
  // Hands everything written so far to the stream.
  void Flush();
  TStream& Stream() { return FOut; }
  // Goes on at the stream's position, which its owner has moved (after a
  // Flush).
  void Restart() { FBase = FOut.GetPosition(); }

 private:
  void AppendLarge(const void* p, size_t n);

  TStream& FOut;
  std::unique_ptr<char[]> FBuf;
  size_t FLen = 0;
  int64_t FBase;  // stream offset of FBuf[0]
};

}  // namespace nv
