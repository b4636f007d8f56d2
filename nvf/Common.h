// What the subcommands of nvf share: the command table's entries, option
// parsing, the one-line error report, loading a source of any form and
// writing an output safely.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "records/types/NVFObju.h"

namespace nvtool {

// A usage error: the message is printed with the command's usage, exit 2.
struct TUsageError {
  std::string Message;
};

// A subcommand: its name, one line for the command list, its help text
// (starting with "usage: nvf NAME ...") and what runs it.
struct TCommand {
  const char* Name;
  const char* Summary;
  const char* Usage;
  int (*Run)(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
};

extern const TCommand kExportCommand;
extern const TCommand kImportCommand;
extern const TCommand kConvertCommand;
extern const TCommand kCheckCommand;
extern const TCommand kReportCommand;
extern const TCommand kArchiveCommand;
extern const TCommand kVerifyCommand;

// Options and operands of a command. Options take their value from the next
// argument, after "=" (--to=json) or, for a one-letter option, right after
// it (-j2); "--" ends the options.
struct TArgs {
  std::map<std::string, std::string> Values;  // option -> value ("" for flags)
  std::vector<std::string> Files;
  bool Has(const std::string& option) const { return Values.count(option) > 0; }
  // The option's value, or fallback when it was not given.
  std::string Get(const std::string& option, const std::string& fallback = std::string()) const;
};
TArgs ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                const std::vector<std::string>& flags);

// "nvf: FILE: message (place)", control characters shown as '?'; the file
// the error names (place.File) when it names one.
std::string ErrorLine(const std::string& file, const std::string& message, const nv::TErrorPlace& place);
// That line on err.
void ReportError(std::FILE* err, const std::string& file, const std::string& message, const nv::TErrorPlace& place);
// The one-line report of the error being handled (call inside a catch).
void ReportCurrentError(std::FILE* err, const std::string& file);
// The error being handled (call inside a catch), as ReportCurrentError
// would print it: the file it names, its message and its place. Any
// exception is taken, so a worker thread never ends with one.
struct TErrorText {
  std::string File, Message, Place;
  // "nvf: FILE: message (place)"
  std::string Line() const;
  // "message (place)"
  std::string MessageWithPlace() const;
};
TErrorText CurrentErrorText(const std::string& file);
// Runs one file's work; an error is reported and false returned, so that
// the run goes on with the next file.
bool Guarded(std::FILE* err, const std::string& file, const std::function<void()>& work);

enum class TSourceForm { Nvf, Asc, Json };
// By extension, letter case ignored: .ASC, .json, anything else binary.
TSourceForm SourceForm(const std::string& name);
std::string ReadWholeFile(const std::string& name);
// Loads a data file of any form.
std::unique_ptr<nv::TNVFObj> LoadSource(const std::string& name);

// Writes one output through write(stream): to out for "-", else into a new
// temporary file beside dest, renamed over it when complete (dest is
// replaced only with force).
void WriteOutput(const std::string& dest, bool force, std::FILE* out, const std::function<void(nv::TStream&)>& write);
// The output of source with extension ext: "-", into -o DIR, or beside it.
std::string OutputFor(const std::string& source, const TArgs& a, const std::string& ext);
// At least one FILE; "-o -" with one file only; -o an existing folder.
void RequireFiles(const TArgs& a);

}  // namespace nvtool
