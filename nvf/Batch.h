// What the commands that work through a whole archive share (nvf convert,
// nvf check): the sources under the PATH operands, the options -j and
// --keep-going / --fail-fast, the parallel run over a work queue and the CSV
// report of one row per file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "nvf/Common.h"
#include "records/archive/NVSources.h"

namespace nvtool {

class TOutputFile;

// The sources under PATH operands, one form of each file and the parallel
// run: the library's (records/archive/NVSources.h).
using nv::FileKey;
using nv::FindSources;
using nv::IsDataFileName;
using nv::KeepOneFormEach;
using nv::kMaxJobs;
using nv::OtherFormsLine;
using nv::RunParallel;
using nv::TBatchSource;
using nv::TSourceSearch;

// -j N: a number from 1 on; without it the number of cores.
unsigned JobsOption(const TArgs& a);
// --fail-fast (true) or --keep-going (false, the default); not both.
bool FailFastOption(const TArgs& a);

// A CSV report (RFC 4180) of one row per file, written through a temporary
// file and put in place by Commit. An existing file is refused when the
// object is made, unless replace.
class TCsvReport {
 public:
  TCsvReport(const std::string& dest, bool replace, const std::vector<std::string>& header);
  ~TCsvReport();
  void Row(const std::vector<std::string>& cells);
  void Commit();
  // Commit; a failure is reported on err as one line and false returned.
  bool CommitReporting(std::FILE* err);
  const std::string& Dest() const;

 private:
  std::unique_ptr<TOutputFile> FOut;
  std::string FText;
};

// Milliseconds as the reports give them: "12.345".
std::string FormatMilliseconds(double ms);

}  // namespace nvtool
