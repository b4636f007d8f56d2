#include "nvf/Nvf.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "nvf/Csv.h"
#include "nvf/Output.h"
#include "platform/Classes.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "records/types/NVFObju.h"
#include "support/FileUtl.h"

#ifndef NV_VERSION
#define NV_VERSION "0"
#endif

namespace nvtool {

using namespace nv;

namespace {

// ---- the command line ------------------------------------------------------------------

// A usage error: the message is printed with the command's usage, exit 2.
struct TUsageError {
  std::string Message;
};

struct TCommand {
  const char* Name;
  const char* Summary;
  const char* Usage;  // the whole help text after the "usage:" line
  int (*Run)(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
};

int RunExport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
int RunImport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
int RunHelp(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

const TCommand kCommands[] = {
    {"export", "Write data files as lossless JSON or as CSV tables",
     "usage: nvf export --to json|csv [-o DIR] [--force] FILE...\n"
     "\n"
     "Reads each FILE (.NVF, or its .ASC text form; .json for --to csv) and writes\n"
     "  --to json   one JSON document per file: FILE with the extension .json, every\n"
     "              value exact, texts as UTF-8; NVF -> JSON -> NVF gives the same bytes\n"
     "  --to csv    one table per record type (peaks.csv, samples.csv, ...), one row per\n"
     "              record with the file, record path and sample it came from; the\n"
     "              tables of all FILEs go into the same CSV files\n"
     "\n"
     "Options:\n"
     "  --to FORM   json or csv\n"
     "  -o DIR      write into DIR (default: beside each FILE for json, the current\n"
     "              folder for csv); -o - writes JSON to standard output\n"
     "  --force     replace outputs that exist (never done without it)\n",
     RunExport},
    {"import", "Write data files from their JSON form",
     "usage: nvf import [-o DIR] [--force] FILE.json...\n"
     "\n"
     "Reads each JSON document that nvf export --to json wrote (or that was edited\n"
     "since), checks every record and value, and writes FILE.NVF through a temporary\n"
     "file that replaces nothing until it is complete.\n"
     "\n"
     "Options:\n"
     "  -o DIR      write into DIR (default: beside each FILE); -o - writes to\n"
     "              standard output\n"
     "  --force     replace outputs that exist (never done without it)\n",
     RunImport},
    {"help", "Show the help of a command", "usage: nvf help [COMMAND]\n", RunHelp},
};

const TCommand* FindCommand(const std::string& name) {
  for (const TCommand& c : kCommands)
    if (name == c.Name) return &c;
  return nullptr;
}

void PrintMainUsage(std::FILE* f) {
  std::fprintf(f,
               "usage: nvf [--version] [--help] COMMAND [ARGS]\n"
               "\n"
               "Exports, imports and checks Tarvex chromatography data files (.NVF, .ASC).\n"
               "\n"
               "Commands:\n");
  for (const TCommand& c : kCommands) std::fprintf(f, "  %-8s %s\n", c.Name, c.Summary);
  std::fprintf(f,
               "\n"
               "'nvf help COMMAND' or 'nvf COMMAND --help' shows the options of a command.\n"
               "Errors go to standard error as 'nvf: FILE: message'. Exit status: 0 success,\n"
               "1 when a file failed, 2 for a usage error.\n");
}

// Options and operands of a command. Options take their value from the next
// argument or after "="; "--" ends the options.
struct TArgs {
  std::map<std::string, std::string> Values;  // option -> value ("" for flags)
  std::vector<std::string> Files;
};

TArgs ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                const std::vector<std::string>& flags) {
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  TArgs a;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (!options || arg.size() < 2 || arg[0] != '-') {
      a.Files.push_back(arg);
      continue;
    }
    std::string value;
    bool inlineValue = false;
    size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
    if (has(flags, arg)) {
      if (inlineValue) throw TUsageError{"option " + arg + " takes no value"};
      a.Values[arg] = "";
    } else if (has(valued, arg)) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw TUsageError{"option " + arg + " needs a value"};
        value = args[++i];
      }
      a.Values[arg] = value;
    } else {
      throw TUsageError{"unknown option " + arg};
    }
  }
  return a;
}

// ---- reporting --------------------------------------------------------------------------

// "nvf: FILE: message (offset 12, record NVA "Std 1")": one line, the file
// the error names when it names one.
void ReportError(std::FILE* err, const std::string& file, const std::string& message, const TErrorPlace& place) {
  std::string where = place.File.empty() ? file : place.File;
  std::string line = "nvf: " + where + ": " + message;
  std::string at = place.Text();
  if (!at.empty()) line += " (" + at + ")";
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  std::fprintf(err, "%s\n", line.c_str());
}

// Runs one file's work; an error is reported and counted, the run goes on.
bool Guarded(std::FILE* err, const std::string& file, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const EJsonError& e) {
    // Its message names the place already.
    TErrorPlace fileOnly;
    fileOnly.File = e.Place().File;
    ReportError(err, file, e.Message(), fileOnly);
  } catch (const Exception& e) {
    ReportError(err, file, e.Message(), e.Place());
  } catch (const std::bad_alloc&) {
    ReportError(err, file, "out of memory", TErrorPlace{});
  } catch (const std::filesystem::filesystem_error& e) {
    ReportError(err, file, e.code().message(), TErrorPlace{});
  }
  return false;
}

// ---- sources and outputs -------------------------------------------------------------------

enum class TSourceForm { Nvf, Asc, Json };

TSourceForm SourceForm(const std::string& name) {
  std::string ext = UpperExtension(name);
  if (ext == ".ASC") return TSourceForm::Asc;
  if (ext == ".JSON") return TSourceForm::Json;
  return TSourceForm::Nvf;
}

std::string ReadWholeFile(const std::string& name) {
  TFileStream in(name, fmOpenRead);
  std::string text(static_cast<size_t>(in.GetSize()), '\0');
  in.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

std::unique_ptr<TNVFObj> LoadSource(const std::string& name) {
  std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
  if (SourceForm(name) == TSourceForm::Json) {
    std::string text = ReadWholeFile(name);
    LoadJson(*file, text);
    file->SetFileName(name);
  } else {
    LoadFromFile(*file, name);
  }
  return file;
}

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
    if (std::fflush(FFile) != 0) throw EWriteError(SWriteError);
  }

 private:
  std::FILE* FFile;
  int64_t FPos = 0;
};

// Writes one output through write(stream): to standard output for "-",
// else into a new temporary file renamed over dest when complete.
void WriteOutput(const std::string& dest, bool force, std::FILE* out, const std::function<void(TStream&)>& write) {
  if (dest == "-") {
    TStdoutStream s(out);
    write(s);
    s.Flush();
    return;
  }
  TOutputFile file(dest, force);
  write(file.Stream());
  file.Commit();
}

std::string OutputFor(const std::string& source, const TArgs& a, const std::string& ext) {
  auto o = a.Values.find("-o");
  if (o != a.Values.end() && o->second == "-") return "-";
  return OutputName(source, o == a.Values.end() ? std::string() : o->second, ext);
}

void RequireFiles(const TArgs& a) {
  if (a.Files.empty()) throw TUsageError{"no FILE given"};
  auto o = a.Values.find("-o");
  if (o != a.Values.end() && o->second == "-" && a.Files.size() > 1)
    throw TUsageError{"-o - writes one file to standard output; " + std::to_string(a.Files.size()) + " given"};
  if (o != a.Values.end() && o->second != "-" && !std::filesystem::is_directory(o->second))
    throw TUsageError{"-o " + o->second + ": no such folder"};
}

// ---- export -------------------------------------------------------------------------------

// The CSV tables of one run: one output file per table, each with one
// header row, rows appended file after file.
class TCsvTables {
 public:
  TCsvTables(std::string dir, bool force) : FDir(std::move(dir)), FForce(force) {}

  // Adds the rows of one loaded file (all or none of them).
  void Add(TNVObj& root, const std::string& file) {
    std::map<std::string, std::string> pending;
    std::map<std::string, const TTableLayout*> layouts;
    ForEachTableRow(root, file, [&](const TTableLayout& l, std::vector<std::string>& cells) {
      layouts[l.Name] = &l;
      AppendCsvRecord(pending[l.Name], cells);
    });
    for (auto& [name, rows] : pending) {
      TTable& t = Table(name, *layouts[name]);
      t.Out->Stream().WriteBuffer(rows.data(), static_cast<int64_t>(rows.size()));
    }
  }

  // Renames every table into place; false when one failed (reported).
  bool Commit(std::FILE* err) {
    bool ok = true;
    for (auto& [name, t] : FTables) ok &= Guarded(err, t.Out->Dest(), [&] { t.Out->Commit(); });
    return ok;
  }

 private:
  struct TTable {
    std::unique_ptr<TOutputFile> Out;
  };
  TTable& Table(const std::string& name, const TTableLayout& l) {
    auto it = FTables.find(name);
    if (it != FTables.end()) return it->second;
    std::string dest = (std::filesystem::path(FDir.empty() ? "." : FDir) / (name + ".csv")).string();
    TTable t{std::make_unique<TOutputFile>(dest, FForce)};
    std::vector<std::string> header;
    for (const TTableColumn& c : l.Columns) header.push_back(c.Header);
    std::string text;
    AppendCsvRecord(text, header);
    t.Out->Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    return FTables.emplace(name, std::move(t)).first->second;
  }

  std::string FDir;
  bool FForce;
  std::map<std::string, TTable> FTables;
};

int RunExport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"--to", "-o"}, {"--force"});
  auto to = a.Values.find("--to");
  if (to == a.Values.end()) throw TUsageError{"--to json or --to csv is required"};
  bool force = a.Values.count("--force") > 0;
  RequireFiles(a);
  int failed = 0;
  if (to->second == "json") {
    for (const std::string& src : a.Files) {
      if (!Guarded(err, src, [&] {
            if (SourceForm(src) == TSourceForm::Json) throw EConvertError("is JSON already");
            std::unique_ptr<TNVFObj> file = LoadSource(src);
            WriteOutput(OutputFor(src, a, ".json"), force, out, [&](TStream& s) { SaveJson(*file, s); });
          }))
        ++failed;
    }
  } else if (to->second == "csv") {
    auto o = a.Values.find("-o");
    if (o != a.Values.end() && o->second == "-") throw TUsageError{"--to csv writes files; -o - is for JSON"};
    TCsvTables tables(o == a.Values.end() ? std::string() : o->second, force);
    for (const std::string& src : a.Files) {
      if (!Guarded(err, src, [&] {
            std::unique_ptr<TNVFObj> file = LoadSource(src);
            tables.Add(*file, src);
          }))
        ++failed;
    }
    if (!tables.Commit(err)) ++failed;
  } else {
    throw TUsageError{"--to takes json or csv, not " + to->second};
  }
  return failed ? 1 : 0;
}

// ---- import -------------------------------------------------------------------------------

int RunImport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"-o"}, {"--force"});
  bool force = a.Values.count("--force") > 0;
  RequireFiles(a);
  int failed = 0;
  for (const std::string& src : a.Files) {
    if (!Guarded(err, src, [&] {
          std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
          std::string text = ReadWholeFile(src);
          LoadJson(*file, text);
          WriteOutput(OutputFor(src, a, ".NVF"), force, out,
                      [&](TStream& s) { SaveTree(*file, s, TNVForm::Binary); });
        }))
      ++failed;
  }
  return failed ? 1 : 0;
}

// ---- help ---------------------------------------------------------------------------------

int RunHelp(const std::vector<std::string>& args, std::FILE* out, std::FILE*) {
  if (args.empty()) {
    PrintMainUsage(out);
    return 0;
  }
  const TCommand* c = FindCommand(args[0]);
  if (!c) throw TUsageError{"no command " + args[0]};
  std::fputs(c->Usage, out);
  return 0;
}

}  // namespace

int RunNvf(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) {
    PrintMainUsage(err);
    return 2;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    PrintMainUsage(out);
    return 0;
  }
  if (first == "--version") {
    std::fprintf(out, "nvf %s\n", NV_VERSION);
    return 0;
  }
  const TCommand* cmd = FindCommand(first);
  if (!cmd) {
    std::fprintf(err, "nvf: '%s' is not a command; see 'nvf --help'\n", first.c_str());
    return 2;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& r : rest) {
    if (r == "--") break;
    if (r == "--help" || r == "-h") {
      std::fputs(cmd->Usage, out);
      return 0;
    }
  }
  int status;
  try {
    status = cmd->Run(rest, out, err);
  } catch (const TUsageError& e) {
    std::fprintf(err, "nvf %s: %s\n\n%s", cmd->Name, e.Message.c_str(), cmd->Usage);
    status = 2;
  }
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace nvtool
