// Exceptions, clock, regional settings and file-system services of the host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace nv {

// Where in its input an error was found. The loaders fill in what they know
// as the error passes them; the message itself never changes.
struct TErrorPlace {
  std::string File;        // the file being read or written
  int64_t Offset = -1;     // binary input: byte offset of the record block
  int32_t Line = 0;        // text input: line number (from 1)
  std::string RecordPath;  // the record being read: NVA "Std 1" > NVM > NVPR #3

  bool Empty() const { return File.empty() && Offset < 0 && Line <= 0 && RecordPath.empty(); }
  // "offset 0x4D2, record NVA "Std 1" > NVM" / "line 17, record ..." (no file).
  std::string Text() const;
};

// Base of every exception the program raises; knows its class name so the
// top-level report can print it.
class Exception : public std::exception {
 public:
  explicit Exception(std::string msg) : FMessage(std::move(msg)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  virtual const char* ClassName() const { return "Exception"; }

  const TErrorPlace& Place() const { return FPlace; }
  TErrorPlace& Place() { return FPlace; }

  // The system's error number behind a file error (errno), or 0. The
  // message stays the platform's text; a report may add the reason.
  int SysError() const { return FSysError; }
  void SetSysError(int err) { FSysError = err; }

 private:
  std::string FMessage;
  TErrorPlace FPlace;
  int FSysError = 0;
};

// The system's text for an error number ("No space left on device").
std::string SysErrorMessage(int err);

#define NV_EXCEPTION_CLASS(Name, Base)                                  \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    const char* ClassName() const override { return #Name; }            \
  };

NV_EXCEPTION_CLASS(EStreamError, Exception)
NV_EXCEPTION_CLASS(EFOpenError, EStreamError)
NV_EXCEPTION_CLASS(EFCreateError, EStreamError)
NV_EXCEPTION_CLASS(EReadError, EStreamError)
NV_EXCEPTION_CLASS(EWriteError, EStreamError)
NV_EXCEPTION_CLASS(EConvertError, Exception)
NV_EXCEPTION_CLASS(EComponentError, Exception)
NV_EXCEPTION_CLASS(ERangeError, Exception)

// printf-like filling of a single "%s" placeholder, as the platform's
// resource texts are used ("Cannot open file %s").
std::string FmtS(const std::string& pattern, const std::string& arg);
std::string FmtS2(const std::string& pattern, const std::string& a, const std::string& b);

extern const char* const SFOpenError;      // "Cannot open file %s"
extern const char* const SFCreateError;    // "Cannot create file %s"
extern const char* const SReadError;       // "Stream read error"
extern const char* const SWriteError;      // "Stream write error"
extern const char* const SInvalidFloat;    // "'%s' is not a valid floating point value"
extern const char* const SInvalidName;     // "''%s'' is not a valid component name"
extern const char* const SDuplicateName;   // "A component named %s already exists"
extern const char* const SAssignError;     // "Cannot assign a %s to a %s"

// ---- Clock --------------------------------------------------------------
// Local date and time as days since 1899-12-30 (fraction = time of day).
using TDateTime = double;

struct TLocalTime {
  int Year, Month, Day, Hour, Minute, Second, MSec;
};

// The clock is a replaceable function so tests can pin "now".
using TClockFunc = std::function<TLocalTime()>;
void SetClock(TClockFunc clock);  // empty function restores the system clock
TLocalTime NowLocal();
TDateTime Now();
TDateTime EncodeDateTime(const TLocalTime& t);
// False when the fields do not form a valid date and time.
bool TryEncodeDateTime(int y, int mo, int d, int h, int mi, int s, TDateTime& out);

// ---- Regional settings ----------------------------------------------------
// The decimal separator of the user's regional settings, read once at
// start-up ("." when none is set or it is not a single byte).
char DecimalSeparator();
// Re-reads the setting from the environment (start-up and tests).
void InitDecimalSeparator();
void SetDecimalSeparator(char c);  // tests

// ---- Console ------------------------------------------------------------------
// Where the program's console lines go (standard output unless redirected).
std::FILE* ConsoleOut();
void SetConsoleOut(std::FILE* out);  // null restores standard output

// ---- File system ------------------------------------------------------------
bool FileExists(const std::string& name);
// Anything under that name: file, directory, link (even a dangling one).
bool PathExists(const std::string& name);
bool DeleteFile(const std::string& name);
// Renames; on failure returns false and the system error number in err.
bool RenameFile(const std::string& from, const std::string& to, int& err);

}  // namespace nv
