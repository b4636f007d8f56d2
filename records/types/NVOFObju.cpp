#include "records/types/NVOFObju.h"

#include <iterator>

namespace nv {

// One entry more than the class has properties after ChangeTime; the last
// one describes no property.
static constexpr TNVFldDesc kFields[] = {TNVOFObj_FIELDS(NV_FIELD_DESC_) TNVFldDesc{.Flags = fdfShown}};

const TNVRecDesc TNVOFObj::RecDesc = {
    .Caption = "Field definition/options",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofNamed,
};

}  // namespace nv
