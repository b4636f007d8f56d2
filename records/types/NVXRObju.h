// Undo record: the common header alone.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVXRObj : public TNVObj {
  NV_RECORD_CLASS(TNVXRObj, "NVXR", 40)
};

}  // namespace nv
