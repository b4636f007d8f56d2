// Inputs the fuzz targets (fuzz/) found faults with, each kept as a small
// fixture: the load must end in a result or in one of the system's own
// errors, and the save properties of fuzz/FuzzUtil.h must hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "fuzz/FuzzUtil.h"
#include "platform/Classes.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::Bytes;

namespace {

// The 40-byte common header.
Bytes& Header(Bytes& b, const char* id, int32_t recSize, uint32_t flags, int32_t dataLen, int32_t storedLen) {
  return b.id(id)                        // 0  RecID
      .i32(recSize)                      // 4  RecSize
      .i32(static_cast<int32_t>(flags))  // 8  Flags
      .f64(45370)                        // 12 CreateTime
      .f64(45370)                        // 20 ChangeTime
      .i32(dataLen)                      // 28 DataLen
      .i32(storedLen)                    // 32 StoredLen
      .i32(0);                           // 36 Options
}

}  // namespace

// StoredLen INT32_MIN: the field budget StoredLen - 40 overflowed. Like every
// StoredLen below 40 it now reads every field.
TEST(FuzzRegression, StoredLenInt32MinReadsEveryField) {
  Bytes b;
  Header(b, "NVAD", 48, 0x41800000, 3, INT32_MIN);  // raw data, 3 bytes
  b.lstr("N")                                        // 40 DataName
      .i32(9)                                        // 45 Color
      .raw("xyz");                                   // data part
  auto f = nvfuzz::LoadFromMemory(b.str(), false);
  auto* d = dynamic_cast<TNVADObj*>(f->GetChild(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetDataName(), "N");
  EXPECT_EQ(d->GetColor(), 9);
  EXPECT_EQ(d->GetStoredLenField(), 49);
  EXPECT_EQ(static_cast<TMemoryStream&>(d->GetDataStream()).ToString(), "xyz");
  EXPECT_EQ(nvfuzz::CheckBinary(b.str()).Fault, "");
  EXPECT_EQ(nvfuzz::CheckConvert(b.str()).Fault, "");
}
