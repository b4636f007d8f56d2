#include "records/io/NVAscWriter.h"

#include <algorithm>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVIOState.h"
#include "support/TextUtl.h"

namespace nv {

static constexpr size_t kLineMax = 255;
static constexpr int kHexBytesPerLine = 36;

void TNVAscWriter::Write(TNVObj& r) {
  if (r.GetRecID() != NVFID) {
    WriteRecord(r);
    return;
  }
  WriteChildren(r);
  FOut.SetSize(FOut.GetPosition());
}

void TNVAscWriter::WriteChildren(TNVObj& r) {
  for (TNVObj* c : r.Children())
    if (!FOnlyMarked || c->HasFlag(ofMarked)) WriteRecord(*c);
}

void TNVAscWriter::WriteRecord(TNVObj& r) {
  if (r.HasFlag(ofNotStored)) return;
  PrepareRecordForSave(r);
  StreamWriteLine(FOut, FIndent + RecIDToStr(r.GetRecID()) + " begin");
  FIndent += "  ";
  WriteProperties(r);
  switch (r.GetDataKind()) {
    case TDataKind::Raw:
      if (r.GetDataStream().GetSize() > 0) WriteData(r);
      break;
    case TDataKind::Children: WriteChildren(r); break;
    case TDataKind::None: break;
  }
  FIndent.resize(FIndent.size() - 2);
  StreamWriteLine(FOut, FIndent + "end");
}

void TNVAscWriter::WriteProperties(TNVObj& r) {
  TNVObjDesc* desc = r.Desc();
  int first = desc ? desc->FirstFieldIndex() : FirstFieldIndex;
  std::string name, value, line;
  for (int i = 0; GetPropNameText(r, i, name, value, kLineMax); ++i) {
    line.assign(FIndent).append(name).append(1, '=');
    if (i >= first && desc && i - first < desc->FieldCount() && desc->FieldDesc(i - first).IsMultiLine()) {
      // One output line per text line: LF ends a line, CR is dropped, the
      // end of the text ends the last line; an empty value writes nothing.
      TMemoryStream text;
      text.LoadFromString(value);
      std::string part;
      bool firstLine = true;
      while (StreamReadLine(text, part, kLineMax)) {
        if (!firstLine) line.assign(FIndent).append(name.size() + 1, ' ');
        line += part;
        StreamWriteLine(FOut, line);
        firstLine = false;
      }
      continue;
    }
    line += value;
    StreamWriteLine(FOut, line);
  }
}

void TNVAscWriter::WriteData(TNVObj& r) {
  TStream& data = r.GetDataStream();
  data.SetPosition(0);
  StreamWriteLine(FOut, FIndent + "Data begin");
  const std::string prefix = FIndent + "  ";
  // Lines are formatted straight into a large output block.
  const int kLinesPerBlock = 4096;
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
    FOut.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  }
  StreamWriteLine(FOut, FIndent + "end");
}

}  // namespace nv
