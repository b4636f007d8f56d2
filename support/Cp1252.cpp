#include "support/Cp1252.h"

namespace nv {

// Code points of the bytes 0x80 to 0x9F; the rest map to themselves.
static constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char32_t Cp1252ToCodePoint(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b; }

bool CodePointToCp1252(char32_t c, unsigned char& b) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    b = static_cast<unsigned char>(c);
    return true;
  }
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) {
      b = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  return false;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view s) {
  for (unsigned char b : s) {
    char32_t c = Cp1252ToCodePoint(b);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string Cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendCp1252AsUtf8(out, s);
  return out;
}

bool Utf8ToCp1252(std::string_view u, std::string& out, size_t& badAt) {
  out.clear();
  out.reserve(u.size());
  for (size_t i = 0; i < u.size();) {
    unsigned char b0 = static_cast<unsigned char>(u[i]);
    char32_t c;
    size_t n;
    if (b0 < 0x80) {
      c = b0;
      n = 1;
    } else if ((b0 & 0xE0) == 0xC0) {
      c = b0 & 0x1F;
      n = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      c = b0 & 0x0F;
      n = 3;
    } else if ((b0 & 0xF8) == 0xF0) {
      c = b0 & 0x07;
      n = 4;
    } else {
      badAt = i;
      return false;
    }
    if (i + n > u.size()) {
      badAt = i;
      return false;
    }
    for (size_t k = 1; k < n; ++k) {
      unsigned char bk = static_cast<unsigned char>(u[i + k]);
      if ((bk & 0xC0) != 0x80) {
        badAt = i;
        return false;
      }
      c = (c << 6) | (bk & 0x3F);
    }
    // Overlong forms and surrogates are no valid UTF-8.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    unsigned char b;
    if (c < kMin[n] || (c >= 0xD800 && c <= 0xDFFF) || !CodePointToCp1252(c, b)) {
      badAt = i;
      return false;
    }
    out += static_cast<char>(b);
    i += n;
  }
  return true;
}

}  // namespace nv
