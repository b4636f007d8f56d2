// The one way an output file is written: into a new temporary file beside
// the destination, renamed over it in one step only when complete. Until
// then the temporary file is registered, so that SIGINT, SIGTERM or SIGHUP
// (see InstallInterruptCleanup) removes it; a failed or abandoned write
// removes it as well; a replaced destination keeps its permission bits; an
// existing destination is replaced only when the caller says so.
//
//   TSafeFile out(name, {.Replace = force});
//   SaveTree(root, out.Stream(), form);
//   out.Commit();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/TempFiles.h"

namespace nv {

// Raised when the destination exists and may not be replaced: "already
// exists; use --force to replace it", the destination as the error's file.
class EOutputExists : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EOutputExists"; }
};

// How the temporary file is named.
enum class TTempNaming : uint8_t {
  Numbered,  // NAME.TMP, or NAME.TMP1, NAME.TMP2 ... when taken (the converter's)
  Hidden,    // .NAME.xxxxxxxx.tmp with eight random letters and digits (NAME
             // cut so that the whole fits in 255 bytes)
};

// True for a name in dest's folder that TTempNaming::Hidden gives a
// temporary file of dest: ".NAME.xxxxxxxx.tmp".
bool IsHiddenTempName(const std::string& dest, const std::string& name);

// Removes the hidden temporary files of the destinations dests (a run's
// outputs) that runs killed outright left behind. A run holds a lock
// (flock) on its hidden temporary file from before its first byte until it
// is renamed, so a file that holds bytes goes once no live run holds it; an
// empty one once it has also not changed for a minute.
// Returns what was removed, in the order of the names.
struct TStaleTemp {
  std::string Dest;  // one of dests
  std::string Name;  // the file removed, in Dest's folder
};
std::vector<TStaleTemp> RemoveStaleTemps(const std::vector<std::string>& dests);
// What a run says of one: "removed a temporary file of an interrupted run (NAME)".
std::string StaleTempMessage(const TStaleTemp& t);

struct TSafeFileOptions {
  bool Replace = true;  // an existing destination may be replaced
  TTempNaming Naming = TTempNaming::Hidden;
  // The destination as open() for writing would take it: a symbolic link
  // is written through (its target replaced, the link kept), a file the
  // user may not write is refused (EFCreateError, EACCES) and kept, and a
  // file that cannot be created is named as the destination, not as the
  // temporary file.
  bool AsOpened = false;
};

class TSafeFile {
 public:
  // Creates the temporary file (through CreateNewFileStream, so tests can
  // hand in a failing stream). Unless Replace, an existing destination is
  // refused here already (EOutputExists). A file that cannot be created
  // raises EFCreateError naming it, with the system's reason.
  TSafeFile(const std::string& dest, const TSafeFileOptions& options);
  // Removes the temporary file unless it was renamed or kept.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  TStream& Stream() { return *FStream; }
  const std::string& Dest() const { return FDest; }
  const std::string& TempName() const { return FTemp; }

  // Flushes and closes the temporary file: a write error (a full disk) is
  // raised here and the temporary file removed. Commit does it too.
  void Close();
  // Close, then the permission bits of a replaced destination and one
  // atomic rename (without Replace: only while no file of that name
  // exists). On failure the temporary file is removed and EOutputExists or
  // EWriteError (with the system's reason) raised, the destination as file.
  void Commit();
  // As Commit, but when only the rename fails the data stays in the
  // temporary file (no longer removed on interruption), the warning line
  // "Error renaming file TEMP to DEST ErID:n" goes to the console and false
  // is returned. The converter's way.
  bool CommitOrKeep();

 private:
  void Discard();
  void Unlock();
  void Create(const TSafeFileOptions& options);
  std::string FDest, FTemp;
  bool FReplace;
  std::unique_ptr<TStream> FStream;
  std::unique_ptr<TTempFileGuard> FGuard;  // removed on interruption until renamed
  int FLockFd = -1;                        // holds the hidden temporary file's lock
};

}  // namespace nv
