/*
 * Turns bytes of uncertain encoding into text that can be shown or stored, and turns stored names
 * back into their bytes. Utf8At is the strict decoder that the display filter, the validity search
 * and the name encoder share; its result of 0 sends each of them to its own fallback. All three
 * handle bytes below 0x80 themselves, because Utf8At returns 0 for those too. The functions keep
 * no state between calls, and the Append forms add to what the string already holds.
 */
#include "support/SafeText.h"

#include "support/Cp1252.h"

namespace nv {

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, splits into 2, 0x02 and 0x2C and comes out as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

size_t Utf8CutAt(std::string_view text, size_t n) {
  if (n >= text.size()) return text.size();
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

size_t Utf8At(std::string_view text, size_t i, char32_t& c) {
  uint8_t b0 = static_cast<uint8_t>(text[i]);
  size_t n;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and a lead above F4 would pass U+10FFFF, so neither
  // is accepted.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, min = 0x80, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, min = 0x800, c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, min = 0x10000, c = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    uint8_t b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // The lead byte alone can't rule out longer overlong forms: E0 80 AF decodes to 0x2F, below the
  // minimum of 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

void AppendSafeText(std::string& out, std::string_view text, TTextFrom from, TBreaks breaks) {
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    // Must come before the control test below, which would turn these bytes into '?'.
    if (breaks == TBreaks::Blank && (b == '\r' || b == '\n' || b == '\t')) {
      if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF: one blank
      out.push_back(' ');
      continue;
    }
    if (b < 0x80 || from == TTextFrom::Bytes) {
      out.push_back(b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b));
      continue;
    }
    char32_t c = 0;
    size_t n = from == TTextFrom::Mixed ? Utf8At(text, i, c) : 0;
    if (n > 0)
      i += n - 1;
    else
      c = Cp1252ToUnicode(b);
    // Tested on the decoded character, since a C1 control can also arrive as valid UTF-8, such as
    // C2 9B.
    if (IsControl(c))
      out.push_back('?');
    else
      AppendUtf8(out, c);
  }
}

std::string SafeText(std::string_view text, TTextFrom from, TBreaks breaks) {
  std::string out;
  AppendSafeText(out, text, from, breaks);
  return out;
}

size_t InvalidUtf8At(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<uint8_t>(text[i]) < 0x80) continue;
    char32_t c;
    size_t n = Utf8At(text, i, c);
    if (n == 0) return i;
    // The loop's own increment supplies the last step.
    i += n - 1;
  }
  return std::string_view::npos;
}

void AppendHtmlEscaped(std::string& out, std::string_view utf8) {
  out.reserve(out.size() + utf8.size());
  for (char c : utf8) {
    // Working bytewise is enough: every byte of a multi-byte UTF-8 character is 0x80 or above and
    // matches no case.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
}

std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  AppendHtmlEscaped(out, utf8);
  return out;
}

// The characters of the name that are UTF-8 as they are, a backslash
// doubled, and every other byte as \xHH (two upper-case hex digits).
std::string ArchivePathText(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    char32_t ch;
    if (b < 0x80) {
      // Doubling keeps a name that literally contains \x41 distinct from an escaped byte.
      if (b == '\\') text += '\\';
      text += name[i++];
      continue;
    }
    if (size_t n = Utf8At(name, i, ch)) {
      text.append(name, i, n);
      i += n;
      continue;
    }
    ++i;
    text += "\\x";
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

std::string ArchivePathName(std::string_view text) {
  // Upper-case digits only, as ArchivePathText writes them; \xe9 stays as four plain characters.
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string name;
  name.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      name += '\\';
      // Consumes the second backslash so that it can't start an escape of its own.
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
               hex(text[i + 3]) >= 0) {
      name += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      i += 3;
    } else {
      name += text[i];
    }
  }
  return name;
}

}  // namespace nv
