// nvf2asc: converts Tarvex data files between binary (.NVF) and text (.ASC).
#include <cstdio>

#include "converter/Convert.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

int main(int argc, char** argv) {
  nv::InitDecimalSeparator();
  nv::InstallInterruptCleanup();
  return nv::RunConverter(argc, argv, stdout);
}
