/*
 * Describes the analyser program record: its fields, the program line as its listed child type,
 * and the .AAP file filters.
 */
#include "records/types/AAPGObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TAAPGObj_FIELDS);
static constexpr TRecID kChildren[] = {AAPLID};

// With ofSortedChildren, file order may differ from tree order, which reading record by record
// cannot always follow.
const TNVRecDesc TAAPGObj::RecDesc = {
    .Caption = "AA Program",
    .ChildRecIDsStr = "AAPLID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofSortedChildren | ofNamed | ofBit20 | ofBit13 | ofBit6 | ofBit1,
    .OpenFilter = "AA Program (*.AAP)|*.AAP",
    .SaveFilter = "AA Program (*.AAP)|*.AAP",
};

}  // namespace nv
