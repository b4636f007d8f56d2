/*
 * Describes a device property; PropDesc serves as its name and ValueInPC as its main value, so
 * renaming either field means editing the strings here.
 */
#include "records/types/NVDPObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVDPObj_FIELDS);

const TNVRecDesc TNVDPObj::RecDesc = {
    .Caption = "Property",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofNamed,
    .BrowseFieldList = "PropDesc,ValueInPC",
    .NameProp = "PropDesc",
    .MainProp = "ValueInPC",
};

}  // namespace nv
