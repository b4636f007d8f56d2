/*
 * Converts text between windows-1252 and UTF-8, with a Unicode code point as the step between.
 * Towards UTF-8, a table built once holds the finished sequence of each of the 256 bytes, so
 * converting a text is one lookup and one append per byte. The way back decodes the sequences one
 * at a time, looks up a byte for each code point and stops at the first that has none.
 */
#include "support/Cp1252.h"

#include <array>

namespace nv {

// 0x80-0x9F; the other bytes are the characters of the same number.
static constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t Cp1252ToUnicode(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b; }

int UnicodeToCp1252(char32_t c) {
  // U+0080 is not passed through: it goes to the search and gives -1, while U+0081 is in kHigh and
  // gives 0x81.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

// UTF-8 of every byte's character: at most three bytes each.
namespace {
struct TUtf8Table {
  std::array<std::array<char, 4>, 256> Bytes{};  // [0] is the length
  TUtf8Table() {
    for (int b = 0; b < 256; ++b) {
      char32_t c = Cp1252ToUnicode(static_cast<uint8_t>(b));
      auto& e = Bytes[static_cast<size_t>(b)];
      if (c < 0x80) {
        e = {1, static_cast<char>(c), 0, 0};
      } else if (c < 0x800) {
        // 0xE9 becomes C3 A9.
        e = {2, static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0};
      } else {
        e = {3, static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))};
      }
    }
  }
};
const TUtf8Table& Utf8Table() {
  // Built on the first call; C++ makes the initialization of a local static thread-safe.
  static const TUtf8Table table;
  return table;
}
}  // namespace

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  const TUtf8Table& t = Utf8Table();
  for (char ch : bytes) {
    // char may be signed, so without the cast bytes from 0x80 up would not index their own entry.
    const auto& e = t.Bytes[static_cast<uint8_t>(ch)];
    out.append(e.data() + 1, static_cast<size_t>(e[0]));
  }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendCp1252AsUtf8(out, bytes);
  return out;
}

// utf8 must not view out's own storage, which is emptied first. On failure out keeps what was
// converted before badAt.
bool Utf8ToCp1252(std::string_view utf8, std::string& out, size_t& badAt) {
  out.clear();
  out.reserve(utf8.size());
  size_t i = 0, n = utf8.size();
  while (i < n) {
    size_t at = i;
    uint8_t b0 = static_cast<uint8_t>(utf8[i++]);
    char32_t c;
    int more;
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      continue;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
      c = b0 & 0x1F;
      more = 1;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
      c = b0 & 0x0F;
      more = 2;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
      c = b0 & 0x07;
      more = 3;
    } else {
      badAt = at;
      return false;
    }
    for (int k = 0; k < more; ++k) {
      if (i >= n || (static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80) {
        badAt = at;
        return false;
      }
      // E2 82 AC: c goes 0x2, 0x82, 0x20AC, which is byte 0x80.
      c = (c << 6) | (static_cast<uint8_t>(utf8[i++]) & 0x3F);
    }
    // Overlong forms and surrogates are no UTF-8; neither has a byte anyway.
    int b = (more == 2 && c < 0x800) ? -1 : UnicodeToCp1252(c);
    if (b < 0) {
      badAt = at;
      return false;
    }
    out += static_cast<char>(b);
  }
  return true;
}

}  // namespace nv
