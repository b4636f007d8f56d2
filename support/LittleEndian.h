// Little-endian loads and stores of the fixed-width values that data files
// and record buffers hold, independent of the host's byte order.
#pragma once

#include <bit>
#include <cstdint>

namespace nv {

// Needs four readable bytes but no alignment. Each byte is widened before its shift, since a
// promoted int could overflow at 24 bits: 78 56 34 12 loads as 0x12345678.
inline uint32_t LoadU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t LoadU64LE(const uint8_t* p) {
  // The high half is widened first, as shifting a 32-bit value by 32 is undefined.
  return static_cast<uint64_t>(LoadU32LE(p)) | static_cast<uint64_t>(LoadU32LE(p + 4)) << 32;
}
inline void StoreU32LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreU64LE(uint8_t* p, uint64_t v) {
  StoreU32LE(p, static_cast<uint32_t>(v));
  StoreU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

// The bits are kept as two's complement: FF FF FF FF loads as -1.
inline int32_t LoadI32LE(const uint8_t* p) { return static_cast<int32_t>(LoadU32LE(p)); }
inline void StoreI32LE(uint8_t* p, int32_t v) { StoreU32LE(p, static_cast<uint32_t>(v)); }
inline float LoadF32LE(const uint8_t* p) { return std::bit_cast<float>(LoadU32LE(p)); }
// bit_cast carries the bit pattern over without converting the number, so 1.0f is stored as 00 00
// 80 3F.
inline void StoreF32LE(uint8_t* p, float v) { StoreU32LE(p, std::bit_cast<uint32_t>(v)); }
inline double LoadF64LE(const uint8_t* p) { return std::bit_cast<double>(LoadU64LE(p)); }
inline void StoreF64LE(uint8_t* p, double v) { StoreU64LE(p, std::bit_cast<uint64_t>(v)); }

}  // namespace nv
