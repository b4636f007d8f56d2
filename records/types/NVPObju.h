// Peak table: a list of peaks.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVPObj : public TNVObj {
  NV_RECORD_CLASS(TNVPObj, "NVP", 40)
};

}  // namespace nv
