// Device: one detector, autosampler, pump, fraction collector or peak
// selector; holds its settable properties.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// The field list gives dm, dt and ds as the prefixes to strip from these names, so that dtPump
// reads as Pump and dsPresent as Present; a new enumerator needs the prefix of its own enum. The
// order of TModuleDetectState also matters, because the colour table in the source file has one
// row per state in this order.
NV_ENUM(TDeviceMode, dmUnspecified, dmNivo, dmApex, dmExtDev)
NV_ENUM(TDeviceType, dtDetector, dtAutoSampler, dtPump, dtFractionCollector, dtPeakSelector)
NV_ENUM(TModuleDetectState, dsUnknown, dsDetecting, dsNotPresent, dsPresent, dsSuspended)

// clang-format off
#define TNVDRObj_FIELDS(F)                                                                                 \
  F(AddrStr,        ShortStr, 6,                  .Flags = fdfShown)                                       \
  F(IDName,         LongStr,  0,                  .Flags = fdfShown)                                       \
  F(DeviceName,     ShortStr, 80,                 .Flags = fdfShown | fdfEditable)                         \
  F(DeviceMode,     Enum,     TDeviceMode,        .Flags = fdfShown | fdfEditable, .StripPrefix = "dm")    \
  F(DeviceType,     Enum,     TDeviceType,        .Flags = fdfShown | fdfEditable, .StripPrefix = "dt")    \
  F(IDDesc,         LongStr,  0,                  .Flags = fdfShown)                                       \
  F(ExtDevDrvName,  LongStr,  0,                  .Flags = fdfShown | fdfEditable)                         \
  F(DevicePortName, LongStr,  0,                  .Flags = fdfShown | fdfEditable)                         \
  F(SerialNumber,   Integer,  0,                  .Flags = fdfNoList)                                      \
  F(DetectState,    Enum,     TModuleDetectState, .Caption = "State", .Flags = fdfShown,                   \
                                                  .FieldColorCount = 5, .FieldColors = kDetectStateColors, \
                                                  .StripPrefix = "ds")                                     \
  F(AliveTimeout,   Single,   0,                  .Caption = "Alive timeout[s]",                           \
                                                  .Hint = "For how long to wait for answer from module",   \
                                                  .Flags = fdfShown | fdfEditable, .Unit = "s")
// clang-format on

class TNVDRObj : public TNVObj {
  // The field list names kDetectStateColors, which is defined only in the source file. That works
  // because a macro body is not looked up until it is expanded, and the expansion here must not
  // use the colour attributes. A new detection state needs a row in that table and a higher
  // FieldColorCount, which is written as a plain 5.
  NV_RECORD_CLASS(TNVDRObj, "NVDR", 155)
  NV_RECORD_FIELDS(TNVDRObj_FIELDS)
};

}  // namespace nv
