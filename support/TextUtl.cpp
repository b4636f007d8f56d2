#include "support/TextUtl.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nv {

char* AppendIntText(char* out, int32_t value) {
  return std::to_chars(out, out + kIntTextMax, value).ptr;
}

void AppendIntText(std::string& out, int32_t value) {
  char buf[kIntTextMax];
  out.append(buf, AppendIntText(buf, value));
}

std::string IntToText(int32_t value) {
  char buf[kIntTextMax];
  return std::string(buf, AppendIntText(buf, value));
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int32_t TextToInt0(std::string_view s) {
  int32_t v;
  return TextToInt(s, v) ? v : 0;
}

bool TextToInt(std::string_view s, int32_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  if (hex) {
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
      int d = HexDigit(s[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFull) return false;
    }
    uint32_t bits = static_cast<uint32_t>(v);
    if (neg) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
  }
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  value = static_cast<int32_t>(v);
  return true;
}

namespace {

// FloatToPrecText's text before it is laid out: either a fixed word or the
// significant digits of the magnitude with its decimal exponent.
struct PrecText {
  const char* Word = nullptr;  // "NAN", "INF", "-INF" or "0"; then nothing else counts
  bool Negative = false;
  const char* Digits = nullptr;  // Count digits, the first and last not '0'
  int Count = 0;
  int Exp = 0;  // magnitude = 0.Digits x 10^Exp
  size_t Length = 0;  // of the whole text
  char Buf[48];  // holds the digits
};

// The 18 significant digits of the scientific form in t.Buf (d.ddd...e[+-]x,
// up to end) rounded half up to at most precision digits in place.
void PrecDigits(PrecText& t, int precision, const char* end) {
  char* const b = t.Buf;
  const char* e = static_cast<const char*>(std::memchr(b, 'e', static_cast<size_t>(end - b)));
  int exp10 = 0;
  const char* x = e + 1;
  bool expNeg = *x == '-';
  if (*x == '-' || *x == '+') ++x;
  for (; x < end; ++x) exp10 = exp10 * 10 + (*x - '0');
  if (expNeg) exp10 = -exp10;
  // The first digit moves next to the others: b[1] .. e[-1].
  b[1] = b[0];
  char* d = b + 1;
  int count = static_cast<int>(e - d);
  int E = exp10 + 1;
  // A negative precision asks for all the digits.
  int keep = precision < 0 ? 18 : std::max(1, std::min(precision, 18));
  if (count > keep) {
    bool up = d[keep] >= '5';
    count = keep;
    if (up) {
      int i = keep - 1;
      while (i >= 0 && d[i] == '9') d[i--] = '0';
      if (i >= 0) {
        ++d[i];
      } else {
        d[0] = '1';
        count = 1;
        ++E;
      }
    }
  }
  while (count > 0 && d[count - 1] == '0') --count;
  t.Digits = d;
  t.Count = count;
  t.Exp = E;
}

// The value scaled to precision digits before the point by one exact power
// of ten (one rounding of the product or quotient): where its fraction is
// not close to a half, its rounding is the rounding of the 18 digits, which
// lie far closer to the value than that. False leaves the value to the
// digit strings.
bool ScaledDigits(PrecText& t, double v, int precision) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (precision < 1 || precision > 9 || !(v >= 1e-15 && v < 1e22)) return false;
  // 2^b <= v < 2^(b+1) (v is normal here), and 10^(E-1) <= v < 10^E
  // from it: floor(b log10 2) + 1, corrected below.
  const int b = static_cast<int>((std::bit_cast<uint64_t>(v) >> 52) & 0x7FF) - 1023;
  int E = ((b * 1233) >> 12) + 1;
  const double lo = kPow10[precision - 1], hi = kPow10[precision];
  double y = 0;
  for (int tries = 0;; ++tries) {
    const int s = precision - E;
    if (s > 22 || s < -22 || tries > 2) return false;
    y = s >= 0 ? v * kPow10[s] : v / kPow10[-s];
    if (y < lo) {
      --E;
    } else if (y >= hi) {
      ++E;
    } else {
      break;
    }
  }
  // Near a power of ten the rounded product may have crossed it.
  if (y < lo * (1 + 1e-12) || y > hi * (1 - 1e-12)) return false;
  const double whole = static_cast<double>(static_cast<uint64_t>(y));
  const double frac = y - whole;
  // The product is within 2^-53 of the exact one, the 18 digits within
  // half a unit of their last place: far inside this margin.
  const double margin = hi * 1e-14;
  if (frac > 0.5 - margin && frac < 0.5 + margin) return false;
  uint64_t q = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  if (q >= static_cast<uint64_t>(hi)) {
    q /= 10;
    ++E;
  }
  char* d = t.Buf + sizeof t.Buf;
  int count = 0;
  bool trailing = true;
  for (int i = 0; i < precision; ++i, q /= 10) {
    char c = static_cast<char>('0' + q % 10);
    if (trailing && c == '0') continue;
    trailing = false;
    *--d = c;
    ++count;
  }
  t.Digits = d;
  t.Count = count;
  t.Exp = E;
  return true;
}

// The shortest digits that read back as the value decide the rounding to
// precision digits exactly as its 18 digits do, unless they stop right at
// the rounding digit with a 5: the shortest form holds no decimal of fewer
// digits that lies nearer to the value than half its last binary place, so
// the value and its 18 digits stand on the same side of every boundary
// between precision-digit numbers (normal values, and that half place well
// below the precision's last unit: float values to 6 digits, doubles to 15).
// A float's shortest form is the shortest of all; false leaves the value to
// the 18 digits.
bool ShortestDigits(PrecText& t, double d, int precision) {
  if (precision < 1) return false;
  std::to_chars_result r;
  const float f = static_cast<float>(d);
  if (precision <= 6 && static_cast<double>(f) == d && f >= FLT_MIN)
    r = std::to_chars(t.Buf + 1, t.Buf + sizeof t.Buf, f, std::chars_format::scientific);
  else if (precision <= 15 && d >= DBL_MIN)
    r = std::to_chars(t.Buf + 1, t.Buf + sizeof t.Buf, d, std::chars_format::scientific);
  else
    return false;
  // d.ddde+x, or de+x for one digit, written one place in: moved to the
  // layout PrecDigits reads (d.ddde+x from t.Buf).
  char* const b = t.Buf + 1;
  if (b[1] != '.') {
    t.Buf[0] = b[0];
    t.Buf[1] = '.';
    PrecDigits(t, precision, r.ptr);
    return true;
  }
  const char* e = static_cast<const char*>(std::memchr(b, 'e', static_cast<size_t>(r.ptr - b)));
  const int count = static_cast<int>(e - b) - 1;
  if (count == precision + 1 && e[-1] == '5') return false;
  std::memmove(t.Buf, b, static_cast<size_t>(r.ptr - b));
  PrecDigits(t, precision, r.ptr - 1);
  return true;
}

// MakePrecText of a value that is a double, without the extended format: a
// double is never below LDBL_MIN but for 0, and its digits are its own.
void MakePrecTextOfDouble(PrecText& t, double value, int precision);

// The length of the text of t's digits: "0.000ddd", "dd.ddd" or "ddd000",
// and its sign.
static void SetPrecTextLength(PrecText& t) {
  const size_t n = static_cast<size_t>(t.Count);
  if (t.Exp <= 0)
    t.Length = 2 + static_cast<size_t>(-t.Exp) + n;  // 0.000ddd
  else if (static_cast<size_t>(t.Exp) < n)
    t.Length = n + 1;  // dd.ddd
  else
    t.Length = static_cast<size_t>(t.Exp);  // ddd000
  t.Length += t.Negative ? 1 : 0;
}

void MakePrecText(PrecText& t, long double value, int precision) {
  if (!std::isnan(value) && static_cast<long double>(static_cast<double>(value)) == value) {
    MakePrecTextOfDouble(t, static_cast<double>(value), precision);
    return;
  }
  if (std::isnan(value)) {
    t.Word = "NAN";
  } else if (std::isinf(value)) {
    t.Word = value < 0 ? "-INF" : "INF";
  } else if (value == 0 || std::fabs(value) < LDBL_MIN) {
    // Zero of either sign and values below the normal range of the extended
    // format have no digits.
    t.Word = "0";
  }
  if (t.Word) {
    t.Length = std::strlen(t.Word);
    return;
  }
  t.Negative = value < 0;
  long double mag = t.Negative ? -value : value;
  // 18 significant digits, rounded to nearest; values that are doubles (all
  // the record fields) mostly through their shortest digits.
  const double d = static_cast<double>(mag);
  const bool isDouble = static_cast<long double>(d) == mag;
  if (!isDouble || (!ScaledDigits(t, d, precision) && !ShortestDigits(t, d, precision))) {
    std::to_chars_result r =
        isDouble ? std::to_chars(t.Buf, t.Buf + sizeof t.Buf, d, std::chars_format::scientific, 17)
                 : std::to_chars(t.Buf, t.Buf + sizeof t.Buf, mag, std::chars_format::scientific, 17);
    PrecDigits(t, precision, r.ptr);
  }
  SetPrecTextLength(t);
}

void MakePrecTextOfDouble(PrecText& t, double value, int precision) {
  if (std::isnan(value)) {
    t.Word = "NAN";
  } else if (std::isinf(value)) {
    t.Word = value < 0 ? "-INF" : "INF";
  } else if (value == 0) {
    t.Word = "0";
  }
  if (t.Word) {
    t.Length = std::strlen(t.Word);
    return;
  }
  t.Negative = value < 0;
  const double d = t.Negative ? -value : value;
  if (!ScaledDigits(t, d, precision) && !ShortestDigits(t, d, precision)) {
    std::to_chars_result r = std::to_chars(t.Buf, t.Buf + sizeof t.Buf, d, std::chars_format::scientific, 17);
    PrecDigits(t, precision, r.ptr);
  }
  SetPrecTextLength(t);
}

// Lays out t at out, which has room for t.Length characters.
char* WritePrecText(const PrecText& t, char* out) {
  if (t.Word) {
    std::memcpy(out, t.Word, t.Length);
    return out + t.Length;
  }
  const char sep = DecimalSeparator();
  const size_t n = static_cast<size_t>(t.Count);
  char* p = out;
  if (t.Negative) *p++ = '-';
  if (t.Exp <= 0) {
    const size_t zeros = static_cast<size_t>(-t.Exp);
    *p++ = '0';
    *p++ = sep;
    std::memset(p, '0', zeros);
    p += zeros;
    std::memcpy(p, t.Digits, n);
    p += n;
  } else {
    const size_t whole = static_cast<size_t>(t.Exp);
    if (whole < n) {
      std::memcpy(p, t.Digits, whole);
      p += whole;
      *p++ = sep;
      std::memcpy(p, t.Digits + whole, n - whole);
      p += n - whole;
    } else {
      std::memcpy(p, t.Digits, n);
      p += n;
      std::memset(p, '0', whole - n);
      p += whole - n;
    }
  }
  return p;
}

}  // namespace

char* AppendPrecText(char* out, char* end, long double value, int precision) {
  PrecText t;
  MakePrecText(t, value, precision);
  if (t.Length > static_cast<size_t>(end - out)) return nullptr;
  return WritePrecText(t, out);
}

char* AppendPrecText(char* out, char* end, double value, int precision) {
  PrecText t;
  MakePrecTextOfDouble(t, value, precision);
  if (t.Length > static_cast<size_t>(end - out)) return nullptr;
  return WritePrecText(t, out);
}

void AppendPrecText(std::string& out, long double value, int precision) {
  PrecText t;
  MakePrecText(t, value, precision);
  size_t at = out.size();
  out.resize(at + t.Length);
  WritePrecText(t, out.data() + at);
}

std::string FloatToPrecText(long double value, int precision) {
  PrecText t;
  MakePrecText(t, value, precision);
  std::string s(t.Length, '\0');
  WritePrecText(t, s.data());
  return s;
}

bool TextToFloat(std::string_view s, double& value) {
  const char* b = s.data();
  const char* e = b + s.size();
  // Most texts are a plain number with '.' as its separator: from_chars
  // takes exactly the forms checked below from a text that starts with a
  // digit, or '-' and a digit, where it reads the whole text.
  if (b < e && DecimalSeparator() == '.') {
    const char* d = *b == '-' ? b + 1 : b;
    if (d < e && *d >= '0' && *d <= '9') {
      double v;
      auto r = std::from_chars(b, e, v);
      if (r.ec == std::errc() && r.ptr == e) {
        value = v;
        return true;
      }
    }
  }
  while (b < e && *b == ' ') ++b;
  while (e > b && e[-1] == ' ') --e;
  const std::string_view core(b, static_cast<size_t>(e - b));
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
  // Checks the form: a sign, digits with at most one separator, an exponent.
  // The text from_chars reads is the same without a leading '+' and with '.'
  // for the separator.
  const char* p = b;
  const char* from = b;
  if (p < e && (*p == '+' || *p == '-')) {
    if (*p == '+') from = p + 1;
    ++p;
  }
  int digits = 0;
  const char* sepAt = nullptr;
  const char sep = DecimalSeparator();
  for (; p < e; ++p) {
    char c = *p;
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == sep && !sepAt)
      sepAt = p;
    else
      break;
  }
  if (digits == 0) return false;
  bool tiny = false;  // a negative exponent
  if (p < e && (*p == 'E' || *p == 'e')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) tiny = *p++ == '-';
    const char* expDigits = p;
    while (p < e && *p >= '0' && *p <= '9') ++p;
    if (p == expDigits) return false;
  }
  if (p != e) return false;
  double d = 0;
  std::from_chars_result r;
  bool whole;
  if (sepAt && sep != '.') {
    const size_t len = static_cast<size_t>(e - from);
    const size_t at = static_cast<size_t>(sepAt - from);
    char small[128];
    std::string large;
    char* t = small;
    if (len > sizeof small) {
      large.resize(len);
      t = large.data();
    }
    std::memcpy(t, from, len);
    t[at] = '.';
    r = std::from_chars(t, t + len, d);
    whole = r.ptr == t + len;
  } else {
    r = std::from_chars(from, e, d);
    whole = r.ptr == e;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is no value of the type.
    if (!tiny) return false;
    d = 0;
  } else if (r.ec != std::errc() || !whole) {
    return false;
  }
  value = d;
  return true;
}

// Every text reads as a double: the long double is that value.
bool TextToFloat(std::string_view s, long double& value) {
  double d;
  if (!TextToFloat(s, d)) return false;
  value = d;
  return true;
}

std::string PadRight(const std::string& text, int n) {
  if (n <= 0) return std::string();
  std::string r = text.substr(0, static_cast<size_t>(n));
  r.resize(static_cast<size_t>(n), ' ');
  return r;
}

std::string TrimLeftSpaces(const std::string& text) {
  if (text.size() > kShortTextMax) throw ERangeError("Range check error");
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

std::string TrimSpaces(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  return text.substr(a, std::min(b - a, kShortTextMax));
}

std::string RepeatChar(char c, int n) { return n <= 0 ? std::string() : std::string(static_cast<size_t>(n), c); }

std::string RecIDToChars(TRecID id) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((id >> (8 * i)) & 0xFF);
  return s;
}

std::string RecIDToStr(TRecID id) {
  std::string s = RecIDToChars(id);
  if (s.back() == '\0') s.pop_back();
  return s;
}

TRecID StrToRecID(std::string_view text) {
  TRecID id = 0;
  for (size_t i = 0; i < 4 && i < text.size(); ++i)
    id |= static_cast<TRecID>(static_cast<uint8_t>(text[i])) << (8 * i);
  return id;
}

void StreamWriteLine(TStream& stream, std::string_view text) {
  size_t n = std::min(text.size(), kShortTextMax);
  char buf[kShortTextMax + 2];
  std::memcpy(buf, text.data(), n);
  buf[n] = '\r';
  buf[n + 1] = '\n';
  stream.WriteBuffer(buf, static_cast<int64_t>(n + 2));
}

bool StreamReadLine(TStream& stream, std::string& text, size_t maximum) {
  return stream.ReadLine(text, maximum);
}

bool NextToken(std::string_view separators, std::string& token, std::string& rest) {
  if (rest.empty()) return false;
  size_t p = rest.find_first_of(separators);
  if (p == std::string::npos) {
    token = rest;
    rest.clear();
  } else {
    token = rest.substr(0, p);
    rest = rest.substr(p + 1);
  }
  return true;
}

static const char kHexDigits[] = "0123456789ABCDEF";

namespace {
struct HexTables {
  char Pair[256][2];
  // 0..15 digit value, 16 blank, 17 anything else
  uint8_t Value[256];
  HexTables() {
    for (int b = 0; b < 256; ++b) {
      Pair[b][0] = kHexDigits[b >> 4];
      Pair[b][1] = kHexDigits[b & 15];
      int d = HexDigit(static_cast<char>(b));
      Value[b] = d >= 0 ? static_cast<uint8_t>(d) : (b == ' ' ? 16 : 17);
    }
  }
};
const HexTables& Tables() {
  static const HexTables t;
  return t;
}
}  // namespace

char* AppendHexCharsByTable(char* out, const uint8_t* bytes, size_t len) {
  const HexTables& t = Tables();
  for (size_t i = 0; i < len; ++i) {
    std::memcpy(out, t.Pair[bytes[i]], 2);
    out += 2;
  }
  return out;
}

#if defined(__SSE2__)
// The 32 digits of 16 bytes at out.
static inline void EncodeHex16(char* out, const uint8_t* bytes) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(b, 4), nibble);
  const __m128i lo = _mm_and_si128(b, nibble);
  // '0' + v, and 'A' - '0' - 10 more where v > 9.
  const auto digits = [](__m128i v) {
    const __m128i letter = _mm_cmpgt_epi8(v, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(v, _mm_set1_epi8('0')), _mm_and_si128(letter, _mm_set1_epi8('A' - '0' - 10)));
  };
  const __m128i h = digits(hi), l = digits(lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(h, l));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(h, l));
}
#endif

char* AppendHexChars(char* out, const uint8_t* bytes, size_t len) {
#if defined(__SSE2__)
  if (len >= 16) {
    size_t i = 0;
    for (; i + 16 <= len; i += 16) EncodeHex16(out + 2 * i, bytes + i);
    // The rest as the last 16 bytes again, over digits already written.
    if (i < len) EncodeHex16(out + 2 * (len - 16), bytes + len - 16);
    return out + 2 * len;
  }
#endif
  return AppendHexCharsByTable(out, bytes, len);
}

void AppendHex(std::string& out, const uint8_t* bytes, size_t len) {
  size_t at = out.size();
  out.resize(at + 2 * len);
  AppendHexChars(out.data() + at, bytes, len);
}

std::string StrToHex(std::string_view bytes) {
  if (bytes.size() > kShortTextMax) throw ERangeError("Range check error");
  std::string r;
  AppendHex(r, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return r;
}

// A pair of characters as HexByte reads it: blanks around a single digit
// are ignored; a pair that is no hexadecimal number gives 0.
static inline uint8_t PairValue(const HexTables& t, unsigned char a, unsigned char b) {
  uint8_t va = t.Value[a], vb = t.Value[b];
  if (va < 16 && vb < 16) return static_cast<uint8_t>(va * 16 + vb);
  if (va == 16 && vb < 16) return vb;
  if (va < 16 && vb == 16) return va;
  return 0;
}

namespace {
// PairValue of every pair of characters, indexed by the two bytes as they
// stand in memory (first character in the low byte).
struct PairTable {
  uint8_t Value[65536];
  PairTable() {
    const HexTables& t = Tables();
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b)
        Value[a | (b << 8)] = PairValue(t, static_cast<unsigned char>(a), static_cast<unsigned char>(b));
  }
};
const PairTable& Pairs() {
  static const PairTable t;
  return t;
}
}  // namespace

#if defined(__SSE2__)
// 16 characters that are all hexadecimal digits into 8 bytes; false (and
// nothing written) when any is not.
static inline bool DecodeHex16(uint8_t* out, const char* text) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  // Unsigned "x <= n" as a signed compare after moving the range to -128.
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmplt_epi8(_mm_xor_si128(d, bias), _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmplt_epi8(_mm_xor_si128(l, bias), _mm_set1_epi8(static_cast<char>(0x80 + 6)));
  if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) return false;
  const __m128i v = _mm_or_si128(_mm_and_si128(isDigit, d),
                                 _mm_andnot_si128(isDigit, _mm_add_epi8(l, _mm_set1_epi8(10))));
  // Each 16-bit lane holds a pair, first digit in the low byte.
  const __m128i hi = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 4);
  const __m128i lo = _mm_srli_epi16(v, 8);
  const __m128i bytes = _mm_packus_epi16(_mm_or_si128(hi, lo), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  return true;
}
#endif

uint8_t* DecodeHexPairs(uint8_t* out, const char* text, size_t len) {
  const uint8_t* v = Pairs().Value;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t pairs = len / 2, i = 0;
#if defined(__SSE2__)
  // Digits only, 8 pairs at a time; anything else goes through the table.
  while (i + 8 <= pairs && DecodeHex16(out + i, text + 2 * i)) i += 8;
#endif
  for (; i < pairs; ++i) out[i] = v[s[2 * i] | (s[2 * i + 1] << 8)];
  return out + pairs;
}

void AppendHexDecoded(std::string& out, std::string_view text) {
  size_t at = out.size();
  out.resize(at + text.size() / 2);
  DecodeHexPairs(reinterpret_cast<uint8_t*>(out.data() + at), text.data(), text.size());
}

std::string HexToStr(std::string_view text) {
  if (text.size() / 2 > kShortTextMax) throw ERangeError("Range check error");
  std::string r;
  AppendHexDecoded(r, text);
  return r;
}

uint8_t HexByte(std::string_view text) {
  std::string s(text.substr(0, std::min<size_t>(8, text.size())));
  s = TrimSpaces(s);
  if (s.empty()) return 0;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return 0;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return static_cast<uint8_t>(v & 0xFF);
}

namespace {
template <class T>
void AppendShortest(std::string& out, T v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <class T>
std::string Shortest(T v) {
  std::string s;
  AppendShortest(s, v);
  return s;
}
}  // namespace

std::string ShortestText(double v) { return Shortest(v); }

std::string ShortestText(float v) { return Shortest(v); }

void AppendShortestText(std::string& out, double v) { AppendShortest(out, v); }

void AppendShortestText(std::string& out, float v) { AppendShortest(out, v); }

}  // namespace nv
