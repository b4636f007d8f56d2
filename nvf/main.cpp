// nvf: exports, imports, converts and checks Tarvex data files.
#include <cstdio>

#include "nvf/Nvf.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

int main(int argc, char** argv) {
  nv::InitDecimalSeparator();
  nv::InstallInterruptCleanup();
  return nvtool::RunNvf(argc, argv, stdout, stderr);
}
