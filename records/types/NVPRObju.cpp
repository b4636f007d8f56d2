/*
 * Describes a peak: its fields, its sort expression and the field lists for editing and browsing.
 */
#include "records/types/NVPRObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVPRObj_FIELDS);

// The lists name fields as text, so renaming a field in TNVPRObj_FIELDS means changing them by
// hand.
const TNVRecDesc TNVPRObj::RecDesc = {
    .Caption = "Peak",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofBit13,
    .SortExp = "(X1+X2)/2",
    .EditFieldList =
        "PeakName,GroupName,Window,UsrPeakCoef,X,Width,AreaSize,Ratio,Amount,Response,InternalStandard,DataName",
    .BrowseFieldList = "X,PeakName,AreaSize,UsrPeakCoef,Response,Amount,Window,InternalStandard,DataName",
};

}  // namespace nv
