// Dates and times of the data files, in both directions.
//
// The files hold three kinds: a TDateTime (days since 1899-12-30, the time
// of day as the fraction; for days before that the fraction still counts
// forward from midnight), a packed local date and time (MS-DOS style: the
// date in the high word, 1980 to 2107, the time in two-second steps in the
// low word) and plain day numbers. Every way out turns them into civil
// dates here, and nowhere else.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

// A proleptic Gregorian date and time of day.
struct TCivilTime {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, Milli = 0;
  bool operator==(const TCivilTime&) const = default;
};

// The civil time of a TDateTime, to the millisecond (a time of day that
// rounds to 24:00 stays at 23:59:59.999). False for NaN, infinities and days
// outside the years 1 to 9999.
bool CivilFromDateTime(double days, TCivilTime& out);
// The TDateTime of a civil time (no check of the fields' ranges).
double DateTimeFromCivil(const TCivilTime& t);

// The civil time of a packed date; false when the bits are no valid date
// and time (month 0 or 13, day 31 of April, hour 31 ...). 0 decodes as the
// valid 1980-00-00 never: it is false too.
bool CivilFromPackedDate(int32_t packed, TCivilTime& out);
// The packed form of a local time; 0 outside the years 1980 to 2099.
int32_t PackedDateFromCivil(const TCivilTime& t);

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// "YYYY-MM-DDTHH:MM:SS" with ".mmm" when millis is true or the
// milliseconds are not 0 (ISO 8601, no zone: the files keep local times).
std::string IsoDateTimeText(const TCivilTime& t, bool millis);
// The same of a TDateTime, without ".000"; empty when it is no date.
std::string IsoDateTimeText(double days);
// "YYYY-MM-DD HH:MM:SS", as the display texts show a date.
std::string DisplayDateTimeText(const TCivilTime& t);

}  // namespace nv
