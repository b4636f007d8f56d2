// The data files of an archive: the sources that PATH operands (files and
// folders) give, one form of each file, and the parallel run over them that
// the commands working through a whole archive and the archive database
// share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/archive/NVErrorText.h"
#include "records/io/NVConvertPlan.h"
#include "records/io/NVTreeIO.h"

namespace nv {

// All bytes of the file name (EFOpenError / EReadError naming it).
std::string ReadWholeFile(const std::string& name);

// A source file that a PATH operand gave.
struct TBatchSource {
  std::string Path;   // as found: the operand, or operand/below/name
  std::string Below;  // its path below the operand's folder ("sub/a.NVF"), or its file name
  TNVForm Form = TNVForm::Binary;  // as FormOfFileName gives it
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

// Whether a .json file is a data file's document: "nvf-json" in its first
// 4,096 bytes, not some other JSON a folder holds (package.json). A file
// that cannot be read counts as one (its error is the reader's).
bool IsDataDocument(const std::string& path);

// The sources under paths: a file operand as it is (whatever its extension),
// in a folder operand every data file (IsDataFileName) below it whose form
// accept takes, sorted by path; a .json there only when IsDataDocument. Symbolic links are followed, a folder is
// searched once however many links lead to it; a link that leads nowhere,
// or loops back to a folder it stands in, is an error. A file given twice
// is taken once. The folder skip (when not empty; the outputs' folder) is
// not searched.
TSourceSearch FindSources(const std::vector<std::string>& paths, const std::function<bool(TNVForm)>& accept,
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

// Calls work(i) for i = 0, 1, ... count - 1 on up to jobs threads (at most
// kMaxJobs; the calling thread alone for one job), each thread taking the next item when
// done with its last. Once stop() is true no further item is started.
// An exception of work ends the run and is raised again here.
inline constexpr unsigned kMaxJobs = 256;
void RunParallel(size_t count, unsigned jobs, const std::function<bool()>& stop,
                 const std::function<void(size_t)>& work);

}  // namespace nv
