/*
 * Converts TDateTime values and packed dates to civil fields and back, and formats those fields as
 * text. Day numbers counted from 1970-01-01 link the TDateTime form to the calendar, while the
 * packed form is only taken apart and put together by bits. The decoders report an invalid value
 * by returning false and leave the caller's result untouched then.
 */
#include "support/Dates.h"

#include <cmath>
#include <cstdio>

namespace nv {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// 1899-12-30, day 0 of a TDateTime, is 25569 days before 1970-01-01.
constexpr int64_t kDateTimeEpoch = 25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the array.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

int64_t DaysFromCivil(int year, int month, int day) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before.
  int64_t y = year - (month <= 2 ? 1 : 0);
  // Division truncates towards zero, so negative years are shifted first to round down; yoe then
  // stays within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080, so
  // 584388 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of an era, 146096, the sum is
  // 145999 and the year 399; without the last term it would be 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool CivilFromDateTime(double days, TCivilTime& out) {
  // Years 1 to 9999.
  if (!std::isfinite(days) || days < -693593.0 || days >= 2958466.0) return false;
  // Truncation, not floor: -1.25 is day -1 with 0.25 counted forward, 1899-12-29 06:00.
  double whole = std::trunc(days);
  int64_t ms = std::llround(std::fabs(days - whole) * static_cast<double>(kMsPerDay));
  if (ms >= kMsPerDay) ms = kMsPerDay - 1;
  CivilFromDays(static_cast<int64_t>(whole) - kDateTimeEpoch, out.Year, out.Month, out.Day);
  out.Hour = static_cast<int>(ms / 3600000);
  out.Minute = static_cast<int>(ms / 60000 % 60);
  out.Second = static_cast<int>(ms / 1000 % 60);
  out.Milli = static_cast<int>(ms % 1000);
  return true;
}

double DateTimeFromCivil(const TCivilTime& t) {
  double day = static_cast<double>(DaysFromCivil(t.Year, t.Month, t.Day) + kDateTimeEpoch);
  double time = ((t.Hour * 60.0 + t.Minute) * 60.0 + t.Second + t.Milli / 1000.0) / 86400.0;
  // Before day 0 the time is subtracted, to match the decoding: day -1 at 06:00 gives -1.25.
  return day < 0 ? day - time : day + time;
}

bool CivilFromPackedDate(int32_t packed, TCivilTime& out) {
  // Unsigned, so the shift brings in zeros for years from 2044 on, which set the sign bit.
  uint32_t v = static_cast<uint32_t>(packed);
  TCivilTime t;
  t.Year = static_cast<int>(v >> 25) + 1980;
  t.Month = static_cast<int>((v >> 21) & 15);
  t.Day = static_cast<int>((v >> 16) & 31);
  t.Hour = static_cast<int>((v >> 11) & 31);
  t.Minute = static_cast<int>((v >> 5) & 63);
  t.Second = static_cast<int>(v & 31) * 2;
  // The month is checked before DaysInMonth uses it. Stored seconds of 30 or 31 decode to 60 or 62
  // and are refused.
  if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month) || t.Hour > 23 ||
      t.Minute > 59 || t.Second > 59)
    return false;
  out = t;
  return true;
}

int32_t PackedDateFromCivil(const TCivilTime& t) {
  if (t.Year < 1980 || t.Year > 2099) return 0;
  // Odd seconds round down and milliseconds are dropped: 13:45:31 packs to 0x6DAF and comes back
  // as 13:45:30.
  uint32_t time = static_cast<uint32_t>((t.Second / 2) | (t.Minute << 5) | (t.Hour << 11));
  uint32_t date = static_cast<uint32_t>(t.Day | (t.Month << 5) | ((t.Year - 1980) << 9));
  return static_cast<int32_t>((date << 16) | (time & 0xFFFF));
}

std::string IsoDateTimeText(const TCivilTime& t, bool millis) {
  char buf[48];
  if (millis || t.Milli)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second, t.Milli);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
  return buf;
}

std::string IsoDateTimeText(double days) {
  TCivilTime t;
  return CivilFromDateTime(days, t) ? IsoDateTimeText(t, false) : std::string();
}

// Milliseconds are left out, not rounded.
std::string DisplayDateTimeText(const TCivilTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  return buf;
}

}  // namespace nv
