#include "records/io/NVAscReader.h"

#include <cstring>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "support/LittleEndian.h"
#include "support/TextUtl.h"

namespace nv {

static constexpr size_t kLineMax = 255;

static std::string_view Trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

void TNVAscReader::ReadBlocks(TNVObj& parent) {
  FOpen.Clear();
  if (FSink) FOpen.CountSiblings();
  try {
    while (ReadBlock(parent)) {
    }
  } catch (Exception& e) {
    FOpen.Annotate(e);
    // The line where reading stopped, rather than the block's head line.
    if (FLineNumber > 0) e.Place().Line = FLineNumber;
    // The records handed on are gone: where the keys number the records,
    // only the tree names the place.
    if (FSink && FOpen.PlaceNeedsTheTree()) FSink->CannotFollow("an error whose place the tree tells");
    throw;
  }
}

bool TNVAscReader::ReadBlock(TNVObj& parent) {
  if (FIn.GetPosition() == FIn.GetSize()) return false;
  TUpdateBracket bracket(&parent);
  TRecID id = ReadHead(parent);
  if (FSink && !FNotes && ReadImage(id)) {
    FOpen.PopImage(FImage);
    return true;
  }
  TNVObj* child = parent.CreateChild(id);
  FOpen.Created(child);
  {
    TUpdateBracket childBracket(child);
    if (child->GetRecID() == NVFID) child->RaiseError(nveLoadIntoFile, "NVF can not LoadRecFromStream");
    TUpdateBracket bodyBracket(child);
    ReadBody(*child);
  }
  parent.PlaceChildByKey(child);
  FOpen.Pop();
  if (FSink) FSink->RecordEnded(*child);
  return true;
}

TRecID TNVAscReader::ReadHead(TNVObj& p) {
  std::string line;
  if (!FPendingLine.empty()) {
    line.swap(FPendingLine);
    FPendingLine.clear();
  } else {
    if (!StreamReadLine(FIn, line, kLineMax))
      p.RaiseError(nveAscFormat, "Invalid ASC format. Line " + IntToText(FLineNumber));
    ++FLineNumber;
  }
  size_t at = line.find(" begin");
  if (at == std::string::npos)
    p.RaiseError(nveAscFormat, "Invalid ASC format - \" begin\" missing. Line " + IntToText(FLineNumber));
  TRecID id = StrToRecID(Trimmed(std::string_view(line).substr(0, at)));
  FOpen.Push(&p, id, -1, FLineNumber);
  if (p.Depth() + 1 > kMaxNesting) p.RaiseError(nveTooDeep, "Nesting deeper than 64 levels");
  FIndent += "  ";
  return id;
}

namespace {
// Continuation lines of a text property are gathered and set once when the
// run ends, so a long multi-line value is not rebuilt for every line.
struct TPendingText {
  TNVObj* Obj = nullptr;
  int Index = -1;
  int32_t Line = 0;  // of the property line
  std::string Value;
  // after(record, index, value, line) once the value is set.
  template <class F>
  void Flush(F after) {
    if (!Obj) return;
    TNVObj* o = Obj;
    Obj = nullptr;
    SetPropText(*o, Index, Value);
    after(*o, Index, Value, Line);
  }
};
}  // namespace

// The decoded bytes of a data section go to the record (or the sink) in
// blocks rather than a line at a time.
void TNVAscReader::PassData(TNVObj& r) {
  if (FBytes.empty()) return;
  if (FSink)
    FSink->RawData(r, FBytes.data(), FBytes.size());
  else
    r.GetDataStream().WriteBuffer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
  FBytes.clear();
}

// Whether the line holds " begin" (the lines are indented: searching for
// the space first would stop at every blank of the indent).
static bool HasBegin(std::string_view line) {
  for (size_t at = 1; at < line.size(); ++at) {
    const void* b = std::memchr(line.data() + at, 'b', line.size() - at);
    if (!b) return false;
    at = static_cast<size_t>(static_cast<const char*>(b) - line.data());
    if (line[at - 1] == ' ' && line.substr(at, 5) == "begin") return true;
  }
  return false;
}

void TNVAscReader::NoteValue(TNVObj& r, int index, std::string_view value, int32_t line) {
  const TNVPropInfo& p = r.GetPropList()[index];
  std::string what;
  int32_t v;
  if (p.Kind() == TValueKind::Int && !TextToInt(value, v)) {
    std::string shown(value.substr(0, 40));
    what = "\"" + shown + (value.size() > 40 ? "...\"" : "\"") + " is no integer: read as 0";
  } else if (p.Type == TFieldType::ShortStr && value.size() > static_cast<size_t>(p.MaxLength)) {
    what = "a text of " + std::to_string(value.size()) + " characters in a field of " + std::to_string(p.MaxLength) +
           ": cut to " + std::to_string(p.MaxLength);
  }
  if (what.empty()) return;
  Exception e("");
  FOpen.Annotate(e);
  TAscValueNote n{e.Place(), p.Name, RecIDToStr(r.GetRecID()) + " " + p.Name + ": " + what};
  n.Place.Line = line;
  n.Place.Offset = -1;
  FNotes->push_back(std::move(n));
}

bool TNVAscReader::DataLine(std::string_view line, TNVObj& r) {
  constexpr size_t kDataBlock = 64 * 1024;
  std::string_view t = Trimmed(line);
  if (t == "end") {
    FInData = false;
    PassData(r);
    return false;
  }
  size_t at = FBytes.size();
  FBytes.resize(at + t.size() / 2);
  DecodeHexPairs(FBytes.data() + at, t.data(), t.size());
  if (FBytes.size() >= kDataBlock) PassData(r);
  return true;
}

void TNVAscReader::ReadBody(TNVObj& r) {
  std::string_view line;
  TPendingText pending;
  auto noted = [this](TNVObj& o, int index, std::string_view value, int32_t at) {
    if (FNotes) NoteValue(o, index, value, at);
  };
  // With a sink: r is handed on at its first data section, child or end
  // line; a property line after that cannot be followed.
  bool handedOn = false, hadData = false;
  auto handOn = [&] {
    if (FSink && !handedOn) FSink->RecordStarted(r);
    handedOn = true;
  };
  int next = 0;  // the property the text form lists next
  for (;;) {
    if (!FIn.ReadLineView(line, FScratch, kLineMax)) {
      pending.Flush(noted);
      if (FInData) PassData(r);
      r.RaiseError(nveAscFormat, "Invalid Asc format: \"end\" missing. Line " + IntToText(FLineNumber));
    }
    ++FLineNumber;
    if (FInData) {
      DataLine(line, r);
      continue;
    }
    size_t eq = line.find('=');
    size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    bool propertyLine = eq != std::string_view::npos && lead <= FIndent.size();
    // A continuation line starts with as many blanks as the last property
    // line had characters up to its "=".
    bool continuation = !propertyLine && (lead >= FContinuationIndent || lead == line.size());
    bool begin = HasBegin(line);
    bool endLine = !begin && Trimmed(line) == "end";
    if (!(continuation && !begin && !endLine)) pending.Flush(noted);
    if (begin && line.find("Data begin") != std::string_view::npos) {
      FInData = true;
      r.GetDataStream().SetPosition(0);
      if (FSink) {
        // A second section writes over the first from its start.
        if (hadData) FSink->CannotFollow("second data section");
        handOn();
      }
      hadData = true;
      continue;
    }
    if (begin) {
      handOn();
      FPendingLine.assign(line);
      ReadBlock(r);
      continue;
    }
    if (endLine) {
      handOn();
      if (FIndent.size() >= 2) FIndent.resize(FIndent.size() - 2);
      return;
    }
    if (handedOn && FSink) FSink->CannotFollow("property after data or children");
    if (propertyLine) {
      FContinuationIndent = eq + 1;
      std::string_view name = line.substr(lead, eq - lead);
      std::string_view value = line.substr(eq + 1);
      int index = r.GetPropList().IndexOf(name, next);
      if (index < 0 || SetPropText(r, index, value) == 0)
        r.RaiseError(nveAscUnknownProperty, std::string(name) + "=" + std::string(value));
      if (FNotes) NoteValue(r, index, value, FLineNumber);
      FLastPropName.assign(name);
      FLastPropLine = FLineNumber;
      next = index + 1;
      continue;
    }
    if (continuation) {
      TNVObjFldDesc& fd = r.Desc()->FieldDescByName(FLastPropName);
      int index = fd.PropIndex();
      std::string_view rest =
          line.size() > FContinuationIndent ? line.substr(FContinuationIndent) : std::string_view();
      bool text = r.GetPropList().Count() > index && r.GetPropList()[index].Kind() == TValueKind::Text;
      if (pending.Obj == &r && pending.Index == index) {
        pending.Value.append("\r\n").append(rest);
        continue;
      }
      std::string current;
      if (!GetPropText(r, index, current)) r.RaiseError(nveAscValueRead, FLastPropName + "=" + current);
      if (text) {
        pending.Obj = &r;
        pending.Index = index;
        pending.Line = FLastPropLine;
        pending.Value = current + "\r\n" + std::string(rest);
        continue;
      }
      std::string joined = current + "\r\n" + std::string(rest);
      if (SetPropText(r, index, joined) == 0) r.RaiseError(nveAscUnknownProperty, FLastPropName + "=" + joined);
      continue;
    }
    r.RaiseError(nveAscFormat, "Invalid Asc format: \"=\" missing. Line " + IntToText(FLineNumber));
  }
}

namespace {
// What a property line does to a new record, done to an image by the view's
// rules (a name or a tag throws TNVNeedsObject: the record is made after
// all), noting whether the lines set the record's times.
struct TImageSetter {
  TNVRecordImage& Im;
  bool CreateTimeSet = false, ChangeTimeSet = false;

  void Ord(const TNVPropInfo& p, int64_t v) { Im.Ord(p, v); }
  void Float(const TNVPropInfo& p, double v) {
    Im.Float(p, v);
    if (p.Loc == plHeader && p.Offset == hoCreateTime) CreateTimeSet = true;
    if (p.Loc == plHeader && p.Offset == hoChangeTime) ChangeTimeSet = true;
  }
  void Text(const TNVPropInfo& p, std::string_view v) { Im.Text(p, v); }
  // A new record's times are the time it was made; the lines that set them
  // come later.
  void SetTimesNotRead() {
    if (!CreateTimeSet) Im.WriteF64(hoCreateTime, Now());
    if (!ChangeTimeSet) Im.WriteF64(hoChangeTime, Now());
  }
};
}  // namespace

static bool Blanks(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

// a == b for the short texts of property names: eight bytes at a time,
// no call.
static bool SameBytes(const char* a, const char* b, size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// HasBegin of a short value without a call: most hold no 'b' at all.
static bool ValueHasBegin(std::string_view v) {
  if (v.size() > 64) return HasBegin(v);
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] == 'b' && v[i - 1] == ' ' && v.substr(i, 5) == "begin") return true;
  return false;
}

// Records without a data part or children (peaks, results, texts) are the
// bulk of most files; a block of property lines and its end line becomes an
// image. Any other line (a child, a data section, a continuation line), a
// name, or a value the record refuses sends the block back to the record.
bool TNVAscReader::ReadImage(TRecID id) {
  const TNVImageClass* c = FSink->ImageClassFor(id);
  if (!c) return false;
  const int64_t start = FIn.GetPosition();
  const int32_t startLine = FLineNumber;
  const size_t startContinuation = FContinuationIndent;
  FImage.Reset(*c);
  FImage.SetHeaderWord(hoRecID, static_cast<int32_t>(id));
  TImageSetter set{FImage};
  const TPropList& props = c->Props();
  std::string_view line;
  const size_t indent = FIndent.size();
  int next = 0;  // the property the text form lists next
  while (FIn.ReadLineView(line, FScratch, kLineMax)) {
    ++FLineNumber;
    std::string_view name;
    size_t eq;
    // Mostly the line of the property the text form lists next, at the
    // block's indent: then it is known without a search, and only a value
    // read as it stands (an integer, a text) needs the look for " begin"
    // (a number or an identifier with a blank is refused anyway).
    const std::string* expected = next < props.Count() ? &props[next].Name : nullptr;
    int index;
    if (expected && line.size() > indent + expected->size() && line[indent + expected->size()] == '=' &&
        Blanks(line.data(), indent) && SameBytes(line.data() + indent, expected->data(), expected->size()) &&
        (*expected)[0] != 'b' && props.IsFirstOfName(next)) {
      eq = indent + expected->size();
      name = line.substr(indent, expected->size());
      index = next;
      TValueKind kind = props[next].Kind();
      if ((kind == TValueKind::Int || kind == TValueKind::Text || kind == TValueKind::Event) &&
          ValueHasBegin(line.substr(eq)))
        break;
    } else {
      if (HasBegin(line)) break;
      if (Trimmed(line) == "end") {
        set.SetTimesNotRead();
        FIndent.resize(indent - 2);
        FSink->ImageStarted(FImage);
        FSink->ImageEnded(FImage);
        return true;
      }
      eq = line.find('=');
      size_t lead = 0;
      while (lead < line.size() && line[lead] == ' ') ++lead;
      if (eq == std::string_view::npos || lead > indent) break;  // a continuation line, or no property
      name = line.substr(lead, eq - lead);
      index = props.IndexOf(name, next);
      if (index < 0) break;
    }
    try {
      if (SetPropTextTo(set, props[index], line.substr(eq + 1)) == 0) break;
    } catch (const TNVNeedsObject&) {
      break;
    } catch (const Exception&) {
      break;  // the record refuses it, with its place
    }
    FContinuationIndent = eq + 1;
    FLastPropName.assign(name);
    FLastPropLine = FLineNumber;
    next = index + 1;
  }
  FIn.SetPosition(start);
  FLineNumber = startLine;
  FContinuationIndent = startContinuation;
  return false;
}

}  // namespace nv
