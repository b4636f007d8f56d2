// nvf check: how the findings of one file make its status.
#pragma once

#include "nvf/CheckFile.h"

namespace nvtool {

enum class TCheckStatus { Ok, Findings, Failed };

// Failed when the file did not load or a finding is a failure (with strict,
// any finding), Findings when there are others, else Ok.
TCheckStatus CheckStatus(const TCheckResult& r, bool strict);
// "ok", "findings", "failed"
const char* CheckStatusName(TCheckStatus s);

}  // namespace nvtool
