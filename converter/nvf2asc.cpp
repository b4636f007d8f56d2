// nvf2asc: converts Tarvex data files between binary (.NVF) and text (.ASC).
#include <cstdio>
#include <cstdlib>

#include "converter/Convert.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

#if defined(__SANITIZE_ADDRESS__)
#define NV_EXIT_THROUGH_DESTRUCTORS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_EXIT_THROUGH_DESTRUCTORS 1
#endif
#endif

int main(int argc, char** argv) {
  // The decimal separator is read from the regional settings when a number
  // first needs it.
  nv::InstallInterruptCleanup();
  int status = nv::RunConverter(argc, argv, stdout);
#ifndef NV_EXIT_THROUGH_DESTRUCTORS
  // Every file is closed and the output is flushed: the program ends without
  // taking down the record classes' tables one by one. (Sanitizer builds end
  // normally so that the leak check runs.)
  std::fflush(nullptr);
  std::_Exit(status);
#endif
  return status;
}
