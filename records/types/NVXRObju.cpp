/*
 * Describes the undo record with a caption and flags alone.
 */
#include "records/types/NVXRObju.h"

namespace nv {

const TNVRecDesc TNVXRObj::RecDesc = {
    .Caption = "UnDo record",
    .Flags = ofStdRecord,
};

}  // namespace nv
