// Texts of a data file (and messages that quote them) made safe to show on a
// terminal, in a report or on a page: the one place that decides which
// characters pass. The files hold windows-1252 text; what is shown is UTF-8
// without control characters, so that no byte of a file can move a
// terminal's cursor, retitle its window (C0, DEL, and C1 0x80-0x9F, which an
// 8-bit terminal takes as controls: 0x9B starts an escape sequence) or make a
// report invalid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

// How SafeText reads the bytes of its text.
enum class TTextFrom : uint8_t {
  // A text of a data file: every byte a windows-1252 character.
  Cp1252,
  // A message of the library or a program: UTF-8 where the bytes are valid
  // UTF-8 (file names, JSON texts, our own words), other bytes windows-1252
  // (texts of a record quoted in it). Safe to apply twice.
  Mixed,
  // Bytes as they are, only C0 controls and DEL replaced: nvf2asc's
  // messages, which keep the bytes it has always printed.
  Bytes,
};

// What becomes of a line break (CR, LF, CR LF) and a tab.
enum class TBreaks : uint8_t {
  Question,  // "?" like any other control character
  Blank,     // one blank (CR LF too), for a value shown on one line
};

// text as UTF-8 (in the Bytes form: as it is) with every control character
// (C0, DEL, C1) shown as '?'. Breaks as the given rule says.
std::string SafeText(std::string_view text, TTextFrom from = TTextFrom::Cp1252, TBreaks breaks = TBreaks::Question);
void AppendSafeText(std::string& out, std::string_view text, TTextFrom from = TTextFrom::Cp1252,
                    TBreaks breaks = TBreaks::Question);

// The length of a well-formed UTF-8 character at text[i] (no overlong form,
// no surrogate, at most U+10FFFF) and the character; 0 when there is none.
size_t Utf8At(std::string_view text, size_t i, char32_t& c);
// The UTF-8 form of character c (at most U+10FFFF) appended to out.
void AppendUtf8(std::string& out, char32_t c);
// The length of the longest start of text of at most n bytes that ends
// between characters (never inside a UTF-8 character).
size_t Utf8CutAt(std::string_view text, size_t n);

// The offset of the first byte of text that is no part of a well-formed
// UTF-8 character (overlong forms and surrogates are not); npos when the
// whole text is UTF-8.
size_t InvalidUtf8At(std::string_view text);

// A UTF-8 text escaped for HTML element content and attribute values alike:
// & < > " ' as character references.
std::string HtmlEscape(std::string_view utf8);
void AppendHtmlEscaped(std::string& out, std::string_view utf8);

// A file's name (its bytes) as a text that is valid UTF-8, reversibly, so
// that two names are two texts and a text gives its name back: what every
// reader that takes UTF-8 only is given of a name (the archive database's
// files.path, the bag's record of a name that is not UTF-8). A name that is
// UTF-8 without a backslash is its own text. The text shown of a name is
// another rule (SafeText, lossy); this one keeps the bytes.
std::string ArchivePathText(std::string_view name);
std::string ArchivePathName(std::string_view text);

}  // namespace nv
