// Amino acid analyser setup: directories, default files, pump and
// temperature set points with their tolerances, and the analyser state.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// The AAAState field, last in the field list, holds one of these values. Unlike the set points it
// is neither fdfShown nor fdfEditable, and InitDefaults assigns it nothing.
NV_ENUM(TAAAState, aasDisconnected, aasAborted, aasFinished, aasStandby, aasOff, aasStarting, aasStopping,
        aasFinishing, aasAborting, aasReady, aasStopRunning, aasRunning)

// Flows are stored in thousandths of ml/min, pressures in tenths of MPa and
// temperatures in tenths of a degree; UserCoef scales them for display.
// TAAAName = String[40]
// clang-format off
#define TAAAObj_FIELDS(F)                                                                                                                           \
  F(AAAName,        ShortStr, 40, .Hint = "Name of the AAA setup", .Flags = fdfNoList)                                                              \
  F(AAADesc,        LongStr,  0,  .Caption = "AAA Desc.", .Hint = "Description of the AAA setup",                                                   \
                                  .Flags = fdfNoList)                                                                                               \
  F(SeqsDir,        LongStr,  0,  .Caption = "Sequences directory",                                                                                 \
                                  .Hint = "Directory for new sequence files/directories", .Flags = fdfShown | fdfDirectory | fdfPath | fdfEditable) \
  F(PrgsDir,        LongStr,  0,  .Caption = "Programs directory", .Hint = "Directory for program files",                                           \
                                  .Flags = fdfShown | fdfDirectory | fdfPath | fdfEditable)                                                         \
  F(MethodsDir,     LongStr,  0,  .Caption = "Methods directory", .Hint = "Directory for method files",                                             \
                                  .Flags = fdfShown | fdfDirectory | fdfPath | fdfEditable)                                                         \
  F(SeqFileName,    LongStr,  0,  .Caption = "Current Sequence", .Hint = "File name of the current sequence",                                       \
                                  .Flags = fdfShown | fdfPath | fdfFile | fdfEditable, .Filter = "Sequences (*.NVS)|*.NVS")                         \
  F(PrgFileName,    LongStr,  0,  .Caption = "Default Prog.Name",                                                                                   \
                                  .Hint = "Default AA Program file for new sequence",                                                               \
                                  .Flags = fdfShown | fdfPath | fdfFile | fdfEditable, .Filter = "Programs (*.AAP)|*.AAP")                          \
  F(MethodFileName, LongStr,  0,  .Caption = "Default mehod for new sequence",                                                                      \
                                  .Flags = fdfShown | fdfPath | fdfFile | fdfEditable, .Filter = "Methods (*.NVM)|*.NVM")                           \
  F(P1_FLOW,        Single,   0,  .Caption = "P1 Flow[ml/min]", .Flags = fdfShown | fdfEditable, .UserCoef = 1000, .NumDec = 2, .Unit = "ml/min")   \
  F(P1_PRESS_L,     Single,   0,  .Caption = "P1 Press Min[MPa]", .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 1, .Unit = "MPa")      \
  F(P1_PRESS_H,     Single,   0,  .Caption = "P1 Press Max[MPa]", .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 1, .Unit = "MPa")      \
  F(P1PressDev,     Single,   0,  .Caption = "P1 Deviation[%]", .Flags = fdfShown | fdfEditable, .Unit = "%")                                       \
  F(P2_FLOW,        Single,   0,  .Caption = "P2 Flow[ml/min]", .Flags = fdfShown | fdfEditable, .UserCoef = 1000, .NumDec = 2, .Unit = "ml/min")   \
  F(P2_PRESS_L,     Single,   0,  .Caption = "P2 Press Min[MPa]", .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 1, .Unit = "MPa")      \
  F(P2_PRESS_H,     Single,   0,  .Caption = "P2 Press Max[MPa]", .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 1, .Unit = "MPa")      \
  F(P2PressDev,     Single,   0,  .Caption = "P2 Deviation[%]", .Flags = fdfShown | fdfEditable, .Unit = "%")                                       \
  F(AS_TEMP1RQ,     Single,   0,  .Caption = "Column Temp.[°C]", .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 2, .Unit = "°C")        \
  F(AsTempMinDif,   Single,   0,  .Caption = "Col.Temp.Min-Dif[°C]",                                                                                \
                                  .Hint = "Substracting this from Column.Temp. gives minimal allowed temp.",                                        \
                                  .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 2, .Unit = "°C")                                       \
  F(AsTempMaxDif,   Single,   0,  .Caption = "Col.Temp.Max-Dif[°C]",                                                                                \
                                  .Hint = "Adding this to Column.Temp. gives maximal allowed temp.",                                                \
                                  .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 2, .Unit = "°C")                                       \
  F(AsTempDev,      Single,   0,  .Caption = "Column Temp.Dev.[%]", .Flags = fdfShown | fdfEditable, .Unit = "%")                                   \
  F(DET_TEMP1RQ,    Single,   0,  .Caption = "React.Temp.[°C]", .Hint = "Requested temperature in reactor",                                         \
                                  .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 2, .Unit = "°C")                                       \
  F(DetTempMinDif,  Single,   0,  .Caption = "React.Temp.Min-Dif[°C]",                                                                              \
                                  .Hint = "Substracting this from React.Temp. gives minimal allowed temp.",                                         \
                                  .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 2, .Unit = "°C")                                       \
  F(DetTempMaxDif,  Single,   0,  .Caption = "React.Temp.Max-Dif[°C]",                                                                              \
                                  .Hint = "Adding this to React.Temp. gives maximal allowed temp.",                                                 \
                                  .Flags = fdfShown | fdfEditable, .UserCoef = 10, .NumDec = 2, .Unit = "°C")                                       \
  F(DetTempDev,     Single,   0,  .Caption = "React.Temp.Dev.[%]", .Flags = fdfShown | fdfEditable, .Unit = "%")                                    \
  F(AAAState,       Enum,     TAAAState, .Flags = fdfNoList)
// clang-format on

class TAAAObj : public TNVObj {
  // TAAAObj_FIELDS is expanded twice, here for the class and in AAAObju.cpp for the descriptor
  // table, so a field is added or changed in that one list. A default for it goes into
  // InitDefaults by hand, in the stored unit and not the displayed one.
  NV_RECORD_CLASS(TAAAObj, "AAA", 174)
  NV_RECORD_FIELDS(TAAAObj_FIELDS)
  void InitDefaults() override {
    // The field is declared with size 40, so a longer default would not fit the declared length.
    // The description, directories and file names get no default here.
    SetAAAName("AAA");
    // Setters take the stored number: with UserCoef 1000, 300 shows as 300 / 1000 = 0.30 ml/min.
    // Writing 0.3 here would give a flow a thousand times too small.
    SetP1_FLOW(300);
    // Pressures are divided by 10 for display, so this lower limit is 1.0 MPa; pump 2 starts from
    // 0 instead.
    SetP1_PRESS_L(10);
    // 70 / 10 = 7.0 MPa, which makes the default range of pump 1 run from 1.0 to 7.0 MPa. Keep it
    // above P1_PRESS_L, or the range is empty.
    SetP1_PRESS_H(70);
    // The deviation fields have no UserCoef, so the number is the percentage itself: 10 means 10
    // %, not 1 %.
    SetP1PressDev(10);
    // 200 / 1000 = 0.20 ml/min, two thirds of the flow of pump 1.
    SetP2_FLOW(200);
    // Zero is the same in stored and displayed units, so the range of pump 2 begins at 0 MPa.
    SetP2_PRESS_L(0);
    // 40 / 10 = 4.0 MPa, a lower ceiling than the 7.0 MPa of pump 1.
    SetP2_PRESS_H(40);
    // Unscaled like P1PressDev: 30 %, three times the value for pump 1.
    SetP2PressDev(30);
    // 500 / 10 = 50 °C. The two differences below are measured from this set point, so changing it
    // moves both allowed limits along with it.
    SetAS_TEMP1RQ(500);
    // A distance below the set point, not a temperature of its own: (500 - 50) / 10 = 45 °C is the
    // lowest allowed. It is given as a positive number because it is subtracted.
    SetAsTempMinDif(50);
    // Added to the set point: (500 + 50) / 10 = 55 °C is the highest allowed. The two differences
    // are separate fields, so the band need not be symmetric.
    SetAsTempMaxDif(50);
    // A percentage without scaling, unlike the two differences above, which are in tenths of a
    // degree.
    SetAsTempDev(10);
    // 1000 / 10 = 100 °C for the reactor, scaled in the same way as the column temperature.
    SetDET_TEMP1RQ(1000);
    // The lowest allowed reactor temperature becomes (1000 - 50) / 10 = 95 °C.
    SetDetTempMinDif(50);
    // The highest allowed reactor temperature becomes (1000 + 50) / 10 = 105 °C.
    SetDetTempMaxDif(50);
    // 10 %, unscaled, the same as for the column.
    SetDetTempDev(10);
  }
};

}  // namespace nv
