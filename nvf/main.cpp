// nvf: exports, imports, converts and checks Tarvex data files.
#include <cstdio>

#include "nvf/Nvf.h"
#include "nvf/Output.h"
#include "platform/SysUtils.h"

int main(int argc, char** argv) {
  nv::InitDecimalSeparator();
  nvtool::InstallInterruptCleanup();
  return nvtool::RunNvf(argc, argv, stdout, stderr);
}
