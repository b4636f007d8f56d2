/*
 * Describes the step list that stands between a program and its steps.
 */
#include "records/types/NPSSObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPSSObj_FIELDS);
// NPST carries the time and duration; the list itself has just a name.
static constexpr TRecID kChildren[] = {NPSTID};

const TNVRecDesc TNPSSObj::RecDesc = {
    .Caption = "Program Steps",
    .ChildRecIDsStr = "NPSTID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed,
};

}  // namespace nv
