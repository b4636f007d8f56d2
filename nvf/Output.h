// Output files of nvf: the library's safe output (support/SafeFile.h), with
// hidden temporary names beside the destination; an existing file is
// replaced only when the user asked for it (--force).
#pragma once

#include <string>

#include "support/SafeFile.h"

namespace nvtool {

using nv::EOutputExists;

class TOutputFile : public nv::TSafeFile {
 public:
  // Unless replace, an existing dest is refused here already ("FILE already
  // exists; use --force to replace it").
  TOutputFile(const std::string& dest, bool replace)
      : TSafeFile(dest, {.Replace = replace, .Naming = nv::TTempNaming::Hidden}) {}
};

}  // namespace nvtool
