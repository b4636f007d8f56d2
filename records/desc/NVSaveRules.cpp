/*
 * Explains why a save would write a field's bytes differently from how a file held them.
 * FieldChangeOf picks the reason from the field's type, the two byte strings and k, the first
 * offset where they differ; FieldChangeText turns that reason into a sentence with the values. The
 * two share no state, so the caller passes the same field, bytes and k to both. The reason has to
 * come from FieldChangeOf, because some sentences read a length byte or length word without
 * checking its presence again.
 */
#include "records/desc/NVSaveRules.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/LittleEndian.h"
#include "support/TextUtl.h"

namespace nv {

namespace {

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string BytesText(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // The unsigned type keeps b >> 4 within 0 to 15 for bytes of 0x80 and above; 0x5D picks digits 5
  // and 13.
  for (unsigned char b : bytes) {
    if (!s.empty()) s += ' ';
    s += "0x";
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s.empty() ? "nothing" : s;
}

namespace {

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool IsFloat(const TNVField& f) { return f.Kind() == TValueKind::Float; }

// A float field's value as stored in the bytes (a Single widened).
double FloatOf(const TNVField& f, std::string_view b) {
  // Loads four or eight bytes without looking at b's size, so callers compare it with the field's
  // width first.
  return f.Type() == TFieldType::Single ? static_cast<double>(LoadF32LE(Bytes(b))) : LoadF64LE(Bytes(b));
}

// The shortest decimal of a float field's value, as the field's type keeps it.
std::string FloatText(const TNVField& f, double v) {
  // Narrowing a Single back to float gives 0.1 rather than the longer decimal of its widened
  // double.
  return f.Type() == TFieldType::Single ? ShortestText(static_cast<float>(v)) : ShortestText(v);
}

// What the save writes for a float field, as its value where the bytes hold one.
std::string SavedText(const TNVField& f, std::string_view saved) {
  return saved.size() >= static_cast<size_t>(f.Width()) ? FloatText(f, FloatOf(f, saved)) : BytesText(saved);
}

}  // namespace

TFieldChange FieldChangeOf(const TNVField& f, std::string_view stored, std::string_view saved, int64_t k) {
  if (stored == saved) return TFieldChange::None;
  switch (f.Type()) {
    case TFieldType::ShortStr: {
      int len = stored.empty() ? 0 : static_cast<uint8_t>(stored[0]);
      if (k == 0 && len > f.Prop->MaxLength) return TFieldChange::ShortTextLength;
      // The characters stand at offsets 1 to len. As k is the first difference, k > len means that
      // length and text agree and only the filler differs: with length 3, offset 4 or later.
      if (k > len) return TFieldChange::ShortTextPadding;
      break;
    }
    case TFieldType::Event: return TFieldChange::EventBytes;
    case TFieldType::LongStr:
      // Offsets 0 to 3 are the length word; a difference further on lies in the characters and is
      // a plain Value.
      if (k < 4 && stored.size() >= 4 && LoadI32LE(Bytes(stored)) < 0) return TFieldChange::LongTextLength;
      break;
    default:
      if (IsFloat(f) && stored.size() >= static_cast<size_t>(f.Width())) {
        double v = FloatOf(f, stored);
        if (std::isnan(v)) return TFieldChange::FloatNaN;
        // -0 compares equal to 0, so only the sign bit tells them apart.
        if (v == 0 && std::signbit(v)) return TFieldChange::FloatNegZero;
      }
      break;
  }
  return TFieldChange::Value;
}

std::string FieldChangeText(TFieldChange c, const TNVField& f, std::string_view stored, std::string_view saved,
                            int64_t k) {
  int n = f.Prop->MaxLength;
  // Numbers are decoded only when both sides have the field's full width; otherwise the hex form
  // below is used.
  bool whole = stored.size() >= static_cast<size_t>(f.Width()) && saved.size() >= static_cast<size_t>(f.Width());
  switch (c) {
    case TFieldChange::None: return std::string();
    case TFieldChange::ShortTextLength:
      return "the text's length byte is " + std::to_string(static_cast<uint8_t>(stored[0])) + ", more than its " +
             std::to_string(n) + " characters; the library keeps " + std::to_string(n) + " and writes that length";
    case TFieldChange::ShortTextPadding: {
      int len = static_cast<uint8_t>(stored[0]);
      return "the byte after the text's " + Plural(len, "character", "characters") + " at position " +
             std::to_string(k) + " is not zero (" + BytesText(stored.substr(static_cast<size_t>(k), 1)) +
             "); the library keeps only the text and writes zeros after it";
    }
    case TFieldChange::EventBytes:
      return "an event's bytes are not zero (" + BytesText(stored) + "); events are never stored, the save writes zeros";
    case TFieldChange::FloatNaN:
      return "the file holds a NaN (" + BytesText(stored) + "), which the field does not take: it keeps its default " +
             "and the save writes " + SavedText(f, saved);
    case TFieldChange::FloatNegZero:
      return "the file holds -0, which the field takes as equal to its default and does not store; the save writes " +
             SavedText(f, saved);
    case TFieldChange::LongTextLength:
      return "the text's length is " + std::to_string(LoadI32LE(Bytes(stored))) +
             "; the library reads an empty text and writes length 0";
    case TFieldChange::Value:
      if (whole && IsFloat(f))
        return "the file has " + FloatText(f, FloatOf(f, stored)) + ", the save writes " + FloatText(f, FloatOf(f, saved));
      if (whole && f.Kind() == TValueKind::Int)
        return "the file has " + std::to_string(LoadI32LE(Bytes(stored))) + ", the save writes " +
               std::to_string(LoadI32LE(Bytes(saved)));
      {
        // Shows up to eight bytes from k on. The inner min stops the unsigned subtraction from
        // wrapping when k is past the end: 12 bytes with k = 6 give 6, with k = 20 give 0, shown
        // as "nothing".
        size_t m = std::min<size_t>(8, stored.size() - std::min<size_t>(stored.size(), static_cast<size_t>(k)));
        size_t ms = std::min<size_t>(8, saved.size() - std::min<size_t>(saved.size(), static_cast<size_t>(k)));
        return "the file has " + BytesText(stored.substr(std::min<size_t>(stored.size(), static_cast<size_t>(k)), m)) +
               ", the save writes " + BytesText(saved.substr(std::min<size_t>(saved.size(), static_cast<size_t>(k)), ms));
      }
  }
  return std::string();
}

}  // namespace nv
