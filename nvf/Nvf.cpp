/*
 * Turns the program's arguments into the run of one command and an exit status. RunNvf answers
 * requests for help and version itself, looks the first argument up in kCommands and hands the
 * rest to that command's Run. A TUsageError thrown from there becomes a message with the command's
 * synopsis and status 2. The command list and the help of a single command are printed from the
 * same TCommand entries, so a new command has to be entered in kCommands to be found and listed.
 */
#include "nvf/Nvf.h"

#include <string>
#include <vector>

#include "nvf/Common.h"
#include "support/SafeText.h"

#ifndef NV_VERSION
// Stands in when the build defines no version; a definition must be a string literal, since it is
// printed with %s.
#define NV_VERSION "0"
#endif

namespace nvtool {

namespace {

// Declared ahead because kHelpCommand needs its address, while its body reaches kHelpCommand again
// through kCommands.
int RunHelp(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

const TCommand kHelpCommand = {"help", "Show the help of a command", 
    "usage: nvf help [COMMAND]\n"
    "\n"
    "Without COMMAND, the list of commands; with it, the help of COMMAND, as\n"
    "'nvf COMMAND --help' shows it.\n"
    "\n"
    "Exit status: 0, or 2 for a COMMAND that does not exist.\n",
    RunHelp};

// The subcommands, in the order the help lists them.
const TCommand* const kCommands[] = {&kExportCommand, &kImportCommand, &kConvertCommand, &kCheckCommand, &kReportCommand,
                                      &kArchiveCommand, &kVerifyCommand, &kHelpCommand};

// Compares whole names, case included, and gives nullptr when none matches, which callers must
// test.
const TCommand* FindCommand(const std::string& name) {
  for (const TCommand* c : kCommands)
    if (name == c->Name) return c;
  return nullptr;
}

// Where a command is documented, in the source tree's docs/.
const char* DocsPageOf(const std::string& name) {
  if (name == "archive") return "docs/archiving.md";
  if (name == "verify") return "docs/archiving.md#nvf-verify";
  if (name == "convert") return "docs/command-line.md#nvf-convert";
  if (name == "check") return "docs/command-line.md#nvf-check";
  if (name == "report") return "docs/command-line.md#nvf-report";
  if (name == "export" || name == "import") return "docs/command-line.md#nvf-export-and-nvf-import";
  // A command without a branch above, such as help, gets the general page.
  return "docs/command-line.md";
}

// Every command's help in one layout: its synopsis, its purpose in one line,
// the description, options and exit status of its usage text, and where the
// documentation is.
void PrintCommandHelp(const TCommand& c, std::FILE* f) {
  std::string usage = c.Usage;
  size_t blank = usage.find("\n\n");
  // Cutting at blank + 1 leaves one line break on each side. For "usage: x\n\nText" blank is 8:
  // the synopsis is "usage: x\n" and the rest "\nText", so the format below puts one empty line
  // before and after the summary.
  std::string synopsis = blank == std::string::npos ? usage : usage.substr(0, blank + 1);
  std::string rest = blank == std::string::npos ? std::string() : usage.substr(blank + 1);
  std::fprintf(f, "%s\n%s.\n%s\nDocumentation: %s\n", synopsis.c_str(), c.Summary,
               rest.c_str(), DocsPageOf(c.Name));
}

void PrintMainUsage(std::FILE* f) {
  std::fprintf(f,
               "usage: nvf [--version] [--help] COMMAND [ARGS]\n"
               "\n"
               "Exports, imports and checks Tarvex chromatography data files (.NVF, .ASC).\n"
               "\n"
               "Commands:\n");
  for (const TCommand* c : kCommands) std::fprintf(f, "  %-8s %s\n", c->Name, c->Summary);
  std::fprintf(f,
               "\n"
               "'nvf help COMMAND' or 'nvf COMMAND --help' shows the options of a command.\n"
               "Errors go to standard error as 'nvf: FILE: message (place)'.\n"
               "\n"
               "Exit status: 0 success, 1 when a file failed, 2 for a usage error, 128 + N\n"
               "when signal N ended the run.\n"
               "\n"
               "Documentation: README.md and docs/ in the source tree of nvf.\n");
}

// Arguments after the first are ignored. An unknown name is thrown as TUsageError, which RunNvf
// reports with status 2.
int RunHelp(const std::vector<std::string>& args, std::FILE* out, std::FILE*) {
  if (args.empty()) {
    PrintMainUsage(out);
    return 0;
  }
  const TCommand* c = FindCommand(args[0]);
  if (!c) throw TUsageError{"no command " + args[0]};
  PrintCommandHelp(*c, out);
  return 0;
}

}  // namespace

int RunNvf(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // With argc 0 there is no program name to skip, and the range stays empty instead of starting
  // past its end.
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
    std::fprintf(err, "nvf: '%s' is not a command; see 'nvf --help'\n",
                 nv::SafeText(first, nv::TTextFrom::Mixed).c_str());
    return 2;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Looked for before the command parses anything, so "nvf import --bad --help" prints the help
  // and returns 0. After "--" the words are left to the command.
  for (const std::string& r : rest) {
    if (r == "--") break;
    if (r == "--help" || r == "-h") {
      PrintCommandHelp(*cmd, out);
      return 0;
    }
    if (r == "--version") {
      std::fprintf(out, "nvf %s\n", NV_VERSION);
      return 0;
    }
  }
  int status;
  // Catches usage errors alone; other exceptions pass on to the caller of RunNvf.
  try {
    status = cmd->Run(rest, out, err);
  } catch (const TUsageError& e) {
    // The message, the command's synopsis (its usage up to the first blank
    // line) and where the rest is.
    std::string usage = cmd->Usage;
    size_t blank = usage.find("\n\n");
    // Keeps the line break that ends the synopsis, so that "See" starts a line of its own.
    if (blank != std::string::npos) usage.resize(blank + 1);
    std::fprintf(err, "nvf %s: %s\n%sSee 'nvf %s --help'.\n", cmd->Name, e.Message.c_str(), usage.c_str(), cmd->Name);
    status = 2;
  }
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace nvtool
