#include "nvf/Common.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "nvf/Output.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "support/FileUtl.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nvtool {

using namespace nv;

std::string TArgs::Get(const std::string& option, const std::string& fallback) const {
  auto it = Values.find(option);
  return it == Values.end() ? fallback : it->second;
}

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
    } else if (arg[1] != '-' && arg.size() > 2 && has(valued, arg.substr(0, 2))) {
      value = arg.substr(2);  // -j2
      arg.resize(2);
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

std::string ErrorLine(const std::string& file, const std::string& message, const TErrorPlace& place) {
  TErrorText t{place.File.empty() ? file : place.File, message, place.Text()};
  return t.Line();
}

void ReportError(std::FILE* err, const std::string& file, const std::string& message, const TErrorPlace& place) {
  std::fprintf(err, "%s\n", ErrorLine(file, message, place).c_str());
}

std::string TErrorText::MessageWithPlace() const {
  return SafeText(Place.empty() ? Message : Message + " (" + Place + ")", TTextFrom::Mixed);
}

std::string TErrorText::Line() const { return SafeText("nvf: " + File + ": ", TTextFrom::Mixed) + MessageWithPlace(); }

TErrorText CurrentErrorText(const std::string& file) {
  auto text = [&](const std::string& message, const TErrorPlace& place) {
    return TErrorText{place.File.empty() ? file : place.File, message, place.Text()};
  };
  try {
    throw;
  } catch (const EJsonError& e) {
    // Its message names the place already.
    TErrorPlace fileOnly;
    fileOnly.File = e.Place().File;
    return text(e.Message(), fileOnly);
  } catch (const Exception& e) {
    return text(e.Message(), e.Place());
  } catch (const std::bad_alloc&) {
    return text("out of memory", TErrorPlace{});
  } catch (const std::filesystem::filesystem_error& e) {
    return text(e.code().message(), TErrorPlace{});
  } catch (const std::exception& e) {
    return text(e.what(), TErrorPlace{});
  } catch (...) {
    return text("unknown error", TErrorPlace{});
  }
}

void ReportCurrentError(std::FILE* err, const std::string& file) {
  std::fprintf(err, "%s\n", CurrentErrorText(file).Line().c_str());
}

bool Guarded(std::FILE* err, const std::string& file, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const Exception&) {
    ReportCurrentError(err, file);
  } catch (const std::bad_alloc&) {
    ReportCurrentError(err, file);
  } catch (const std::filesystem::filesystem_error&) {
    ReportCurrentError(err, file);
  }
  return false;
}

// ---- sources and outputs -------------------------------------------------------------------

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
    LoadJsonFile(*file, name);
  } else {
    LoadFromFile(*file, name);
  }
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
    if (std::fflush(FFile) != 0) throw EWriteError(SWriteError);
  }

 private:
  std::FILE* FFile;
  int64_t FPos = 0;
};

}  // namespace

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

}  // namespace nvtool
