#include "nvf/Nvf.h"

#include <string>
#include <vector>

#include "nvf/Common.h"
#include "support/SafeText.h"

#ifndef NV_VERSION
#define NV_VERSION "0"
#endif

namespace nvtool {

namespace {

int RunHelp(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

const TCommand kHelpCommand = {"help", "Show the help of a command", "usage: nvf help [COMMAND]\n", RunHelp};

// The subcommands, in the order the help lists them.
const TCommand* const kCommands[] = {&kExportCommand, &kImportCommand, &kConvertCommand, &kCheckCommand, &kReportCommand,
                                      &kArchiveCommand, &kVerifyCommand, &kHelpCommand};

const TCommand* FindCommand(const std::string& name) {
  for (const TCommand* c : kCommands)
    if (name == c->Name) return c;
  return nullptr;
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
               "Errors go to standard error as 'nvf: FILE: message'. Exit status: 0 success,\n"
               "1 when a file failed, 2 for a usage error.\n");
}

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
    std::fprintf(err, "nvf: '%s' is not a command; see 'nvf --help'\n",
                 nv::SafeText(first, nv::TTextFrom::Mixed).c_str());
    return 2;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& r : rest) {
    if (r == "--") break;
    if (r == "--help" || r == "-h") {
      std::fputs(cmd->Usage, out);
      return 0;
    }
    if (r == "--version") {
      std::fprintf(out, "nvf %s\n", NV_VERSION);
      return 0;
    }
  }
  int status;
  try {
    status = cmd->Run(rest, out, err);
  } catch (const TUsageError& e) {
    // The message, the command's synopsis (its usage up to the first blank
    // line) and where the rest is.
    std::string usage = cmd->Usage;
    size_t blank = usage.find("\n\n");
    if (blank != std::string::npos) usage.resize(blank + 1);
    std::fprintf(err, "nvf %s: %s\n%sSee 'nvf %s --help'.\n", cmd->Name, e.Message.c_str(), usage.c_str(), cmd->Name);
    status = 2;
  }
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace nvtool
