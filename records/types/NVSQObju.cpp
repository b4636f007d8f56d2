/*
 * Describes the sequence: its fields, its child types, what browsing shows and the file filters.
 */
#include "records/types/NVSQObju.h"

#include <iterator>

namespace nv {

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVSQObj_FIELDS);
// Matches ChildRecIDsStr in types and order. BrowseChildRecIDs names just the samples, NVSR, out
// of these three.
static constexpr TRecID kChildren[] = {NVSRID, NVIID, NVMID};

// BrowseFieldList repeats field names as text and has to follow any renaming in TNVSQObj_FIELDS.
const TNVRecDesc TNVSQObj::RecDesc = {
    .Caption = "Sequence",
    .ChildRecIDsStr = "NVSRID,NVIID,NVMID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit20 | ofBit6,
    .BrowseFieldList = "SequenceName,SequenceDesc,Status,VialNr,FileMask",
    .BrowseChildRecIDs = "NVSRID",
    .OpenFilter = "Sequence (*.NVS)|*.NVS",
    .SaveFilter = "Sequence (*.NVS)|*.NVS",
};

}  // namespace nv
