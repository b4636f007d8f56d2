/*
 * Describes a device, the parent of its properties, and supplies the colours for its detection
 * state.
 */
#include "records/types/NVDRObju.h"

#include <iterator>

namespace nv {

// Text and background colour of each detection state.
static constexpr TColorPair kDetectStateColors[] = {
    {0x808080, 0xFFFFFF},  // dsUnknown
    {0x808080, 0xFFFFFF},  // dsDetecting
    {0xFFFFFF, 0x0000FF},  // dsNotPresent
    {0x008000, 0xFFFFFF},  // dsPresent
    {0x000000, 0x808080},  // dsSuspended
};
// Adding a state without a colour pair stops the build here. Only the number of entries is
// checked, so a table in the wrong order would still pass.
static_assert(static_cast<int>(std::size(kDetectStateColors)) == TModuleDetectState_TypeInfo.Count,
              "one colour pair per detection state");

// The expanded list names kDetectStateColors, so that table has to stand above this line.
static constexpr TNVFldDesc kFields[] = NV_FIELD_DESCS(TNVDRObj_FIELDS);
static constexpr TRecID kChildren[] = {NVDPID};

const TNVRecDesc TNVDRObj::RecDesc = {
    .Caption = "Device",
    .ChildRecIDsStr = "NVDPID",
    .ChildRecIDs = kChildren,
    .ChildRecIDCount = static_cast<int32_t>(std::size(kChildren)),
    .FieldCount = static_cast<int32_t>(std::size(kFields)),
    .Fields = kFields,
    .Flags = ofStdRecord | ofHasData | ofNamed | ofBit2,
    .BrowseFieldList = "IDDesc,DetectState,DeviceName,DeviceMode,DeviceType,ExtDevDrvName,DevicePortName",
    .NameProp = "DeviceName",
};

}  // namespace nv
