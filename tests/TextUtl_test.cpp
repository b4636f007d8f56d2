// Number, record-identifier, line and hexadecimal text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "support/TextUtl.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::ExpectMessage;
using nvtest::SeparatorGuard;

namespace {

// ---- IntToText ---------------------------------------------------------------

struct IntCase {
  int32_t Value;
  const char* Text;
};

// Each value passes through all three forms. INT32_MIN is the hard one, as its magnitude does not
// fit in int32_t and cannot be had by plain negation.
TEST(TextUtlIntToText, SignedDecimal) {
  const IntCase cases[] = {
      {0, "0"}, {7, "7"}, {-7, "-7"}, {100, "100"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntToText(c.Value), c.Text) << c.Value;
    // The buffer is not initialised and holds no terminator, so the text is right only if the
    // returned end pointer is. The longest text here, "-2147483648", takes 11 characters.
    char buf[kIntTextMax];
    EXPECT_EQ(std::string(buf, AppendIntText(buf, c.Value)), c.Text) << c.Value;
    std::string s = "x=";
    // The string form must keep what is already there, which the "x=" prefix shows.
    AppendIntText(s, c.Value);
    EXPECT_EQ(s, std::string("x=") + c.Text);
  }
}

// ---- TextToInt0 -----------------------------------------------------------------

struct TextIntCase {
  std::string Text;
  int32_t Value;
};

// Decimal and hexadecimal texts have different limits: hexadecimal may fill all 32 bits, so
// "$80000000" is INT32_MIN, while decimal 2147483648 is out of range and belongs to the next test.
TEST(TextUtlTextToInt0, AcceptsDecimalAndHexForms) {
  const TextIntCase cases[] = {
      {" 42", 42},                 // leading blanks are skipped
      {"   -12", -12},
      {"+7", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"x1F", 31},
      {"X1f", 31},
      {"$1f", 31},
      {"-$10", -16},               // "-" negates a hexadecimal value too
      {"-0x1", -1},
      {"$FFFFFFFF", -1},           // 32-bit pattern
      {"$80000000", INT32_MIN},
      {"$000000001F", 31},         // leading zeros do not count against 32 bits
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt0(c.Text), c.Value) << "'" << c.Text << "'";
}

// A refused text and a real "0" give the same result, so a caller cannot tell them apart by the
// return value. No partial number is kept either: "12abc" gives 0, not 12.
TEST(TextUtlTextToInt0, InvalidTextGivesZero) {
  const char* cases[] = {
      "",            // empty
      "42 ",         // trailing blank
      "-",           // sign alone
      "+",
      "$",           // prefix alone
      "0x",
      "x",
      "-$",
      "2147483648",  // out of range
      "-2147483649",
      "99999999999999999999",
      "$100000000",  // more than 32 bits
      "1a",
      "12abc",
      "0x1G",
      "- 5",         // blank after the sign
      "\t5",         // only blanks are skipped
      "--5",
      "1.5",
      "$-1",
  };
  for (const char* c : cases) EXPECT_EQ(TextToInt0(c), 0) << "'" << c << "'";
}

// ---- FloatToPrecText ---------------------------------------------------------------

struct FloatCase {
  // Rows written without the L suffix are doubles widened without change, so 0.1 and 0.1L are
  // different inputs. The rows that hinge on the exact value of a double depend on this.
  long double Value;
  int Precision;
  std::string Text;
};

// Precision counts significant digits, not decimals. 37256.7 at 4 digits keeps 3725, rounds up on
// the 6 to 3726 and fills the lost place with a zero, giving 37260. Trailing zeros after the
// separator go, so 100 stays "100" and 0.5 stays "0.5".
TEST(TextUtlFloatToPrecText, PositionalWithSignificantDigits) {
  SeparatorGuard dot('.');
  const FloatCase cases[] = {
      {0.0L, 4, "0"},
      {-0.0L, 4, "0"},                      // negative zero has no sign
      {-2.5L, 4, "-2.5"},
      {0.000123456L, 4, "0.0001235"},
      {-0.000123456L, 4, "-0.0001235"},
      {9.9996L, 4, "10"},                   // carry out of the first digit
      {0.99996L, 4, "1"},
      {99999.0L, 4, "100000"},
      {1.0625L, 4, "1.063"},                // a tie rounds up
      {37256.7L, 4, "37260"},
      {12345.6L, 4, "12350"},
      {1e20L, 4, "1" + std::string(20, '0')},
      {1.0L, 4, "1"},
      {100.0L, 4, "100"},
      {0.5L, 4, "0.5"},
      {0.1, 4, "0.1"},                      // the double nearest 0.1
      {123.45, 4, "123.5"},                 // 123.4500000000000028... rounds up
      {0.99995, 4, "1"},                    // 0.99995000000000000550... rounds up
      {1.0005, 4, "1"},                     // 1.00049999999999994... rounds down
      {0.0010325, 4, "0.001033"},           // ...32499999999999999976: 18 digits reach the tie first
      {2.0L / 3.0L, 2, "0.67"},
      {1.0 / 3.0, 20, "0.333333333333333315"},  // at most 18 digits
      {1234.0L, 1, "1000"},
      {-1e-5L, 4, "-0.00001"},
      {static_cast<float>(0.17), 4, "0.17"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToPrecText(c.Value, c.Precision), c.Text) << static_cast<double>(c.Value);
}

TEST(TextUtlFloatToPrecText, BelowExtendedNormalRangeIsZero) {
  SeparatorGuard dot('.');
  // The value is not zero, but it lies below the smallest normal long double and is written as
  // zero; the negative one below loses its sign too.
  EXPECT_TRUE(FloatToPrecText(LDBL_MIN / 4, 4) == "0");
  EXPECT_TRUE(FloatToPrecText(-LDBL_MIN / 4, 4) == "0");
  // LDBL_MIN itself is still written with digits. Only the start is compared, because its size,
  // and so the number of zeros, depends on the platform's long double.
  EXPECT_EQ(FloatToPrecText(LDBL_MIN, 1).substr(0, 6), "0.0000");
  // A double below its own normal range is an ordinary extended value.
  EXPECT_EQ(FloatToPrecText(static_cast<long double>(DBL_MIN) / 4, 4).substr(0, 4), "0.00");
}

TEST(TextUtlFloatToPrecText, UsesTheDecimalSeparator) {
  SeparatorGuard comma(',');
  EXPECT_EQ(FloatToPrecText(1.5L, 4), "1,5");
  EXPECT_EQ(FloatToPrecText(-0.000123456L, 4), "-0,0001235");
  // A whole number has no separator, whichever character is set.
  EXPECT_EQ(FloatToPrecText(12345.6L, 4), "12350");
}

// ---- TextToFloat ---------------------------------------------------------------------

struct ParseCase {
  std::string Text;
  bool Ok;
  // Read only when Ok is true; the refused rows carry 0 as a filler.
  long double Value;
};

// Blanks at both ends are allowed, but not tabs and not blanks inside. The two range errors
// differ: "1e400" is refused, while "1e-400" is accepted and reads as zero.
TEST(TextUtlTextToFloat, DotSeparator) {
  SeparatorGuard dot('.');
  const ParseCase cases[] = {
      {"1.5", true, 1.5L},     {" -2.5e3 ", true, -2500.0L}, {"+.5", true, 0.5L},
      {"5.", true, 5.0L},      {"1E+2", true, 100.0L},       {"1e-2", true, 0.01L},
      {"0", true, 0.0L},       {"1,5", false, 0},            {"", false, 0},
      {"   ", false, 0},       {".", false, 0},              {"1e", false, 0},
      {"1e+", false, 0},       {"1.2.3", false, 0},          {"--1", false, 0},
      {"1 5", false, 0},       {"abc", false, 0},            {"1.5x", false, 0},
      {"\t1", false, 0},
      // Texts that start as a plain number does but are none, or not only.
      {"1e400", false, 0},     {"1e-400", true, 0.0L},       {"-1e-400", true, 0.0L},
      {"inf", false, 0},       {"-inf", false, 0},           {"nan", false, 0},
      {"0x10", false, 0},      {"1.5e+", false, 0},          {"-", false, 0},
      {"-.5", true, -0.5L},    {"1.5 ", true, 1.5L},         {"-0", true, 0.0L},
      {"12345678901234567890", true, 12345678901234567890.0L},
  };
  for (const auto& c : cases) {
    // No row expects -123, so a call that returns true without storing a value fails the
    // comparison below.
    long double v = -123;
    EXPECT_EQ(TextToFloat(c.Text, v), c.Ok) << "'" << c.Text << "'";
    if (c.Ok) {
      // This allows a few units in the last place and takes -0 and 0 as equal; the bit-exact
      // comparison is left to ParseDifference.
      EXPECT_DOUBLE_EQ(static_cast<double>(v), static_cast<double>(c.Value)) << c.Text;
    }
  }
}

TEST(TextUtlTextToFloat, CommaSeparator) {
  SeparatorGuard comma(',');
  long double v = 0;
  EXPECT_TRUE(TextToFloat("1,5", v));
  EXPECT_DOUBLE_EQ(static_cast<double>(v), 1.5);
  EXPECT_TRUE(TextToFloat("-0,25e1", v));
  EXPECT_DOUBLE_EQ(static_cast<double>(v), -2.5);
  // The dot is no alternative once the comma is set: exactly one separator character is valid at a
  // time.
  EXPECT_FALSE(TextToFloat("1.5", v));
  EXPECT_FALSE(TextToFloat("1,5x", v));
  EXPECT_FALSE(TextToFloat("1,5,0", v));
}

TEST(TextUtlTextToFloat, ReadsItsOwnTextForms) {
  SeparatorGuard dot('.');
  const long double values[] = {0.0001235L, -2.5L, 37260.0L, 1e20L, 9.9996L};
  for (long double x : values) {
    // The text has to survive the round trip, not the value: 9.9996 is written as "10", read as 10
    // and written as "10" again. Comparing x with back would fail there.
    std::string t = FloatToPrecText(x, 4);
    long double back = 0;
    ASSERT_TRUE(TextToFloat(t, back)) << t;
    EXPECT_EQ(FloatToPrecText(back, 4), t);
  }
}

// ---- the allocation-free forms against the routines they replaced ---------------------
//
// The formatter and the parser were rewritten to work in place; the texts of
// the ASC files must not change by a byte. What follows are the routines as
// they were, compared with the new ones over sweeps of Single and Double bit
// patterns, hard rounding cases and random strings.

// clang-format off
std::string ReferenceFloatToPrecText(long double value, int precision) {
  // Special values are answered before any digit work, which assumes a finite value. The sign of a
  // NaN is dropped, whereas that of an infinity is kept.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Zero of either sign and values below the normal range of the extended
  // format have no digits.
  if (value == 0 || std::fabs(value) < LDBL_MIN) return "0";
  // Zero has already returned, so a sign taken here always belongs to a text with a nonzero digit.
  bool negative = value < 0;
  long double mag = negative ? -value : value;
  // 18 significant digits, rounded to nearest. Values that are doubles (all
  // the record fields) take the fast double conversion.
  char buf[64];
  std::to_chars_result r;
  double d = static_cast<double>(mag);
  if (static_cast<long double>(d) == mag)
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 17);
  else
    r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, 17);
  // For 37256.7 this holds "3.7256..." followed by "e+04". Dropping the point leaves the digits
  // 37256..., the exponent reads as 4, and E becomes 5: 0.37256... times 10^5.
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  std::string digits;
  size_t epos = sci.find('e');
  for (size_t i = 0; i < epos; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  int exp10 = 0;
  // from_chars accepts a minus sign but no plus sign, so a '+' has to be stepped over.
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  int E = exp10 + 1;  // magnitude = 0.D x 10^E
  // Precision 0 ends up as one digit. A negative precision turns into a huge size_t, so nothing is
  // cut and all 18 digits stay. HardFormattingCasesMatchTheReference passes both 0 and -3, so the
  // tested function has to agree on them.
  size_t keep = static_cast<size_t>(std::min(precision, 18));
  if (keep < 1) keep = 1;
  if (digits.size() > keep) {
    // Only the first dropped digit of the 18-digit text decides, so rounding happens twice. The
    // double 0.0010325 lies slightly below the tie, but its 18 digits read 10325 and zeros, and
    // the 5 rounds it up to 0.001033.
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      int i = static_cast<int>(keep) - 1;
      // The carry moves left over nines: 1299 becomes 1300 and stops at the 2.
      while (i >= 0) {
        if (digits[static_cast<size_t>(i)] == '9') {
          digits[static_cast<size_t>(i)] = '0';
          --i;
        } else {
          ++digits[static_cast<size_t>(i)];
          break;
        }
      }
      // All kept digits were nines. For 9.9996 at 4 digits, 9999 turns into "1" and E goes from 1
      // to 2, which is later filled up to "10".
      if (i < 0) {
        digits = "1";
        ++E;
      }
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  const char sep = DecimalSeparator();
  std::string t = digits;
  int len = static_cast<int>(t.size());
  // Places between the separator and the first digit: 0.0001235 has digits 1235 and E = -3, so
  // three zeros go in front, then the separator, then the leading 0.
  if (E < 0) t.insert(0, static_cast<size_t>(-E), '0');
  // Places lost by rounding or by dropping zeros: digits 3726 with E = 5 become 37260.
  if (E > 0 && len < E) t.append(static_cast<size_t>(E - len), '0');
  // The length is taken again because zeros may have been added. When E then equals it, the number
  // is whole and gets no separator.
  len = static_cast<int>(t.size());
  if (E < len) {
    if (E <= 0)
      t.insert(t.begin(), sep);
    else
      t.insert(static_cast<size_t>(E), 1, sep);
  }
  if (!t.empty() && t[0] == sep) t.insert(t.begin(), '0');
  if (negative) t.insert(t.begin(), '-');
  if (t.empty()) t = "0";
  return t;
}

bool ReferenceTextToFloat(std::string_view s, long double& value) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  std::string_view core = s.substr(i, n - i);
  // These words count only in capitals and in these spellings. "-NAN", "inf" and "INFINITY" fall
  // through to the number scan, which finds no digit in them and refuses them.
  if (core == "INF" || core == "+INF") {
    value = HUGE_VALL;
    return true;
  }
  if (core == "-INF") {
    value = -HUGE_VALL;
    return true;
  }
  if (core == "NAN") {
    value = NAN;
    return true;
  }
  // The text is rewritten in the form from_chars understands, which knows no leading plus and no
  // separator but the dot. With a comma set, "+1,5e3" becomes "1.5e3".
  std::string norm;
  norm.reserve(core.size());
  size_t k = 0;
  if (k < core.size() && (core[k] == '+' || core[k] == '-')) {
    if (core[k] == '-') norm.push_back('-');
    ++k;
  }
  int digits = 0;
  bool sepSeen = false;
  const char sep = DecimalSeparator();
  for (; k < core.size(); ++k) {
    char c = core[k];
    if (c >= '0' && c <= '9') {
      ++digits;
      norm.push_back(c);
    } else if (c == sep && !sepSeen) {
      sepSeen = true;
      norm.push_back('.');
    } else {
      break;
    }
  }
  // Digits on either side of the separator count together, so "5." and ".5" pass while "." and
  // "e5" do not.
  if (digits == 0) return false;
  if (k < core.size() && (core[k] == 'E' || core[k] == 'e')) {
    norm.push_back('e');
    ++k;
    if (k < core.size() && (core[k] == '+' || core[k] == '-')) norm.push_back(core[k++]);
    int ed = 0;
    for (; k < core.size() && core[k] >= '0' && core[k] <= '9'; ++k, ++ed) norm.push_back(core[k]);
    // An exponent mark needs at least one digit: "1e" and "1e+" are refused rather than read as 1.
    if (ed == 0) return false;
  }
  // Whatever stopped the scan early is caught here: a second separator, an inner blank or a
  // trailing letter. "1.2.3" stops at its second dot.
  if (k != core.size()) return false;
  // The number is read as a double although the result is a long double, so the result has no more
  // than double precision.
  double d = 0;
  auto r = std::from_chars(norm.data(), norm.data() + norm.size(), d);
  // from_chars reports both too large and too small this way, and the text itself has to tell
  // which. Only a negative exponent counts as too small, so a tiny number spelled out with 400
  // zeros and no exponent is refused.
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is no value of the type.
    bool tiny = norm.find("e-") != std::string::npos;
    if (!tiny) return false;
    // The sign is lost here: "-1e-400" gives +0, while "-0" is in range and gives -0.
    // ParseDifference compares bits and so tells the two apart.
    d = 0;
  } else if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) {
    return false;
  }
  value = d;
  return true;
}
// clang-format on

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSweepSlowdown = 8;  // the same sweeps, thinner
#else
// Sweeps multiply their stride by this and divide their random counts by it, so 8 means about an
// eighth of the values.
constexpr uint32_t kSweepSlowdown = 1;
#endif

// Hexadecimal notation shows the value exactly, so a failure message can be turned back into the
// very number that differed, even if its decimal text would look like its neighbour's.
std::string Hex(long double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
  return std::string(buf, r.ptr);
}

// Compares the formatting forms with the reference for one value, and
// returns a description of the first difference ("" when none).
std::string PrecDifference(long double v, int precision) {
  const std::string want = ReferenceFloatToPrecText(v, precision);
  std::string got = FloatToPrecText(v, precision);
  if (got != want) return "FloatToPrecText(" + Hex(v) + ", " + std::to_string(precision) + ") = " + got + ", was " + want;
  // The buffer has exactly the documented room, so a null return, meaning no room, is a failure
  // for every value.
  char buf[kPrecTextMax];
  char* end = AppendPrecText(buf, buf + sizeof buf, v, precision);
  // The null check must come first, because the string constructor below needs a valid end
  // pointer.
  if (!end || std::string(buf, end) != want) return "AppendPrecText(" + Hex(v) + ") differs from " + want;
  return "";
}

// Runs PrecDifference over values at the precisions; fails with the first few
// differences and their count.
void ExpectSamePrecText(const std::vector<long double>& values, std::initializer_list<int> precisions) {
  size_t differences = 0;
  for (int p : precisions)
    for (long double v : values) {
      std::string d = PrecDifference(v, p);
      if (d.empty()) continue;
      // Five messages at most are printed per call, since one mistake could otherwise flood the
      // log with a line for each swept value. The total is still checked below.
      if (++differences <= 5) ADD_FAILURE() << d;
    }
  EXPECT_EQ(differences, 0u) << "of " << values.size() << " values";
}

// Compares TextToFloat with the reference for one text: result, and the
// value's bits (also that a refused text leaves the value alone).
std::string ParseDifference(std::string_view text) {
  // Both start from the same value, and the reference stores only on success. After a refusal both
  // must still be -7.25, so a stray write by TextToFloat shows up as a difference.
  long double want = -7.25L, got = -7.25L;
  bool wantOk = ReferenceTextToFloat(text, want);
  bool gotOk = TextToFloat(text, got);
  if (wantOk != gotOk) return "TextToFloat('" + std::string(text) + "') gives " + (gotOk ? "true" : "false");
  // Comparing bits separates -0 from +0, which == would not. NaNs only have to be NaN on both
  // sides, since their bits may differ.
  const double w = static_cast<double>(want), g = static_cast<double>(got);
  if (std::isnan(w) != std::isnan(g) || (!std::isnan(w) && std::bit_cast<uint64_t>(w) != std::bit_cast<uint64_t>(g)))
    return "TextToFloat('" + std::string(text) + "') = " + Hex(got) + ", was " + Hex(want);
  return "";
}

void ExpectSameParse(const std::vector<std::string>& texts) {
  size_t differences = 0;
  for (const auto& t : texts) {
    std::string d = ParseDifference(t);
    if (d.empty()) continue;
    if (++differences <= 5) ADD_FAILURE() << d;
  }
  EXPECT_EQ(differences, 0u) << "of " << texts.size() << " texts";
}

// Every value with its negative.
std::vector<long double> WithNegatives(std::vector<long double> v) {
  // The count is taken before the loop because the loop itself makes the vector longer.
  size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

// Doubles (and floats) on and around the points where a digits-long rounding
// turns: m5 x 10^k for m of `digits` digits, with their neighbours.
std::vector<long double> RoundingBoundaries() {
  std::vector<long double> out;
  const char* mantissas[] = {"9", "99", "999", "9999", "99999", "1", "10", "100", "1000", "1234", "12345",
                             "9999999", "1000000", "999999999999999", "100000000000000", "99999999999999999",
                             "999999999999999999", "123456789012345678"};
  for (const char* m : mantissas)
    for (int k = -330; k <= 310; k += (k > -40 && k < 40) ? 1 : 7) {
      // The appended 5 sits just behind the last digit of m. "9999" with k = -4 gives 99995e-4 =
      // 9.9995, which at 4 digits either stays 9.999 or carries to 10. Exponents go one by one
      // near zero and by 7 further out.
      std::string text = std::string(m) + "5e" + std::to_string(k);
      double d = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), d);
      // Texts outside the range of double are skipped altogether, including their long double form
      // further down.
      if (r.ec != std::errc() || d == 0 || std::isinf(d)) continue;
      double lo = d, hi = d;
      // The first pass adds d itself twice; the next two add the nearest two neighbours on each
      // side.
      for (int step = 0; step < 3; ++step) {
        out.push_back(lo);
        out.push_back(hi);
        lo = std::nextafter(lo, 0.0);
        hi = std::nextafter(hi, HUGE_VAL);
      }
      // The cast rounds to the nearest float, so f may already lie on the other side of the
      // boundary. Its neighbours are one float step away, much further than those of the double.
      float f = static_cast<float>(d);
      if (std::isfinite(f) && f != 0) {
        out.push_back(f);
        out.push_back(std::nextafter(f, 0.0f));
        out.push_back(std::nextafter(f, HUGE_VALF));
      }
      long double x = std::strtold(text.c_str(), nullptr);  // mostly no double: the exact path
      out.push_back(x);
      out.push_back(std::nextafter(x, 0.0L));
      out.push_back(std::nextafter(x, HUGE_VALL));
    }
  return out;
}

// Values chosen by hand: four-digit ties such as 0.99995 as double, float and long double with
// neighbours, the limits of each type, zeros, infinities and NaN. Some, such as 9007199254740993
// (2^53 + 1), are not doubles where long double is wider, and there take the second conversion in
// the reference.
std::vector<long double> HardValues() {
  std::vector<long double> v = {
      0.99995, std::nextafter(0.99995, 0.0), std::nextafter(0.99995, 2.0), 0.99995f,
      9.9995, std::nextafter(9.9995, 0.0), std::nextafter(9.9995, 20.0), 9.9995f,
      1.00005e-5, std::nextafter(1.00005e-5, 0.0), std::nextafter(1.00005e-5, 1.0), 1.00005e-5f,
      999.95, std::nextafter(999.95, 0.0), std::nextafter(999.95, 2000.0), 999.95f,
      0.5, 1.0, 0.1, 0.1f, 1.0 / 3.0, 2.0 / 3.0, 0.0010325, 123.45, 1.0005,
      0.0, -0.0, HUGE_VALL, NAN, -NAN,
      5e-324, DBL_TRUE_MIN, DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_MAX, std::nextafter(DBL_MAX, 0.0), DBL_EPSILON,
      FLT_MAX, FLT_MIN, FLT_TRUE_MIN, FLT_EPSILON, std::nextafter(FLT_MAX, 0.0f),
      1e18, std::nextafter(1e18, 0.0), std::nextafter(1e18, 2e18), 999999999999999999.0L, 999999999999999999.5L,
      1e17, 9.999999999999999e17, 18446744073709551615.0L, 9007199254740993.0L,
      1e300, 1e-300, 1e308, 1e-308, 1e-320, 1e22, 1e23,
      LDBL_MAX, LDBL_MIN, std::nextafter(LDBL_MIN, 0.0L), LDBL_MIN / 4, LDBL_TRUE_MIN, LDBL_EPSILON,
      1e4000L, 1e-4000L, 0.1L, 0.99995L, 9.9995L, 1.0L / 3.0L, 2.0L / 3.0L,
      static_cast<long double>(DBL_MAX) * 2, static_cast<long double>(DBL_TRUE_MIN) / 2,
  };
  return WithNegatives(std::move(v));
}

// Precisions 0, -3, 19 and 40 lie outside the usable range of 1 to 18 and check that both
// functions treat such requests alike.
TEST(TextUtlFastForms, HardFormattingCasesMatchTheReference) {
  SeparatorGuard dot('.');
  ExpectSamePrecText(HardValues(), {4, 1, 7, 15, 18, 0, -3, 17, 19, 40});
  ExpectSamePrecText(WithNegatives(RoundingBoundaries()), {4, 1, 2, 3, 5, 6, 7, 14, 15, 16, 18});
  // This guard nests inside the first. They are destroyed in reverse order, so the dot comes back
  // first and then the separator the process had before.
  SeparatorGuard comma(',');
  ExpectSamePrecText(HardValues(), {4, 15});
}

TEST(TextUtlFastForms, SingleSweepMatchesTheReference) {
  SeparatorGuard dot('.');
  // Every 4099th bit pattern (an odd stride, so the low mantissa bits vary),
  // then random ones; NaNs and infinities included.
  std::vector<long double> values;
  const uint32_t stride = 4099 * kSweepSlowdown;
  // The counter has 64 bits because a 32-bit one would wrap and never exceed 0xFFFFFFFF, leaving
  // the loop without an end.
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += stride)
    values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
  // A constant seed makes each run test the same values, so a reported difference can be
  // reproduced.
  std::mt19937 rng(20240611);
  for (uint32_t i = 0; i < 500000 / kSweepSlowdown; ++i) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));
  ExpectSamePrecText(values, {4});
  std::vector<long double> some;
  // One value in 16 goes on to the other six precisions, so together they cost less than the full
  // pass at precision 4.
  for (size_t i = 0; i < values.size(); i += 16) some.push_back(values[i]);
  ExpectSamePrecText(some, {1, 2, 6, 7, 15, 18});
}

TEST(TextUtlFastForms, DoubleSweepMatchesTheReference) {
  SeparatorGuard dot('.');
  std::mt19937_64 rng(77);
  std::vector<long double> values;
  // Random bit patterns: mostly huge and tiny magnitudes, the longest texts.
  for (uint32_t i = 0; i < 200000 / kSweepSlowdown; ++i) values.push_back(std::bit_cast<double>(rng()));
  // Random mantissas with exponents of everyday values.
  for (uint32_t i = 0; i < 300000 / kSweepSlowdown; ++i) {
    // One random number supplies everything: the mask keeps its sign and 52 mantissa bits, and its
    // top 12 bits choose the exponent. The biased exponent runs from 953 to 1092, that is from
    // 2^-70 to 2^69.
    uint64_t bits = rng();
    uint64_t exponent = 1023 - 70 + (bits >> 52) % 140;
    values.push_back(std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52)));
  }
  ExpectSamePrecText(values, {4});
  std::vector<long double> some;
  for (size_t i = 0; i < values.size(); i += 16) some.push_back(values[i]);
  ExpectSamePrecText(some, {1, 7, 15, 18});
}

TEST(TextUtlFastForms, TextFitsTheDocumentedRoom) {
  SeparatorGuard dot('.');
  // The longest texts: the smallest subnormal double and the smallest normal
  // long double, negative, with all 18 digits.
  struct Room {
    long double Value;
    size_t Max;
  };
  // The rows differ in type as well as in value: the first two are doubles and are held to the
  // smaller limit for doubles, the others to the general one.
  const Room rooms[] = {{-DBL_TRUE_MIN, kPrecTextDoubleMax}, {-DBL_MAX, kPrecTextDoubleMax},
                        {-LDBL_MIN, kPrecTextMax}, {-LDBL_MAX, kPrecTextMax}};
  for (const auto& r : rooms) {
    const std::string want = ReferenceFloatToPrecText(r.Value, 18);
    EXPECT_LE(want.size(), r.Max) << Hex(r.Value);
    // The buffer has one character more than the function is told about, and that mark must
    // survive. The function must also manage with exactly the room the text needs.
    std::vector<char> buf(want.size() + 1, '#');
    char* end = AppendPrecText(buf.data(), buf.data() + want.size(), r.Value, 18);
    ASSERT_NE(end, nullptr) << Hex(r.Value);
    EXPECT_EQ(std::string(buf.data(), end), want);
    EXPECT_EQ(buf[want.size()], '#');  // nothing past the text
    // One character short: refused, nothing written.
    std::vector<char> small(want.size() - 1, '#');
    EXPECT_EQ(AppendPrecText(small.data(), small.data() + small.size(), r.Value, 18), nullptr);
    // All marks are still in place, so the lack of room was noticed before the first character was
    // stored.
    EXPECT_EQ(std::count(small.begin(), small.end(), '#'), static_cast<long>(small.size()));
  }
  // True only where long double reaches further down than double. Where the two are the same type,
  // DBL_TRUE_MIN lies below LDBL_MIN and is written as "0", so the limits are not reached and only
  // the upper bound above applies.
  if (LDBL_MIN < DBL_TRUE_MIN) {
    EXPECT_EQ(ReferenceFloatToPrecText(-DBL_TRUE_MIN, 18).size(), kPrecTextDoubleMax);
    EXPECT_EQ(ReferenceFloatToPrecText(-LDBL_MIN, 18).size(), kPrecTextMax);
  }
  // "NAN" needs exactly the three characters there are, while "-INF" needs four and is refused.
  // The words obey the same room rule as numbers.
  char word[3];
  EXPECT_EQ(AppendPrecText(word, word + 3, NAN, 4), word + 3);
  EXPECT_EQ(std::string(word, 3), "NAN");
  EXPECT_EQ(AppendPrecText(word, word + 3, -HUGE_VALL, 4), nullptr);
}

// Each call adds to the end without a divider, so two calls after the clear run together as
// "INF37260".
TEST(TextUtlFastForms, StringFormAppends) {
  SeparatorGuard comma(',');
  std::string s = "Value=";
  AppendPrecText(s, -0.000123456L, 4);
  EXPECT_EQ(s, "Value=-0,0001235");
  s.clear();
  AppendPrecText(s, HUGE_VALL, 4);
  AppendPrecText(s, 37256.7L, 4);
  EXPECT_EQ(s, "INF37260");
}

// Random strings of the characters a number is made of, and some of its
// neighbours, so that most are near misses of the form.
std::vector<std::string> RandomNumberTexts(size_t count, uint32_t seed) {
  // Ten digits are followed by seven other characters. Of the 27 values drawn below, 0 to 19 name
  // a digit twice over and 20 to 26 pick entries 10 to 16.
  static const char alphabet[] = "0123456789.-+eE ,";
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string t;
    // Lengths run from 0 to 13, so the empty text occurs as well.
    size_t len = rng() % 14;
    for (size_t j = 0; j < len; ++j) {
      // digits twice as likely as the rest
      uint32_t k = rng() % 27;
      t.push_back(k < 20 ? static_cast<char>('0' + k % 10) : alphabet[10 + (k - 20)]);
    }
    out.push_back(t);
  }
  return out;
}

TEST(TextUtlFastForms, ParseTableMatchesTheReference) {
  // Rows come in groups around a decision: the range limits of double at both ends, signs and
  // marks with nothing after them, and numbers that leave the range only through their length or
  // only through their exponent.
  const std::vector<std::string> texts = {
      "", " ", "0", "-0", "+0", "1", "+1", "-1", "1.5", "1,5", "+.5", "-.5", ".5", "5.", ".", "-", "+", "+-1", "-+1",
      "1e5", "1E5", "1e+5", "1E-5", "1e", "1e+", "1e-", "e5", ".e5", "1.e5", "1.5e5.5", "1..5", "1.2.3", "1,2,3",
      "1,5e3", "1.5,3", "  1.5  ", "\t1.5", "1.5\t", "1 5", "INF", "+INF", "-INF", "NAN", " INF ", " -INF",
      "inf", "Inf", "nan", "-NAN", "+NAN", "INFINITY", "infinity", "0x10", "1e400", "-1e400", "1e-400", "-1e-400",
      "1e-324", "2.5e-324", "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
      "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792",
      "1" + std::string(400, '0'), "0." + std::string(400, '0') + "1", "0," + std::string(400, '0') + "1",
      "1" + std::string(400, '0') + "e-500", "1" + std::string(400, '0') + "e-5",
      "1e99999999999999999999", "1e-99999999999999999999", "0e99999", "00000000000000000000001.5",
      "123456789012345678901234567890", "0.000000000000000000000000000000000000001",
      "9007199254740993", "9007199254740992.5", "0.99995", "9.9995", "1.00005e-5", "999.95",
  };
  for (char sep : {'.', ','}) {
    // The guard lives for one pass, so "1,5" is a number in one pass and refused in the other, and
    // the old separator is back after the loop.
    SeparatorGuard guard(sep);
    ExpectSameParse(texts);
  }
}

TEST(TextUtlFastForms, RandomParseMatchesTheReference) {
  const std::vector<std::string> texts = RandomNumberTexts(400000 / kSweepSlowdown, 5);
  for (char sep : {'.', ','}) {
    SeparatorGuard guard(sep);
    ExpectSameParse(texts);
  }
}

TEST(TextUtlFastForms, ParsingTheFormattedTextsMatchesTheReference) {
  std::mt19937 rng(9);
  std::vector<long double> values = HardValues();
  for (long double v : RoundingBoundaries()) values.push_back(v);
  for (uint32_t i = 0; i < 300000 / kSweepSlowdown; ++i) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));
  for (char sep : {'.', ','}) {
    SeparatorGuard guard(sep);
    // The texts must be made anew in each pass, after the guard is set, because the reference
    // writes the current separator. Reusing those of the dot pass would leave the comma pass with
    // mostly refused texts.
    std::vector<std::string> texts;
    for (size_t i = 0; i < values.size(); ++i) {
      texts.push_back(ReferenceFloatToPrecText(values[i], 4));
      // Every eighth value is also parsed from its 18-digit text, where reading has many more
      // digits to round.
      if (i % 8 == 0) texts.push_back(ReferenceFloatToPrecText(values[i], 18));
    }
    ExpectSameParse(texts);
  }
}

// ---- padding and trimming ----------------------------------------------------------------

TEST(TextUtlPadding, PadRightCutsOrExtends) {
  // The result has exactly the asked number of characters, whether that means padding or cutting;
  // zero and negative widths give an empty text instead of an error.
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadRight("abc", 3), "abc");
  EXPECT_EQ(PadRight("abc", 0), "");
  EXPECT_EQ(PadRight("abc", -2), "");
}

TEST(TextUtlPadding, TrimLeftSpacesKeepsOtherCharacters) {
  EXPECT_EQ(TrimLeftSpaces("   a b "), "a b ");
  EXPECT_EQ(TrimLeftSpaces("\t a"), "\t a");
  EXPECT_EQ(TrimLeftSpaces("    "), "");
  EXPECT_EQ(TrimLeftSpaces(std::string(255, ' ')), "");
  // 255 characters are accepted and 256 raise an error, even when there is no blank to remove.
  // TrimSpaces below cuts long texts instead.
  EXPECT_THROW(TrimLeftSpaces(std::string(256, 'a')), ERangeError);
}

TEST(TextUtlPadding, TrimSpacesBothEndsCutTo255) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces(""), "");
  // The leading blank goes before the cut. Cutting to 255 first would leave only 254 x characters
  // after trimming.
  EXPECT_EQ(TrimSpaces(" " + std::string(300, 'x') + " "), std::string(255, 'x'));
}

TEST(TextUtlPadding, RepeatChar) {
  EXPECT_EQ(RepeatChar('-', 3), "---");
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', -1), "");
}

// ---- record identifiers ----------------------------------------------------------------------

TEST(TextUtlRecID, CharsAndText) {
  const TRecID nva = MakeRecID("NVA");
  EXPECT_EQ(nva, 0x0041564Eu);  // N in the lowest byte, zero byte on top
  // The explicit length keeps the zero byte in the expected string; a bare "NVA" would have three
  // characters and not match.
  EXPECT_EQ(RecIDToChars(nva), std::string("NVA\0", 4));
  EXPECT_EQ(RecIDToStr(nva), "NVA");
  EXPECT_EQ(RecIDToStr(MakeRecID("NVF")), "NVF");
  EXPECT_EQ(RecIDToStr(MakeRecID("NVAD")), "NVAD");
  // Only one trailing zero byte goes.
  EXPECT_EQ(RecIDToStr(MakeRecID("NV")), std::string("NV\0", 3));
  EXPECT_EQ(RecIDToChars(0), std::string(4, '\0'));
  // All four bytes are zero and just one is removed, so three remain rather than an empty text.
  EXPECT_EQ(RecIDToStr(0), std::string(3, '\0'));
}

// Characters after the fourth are ignored and missing ones count as zero bytes, so "NVA" with and
// without an explicit zero byte give the same identifier.
TEST(TextUtlRecID, StrToRecID) {
  EXPECT_EQ(StrToRecID(""), 0u);
  EXPECT_EQ(StrToRecID("NVADX"), MakeRecID("NVAD"));
  EXPECT_EQ(StrToRecID("NVA"), MakeRecID("NVA"));
  EXPECT_EQ(StrToRecID("A"), 0x41u);
  EXPECT_EQ(StrToRecID(std::string("NVA\0", 4)), MakeRecID("NVA"));
  EXPECT_EQ(StrToRecID("\xFF\xFF\xFF\xFF"), 0xFFFFFFFFu);
  EXPECT_EQ(RecIDToChars(StrToRecID("AAPG")), "AAPG");
}

// ---- lines on a stream -----------------------------------------------------------------------

// A stream that relies on the base class's line reading, one byte at a time.
class PlainStream : public TStream {
 public:
  explicit PlainStream(std::string bytes) : FBytes(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Seek may leave the position past the end, which makes n negative; the check below then
    // reports the end of the stream instead of copying.
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FBytes.size()) - FPos);
    if (n <= 0) return 0;
    std::memcpy(buffer, FBytes.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  // Takes no bytes; the tests use this stream for reading only.
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : static_cast<int64_t>(FBytes.size());
    // A position before the start is moved to 0, while one past the end is kept and dealt with in
    // Read.
    FPos = std::max<int64_t>(0, base + offset);
    return FPos;
  }
  void SetSize(int64_t) override {}

 private:
  std::string FBytes;
  int64_t FPos = 0;
};

enum class StreamKind { Memory, File, Plain };

// Runs every line-reading test once for each kind of stream, so that the different ways of reading
// must agree on the text, the return value and, where checked, the position. A test calls Make
// with its bytes and then reads from the returned reference.
class StreamReadLineTest : public ::testing::TestWithParam<StreamKind> {
 protected:
  // A stream of the parameter's kind holding bytes, positioned at 0.
  TStream& Make(const std::string& bytes) {
    switch (GetParam()) {
      case StreamKind::Memory: {
        auto m = std::make_unique<TMemoryStream>();
        m->LoadFromString(bytes);
        FStream = std::move(m);
        break;
      }
      case StreamKind::File: {
        // The counter gives each call its own file name, so a second Make in one test does not
        // overwrite a file that is still open.
        std::string path = FDir / ("lines" + std::to_string(FCount++) + ".txt");
        nvtest::WriteFile(path, bytes);
        FStream = std::make_unique<TFileStream>(path, fmOpenRead);
        break;
      }
      case StreamKind::Plain: FStream = std::make_unique<PlainStream>(bytes); break;
    }
    // The stream belongs to the fixture, and the reference ends with the next call to Make, which
    // replaces it.
    return *FStream;
  }

  // Declared before FStream and therefore destroyed after it: the file is closed before its folder
  // is removed.
  nvtest::TempDir FDir;
  int FCount = 0;
  std::unique_ptr<TStream> FStream;
};

TEST_P(StreamReadLineTest, CrIsDroppedLfEndsTheLine) {
  TStream& s = Make("A\rB\n");
  // The old content shows that the text is replaced, not added to, and also cleared when there is
  // no further line.
  std::string t = "junk";
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t, "AB");
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_FALSE(StreamReadLine(s, t));
  EXPECT_EQ(t, "");
}

TEST_P(StreamReadLineTest, EmptyStreamGivesFalse) {
  TStream& s = Make("");
  std::string t = "junk";
  EXPECT_FALSE(StreamReadLine(s, t));
  EXPECT_EQ(t, "");
}

// Carriage returns alone make no line, but they are consumed: the result is false and the position
// is 2, not 0.
TEST_P(StreamReadLineTest, OnlyCrBytesGiveFalseAtTheEnd) {
  TStream& s = Make("\r\r");
  std::string t;
  EXPECT_FALSE(StreamReadLine(s, t));
  EXPECT_EQ(t, "");
  EXPECT_EQ(s.GetPosition(), 2);
}

// An empty text alone does not mean the end; only the return value tells an empty line from no
// line.
TEST_P(StreamReadLineTest, EmptyLinesAreLines) {
  TStream& s = Make("\n\r\nx\n");
  std::string t;
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t, "");
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t, "");
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t, "x");
  EXPECT_FALSE(StreamReadLine(s, t));
}

// Text before the end of the stream counts as a line even without a line feed, so the end is
// reported one call later.
TEST_P(StreamReadLineTest, LastLineWithoutLf) {
  TStream& s = Make("one\r\ntwo");
  std::string t;
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t, "one");
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t, "two");
  EXPECT_FALSE(StreamReadLine(s, t));
  EXPECT_EQ(t, "");
}

TEST_P(StreamReadLineTest, LongLineIsCutAndConsumed) {
  std::string line(300, 'x');
  // Changing letters show that the first 255 characters are kept; with a single repeated letter
  // any 255 of them would pass.
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
  TStream& s = Make(line + "\r\nnext\n");
  std::string t;
  EXPECT_TRUE(StreamReadLine(s, t, 255));
  EXPECT_EQ(t, line.substr(0, 255));
  // 300 characters plus CR and LF make 302. The cut part is read and dropped, so it does not turn
  // up as the next line.
  EXPECT_EQ(s.GetPosition(), 302);
  EXPECT_TRUE(StreamReadLine(s, t, 255));
  EXPECT_EQ(t, "next");
}

TEST_P(StreamReadLineTest, DefaultMaximumIs255) {
  TStream& s = Make(std::string(256, 'q') + "\n");
  std::string t;
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t.size(), 255u);
}

// The carriage returns neither end the line nor take up room in it. There is text here, so the
// first call succeeds although no line feed follows, unlike with "\r\r".
TEST_P(StreamReadLineTest, CrInsideTextIsDroppedEverywhere) {
  TStream& s = Make("\ra\r\rb\r");
  std::string t;
  EXPECT_TRUE(StreamReadLine(s, t));
  EXPECT_EQ(t, "ab");
  EXPECT_FALSE(StreamReadLine(s, t));
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamReadLineTest,
                         ::testing::Values(StreamKind::Memory, StreamKind::File, StreamKind::Plain),
                         [](const ::testing::TestParamInfo<StreamKind>& i) {
                           // These names become part of the test names, where only letters, digits
                           // and underscores are allowed; without them the kinds would appear as
                           // numbers.
                           return i.param == StreamKind::Memory ? "Memory"
                                  : i.param == StreamKind::File ? "File"
                                                                : "Plain";
                         });

TEST(TextUtlStreamWriteLine, WritesTextAndCrLf) {
  TMemoryStream m;
  StreamWriteLine(m, "AB");
  StreamWriteLine(m, "");
  EXPECT_EQ(m.ToString(), "AB\r\n\r\n");
}

TEST(TextUtlStreamWriteLine, CutsToAShortText) {
  TMemoryStream m;
  StreamWriteLine(m, std::string(300, 'z'));
  // The limit applies to the text alone; the line ending is written in full after the 255
  // characters.
  EXPECT_EQ(m.ToString(), std::string(255, 'z') + "\r\n");
}

TEST(TextUtlStreamWriteLine, ReadBackGivesTheSameLines) {
  TMemoryStream m;
  const std::vector<std::string> lines = {"first", "", "  blanks  ", "last"};
  for (const auto& l : lines) StreamWriteLine(m, l);
  // Writing leaves the position at the end, so without this the first read would find nothing.
  m.SetPosition(0);
  std::string t;
  for (const auto& l : lines) {
    ASSERT_TRUE(StreamReadLine(m, t));
    EXPECT_EQ(t, l);
  }
  EXPECT_FALSE(StreamReadLine(m, t));
}

// ---- NextToken ----------------------------------------------------------------------------------

TEST(TextUtlNextToken, SplitsAtSeparators) {
  // Each call takes the first piece off rest and leaves what follows the separator, so a loop runs
  // until the function returns false. The last piece has no separator and empties rest.
  std::string rest = "NVAID,NVBID", token;
  ASSERT_TRUE(NextToken(",", token, rest));
  EXPECT_EQ(token, "NVAID");
  EXPECT_EQ(rest, "NVBID");
  ASSERT_TRUE(NextToken(",", token, rest));
  EXPECT_EQ(token, "NVBID");
  EXPECT_EQ(rest, "");
  token = "kept";
  EXPECT_FALSE(NextToken(",", token, rest));
  EXPECT_EQ(token, "kept");  // nothing changed
  EXPECT_EQ(rest, "");
}

// A separator at the start gives an empty first token, but one at the end gives no empty last
// token: after "b" nothing is left and the next call returns false.
TEST(TextUtlNextToken, EmptyPiecesAndSeveralSeparators) {
  std::string rest = ",a;b,", token;
  ASSERT_TRUE(NextToken(",;", token, rest));
  EXPECT_EQ(token, "");
  EXPECT_EQ(rest, "a;b,");
  ASSERT_TRUE(NextToken(",;", token, rest));
  EXPECT_EQ(token, "a");
  ASSERT_TRUE(NextToken(",;", token, rest));
  EXPECT_EQ(token, "b");
  EXPECT_EQ(rest, "");
  EXPECT_FALSE(NextToken(",;", token, rest));
}

// Only the given characters split; the blank stays inside the token.
TEST(TextUtlNextToken, NoSeparatorTakesAll) {
  std::string rest = "a b", token;
  ASSERT_TRUE(NextToken(",", token, rest));
  EXPECT_EQ(token, "a b");
  EXPECT_EQ(rest, "");
}

// ---- hexadecimal -------------------------------------------------------------------------------

TEST(TextUtlHex, StrToHexUpperCaseHighHalfFirst) {
  // The length is passed because the first byte is zero and would otherwise end the literal at
  // once.
  EXPECT_EQ(StrToHex(std::string("\x00\xAB\xFF", 3)), "00ABFF");
  EXPECT_EQ(StrToHex(""), "");
  EXPECT_EQ(StrToHex("\x12\x9c"), "129C");
  // 255 bytes is the longest input accepted, which gives 510 digits; one byte more raises an
  // error.
  EXPECT_EQ(StrToHex(std::string(255, '\x01')).size(), 510u);
  EXPECT_THROW(StrToHex(std::string(256, 'a')), ERangeError);
}

struct HexCase {
  std::string Text;
  std::string Bytes;
};

// Every full pair yields one byte, and a pair that is no number yields a zero byte instead of
// being skipped. Later bytes therefore keep their places, and the result is half as long as the
// text.
TEST(TextUtlHex, HexToStrPairs) {
  const HexCase cases[] = {
      {"00abff", std::string("\x00\xAB\xFF", 3)},
      {"00ABFF", std::string("\x00\xAB\xFF", 3)},
      {"ABC", "\xAB"},         // a single last character is ignored
      {"A", ""},
      {"", ""},
      {" A", "\x0A"},          // blanks around a single digit
      {"A ", "\x0A"},
      {"ZZ", std::string(1, '\0')},   // no hexadecimal number: 0
      {"G1", std::string(1, '\0')},
      {"  ", std::string(1, '\0')},
      {"1-", std::string(1, '\0')},
      {"7f80", "\x7F\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToStr(c.Text), c.Bytes) << "'" << c.Text << "'";
}

TEST(TextUtlHex, HexToStrLimit) {
  // 511 digits make 255 pairs and an ignored last digit, which just fits. One more digit would
  // complete a 256th byte, and that raises an error.
  EXPECT_EQ(HexToStr(std::string(511, 'F')).size(), 255u);
  EXPECT_THROW(HexToStr(std::string(512, 'F')), ERangeError);
}

TEST(TextUtlHex, HexByte) {
  EXPECT_EQ(HexByte("ff"), 0xFF);
  EXPECT_EQ(HexByte("  ff  "), 0xFF);
  EXPECT_EQ(HexByte("1FF"), 0xFF);             // low 8 bits
  EXPECT_EQ(HexByte("123456789"), 0x78);       // first 8 characters
  EXPECT_EQ(HexByte(" 7"), 7);
  EXPECT_EQ(HexByte("0"), 0);
  EXPECT_EQ(HexByte("xy"), 0);
}

TEST(TextUtlHex, FastPathsMatchTheShortTextRoutines) {
  std::string bytes;
  // 37 is odd, so the 255 bytes are all different. 255 is also the most that StrToHex and HexToStr
  // accept, so the comparison covers their full range.
  for (int i = 0; i < 255; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  std::string hex;
  AppendHex(hex, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(hex, StrToHex(bytes));
  std::string back = "pre";
  // The extra digit has no partner and must be ignored, and "pre" must stay in front of the
  // decoded bytes.
  AppendHexDecoded(back, hex + "7");
  EXPECT_EQ(back, "pre" + bytes);
  EXPECT_EQ(HexToStr(hex), bytes);
  const char* odd[] = {" A", "A ", "ZZ", "g0", "  "};
  for (const char* o : odd) {
    std::string d;
    AppendHexDecoded(d, o);
    EXPECT_EQ(d, HexToStr(o)) << o;
  }
}

// The decoder takes runs of digits 16 characters at a time: every mix of
// digits, letters of both cases, blanks and other bytes, at every length and
// position, decodes as each pair alone does.
TEST(TextUtlHex, DecodingInBlocksMatchesPairByPair) {
  // Besides digits this holds the characters right beside the valid ranges: '/' and ':' around 0
  // to 9, '@' and 'G' around A to F, and '`' and 'g' around a to f. A range check that is off by
  // one accepts one of them. The last two bytes have the top bit set.
  const std::string alphabet = "0123456789abcdefABCDEFgG xZ/:@`\x80\xff";
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after a short
    // period. The fixed start makes each run use the same texts.
    return seed >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t len = next() % 90;
    // Mostly digits, so that long runs reach the block path.
    for (size_t i = 0; i < len; ++i)
      text.push_back(next() % 8 == 0 ? alphabet[next() % alphabet.size()] : "0123456789ABCDEF"[next() % 16]);
    std::string got;
    AppendHexDecoded(got, text);
    // Checked first and fatally, since the loop below indexes both strings by this length. An odd
    // last character adds nothing.
    ASSERT_EQ(got.size(), text.size() / 2) << text;
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(static_cast<uint8_t>(got[i]), HexByte(text.substr(2 * i, 2))) << text << " pair " << i;
  }
}

}  // namespace

// The encoder takes 16 bytes at a time and the rest as an overlapping last
// block: at every length and start, over every byte value, both paths give
// what a plain digit-by-digit encoder gives and write nothing past the end.
TEST(TextUtlHex, EncodingInBlocksMatchesByteByByte) {
  const auto reference = [](const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      s.push_back("0123456789ABCDEF"[p[i] >> 4]);
      s.push_back("0123456789ABCDEF"[p[i] & 15]);
    }
    return s;
  };
  // Every byte value once, then again in another order, for any window.
  std::vector<uint8_t> bytes(512 + 32);
  // The second part multiplies by an odd number, so any 256 neighbouring bytes there also take
  // every value, in another order than counting.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i < 256 ? i : (i * 167 + 13) & 0xFF);
  using TEncoder = char* (*)(char*, const uint8_t*, size_t);
  // Both encoders have one signature and must give the same bytes and the same end pointer, so
  // either can stand in for the other.
  for (TEncoder encode : {&AppendHexChars, &AppendHexCharsByTable}) {
    for (size_t start = 0; start < 16; ++start)
      for (size_t len = 0; len <= 100; ++len) {
        // The step of 97 is one more than a multiple of 16, so successive windows also change
        // their offset within a 16-byte block. The condition keeps every window inside the input.
        for (size_t window = start; window + len <= bytes.size(); window += 97) {
          // Three marks stand before the output and five after it. The eight compared below prove
          // that neither side was touched, which matters for the overlapping last block.
          std::string out(2 * len + 8, '#');
          char* end = encode(out.data() + 3, bytes.data() + window, len);
          ASSERT_EQ(end, out.data() + 3 + 2 * len) << "start " << window << " length " << len;
          ASSERT_EQ(out.substr(3, 2 * len), reference(bytes.data() + window, len))
              << "start " << window << " length " << len;
          ASSERT_EQ(out.substr(0, 3) + out.substr(3 + 2 * len), "########");
        }
      }
  }
  // All 256 values in one run.
  std::string all(512, '#');
  // The loop above stops at 100 bytes; this run is longer and fills its output of 512 characters
  // exactly.
  AppendHexChars(all.data(), bytes.data(), 256);
  EXPECT_EQ(all, reference(bytes.data(), 256));
}
