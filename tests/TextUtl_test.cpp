// Number, record-identifier, line and hexadecimal text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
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

TEST(TextUtlIntToText, SignedDecimal) {
  const IntCase cases[] = {
      {0, "0"}, {7, "7"}, {-7, "-7"}, {100, "100"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(IntToText(c.Value), c.Text) << c.Value;
}

// ---- TextToInt0 -----------------------------------------------------------------

struct TextIntCase {
  std::string Text;
  int32_t Value;
};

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
  long double Value;
  int Precision;
  std::string Text;
};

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
  EXPECT_TRUE(FloatToPrecText(LDBL_MIN / 4, 4) == "0");
  EXPECT_TRUE(FloatToPrecText(-LDBL_MIN / 4, 4) == "0");
  EXPECT_EQ(FloatToPrecText(LDBL_MIN, 1).substr(0, 6), "0.0000");
  // A double below its own normal range is an ordinary extended value.
  EXPECT_EQ(FloatToPrecText(static_cast<long double>(DBL_MIN) / 4, 4).substr(0, 4), "0.00");
}

TEST(TextUtlFloatToPrecText, UsesTheDecimalSeparator) {
  SeparatorGuard comma(',');
  EXPECT_EQ(FloatToPrecText(1.5L, 4), "1,5");
  EXPECT_EQ(FloatToPrecText(-0.000123456L, 4), "-0,0001235");
  EXPECT_EQ(FloatToPrecText(12345.6L, 4), "12350");
}

// ---- TextToFloat ---------------------------------------------------------------------

struct ParseCase {
  std::string Text;
  bool Ok;
  long double Value;
};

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
  };
  for (const auto& c : cases) {
    long double v = -123;
    EXPECT_EQ(TextToFloat(c.Text, v), c.Ok) << "'" << c.Text << "'";
    if (c.Ok) {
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
  EXPECT_FALSE(TextToFloat("1.5", v));
  EXPECT_FALSE(TextToFloat("1,5x", v));
  EXPECT_FALSE(TextToFloat("1,5,0", v));
}

TEST(TextUtlTextToFloat, ReadsItsOwnTextForms) {
  SeparatorGuard dot('.');
  const long double values[] = {0.0001235L, -2.5L, 37260.0L, 1e20L, 9.9996L};
  for (long double x : values) {
    std::string t = FloatToPrecText(x, 4);
    long double back = 0;
    ASSERT_TRUE(TextToFloat(t, back)) << t;
    EXPECT_EQ(FloatToPrecText(back, 4), t);
  }
}

// ---- padding and trimming ----------------------------------------------------------------

TEST(TextUtlPadding, PadRightCutsOrExtends) {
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
  EXPECT_THROW(TrimLeftSpaces(std::string(256, 'a')), ERangeError);
}

TEST(TextUtlPadding, TrimSpacesBothEndsCutTo255) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces(""), "");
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
  EXPECT_EQ(RecIDToChars(nva), std::string("NVA\0", 4));
  EXPECT_EQ(RecIDToStr(nva), "NVA");
  EXPECT_EQ(RecIDToStr(MakeRecID("NVF")), "NVF");
  EXPECT_EQ(RecIDToStr(MakeRecID("NVAD")), "NVAD");
  // Only one trailing zero byte goes.
  EXPECT_EQ(RecIDToStr(MakeRecID("NV")), std::string("NV\0", 3));
  EXPECT_EQ(RecIDToChars(0), std::string(4, '\0'));
  EXPECT_EQ(RecIDToStr(0), std::string(3, '\0'));
}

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
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FBytes.size()) - FPos);
    if (n <= 0) return 0;
    std::memcpy(buffer, FBytes.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : static_cast<int64_t>(FBytes.size());
    FPos = std::max<int64_t>(0, base + offset);
    return FPos;
  }
  void SetSize(int64_t) override {}

 private:
  std::string FBytes;
  int64_t FPos = 0;
};

enum class StreamKind { Memory, File, Plain };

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
        std::string path = FDir / ("lines" + std::to_string(FCount++) + ".txt");
        nvtest::WriteFile(path, bytes);
        FStream = std::make_unique<TFileStream>(path, fmOpenRead);
        break;
      }
      case StreamKind::Plain: FStream = std::make_unique<PlainStream>(bytes); break;
    }
    return *FStream;
  }

  nvtest::TempDir FDir;
  int FCount = 0;
  std::unique_ptr<TStream> FStream;
};

TEST_P(StreamReadLineTest, CrIsDroppedLfEndsTheLine) {
  TStream& s = Make("A\rB\n");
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

TEST_P(StreamReadLineTest, OnlyCrBytesGiveFalseAtTheEnd) {
  TStream& s = Make("\r\r");
  std::string t;
  EXPECT_FALSE(StreamReadLine(s, t));
  EXPECT_EQ(t, "");
  EXPECT_EQ(s.GetPosition(), 2);
}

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
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
  TStream& s = Make(line + "\r\nnext\n");
  std::string t;
  EXPECT_TRUE(StreamReadLine(s, t, 255));
  EXPECT_EQ(t, line.substr(0, 255));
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
  EXPECT_EQ(m.ToString(), std::string(255, 'z') + "\r\n");
}

TEST(TextUtlStreamWriteLine, ReadBackGivesTheSameLines) {
  TMemoryStream m;
  const std::vector<std::string> lines = {"first", "", "  blanks  ", "last"};
  for (const auto& l : lines) StreamWriteLine(m, l);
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

TEST(TextUtlNextToken, NoSeparatorTakesAll) {
  std::string rest = "a b", token;
  ASSERT_TRUE(NextToken(",", token, rest));
  EXPECT_EQ(token, "a b");
  EXPECT_EQ(rest, "");
}

// ---- hexadecimal -------------------------------------------------------------------------------

TEST(TextUtlHex, StrToHexUpperCaseHighHalfFirst) {
  EXPECT_EQ(StrToHex(std::string("\x00\xAB\xFF", 3)), "00ABFF");
  EXPECT_EQ(StrToHex(""), "");
  EXPECT_EQ(StrToHex("\x12\x9c"), "129C");
  EXPECT_EQ(StrToHex(std::string(255, '\x01')).size(), 510u);
  EXPECT_THROW(StrToHex(std::string(256, 'a')), ERangeError);
}

struct HexCase {
  std::string Text;
  std::string Bytes;
};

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
  for (int i = 0; i < 255; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  std::string hex;
  AppendHex(hex, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(hex, StrToHex(bytes));
  std::string back = "pre";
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
  const std::string alphabet = "0123456789abcdefABCDEFgG xZ/:@`\x80\xff";
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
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
    ASSERT_EQ(got.size(), text.size() / 2) << text;
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(static_cast<uint8_t>(got[i]), HexByte(text.substr(2 * i, 2))) << text << " pair " << i;
  }
}

}  // namespace
