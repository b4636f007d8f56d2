// The value texts of the JSON form: exact floating-point numbers, integers
// and base64.
//
// A Single or Double is written as the shortest decimal that reads back to
// the same bits; infinities and NaN, which JSON numbers cannot hold, as the
// texts "Infinity", "-Infinity" and "NaN" ("NaN(0x7FA00001)", the bits in hex,
// for a NaN other than the default quiet one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

// A JSON value (number, or text in quotes) appended to out.
void AppendJsonSingle(std::string& out, float v);
void AppendJsonDouble(std::string& out, double v);
// The same written at out, which has room for kJsonNumberMax characters;
// the end of what was written.
inline constexpr size_t kJsonNumberMax = 32;
char* PutJsonSingle(char* out, float v);
char* PutJsonDouble(char* out, double v);

enum class TJsonNumber : uint8_t {
  Ok,
  NotNumber,   // no JSON number (integers: or not of integer form)
  OutOfRange,  // a number the type cannot hold
};

// A JSON number token to a value. A finite decimal past the type's largest
// value is out of range; one too small for the type becomes zero.
TJsonNumber JsonNumberToSingle(std::string_view text, float& v);
TJsonNumber JsonNumberToDouble(std::string_view text, double& v);
// An integer token (no fraction or exponent) within [lo, hi].
TJsonNumber JsonNumberToInt(std::string_view text, int64_t lo, int64_t hi, int64_t& v);
bool IsJsonNumber(std::string_view text);

// The texts of infinities and NaN ("Infinity", "-Infinity", "NaN",
// "NaN(0x" and the bits as 8 or 16 hex digits ")"); false for any other text.
bool JsonTextToSingle(std::string_view text, float& v);
bool JsonTextToDouble(std::string_view text, double& v);

// The readable form of a time (days since 1899-12-30) that a document gives
// beside it: "2024-03-19T10:30:00.000"; empty outside the years 1 to 9999.
std::string JsonDateText(double t);

// A key, text or token of a document for a message: in double quotes,
// shortened to 64 bytes (never inside a UTF-8 character), made safe.
std::string JsonQuoted(std::string_view s);

// Base64 (RFC 4648 alphabet, with padding).
void AppendBase64(std::string& out, const uint8_t* bytes, size_t n);
// The same written at out, which has room for (n + 2) / 3 * 4 characters;
// the end of what was written.
char* PutBase64(char* out, const uint8_t* bytes, size_t n);
// Decodes text, a whole number of four-character groups, appending to out.
// Padding may only end the last group (last: text ends the data); bits
// beyond the bytes must be zero. False on anything else, with badAt the
// offset of the first bad character within text.
bool DecodeBase64(std::string_view text, bool last, std::string& out, size_t& badAt);

}  // namespace nv
