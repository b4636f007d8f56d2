#include "support/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <unistd.h>

#include "support/FileUtl.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nv {

namespace {

constexpr char kSuffixChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 8;

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
  std::string s;
  for (size_t i = 0; i < kSuffixLength; ++i) s += kSuffixChars[rng() % 36];
  return s;
}

// The folder part of a path with its "/", or empty.
std::string FolderOf(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// ".NAME." of dest's hidden temporary file, NAME cut where the whole name
// would not fit (a name of 242 bytes or more).
std::string HiddenTempHead(const std::string& dest) {
  std::string name = ExtractFileName(dest);
  const size_t room = kFileNameMax - 2 - kSuffixLength - 4;  // the dots, the suffix and ".tmp"
  name.resize(Utf8CutAt(name, room));
  return "." + name + ".";
}

[[noreturn]] void RaiseExists(const std::string& dest) {
  EOutputExists e("already exists; use --force to replace it");
  e.Place().File = dest;
  throw e;
}

// A hidden temporary file is locked by its writer before its first byte,
// so one that holds bytes and is not locked was left by a run that ended.
// One still empty may be that of a writer between the making of the file
// and its lock: it counts as left once it has not changed for this long.
constexpr int kStaleEmptySeconds = 60;

}  // namespace

std::vector<TStaleTemp> RemoveStaleTemps(const std::vector<std::string>& dests) {
  // The heads of the destinations' temporary names, by folder.
  std::map<std::string, std::map<std::string, const std::string*>> heads;
  for (const std::string& dest : dests) heads[FolderOf(dest)].emplace(HiddenTempHead(dest), &dest);
  std::vector<TStaleTemp> removed;
  const std::string tail = ".tmp";
  for (const auto& [folder, folderHeads] : heads) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) continue;
    std::vector<std::string> names;
    while (const struct dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() <= kSuffixLength + tail.size() || name[0] != '.') continue;
      const std::string head = name.substr(0, name.size() - kSuffixLength - tail.size());
      if (folderHeads.count(head) && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
          name.substr(head.size(), kSuffixLength).find_first_not_of(kSuffixChars) == std::string::npos)
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = folder + name;
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0) continue;
      struct stat held, named;
      const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                         ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                         held.st_dev == named.st_dev &&
                         (held.st_size > 0 || ::time(nullptr) - held.st_ctime >= kStaleEmptySeconds);
      if (stale && ::unlink(path.c_str()) == 0)
        removed.push_back({*folderHeads.at(name.substr(0, name.size() - kSuffixLength - tail.size())), name});
      ::close(fd);
    }
  }
  return removed;
}

std::string StaleTempMessage(const TStaleTemp& t) {
  return "removed the temporary file of an interrupted run (" + t.Name + ")";
}

bool IsHiddenTempName(const std::string& dest, const std::string& name) {
  const std::string head = HiddenTempHead(dest), tail = ".tmp";
  if (name.size() != head.size() + kSuffixLength + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string suffix = name.substr(head.size(), kSuffixLength);
  return suffix.find_first_not_of(kSuffixChars) == std::string::npos;
}

namespace {

// The file a path names once its symbolic links are followed (the path
// itself when it is none; a link that leads nowhere gives the file it would
// create).
std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0) return at;
    target.resize(static_cast<size_t>(n));
    at = target[0] == '/' ? target : FolderOf(at) + target;
  }
  return at;
}

[[noreturn]] void RaiseCannotCreate(const std::string& dest, int err) {
  EFCreateError e(FmtS(SFCreateError, dest));
  e.SetSysError(err);
  e.Place().File = dest;
  throw e;
}

}  // namespace

TSafeFile::TSafeFile(const std::string& dest, const TSafeFileOptions& options)
    : FDest(options.AsOpened ? FollowLinks(dest) : dest), FReplace(options.Replace) {
  if (!FReplace && PathExists(FDest)) RaiseExists(dest);
  if (options.AsOpened) {
    struct stat st;
    if (::stat(FDest.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RaiseCannotCreate(dest, EISDIR);
    if (::access(FDest.c_str(), F_OK) == 0 && ::access(FDest.c_str(), W_OK) != 0) RaiseCannotCreate(dest, errno);
    try {
      Create(options);
    } catch (const EFCreateError& e) {
      RaiseCannotCreate(dest, e.SysError());
    }
    return;
  }
  Create(options);
}

void TSafeFile::Create(const TSafeFileOptions& options) {
  const std::string& dest = FDest;
  // Created and registered as one step for an interruption of this thread.
  TInterruptBlock held;
  for (int n = 0;; ++n) {
    if (options.Naming == TTempNaming::Numbered) {
      FTemp = ChangeFileExtension(dest, n == 0 ? std::string(".TMP") : ".TMP" + IntToText(n));
    } else {
      FTemp = FolderOf(dest) + HiddenTempHead(dest) + RandomSuffix() + ".tmp";
      // Registered before it exists, for the other threads that a signal
      // may reach meanwhile; the random name is nobody else's.
      FGuard = std::make_unique<TTempFileGuard>(FTemp);
    }
    try {
      // An existing file is never opened, emptied or deleted.
      FStream = CreateNewFileStream(FTemp);
      break;
    } catch (const EFCreateError&) {
      FGuard.reset();
      if (!PathExists(FTemp) || n >= 999) throw;
    }
  }
  if (!FGuard) FGuard = std::make_unique<TTempFileGuard>(FTemp);
  // Held while the file is written: a later run that finds it (RemoveStaleTemps)
  // leaves it alone. It is taken before the first byte is written.
  if (options.Naming == TTempNaming::Hidden) {
    FLockFd = ::open(FTemp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (FLockFd >= 0) ::flock(FLockFd, LOCK_EX | LOCK_NB);
  }
}

TSafeFile::~TSafeFile() {
  Discard();
  Unlock();
}

void TSafeFile::Unlock() {
  if (FLockFd >= 0) ::close(FLockFd);
  FLockFd = -1;
}

void TSafeFile::Discard() {
  FStream.reset();
  if (FGuard) {
    FGuard.reset();
    DeleteFile(FTemp);
  }
}

void TSafeFile::Close() {
  if (!FStream) return;
  try {
    if (auto* fs = dynamic_cast<TFileStream*>(FStream.get())) fs->Close();
    FStream.reset();
  } catch (...) {
    Discard();
    throw;
  }
}

void TSafeFile::Commit() {
  Close();
  if (!FGuard) return;  // already committed
  int rc;
  if (FReplace) {
    // A replaced destination keeps its permission bits. (Without replace
    // there is none: the rename below fails where one appeared.)
    CopyFileMode(FDest, FTemp);
    rc = std::rename(FTemp.c_str(), FDest.c_str());
  } else {
    // A file that appeared under the name meanwhile is never replaced.
    rc = ::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FDest.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without that rename: a hard link fails the same way.
      rc = ::link(FTemp.c_str(), FDest.c_str());
      if (rc == 0) ::unlink(FTemp.c_str());
    }
  }
  if (rc != 0) {
    int err = errno;
    Discard();
    if (!FReplace && err == EEXIST) RaiseExists(FDest);
    EWriteError e("cannot rename the temporary file " + FTemp + " into place");
    e.SetSysError(err);
    e.Place().File = FDest;
    throw e;
  }
  FGuard.reset();
  Unlock();
}

bool TSafeFile::CommitOrKeep() {
  Close();
  if (!FGuard) return true;
  CopyFileMode(FDest, FTemp);
  // On failure the data stays in the temporary file (kept even when
  // interrupted now) and the warning names both files.
  FGuard.reset();
  return RenameFileReport(FTemp, FDest);
}

}  // namespace nv
