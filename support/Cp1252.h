// Text bytes of the data files and Unicode: the files hold windows-1252
// text. Every byte has a character (0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for
// the control characters of the same number), so a text goes to Unicode and
// back unchanged; a character outside the 256 has no byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

// The character a byte stands for.
char32_t Cp1252ToUnicode(uint8_t b);
// The byte of a character; -1 when it has none.
int UnicodeToCp1252(char32_t c);

// Appends the UTF-8 of the characters of bytes to out.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);
std::string Cp1252ToUtf8(std::string_view bytes);

// The bytes of a UTF-8 text. False when a character has no byte or the text
// is no valid UTF-8; badAt is then the offset of that character in utf8.
bool Utf8ToCp1252(std::string_view utf8, std::string& out, size_t& badAt);

}  // namespace nv
