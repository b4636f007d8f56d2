// The syntax of a JSON document, checked byte by byte in one pass with the
// containers open on a stack, so that a stream of any size is checked in a
// block's memory. Only a document that is refused anyway is checked, so the
// pass is plain rather than fast.
#include "records/json/NVJsonSyntax.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <simdjson.h>

#include "records/json/NVJsonText.h"
#include "support/SafeText.h"

namespace nv {

namespace {

constexpr size_t kBlock = 1 << 16;
// Keys kept for the pointer of a fault are cut after this many bytes.
constexpr size_t kKeyKept = 256;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDelimiter(int c) {
  return c < 0 || IsSpace(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of the document, from a text or read from a stream in blocks;
// Peek(k) looks k bytes ahead (-1 past the end).
class TBytes {
 public:
  explicit TBytes(std::string_view text) : FData(text.data()), FLen(text.size()), FEof(true) {}
  TBytes(TStream& in, int64_t start) : FIn(&in), FBuf(kBlock + 16) {
    in.SetPosition(start);
    FData = FBuf.data();
  }

  int Peek(size_t k = 0) {
    if (FPos + k >= FLen && !Fill(k + 1)) return -1;
    return static_cast<uint8_t>(FData[FPos + k]);
  }
  void Skip(size_t n = 1) {
    for (size_t i = 0; i < n; ++i)
      if (!IsSpace(static_cast<uint8_t>(FData[FPos + i]))) FSolidEnd = FOffset + static_cast<int64_t>(i) + 1;
    FPos += n, FOffset += static_cast<int64_t>(n);
  }
  int64_t Offset() const { return FOffset; }
  // After the last byte skipped that is no white space.
  int64_t SolidEnd() const { return FSolidEnd; }
  // Up to n bytes from here (fewer at the end).
  std::string_view Ahead(size_t n) {
    Peek(n - 1);
    return std::string_view(FData + FPos, std::min(n, FLen - FPos));
  }

 private:
  // Makes at least want bytes available from FPos, if the stream has them.
  bool Fill(size_t want) {
    while (!FEof && FLen - FPos < want) {
      std::memmove(FBuf.data(), FBuf.data() + FPos, FLen - FPos);
      FLen -= FPos, FPos = 0;
      int64_t n = FIn->Read(FBuf.data() + FLen, static_cast<int64_t>(FBuf.size() - FLen));
      if (n <= 0)
        FEof = true;
      else
        FLen += static_cast<size_t>(n);
    }
    return FLen - FPos >= want;
  }

  TStream* FIn = nullptr;
  std::vector<char> FBuf;
  const char* FData = nullptr;
  size_t FLen = 0, FPos = 0;
  int64_t FOffset = 0, FSolidEnd = 0;
  bool FEof = false;
};

class TSyntaxCheck {
 public:
  TSyntaxCheck(TBytes& in, int64_t skip) : FIn(in) {
    for (int64_t i = 0; i < skip && FIn.Peek() >= 0; ++i) FIn.Skip();
  }

  TJsonSyntax Run() {
    try {
      Document();
    } catch (const TJsonSyntax& fault) {
      TJsonSyntax r = fault;
      r.Plain = FPlain;
      return r;
    }
    TJsonSyntax r;
    r.Plain = FPlain;
    return r;
  }

 private:
  struct TFrame {
    bool Object;
    bool InMember = false;  // a member's value (an element) is being read
    int64_t Index = 0;
    std::string Key;
  };

  void Document() {
    SkipSpace();
    Value();
    for (;;) {
      SkipSpace();
      int c = FIn.Peek();
      if (c < 0) {
        if (!FStack.empty()) EndsInside();
        return;
      }
      if (FStack.empty()) {
        Utf8Here();
        Fault("text after the end of the document", FIn.Offset());
      }
      TFrame& f = FStack.back();
      if (f.Object) {
        if (c == ',') {
          FIn.Skip();
          SkipSpace();
          Member();
        } else if (c == '}') {
          Close();
        } else {
          Fault(Expected("',' or '}' after a member"), FIn.Offset());
        }
      } else {
        if (c == ',') {
          FIn.Skip();
          ++f.Index;
          Element();
        } else if (c == ']') {
          Close();
        } else {
          Fault(Expected("',' or ']' after an element"), FIn.Offset());
        }
      }
    }
  }

  // A value: a scalar is read whole, an array or object is opened.
  void Value() {
    SkipSpace();
    int c = FIn.Peek();
    if (c < 0) EndsInside();
    if (c == '{' || c == '[') {
      if (static_cast<int>(FStack.size()) >= kJsonMaxDepth)
        Fault("syntax error: the document nests arrays and objects deeper than " + std::to_string(kJsonMaxDepth) +
                  " levels",
              FIn.Offset());
      FIn.Skip();
      FStack.push_back(TFrame{c == '{', false, 0, std::string()});
      SkipSpace();
      int d = FIn.Peek();
      if (d == (c == '{' ? '}' : ']')) {
        Close();
      } else if (c == '{') {
        Member();
      } else {
        FStack.back().InMember = true;
        Value();
      }
      return;
    }
    if (c == '"') {
      Text(nullptr);
    } else if (c == ']' || c == '}' || c == ',' || c == ':') {
      Fault(Expected("a value"), FIn.Offset());
    } else {
      Scalar();
    }
    Done();
  }

  // A member of the open object: its key, ':' and its value.
  void Member() {
    TFrame& f = FStack.back();
    int c = FIn.Peek();
    if (c < 0) EndsInside();
    if (c != '"') Fault(Expected("a key (a text in double quotes)"), FIn.Offset());
    std::string key;
    Text(&key);
    SkipSpace();
    c = FIn.Peek();
    if (c < 0) EndsInside();
    if (c != ':') Fault(Expected("':' after the key"), FIn.Offset());
    FIn.Skip();
    FStack.back().Key = std::move(key);
    f.InMember = true;
    Value();
  }

  void Element() {
    FStack.back().InMember = true;
    Value();
  }

  // The value just read is complete: the member or element it stands in
  // ends.
  void Done() {
    if (!FStack.empty()) FStack.back().InMember = false;
  }

  void Close() {
    FIn.Skip();
    FStack.pop_back();
    // A member after one holding an array or object: record by record
    // reads such a document whole.
    if (FStack.size() == 1) FClosedToTop = true;
    Done();
  }

  void SkipSpace() {
    for (;;) {
      int c = FIn.Peek();
      if (!IsSpace(c)) break;
      FIn.Skip();
    }
    int c = FIn.Peek();
    if (c < 0) return;
    if (FClosedToTop && c != '}') FPlain = false;
    FClosedToTop = false;
  }

  // A text in double quotes; a key's unescaped bytes go to key.
  void Text(std::string* key) {
    FIn.Skip();  // the opening quote
    for (;;) {
      int c = FIn.Peek();
      if (c < 0) EndsInText();
      int64_t at = FIn.Offset();
      if (c == '"') {
        FIn.Skip();
        return;
      }
      if (c < 0x20) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(c));
        Fault(std::string("syntax error: control character ") + hex + " in a text (it must be written as an escape)",
              at);
      }
      if (c >= 0x80) {
        std::string_view ch = Char();
        if (key && key->size() < kKeyKept) key->append(ch);
        continue;
      }
      FIn.Skip();
      if (c != '\\') {
        if (key && key->size() < kKeyKept) key->push_back(static_cast<char>(c));
        continue;
      }
      int e = FIn.Peek();
      if (e < 0) EndsInText();
      static const char kEscapes[] = "\"\\/bfnrt";
      static const char kMeans[] = "\"\\/\b\f\n\r\t";
      if (const char* k = e ? std::strchr(kEscapes, e) : nullptr) {
        FIn.Skip();
        if (key && key->size() < kKeyKept) key->push_back(kMeans[k - kEscapes]);
        continue;
      }
      if (e != 'u') Fault("syntax error: " + JsonQuoted("\\" + std::string(FIn.Ahead(1))) + " is no escape", at);
      FIn.Skip();
      uint32_t u = Hex4(at);
      if (u >= 0xDC00 && u <= 0xDFFF) Fault("syntax error: " + Escape(u) + " is the second half of a surrogate pair without a first", at);
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (FIn.Peek() != '\\' || FIn.Peek(1) != 'u')
          Fault("syntax error: " + Escape(u) + " is the first half of a surrogate pair without a second", at);
        int64_t second = FIn.Offset();
        FIn.Skip(2);
        uint32_t low = Hex4(second);
        if (low < 0xDC00 || low > 0xDFFF)
          Fault("syntax error: " + Escape(u) + " is the first half of a surrogate pair without a second", at);
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      }
      if (key && key->size() < kKeyKept) AppendUtf8(*key, u);
    }
  }

  // Four hex digits of a \u escape that starts at at.
  uint32_t Hex4(int64_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
      int h = HexValue(FIn.Peek());
      if (FIn.Peek() < 0) EndsInText();
      if (h < 0) Fault("syntax error: " + JsonQuoted("\\u" + Digits(u, i) + std::string(FIn.Ahead(1))) +
                           " is no escape (\\u and four hex digits)",
                       at);
      u = u << 4 | static_cast<uint32_t>(h);
      FIn.Skip();
    }
    return u;
  }
  static std::string Digits(uint32_t u, int n) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%0*X", n, u);
    return n ? std::string(hex) : std::string();
  }
  static std::string Escape(uint32_t u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "\"\\u%04X\"", u);
    return hex;
  }
  // The length of the character here; a byte that starts none (where one of
  // more than one byte may start) is the fault.
  size_t Utf8Here() {
    if (FIn.Peek() < 0x80) return 1;
    std::string_view ahead = FIn.Ahead(4);
    char32_t c = 0;
    size_t n = Utf8At(ahead, 0, c);
    if (n == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<uint8_t>(ahead[0])));
      Fault(std::string("syntax error: the text is no valid UTF-8 (byte ") + hex + ")", FIn.Offset());
    }
    return n;
  }
  // A character of more than one byte, skipped.
  std::string_view Char() {
    size_t n = Utf8Here();
    std::string_view ch = FIn.Ahead(n);
    std::string kept(ch);  // Ahead's view ends with the next refill
    FIn.Skip(n);
    FChar = kept;
    return FChar;
  }

  // A number, true, false or null: the bytes up to the next delimiter.
  void Scalar() {
    int64_t at = FIn.Offset();
    std::string kept;  // the first bytes, for the message
    // A number's grammar, a state a byte: 0 start, 1 after '-', 2 a leading
    // 0, 3 integer digits, 4 after '.', 5 fraction digits, 6 after 'e',
    // 7 after the exponent's sign, 8 exponent digits; -1 no number.
    int state = 0;
    bool utf8 = true;
    for (;;) {
      int c = FIn.Peek();
      if (IsDelimiter(c)) break;
      if (c >= 0x80) {
        std::string_view ahead = FIn.Ahead(4);
        char32_t ch = 0;
        size_t n = Utf8At(ahead, 0, ch);
        if (n == 0) utf8 = false;
        if (kept.size() < 80) kept.append(ahead.substr(0, std::max<size_t>(n, 1)));
        FIn.Skip(std::max<size_t>(n, 1));
        state = -1;
        continue;
      }
      if (kept.size() < 80) kept.push_back(static_cast<char>(c));
      FIn.Skip();
      bool digit = c >= '0' && c <= '9';
      switch (state) {
        case 0: state = c == '-' ? 1 : c == '0' ? 2 : digit ? 3 : -1; break;
        case 1: state = c == '0' ? 2 : digit ? 3 : -1; break;
        case 2: state = c == '.' ? 4 : c == 'e' || c == 'E' ? 6 : -1; break;
        case 3: state = digit ? 3 : c == '.' ? 4 : c == 'e' || c == 'E' ? 6 : -1; break;
        case 4: state = digit ? 5 : -1; break;
        case 5: state = digit ? 5 : c == 'e' || c == 'E' ? 6 : -1; break;
        case 6: state = c == '+' || c == '-' ? 7 : digit ? 8 : -1; break;
        case 7:
        case 8: state = digit ? 8 : -1; break;
        default: break;
      }
    }
    if (state == 2 || state == 3 || state == 5 || state == 8) return;
    if (kept == "true" || kept == "false" || kept == "null") return;
    std::string shown = utf8 ? JsonQuoted(kept) : "\"" + SafeText(kept, TTextFrom::Cp1252) + "\"";
    bool numeric = !kept.empty() && (kept[0] == '-' || (kept[0] >= '0' && kept[0] <= '9'));
    Fault("syntax error: " + shown + (numeric ? " is no number" : " is no value (a number, a text, true, false or null)"), at);
  }

  // "expected WHAT, found C".
  std::string Expected(const char* what) {
    int c = FIn.Peek();
    std::string found;
    if (c >= 0x80) {
      Utf8Here();
      found = "a character that is no part of JSON's syntax";
    } else if (c > 0x20 && c < 0x7F) {
      found = std::string("'") + static_cast<char>(c) + "'";
    } else {
      char hex[24];
      std::snprintf(hex, sizeof hex, "the byte 0x%02X", static_cast<unsigned>(c));
      found = hex;
    }
    return std::string("syntax error: expected ") + what + ", found " + found;
  }

  [[noreturn]] void EndsInside() {
    if (FStack.empty()) Fault(std::string("syntax error: ") + simdjson::error_message(simdjson::EMPTY), -1);
    FStack.clear();
    Fault(std::string("syntax error: the document ends here, inside an array or object (") +
              simdjson::error_message(simdjson::INCOMPLETE_ARRAY_OR_OBJECT) + ")",
          FIn.SolidEnd());
  }
  [[noreturn]] void EndsInText() {
    FStack.clear();
    Fault(std::string("syntax error: the document ends here, inside a text (") +
              simdjson::error_message(simdjson::UNCLOSED_STRING) + ")",
          FIn.SolidEnd());
  }

  [[noreturn]] void Fault(const std::string& what, int64_t at) {
    TJsonSyntax r;
    r.What = what;
    r.At = at;
    for (const TFrame& f : FStack) {
      if (!f.InMember) break;
      r.Pointer.push_back(f.Object ? f.Key : std::to_string(f.Index));
    }
    throw r;
  }

  TBytes& FIn;
  std::vector<TFrame> FStack;
  std::string FChar;
  bool FPlain = true, FClosedToTop = false;
};

}  // namespace

TJsonSyntax CheckJsonSyntax(std::string_view text, int64_t skip) {
  TBytes bytes(text);
  return TSyntaxCheck(bytes, skip).Run();
}

TJsonSyntax CheckJsonSyntax(TStream& in, int64_t start, int64_t skip) {
  TBytes bytes(in, start);
  return TSyntaxCheck(bytes, skip).Run();
}

}  // namespace nv
