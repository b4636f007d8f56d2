// Record identifiers and the enumeration and string types that record
// classes share.
#pragma once

#include "records/core/NVFieldDecl.h"
#include "support/TextUtl.h"

namespace nv {

// Identifiers as descriptor texts name them ("NVADID").
inline constexpr TRecID AAAID = MakeRecID("AAA");
inline constexpr TRecID AAPGID = MakeRecID("AAPG");
inline constexpr TRecID AAPLID = MakeRecID("AAPL");
inline constexpr TRecID LNGID = MakeRecID("LNG");
inline constexpr TRecID LNGTID = MakeRecID("LNGT");
inline constexpr TRecID NPACID = MakeRecID("NPAC");
inline constexpr TRecID NPAPID = MakeRecID("NPAP");
inline constexpr TRecID NPASID = MakeRecID("NPAS");
inline constexpr TRecID NPAVID = MakeRecID("NPAV");
inline constexpr TRecID NPEPID = MakeRecID("NPEP");
inline constexpr TRecID NPESID = MakeRecID("NPES");
inline constexpr TRecID NPEXID = MakeRecID("NPEX");
inline constexpr TRecID NPRGID = MakeRecID("NPRG");
inline constexpr TRecID NPRSID = MakeRecID("NPRS");
inline constexpr TRecID NPSSID = MakeRecID("NPSS");
inline constexpr TRecID NPSTID = MakeRecID("NPST");
inline constexpr TRecID NVAID = MakeRecID("NVA");
inline constexpr TRecID NVADID = MakeRecID("NVAD");
inline constexpr TRecID NVAFID = MakeRecID("NVAF");
inline constexpr TRecID NVBID = MakeRecID("NVB");
inline constexpr TRecID NVBDID = MakeRecID("NVBD");
inline constexpr TRecID NVBRID = MakeRecID("NVBR");
inline constexpr TRecID NVDID = MakeRecID("NVD");
inline constexpr TRecID NVDPID = MakeRecID("NVDP");
inline constexpr TRecID NVDRID = MakeRecID("NVDR");
inline constexpr TRecID NVEID = MakeRecID("NVE");
inline constexpr TRecID NVGID = MakeRecID("NVG");  // named by NVI; no class has it
inline constexpr TRecID NVIID = MakeRecID("NVI");
inline constexpr TRecID NVLID = MakeRecID("NVL");
inline constexpr TRecID NVMID = MakeRecID("NVM");
inline constexpr TRecID NVMFID = MakeRecID("NVMF");
inline constexpr TRecID NVNID = MakeRecID("NVN");
inline constexpr TRecID NVNDID = MakeRecID("NVND");
inline constexpr TRecID NVOID = MakeRecID("NVO");
inline constexpr TRecID NVOFID = MakeRecID("NVOF");
inline constexpr TRecID NVORID = MakeRecID("NVOR");
inline constexpr TRecID NVPID = MakeRecID("NVP");
inline constexpr TRecID NVPRID = MakeRecID("NVPR");
inline constexpr TRecID NVSQID = MakeRecID("NVSQ");
inline constexpr TRecID NVSRID = MakeRecID("NVSR");
inline constexpr TRecID NVTID = MakeRecID("NVT");
inline constexpr TRecID NVTEID = MakeRecID("NVTE");
inline constexpr TRecID NVUID = MakeRecID("NVU");
inline constexpr TRecID NVURID = MakeRecID("NVUR");
inline constexpr TRecID NVVID = MakeRecID("NVV");
inline constexpr TRecID NVVLID = MakeRecID("NVVL");
inline constexpr TRecID NVVOID = MakeRecID("NVVO");
inline constexpr TRecID NVXID = MakeRecID("NVX");
inline constexpr TRecID NVXRID = MakeRecID("NVXR");

// Shared string types (String[n]) are declared in the field tables by their
// n; the names are kept here for reference:
//   TSampleName, TUserName, TBaseLineName, TFilterName = String[20]
//   TPeakGroupName = String[12], TPeakName = String[40], TSampleDesc = String[60]
//   TDeviceName = String[80], TModuleAddrStr, TModulePropIDStr = String[6]

}  // namespace nv
