/*
 * Takes a command that writes files from its arguments to its outputs and its closing report.
 * ParseArgs splits options from operands, and PlanOutputs turns the operands into pairs of source
 * and destination, refusing those that clash. LoadSource reads a source into a record tree, and
 * WriteOutput sends a result to a file or to standard output. Errors travel as exceptions that get
 * a file name in ReadSource or InOutput and become one printed line in Guarded. The report reads
 * plan and items by the same index, so the items must come from that very plan.
 */
#include "nvf/Common.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <new>
#include <unistd.h>

#include "nvf/Batch.h"
#include "nvf/Output.h"
#include "nvf/Progress.h"
#include "records/io/NVConvertPlan.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVForms.h"
#include "records/json/NVJson.h"
#include "support/FileUtl.h"
#include "support/SafeFile.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nvtool {

using namespace nv;

// A flag is stored with an empty value, so a flag that was given returns "" here and not the
// fallback; Has is the test for flags.
std::string TArgs::Get(const std::string& option, const std::string& fallback) const {
  auto it = Values.find(option);
  return it == Values.end() ? fallback : it->second;
}

// With -j among valued, the arguments -j2 a.NVF -- -x give the value "2" for -j and the files
// a.NVF and -x.
TArgs ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                const std::vector<std::string>& flags) {
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  TArgs a;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // Only the first "--" ends the options; a second one is an operand like any other text after
    // it.
    if (options && arg == "--") {
      options = false;
      continue;
    }
    // A lone "-" is shorter than 2 and so becomes an operand, which the commands read as standard
    // input.
    if (!options || arg.size() < 2 || arg[0] != '-') {
      a.Files.push_back(arg);
      continue;
    }
    std::string value;
    bool inlineValue = false;
    size_t eq = arg.find('=');
    // Split at the first "=", so --report=a=b.csv has the value a=b.csv. The name is cut back to
    // --report for the lookups below.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    } else if (arg[1] != '-' && arg.size() > 2 && has(valued, arg.substr(0, 2))) {
      value = arg.substr(2);  // -j2
      arg.resize(2);
      inlineValue = true;
    }
    if (has(flags, arg)) {
      // Refused even when the text after "=" is empty, as in --force=.
      if (inlineValue) throw TUsageError{"option " + arg + " takes no value"};
      a.Values[arg] = "";
    } else if (has(valued, arg)) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw TUsageError{"option " + arg + " needs a value"};
        // The next argument is taken whatever it looks like, which lets "-o -" work. Moving i on
        // keeps it from being read again as an operand.
        value = args[++i];
      }
      auto given = a.Values.find(arg);
      // Repeating an option with the same value is accepted (-j2 -j 2); two different values are
      // an error, so neither wins silently.
      if (given != a.Values.end() && given->second != value)
        throw TUsageError{"option " + arg + " given twice: " + given->second + " and " + value};
      a.Values[arg] = value;
    } else {
      throw TUsageError{"unknown option " + arg};
    }
  }
  return a;
}

// ---- reporting --------------------------------------------------------------------------

std::string ErrorLine(const std::string& file, const std::string& message, const TErrorPlace& place) {
  TErrorText t{place.File.empty() ? file : place.File, message, place.Text()};
  return t.Line();
}

void ReportError(std::FILE* err, const std::string& file, const std::string& message, const TErrorPlace& place) {
  std::fprintf(err, "%s\n", ErrorLine(file, message, place).c_str());
}

// Must be called from inside a catch block, because the text is made from the exception being
// handled.
void ReportCurrentError(std::FILE* err, const std::string& file) {
  std::fprintf(err, "%s\n", CurrentErrorText(file).Line().c_str());
}

// Runs work and returns true, or prints one line and returns false for the three kinds of
// exception caught here. Exceptions of other types go on to the caller.
bool Guarded(std::FILE* err, const std::string& file, const std::function<void()>& work, TProgress* progress) {
  auto report = [&] {
    if (progress)
      progress->Print(err, CurrentErrorText(file).Line());
    else
      ReportCurrentError(err, file);
  };
  try {
    work();
    return true;
  } catch (const Exception&) {
    report();
  } catch (const std::bad_alloc&) {
    report();
  } catch (const std::filesystem::filesystem_error&) {
    report();
  }
  return false;
}

// ---- sources and outputs -------------------------------------------------------------------

// Calls piece for each piece of standard input's bytes, to its end.
static void ReadStandardInputPieces(const std::function<void(const char*, size_t)>& piece) {
  // A short read does not end the loop, only one of 0 bytes does. That happens at the end and on
  // an error alike, so ferror is asked afterwards; pieces passed on before the error have already
  // been used.
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) piece(buf, n);
  if (std::ferror(stdin)) {
    EReadError e(SReadError);
    e.SetSysError(errno);
    throw e;
  }
}

std::string ReadStandardInput() {
  std::string bytes;
  ReadStandardInputPieces([&](const char* p, size_t n) { bytes.append(p, n); });
  return bytes;
}

void ReadStandardInput(TMemoryStream& into) {
  ReadStandardInputPieces([&](const char* p, size_t n) { into.WriteBuffer(p, static_cast<int64_t>(n)); });
  // Writing leaves the position behind the last byte; the caller would otherwise read nothing.
  into.SetPosition(0);
}

// read may also write an output. A write or create error from it keeps its empty place, since the
// source's name would blame the wrong file; other errors without a file get name. Rethrowing with
// a bare throw keeps the exception's type and the place just set.
void ReadSource(const std::string& name, TFileProgress* progress, const std::function<void(TStream&)>& read) {
  try {
    TFileStream in(name, fmOpenRead);
    TSourceStream source(in, progress);
    read(source.Stream());
  } catch (EStreamError& e) {
    // The source's errors, not those of an output read writes.
    if (e.Place().File.empty() && !dynamic_cast<EWriteError*>(&e) && !dynamic_cast<EFCreateError*>(&e))
      e.Place().File = name;
    throw;
  } catch (Exception& e) {
    if (e.Place().File.empty()) e.Place().File = name;
    throw;
  }
}

std::vector<std::string> WithoutStandardInput(const std::vector<std::string>& operands, bool& standardInput) {
  std::vector<std::string> paths;
  standardInput = false;
  for (const std::string& f : operands) {
    // A second "-" is an error because standard input can be read to its end only once.
    if (f != "-") paths.push_back(f);
    else if (standardInput) throw TUsageError{"- (standard input) is given twice"};
    else standardInput = true;
  }
  return paths;
}

// At most the first 64 bytes are looked at; shorter or empty input simply gives a shorter view.
TNVForm FormOfInput(const std::string& bytes) { return FormOfBytes(std::string_view(bytes).substr(0, 64)); }

std::unique_ptr<TNVFObj> LoadBytes(const std::string& bytes) {
  std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
  nv::LoadBytes(*file, bytes, FormOfInput(bytes));
  RequireRecords(*file, static_cast<int64_t>(bytes.size()));
  return file;
}

// isatty gives 0 for a file or pipe and also on an error, so only a certain terminal is refused.
bool RefusesFileBytes(std::FILE* out, bool force) { return !force && ::isatty(::fileno(out)) == 1; }

std::string TerminalRefusal(const std::string& what) {
  return "standard output is a terminal: not writing " + what + " to it (redirect it, or use --force)";
}

std::unique_ptr<TNVFObj> LoadSource(const std::string& name, TFileProgress* progress) {
  // Standard input: the form by its first bytes.
  if (name == "-") return LoadBytes(ReadStandardInput());
  std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
  file->SetFileName(name);
  ReadSource(name, progress, [&](TStream& in) {
    // The size is noted before the tree is read. RequireRecords runs inside the callback so that
    // an error it throws gets the source's name from ReadSource.
    const int64_t size = in.GetSize();
    LoadTree(*file, in, FormOfFileName(name));
    RequireRecords(*file, size);
  });
  return file;
}

namespace {

// Standard output as a stream (for "-o -").
class TStdoutStream : public TStream {
 public:
  explicit TStdoutStream(std::FILE* f) : FFile(f) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    size_t n = std::fwrite(buffer, 1, static_cast<size_t>(count), FFile);
    FPos += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return FPos; }
  int64_t GetSize() override { return FPos; }
  void SetSize(int64_t) override {}
  void Flush() {
    // fwrite may only fill a buffer, so a full disk or closed pipe can first show here.
    // WriteOutput therefore flushes before it gives the byte count.
    if (std::fflush(FFile) != 0) throw EWriteError(SWriteError);
  }

 private:
  std::FILE* FFile;
  int64_t FPos = 0;
};

}  // namespace

int64_t WriteOutput(const std::string& dest, bool force, std::FILE* out, const std::function<void(TStream&)>& write) {
  if (dest == "-") {
    TStdoutStream s(out);
    write(s);
    s.Flush();
    return s.GetSize();
  }
  int64_t bytes = 0;
  InOutput(dest, [&] {
    TOutputFile file(dest, force);
    write(file.Stream());
    bytes = file.Stream().GetSize();
    // Last on purpose: when write throws, this is not reached and an unfinished output is not put
    // in place.
    file.Commit();
  });
  return bytes;
}

// Names dest only for errors of writing and creating, as a read error belongs to the source. A
// file already named is kept, so with nested calls the innermost name stays.
void InOutput(const std::string& dest, const std::function<void()>& body) {
  try {
    body();
  } catch (EWriteError& e) {
    if (e.Place().File.empty()) e.Place().File = dest;
    throw;
  } catch (EFCreateError& e) {
    if (e.Place().File.empty()) e.Place().File = dest;
    throw;
  }
}

// A null result has two meanings: no report was asked for (ok is true), or it could not be opened
// (ok is false, the error already printed). Callers must test ok.
std::unique_ptr<TCsvReport> OpenRunReport(const TArgs& a, bool force, std::FILE* err, bool& ok) {
  ok = true;
  if (!a.Has("--report")) return nullptr;
  try {
    return std::make_unique<TCsvReport>(
        a.Get("--report"), force,
        std::vector<std::string>{"source", "output", "status", "message", "bytes in", "bytes out", "ms"});
  } catch (...) {
    std::fprintf(err, "%s\n", CurrentErrorText(a.Get("--report")).Line().c_str());
    ok = false;
    return nullptr;
  }
}

// items[i] and plan[i] must be the same file. Refused sources never became items, so they come
// from their own list, ahead of the others and with zeros for the numbers.
bool WriteRunReport(TCsvReport& report, const std::vector<TErrorText>& refused, const std::vector<TFileItem>& items,
                    const std::vector<TPlannedOutput>& plan, const TFileRun& run, std::FILE* err) {
  for (const TErrorText& e : refused) report.Row({e.File, "", "failed", e.MessageWithPlace(), "0", "0", "0"});
  for (size_t i = 0; i < items.size(); ++i) {
    const TFileItem& item = items[i];
    const char* status = item.Status == TFileStatus::Done     ? "written"
                         : item.Status == TFileStatus::Failed ? "failed"
                                                              : "skipped";
    const std::string message = item.Status == TFileStatus::Pending ? run.NotStartedText()
                                : item.Status == TFileStatus::Done  ? std::string()
                                                                    : item.Error.MessageWithPlace();
    report.Row({item.Name, plan[i].Dest, status, message, std::to_string(item.Bytes), std::to_string(item.BytesOut),
                FormatMilliseconds(item.Ms)});
  }
  return report.CommitReporting(err);
}

std::vector<TFileItem> PlannedItems(const std::vector<TPlannedOutput>& plan) {
  std::vector<TFileItem> items(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    items[i].Name = plan[i].Source;
    items[i].Bytes = plan[i].Bytes;
  }
  return items;
}

std::string WrittenSummary(const std::string& command, const std::vector<TFileItem>& items, const TFileRun& run,
                           int failed, double seconds) {
  // Only finished files count. Two done with 10 bytes in and 8 out each, and one failed, add up to
  // 20 in and 16 out. failed is passed in because refused sources are not among the items.
  int64_t in = 0, out = 0;
  for (const TFileItem& item : items)
    if (item.Status == TFileStatus::Done) {
      in += item.Bytes;
      out += item.BytesOut;
    }
  return command + ": " + std::to_string(TFileRun::Count(items, TFileStatus::Done)) + " written, " +
         std::to_string(failed) + " failed" + run.StopText(items) + "; " + FormatBytes(in) + " in, " +
         FormatBytes(out) + " out, " + FormatDuration(seconds);
}

int64_t PlannedBytes(const std::vector<TPlannedOutput>& plan) {
  int64_t bytes = 0;
  for (const TPlannedOutput& p : plan) bytes += p.Bytes;
  return bytes;
}

bool WritesStandardOutput(const std::vector<TPlannedOutput>& plan) {
  return std::any_of(plan.begin(), plan.end(), [](const TPlannedOutput& p) { return p.Dest == "-"; });
}

// Counts operands before anything is searched. One folder may still hold many files, so
// PlanOutputs tests again with the sources it found.
void RequireFiles(const TArgs& a) {
  if (a.Files.empty()) throw TUsageError{"no FILE given"};
  auto o = a.Values.find("-o");
  if (o != a.Values.end() && o->second == "-" && a.Files.size() > 1)
    throw TUsageError{"-o - writes one file to standard output; " + std::to_string(a.Files.size()) + " given"};
  // PlanOutputs reads an empty -o as none given, so an explicit empty value must stop here.
  if (o != a.Values.end() && o->second.empty()) throw TUsageError{"-o takes a folder, or - for standard output"};
}

// Returns the sources that may be written, each with its destination. Every refusal is printed and
// added to failed, which is not reset here, so the caller must give it a starting value.
std::vector<TPlannedOutput> PlanOutputs(const TArgs& a, const std::string& ext,
                                        const std::function<bool(TNVForm)>& accept, std::FILE* err, int& failed,
                                        std::vector<TErrorText>* refused) {
  auto refuse = [&](const TErrorText& e) {
    std::fprintf(err, "%s\n", e.Line().c_str());
    ++failed;
    if (refused) refused->push_back(e);
  };
  const std::string outDir = a.Get("-o");
  const bool toStdout = outDir == "-";
  // "-": standard input, written to standard output unless -o DIR names a
  // folder (DIR/stdin.EXT).
  bool stdinSource = false;
  std::vector<std::string> paths = WithoutStandardInput(a.Files, stdinSource);
  // "-" is not passed on as the output folder, or it would be taken for a folder of that name.
  TSourceSearch found = FindSources(paths, accept, toStdout ? std::string() : outDir);
  KeepOneFormEach(found);
  if (std::string line = OtherFormsLine(found); !line.empty()) std::fprintf(err, "%s\n", line.c_str());
  // Nothing is read yet: form and size are only filler, and LoadSource tells the form later by the
  // bytes. Added after KeepOneFormEach, so it takes no part in that choice.
  if (stdinSource) found.Sources.insert(found.Sources.begin(), TBatchSource{"-", "stdin", TNVForm::Binary, 0, true});
  for (const TErrorText& e : found.Errors) refuse(e);
  if (toStdout && found.Sources.size() > 1)
    throw TUsageError{"-o - writes one file to standard output; " + std::to_string(found.Sources.size()) + " given"};
  std::vector<TPlannedOutput> plan;
  for (const TBatchSource& s : found.Sources) {
    // With ext ".ASC", a/x.NVF becomes a/x.ASC beside its source. Under -o out it becomes
    // out/x.ASC when Below is x.NVF, and standard input becomes out/stdin.ASC.
    std::string dest = toStdout || (s.Path == "-" && outDir.empty()) ? "-"
                       : outDir.empty()
                           ? ChangeFileExtension(s.Path, ext)
                           : (std::filesystem::path(outDir) / ChangeFileExtension(s.Below, ext)).string();
    plan.push_back({s.Path, dest, s.Bytes});
  }
  // Sources of one output: none of them is written (the library's rule).
  std::vector<TConversion> outputs;
  for (const TPlannedOutput& p : plan) {
    TConversion c;
    c.Source = p.Source;
    c.Dest = p.Dest;
    outputs.push_back(std::move(c));
  }
  RefuseSharedOutputs(outputs);
  // Refusals are marked first and the entries moved afterwards, because outputs[i] and plan[i]
  // match only while both lists are whole.
  std::vector<bool> drop(plan.size(), false);
  for (size_t i = 0; i < plan.size(); ++i) {
    if (outputs[i].Refusal.empty()) continue;
    refuse(TErrorText{plan[i].Source, outputs[i].Refusal, std::string()});
    drop[i] = true;
  }
  std::vector<TPlannedOutput> kept;
  for (size_t i = 0; i < plan.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(plan[i]));
  if (!outDir.empty() && !toStdout) {
    // The folders of the outputs, made when missing.
    for (const TPlannedOutput& p : kept) {
      std::filesystem::path dir = std::filesystem::path(p.Dest).parent_path();
      if (dir.empty()) continue;
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      if (ec) {
        refuse(TErrorText{dir.string(), "cannot make the folder: " + ec.message(), ""});
        // One folder that cannot be made gives up the whole plan, so nothing is written. The break
        // must follow at once, as clearing kept invalidates the loop over it.
        kept.clear();
        break;
      }
    }
  }
  // Standard output has no temporary file, so "-" is left out of the clean-up.
  std::vector<std::string> dests;
  for (const TPlannedOutput& p : kept)
    if (p.Dest != "-") dests.push_back(p.Dest);
  RemoveKilledRunsTemps(dests, err);
  std::fflush(err);
  return kept;
}

void RemoveKilledRunsTemps(const std::vector<std::string>& dests, std::FILE* err) {
  for (const TStaleTemp& t : RemoveStaleTemps(dests))
    std::fprintf(err, "%s\n", TErrorText{t.Dest, StaleTempMessage(t), ""}.Line().c_str());
}

}  // namespace nvtool
