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

namespace nvtool {

class TOutputFile;

// A source file that a PATH operand gave.
struct TBatchSource {
  std::string Path;   // as found: the operand, or operand/below/name
  std::string Below;  // its path below the operand's folder ("sub/a.NVF"), or its file name
  TSourceForm Form = TSourceForm::Nvf;
  int64_t Bytes = 0;
  bool Named = false;  // the operand itself, not a file found in a folder
};

struct TSourceSearch {
  std::vector<TBatchSource> Sources;
  // Operands that are not there, folders that could not be read.
  std::vector<TErrorText> Errors;
  // Files found in a folder that are passed over for the same file in
  // another form beside them (KeepOneFormEach).
  std::vector<std::string> OtherForms;
};

// True for the extensions of data files: .NVF, .ASC and .json, letter case
// ignored.
bool IsDataFileName(const std::string& name);

// The sources under paths: a file operand as it is (whatever its extension),
// in a folder operand every data file (IsDataFileName) below it whose form
// accept takes, sorted by path. Symbolic links are followed, a folder is
// searched once however many links lead to it; a link that leads nowhere,
// or loops back to a folder it stands in, is an error. A file given twice
// is taken once. The folder skip (when not empty; the outputs' folder) is
// not searched.
TSourceSearch FindSources(const std::vector<std::string>& paths, const std::function<bool(TSourceForm)>& accept,
                          const std::string& skip = std::string());

// One file in several forms in one folder (x.NVF, x.ASC, x.json, letter
// case aside) is one file: of those a folder gave, the binary form is kept,
// else the JSON, else the text form; the others go to OtherForms. Files
// named as operands are kept as they are.
void KeepOneFormEach(TSourceSearch& found);
// The line that tells a run's OtherForms, once: "nvf: N files are passed
// over for the same file in another form beside them (FILE, ...): ...".
// Empty when there are none.
std::string OtherFormsLine(const TSourceSearch& found);

// A key that is the same for two names of one file as far as the names
// tell: absolute, normalized, letter case ignored (a folder on a file system
// that ignores case holds only one of a.NVF and a.nvf).
std::string FileKey(const std::string& path);

// -j N: a number from 1 on; without it the number of cores.
unsigned JobsOption(const TArgs& a);
// --fail-fast (true) or --keep-going (false, the default); not both.
bool FailFastOption(const TArgs& a);

// Calls work(i) for i = 0, 1, ... count - 1 on up to jobs threads (at most
// kMaxJobs; the calling thread alone for one job), each thread taking the next item when
// done with its last. Once stop() is true no further item is started.
// An exception of work ends the run and is raised again here.
inline constexpr unsigned kMaxJobs = 256;
void RunParallel(size_t count, unsigned jobs, const std::function<bool()>& stop,
                 const std::function<void(size_t)>& work);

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
