/*
 * Describes the record that gathers programs; below it the tree runs NPRG, NPSS, NPST.
 */
#include "records/types/NPRSObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNPRSObj_FIELDS);
// Only NPRG is listed, so steps and expressions pools hang below a program and not directly here.
static constexpr TRecID kChildren[] = {NPRGID};

const TNVRecDesc TNPRSObj::RecDesc = {
    .Caption = "Programs",
    .ChildRecIDsStr = "NPRGID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit20,
};

}  // namespace nv
