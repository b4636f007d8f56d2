// nvf import: data files from their JSON form.
#include "nvf/Common.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"

namespace nvtool {

using namespace nv;

namespace {

int RunImport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TArgs a = ParseArgs(args, {"-o"}, {"--force"});
  bool force = a.Values.count("--force") > 0;
  RequireFiles(a);
  int failed = 0;
  for (const std::string& src : a.Files) {
    if (!Guarded(err, src, [&] {
          std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
          std::vector<std::string> warnings;
          LoadJsonFile(*file, src, &warnings);
          for (const std::string& w : warnings)
            std::fprintf(err, "%s\n", TErrorText{src, "warning: " + w, ""}.Line().c_str());
          WriteOutput(OutputFor(src, a, ".NVF"), force, out,
                      [&](TStream& s) { SaveTree(*file, s, TNVForm::Binary); });
        }))
      ++failed;
  }
  return failed ? 1 : 0;
}

}  // namespace

const TCommand kImportCommand = {"import", "Write data files from their JSON form",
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
    RunImport};

}  // namespace nvtool
