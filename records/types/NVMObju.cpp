/*
 * Describes the method record: its evaluation fields and the three record types it may hold.
 */
#include "records/types/NVMObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVMObj_FIELDS);
// Same types and order as ChildRecIDsStr below; change both together.
static constexpr TRecID kChildren[] = {NVBID, NVMFID, NVPID};

const TNVRecDesc TNVMObj::RecDesc = {
    .Caption = "Method",
    .ChildRecIDsStr = "NVBID,NVMFID,NVPID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofBit20,
};

}  // namespace nv
