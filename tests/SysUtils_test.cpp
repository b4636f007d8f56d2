// Exceptions and their texts, the clock, the decimal separator and the file
// system.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/SysUtils.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

// ---- texts of exceptions ----------------------------------------------------------------

TEST(PlatformTexts, FormatPlaceholders) {
  EXPECT_EQ(FmtS(SFOpenError, "a.NVF"), "Cannot open file a.NVF");
  EXPECT_EQ(FmtS(SInvalidFloat, "1,5x"), "'1,5x' is not a valid floating point value");
  // The template has quotes of its own around the placeholder's quotes, so the doubled marks are
  // expected.
  EXPECT_EQ(FmtS(SInvalidName, "1abc"), "''1abc'' is not a valid component name");
  // Without a placeholder the text comes back as it is and the argument is dropped.
  EXPECT_EQ(FmtS("no placeholder", "x"), "no placeholder");
  // The arguments fill the placeholders from left to right. Filling them in two passes over the
  // whole text would go wrong in the next case, giving "Cannot assign a B to a %s".
  EXPECT_EQ(FmtS2(SAssignError, "TComponent", "TNVAObj"), "Cannot assign a TComponent to a TNVAObj");
  // A first argument that itself holds "%s" is not filled again.
  EXPECT_EQ(FmtS2(SAssignError, "%s", "B"), "Cannot assign a %s to a B");
  EXPECT_STREQ(SReadError, "Stream read error");
  EXPECT_STREQ(SWriteError, "Stream write error");
  EXPECT_STREQ(SDuplicateName, "A component named %s already exists");
  EXPECT_STREQ(SFCreateError, "Cannot create file %s");
}

TEST(PlatformTexts, ExceptionClassNames) {
  EXPECT_STREQ(EReadError("x").ClassName(), "EReadError");
  EXPECT_STREQ(EConvertError("x").ClassName(), "EConvertError");
  EXPECT_STREQ(EFOpenError("x").ClassName(), "EFOpenError");
  EXPECT_EQ(std::string(EFOpenError("msg").what()), "msg");
  try {
    // Catching by the base class proves that EFCreateError derives from EStreamError. Otherwise
    // the exception would leave the test and fail it.
    throw EFCreateError("c");
  } catch (const EStreamError& e) {
    EXPECT_EQ(e.Message(), "c");
  }
}

// ---- clock -----------------------------------------------------------------------------------

struct DateCase {
  int Y, Mo, D, H, Mi, S;
  // Days since 1899-12-30, with the time of day as the fraction: 6:00 adds 0.25.
  double Value;
};

TEST(PlatformClock, EncodeDateTime) {
  // 1900-01-01 is day 2, and 31 days of January and 28 of February bring 1900-03-01 to 61, so 1900
  // has no leap day. The day before the origin is -1.
  const DateCase cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},   {1899, 12, 31, 0, 0, 0, 1.0},   {1900, 1, 1, 0, 0, 0, 2.0},
      {1900, 3, 1, 0, 0, 0, 61.0},    {2000, 1, 1, 0, 0, 0, 36526.0}, {2000, 1, 1, 12, 0, 0, 36526.5},
      {1899, 12, 29, 0, 0, 0, -1.0},  {2024, 2, 29, 6, 0, 0, 45351.25},
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a result that was never written shows up.
    TDateTime t = -99;
    ASSERT_TRUE(TryEncodeDateTime(c.Y, c.Mo, c.D, c.H, c.Mi, c.S, t)) << c.Y << "-" << c.Mo << "-" << c.D;
    EXPECT_DOUBLE_EQ(t, c.Value) << c.Y << "-" << c.Mo << "-" << c.D;
  }
}

TEST(PlatformClock, InvalidDates) {
  TDateTime t = 0;
  // 1900 is divisible by 100 but not by 400 and so is no leap year, while 2000 is one.
  EXPECT_FALSE(TryEncodeDateTime(1900, 2, 29, 0, 0, 0, t));
  EXPECT_TRUE(TryEncodeDateTime(2000, 2, 29, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTime(2001, 13, 1, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTime(2001, 4, 31, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTime(2001, 1, 1, 24, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTime(0, 1, 1, 0, 0, 0, t));
  // An invalid date gives 0.0, which is also the value of 1899-12-30 at midnight. Code that must
  // tell the two apart needs TryEncodeDateTime.
  EXPECT_EQ(EncodeDateTime(TLocalTime{2001, 2, 30, 0, 0, 0, 0}), 0.0);
}

TEST(PlatformClock, ReplaceableClock) {
  SetClock([] { return TLocalTime{2000, 1, 1, 6, 0, 0, 500}; });
  // 6:00 is a quarter of a day and 500 ms are 0.5 of its 86400 seconds.
  EXPECT_DOUBLE_EQ(Now(), 36526.25 + 0.5 / 86400);
  EXPECT_EQ(NowLocal().Year, 2000);
  // A null function brings the system clock back, which also keeps the fixed time from reaching
  // later tests.
  SetClock(nullptr);
  TLocalTime t = NowLocal();
  EXPECT_GE(t.Year, 2020);
  // Day 43000 falls in September 2017, well before the year 2020 asked for above.
  EXPECT_GT(Now(), 43000.0);
}

// The system clock's local time, taken independently around each call: the
// value is exactly that second's encoding plus the milliseconds read between
// the two readings. Runs on two threads at once and until the second has
// changed at least once on each.
TEST(PlatformClock, SystemClockMatchesLocalTimeAcrossSeconds) {
  SetClock(nullptr);
  // Each thread gets a counter of its own through the reference. A failed ASSERT only leaves this
  // function, so the other thread runs on.
  auto run = [](int& checked) {
    struct timespec first;
    clock_gettime(CLOCK_REALTIME, &first);
    for (;;) {
      struct timespec before, after;
      clock_gettime(CLOCK_REALTIME, &before);
      TDateTime v = Now();
      TLocalTime local = NowLocal();
      clock_gettime(CLOCK_REALTIME, &after);
      // If the second changed between the two readings, v could belong to either one, so that
      // round is not counted.
      if (before.tv_sec == after.tv_sec) {
        struct tm tmv;
        time_t secs = before.tv_sec;
        localtime_r(&secs, &tmv);
        TDateTime second = 0;
        ASSERT_TRUE(TryEncodeDateTime(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                                      tmv.tm_sec, second));
        int lo = static_cast<int>(before.tv_nsec / 1000000), hi = static_cast<int>(after.tv_nsec / 1000000);
        bool found = false;
        // The comparison is exact, so the expected value is built with the same arithmetic, trying
        // each millisecond from lo to hi. Reordering the divisions could change the last bit and
        // make it fail.
        for (int ms = lo; ms <= hi; ++ms) found |= v == second + (ms / 1000.0) / 86400.0;
        ASSERT_TRUE(found) << v;
        EXPECT_EQ(local.Year, tmv.tm_year + 1900);
        EXPECT_EQ(local.Month, tmv.tm_mon + 1);
        EXPECT_EQ(local.Day, tmv.tm_mday);
        EXPECT_EQ(local.Hour, tmv.tm_hour);
        EXPECT_EQ(local.Minute, tmv.tm_min);
        EXPECT_EQ(local.Second, tmv.tm_sec);
        EXPECT_GE(local.MSec, lo);
        EXPECT_LE(local.MSec, hi);
        EXPECT_GE(EncodeDateTime(local), v);  // read after v
        ++checked;
      }
      // A start in second 100 ends during second 101 once more than 1000 rounds have counted, and
      // otherwise in second 102. Either way a change of second has been crossed.
      if (after.tv_sec > first.tv_sec + 1 || (after.tv_sec == first.tv_sec + 1 && checked > 1000)) break;
    }
  };
  int a = 0, b = 0;
  std::thread other(run, std::ref(b));
  run(a);
  // Joining comes first because b belongs to the other thread until it ends.
  other.join();
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
}

// ---- decimal separator --------------------------------------------------------------------

// Sets the locale variables for one test and restores them, LOCPATH and the
// separator.
class LocaleEnv {
 public:
  LocaleEnv() : FSep(DecimalSeparator()) {
    for (const char* n : kAll) {
      const char* v = std::getenv(n);
      // The value is copied because later changes to the environment may invalidate the pointer.
      // An unset variable is stored as nullopt, which keeps it apart from one set to an empty
      // text.
      FOld.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      // LOCPATH stays set, so locales the machine finds through it can still be tried.
      if (std::string(n) != "LOCPATH") unsetenv(n);
    }
  }
  ~LocaleEnv() {
    for (size_t i = 0; i < 4; ++i) {
      if (FOld[i])
        setenv(kAll[i], FOld[i]->c_str(), 1);
      else
        unsetenv(kAll[i]);
    }
    SetDecimalSeparator(FSep);
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};

 private:
  // FOld is filled in this order and read back by index, so entries of the two must stay in step.
  static constexpr const char* kAll[4] = {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"};
  char FSep;
  std::vector<std::optional<std::string>> FOld;
};

// Tries a locale by switching the process to it for a moment, then switches back. A name that is
// not installed makes setlocale return null and counts as having no comma. The old name is copied
// because the next setlocale call may overwrite it.
bool HasComma(const std::string& name) {
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  if (std::setlocale(LC_NUMERIC, name.c_str())) {
    const lconv* lc = std::localeconv();
    comma = lc && std::string(lc->decimal_point) == ",";
  }
  std::setlocale(LC_NUMERIC, old.c_str());
  return comma;
}

// A locale with a decimal comma: one this machine has, or else one built
// with localedef into dir and found through LOCPATH. Empty when neither works.
std::string CommaLocale(const nvtest::TempDir& dir) {
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR",
                              "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8", "pl_PL.UTF-8"};
  for (const char* c : candidates)
    if (HasComma(c)) return c;
  nvtest::WriteFile(dir / "numeric", "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
  // The slash in the target path makes localedef write a directory there rather than add to the
  // system's locale archive.
  std::string cmd = "localedef -c -i '" + (dir / "numeric") + "' -f ANSI_X3.4-1968 '" + (dir / "xx_YY") +
                    "' >/dev/null 2>&1";
  // Only a shell that could not be started is caught here. Whether localedef itself worked is
  // decided by HasComma below.
  if (std::system(cmd.c_str()) == -1) return "";
  // Stays set on return, even when the new locale fails, so the caller needs a LocaleEnv to undo
  // it and must keep dir while the locale is in use.
  setenv("LOCPATH", dir.Path().c_str(), 1);
  if (HasComma("xx_YY")) return "xx_YY";
  return "";
}

TEST(PlatformDecimalSeparator, DotWhenNothingIsSet) {
  LocaleEnv env;
  // Starting from a comma proves that the dot comes from InitDecimalSeparator and was not simply
  // left over.
  SetDecimalSeparator(',');
  InitDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST(PlatformDecimalSeparator, DotForAnUnknownLocale) {
  LocaleEnv env;
  setenv("LANG", "xx_NOWHERE.UTF-8", 1);
  SetDecimalSeparator(',');
  InitDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), '.');
  setenv("LC_ALL", "C.UTF-8", 1);
  InitDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST(PlatformDecimalSeparator, LeavesTheProcessLocaleAlone) {
  LocaleEnv env;
  std::string before = std::setlocale(LC_NUMERIC, nullptr);
  setenv("LC_ALL", "C.UTF-8", 1);
  InitDecimalSeparator();
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
}

TEST(PlatformDecimalSeparator, CommaLocaleInEachVariable) {
  LocaleEnv env;
  nvtest::TempDir dir;
  std::string comma = CommaLocale(dir);
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine, and localedef failed";
  for (const char* n : LocaleEnv::kNames) {
    // Clearing all three each time means only the variable under test can supply the comma.
    unsetenv("LC_ALL");
    unsetenv("LC_NUMERIC");
    unsetenv("LANG");
    setenv(n, comma.c_str(), 1);
    SetDecimalSeparator('.');
    InitDecimalSeparator();
    EXPECT_EQ(DecimalSeparator(), ',') << n;
  }
  // Relies on the comma left by the last pass of the loop. Writing and reading both have to follow
  // the separator.
  EXPECT_EQ(FloatToPrecText(1.5L, 4), "1,5");
  long double v = 0;
  EXPECT_TRUE(TextToFloat("2,5", v));
  EXPECT_EQ(v, 2.5L);
  // LC_ALL comes first, then LC_NUMERIC, then LANG.
  setenv("LC_ALL", "C", 1);
  // LANG still holds the comma locale from the loop, so LC_ALL alone has to win against the two
  // others. Below, LC_NUMERIC wins in turn against LANG set to "C".
  setenv("LC_NUMERIC", comma.c_str(), 1);
  InitDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), '.');
  unsetenv("LC_ALL");
  setenv("LANG", "C", 1);
  InitDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), ',');
}

// ---- file system -----------------------------------------------------------------------------

TEST(PlatformFiles, ExistsDeleteRename) {
  nvtest::TempDir dir;
  std::string a = dir / "a", b = dir / "b";
  EXPECT_FALSE(FileExists(a));
  EXPECT_FALSE(PathExists(a));
  nvtest::WriteFile(a, "1");
  EXPECT_TRUE(FileExists(a));
  EXPECT_TRUE(PathExists(a));
  EXPECT_FALSE(FileExists(dir.Path()));  // a directory is no file
  EXPECT_TRUE(PathExists(dir.Path()));
  // Starts at -1 so that the 0 after a successful rename must have been written by the call.
  int err = -1;
  EXPECT_TRUE(RenameFile(a, b, err));
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(RenameFile(a, b, err));
  // The first rename moved the file away, so the second finds no source and reports 2, which is
  // ENOENT.
  EXPECT_EQ(err, 2);
  EXPECT_TRUE(DeleteFile(b));
  EXPECT_FALSE(DeleteFile(b));
  // The name a is free again after the rename, so the link can take it.
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), a.c_str()), 0);
  EXPECT_FALSE(FileExists(a));
  EXPECT_TRUE(PathExists(a));  // a dangling link is still something
}

}  // namespace
