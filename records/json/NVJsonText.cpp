/*
 * Converts floats, doubles, integers and bytes to and from the text a JSON document holds, and
 * quotes excerpts for messages. Finite numbers are written as JSON numbers; NaN and infinities,
 * which JSON's number grammar lacks, become quoted strings that JsonTextToSingle and
 * JsonTextToDouble read back without their quotes. Number readers test the grammar before
 * converting, and leave the caller's value untouched unless they succeed. The Put functions write
 * to a buffer the caller has sized, check no bounds, add no terminator and return the new end; the
 * Append functions supply the room for them.
 */
#include "records/json/NVJsonText.h"

#include "support/SafeText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace nv {

namespace {

// The one bit pattern written as plain "NaN". A NaN with any other bits, even just the sign set,
// is written in hex so that its bits survive the round trip.
constexpr uint32_t kSingleQuietNaN = 0x7FC00000u;
constexpr uint64_t kDoubleQuietNaN = 0x7FF8000000000000ull;

const char kHexDigits[] = "0123456789ABCDEF";

char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes the highest digit first and keeps leading zeros, as ParseNaNBits wants an exact digit
// count. With 16 digits the result takes 25 characters, quotes included, which the caller's buffer
// must hold.
char* PutHexBits(char* out, uint64_t bits, int digits) {
  out = PutText(out, "\"NaN(0x");
  for (int i = digits - 1; i >= 0; --i) *out++ = kHexDigits[(bits >> (4 * i)) & 0xF];
  return PutText(out, ")\"");
}

// "NaN(0x" hex ")" with exactly digits hex digits; false for anything else.
bool ParseNaNBits(std::string_view text, int digits, uint64_t& bits) {
  // The 7 is the six characters of "NaN(0x" plus the ")", so 8 digits need a text of 15. Testing
  // the size first also keeps back() and the indexing below within the text.
  if (text.size() != static_cast<size_t>(digits) + 7 || text.substr(0, 6) != "NaN(0x" || text.back() != ')')
    return false;
  bits = 0;
  for (int i = 0; i < digits; ++i) {
    char c = text[6 + static_cast<size_t>(i)];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    bits = (bits << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

// Decimal exponent of the leading digit of a valid JSON number (0 for
// "1.5", -3 for "0.00123"), clamped; used only to tell overflow from
// underflow, so a rough value far from zero is enough.
int64_t LeadingExponent(std::string_view t) {
  // The text must have passed IsJsonNumber: t[0] and the digit after an 'e' are read unchecked.
  // "120e5" has its leading digit at exponent 2, and the written exponent makes that 7.
  size_t i = t[0] == '-' ? 1 : 0;
  int64_t pos = 0;  // exponent of the next digit, relative to the point
  size_t intEnd = t.find_first_of(".eE", i);
  if (intEnd == std::string_view::npos) intEnd = t.size();
  int64_t lead = INT64_MIN;
  for (size_t k = i; k < intEnd; ++k) {
    pos = static_cast<int64_t>(intEnd - k) - 1;
    if (t[k] != '0' && lead == INT64_MIN) lead = pos;
  }
  size_t k = intEnd;
  if (k < t.size() && t[k] == '.') {
    pos = -1;
    for (++k; k < t.size() && t[k] >= '0' && t[k] <= '9'; ++k, --pos)
      if (t[k] != '0' && lead == INT64_MIN) lead = pos;
  }
  // Must come before the exponent is added: zero has no leading digit, and "0e5" would otherwise
  // do arithmetic on the INT64_MIN marker.
  if (lead == INT64_MIN) return 0;  // zero
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    bool neg = t[k] == '-';
    if (t[k] == '+' || t[k] == '-') ++k;
    int64_t e = 0;
    // The cap keeps e * 10 from overflowing however many exponent digits the text has.
    for (; k < t.size(); ++k) e = std::min<int64_t>(e * 10 + (t[k] - '0'), 1000000000);
    lead += neg ? -e : e;
  }
  return lead;
}

template <class T>
TJsonNumber ToFloat(std::string_view text, T& v) {
  // from_chars alone would accept forms JSON forbids, such as "inf", "nan", "01" and "1.".
  if (!IsJsonNumber(text)) return TJsonNumber::NotNumber;
  T out{};
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large, or a decimal other than zero so small that the type holds
    // only zero for it: out of range either way. One a little below the
    // smallest subnormal rounds up to it (from_chars calls that out of
    // range too), so the wider type decides.
    if (LeadingExponent(text) > 0) return TJsonNumber::OutOfRange;
    long double wide = 0;
    auto w = std::from_chars(text.data(), text.data() + text.size(), wide);
    // A value out of range even for long double leaves wide at 0, so the test for zero below
    // reports it as OutOfRange.
    if (w.ec != std::errc() && w.ec != std::errc::result_out_of_range) return TJsonNumber::NotNumber;
    // As a float, "1e-45" rounds to the smallest subnormal and is kept, while "1e-46" becomes 0
    // and is refused.
    out = static_cast<T>(wide);
    if (out == 0) return TJsonNumber::OutOfRange;
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return TJsonNumber::NotNumber;
  }
  v = out;
  return TJsonNumber::Ok;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct TBase64Table {
  int8_t Value[256];
  TBase64Table() {
    // Bytes outside the alphabet, '=' among them, stay -1; DecodeBase64 relies on that sign.
    std::memset(Value, -1, sizeof Value);
    for (int i = 0; i < 64; ++i) Value[static_cast<uint8_t>(kBase64[i])] = static_cast<int8_t>(i);
  }
};
const TBase64Table kBase64Table;

}  // namespace

char* PutJsonSingle(char* out, float v) {
  if (std::isnan(v)) {
    uint32_t bits = std::bit_cast<uint32_t>(v);
    return bits == kSingleQuietNaN ? PutText(out, "\"NaN\"") : PutHexBits(out, bits, 8);
  }
  if (std::isinf(v)) return PutText(out, v > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  return std::to_chars(out, out + kJsonNumberMax, v).ptr;
}

char* PutJsonDouble(char* out, double v) {
  if (std::isnan(v)) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    return bits == kDoubleQuietNaN ? PutText(out, "\"NaN\"") : PutHexBits(out, bits, 16);
  }
  if (std::isinf(v)) return PutText(out, v > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  return std::to_chars(out, out + kJsonNumberMax, v).ptr;
}

void AppendJsonSingle(std::string& out, float v) {
  char buf[kJsonNumberMax];
  out.append(buf, PutJsonSingle(buf, v));
}

void AppendJsonDouble(std::string& out, double v) {
  char buf[kJsonNumberMax];
  out.append(buf, PutJsonDouble(buf, v));
}

bool IsJsonNumber(std::string_view t) {
  size_t i = 0, n = t.size();
  // Moves i past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    size_t s = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    return i > s;
  };
  if (i < n && t[i] == '-') ++i;
  // A leading 0 stands alone: for "01" i stops at 1, and the final comparison with n refuses the
  // text.
  if (i < n && t[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < n && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

TJsonNumber JsonNumberToSingle(std::string_view text, float& v) { return ToFloat(text, v); }
TJsonNumber JsonNumberToDouble(std::string_view text, double& v) { return ToFloat(text, v); }

TJsonNumber JsonNumberToInt(std::string_view text, int64_t lo, int64_t hi, int64_t& v) {
  // The form decides, not the value: "1.0" and "1e3" are NotNumber here although they are whole.
  if (!IsJsonNumber(text) || text.find_first_of(".eE") != std::string_view::npos) return TJsonNumber::NotNumber;
  int64_t out = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  if (r.ec == std::errc::result_out_of_range) return TJsonNumber::OutOfRange;
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return TJsonNumber::NotNumber;
  if (out < lo || out > hi) return TJsonNumber::OutOfRange;
  v = out;
  return TJsonNumber::Ok;
}

bool JsonTextToSingle(std::string_view text, float& v) {
  if (text == "Infinity") {
    v = std::numeric_limits<float>::infinity();
  } else if (text == "-Infinity") {
    v = -std::numeric_limits<float>::infinity();
  } else if (text == "NaN") {
    v = std::bit_cast<float>(kSingleQuietNaN);
  } else {
    uint64_t bits;
    if (!ParseNaNBits(text, 8, bits)) return false;
    float f = std::bit_cast<float>(static_cast<uint32_t>(bits));
    // Hex bits must really be a NaN: "NaN(0x3F800000)" holds the bits of 1.0 and is refused.
    if (!std::isnan(f)) return false;
    v = f;
  }
  return true;
}

bool JsonTextToDouble(std::string_view text, double& v) {
  if (text == "Infinity") {
    v = std::numeric_limits<double>::infinity();
  } else if (text == "-Infinity") {
    v = -std::numeric_limits<double>::infinity();
  } else if (text == "NaN") {
    v = std::bit_cast<double>(kDoubleQuietNaN);
  } else {
    uint64_t bits;
    if (!ParseNaNBits(text, 16, bits)) return false;
    double d = std::bit_cast<double>(bits);
    if (!std::isnan(d)) return false;
    v = d;
  }
  return true;
}

// Writes (n + 2) / 3 * 4 characters. Three bytes give four characters; a rest of one byte ends in
// "==" and of two in "=", so the single byte 0x4D becomes "TQ==".
char* PutBase64(char* o, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t w = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    *o++ = kBase64[w >> 18];
    *o++ = kBase64[(w >> 12) & 63];
    *o++ = kBase64[(w >> 6) & 63];
    *o++ = kBase64[w & 63];
  }
  if (i < n) {
    uint32_t w = uint32_t{p[i]} << 16;
    if (i + 1 < n) w |= uint32_t{p[i + 1]} << 8;
    *o++ = kBase64[w >> 18];
    *o++ = kBase64[(w >> 12) & 63];
    *o++ = i + 1 < n ? kBase64[(w >> 6) & 63] : '=';
    *o++ = '=';
  }
  return o;
}

void AppendBase64(std::string& out, const uint8_t* p, size_t n) {
  size_t at = out.size();
  out.resize(at + (n + 2) / 3 * 4);
  PutBase64(out.data() + at, p, n);
}

// Appends the decoded bytes to out; padding is accepted only when last is set. On false badAt is
// the index of the offending character in text, and out may already have grown, so its tail must
// not be used.
bool DecodeBase64(std::string_view text, bool last, std::string& out, size_t& badAt) {
  const int8_t* val = kBase64Table.Value;
  if (text.size() % 4 != 0) {
    // The characters of the incomplete group at the end are the fault.
    badAt = text.size() - text.size() % 4;
    return false;
  }
  size_t at = out.size();
  out.resize(at + text.size() / 4 * 3);
  char* o = out.data() + at;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); i += 4) {
    int a = val[s[i]], b = val[s[i + 1]], c = val[s[i + 2]], d = val[s[i + 3]];
    // -1 has all bits set, so one negative value makes the whole OR negative: a single test covers
    // four characters.
    if ((a | b | c | d) >= 0) {
      uint32_t w = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
      *o++ = static_cast<char>(w >> 16);
      *o++ = static_cast<char>(w >> 8);
      *o++ = static_cast<char>(w);
      continue;
    }
    // Padding: only in the last group, "xx==" or "xxx=", unused bits zero.
    for (size_t k = 0; k < 4; ++k) {
      int v = val[s[i + k]];
      // "xx=x" fails at its third character, since '=' there needs another after it.
      bool padOk = last && i + 4 == text.size() && s[i + k] == '=' &&
                   (k == 3 || (k == 2 && s[i + 3] == '='));
      if (v < 0 && !padOk) {
        badAt = i + k;
        return false;
      }
    }
    if (c < 0) {  // one byte
      // Two characters carry 12 bits for 8, so the low 4 must be zero: "TQ==" passes (Q is 16),
      // "TR==" fails (R is 17). Each byte string thus has one accepted spelling.
      if (b & 15) {
        badAt = i + 1;
        return false;
      }
      *o++ = static_cast<char>((a << 2) | (b >> 4));
    } else {  // two bytes
      // Three characters carry 18 bits for 16, which leaves the low 2 of the third unused.
      if (c & 3) {
        badAt = i + 2;
        return false;
      }
      *o++ = static_cast<char>((a << 2) | (b >> 4));
      *o++ = static_cast<char>(((b & 15) << 4) | (c >> 2));
    }
  }
  // Cuts off the one or two bytes reserved for padding.
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

std::string JsonQuoted(std::string_view s) {
  const size_t n = Utf8CutAt(s, 64);
  std::string out = "\"" + SafeText(s.substr(0, n), TTextFrom::Mixed);
  // The dots go inside the closing quote, and appear only when part of s was left out.
  if (n < s.size()) out += "...";
  return out + "\"";
}

}  // namespace nv
