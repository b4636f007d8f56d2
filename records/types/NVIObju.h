// Instrument: column, mobile phase, flow, detection, temperature, channel and
// acquisition timing of an analysis.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

NV_ENUM(TFlowRateUnit, fuML_MIN, fuUL_MIN)
NV_ENUM(TTemperatureUnit, tuCelsius, tuFahrenheit, tuKelvin)

// clang-format off
#define TNVIObj_FIELDS(F)                                                                          \
  F(InstrumentTemplate, ShortStr, 255,              .Flags = 0x1025)                               \
  F(Column,             ShortStr, 60,               .Flags = 0x1001)                               \
  F(MobilePhase,        ShortStr, 60,               .Flags = 0x1001)                               \
  F(FlowRate,           Single,   0,                .Flags = 0x1001)                               \
  F(FlowRateUnit,       Enum,     TFlowRateUnit,    .Flags = 0x1001, .StripPrefix = "fu")          \
  F(Detection,          ShortStr, 60,               .Flags = 0x1001)                               \
  F(Temperature,        Single,   0,                .Flags = 0x1001)                               \
  F(TemperatureUnit,    Enum,     TTemperatureUnit, .Flags = 0x1001, .StripPrefix = "tu")          \
  F(InstrumentFileName, ShortStr, 255,              .Flags = 0x1025)                               \
  F(ChannelName,        ShortStr, 255,              .Flags = 0x1011, .ValuesSourceRecID = NVLID)   \
  F(Duration,           Single,   0,                .Caption = "Duration of Analysis [min]",       \
                                                    .Flags = 0x1001, .UserCoef = 60, .NumDec = 2)  \
  F(SamplingInterval,   Single,   0,                .Caption = "Sampling interval [s]", .Flags = 0x1001) \
  F(DataWaitTimeout,    Single,   0,                .Caption = "How long wait for data [s]", .Flags = 0x1001)
// clang-format on

class TNVIObj : public TNVObj {
  NV_RECORD_CLASS(TNVIObj, "NVI", 1013)
  NV_RECORD_FIELDS(TNVIObj_FIELDS)
  void InitDefaults() override { SetDataWaitTimeout(5); }
};

}  // namespace nv
