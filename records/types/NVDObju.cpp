/*
 * Describes the device list, a record with no fields of its own; its content is the NVDR children.
 */
#include "records/types/NVDObju.h"

#include <iterator>

namespace nv {

static constexpr TRecID kChildren[] = {NVDRID};

const TNVRecDesc TNVDObj::RecDesc = {
    .Caption = "Devices",
    .ChildRecIDsStr = "NVDRID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .Flags = ofStdRecord | ofHasData | ofBit20 | ofBit14,
};

}  // namespace nv
