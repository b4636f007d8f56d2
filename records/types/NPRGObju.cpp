/*
 * Describes a program, which splits into two kinds of children: step lists and expressions pools.
 */
#include "records/types/NPRGObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPRGObj_FIELDS);
// Actions pools are not children here, though steps refer to them by name.
static constexpr TRecID kChildren[] = {NPSSID, NPEPID};

const TNVRecDesc TNPRGObj::RecDesc = {
    .Caption = "Program",
    .ChildRecIDsStr = "NPSSID,NPEPID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit20,
};

}  // namespace nv
