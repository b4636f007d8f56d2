#include "records/types/NVSRObju.h"

#include <iterator>

namespace nv {

int32_t PackFileDate(const TLocalTime& t) {
  if (t.Year < 1980 || t.Year > 2099) return 0;
  uint32_t time = static_cast<uint32_t>((t.Second / 2) | (t.Minute << 5) | (t.Hour << 11));
  uint32_t date = static_cast<uint32_t>(t.Day | (t.Month << 5) | ((t.Year - 1980) << 9));
  return static_cast<int32_t>((date << 16) | (time & 0xFFFF));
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
