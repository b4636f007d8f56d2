// Objects options: holds one record of object options per record type.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVOObj : public TNVObj {
  NV_RECORD_CLASS(TNVOObj, "NVO", 40)
};

}  // namespace nv
