/*
 * Turns records into the lines of the text form: a head line, name=value lines, an optional
 * section of hexadecimal data, the blocks of child records and an end line. Write walks a tree by
 * itself; a caller that has the pieces can instead begin a record (from an object, an image or
 * ready-made lines), pass its bytes to RawData and close it with EndRecord. Both ways share
 * FIndent, which grows by two blanks for each open record, and FInData with FCarry, which hold the
 * state of an open data section. Output is gathered in FOut and reaches the stream when that is
 * flushed.
 */
#include "records/io/NVAscWriter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"
#include "support/TextUtl.h"

namespace nv {

// Counts the characters before CR LF, so a line reserves two more.
static constexpr size_t kLineMax = kAscLineMax;
static constexpr size_t kHexBytesPerLine = 36;

// A single record gets its own block and the stream keeps whatever lies behind it. A file object
// has no block of its own: only its children are written, and Finish then cuts the stream.
void TNVAscWriter::Write(TNVObj& r) {
  if (r.GetRecID() != NVFID) {
    WriteRecord(r);
    FOut.Flush();
    return;
  }
  WriteChildren(r);
  Finish();
}

// The flush must come first: the stream's position is the end of the text only once the buffered
// lines are out. SetSize then drops what a longer earlier content left behind.
void TNVAscWriter::Finish() {
  FOut.Flush();
  FOut.Stream().SetSize(FOut.Stream().GetPosition());
}

// The mark is tested at each level, so a marked record below an unmarked one is not reached.
void TNVAscWriter::WriteChildren(TNVObj& r) {
  for (TNVObj* c : r.Children())
    if (!FOnlyMarked || c->HasFlag(ofMarked)) WriteRecord(*c);
}

void TNVAscWriter::WriteRecord(TNVObj& r) {
  // Leaving here skips the data part and the children too, not just the record's own lines.
  if (!SaveWrites(r)) return;
  BeginRecord(r);
  switch (r.GetDataKind()) {
    case TDataKind::Raw: {
      TStream& data = r.GetDataStream();
      if (data.GetSize() == 0) break;
      data.SetPosition(0);
      // A multiple of the line length, so a full read leaves no bytes to carry over; RawData copes
      // with shorter reads.
      std::vector<uint8_t> block(kHexBytesPerLine * 2048);
      for (;;) {
        int64_t got = data.Read(block.data(), static_cast<int64_t>(block.size()));
        if (got <= 0) break;
        RawData(block.data(), static_cast<size_t>(got));
      }
      break;
    }
    case TDataKind::Children: WriteChildren(r); break;
    case TDataKind::None: break;
  }
  EndRecord();
}

// Empties the output and starts as if depth - 1 records were open: depth 3 gives four blanks,
// depth 1 or less none. An only of 0 or more limits WriteProperties to the property of that index;
// a negative one writes them all.
void TNVAscWriter::StartOver(int depth, int only) {
  // Flushed before the stream is emptied, so that lines still buffered do not turn up in the new
  // text.
  FOut.Flush();
  FOut.Stream().SetPosition(0);
  FOut.Stream().SetSize(0);
  FOut.Restart();
  FIndent.assign(2 * static_cast<size_t>(std::max(depth - 1, 0)), ' ');
  FOnly = only;
  FInData = false;
  FCarryLen = 0;
}

// The limit holds for the four pieces together: once the room is used up, the rest of a piece and
// the pieces after it are dropped, but CR LF is still written.
void TNVAscWriter::PutLine(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  char* const start = FOut.Reserve(kLineMax + 2);
  char* p = start;
  size_t room = kLineMax;
  for (std::string_view s : {a, b, c, d}) {
    size_t n = std::min(s.size(), room);
    if (n > 0) std::memcpy(p, s.data(), n);
    p += n;
    room -= n;
  }
  *p++ = '\r';
  *p++ = '\n';
  FOut.Commit(p);
}

void TNVAscWriter::BeginRecord(TNVObj& r) {
  PrepareRecordForSave(r);
  BeginRecordAsIs(r);
}

// lines must hold the head line and property lines already indented for the present depth; they
// are not looked at. The state is left as BeginRecordAsIs leaves it, so RawData, children and
// EndRecord follow as usual.
void TNVAscWriter::BeginLines(std::string_view lines) {
  FOut.Append(lines);
  FIndent += "  ";
  FInData = false;
  FCarryLen = 0;
}

// Leaves out PrepareRecordForSave, for values to be written as found. No data section may be open
// here, because clearing FInData and FCarryLen would drop its carried bytes and its end line.
void TNVAscWriter::BeginRecordAsIs(TNVObj& r) {
  PutLine(FIndent, RecIDToStr(r.GetRecID()), " begin");
  FIndent += "  ";
  FInData = false;
  FCarryLen = 0;
  WriteProperties(r.GetPropList(), r.Desc(), r);
}

void TNVAscWriter::BeginImage(const TNVRecordImage& im) {
  // Comes before the head line, so that an exception from it leaves no half-written block.
  im.CheckDataPart();
  PutLine(FIndent, RecIDToStr(im.RecID()), " begin");
  FIndent += "  ";
  FInData = false;
  FCarryLen = 0;
  WriteProperties(im.Class().Props(), im.Class().Desc, im);
}

// Closes one begun record, whose two blanks must still be in FIndent. An open data section ends
// first, with its short last line and its own "end" at the inner indent; the record's "end" then
// stands under its head line.
void TNVAscWriter::EndRecord() {
  if (FInData) {
    if (FCarryLen > 0) PutDataLines(FCarry, FCarryLen);
    FCarryLen = 0;
    FInData = false;
    PutLine(FIndent, "end");
  }
  FIndent.resize(FIndent.size() - 2);
  PutLine(FIndent, "end");
}

// The lines of a multi-line text: LF ends a line, CR is dropped, each line
// keeps its first 255 characters; a last piece without LF is a line when it
// holds anything but CR. An empty text has no lines.
template <class F>
static void ForEachTextLine(std::string_view text, F line) {
  // Reused for each line, so the callback must not keep the view. "ab\r\n\r\ncd" gives "ab", an
  // empty line and "cd"; "ab\n" gives the same single line as "ab".
  std::string part;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    part.clear();
    bool kept = false;
    for (size_t i = at; i < end; ++i) {
      if (text[i] == '\r') continue;
      kept = true;
      if (part.size() < kLineMax) part.push_back(text[i]);
    }
    if (lf == std::string_view::npos) {
      if (kept) line(part);
      return;
    }
    line(part);
    at = lf + 1;
  }
}

// Builds the "indent, name, =" part of each property line once and reuses it for later records.
// The key holds addresses, so a list or descriptor must not change or give its address to another
// while the thread writes. Entries are never removed, so the returned reference stays good.
const TNVAscWriter::TLineHeads& TNVAscWriter::HeadsFor(const TPropList& props, const TNVObjDesc* desc) {
  // Every class at every depth met on the thread, and in front of them one
  // slot each by a hash of the three for the few that make most files.
  struct TKey {
    const TPropList* List;
    const TNVObjDesc* Desc;
    size_t Indent;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& k) const {
      uint64_t x = (reinterpret_cast<uintptr_t>(k.List) >> 3) ^ (reinterpret_cast<uintptr_t>(k.Desc) << 7) ^
                   (static_cast<uint64_t>(k.Indent) << 40);
      return static_cast<size_t>((x * 0x9E3779B97F4A7C15ull) >> 32);
    }
  };
  thread_local std::unordered_map<TKey, std::unique_ptr<TLineHeads>, THash> all;
  thread_local std::vector<const TLineHeads*> front(256);
  const TPropList* list = &props;
  const TKey key{list, desc, FIndent.size()};
  const TLineHeads*& slot = front[THash{}(key) & 255];
  // Different keys can share a slot, hence the comparison of all three parts; a miss goes to the
  // map and then takes over the slot.
  if (slot && slot->List == list && slot->Desc == desc && slot->Indent == key.Indent) return *slot;
  std::unique_ptr<TLineHeads>& kept = all[key];
  if (kept) {
    slot = kept.get();
    return *slot;
  }
  kept = std::make_unique<TLineHeads>();
  TLineHeads* h = kept.get();
  h->List = list;
  h->Desc = desc;
  h->Indent = key.Indent;
  for (int i = 0; i < list->Count(); ++i) {
    std::string_view name((*list)[i].Name);
    if (name.size() > kLineMax) name = name.substr(0, kLineMax);
    std::string head = FIndent;
    head.append(name).append(1, '=');
    // PutValueLine relies on this cut: it subtracts the head's size from kLineMax without a check.
    if (head.size() > kLineMax) head.resize(kLineMax);
    h->Heads.push_back(std::move(head));
    h->NameLen.push_back(name.size());
    const TNVField* f = desc ? desc->FieldOfProp(i) : nullptr;
    h->MultiLine.push_back(f && f->MultiLine());
  }
  slot = h;
  return *h;
}

// The value gets what the head leaves: after a head of 20 characters, at most 235.
void TNVAscWriter::PutValueLine(const std::string& head, std::string_view value) {
  char* const start = FOut.Reserve(kLineMax + 2);
  std::memcpy(start, head.data(), head.size());
  size_t n = std::min(value.size(), kLineMax - head.size());
  if (n > 0) std::memcpy(start + head.size(), value.data(), n);
  char* p = start + head.size() + n;
  *p++ = '\r';
  *p++ = '\n';
  FOut.Commit(p);
}

template <class Src>
void TNVAscWriter::WriteProperties(const TPropList& list, const TNVObjDesc* desc, const Src& src) {
  const TLineHeads& heads = HeadsFor(list, desc);
  // text and num back the view in value, so each line must be put out before the next property is
  // formatted.
  std::string text;
  char num[kPrecTextDoubleMax];
  for (int i = 0; i < list.Count(); ++i) {
    if (FOnly >= 0 && i != FOnly) [[unlikely]]
      continue;
    const TNVPropInfo& p = list[i];
    const std::string& head = heads.Heads[static_cast<size_t>(i)];
    std::string_view value;
    switch (p.Kind()) {
      case TValueKind::Int: {
        auto res = std::to_chars(num, num + sizeof num, static_cast<int32_t>(src.Ord(p)));
        value = std::string_view(num, static_cast<size_t>(res.ptr - num));
        break;
      }
      case TValueKind::Enum:
        text = EnumIdentText(p, src.Ord(p));
        value = text;
        break;
      case TValueKind::Float: {
        const auto v = src.Float(p);
        // Doubles go through the cache of FloatText; other types are formatted in place, with a
        // string only where num is too small.
        if constexpr (std::is_same_v<decltype(src.Float(p)), double>) {
          value = FloatText(v);
        } else if (char* end = AppendPrecText(num, num + sizeof num, v, 4)) {
          value = std::string_view(num, static_cast<size_t>(end - num));
        } else {
          text = FloatToPrecText(v, 4);
          value = text;
        }
        break;
      }
      case TValueKind::Text:
        if constexpr (std::is_same_v<decltype(src.Text(p)), std::string_view>) {
          value = src.Text(p);
        } else {
          text = src.Text(p);
          value = text;
        }
        break;
      // The value stays empty, which leaves a line of just "name=".
      case TValueKind::Event: break;
    }
    // An empty value here still gives "name=", whereas an empty multi-line text gives no line at
    // all.
    if (!heads.MultiLine[static_cast<size_t>(i)]) {
      PutValueLine(head, value);
      continue;
    }
    // One output line per text line, the later ones indented under the
    // first value character.
    bool firstLine = true;
    std::string pad;
    ForEachTextLine(value, [&](std::string_view part) {
      if (firstLine) {
        PutValueLine(head, part);
        firstLine = false;
        return;
      }
      // With an indent of 2 and a name of 4 characters this is 7 blanks, the column after "=". The
      // reader needs that many to see a continuation, and being deeper than the indent keeps a "="
      // within the text from making it a property line.
      if (pad.empty()) pad.assign(FIndent.size() + heads.NameLen[static_cast<size_t>(i)] + 1, ' ');
      PutLine(pad, part);
    });
  }
}

// A cache per thread with one entry per slot; the shift by 55 leaves 9 bits, so 0 to 511.
// Comparing bits keeps 0.0 and -0.0 apart and lets a NaN match itself. The view holds only until
// the next call, which may overwrite the entry.
std::string_view TNVAscWriter::FloatText(double v) {
  thread_local std::vector<TFloatText> texts(512);
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  TFloatText& e = texts[static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 55)];
  if (e.Len == 0 || e.Bits != bits) {
    char* end = AppendPrecText(e.Text, e.Text + sizeof e.Text, v, 4);
    if (!end) {
      // The failed attempt may have overwritten the text of the old Bits, so the entry is marked
      // empty.
      e.Len = 0;
      FLongFloat = FloatToPrecText(v, 4);
      return FLongFloat;
    }
    e.Bits = bits;
    e.Len = static_cast<uint8_t>(end - e.Text);
  }
  return std::string_view(e.Text, e.Len);
}

// Takes chunks of any size and still fills each line. Chunks of 50 and 30 bytes: the first writes
// 36 and carries 14, the second adds 22 to complete a line and carries 8. The section opens with
// the first byte, so a record without data has none.
void TNVAscWriter::RawData(const uint8_t* p, size_t n) {
  if (n == 0) return;
  if (!FInData) {
    PutLine(FIndent, "Data begin");
    FInData = true;
    FCarryLen = 0;
  }
  if (FCarryLen > 0) {
    size_t k = std::min(n, kHexBytesPerLine - FCarryLen);
    std::memcpy(FCarry + FCarryLen, p, k);
    FCarryLen += k;
    p += k;
    n -= k;
    // Going on would reset FCarryLen below and lose the carried bytes.
    if (FCarryLen < kHexBytesPerLine) return;
    PutDataLines(FCarry, FCarryLen);
    FCarryLen = 0;
  }
  size_t whole = n - n % kHexBytesPerLine;
  if (whole > 0) PutDataLines(p, whole);
  std::memcpy(FCarry, p + whole, n - whole);
  FCarryLen = n - whole;
}

// Data lines of 36 bytes each (the last one may be shorter), indented one
// step under "Data begin", formatted straight into the output block, which
// is filled up before it goes to the stream.
void TNVAscWriter::PutDataLines(const uint8_t* p, size_t n) {
  const size_t indent = FIndent.size() + 2;
  const size_t lineLen = std::min(indent + 2 * kHexBytesPerLine, kLineMax) + 2;
  // Deep enough, a line is cut at the limit; never at the depths a file can
  // reach, but kept the same as every other line.
  const bool uncut = indent + 2 * kHexBytesPerLine <= kLineMax;
  static const char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (n > 0) {
    size_t room = FOut.Room();
    if (room < lineLen) {
      FOut.Flush();
      room = FOut.Room();
    }
    // As many lines as are needed or fit, whichever is less: 80 bytes need 3.
    size_t lines = std::min((n + kHexBytesPerLine - 1) / kHexBytesPerLine, room / lineLen);
    char* o = FOut.Reserve(lines * lineLen);
    if (uncut) {
      // Whole lines: the blanks 16 at a time (the digits then overwrite
      // any beyond the indent), 72 digits, CR LF.
      size_t whole = std::min(lines, n / kHexBytesPerLine);
      for (size_t l = 0; l < whole; ++l) {
        // At most 15 blanks too many, fewer than the 72 digits that follow, so they stay within
        // the line.
        for (size_t b = 0; b < indent; b += sizeof kSpaces) std::memcpy(o + b, kSpaces, sizeof kSpaces);
        o = AppendHexChars(o + indent, p, kHexBytesPerLine);
        o[0] = '\r';
        o[1] = '\n';
        o += 2;
        p += kHexBytesPerLine;
      }
      n -= whole * kHexBytesPerLine;
      lines -= whole;
    }
    // The short last line, or every line where the limit cuts them. The indent is filled exactly,
    // as a few digits might not cover surplus blanks.
    for (size_t l = 0; l < lines; ++l) {
      size_t k = std::min(n, kHexBytesPerLine);
      char* lineStart = o;
      std::memset(o, ' ', indent);
      o += indent;
      o = AppendHexChars(o, p, k);
      if (static_cast<size_t>(o - lineStart) > kLineMax) o = lineStart + kLineMax;
      *o++ = '\r';
      *o++ = '\n';
      p += k;
      n -= k;
    }
    FOut.Commit(o);
  }
}

}  // namespace nv
