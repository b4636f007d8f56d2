// nvf: the record library's command-line program (subcommands git-style).
#pragma once

#include <cstdio>

namespace nvtool {

// Runs nvf with its arguments; normal output to out, errors and progress to
// err. Returns the exit status: 0 success, 1 when a file failed, 2 usage.
int RunNvf(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace nvtool
