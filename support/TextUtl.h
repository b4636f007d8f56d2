// Number, record-identifier, line and hexadecimal text helpers.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Classes.h"

namespace nv {

using TRecID = uint32_t;

constexpr size_t kShortTextMax = 255;

// Record identifier from up to four letters, first letter in the lowest byte.
constexpr TRecID MakeRecID(const char* s) {
  TRecID id = 0;
  for (int i = 0; i < 4 && s[i]; ++i) id |= static_cast<TRecID>(static_cast<uint8_t>(s[i])) << (8 * i);
  return id;
}

// Longest IntToText: a sign and ten digits.
constexpr size_t kIntTextMax = 11;
// Writes IntToText(value) at out, which has room for kIntTextMax characters,
// and returns the end of the text.
char* AppendIntText(char* out, int32_t value);
// Appends IntToText(value) to out; allocates only when out's capacity is short.
void AppendIntText(std::string& out, int32_t value);
std::string IntToText(int32_t value);
int32_t TextToInt0(std::string_view text);
// The integer of a text as TextToInt0 reads it; false (and value unchanged)
// where TextToInt0 gives 0 for want of one: no digits, another character,
// out of range.
bool TextToInt(std::string_view text, int32_t& value);

// Longest FloatToPrecText of a value that is a double (every record field):
// "-0.", the 323 zeros before the smallest subnormal's digits and 18 digits.
constexpr size_t kPrecTextDoubleMax = 344;
// Longest FloatToPrecText of any value: "-0.", the zeros before the digits of
// the smallest normal long double and 18 digits (or "-" and the digits of the
// largest value, one more when it rounds up).
constexpr size_t kPrecTextMax =
    static_cast<size_t>(21 - LDBL_MIN_10_EXP > LDBL_MAX_10_EXP + 2 ? 21 - LDBL_MIN_10_EXP : LDBL_MAX_10_EXP + 2);
// Writes FloatToPrecText(value, precision) to [out, end) and returns the end of
// the text; nullptr, with nothing written, when the text needs more room.
// kPrecTextDoubleMax characters always do for a double, kPrecTextMax for any
// value.
char* AppendPrecText(char* out, char* end, long double value, int precision);
// The same for a double (a field's value), without the extended format.
char* AppendPrecText(char* out, char* end, double value, int precision);
// Appends FloatToPrecText(value, precision) to out; allocates only when out's
// capacity is short.
void AppendPrecText(std::string& out, long double value, int precision);
// Positional text of value with at most precision significant digits (at
// least 1; 18 when more, or a negative number, are asked), rounded half up
// from its 18 correctly rounded digits; no exponent and no zeros at the end of
// a fraction; "0", "NAN", "INF" or "-INF" for the values without digits.
std::string FloatToPrecText(long double value, int precision);
// Strict parse of a decimal number with the process's decimal separator;
// false when the text is no floating-point number.
bool TextToFloat(std::string_view text, double& value);
bool TextToFloat(std::string_view text, long double& value);
// The shortest decimal text that reads back to v ("Infinity", "-Infinity",
// "NaN" for the values JSON and CSV readers know by those names).
std::string ShortestText(double v);
std::string ShortestText(float v);
// The same text appended to out.
void AppendShortestText(std::string& out, double v);
void AppendShortestText(std::string& out, float v);
std::string PadRight(const std::string& text, int n);
std::string TrimLeftSpaces(const std::string& text);
std::string TrimSpaces(const std::string& text);
std::string RepeatChar(char c, int n);

std::string RecIDToChars(TRecID id);
std::string RecIDToStr(TRecID id);
TRecID StrToRecID(std::string_view text);

void StreamWriteLine(TStream& stream, std::string_view text);
bool StreamReadLine(TStream& stream, std::string& text, size_t maximum = kShortTextMax);
bool NextToken(std::string_view separators, std::string& token, std::string& rest);

std::string StrToHex(std::string_view bytes);
std::string HexToStr(std::string_view text);
uint8_t HexByte(std::string_view text);
// Hex digits of len bytes appended to out (no length limit; the ASC writer's
// fast path).
void AppendHex(std::string& out, const uint8_t* bytes, size_t len);
// The same digits written at out (2 * len characters); returns their end.
char* AppendHexChars(char* out, const uint8_t* bytes, size_t len);
// The same one byte at a time through a table: the path of processors
// without vector instructions (and of short runs on those with them).
char* AppendHexCharsByTable(char* out, const uint8_t* bytes, size_t len);
// Decodes pairs of text into out (appending); the ASC reader's fast path with
// the same result as HexToStr.
void AppendHexDecoded(std::string& out, std::string_view text);
// The same decoding of len characters into len / 2 bytes at out; returns
// their end.
uint8_t* DecodeHexPairs(uint8_t* out, const char* text, size_t len);

}  // namespace nv
