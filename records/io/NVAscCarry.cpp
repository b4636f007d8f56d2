#include "records/io/NVAscCarry.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVAscWriter.h"
#include "support/TextUtl.h"

namespace nv {

namespace {

// Whether a float field takes its value back from its text (set to that
// text), compared as the field stores it. A NaN in a record field does not
// come back: the field's setter keeps its default for an unordered value.
bool FloatComesBack(const TNVPropInfo& p, long double v, std::string& text) {
  long double mag = std::fabs(v);
  // Whole numbers of up to 4 digits are their own text.
  if (mag < 10000 && mag == std::floor(mag) && !std::signbit(v)) return true;
  text = FloatToPrecText(v, 4);
  if (text.size() > kAscLineMax) return false;
  long double back;
  if (!TextToFloat(text, back)) return false;
  auto same = [&](auto a, auto b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && p.Loc == plHeader;
    return a == b && std::signbit(a) == std::signbit(b);
  };
  if (p.Type == TFieldType::Single) return same(NarrowToSingle(v), NarrowToSingle(back));
  return same(NarrowToDouble(v), NarrowToDouble(back));
}

std::string FloatText(const TNVPropInfo& p, long double v) {
  return p.Type == TFieldType::Single ? ShortestText(NarrowToSingle(v)) : ShortestText(NarrowToDouble(v));
}

bool HasBeginKeyword(std::string_view line) { return line.find(" begin") != std::string_view::npos; }

bool IsEndLine(std::string_view line) {
  size_t a = 0, b = line.size();
  while (a < b && static_cast<unsigned char>(line[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(line[b - 1]) <= 32) --b;
  return line.substr(a, b - a) == "end";
}

const std::function<std::string()> kNoDetail = [] { return std::string(); };

class TLossWalk {
 public:
  explicit TLossWalk(const std::function<void(const TAscLossAt&)>& note) : FNote(note) {}

  void Children(TNVObj& parent, size_t indent) {
    for (TNVObj* c : parent.Children()) {
      if (!SaveWrites(*c)) {
        Note(TAscLoss::NotStored, *c, -1);
        continue;
      }
      Record(*c, indent);
    }
  }

  // r's values; indent is that of its property lines.
  void Record(TNVObj& r, size_t indent) {
    const TPropList& props = r.GetPropList();
    for (int i = 0; i < props.Count(); ++i) {
      const TNVPropInfo& p = props[i];
      if (p.Kind() == TValueKind::Float) FloatValue(r, i, indent);
      else if (p.Kind() == TValueKind::Text) TextValue(r, i, indent);
    }
    // The form carries no header lengths: they are recomputed, all but the
    // DataLen of a record without a data part, which a save writes as it is.
    if (r.GetDataKind() == TDataKind::None && r.GetDataLenField() != 0)
      Note(TAscLoss::DataLen, r, -1, [&] { return std::to_string(r.GetDataLenField()); }, "DataLen");
    // A class that publishes a Flags field of its own in the header flags'
    // place: the form holds that field, not the header's word.
    if (props.Count() > 2 && props[2].Loc != plHeader) {
      uint32_t fresh = NewFlags(r);
      if (r.GetFlags() != fresh)
        Note(TAscLoss::HeaderFlags, r, -1, [&] { return FlagsText(r.GetFlags()) + ", a new one has " + FlagsText(fresh); },
             "Flags");
    }
    if (r.GetDataKind() == TDataKind::Children) Children(r, indent + 2);
  }

 private:
  template <class F>
  void Note(TAscLoss kind, TNVObj& r, int prop, F detail, const char* word = "") {
    const std::function<std::string()> d = detail;
    FNote(TAscLossAt{kind, r, prop, word, d});
  }
  void Note(TAscLoss kind, TNVObj& r, int prop) { FNote(TAscLossAt{kind, r, prop, "", kNoDetail}); }

  static std::string FlagsText(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
  }

  void FloatValue(TNVObj& r, int i, size_t indent) {
    const TNVPropInfo& p = r.GetPropList()[i];
    long double v = r.GetFloatProp(p);
    std::string text;
    if (FloatComesBack(p, v, text)) return;
    // Very large and very small values are written with all their zeros, and
    // the line may be cut before the digits end.
    size_t line = indent + std::min(p.Name.size(), kAscLineMax) + 1 + text.size();
    if (line > kAscLineMax)
      Note(TAscLoss::LineLength, r, i, [&] { return std::to_string(line) + " characters"; });
    else
      Note(TAscLoss::FloatDigits, r, i, [&] { return FloatText(p, v) + " is written as " + text; });
  }

  // A text as the writer puts it: "NAME=value" at indent, or for a
  // multi-line field one line per text line, the later ones indented to the
  // value's column.
  void TextValue(TNVObj& r, int i, size_t indent) {
    const TNVPropInfo& p = r.GetPropList()[i];
    const TNVField* field = r.Field(i);
    const bool multi = field && field->MultiLine();
    std::string value = r.GetStrProp(p);
    size_t column = indent + std::min(p.Name.size(), kAscLineMax) + 1;
    if (!multi) {
      if (value.find_first_of("\r\n") != std::string::npos) {
        Note(TAscLoss::LineBreak, r, i);
        return;
      }
      if (HasBeginKeyword(value)) Note(TAscLoss::BlockKeyword, r, i);
      if (column + value.size() > kAscLineMax)
        Note(TAscLoss::LineLength, r, i, [&] { return std::to_string(column + value.size()) + " characters"; });
      return;
    }
    if (value.empty()) return;
    if (value.back() == '\r' || value.back() == '\n') Note(TAscLoss::TrailingBreak, r, i);
    // The writer reads the text line by line: LF ends a line, every CR is
    // dropped; the reader joins the lines with CR LF. So a lone LF or CR
    // before the final break does not come back as it was.
    std::string_view body(value);
    while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.remove_suffix(1);
    bool oddEnds = false;
    for (size_t k = 0; k < body.size() && !oddEnds; ++k) {
      if (body[k] == '\n' && (k == 0 || body[k - 1] != '\r')) oddEnds = true;
      if (body[k] == '\r' && (k + 1 >= body.size() || body[k + 1] != '\n')) oddEnds = true;
    }
    bool keyword = false;
    size_t longest = 0;
    size_t at = 0, lineNo = 0;
    std::string line;
    while (at <= value.size()) {
      size_t lf = value.find('\n', at);
      size_t end = lf == std::string::npos ? value.size() : lf;
      line.clear();
      for (size_t k = at; k < end; ++k)
        if (value[k] != '\r') line += value[k];
      // A later line starts with the spaces up to the value's column.
      if (HasBeginKeyword(line) || (lineNo > 0 && (line.compare(0, 5, "begin") == 0 || IsEndLine(line))))
        keyword = true;
      longest = std::max(longest, column + line.size());
      if (lf == std::string::npos) break;
      at = lf + 1;
      ++lineNo;
    }
    if (oddEnds) Note(TAscLoss::LineEnds, r, i);
    if (keyword) Note(TAscLoss::BlockKeyword, r, i);
    if (longest > kAscLineMax) Note(TAscLoss::LineLength, r, i, [&] { return std::to_string(longest) + " characters"; });
  }

  // The header flags that a record of r's type gets when the reader makes
  // it: those of a new record and its type's own.
  static uint32_t NewFlags(const TNVObj& r) { return ofCreated | (r.Desc() ? r.Desc()->Flags() : 0); }

  const std::function<void(const TAscLossAt&)>& FNote;
};

}  // namespace

void ForEachAscLoss(TNVObj& root, const std::function<void(const TAscLossAt&)>& note) {
  TLossWalk walk(note);
  if (root.GetRecID() == NVFID) {
    walk.Children(root, 2);
    return;
  }
  walk.Record(root, 2 * static_cast<size_t>(root.Depth()));
}

}  // namespace nv
