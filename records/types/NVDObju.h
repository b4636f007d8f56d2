// Devices: the list of devices the host application drives.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

class TNVDObj : public TNVObj {
  NV_RECORD_CLASS(TNVDObj, "NVD", 40)
};

}  // namespace nv
