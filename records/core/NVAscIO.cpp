/*
 * Writes a record as indented text and reads it back. The writer calls run head, data, tail: the
 * head line and its name=value lines, an optional hex section with its own end line, and the
 * closing end. On reading, ReadHead creates the child and ReadBody takes the lines up to that
 * child's end, going through LoadObjFromStream for nested blocks. Both directions share the
 * context's Indent, which grows by two spaces at a head and shrinks at the matching end; the
 * reader also keeps its line count and data mode there.
 */
#include "records/core/NVAscIO.h"

#include <algorithm>
#include <cstring>

#include "records/desc/NVObjDesc.h"
#include "support/TextUtl.h"

namespace nv {

static constexpr size_t kLineMax = 255;
static constexpr int kHexBytesPerLine = 36;

// ---- writer -------------------------------------------------------------------------

void TNVAscIO::WriteHead(TNVObj& r, TStream& s, TNVStreamCtx& c) {
  StreamWriteLine(s, c.Indent + RecIDToStr(r.GetRecID()) + " begin");
  c.Indent += "  ";
  TNVObjDesc* desc = r.Desc();
  int first = desc ? desc->FirstFieldIndex() : FirstFieldIndex;
  std::string name, value, line;
  for (int i = 0; GetPropNameText(r, i, name, value, kLineMax); ++i) {
    line.assign(c.Indent).append(name).append(1, '=');
    // Properties before first have no field descriptor and go out on one line. With first at 6,
    // property 7 is looked up as field 1; the count check keeps the lookup within the descriptor.
    if (i >= first && desc && i - first < desc->FieldCount() && desc->FieldDesc(i - first).IsMultiLine()) {
      // One output line per text line: LF ends a line, CR is dropped, the
      // end of the text ends the last line; an empty value writes nothing.
      TMemoryStream text;
      text.LoadFromString(value);
      std::string part;
      bool firstLine = true;
      while (StreamReadLine(text, part, kLineMax)) {
        // Pads to the column after the equals sign, which is the prefix ReadBody expects of a
        // continuation. With an indent of 2 and the name Note, that is 2 + 4 + 1 = 7 spaces.
        if (!firstLine) line.assign(c.Indent).append(name.size() + 1, ' ');
        line += part;
        StreamWriteLine(s, line);
        firstLine = false;
      }
      continue;
    }
    line += value;
    StreamWriteLine(s, line);
  }
}

void TNVAscIO::WriteData(TNVObj& r, TStream& s, TNVStreamCtx& c) {
  TStream& data = r.GetDataStream();
  data.SetPosition(0);
  StreamWriteLine(s, c.Indent + "Data begin");
  const std::string prefix = c.Indent + "  ";
  // Lines are formatted straight into a large output block.
  const int kLinesPerBlock = 4096;
  // The size is a multiple of 36 bytes, so a full read splits into whole lines of 72 hex digits
  // and only a shorter read can end in a short line.
  std::vector<uint8_t> in(static_cast<size_t>(kHexBytesPerLine * kLinesPerBlock));
  std::string out;
  out.reserve(static_cast<size_t>(kLinesPerBlock) * (prefix.size() + 2 * kHexBytesPerLine + 2));
  for (;;) {
    int64_t got = data.Read(in.data(), static_cast<int64_t>(in.size()));
    if (got <= 0) break;
    out.clear();
    for (int64_t at = 0; at < got; at += kHexBytesPerLine) {
      size_t n = static_cast<size_t>(std::min<int64_t>(kHexBytesPerLine, got - at));
      size_t lineStart = out.size();
      out += prefix;
      AppendHex(out, in.data() + at, n);
      if (out.size() - lineStart > kLineMax) out.resize(lineStart + kLineMax);
      out += "\r\n";
    }
    s.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  }
  StreamWriteLine(s, c.Indent + "end");
}

void TNVAscIO::WriteTail(TNVObj&, TStream& s, TNVStreamCtx& c) {
  // Takes back what WriteHead added, so end lines up with its begin. The size check keeps the
  // unsigned subtraction from wrapping.
  if (c.Indent.size() >= 2) c.Indent.resize(c.Indent.size() - 2);
  StreamWriteLine(s, c.Indent + "end");
}

// ---- reader ---------------------------------------------------------------------------

static std::string_view Trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

TNVObj* TNVAscIO::ReadHead(TNVObj& p, TStream& s, TNVStreamCtx& c, int childLevel) {
  std::string line;
  // ReadBody leaves a nested head line here after reading it from the stream. It was counted then,
  // so LineNumber is not raised again.
  if (!c.PendingLine.empty()) {
    line.swap(c.PendingLine);
    c.PendingLine.clear();
  } else {
    if (!StreamReadLine(s, line, kLineMax)) p.RaiseError(4017, "Invalid ASC format. Line " + IntToText(c.LineNumber));
    ++c.LineNumber;
  }
  size_t at = line.find(" begin");
  if (at == std::string::npos)
    p.RaiseError(4017, "Invalid ASC format - \" begin\" missing. Line " + IntToText(c.LineNumber));
  if (childLevel > kMaxNesting) p.RaiseError(4031, "Nesting deeper than 64 levels");
  TRecID id = StrToRecID(Trimmed(std::string_view(line).substr(0, at)));
  TNVObj* child = p.CreateChild(id);
  c.Indent += "  ";
  return child;
}

namespace {
// Continuation lines of a text property are gathered and set once when the
// run ends, so a long multi-line value is not rebuilt for every line.
struct TPendingText {
  TNVObj* Obj = nullptr;
  int Index = -1;
  std::string Value;
  void Flush() {
    if (!Obj) return;
    TNVObj* o = Obj;
    // Cleared before the set, so a second Flush does nothing, even if the set throws.
    Obj = nullptr;
    SetPropText(*o, Index, Value);
  }
};
}  // namespace

void TNVAscIO::ReadBody(TNVObj& r, TStream& s, TNVStreamCtx& c) {
  std::string line;
  std::string bytes;
  TPendingText pending;
  for (;;) {
    if (!StreamReadLine(s, line, kLineMax)) {
      // Text gathered so far lives only in this call, so it is stored before the error is raised.
      pending.Flush();
      r.RaiseError(4017, "Invalid Asc format: \"end\" missing. Line " + IntToText(c.LineNumber));
    }
    ++c.LineNumber;
    if (c.InData) {
      std::string_view t = Trimmed(line);
      // This end closes only the data section; the block goes on until its own end line.
      if (t == "end") {
        c.InData = false;
      } else {
        bytes.clear();
        AppendHexDecoded(bytes, t);
        r.GetDataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      }
      continue;
    }
    size_t eq = line.find('=');
    size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    // An equals sign alone does not make a property line. Text such as a=b inside a multi-line
    // value is indented past Indent and so counts as a continuation.
    bool propertyLine = eq != std::string::npos && lead <= c.Indent.size();
    // A blank line also continues the value, even when it is shorter than the prefix; it then adds
    // an empty text line.
    bool continuation = !propertyLine && (line.compare(0, c.ContinuationPrefix.size(), c.ContinuationPrefix) == 0 ||
                                          lead == line.size());
    bool blockLine = line.find(" begin") != std::string::npos || Trimmed(line) == "end";
    // Whatever ends the run stores the gathered text first, before a child is loaded, another
    // property is set or the method returns.
    if (!(continuation && !blockLine)) pending.Flush();
    // Must be tested before the general begin check below, which this line would also match and be
    // taken for a child's head.
    if (line.find("Data begin") != std::string::npos) {
      c.InData = true;
      r.GetDataStream().SetPosition(0);
      continue;
    }
    if (line.find(" begin") != std::string::npos) {
      c.PendingLine = line;
      TNVObj* child = nullptr;
      r.LoadObjFromStream(s, c, child);
      continue;
    }
    if (Trimmed(line) == "end") {
      if (c.Indent.size() >= 2) c.Indent.resize(c.Indent.size() - 2);
      return;
    }
    if (propertyLine) {
      // For a line with two leading spaces and the name Note, eq is 6 and the prefix 7 spaces.
      c.ContinuationPrefix.assign(eq + 1, ' ');
      std::string name = line.substr(lead, eq - lead);
      std::string value = line.substr(eq + 1);
      if (SetPropTextByName(r, name, value) == 0) r.RaiseError(4027, name + "=" + value);
      c.LastPropName = name;
      continue;
    }
    if (continuation) {
      TNVObjFldDesc& fd = r.Desc()->FieldDescByName(c.LastPropName);
      int index = fd.PropIndex();
      std::string rest = line.size() > c.ContinuationPrefix.size() ? line.substr(c.ContinuationPrefix.size()) : "";
      TTypeKind kind = r.GetPropList().Count() > index ? r.GetPropList()[index].Kind : tkUnknown;
      if (pending.Obj == &r && pending.Index == index) {
        pending.Value.append("\r\n").append(rest);
        continue;
      }
      std::string current;
      if (!GetPropText(r, index, current)) r.RaiseError(4026, c.LastPropName + "=" + current);
      if (kind == tkString || kind == tkLString) {
        pending.Obj = &r;
        pending.Index = index;
        // The property line has already stored the first text line, so the run starts from the
        // current value. Lines A, B and C are set as A, then once more as all three joined by CR
        // LF.
        pending.Value = current + "\r\n" + rest;
        continue;
      }
      std::string joined = current + "\r\n" + rest;
      if (SetPropText(r, index, joined) == 0) r.RaiseError(4027, c.LastPropName + "=" + joined);
      continue;
    }
    r.RaiseError(4017, "Invalid Asc format: \"=\" missing. Line " + IntToText(c.LineNumber));
  }
}

}  // namespace nv
