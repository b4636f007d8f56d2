// View options: a list of view limits.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVVObj : public TNVObj {
  NV_RECORD_CLASS(TNVVObj, "NVV", 40)
};

}  // namespace nv
