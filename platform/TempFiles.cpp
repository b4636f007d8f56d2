#include "platform/TempFiles.h"

#include <atomic>
#include <csignal>
#include <cstring>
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
std::mutex gTakeLock;

void OnSignal(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (gUsed[i].load()) ::unlink(gNames[i]);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

TTempFileGuard::TTempFileGuard(const std::string& name) {
  if (name.size() >= kNameMax) return;
  std::lock_guard<std::mutex> guard(gTakeLock);
  for (int i = 0; i < kSlots; ++i)
    if (!gUsed[i].load()) {
      std::memcpy(gNames[i], name.c_str(), name.size() + 1);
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

TInterruptBlock::~TInterruptBlock() { ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(FOld), nullptr); }

void InstallInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
  });
}

bool CopyFileMode(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  return ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

}  // namespace nv
