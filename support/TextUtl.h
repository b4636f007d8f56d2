// Number, record-identifier, line and hexadecimal text helpers.
#pragma once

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

std::string IntToText(int32_t value);
int32_t TextToInt0(std::string_view text);
std::string FloatToPrecText(long double value, int precision);
// Strict parse of a decimal number with the process's decimal separator;
// false when the text is no floating-point number.
bool TextToFloat(std::string_view text, long double& value);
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
// Decodes pairs of text into out (appending); the ASC reader's fast path with
// the same result as HexToStr.
void AppendHexDecoded(std::string& out, std::string_view text);
// The same decoding of len characters into len / 2 bytes at out; returns
// their end.
uint8_t* DecodeHexPairs(uint8_t* out, const char* text, size_t len);

// text with every byte below 0x20 and 0x7F shown as '?', so that a report
// never sends a file's control characters to a terminal.
std::string PrintableText(std::string_view text);

}  // namespace nv
