/*
 * Describes one language text; SortExp names the same field that GetSortKey returns, so a change
 * of order must touch both.
 */
#include "records/types/LNGTObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TLNGTObj_FIELDS);

const TNVRecDesc TLNGTObj::RecDesc = {
    .Caption = "Language text",
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord,
    .SortExp = "TextName",
};

}  // namespace nv
