/*
 * Reads the options for working on several files at a time and writes CSV reports. A TCsvReport
 * gathers its rows in memory, header first, and writes them to its output file in one go at
 * Commit, so rows added without a Commit are not written.
 */
#include "nvf/Batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <exception>
#include <map>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "nvf/Csv.h"
#include "nvf/Output.h"
#include "records/io/NVConvertPlan.h"
#include "support/FileUtl.h"
#include "support/SafeText.h"

namespace nvtool {

namespace fs = std::filesystem;

unsigned JobsOption(const TArgs& a) {
  // hardware_concurrency may return 0 when the number is unknown.
  if (!a.Has("-j")) return std::max(1u, std::thread::hardware_concurrency());
  const std::string v = a.Get("-j");
  unsigned long n = 0;
  // Six digits at most keep stoul within range; a sign or blank is refused here, and 0 by the
  // check below.
  bool ok = !v.empty() && v.size() <= 6 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (ok) n = std::stoul(v);
  if (!ok || n < 1) throw TUsageError{"-j takes a number of files at a time from 1 on, not " + v};
  return static_cast<unsigned>(n);
}

bool FailFastOption(const TArgs& a) {
  if (a.Has("--fail-fast") && a.Has("--keep-going")) throw TUsageError{"--fail-fast or --keep-going, not both"};
  return a.Has("--fail-fast");
}

TCsvReport::TCsvReport(const std::string& dest, bool replace, const std::vector<std::string>& header)
    : FOut(std::make_unique<TOutputFile>(dest, replace)) {
  Row(header);
}

TCsvReport::~TCsvReport() = default;

// Every cell made safe: a path or message that quotes a file's bytes keeps
// the report valid UTF-8 without control characters.
void TCsvReport::Row(const std::vector<std::string>& cells) {
  std::vector<std::string> safe;
  safe.reserve(cells.size());
  for (const std::string& c : cells) safe.push_back(nv::SafeText(c, nv::TTextFrom::Mixed));
  AppendCsvRecord(FText, safe);
}

void TCsvReport::Commit() {
  FOut->Stream().WriteBuffer(FText.data(), static_cast<int64_t>(FText.size()));
  FOut->Commit();
}

// For callers that need a result instead of an exception: the failure is printed to err with the
// destination's name.
bool TCsvReport::CommitReporting(std::FILE* err) {
  try {
    Commit();
    return true;
  } catch (...) {
    std::fprintf(err, "%s\n", CurrentErrorText(Dest()).Line().c_str());
    return false;
  }
}

const std::string& TCsvReport::Dest() const { return FOut->Dest(); }

std::string FormatMilliseconds(double ms) {
  char buf[32];
  // A negative time is written as 0.000; 12.5 becomes 12.500.
  std::snprintf(buf, sizeof buf, "%.3f", ms < 0 ? 0 : ms);
  return buf;
}

}  // namespace nvtool
