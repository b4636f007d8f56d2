// Temporary output files that an interrupted run must not leave behind.
//
// A save registers its temporary file while it writes it and unregisters it
// once the file was renamed into place or removed. When the process gets
// SIGINT, SIGTERM or SIGHUP (after InstallInterruptCleanup), every file still
// registered is removed (registered folders after the files, with all they
// hold) and the process ends by that signal, so its exit status is 130, 143
// or 129 as for any program killed by it.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

// What an interruption removes of a registered name: the file, or the
// folder with everything in it (a folder being filled, renamed into place
// when complete).
enum class TTempKind { File, Tree };

// A registration: removes nothing itself; unregisters when it goes.
class TTempFileGuard {
 public:
  TTempFileGuard() = default;
  explicit TTempFileGuard(const std::string& name, TTempKind kind = TTempKind::File);
  ~TTempFileGuard() { Release(); }
  TTempFileGuard(const TTempFileGuard&) = delete;
  TTempFileGuard& operator=(const TTempFileGuard&) = delete;
  // From now on an interruption leaves the file alone.
  void Release();

 private:
  int FSlot = -1;
};

// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it
// lives (they arrive when it goes): a file can then be created and
// registered without a window in which an interruption would leave it.
class TInterruptBlock {
 public:
  TInterruptBlock();
  ~TInterruptBlock();
  TInterruptBlock(const TInterruptBlock&) = delete;
  TInterruptBlock& operator=(const TInterruptBlock&) = delete;

 private:
  unsigned char FOld[128];  // the thread's signal mask before (a sigset_t)
};

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (once per process).
// WhereDefault leaves a signal that already has a handler to it (a library
// inside a program that handles its signals, such as Python's SIGINT).
enum class TInterruptSignals : uint8_t { All, WhereDefault };
void InstallInterruptCleanup(TInterruptSignals which = TInterruptSignals::All);

// While one lives (one at a time), the first SIGINT, SIGTERM or SIGHUP is
// only noted: a run that goes through many files starts no further one,
// finishes its reports and then ends (Signal() tells which came). A second
// signal acts at once (temporary files removed, the process ended by it).
// A signal noted and not taken back by Finish ends the process when the
// deferral goes.
class TInterruptDeferral {
 public:
  TInterruptDeferral();
  ~TInterruptDeferral();
  TInterruptDeferral(const TInterruptDeferral&) = delete;
  TInterruptDeferral& operator=(const TInterruptDeferral&) = delete;
  // The signal noted, or 0.
  int Signal() const;
  // The run has handled the signal (and ends with its exit status itself).
  void Finish();
};

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string SignalName(int sig);

// Text that an interruption ending the process writes to the descriptor fd
// first (such as what erases a progress line drawn on a terminal); text
// must stay valid while it is set. nullptr: nothing.
void SetInterruptText(int fd, const char* text);

// Gives to the file `to` the permission bits of the file `from` when that
// exists (a replaced destination keeps its mode); false when it could not.
bool CopyFileMode(const std::string& from, const std::string& to);

}  // namespace nv
