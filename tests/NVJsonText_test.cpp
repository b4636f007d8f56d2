// The value texts of the JSON form: windows-1252 and Unicode, exact
// floating-point numbers (shortest texts, -0, infinities, NaN payloads),
// integers and base64.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "fuzz/JsonCheck.h"
#include "records/json/NVJson.h"
#include "records/json/NVJsonText.h"
#include "records/types/NVPRObju.h"
#include "support/Cp1252.h"

using namespace nv;

namespace {

// Returns the whole JSON token, which for infinities and NaNs includes the surrounding quotes, so
// the result can go straight into ReadSingle.
std::string SingleText(float v) {
  std::string s;
  AppendJsonSingle(s, v);
  return s;
}
std::string DoubleText(double v) {
  std::string s;
  AppendJsonDouble(s, v);
  return s;
}

// The value a JSON token stands for: a number, or a text in quotes.
bool ReadSingle(const std::string& token, float& v) {
  // The size test comes first because front() needs a character and size() - 2 would wrap below
  // two. For "NaN" in quotes, five characters long, substr(1, 3) leaves the bare text NaN. Only
  // the opening quote is tested, so callers pass complete tokens.
  if (token.size() >= 2 && token.front() == '"') return JsonTextToSingle(token.substr(1, token.size() - 2), v);
  return JsonNumberToSingle(token, v) == TJsonNumber::Ok;
}
bool ReadDouble(const std::string& token, double& v) {
  // Splits quoted texts from numbers as ReadSingle does, but with the double readers, whose NaN
  // payloads have sixteen hex digits instead of eight.
  if (token.size() >= 2 && token.front() == '"') return JsonTextToDouble(token.substr(1, token.size() - 2), v);
  return JsonNumberToDouble(token, v) == TJsonNumber::Ok;
}

}  // namespace

TEST(NVJsonText, Cp1252EveryByteRoundTrips) {
  std::string all;
  // Starts at zero, so the string holds an embedded NUL. The conversions have to go by the
  // string's length and not stop at a terminator.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp1252ToUtf8(all);
  std::string back;
  size_t bad = 0;
  ASSERT_TRUE(Utf8ToCp1252(utf8, back, bad));
  EXPECT_EQ(back, all);
  // A bijection: 256 distinct characters, each giving its byte back.
  for (int b = 0; b < 256; ++b) {
    char32_t c = Cp1252ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(UnicodeToCp1252(c), b) << b;
    // Compares each character with those of all lower bytes, 32640 pairs in total, so two bytes
    // sharing a character would be reported with both numbers.
    for (int o = 0; o < b; ++o) EXPECT_NE(Cp1252ToUnicode(static_cast<uint8_t>(o)), c) << b << " " << o;
  }
}

TEST(NVJsonText, Cp1252Characters) {
  struct {
    uint8_t Byte;
    char32_t Char;
  } const table[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
      {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178},
      {0xA0, 0x00A0}, {0xB5, 0x00B5}, {0xFF, 0x00FF},
  };
  // Both directions are checked for each row, since a wrong pair of tables could still agree with
  // each other in a round trip. Bytes such as 0x81 and 0x8D, which windows-1252 leaves undefined,
  // map to the control character of the same number.
  for (const auto& t : table) {
    EXPECT_EQ(Cp1252ToUnicode(t.Byte), t.Char) << int(t.Byte);
    EXPECT_EQ(UnicodeToCp1252(t.Char), t.Byte) << int(t.Byte);
  }
  // The space ends the first hex escape, which would otherwise take in any hex digits after it.
  // Byte 0x80 becomes the three bytes of U+20AC, and 0xFF the two bytes of U+00FF.
  EXPECT_EQ(Cp1252ToUtf8("\x80 \xFF"), "\xE2\x82\xAC \xC3\xBF");
}

TEST(NVJsonText, CharactersWithoutAByteAreRefused) {
  struct {
    const char* Utf8;
    size_t BadAt;
  } const table[] = {
      {"ab\xC2\x80", 2},             // U+0080: windows-1252 puts the euro sign at 0x80
      {"\xC2\x9E", 0},               // U+009E
      {"x\xC4\x80y", 1},             // U+0100
      {"\xE4\xB8\xAD", 0},           // U+4E2D
      {"ok\xF0\x9F\x98\x80", 2},     // U+1F600
      {"\xE0\x81\x81", 0},           // an overlong form of 'A'
      {"\xC0\x80", 0},               // an overlong NUL
      {"\xED\xA0\x80", 0},           // a surrogate
      {"abc\xC3", 3},                // cut short
      {"\x80", 0},                   // a continuation byte alone
  };
  for (const auto& t : table) {
    std::string out;
    // No row expects 99, so a refusal that leaves the position unset shows up. The position counts
    // UTF-8 bytes and points at the start of the refused sequence: for "abc" and a lone lead byte
    // it is 3.
    size_t bad = 99;
    EXPECT_FALSE(Utf8ToCp1252(t.Utf8, out, bad)) << t.Utf8;
    EXPECT_EQ(bad, t.BadAt) << t.Utf8;
  }
}

TEST(NVJsonText, FloatsAreShortestAndExact) {
  struct {
    float Value;
    const char* Text;
  } const singles[] = {
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {100.0f, "100"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {FLT_MAX, "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {FLT_MIN, "1.1754944e-38"},
      {16777217.0f, "16777216"},
      {std::numeric_limits<float>::infinity(), "\"Infinity\""},
      {-std::numeric_limits<float>::infinity(), "\"-Infinity\""},
      {std::numeric_limits<float>::quiet_NaN(), "\"NaN\""},
      {std::bit_cast<float>(0x7FA00001u), "\"NaN(0x7FA00001)\""},
      {std::bit_cast<float>(0xFFC00000u), "\"NaN(0xFFC00000)\""},
  };
  // The literal 16777217 needs 25 significant bits and a float has 24, so the value is already
  // 16777216 before any text is made. The default quiet NaN is written plainly, while one with
  // another payload or the sign bit set carries all its bits in hex.
  for (const auto& t : singles) {
    EXPECT_EQ(SingleText(t.Value), t.Text);
    float back = 7;
    // Reads the table's text and not the writer's output, so the reader is checked against a fixed
    // expectation of its own.
    ASSERT_TRUE(ReadSingle(t.Text, back)) << t.Text;
    // Bits are compared because == would take -0 as equal to 0 and would fail for a NaN even when
    // it came back intact.
    EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(t.Value)) << t.Text;
  }
  struct {
    double Value;
    const char* Text;
  } const doubles[] = {
      {0.1, "0.1"},
      {45370.4375, "45370.4375"},
      {-0.0, "-0"},
      {1.0 / 3.0, "0.3333333333333333"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {9007199254740993.0, "9007199254740992"},
      {std::numeric_limits<double>::infinity(), "\"Infinity\""},
      {std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
      {std::bit_cast<double>(0x7FF4000000000001ull), "\"NaN(0x7FF4000000000001)\""},
      {std::bit_cast<double>(0xFFF8000000000000ull), "\"NaN(0xFFF8000000000000)\""},
  };
  // Here 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even one,
  // 9007199254740992.
  for (const auto& t : doubles) {
    EXPECT_EQ(DoubleText(t.Value), t.Text);
    double back = 7;
    ASSERT_TRUE(ReadDouble(t.Text, back)) << t.Text;
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(t.Value)) << t.Text;
  }
}

TEST(NVJsonText, RandomBitsReadBackToTheSameBits) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937_64 rnd(12345);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rnd();
    // The float takes the low 32 bits of the draw and the double below takes all 64. About one
    // float in 256 has an exponent of all ones, so some 780 of the 200000 draws exercise the
    // quoted forms, mostly NaN payloads.
    float f = std::bit_cast<float>(static_cast<uint32_t>(bits));
    float fb = 0;
    ASSERT_TRUE(ReadSingle(SingleText(f), fb)) << SingleText(f);
    ASSERT_EQ(std::bit_cast<uint32_t>(fb), static_cast<uint32_t>(bits)) << SingleText(f);
    double d = std::bit_cast<double>(bits);
    double db = 0;
    ASSERT_TRUE(ReadDouble(DoubleText(d), db)) << DoubleText(d);
    ASSERT_EQ(std::bit_cast<uint64_t>(db), bits) << DoubleText(d);
  }
}

TEST(NVJsonText, NumberTokens) {
  struct {
    const char* Text;
    // The outcome expected from each reader for the same text. The integer reader goes by the form
    // of the token: 1.5E+3 is refused as no number although its value, 1500, is whole. Near zero
    // the limit is half the smallest subnormal, about 7.006e-46 for a float, so 7e-46 is out of
    // range and 7.1e-46 is kept. For a double it is about 2.47e-324, which separates 2e-324 from
    // 3e-324.
    TJsonNumber Single, Double, Int;
  } const table[] = {
      {"0", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::Ok},
      {"-0", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::Ok},
      {"2147483647", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::Ok},
      {"2147483648", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::OutOfRange},
      {"-2147483649", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::OutOfRange},
      {"1.5E+3", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"3.4028235e38", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"3.4028236e38", TJsonNumber::OutOfRange, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"-1e39", TJsonNumber::OutOfRange, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"1e309", TJsonNumber::OutOfRange, TJsonNumber::OutOfRange, TJsonNumber::NotNumber},
      {"0.0000000000000000000000000000000000000000000001e400", TJsonNumber::OutOfRange, TJsonNumber::OutOfRange,
       TJsonNumber::NotNumber},
      // Too small for the type: it could hold only zero, so out of range
      // like a decimal too large; subnormals and what rounds to them are kept.
      {"1e-400", TJsonNumber::OutOfRange, TJsonNumber::OutOfRange, TJsonNumber::NotNumber},
      {"1e-50", TJsonNumber::OutOfRange, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"-1e-50", TJsonNumber::OutOfRange, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"1e300", TJsonNumber::OutOfRange, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"7e-46", TJsonNumber::OutOfRange, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"7.1e-46", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"1.4e-45", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"2e-324", TJsonNumber::OutOfRange, TJsonNumber::OutOfRange, TJsonNumber::NotNumber},
      {"3e-324", TJsonNumber::OutOfRange, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"0e-400", TJsonNumber::Ok, TJsonNumber::Ok, TJsonNumber::NotNumber},
      {"01", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {"1.", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {".5", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {"+1", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {"1e", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {"-", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {"inf", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {"0x10", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
      {"", TJsonNumber::NotNumber, TJsonNumber::NotNumber, TJsonNumber::NotNumber},
  };
  for (const auto& t : table) {
    float f;
    double d;
    int64_t i;
    // Only the statuses are compared in this loop; the values read are looked at further down.
    EXPECT_EQ(JsonNumberToSingle(t.Text, f), t.Single) << t.Text;
    EXPECT_EQ(JsonNumberToDouble(t.Text, d), t.Double) << t.Text;
    // Both bounds are inclusive: 2147483647 is accepted and 2147483648 is out of range.
    EXPECT_EQ(JsonNumberToInt(t.Text, INT32_MIN, INT32_MAX, i), t.Int) << t.Text;
  }
  // -0 stays -0; what rounds to the smallest subnormal is that subnormal.
  float f = 1;
  double d = 1;
  ASSERT_EQ(JsonNumberToSingle("-0", f), TJsonNumber::Ok);
  // f == 0 holds for either zero, so the sign bit has to be asked for separately.
  EXPECT_TRUE(f == 0 && std::signbit(f));
  ASSERT_EQ(JsonNumberToDouble("-0.0", d), TJsonNumber::Ok);
  EXPECT_TRUE(d == 0 && std::signbit(d));
  ASSERT_EQ(JsonNumberToSingle("-7.1e-46", f), TJsonNumber::Ok);
  // The sign bit plus the lowest mantissa bit: the smallest subnormal, negative.
  EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x80000001u);
  ASSERT_EQ(JsonNumberToDouble("3e-324", d), TJsonNumber::Ok);
  EXPECT_EQ(std::bit_cast<uint64_t>(d), 1u);
  // The texts that stand for no number.
  for (const char* t : {"nan", "NaN()", "NaN(0x7F800000)", "NaN(0x7FC0000)", "NaN(0x7FC000000)", "infinity", "NaN(0X7FC00001)"})
    EXPECT_FALSE(JsonTextToSingle(t, f)) << t;
  // The first text has the bits of infinity, whose mantissa is zero, so it is no NaN. The second
  // has the eight digits of a float's payload, and a sign belongs in the payload, not before the
  // name.
  for (const char* t : {"NaN(0x7FF0000000000000)", "NaN(0x7FC00001)", "-NaN"}) EXPECT_FALSE(JsonTextToDouble(t, d)) << t;
}

TEST(NVJsonText, Base64) {
  struct {
    // A std::string and not a char pointer, because the last row starts with a NUL byte and needs
    // its explicit length of 3. Its bits split into 0, 15, 63 and 62, which covers both symbols, /
    // and +.
    std::string Bytes;
    const char* Text;
  } const table[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {std::string("\x00\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& t : table) {
    std::string enc;
    AppendBase64(enc, reinterpret_cast<const uint8_t*>(t.Bytes.data()), t.Bytes.size());
    EXPECT_EQ(enc, t.Text);
    std::string dec;
    size_t bad = 0;
    ASSERT_TRUE(DecodeBase64(t.Text, true, dec, bad)) << t.Text;
    EXPECT_EQ(dec, t.Bytes);
  }
  struct {
    const char* Text;
    // Whether the text is the final piece of the data. Padding is accepted only there: "Zg==" is
    // refused at its first = when more is to follow.
    bool Last;
    // An incomplete group is reported at its start, so "Zm9vY" gives 4. Leftover bits must be
    // zero: in "Zh==" the h is 33, binary 100001, and only its top two bits belong to the byte, so
    // position 1 is refused.
    size_t BadAt;
  } const bad[] = {
      {"Zg=", true, 0},  {"Zm9vY", true, 4},    {"Zg==Zg==", true, 2}, {"Zh==", true, 1}, {"Zm9=", true, 2},
      {"Z===", true, 1}, {"Zm9v!A==", true, 4}, {"Zg==", false, 2},    {"=Zg=", true, 0}, {"Zm 9", true, 2},
  };
  for (const auto& t : bad) {
    std::string dec;
    size_t at = 99;
    EXPECT_FALSE(DecodeBase64(t.Text, t.Last, dec, at)) << t.Text;
    EXPECT_EQ(at, t.BadAt) << t.Text;
  }
}

// Through whole documents: the values of a record's fields and header come
// back with their bits.
TEST(NVJsonText, RecordValuesKeepTheirBits) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  // CreateChild gives the base type, so the cast relies on NVPRID making a TNVPRObj. The four
  // nested levels are the ones the GetChild(0) chain walks down after loading.
  auto* pr = static_cast<TNVPRObj*>(f->CreateChild(NVAID)->CreateChild(NVMID)->CreateChild(NVPID)->CreateChild(NVPRID));
  pr->SetX1(-0.0f);  // the field keeps +0: its setter takes -0 as equal
  pr->SetWindow(-0.0f);
  pr->SetY1(std::numeric_limits<float>::infinity());
  pr->SetHeight(16777216.0f);
  pr->SetWidth(0.1f);
  pr->SetCreateTime(-0.0);
  pr->SetChangeTime(std::bit_cast<double>(0x7FF4000000000001ull));
  pr->SetPeakName("\x80\x81\x8D\x8F\x90\x9D\xFF\"\\\n");
  std::string j = nvfuzz::SaveJsonToMemory(*f);
  for (const char* part : {"\"X1\": 0,", "\"Window\": -0,", "\"Y1\": \"Infinity\",", "\"Height\": 16777216,",
                           "\"Width\": 0.1,", "\"createTime\": -0,", "\"changeTime\": \"NaN(0x7FF4000000000001)\",",
                           "\"PeakName\": \"\xE2\x82\xAC\\u0081\\u008D\\u008F\\u0090\\u009D\xC3\xBF\\\"\\\\\\n\","})
    EXPECT_NE(j.find(part), std::string::npos) << part;
  std::unique_ptr<TNVFObj> g = nvfuzz::LoadJsonFromMemory(j);
  auto* back = static_cast<TNVPRObj*>(g->GetChild(0)->GetChild(0)->GetChild(0)->GetChild(0));
  EXPECT_TRUE(std::signbit(back->GetWindow()));
  // These are the bits of -0.0, the sign bit alone.
  EXPECT_EQ(std::bit_cast<uint64_t>(back->GetCreateTime()), 0x8000000000000000ull);
  EXPECT_EQ(std::bit_cast<uint64_t>(back->GetChangeTime()), 0x7FF4000000000001ull);
  EXPECT_EQ(back->GetPeakName(), "\x80\x81\x8D\x8F\x90\x9D\xFF\"\\\n");
  // Saving the loaded tree again also covers what is not read back one by one above, such as the
  // infinity in Y1.
  EXPECT_EQ(nvfuzz::SaveJsonToMemory(*g), j);
}
