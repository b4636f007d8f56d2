#include "records/io/NVAscReader.h"

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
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
  try {
    while (ReadBlock(parent)) {
    }
  } catch (Exception& e) {
    FOpen.Annotate(e);
    // The line where reading stopped, rather than the block's head line.
    if (FLineNumber > 0) e.Place().Line = FLineNumber;
    throw;
  }
}

bool TNVAscReader::ReadBlock(TNVObj& parent) {
  if (FIn.GetPosition() == FIn.GetSize()) return false;
  TUpdateBracket bracket(&parent);
  TNVObj* child = ReadHead(parent);
  {
    TUpdateBracket childBracket(child);
    if (child->GetRecID() == NVFID) child->RaiseError(nveLoadIntoFile, "NVF can not LoadRecFromStream");
    TUpdateBracket bodyBracket(child);
    ReadBody(*child);
  }
  parent.PlaceChildByKey(child);
  FOpen.Pop();
  return true;
}

TNVObj* TNVAscReader::ReadHead(TNVObj& p) {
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
  TNVObj* child = p.CreateChild(id);
  FOpen.Created(child);
  FIndent += "  ";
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
    Obj = nullptr;
    SetPropText(*o, Index, Value);
  }
};
}  // namespace

void TNVAscReader::ReadBody(TNVObj& r) {
  std::string line;
  std::string bytes;
  TPendingText pending;
  for (;;) {
    if (!StreamReadLine(FIn, line, kLineMax)) {
      pending.Flush();
      r.RaiseError(nveAscFormat, "Invalid Asc format: \"end\" missing. Line " + IntToText(FLineNumber));
    }
    ++FLineNumber;
    if (FInData) {
      std::string_view t = Trimmed(line);
      if (t == "end") {
        FInData = false;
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
    bool propertyLine = eq != std::string::npos && lead <= FIndent.size();
    bool continuation = !propertyLine && (line.compare(0, FContinuationPrefix.size(), FContinuationPrefix) == 0 ||
                                          lead == line.size());
    bool blockLine = line.find(" begin") != std::string::npos || Trimmed(line) == "end";
    if (!(continuation && !blockLine)) pending.Flush();
    if (line.find("Data begin") != std::string::npos) {
      FInData = true;
      r.GetDataStream().SetPosition(0);
      continue;
    }
    if (line.find(" begin") != std::string::npos) {
      FPendingLine = line;
      ReadBlock(r);
      continue;
    }
    if (Trimmed(line) == "end") {
      if (FIndent.size() >= 2) FIndent.resize(FIndent.size() - 2);
      return;
    }
    if (propertyLine) {
      FContinuationPrefix.assign(eq + 1, ' ');
      std::string name = line.substr(lead, eq - lead);
      std::string value = line.substr(eq + 1);
      if (SetPropTextByName(r, name, value) == 0) r.RaiseError(nveAscUnknownProperty, name + "=" + value);
      FLastPropName = name;
      continue;
    }
    if (continuation) {
      TNVObjFldDesc& fd = r.Desc()->FieldDescByName(FLastPropName);
      int index = fd.PropIndex();
      std::string rest = line.size() > FContinuationPrefix.size() ? line.substr(FContinuationPrefix.size()) : "";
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
        pending.Value = current + "\r\n" + rest;
        continue;
      }
      std::string joined = current + "\r\n" + rest;
      if (SetPropText(r, index, joined) == 0) r.RaiseError(nveAscUnknownProperty, FLastPropName + "=" + joined);
      continue;
    }
    r.RaiseError(nveAscFormat, "Invalid Asc format: \"=\" missing. Line " + IntToText(FLineNumber));
  }
}

}  // namespace nv
