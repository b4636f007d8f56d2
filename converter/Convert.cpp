#include "converter/Convert.h"

#include <cstring>
#include <memory>
#include <new>

#include "records/io/NVConvert.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "support/FileUtl.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nv {

static const char* const kUsage[] = {
    "",
    "Usage: nvf2asc sourcename[.NVF] [destname[.ASC]]",
    "       or",
    "       nvf2asc sourcename.ASC [destname[.NVF]]",
    "",
    "Converts Tarvex data files (.NVF) to human readable,",
    "format in ASCII (eventually ASC to NVF)",
};

std::string DestinationName(const std::string& source, const std::string& dest) {
  // The direction follows the loader's rule, so the output is always the
  // other form of what was read.
  bool ascSource = FormOfFileName(source) == TNVForm::Asc;
  return ChangeFileExtension(dest.empty() ? source : dest, ascSource ? ".NVF" : ".ASC");
}

bool ConvertFile(const std::string& source, const std::string& dest) {
  // The converter has the binary and the text form only; a JSON document is
  // refused by its name before anything is read or written (nvf import
  // makes an .NVF of it).
  if (FormOfFileName(source) == TNVForm::Json)
    throw EConvertError("Cannot convert " + source + ": nvf2asc takes .NVF and .ASC files only");
  std::unique_ptr<TNVFObj> file(TNVFObj::Create(nullptr));
  return ConvertFile(*file, source, DestinationName(source, dest));
}

static void Report(std::FILE* out, const char* className, const std::string& module, const std::string& msg) {
  // A message may quote a file's bytes: none of its control characters
  // reaches the terminal.
  std::string text = SafeText(msg, TTextFrom::Bytes);
  if (!text.empty() && text.back() != '.') text += '.';
  std::fprintf(out, "Exception %s in module %s at %016llX.\n%s\n", className, SafeText(module, TTextFrom::Bytes).c_str(),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(static_cast<bool (*)(const std::string&, const std::string&)>(&ConvertFile))), text.c_str());
}

int RunConverter(int argc, const char* const* argv, std::FILE* out) {
  // Without arguments, and for --help or -h as the only argument, the usage
  // text; every other command line is a conversion, as it always was.
  bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc <= 1 || help) {
    for (const char* line : kUsage) std::fprintf(out, "%s\n", line);
    std::fflush(out);
    return 0;
  }
  std::string module = ExtractFileName(argv[0] ? argv[0] : "nvf2asc");
  std::string source = argv[1];
  std::string dest = argc > 2 ? argv[2] : "";
  int status = 0;
  SetConsoleOut(out);  // the rename warning goes where the rest goes
  try {
    if (!ConvertFile(source, dest)) status = 1;
  } catch (const Exception& e) {
    Report(out, e.ClassName(), module, e.Message());
    status = 1;
  } catch (const std::bad_alloc&) {
    Report(out, "EOutOfMemory", module, "Out of memory");
    status = 1;
  }
  SetConsoleOut(nullptr);
  std::fflush(out);
  return status;
}

}  // namespace nv
