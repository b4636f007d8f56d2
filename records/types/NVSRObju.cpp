#include "records/types/NVSRObju.h"

#include <iterator>

#include "support/Dates.h"

namespace nv {

int32_t PackFileDate(const TLocalTime& t) {
  return PackedDateFromCivil({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.MSec});
}

void TNVSRObj::InitDefaults() {
  SetDateTime(PackFileDate(NowLocal()));
  SetMultiplyFactor(1);
  SetDivideFactor(1);
}

// Text and background colour of each sample state, in TSampleState order.
static constexpr TColorPair kSampleStateColors[] = {
    {0x00FFFFFF, 0x00008000},  // sasWaiting: white on green
    {0x00000000, 0x0000FFFF},  // sasInLoop: black on yellow
    {0x00000000, 0x00FFFFFF},  // sasRunning: black on white
    {0x00000000, 0x00808080},  // sasCompleting: black on grey
    {0x00000000, 0x00808080},  // sasDone: black on grey
    {0x00FFFFFF, 0x000000FF},  // sasError: white on red
};
static_assert(std::size(kSampleStateColors) == std::size(TSampleState_Names), "one colour pair per state");

static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVSRObj_FIELDS);
static constexpr TRecID kChildren[] = {NVIID, NVMID, AAPGID};

// The browse list names "Date", the caption of DateTime, where the other
// names are property names; it is kept as the record type has always had it.
const TNVRecDesc TNVSRObj::RecDesc = {
    .Caption = "Sample",
    .ChildRecIDsStr = "NVIID,NVMID,AAPGID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit6 | ofBit2,
    .BrowseFieldList = "SampleName,SampleDesc,VialNr,FileName,SampleState,Date,UserName,PrgFileName,"
                       "MethodFileName,MultiplyFactor,DivideFactor,CalibrationStandard",
    .BrowseChildRecIDs = "0",
};

}  // namespace nv
