#include "platform/SysUtils.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ClockReads.h"

namespace nv {

std::string TErrorPlace::Text() const {
  std::string s;
  auto add = [&](const std::string& part) {
    if (!s.empty()) s += ", ";
    s += part;
  };
  if (Offset >= 0) {
    // Byte offsets in hexadecimal, as a hex dump shows them: "offset 0x1A2B".
    char offset[32];
    std::snprintf(offset, sizeof offset, "offset 0x%llX", static_cast<unsigned long long>(Offset));
    add(offset);
  }
  if (Line > 0) add("line " + std::to_string(Line));
  if (!RecordPath.empty()) add("record " + RecordPath);
  return s;
}


const char* const SFOpenError = "Cannot open file %s";
const char* const SFCreateError = "Cannot create file %s";
const char* const SReadError = "Stream read error";
const char* const SWriteError = "Stream write error";
const char* const SInvalidFloat = "'%s' is not a valid floating point value";
const char* const SInvalidName = "''%s'' is not a valid component name";
const char* const SDuplicateName = "A component named %s already exists";
const char* const SAssignError = "Cannot assign a %s to a %s";

std::string SysErrorMessage(int err) {
  char buf[256];
  // The GNU strerror_r returns its text, which may not be in buf.
  return ::strerror_r(err, buf, sizeof buf);
}

std::string FmtS(const std::string& pattern, const std::string& arg) {
  std::string r;
  size_t p = pattern.find("%s");
  if (p == std::string::npos) return pattern;
  r.reserve(pattern.size() + arg.size());
  r.append(pattern, 0, p);
  r += arg;
  r.append(pattern, p + 2, std::string::npos);
  return r;
}

std::string FmtS2(const std::string& pattern, const std::string& a, const std::string& b) {
  std::string first = FmtS(pattern, a);
  // The second placeholder lies after the first argument's text.
  size_t start = pattern.find("%s");
  if (start == std::string::npos) return first;
  size_t p = first.find("%s", start + a.size());
  if (p == std::string::npos) return first;
  return first.substr(0, p) + b + first.substr(p + 2);
}

// ---- Clock ------------------------------------------------------------------

static TClockFunc& ClockSlot() {
  static TClockFunc clock;
  return clock;
}

void SetClock(TClockFunc clock) { ClockSlot() = std::move(clock); }

static bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeap(y)) ? 29 : days[m - 1];
}

bool TryEncodeDateTime(int y, int mo, int d, int h, int mi, int s, TDateTime& out) {
  if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return false;
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
  // Day number from 0001-01-01, then shifted to the 1899-12-30 epoch.
  long days = 0;
  int yy = y - 1;
  days = static_cast<long>(yy) * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int m = 1; m < mo; ++m) days += DaysInMonth(y, m);
  days += d - 1;
  const long epoch = 693593;  // days from 0001-01-01 to 1899-12-30
  out = static_cast<double>(days - epoch) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  return true;
}

static bool TryEncodeLocal(const TLocalTime& t, TDateTime& out) {
  return TryEncodeDateTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, out);
}

// The system clock's local time. Every record created stamps its times, so a
// large tree asks for the time millions of times; calls within one second
// share the broken-down time and its encoding, which each thread keeps for
// the last second it converted.
namespace {
struct TSystemSecond {
  time_t Secs = 0;
  bool Valid = false;
  TLocalTime Local{};  // MSec is left 0
  bool Encodes = false;
  TDateTime Encoded = 0;  // the whole second, when Encodes
};
}  // namespace

static const TSystemSecond& SystemNow(int& msec) {
  thread_local TSystemSecond last;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  msec = static_cast<int>(ts.tv_nsec / 1000000);
  if (!last.Valid || ts.tv_sec != last.Secs) {
    struct tm tmv;
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tmv);
    last.Local = TLocalTime{tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, 0};
    last.Encodes = TryEncodeLocal(last.Local, last.Encoded);
    last.Secs = secs;
    last.Valid = true;
  }
  return last;
}

static thread_local uint64_t tClockReads = 0;

uint64_t ClockReads() { return tClockReads; }

TLocalTime NowLocal() {
  ++tClockReads;
  if (ClockSlot()) return ClockSlot()();
  int msec;
  TLocalTime t = SystemNow(msec).Local;
  t.MSec = msec;
  return t;
}

// The milliseconds are added to the whole second's value in both, so that
// Now() gives exactly EncodeDateTime(NowLocal()).
static TDateTime AddMSec(TDateTime second, int msec) { return second + (msec / 1000.0) / 86400.0; }

TDateTime EncodeDateTime(const TLocalTime& t) {
  TDateTime r = 0;
  if (TryEncodeLocal(t, r)) r = AddMSec(r, t.MSec);
  return r;
}

TDateTime Now() {
  ++tClockReads;
  if (ClockSlot()) return EncodeDateTime(ClockSlot()());
  int msec;
  const TSystemSecond& s = SystemNow(msec);
  return s.Encodes ? AddMSec(s.Encoded, msec) : 0;
}

// ---- Regional settings ----------------------------------------------------

static char gDecimalSeparator = 0;

void InitDecimalSeparator() {
  char sep = '.';
  const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  const char* chosen = nullptr;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (v && *v) {
      chosen = v;
      break;
    }
  }
  if (chosen) {
    // Ask the C library what that locale uses, then put the process back to
    // the "C" locale: nothing else of the program depends on it.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, chosen)) {
      const struct lconv* lc = std::localeconv();
      if (lc && lc->decimal_point && lc->decimal_point[0] && !lc->decimal_point[1])
        sep = lc->decimal_point[0];
    }
    std::setlocale(LC_NUMERIC, old.c_str());
  }
  gDecimalSeparator = sep;
}

char DecimalSeparator() {
  if (gDecimalSeparator == 0) InitDecimalSeparator();
  return gDecimalSeparator;
}

void SetDecimalSeparator(char c) { gDecimalSeparator = c; }

// ---- Console --------------------------------------------------------------------

static std::FILE* gConsole = nullptr;

std::FILE* ConsoleOut() { return gConsole ? gConsole : stdout; }
void SetConsoleOut(std::FILE* out) { gConsole = out; }

// ---- File system ------------------------------------------------------------

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

bool DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to, int& err) {
  if (::rename(from.c_str(), to.c_str()) == 0) {
    err = 0;
    return true;
  }
  err = errno;
  return false;
}

}  // namespace nv
