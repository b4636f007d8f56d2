/*
 * Describes the sample record, the parent of raw and filtered data, and supplies the file type
 * lists for opening and saving it.
 */
#include "records/types/NVAObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVAObj_FIELDS);
static constexpr TRecID kChildren[] = {NVADID, NVAFID, NVIID, NVMID, AAPGID};

// Each filter string alternates a label with its pattern, so entries go in pairs. The two lists
// differ in order: *.TXT is fourth for opening but third for saving, so an index into one does not
// fit the other.
const TNVRecDesc TNVAObj::RecDesc = {
    .Caption = "Sample",
    .ChildRecIDsStr = "NVADID,NVAFID,NVIID,NVMID,AAPGID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit20 | ofBit1,
    .OpenFilter = "Nivo file (*.NVF)|*.NVF|Raw data (*.DAT)|*.DAT|All files (*.*)|*.*|Raw ASCII data  (*.TXT)|*.TXT|"
                  "Nivo ASCII file (*.ASC)|*.ASC|Pelta AAA (*.G;*.B)|*.G;*.B|Template (*.NVT)|*.NVT",
    .SaveFilter = "Nivo Analysis File (*.NVF)|*.NVF|Raw Data (*.DAT)|*.DAT|Raw ASCII (*.TXT)|*.TXT|"
                  "Nivo Analysis ASCII (*.ASC)|*.ASC|Nivo Analysis Template (*.NVT)|*.NVT",
};

}  // namespace nv
