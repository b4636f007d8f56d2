/*
 * Describes a raw data line; it sets ofRawData in place of ofStdRecord and takes its name from
 * DataName.
 */
#include "records/types/NVADObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVADObj_FIELDS);

const TNVRecDesc TNVADObj::RecDesc = {
    .Caption = "Raw Data",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofRawData | ofHasData,
    .NameProp = "DataName",
};

}  // namespace nv
