// Instrument: column, mobile phase, flow, detection, temperature, channel and
// acquisition timing of an analysis.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// The prefixes "fu" and "tu" are repeated as StripPrefix in the field list below, so a new unit
// has to start with the prefix of its enum. A unit is a field of its own beside the number:
// changing FlowRateUnit or TemperatureUnit does not by itself convert FlowRate or Temperature.
NV_ENUM(TFlowRateUnit, fuML_MIN, fuUL_MIN)
NV_ENUM(TTemperatureUnit, tuCelsius, tuFahrenheit, tuKelvin)

// clang-format off
#define TNVIObj_FIELDS(F)                                                                                                    \
  F(InstrumentTemplate, ShortStr, 255,              .Flags = fdfShown | fdfPath | fdfFile | fdfEditable)                     \
  F(Column,             ShortStr, 60,               .Flags = fdfShown | fdfEditable)                                         \
  F(MobilePhase,        ShortStr, 60,               .Flags = fdfShown | fdfEditable)                                         \
  F(FlowRate,           Single,   0,                .Flags = fdfShown | fdfEditable)                                         \
  F(FlowRateUnit,       Enum,     TFlowRateUnit,    .Flags = fdfShown | fdfEditable, .StripPrefix = "fu")                    \
  F(Detection,          ShortStr, 60,               .Flags = fdfShown | fdfEditable)                                         \
  F(Temperature,        Single,   0,                .Flags = fdfShown | fdfEditable)                                         \
  F(TemperatureUnit,    Enum,     TTemperatureUnit, .Flags = fdfShown | fdfEditable, .StripPrefix = "tu")                    \
  F(InstrumentFileName, ShortStr, 255,              .Flags = fdfShown | fdfPath | fdfFile | fdfEditable)                     \
  F(ChannelName,        ShortStr, 255,              .Flags = fdfShown | fdfLookup | fdfEditable, .ValuesSourceRecID = NVLID) \
  F(Duration,           Single,   0,                .Caption = "Duration of Analysis [min]",                                 \
                                                    .Flags = fdfShown | fdfEditable, .UserCoef = 60, .NumDec = 2, .Unit = "min") \
  F(SamplingInterval,   Single,   0,                .Caption = "Sampling interval [s]", .Flags = fdfShown | fdfEditable, .Unit = "s") \
  F(DataWaitTimeout,    Single,   0,                .Caption = "How long wait for data [s]", .Flags = fdfShown | fdfEditable, .Unit = "s")
// clang-format on

class TNVIObj : public TNVObj {
  // The three timing fields hold seconds, but Duration is presented in minutes through its
  // UserCoef of 60: a stored 600 stands for 10.00 min. SamplingInterval and DataWaitTimeout have
  // no coefficient, so their numbers are seconds as they stand. InitDefaults therefore gives a new
  // instrument a wait of 5 s, and it sets no other field. ChannelName names NVL as the source of
  // its values, the record type that holds the channels.
  NV_RECORD_CLASS(TNVIObj, "NVI", 1013)
  NV_RECORD_FIELDS(TNVIObj_FIELDS)
  void InitDefaults() override { SetDataWaitTimeout(5); }
};

}  // namespace nv
