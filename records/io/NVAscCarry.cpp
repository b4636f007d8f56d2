#include "records/io/NVAscCarry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "records/codec/PropUtl.h"
#include "records/core/NVObjPath.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVAscReader.h"
#include "records/io/NVAscWriter.h"
#include "records/io/NVIOState.h"
#include "records/io/NVRecordImage.h"
#include "support/TextUtl.h"

namespace nv {

std::string TAscLossAt::FieldName() const { return Prop >= 0 ? Props[Prop].Name : std::string(Word); }

bool TAscLossAt::Secret() const {
  const TNVField* f = Prop >= 0 && Desc ? Desc->FieldOfProp(Prop) : nullptr;
  return f && f->Secret();
}

namespace {

// A record's values as the writer takes them: from its object or from its
// image.
struct TValues {
  TNVObj* Rec = nullptr;
  const TNVRecordImage* Im = nullptr;

  TRecID Type() const { return Rec ? Rec->GetRecID() : Im->RecID(); }
  const TPropList& Props() const { return Rec ? Rec->GetPropList() : Im->Class().Props(); }
  const TNVObjDesc* Desc() const { return Rec ? Rec->Desc() : Im->Class().Desc; }
  int64_t Ord(const TNVPropInfo& p) const { return Rec ? Rec->Ord(p) : Im->Ord(p); }
  double Float(const TNVPropInfo& p) const { return Rec ? Rec->Float(p) : Im->Float(p); }
  std::string_view Text(const TNVPropInfo& p, std::string&) const { return Rec ? Rec->Text(p) : Im->Text(p); }
  uint32_t Flags() const { return Rec ? Rec->GetFlags() : Im->Flags(); }
  int32_t DataLen() const { return Rec ? Rec->GetDataLenField() : Im->HeaderWord(hoDataLen); }
  TDataKind DataKind() const { return Rec ? Rec->GetDataKind() : Im->DataKind(); }
};

bool SameFloat(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Whether property p holds the same value in a and b, compared as the
// record stores it.
bool SameValue(const TNVPropInfo& p, const TValues& a, const TValues& b, std::string& s1, std::string& s2) {
  // Two images: the same bytes are the same value (most values of most
  // records).
  if (a.Im && b.Im && (p.Loc == plField || p.Loc == plHeader) && p.Kind() != TValueKind::Text &&
      p.Kind() != TValueKind::Event &&
      std::memcmp(a.Im->Buffer() + p.Offset, b.Im->Buffer() + p.Offset, static_cast<size_t>(p.Width())) == 0)
    return true;
  switch (p.Kind()) {
    case TValueKind::Int:
    case TValueKind::Enum: return a.Ord(p) == b.Ord(p);
    case TValueKind::Float:
      if (p.Type == TFieldType::Single) return SameFloat(NarrowToSingle(a.Float(p)), NarrowToSingle(b.Float(p)));
      return SameFloat(NarrowToDouble(a.Float(p)), NarrowToDouble(b.Float(p)));
    case TValueKind::Text: return a.Text(p, s1) == b.Text(p, s2);
    case TValueKind::Event: break;
  }
  return true;
}

std::string FloatText(const TNVPropInfo& p, long double v) {
  return p.Type == TFieldType::Single ? ShortestText(NarrowToSingle(v)) : ShortestText(NarrowToDouble(v));
}

std::string Shown(std::string_view text) {
  std::string s(text.substr(0, 40));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return "\"" + s + (text.size() > 40 ? "...\"" : "\"");
}

bool HasBeginKeyword(std::string_view line) { return line.find(" begin") != std::string_view::npos; }

bool IsEndLine(std::string_view line) {
  size_t a = 0, b = line.size();
  while (a < b && static_cast<unsigned char>(line[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(line[b - 1]) <= 32) --b;
  return line.substr(a, b - a) == "end";
}

std::string FlagsText(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// Thrown by the sink where the reader cannot hand the block on as one record.
struct TNotOneRecord {};

// What the reader hands on from one record's block read back: one record
// (as its image where the reader makes one) and nothing else.
class TBackSink : public TNVRecordSink {
 public:
  explicit TBackSink(TNVImageClasses& classes, TNVRecordImage& image) : FClasses(classes), FImage(image) {}

  void Clear() {
    Records = 0;
    Data = Image = false;
    Rec = nullptr;
  }

  void RecordStarted(TNVObj& r) override {
    if (++Records == 1) Rec = &r;
  }
  void RawData(TNVObj&, const uint8_t*, size_t n) override {
    if (n > 0) Data = true;
  }
  void RecordEnded(TNVObj&) override {}
  [[noreturn]] void CannotFollow(const char*) override { throw TNotOneRecord{}; }
  const TNVImageClass* ImageClassFor(TRecID id) override { return Records == 0 ? FClasses.Find(id) : nullptr; }
  void ImageStarted(const TNVRecordImage& im) override {
    if (++Records == 1) {
      FImage = im;
      Image = true;
    }
  }

  int Records = 0;
  bool Data = false;
  bool Image = false;
  TNVObj* Rec = nullptr;

 private:
  TNVImageClasses& FClasses;
  TNVRecordImage& FImage;
};

}  // namespace

struct TAscCarryCheck::TState {
  TState(TNVObj& scratch, TAscLossNote note, std::function<void()> again)
      : Scratch(scratch),
        Note(std::move(note)),
        Again(std::move(again)),
        Writer(Text, false),
        Classes(scratch, true),
        Sink(Classes, BackImage) {}

  TNVObj& Scratch;
  TAscLossNote Note;
  std::function<void()> Again;
  TMemoryStream Text;
  TNVAscWriter Writer;
  TNVImageClasses Classes;
  TNVRecordImage BackImage;
  TBackSink Sink;
  std::optional<TNVAscReader> Reader;  // made again after a block it could not read
  std::string S1, S2;
  std::string Lines;  // of the record checked last

  // The record of a's values, written by write at depth (only the property
  // at index only, -1 for all), read back: false where the lines do not
  // read back as one record of a's type and class without a data part.
  template <class W>
  bool WriteAndRead(const TValues& a, int depth, int only, W write, TValues& back) {
    Writer.StartOver(depth, only);
    write();
    const int64_t head = Writer.Written();
    Writer.EndRecord();
    Writer.Finish();
    if (only < 0) {
      Lines.resize(static_cast<size_t>(head));
      Text.SetPosition(0);
      Text.ReadBuffer(Lines.data(), head);
    }
    Text.SetPosition(0);
    if (Scratch.GetChildCount() > 0) Scratch.ClearChildren();
    TBackSink& sink = Sink;
    sink.Clear();
    try {
      if (!Reader) Reader.emplace(Text, &sink);
      Reader->StartAtDepth(depth);
      Reader->ReadBlocks(Scratch);
    } catch (const Exception&) {
      Reader.reset();
      return false;
    } catch (const TNotOneRecord&) {
      Reader.reset();
      return false;
    }
    if (sink.Records != 1 || sink.Data) return false;
    back = sink.Image ? TValues{nullptr, &BackImage} : TValues{sink.Rec, nullptr};
    if (back.Rec && back.Rec->GetChildCount() > 0) return false;
    return back.Type() == a.Type() && &back.Props() == &a.Props();
  }

  template <class W>
  void Check(const TValues& a, int depth, W write, const std::function<std::string()>& path) {
    TValues back;
    const TPropList& props = a.Props();
    if (WriteAndRead(a, depth, -1, write, back)) {
      for (int i = 0; i < props.Count(); ++i)
        if (!SameValue(props[i], a, back, S1, S2)) Lost(a, back, i, depth, path);
      Words(a, back, path);
    } else {
      // Some line of the record ends its block or opens another: each
      // property on its own.
      for (int i = 0; i < props.Count(); ++i) {
        if (props[i].Kind() == TValueKind::Event) continue;
        bool read = WriteAndRead(a, depth, i, write, back);
        if (!read || !SameValue(props[i], a, back, S1, S2)) Lost(a, read ? &back : nullptr, i, depth, path);
      }
      if (WriteAndRead(a, depth, props.Count(), write, back)) Words(a, back, path);
    }
    if (Scratch.GetChildCount() > 0) Scratch.ClearChildren();
  }

  void Lost(const TValues& a, const TValues& back, int i, int depth, const std::function<std::string()>& path) {
    Lost(a, &back, i, depth, path);
  }

  template <class F>
  void Tell(TAscLoss kind, const TValues& a, int prop, const char* word, F detail,
            const std::function<std::string()>& path) {
    const std::function<std::string()> d = detail;
    Note(TAscLossAt{kind, a.Type(), a.Props(), a.Desc(), a.Rec, prop, word, d, path});
  }

  // Why value i of a came back otherwise (back: what came back, null where
  // it did not come back as a record): each reason that its written lines
  // show, else a value read back otherwise.
  void Lost(const TValues& a, const TValues* back, int i, int depth, const std::function<std::string()>& path) {
    const TNVPropInfo& p = a.Props()[i];
    const size_t column = 2 * static_cast<size_t>(std::max(depth, 1)) + std::min(p.Name.size(), kAscLineMax) + 1;
    if (p.Kind() == TValueKind::Float) {
      const long double v = a.Float(p);
      char buf[kPrecTextDoubleMax];
      char* end = AppendPrecText(buf, buf + sizeof buf, v, 4);
      const std::string text = end ? std::string(buf, static_cast<size_t>(end - buf)) : FloatToPrecText(v, 4);
      const size_t line = column + text.size();
      // Very large and very small values are written with all their zeros,
      // and the line may be cut before the digits end.
      struct {
        const TNVPropInfo& P;
        long double V;
        const std::string& Text;
        size_t Line;
      } c{p, v, text, line};
      if (line > kAscLineMax)
        Tell(TAscLoss::LineLength, a, i, "", [x = &c] { return std::to_string(x->Line) + " characters"; }, path);
      else
        Tell(TAscLoss::FloatDigits, a, i, "", [x = &c] { return FloatText(x->P, x->V) + " is written as " + x->Text; },
             path);
      return;
    }
    if (p.Kind() == TValueKind::Text) {
      std::string scratch;
      const std::string_view value = a.Text(p, scratch);
      const TNVField* field = a.Desc() ? a.Desc()->FieldOfProp(i) : nullptr;
      if (field && field->MultiLine() ? TextLines(a, i, value, column, path) : OneLine(a, i, value, column, path))
        return;
    }
    Tell(TAscLoss::Value, a, i, "", [&] {
      std::string s1, s2;
      std::string was = p.Kind() == TValueKind::Text ? Shown(a.Text(p, s1)) : ValueText(p, a);
      if (!back) return was + " does not read back";
      std::string now = p.Kind() == TValueKind::Text ? Shown(back->Text(p, s2)) : ValueText(p, *back);
      return was + " is read back as " + now;
    }, path);
  }

  static std::string ValueText(const TNVPropInfo& p, const TValues& v) {
    if (p.Kind() == TValueKind::Float) return FloatText(p, v.Float(p));
    return std::to_string(v.Ord(p));
  }

  // The reasons a text of one line does not come back; false where none shows.
  bool OneLine(const TValues& a, int i, std::string_view value, size_t column, const std::function<std::string()>& path) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
      Tell(TAscLoss::LineBreak, a, i, "", [] { return std::string(); }, path);
      return true;
    }
    bool told = false;
    if (HasBeginKeyword(value)) {
      Tell(TAscLoss::BlockKeyword, a, i, "", [] { return std::string(); }, path);
      told = true;
    }
    if (column + value.size() > kAscLineMax) {
      Tell(TAscLoss::LineLength, a, i, "", [&] { return std::to_string(column + value.size()) + " characters"; }, path);
      told = true;
    }
    return told;
  }

  // The reasons a multi-line text does not come back, as the writer puts
  // its lines (LF ends a line, every CR is dropped, the later lines
  // indented to the value's column); false where none shows.
  bool TextLines(const TValues& a, int i, std::string_view value, size_t column,
                 const std::function<std::string()>& path) {
    bool told = false;
    if (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
      Tell(TAscLoss::TrailingBreak, a, i, "", [] { return std::string(); }, path);
      told = true;
    }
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
      size_t end = lf == std::string_view::npos ? value.size() : lf;
      line.clear();
      for (size_t k = at; k < end; ++k)
        if (value[k] != '\r') line += value[k];
      if (HasBeginKeyword(line) || (lineNo > 0 && (line.compare(0, 5, "begin") == 0 || IsEndLine(line))))
        keyword = true;
      longest = std::max(longest, column + line.size());
      if (lf == std::string_view::npos) break;
      at = lf + 1;
      ++lineNo;
    }
    if (oddEnds) Tell(TAscLoss::LineEnds, a, i, "", [] { return std::string(); }, path);
    if (keyword) Tell(TAscLoss::BlockKeyword, a, i, "", [] { return std::string(); }, path);
    if (longest > kAscLineMax)
      Tell(TAscLoss::LineLength, a, i, "", [&] { return std::to_string(longest) + " characters"; }, path);
    return told || oddEnds || keyword || longest > kAscLineMax;
  }

  // The header words that no property line carries: the DataLen of a
  // record without a data part (every other length is worked out again by
  // a save), and the header flags where the class's own Flags field stands
  // in their place.
  void Words(const TValues& a, const TValues& back, const std::function<std::string()>& path) {
    if (a.DataKind() == TDataKind::None && a.DataLen() != back.DataLen())
      Tell(TAscLoss::DataLen, a, -1, "DataLen", [&] { return std::to_string(a.DataLen()); }, path);
    const TPropList& props = a.Props();
    const bool flagsProp = props.Count() > 2 && props[2].Loc == plHeader && props[2].Offset == hoFlags;
    if (!flagsProp && a.Flags() != back.Flags())
      Tell(TAscLoss::HeaderFlags, a, -1, "Flags",
           [&] { return FlagsText(a.Flags()) + ", a new one has " + FlagsText(back.Flags()); }, path);
  }
};

TAscCarryCheck::TAscCarryCheck(TNVObj& scratch, TAscLossNote note, std::function<void()> again)
    : F(std::make_unique<TState>(scratch, std::move(note), std::move(again))) {}

std::string_view TAscCarryCheck::Lines() const { return F->Lines; }

void TAscCarryCheck::StartAgain() {
  if (F->Again) F->Again();
}

TAscCarryCheck::~TAscCarryCheck() = default;

void TAscCarryCheck::Record(TNVObj& r, int depth, const std::function<std::string()>& path) {
  F->Check(TValues{&r, nullptr}, depth, [&] { F->Writer.BeginRecordAsIs(r); }, path);
}

void TAscCarryCheck::Image(const TNVRecordImage& im, int depth, const std::function<std::string()>& path) {
  F->Check(TValues{nullptr, &im}, depth, [&] { F->Writer.BeginImage(im); }, path);
}

namespace {

struct TTreeWalk {
  TAscCarryCheck& Check;
  const TAscLossNote& Note;
  const std::function<void()>& Each;

  void Record(TNVObj& r, int depth) {
    if (Each) Each();
    const std::function<std::string()> path = [&r] { return RecordPathText(r); };
    Check.Record(r, depth, path);
    if (r.GetDataKind() == TDataKind::Children) Below(r, depth + 1);
  }

  void Below(TNVObj& parent, int depth) {
    for (TNVObj* c : parent.Children()) {
      if (!SaveWrites(*c)) {
        // The writer leaves it out, with all below it.
        const std::function<std::string()> none = [] { return std::string(); };
        const std::function<std::string()> path = [c] { return RecordPathText(*c); };
        Note(TAscLossAt{TAscLoss::NotStored, c->GetRecID(), c->GetPropList(), c->Desc(), c, -1, "", none, path});
        continue;
      }
      Record(*c, depth);
    }
  }
};

}  // namespace

void TAscCarryCheck::Tree(TNVObj& root, const std::function<void()>& each) {
  TTreeWalk walk{*this, F->Note, each};
  if (root.GetRecID() == NVFID)
    walk.Below(root, 1);
  else
    walk.Record(root, std::max(root.Depth(), 1));
}

void ForEachAscLoss(TNVObj& root, TNVObj& scratch, const TAscLossNote& note, const std::function<void()>& each) {
  TAscCarryCheck(scratch, note).Tree(root, each);
}

}  // namespace nv
