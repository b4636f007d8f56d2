// Record identifiers and the string types that record classes share.
#pragma once

#include "records/core/NVFieldDecl.h"
#include "support/TextUtl.h"

namespace nv {

// Identifiers as descriptor texts name them ("NVADID"), one per record type.
#define NV_RECORD_TYPE(Id, Cls, Unit) inline constexpr TRecID Id##ID = MakeRecID(#Id);
#include "records/types/NVRecordTypes.def"
#undef NV_RECORD_TYPE

inline constexpr TRecID NVGID = MakeRecID("NVG");  // named by NVI; no class has it

// Shared string types (String[n]) are declared in the field tables by their
// n; the names are kept here for reference:
//   TSampleName, TUserName, TBaseLineName, TFilterName = String[20]
//   TPeakGroupName = String[12], TPeakName = String[40], TSampleDesc = String[60]
//   TDeviceName = String[80], TModuleAddrStr, TModulePropIDStr = String[6]

}  // namespace nv
