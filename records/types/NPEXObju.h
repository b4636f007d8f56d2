// Expression: one term of an expression set.
#pragma once

#include "records/core/NVObju.h"
#include "records/types/NVTypes.h"

namespace nv {

// Comparison of the term: none, <, <=, =, >=, >, <>.
NV_ENUM(TNVCmpOper, coNone, coLT, coLET, coET, coGET, coGT, coNE)
NV_ENUM(TNVMathOper, moNone, moNOT, moAND, moOR, moMinus, moPlus, moMultiply, moDivide)
// Where the operand comes from: another expression set (PrgExpsName), a
// device property (DeviceName, PropIDStr) or the constant text in Value.
NV_ENUM(TNVPrgExpSrcType, stPrgExps, stDeviceProp, stConstant)

// Each name looked up in another record type is followed by an Integer
// companion (_Src_Ptr) that is kept out of the field lists; the companions are
// carried as they are.
// clang-format off
#define TNPEXObj_FIELDS(F)                                                                                                     \
  F(PrgExpName,          ShortStr, 40,               .Caption = "Exp.Name", .Flags = fdfShown | fdfEditable)                   \
  F(CmpOper,             Enum,     TNVCmpOper,       .Caption = "Compare", .Flags = fdfShown | fdfEditable)                    \
  F(MathOper,            Enum,     TNVMathOper,      .Caption = "Operator", .Flags = fdfShown | fdfEditable,                   \
                                                     .StripPrefix = "mo")                                                      \
  F(LeftBracket,         Boolean,  0,                .Caption = "Left bracket", .Flags = fdfShown | fdfEditable)               \
  F(PrgExpSrcType,       Enum,     TNVPrgExpSrcType, .Caption = "Source", .Flags = fdfShown | fdfEditable)                     \
  F(Value,               LongStr,  0,                .Caption = "Constant", .Flags = fdfShown | fdfEditable)                   \
  F(PrgExpsName,         ShortStr, 40,               .Caption = "Source Expression Set",                                       \
                                                     .Flags = fdfShown | fdfLookup | fdfEditable, .ValuesSourceRecID = NPEPID) \
  F(PrgExpsName_Src_Ptr, Integer,  0,                .Flags = fdfNoList)                                                       \
  F(DeviceName,          ShortStr, 80,               .Caption = "Device Name", .Flags = fdfShown | fdfLookup | fdfEditable,    \
                                                     .ValuesSourceRecID = NVDID)                                               \
  F(DeviceName_Src_Ptr,  Integer,  0,                .Flags = fdfNoList)                                                       \
  F(PropIDStr,           ShortStr, 6,                .Caption = "Property Name", .Flags = fdfShown | fdfLookup | fdfEditable,  \
                                                     .ValuesSourceRecID = NVDRID)                                              \
  F(PropIDStr_Src_Ptr,   Integer,  0,                .Flags = fdfNoList)                                                       \
  F(RightBracket,        Boolean,  0,                .Caption = "Right bracket", .Flags = fdfShown | fdfEditable)
// clang-format on

class TNPEXObj : public TNVObj {
  NV_RECORD_CLASS(TNPEXObj, "NPEX", 231)
  NV_RECORD_FIELDS(TNPEXObj_FIELDS)
};

}  // namespace nv
