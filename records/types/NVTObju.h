// To-do list: a list of to-do events.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVTObj : public TNVObj {
  NV_RECORD_CLASS(TNVTObj, "NVT", 40)
};

}  // namespace nv
