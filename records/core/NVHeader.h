// The 40-byte common header that starts every record's buffer and every
// record block of a binary file.
#pragma once

#include "records/desc/NVRecDesc.h"  // FirstFieldIndex

namespace nv {

// Header offsets.
enum : int {
  hoRecID = 0,        // identifier, four letters padded with zero bytes
  hoRecSize = 4,      // buffer size of the record class
  hoFlags = 8,        // object flags
  hoCreateTime = 12,  // TDateTime
  hoChangeTime = 20,  // TDateTime
  hoDataLen = 28,     // bytes of the data part that follows the fields
  hoStoredLen = 32,   // bytes of header and fields as stored
  hoOptions = 36,
  kHeaderSize = 40,
};

// Records nest at most this deep below the file object.
inline constexpr int kMaxNesting = 64;

}  // namespace nv
