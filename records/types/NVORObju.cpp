#include "records/types/NVORObju.h"

#include <iterator>

namespace nv {

// One entry more than the class has properties after ChangeTime; the last
// one describes no property.
static constexpr TNVFldDesc kFields[] = {TNVORObj_FIELDS(NV_FIELD_DESC_) TNVFldDesc{.Flags = fdfShown}};
static constexpr TRecID kChildren[] = {NVOFID};

const TNVRecDesc TNVORObj::RecDesc = {
    .Caption = "Object options",
    .ChildRecIDsStr = "NVOFID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed,
};

}  // namespace nv
