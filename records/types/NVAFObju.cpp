#include "records/types/NVAFObju.h"

namespace nv {

const TNVRecDesc TNVAFObj::RecDesc = {
    .Caption = "Filtered data",
    .Flags = 0x40880000,
};

}  // namespace nv
