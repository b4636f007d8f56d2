// What an archivist must know of one data file, found without writing
// anything: whether it loads, bytes the loader ignores, whether the library's
// own binary save gives the file's bytes back, and values that the ASC form
// cannot carry exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SysUtils.h"

namespace nvtool {

struct TCheckFinding {
  // A short stable name of the kind of finding: "load-error", "trailing-bytes",
  // "save-differs", "asc-float-digits", "asc-line-break", "asc-block-keyword",
  // "asc-line-length" ...
  std::string Kind;
  std::string Message;  // one line, for a person
  nv::TErrorPlace Place;  // where in the file (offset or line, record path)
  bool Failure = false;   // the file does not load (everything else is a finding)
};

struct TCheckResult {
  bool Loaded = false;
  int64_t Bytes = 0;  // size of the file
  std::vector<TCheckFinding> Findings;
};

// Checks the file at path (binary, ASC or JSON by its extension). Never
// throws for a fault of the file; every fault is a finding.
TCheckResult CheckFile(const std::string& path);

}  // namespace nvtool
