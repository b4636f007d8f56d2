// The data files' 8-bit texts in Unicode: windows-1252 as the WHATWG
// Encoding Standard defines it. Every byte maps to one code point and back
// (0x81, 0x8D, 0x8F, 0x90 and 0x9D to the C1 controls of the same value), so
// nothing is lost either way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nv {

// The code point of byte b.
char32_t Cp1252ToCodePoint(unsigned char b);
// The byte of a code point; false when windows-1252 has none.
bool CodePointToCp1252(char32_t c, unsigned char& b);

// The UTF-8 text of 8-bit text s.
std::string Cp1252ToUtf8(std::string_view s);
// Appends the UTF-8 form of s to out.
void AppendCp1252AsUtf8(std::string& out, std::string_view s);

// The 8-bit text of UTF-8 text u. False when u is no valid UTF-8 or holds a
// character without a byte; badAt is then the byte offset of that character.
bool Utf8ToCp1252(std::string_view u, std::string& out, size_t& badAt);

}  // namespace nv
