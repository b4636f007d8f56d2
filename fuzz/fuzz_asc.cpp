// libFuzzer target: see CheckAsc in FuzzUtil.h and CheckAscViaJson in
// JsonCheck.h for the properties checked.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzUtil.h"
#include "fuzz/JsonCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nvfuzz::InitEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  for (auto check : {nvfuzz::CheckAsc, nvfuzz::CheckAscViaJson}) {
    nvfuzz::TCheck r = check(input);
    if (!r.Fault.empty()) {
      std::fprintf(stderr, "property violated: %s\n", r.Fault.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
