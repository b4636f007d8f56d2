// Runs the nvf program in-process for the tests, capturing what it prints,
// and reads what it writes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "nvf/Nvf.h"
#include "records/tables/NVTables.h"
#include "tests/TestUtil.h"

namespace nvtest {

using TNvfRun = ProgramRun;

// Runs nvf with args (without the program name).
inline TNvfRun Nvf(const std::vector<std::string>& args) { return RunProgram(nvtool::RunNvf, "nvf", args); }

// The lines of text, without their line breaks.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Standard error of a run without its summary line, the last one, which
// starts with "COMMAND: " (such as "nvf export: 2 written, 0 failed; ...");
// "<no summary line> ..." when there is none, so that a comparison fails.
inline std::string BeforeSummary(const std::string& err, const std::string& command,
                                 std::string* summary = nullptr) {
  const size_t end = err.size() && err.back() == '\n' ? err.size() - 1 : err.size();
  const size_t start = err.rfind('\n', end ? end - 1 : 0);
  const size_t at = start == std::string::npos || end == 0 ? 0 : start + 1;
  if (end == 0 || err.compare(at, command.size() + 2, command + ": ") != 0) return "<no summary line> " + err;
  if (summary) *summary = err.substr(at, end - at);
  return err.substr(0, at);
}

// The records of an RFC 4180 text, as the library reads them back.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) { return nv::ParseCsv(text); }

}  // namespace nvtest
