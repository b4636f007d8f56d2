// libFuzzer target: see CheckJson and CheckBinaryViaJson in JsonCheck.h for
// the properties checked. Each input is tried as a JSON text and as a binary
// file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/JsonCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nvfuzz::InitEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  for (auto check : {nvfuzz::CheckJson, nvfuzz::CheckBinaryViaJson}) {
    nvfuzz::TCheck r = check(input);
    if (!r.Fault.empty()) {
      std::fprintf(stderr, "property violated: %s\n", r.Fault.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
