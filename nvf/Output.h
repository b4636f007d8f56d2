// Output files of nvf: written into a new temporary file beside the
// destination and renamed over it only when complete; an existing file is
// replaced only when the user asked for it; an interrupted run leaves no
// temporary file behind.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Classes.h"
#include "platform/TempFiles.h"

namespace nvtool {

// Raised when an output exists and may not be replaced.
class EOutputExists : public nv::Exception {
 public:
  using nv::Exception::Exception;
  const char* ClassName() const override { return "EOutputExists"; }
};

class TOutputFile {
 public:
  // Creates the temporary file beside dest. Unless replace, an existing
  // dest is refused here already ("FILE already exists; use --force to
  // replace it").
  TOutputFile(const std::string& dest, bool replace);
  // Removes the temporary file when Commit was not reached.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  nv::TStream& Stream() { return *FStream; }
  const std::string& Dest() const { return FDest; }
  // The temporary file (for a writer that opens it by name, such as SQLite).
  const std::string& Temp() const { return FTemp; }
  // Flushes, closes and renames over the destination (without replace: only
  // when no file of that name appeared meanwhile).
  void Commit();

 private:
  std::string FDest, FTemp;
  bool FReplace;
  std::unique_ptr<nv::TFileStream> FStream;
  std::optional<nv::TTempFileGuard> FGuard;  // removed on interruption until renamed
  bool FDone = false;
};

// The output name for source: its name with the extension replaced by ext
// (".json"), in outDir when that is not empty, else beside the source.
std::string OutputName(const std::string& source, const std::string& outDir, const std::string& ext);

}  // namespace nvtool
