#include "records/types/NVXRObju.h"

namespace nv {

const TNVRecDesc TNVXRObj::RecDesc = {
    .Caption = "UnDo record",
    .Flags = 0x00060000,
};

}  // namespace nv
