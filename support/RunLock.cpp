#include "support/RunLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nv {

namespace {

// The same file: the descriptor's and the name's (not followed when a link).
bool SameFile(int fd, const std::string& name) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string InUseMessage(int waitedMs) {
  return "is in use by another run (waited " + std::to_string(waitedMs / 1000) +
         " s for it); try again when it has ended";
}

std::string WaitingMessage(int waitMs) {
  return "is in use by another run; waiting for it to end (up to " + std::to_string(waitMs / 1000) + " s)";
}

std::string TRunLock::FileOf(const std::string& output) {
  std::filesystem::path p = std::filesystem::absolute(output).lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  return (p.parent_path() / ("." + p.filename().string() + ".lock")).string();
}

TRunLock::TRunLock(const std::string& output, TLockMode mode, int waitMs, const std::function<void()>& waiting)
    : FFile(FileOf(output)), FMode(mode) {
  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::milliseconds(5);
  bool told = false;
  for (;;) {
    {
      // Locked and registered as one step for an interruption of this thread.
      TInterruptBlock held;
      // Read-only: a lock needs no more, so another user's file will do.
      int fd = ::open(FFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      // A reader where no lock file can be made (a folder it cannot write
      // to): nothing of this user's is changed there.
      if (fd < 0 && mode == TLockMode::Shared) return;
      if (fd < 0) {
        int err = errno;
        EFCreateError e("cannot make its lock file " + std::filesystem::path(FFile).filename().string());
        e.Place().File = output;
        e.SetSysError(err);
        throw e;
      }
      int rc;
      do {
        rc = ::flock(fd, (mode == TLockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
      } while (rc != 0 && errno == EINTR);
      if (rc == 0 && SameFile(fd, FFile)) {
        FFd = fd;
        // A reader leaves the file to the others that read.
        if (mode == TLockMode::Exclusive) FGuard = std::make_unique<TTempFileGuard>(FFile);
        return;
      }
      ::close(fd);
      // Locked, but the run before removed that file meanwhile: the next
      // one is made.
      if (rc == 0) continue;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::milliseconds(waitMs)) {
      EInUse e(InUseMessage(waitMs));
      e.Place().File = output;
      throw e;
    }
    if (!told && waiting) waiting();
    told = true;
    std::this_thread::sleep_for(std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::milliseconds(waitMs) - waited)));
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

std::vector<std::string> TRunLock::RemoveLeftovers(const std::function<bool(const std::string&, bool)>& match) {
  namespace fs = std::filesystem;
  std::vector<std::string> removed;
  if (!Held() || FMode != TLockMode::Exclusive) return removed;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(FFile).parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code tec;
    const bool folder = fs::is_directory(it->symlink_status(tec));
    const std::string name = it->path().filename().string();
    if (!tec && match(name, folder)) removed.push_back(name);
  }
  std::sort(removed.begin(), removed.end());
  std::erase_if(removed, [&](const std::string& name) {
    fs::remove_all(fs::path(FFile).parent_path() / name, ec);
    return static_cast<bool>(ec);
  });
  return removed;
}

TRunLock::~TRunLock() {
  if (FFd < 0) return;
  // The last run removes the file: a writer always, a reader when no other
  // reader holds it.
  if (FMode == TLockMode::Exclusive || ::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
    TInterruptBlock held;
    if (SameFile(FFd, FFile)) ::unlink(FFile.c_str());
    FGuard.reset();
  }
  ::close(FFd);
}

}  // namespace nv
