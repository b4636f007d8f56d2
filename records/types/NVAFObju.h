// Filtered data: a raw byte stream that is never written to a file.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVAFObj : public TNVObj {
  NV_RECORD_CLASS(TNVAFObj, "NVAF", 40)
};

}  // namespace nv
