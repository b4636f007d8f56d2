// One run at a time on an output that a run updates in place (a bag, an
// archive database): a lock (flock) on the lock file ".NAME.lock" beside the
// output, held for the whole run. Beside it, the lock outlasts the renames of
// the output's folder and is never part of what the output holds.
//
// The lock file is there only while a run holds it: the run that ends
// removes it, and so does SIGINT, SIGTERM or SIGHUP (see
// InstallInterruptCleanup). One that a killed run left is taken over by the
// next run. A run that finds the lock held waits for it, up to a limit.
//
//   TRunLock lock(bag, TLockMode::Exclusive, 60000, [&] { /* say it waits */ });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

namespace nv {

// How long a run waits for another one's lock by default.
inline constexpr int kRunLockWaitMs = 60000;

// Another run holds the lock, and did not let it go in time: the message of
// InUseMessage, the output as the error's file.
NV_EXCEPTION_CLASS(EInUse, Exception)

// "is in use by another run (waited 60 s for it); try again when it has
// ended": what a run says of an output that another one holds.
std::string InUseMessage(int waitedMs);
// "is in use by another run; waiting for it to end (up to 60 s)": what a
// run says once when it starts to wait.
std::string WaitingMessage(int waitMs);

enum class TLockMode : uint8_t {
  Exclusive,  // a run that changes the output
  Shared,     // a run that only reads it: many at once, none beside a change
};

class TRunLock {
 public:
  // Takes the lock of output, waiting up to waitMs for the run that holds
  // it; waiting (when set) is called once when the lock is not free at
  // once. Raises EInUse when the wait ends without the lock, EFCreateError
  // (with the system's reason) when the lock file cannot be made. A shared
  // lock of an output in a folder this user cannot write to is taken
  // without a lock file (no run of this user changes it there): Held() is
  // false.
  TRunLock(const std::string& output, TLockMode mode, int waitMs, const std::function<void()>& waiting = nullptr);
  // Removes the lock file (unless another reader still holds it) and lets
  // the lock go.
  ~TRunLock();
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;

  bool Held() const { return FFd >= 0; }

  // Removes what killed runs left beside the output: each entry of its
  // folder for which match(name, isFolder) is true (a link is no folder and
  // is removed itself), a folder with all it holds. Only under an exclusive
  // lock, so no live run's files are taken. Returns the names removed.
  std::vector<std::string> RemoveLeftovers(const std::function<bool(const std::string&, bool)>& match);
  const std::string& FileName() const { return FFile; }

  // The lock file of output: ".NAME.lock" in its folder (a trailing "/"
  // of a folder's name aside).
  static std::string FileOf(const std::string& output);

 private:
  std::string FFile;
  TLockMode FMode;
  int FFd = -1;
  std::unique_ptr<TTempFileGuard> FGuard;  // removed on interruption
};

}  // namespace nv
