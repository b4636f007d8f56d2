/*
 * Describes a program step, which can own actions and terms as children and can also name pools
 * through ActionsName and CondsName.
 */
#include "records/types/NPSTObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPSTObj_FIELDS);
// Keep these three in the order of the text form below.
static constexpr TRecID kChildren[] = {NPAVID, NPACID, NPEXID};

const TNVRecDesc TNPSTObj::RecDesc = {
    .Caption = "Program Step",
    .ChildRecIDsStr = "NPAVID,NPACID,NPEXID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit5,
};

}  // namespace nv
