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
#include "platform/TempFiles.h"
#include "records/archive/NVErrorText.h"
#include "records/archive/NVFileRun.h"
#include "records/archive/NVSources.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"

namespace nvtool {

class TProgress;
class TFileProgress;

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
// The message of e as nvf prints it, and the error being handled as one
// line: the library's (records/archive/NVErrorText.h).
using nv::CurrentErrorText;
using nv::ExceptionMessage;
using nv::TErrorText;
// The one-line report of the error being handled (call inside a catch).
void ReportCurrentError(std::FILE* err, const std::string& file);
// Runs one file's work; an error is reported and false returned, so that
// the run goes on with the next file. With progress, the report goes
// through it (the progress line cleared first).
bool Guarded(std::FILE* err, const std::string& file, const std::function<void()>& work,
             TProgress* progress = nullptr);

// The form of a source by its name, and its bytes: the library's
// (records/io/NVTreeIO.h, records/archive/NVSources.h).
using nv::FormOfFileName;
using nv::ReadWholeFile;
using nv::TNVForm;
// All of standard input.
std::string ReadStandardInput();
// The same into a memory stream (its bytes in blocks, without the copies of
// a growing text), at its start.
void ReadStandardInput(nv::TMemoryStream& into);
// The operands without "-" (standard input), and whether it was among them;
// a usage error when it is given twice (it can be read once).
std::vector<std::string> WithoutStandardInput(const std::vector<std::string>& operands, bool& standardInput);
// The form of bytes without a name (standard input): FormOfBytes of their
// first 64 bytes.
TNVForm FormOfInput(const std::string& bytes);
// A data file from bytes in memory, its form told by its first bytes; one
// that holds no records fails (ENoRecords).
std::unique_ptr<nv::TNVFObj> LoadBytes(const std::string& bytes);
// Whether standard output out is a terminal that a file's bytes must not go
// to without --force (escape sequences in its texts would reach it), and
// what is said then: "standard output is a terminal: not writing WHAT to it
// (redirect it, or use --force)".
bool RefusesFileBytes(std::FILE* out, bool force);
std::string TerminalRefusal(const std::string& what);
// Opens the file name and calls read with the stream it is read through
// (counted on progress while a progress line is drawn); an error that names
// no file names this one.
void ReadSource(const std::string& name, TFileProgress* progress, const std::function<void(nv::TStream&)>& read);
// Loads a data file of any form (read through ReadSource); "-" reads
// standard input, its form told by its first bytes. A file that holds no
// records fails (ENoRecords).
std::unique_ptr<nv::TNVFObj> LoadSource(const std::string& name, TFileProgress* progress = nullptr);

// Writes one output through write(stream): to out for "-", else into a new
// temporary file beside dest, renamed over it when complete (dest is
// replaced only with force). Returns the bytes written.
int64_t WriteOutput(const std::string& dest, bool force, std::FILE* out, const std::function<void(nv::TStream&)>& write);
// Runs body, which writes the output dest: a write error (a full disk) or
// a file that cannot be created, when it names no file, names dest.
void InOutput(const std::string& dest, const std::function<void()>& body);
// A source of export, import or report and its output.
struct TPlannedOutput {
  std::string Source, Dest;
  int64_t Bytes = 0;  // the source's size (0 for standard input)
};
// The sum of the sources' sizes.
int64_t PlannedBytes(const std::vector<TPlannedOutput>& plan);
// Whether an output goes to standard output ("-").
bool WritesStandardOutput(const std::vector<TPlannedOutput>& plan);
// The sources that the FILE operands give (a folder: every data file below
// it whose form accept takes) with their outputs of extension ext: "-" for
// -o -, in -o DIR (made when missing) at the source's place below its
// operand, or beside the source. Before anything is written, operands that
// are not there and sources of one output (both, naming each other) are
// reported on err and counted in failed; the rest is returned.
// The errors told are given in refused too, when it is not null.
std::vector<TPlannedOutput> PlanOutputs(const TArgs& a, const std::string& ext,
                                        const std::function<bool(TNVForm)>& accept, std::FILE* err, int& failed,
                                        std::vector<TErrorText>* refused = nullptr);
// Removes the temporary files that runs killed outright left beside the
// outputs dests (RemoveStaleTemps), a line on err for each.
void RemoveKilledRunsTemps(const std::vector<std::string>& dests, std::FILE* err);
using nv::SignalName;
class TCsvReport;
// --report FILE: the CSV report of a run that writes an output per file,
// one row per file (source, output, status, message, bytes in, bytes out,
// ms), made before the run; nullptr without --report. A report that cannot
// be made is told on err and ok set false.
std::unique_ptr<TCsvReport> OpenRunReport(const TArgs& a, bool force, std::FILE* err, bool& ok);
// Its rows, the files refused before the run first ("failed"), then each of
// the run's files ("written", "failed", "skipped" for one not started), and
// the report put in place; false (told on err) when it could not be.
bool WriteRunReport(TCsvReport& report, const std::vector<TErrorText>& refused,
                    const std::vector<nv::TFileItem>& items, const std::vector<TPlannedOutput>& plan,
                    const nv::TFileRun& run, std::FILE* err);
// The run over a plan's sources (nv::TFileRun): an item per source, named
// by it, with its size.
std::vector<nv::TFileItem> PlannedItems(const std::vector<TPlannedOutput>& plan);
// The summary line of a run that writes an output per file:
// "nvf export: 2 written, 1 failed, 3 not started, interrupted by SIGINT;
// 16 KiB in, 20 KiB out, 0.1 s". failed counts the files that failed before
// the run (operands not there, sources of one output) as well.
std::string WrittenSummary(const std::string& command, const std::vector<nv::TFileItem>& items,
                           const nv::TFileRun& run, int failed, double seconds);

// At least one FILE; "-o -" with one file only.
void RequireFiles(const TArgs& a);

}  // namespace nvtool
