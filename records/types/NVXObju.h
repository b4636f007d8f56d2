// Undo list: a list of undo records.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVXObj : public TNVObj {
  NV_RECORD_CLASS(TNVXObj, "NVX", 40)
};

}  // namespace nv
