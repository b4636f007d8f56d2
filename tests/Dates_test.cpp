#include "support/Dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace nv;

namespace {

TEST(Dates, DateTimeToCivil) {
  struct Case {
    double Days;
    const char* Iso;  // "" when no date
  } cases[] = {
      {0, "1899-12-30T00:00:00"},
      {45365.5, "2024-03-14T12:00:00"},
      {45365.5 + 0.25 / 86400, "2024-03-14T12:00:00.250"},
      {-1.25, "1899-12-29T06:00:00"},            // the day, then the time forward from its midnight
      {-693593, "0001-01-01T00:00:00"},          // the first day there is
      {2958465.999999999, "9999-12-31T23:59:59.999"},  // rounds to 24:00: stays on its day
      {1.0 - 1e-12, "1899-12-30T23:59:59.999"},  // a whisker under a day stays on day 0
      {-693594, ""},
      {2958466, ""},
      {1e20, ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Days);
    EXPECT_EQ(IsoDateTimeText(c.Days), c.Iso);
  }
}

TEST(Dates, CivilBackToDateTime) {
  for (double days : {0.0, 1.5, 45365.75, -1.25, -693593.0, 2958465.5}) {
    TCivilTime t;
    ASSERT_TRUE(CivilFromDateTime(days, t));
    EXPECT_DOUBLE_EQ(DateTimeFromCivil(t), days) << days;
  }
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  for (int64_t d : {int64_t(-719468), int64_t(-1), int64_t(0), int64_t(59), int64_t(2932896)}) {
    int y, m, day;
    CivilFromDays(d, y, m, day);
    EXPECT_EQ(DaysFromCivil(y, m, day), d);
  }
}

int32_t Pack(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<int32_t>((static_cast<uint32_t>(d | (mo << 5) | ((y - 1980) << 9)) << 16) |
                              static_cast<uint32_t>((s / 2) | (mi << 5) | (h << 11)));
}

TEST(Dates, PackedDates) {
  struct Case {
    int32_t Packed;
    const char* Display;  // "" when no valid date and time
  } cases[] = {
      {Pack(2024, 3, 14, 10, 31, 46), "2024-03-14 10:31:46"},
      {Pack(1980, 1, 1, 0, 0, 0), "1980-01-01 00:00:00"},
      {Pack(2107, 12, 31, 23, 59, 58), "2107-12-31 23:59:58"},  // sign bit set
      {Pack(2024, 2, 29, 12, 0, 0), "2024-02-29 12:00:00"},
      {Pack(2023, 2, 29, 12, 0, 0), ""},
      {Pack(2024, 0, 14, 10, 31, 46), ""},
      {Pack(2024, 13, 14, 10, 31, 46), ""},
      {Pack(2024, 4, 31, 10, 31, 46), ""},
      {Pack(2024, 3, 14, 24, 0, 0), ""},
      {Pack(2024, 3, 14, 10, 60, 0), ""},
      {Pack(2024, 3, 14, 10, 0, 60), ""},
      {0, ""},
      {2020, ""},        // a year number is no packed date
      {20240314, ""},    // nor is a date written as digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Packed);
    TCivilTime t;
    bool ok = CivilFromPackedDate(c.Packed, t);
    EXPECT_EQ(ok ? DisplayDateTimeText(t) : std::string(), c.Display);
    if (ok && t.Year <= 2099) {
      EXPECT_EQ(PackedDateFromCivil(t), c.Packed);  // packing takes 1980 to 2099
    }
  }
  EXPECT_EQ(PackedDateFromCivil({1979, 12, 31, 23, 59, 58, 0}), 0);
  EXPECT_EQ(PackedDateFromCivil({2100, 1, 1, 0, 0, 0, 0}), 0);
}

}  // namespace
