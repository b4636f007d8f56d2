// SaveJson: the records written straight into a buffer that goes to the
// stream in large pieces, so a file of any size needs no whole document in
// memory.
#include <cmath>
#include <cstdio>
#include <string>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "records/json/NVJson.h"
#include "records/json/NVJsonText.h"
#include "support/Cp1252.h"
#include "support/Dates.h"

namespace nv {

namespace {

constexpr size_t kFlushAt = 1 << 16;
// Raw data is read and encoded in pieces of this many bytes (a multiple of 3,
// so only the last piece has padding).
constexpr int64_t kDataPiece = 3 << 15;

// "2024-03-19T10:30:00.000" for a time of the day count's usual range (the
// years 1 to 9999), empty otherwise.
std::string DateText(double t) {
  TCivilTime c;
  return CivilFromDateTime(t, c) ? IsoDateTimeText(c, true) : std::string();
}

class TJsonWriter {
 public:
  TJsonWriter(TStream& out, TJsonLayout layout) : FOut(out), FCompact(layout == TJsonLayout::Compact) {
    FBuf.reserve(kFlushAt + 4096);
  }

  void Document(TNVObj& root) {
    FBuf += '{';
    bool first = true;
    Key("format", 1, first);
    FBuf += '"';
    FBuf += kJsonFormatName;
    FBuf += '"';
    Key("version", 1, first);
    FBuf += std::to_string(kJsonFormatVersion);
    Key("records", 1, first);
    if (root.GetRecID() == NVFID) {
      Records(root.Children(), 1);
    } else {
      std::vector<TNVObj*> one{&root};
      Records(one, 1);
    }
    NewLine(0);
    FBuf += "}\n";
    Flush();
  }

 private:
  void Flush() {
    FOut.WriteBuffer(FBuf.data(), static_cast<int64_t>(FBuf.size()));
    FBuf.clear();
  }
  void MaybeFlush() {
    if (FBuf.size() >= kFlushAt) Flush();
  }
  // A line break and the indent of level; nothing in the compact layout.
  void NewLine(int level) {
    if (FCompact) return;
    FBuf += '\n';
    FBuf.append(static_cast<size_t>(2 * level), ' ');
  }
  // "," before all but the first member, then the key on its own line.
  void Key(const char* key, int level, bool& first) {
    if (!first) FBuf += ',';
    first = false;
    NewLine(level);
    FBuf += '"';
    FBuf += key;
    FBuf += FCompact ? "\":" : "\": ";
  }

  void Text(std::string_view bytes) {
    FBuf += '"';
    size_t run = 0;  // bytes that need no escape, appended together
    for (size_t i = 0; i < bytes.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      // Controls (0x81 and the like stand for C1 controls) and the two
      // characters JSON escapes.
      bool escape = b < 0x20 || b == '"' || b == '\\' || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
      if (!escape) continue;
      AppendCp1252AsUtf8(FBuf, bytes.substr(run, i - run));
      run = i + 1;
      switch (b) {
        case '"': FBuf += "\\\""; break;
        case '\\': FBuf += "\\\\"; break;
        case '\b': FBuf += "\\b"; break;
        case '\f': FBuf += "\\f"; break;
        case '\n': FBuf += "\\n"; break;
        case '\r': FBuf += "\\r"; break;
        case '\t': FBuf += "\\t"; break;
        default: {
          static const char hex[] = "0123456789ABCDEF";
          FBuf += "\\u00";
          FBuf += hex[b >> 4];
          FBuf += hex[b & 15];
        }
      }
    }
    AppendCp1252AsUtf8(FBuf, bytes.substr(run));
    FBuf += '"';
    MaybeFlush();
  }

  void Hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"0x%08X\"", v);
    FBuf += buf;
  }

  void Records(const std::vector<TNVObj*>& list, int level) {
    bool any = false;
    for (TNVObj* r : list) {
      if (r->HasFlag(ofNotStored)) continue;
      FBuf += any ? ',' : '[';
      any = true;
      NewLine(level + 1);
      Record(*r, level + 1);
    }
    if (!any) {
      FBuf += "[]";
      return;
    }
    NewLine(level);
    FBuf += ']';
  }

  void Record(TNVObj& r, int level) {
    const TPropList& props = r.GetPropList();
    bool first = true;
    FBuf += '{';
    Key("type", level + 1, first);
    Text(RecIDToStr(r.GetRecID()));
    Key("name", level + 1, first);
    Text(r.GetName());
    Key("tag", level + 1, first);
    FBuf += std::to_string(r.GetTag());
    Key("flags", level + 1, first);
    Hex32(r.GetFlags());
    if (props.Count() > 2 && props[2].Type == TFieldType::OwnFlags) {
      Key("ownFlags", level + 1, first);
      Hex32(static_cast<uint32_t>(r.GetOrdProp(props[2])));
    }
    Key("options", level + 1, first);
    FBuf += std::to_string(r.GetOptions());
    Time("createTime", "created", r.GetCreateTime(), level + 1, first);
    Time("changeTime", "changed", r.GetChangeTime(), level + 1, first);
    TDataKind kind = r.GetDataKind();
    if (kind == TDataKind::None && r.HeaderWord(hoDataLen) != 0) {
      Key("dataLen", level + 1, first);
      FBuf += std::to_string(r.HeaderWord(hoDataLen));
    }
    Key("fields", level + 1, first);
    Fields(r, level + 1);
    if (kind == TDataKind::Raw) {
      Key("data", level + 1, first);
      Data(r);
    } else if (kind == TDataKind::Children) {
      Key("children", level + 1, first);
      Records(r.Children(), level + 1);
    }
    NewLine(level);
    FBuf += '}';
    MaybeFlush();
  }

  void Time(const char* key, const char* dateKey, double t, int level, bool& first) {
    Key(key, level, first);
    AppendJsonDouble(FBuf, t);
    std::string date = DateText(t);
    if (!date.empty()) {
      Key(dateKey, level, first);
      Text(date);
    }
  }

  void Fields(TNVObj& r, int level) {
    bool first = true;
    FBuf += '{';
    for (const TNVField& f : r.Desc()->FieldTable()) {
      if (!f.HasValue()) continue;
      const TNVPropInfo& p = *f.Prop;
      Key(p.Name.c_str(), level + 1, first);
      switch (p.Type) {
        case TFieldType::Integer: FBuf += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(r.GetOrdProp(p)))); break;
        case TFieldType::OwnFlags: Hex32(static_cast<uint32_t>(r.GetOrdProp(p))); break;
        case TFieldType::Boolean:
        case TFieldType::Enum: {
          int v = static_cast<uint8_t>(r.GetOrdProp(p));
          if (p.Type == TFieldType::Boolean && (v == 0 || v == 1))
            FBuf += v ? "true" : "false";
          else if (p.Type == TFieldType::Enum && p.EnumType && v < p.EnumType->Count)
            Text(p.EnumType->Names[v]);
          else
            FBuf += std::to_string(v);
          break;
        }
        case TFieldType::Single: AppendJsonSingle(FBuf, NarrowToSingle(r.GetFloatProp(p))); break;
        case TFieldType::Double:
        case TFieldType::DateTime: AppendJsonDouble(FBuf, NarrowToDouble(r.GetFloatProp(p))); break;
        case TFieldType::ShortStr: {
          std::string s = r.GetStrProp(p);
          s.resize(std::min<size_t>({s.size(), kShortTextMax, static_cast<size_t>(p.MaxLength)}));
          Text(s);
          break;
        }
        case TFieldType::LongStr: Text(r.GetStrProp(p)); break;
        case TFieldType::Event: break;
      }
    }
    if (first) {
      FBuf += '}';
      return;
    }
    NewLine(level);
    FBuf += '}';
  }

  void Data(TNVObj& r) {
    FBuf += '"';
    TStream& ds = r.GetDataStream();
    int64_t size = ds.GetSize();
    if (size > 0) {
      std::string piece(static_cast<size_t>(std::min(size, kDataPiece)), '\0');
      ds.SetPosition(0);
      for (int64_t left = size; left > 0;) {
        int64_t n = std::min(left, kDataPiece);
        ds.ReadBuffer(piece.data(), n);
        AppendBase64(FBuf, reinterpret_cast<const uint8_t*>(piece.data()), static_cast<size_t>(n));
        Flush();
        left -= n;
      }
      ds.SetPosition(0);
    }
    FBuf += '"';
  }

  TStream& FOut;
  bool FCompact;
  std::string FBuf;
};

}  // namespace

void SaveJson(TNVObj& root, TStream& out, TJsonLayout layout) { TJsonWriter(out, layout).Document(root); }

std::string JsonDateText(double t) { return DateText(t); }

}  // namespace nv
