// Whether a text is a JSON document (RFC 8259) at all, and where it first
// is not. Both readers of the JSON form (the whole document and record by
// record) ask this as soon as they meet any fault, so that a document with
// a syntax error anywhere is refused for its first syntax error, at its
// place, whichever reader read it and whatever else is wrong in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"

namespace nv {

// Containers nested deeper than this are a syntax error (the parser's own
// limit).
inline constexpr int kJsonMaxDepth = 1024;

struct TJsonSyntax {
  // Empty when the text is a JSON document; else "syntax error: ..." (or
  // "text after the end of the document").
  std::string What;
  // The document offset of the fault: the byte that is wrong, or where the
  // document ends when it ends too soon; -1 when there is no place (no
  // token at all).
  int64_t At = -1;
  // The JSON pointer segments of the value the fault stands in (none at the
  // document's end).
  std::vector<std::string> Pointer;
  // A document whose top value is an object whose last member is the only
  // one holding an array or object, followed by nothing.
  bool Plain = true;

  bool Ok() const { return What.empty(); }
};

// The first syntax fault of text in document order; reading starts at
// offset skip (after a byte-order mark).
TJsonSyntax CheckJsonSyntax(std::string_view text, int64_t skip = 0);
// The same for the document that starts at position start of in (offsets
// count from there), read in blocks; in's position is left at its end.
TJsonSyntax CheckJsonSyntax(TStream& in, int64_t start, int64_t skip = 0);

}  // namespace nv
