// Checksums of files and texts: the library's (records/archive/NVDigest.h),
// by their names here as well.
#pragma once

#include "records/archive/NVDigest.h"

namespace nvtool {

using nv::FileDigestHex;
using nv::Sha256Hex;
using nv::TDigest;

}  // namespace nvtool
