/*
 * Keeps a fixed table of temporary file and folder names and removes those still registered when
 * SIGINT, SIGTERM or SIGHUP arrives. TTempFileGuard takes and frees slots in normal code, and
 * OnSignal reads them through atomics. While a TInterruptDeferral is in force the first signal is
 * only noted in gPending; its destructor raises that signal again unless Finish has cleared it.
 */
#include "platform/TempFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nv {

namespace {

// Fixed slots that the signal handler reads without locking or allocating.
constexpr int kSlots = 512;
constexpr size_t kNameMax = 4096;
char gNames[kSlots][kNameMax];
std::atomic<bool> gUsed[kSlots];
std::atomic<bool> gTree[kSlots];
std::mutex gTakeLock;
std::atomic<bool> gDefer{false};
std::atomic<int> gPending{0};
std::atomic<const char*> gText{nullptr};
std::atomic<int> gTextFd{-1};

// Removes the entry name in the folder dirFd, a folder with everything in it,
// with calls that a signal handler may make (no allocation, no locks).
// Entries that other threads add meanwhile are met by the next pass.
constexpr int kTreeDepthMax = 48;
void RemoveEntry(int dirFd, const char* name, int depth) {
  if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return;
  if (depth >= kTreeDepthMax) return;
  for (int pass = 0; pass < 8; ++pass) {
    // O_NOFOLLOW keeps the walk inside the tree: a symbolic link is never entered.
    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buf[2048];
    for (;;) {
      ssize_t n = ::getdents64(fd, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
        at += e->d_reclen;
        const char* child = e->d_name;
        if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0))) continue;
        RemoveEntry(fd, child, depth + 1);
      }
    }
    ::close(fd);
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) return;
  }
}

void OnSignal(int sig) {
  // Deferred: the first signal is only noted, for the run to end in order.
  int none = 0;
  // The exchange succeeds only while gPending is 0. After a noted SIGINT, a second signal finds it
  // non-zero and goes on to clean up and end the process.
  if (gDefer.load() && gPending.compare_exchange_strong(none, sig)) return;
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].load() && !gTree[i].load()) ::unlink(gNames[i]);
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].load() && gTree[i].load()) RemoveEntry(AT_FDCWD, gNames[i], 0);
  if (const char* text = gText.load()) {
    int fd = gTextFd.load();
    [[maybe_unused]] ssize_t written = ::write(fd, text, std::strlen(text));
  }
  // With the default action back, the raise ends the process by the signal itself, so a parent
  // sees that cause.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

TTempFileGuard::TTempFileGuard(const std::string& name, TTempKind kind) {
  // The name and its closing zero must fit, so 4095 bytes is the longest; a longer name, or a full
  // table, gets no slot.
  if (name.size() >= kNameMax) return;
  std::lock_guard<std::mutex> guard(gTakeLock);
  for (int i = 0; i < kSlots; ++i)
    if (!gUsed[i].load()) {
      std::memcpy(gNames[i], name.c_str(), name.size() + 1);
      gTree[i].store(kind == TTempKind::Tree);
      // Set last, so that a handler seeing the flag finds the name and kind already complete.
      gUsed[i].store(true);
      FSlot = i;
      return;
    }
}

void TTempFileGuard::Release() {
  if (FSlot >= 0) gUsed[FSlot].store(false);
  FSlot = -1;
}

static_assert(sizeof(sigset_t) <= 128, "signal mask larger than its room");

TInterruptBlock::TInterruptBlock() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
  ::pthread_sigmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(FOld));
}

// Puts back the saved mask instead of unblocking the three signals, so nested blocks work.
TInterruptBlock::~TInterruptBlock() { ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(FOld), nullptr); }

void InstallInterruptCleanup(TInterruptSignals which) {
  static std::once_flag once;
  std::call_once(once, [which] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction now;
      // Leaves a signal alone that is ignored or already handled, such as SIGHUP under nohup.
      if (which == TInterruptSignals::WhereDefault &&
          (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL))
        continue;
      std::signal(sig, OnSignal);
    }
  });
}

TInterruptDeferral::TInterruptDeferral() {
  gPending.store(0);
  gDefer.store(true);
}

TInterruptDeferral::~TInterruptDeferral() {
  // Must come before the raise, or OnSignal would merely note the signal again.
  gDefer.store(false);
  // A signal noted but not acted on ends the process now, as it would have.
  if (int sig = gPending.exchange(0)) std::raise(sig);
}

int TInterruptDeferral::Signal() const { return gPending.load(); }

void TInterruptDeferral::Finish() { gPending.store(0); }

std::string SignalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "signal " + std::to_string(sig);
}

void SetInterruptText(int fd, const char* text) {
  // A signal landing between these stores finds no text, not the old text with the new descriptor.
  // Only the pointer is kept, so the text must outlive its use.
  gText.store(nullptr);
  gTextFd.store(fd);
  gText.store(text);
}

bool CopyFileMode(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  return ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

}  // namespace nv
