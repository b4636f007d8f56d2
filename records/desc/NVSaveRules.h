// What a save does to a stored field, as data: the rules by which the
// library's save writes a field's bytes other than a file held them, kept
// beside the field table so that the setters, the loaders' callers and
// `nvf check` follow (and explain) one rule each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/desc/NVFieldTable.h"

namespace nv {

// Why a save writes a field's bytes differently from a file's.
enum class TFieldChange : uint8_t {
  None,
  ShortTextLength,   // a String[n] length byte above n: n characters are kept
  ShortTextPadding,  // bytes after a String[n]'s characters that are not zero
  EventBytes,        // an event's bytes that are not zero: events are never stored
  FloatNaN,          // a NaN the field's setter does not take: the old value stays
  FloatNegZero,      // -0, equal to the field's 0: the setter keeps the stored +0
  LongTextLength,    // a negative long-text length: an empty text
  Value,             // another value (the record changed it after loading)
};

// Whether a float field's setter stores v over old: only a value that
// compares unequal (so never a NaN, and never -0 over 0).
inline bool FloatFieldTakes(double old, double v) { return old < v || old > v; }

// The first change a save makes to a field whose bytes a file holds
// (stored) and a save writes (saved), both width bytes long (a long text's
// length word and characters); k is the first byte where they differ.
TFieldChange FieldChangeOf(const TNVField& f, std::string_view stored, std::string_view saved, int64_t k);

// The reason of a change, in words, with the values: "the file holds -0,
// which the field takes as equal to its default and does not store; the
// save writes 0".
std::string FieldChangeText(TFieldChange c, const TNVField& f, std::string_view stored, std::string_view saved,
                            int64_t k);

// Bytes in hex ("0x00 0x5D"), "nothing" for none.
std::string BytesText(std::string_view bytes);

}  // namespace nv
