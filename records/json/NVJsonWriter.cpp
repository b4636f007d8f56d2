// SaveJson and ExportJson: the records written straight into a buffer that
// goes to the stream in large pieces, so a file of any size needs no whole
// document in memory. One writer takes a record as its object (the tree's
// walk, and records that need their object) or as its image (the file read
// record by record); the values of both go through one template.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVConvert.h"
#include "records/io/NVRecordImage.h"
#include "records/json/NVJson.h"
#include "records/json/NVJsonText.h"
#include "support/Cp1252.h"
#include "support/Dates.h"
#include "support/LittleEndian.h"
#include "support/TextUtl.h"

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

// The values of a record as its object gives them.
struct TObjValues {
  TNVObj& R;
  TRecID RecID() const { return R.GetRecID(); }
  const std::string& Name() const { return R.GetName(); }
  int64_t Tag() const { return R.GetTag(); }
  uint32_t Flags() const { return R.GetFlags(); }
  int32_t Options() const { return R.GetOptions(); }
  double CreateTime() const { return R.GetCreateTime(); }
  double ChangeTime() const { return R.GetChangeTime(); }
  TDataKind DataKind() const { return R.GetDataKind(); }
  int32_t DataLen() const { return R.HeaderWord(hoDataLen); }
  const TPropList& Props() const { return R.GetPropList(); }
  const TNVObjDesc* Desc() const { return R.Desc(); }
  int64_t Ord(const TNVPropInfo& p) const { return R.GetOrdProp(p); }
  long double Float(const TNVPropInfo& p) const { return R.GetFloatProp(p); }
  std::string Text(const TNVPropInfo& p) const { return R.GetStrProp(p); }
};

// The same of a record read as an image: it has no name and no tag.
struct TImageValues {
  const TNVRecordImage& Im;
  TRecID RecID() const { return Im.RecID(); }
  std::string_view Name() const { return {}; }
  int64_t Tag() const { return 0; }
  uint32_t Flags() const { return Im.Flags(); }
  int32_t Options() const { return Im.HeaderWord(hoOptions); }
  double CreateTime() const { return LoadF64LE(Im.Buffer() + hoCreateTime); }
  double ChangeTime() const { return LoadF64LE(Im.Buffer() + hoChangeTime); }
  TDataKind DataKind() const { return Im.DataKind(); }
  int32_t DataLen() const { return Im.HeaderWord(hoDataLen); }
  const TPropList& Props() const { return Im.Class().Props(); }
  const TNVObjDesc* Desc() const { return Im.Class().Desc; }
  int64_t Ord(const TNVPropInfo& p) const { return Im.GetOrd(p); }
  double Float(const TNVPropInfo& p) const { return Im.GetFloat(p); }
  std::string_view Text(const TNVPropInfo& p) const { return Im.GetText(p); }
};

class TJsonWriter {
 public:
  // Writes the document's head, up to the list of records.
  TJsonWriter(TStream& out, TJsonLayout layout) : FOut(out), FCompact(layout == TJsonLayout::Compact) {
    FBuf.reserve(kFlushAt + 4096);
    FBuf += '{';
    bool first = true;
    Key("format", 1, first);
    FBuf += '"';
    FBuf += kJsonFormatName;
    FBuf += '"';
    Key("version", 1, first);
    Int(kJsonFormatVersion);
    Key("records", 1, first);
    FOpen.push_back(TOpen{1, TDataKind::Children, false});
  }

  // root's tree (a file object: its children; any other record: the record
  // and everything below it), then the document's end.
  void Document(TNVObj& root) {
    if (root.GetRecID() == NVFID) {
      for (TNVObj* c : root.Children()) Tree(*c);
    } else {
      Tree(root);
    }
    Finish();
  }

  // Record by record: BeginRecord or BeginImage, RawData, EndRecord.
  void BeginRecord(TNVObj& r) { Head(TObjValues{r}); }
  void BeginImage(const TNVRecordImage& im) { Head(TImageValues{im}); }

  void RawData(const uint8_t* p, size_t n) {
    if (FCarryLen > 0) {
      while (n > 0 && FCarryLen < 3) {
        FCarry[FCarryLen++] = *p++;
        --n;
      }
      if (FCarryLen < 3) return;
      AppendBase64(FBuf, FCarry, 3);
      FCarryLen = 0;
    }
    size_t whole = n - n % 3;
    AppendBase64(FBuf, p, whole);
    for (size_t i = whole; i < n; ++i) FCarry[FCarryLen++] = p[i];
    MaybeFlush();
  }

  void EndRecord() {
    TOpen o = FOpen.back();
    FOpen.pop_back();
    const int level = o.ListLevel - 1;
    if (o.Kind == TDataKind::Raw) {
      AppendBase64(FBuf, FCarry, FCarryLen);
      FCarryLen = 0;
      FBuf += '"';
    } else if (o.Kind == TDataKind::Children) {
      CloseList(o);
    }
    NewLine(level);
    FBuf += '}';
    MaybeFlush();
  }

  // The end of the list of records and of the document.
  void Finish() {
    CloseList(FOpen.back());
    NewLine(0);
    FBuf += "}\n";
    Flush();
  }

  // A record was written into the list of records (not below one).
  bool AnyRecord() const { return FOpen.front().Any; }

 private:
  // A record being written: the level of its list of children (its own
  // level plus one), the kind of its data part, and whether a child is in
  // the list already. The first entry is the document's list of records.
  struct TOpen {
    int ListLevel;
    TDataKind Kind;
    bool Any;
  };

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
  void Key(std::string_view key, int level, bool& first) {
    if (!first) FBuf += ',';
    first = false;
    NewLine(level);
    FBuf += '"';
    FBuf += key;
    FBuf += FCompact ? std::string_view("\":") : std::string_view("\": ");
  }

  template <class T>
  void Int(T v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    FBuf.append(buf, r.ptr);
  }

  void Text(std::string_view bytes) {
    FBuf += '"';
    size_t run = 0;  // bytes that need no escape, appended together
    auto flushRun = [&](size_t end) {
      // Plain ASCII as it is; the rest through the character table.
      size_t i = run;
      while (i < end) {
        size_t j = i;
        while (j < end && static_cast<uint8_t>(bytes[j]) < 0x80) ++j;
        FBuf.append(bytes.data() + i, j - i);
        i = j;
        while (j < end && static_cast<uint8_t>(bytes[j]) >= 0x80) ++j;
        if (j > i) AppendCp1252AsUtf8(FBuf, bytes.substr(i, j - i));
        i = j;
      }
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      // Controls (0x81 and the like stand for C1 controls) and the two
      // characters JSON escapes.
      bool escape = b < 0x20 || b == '"' || b == '\\' || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
      if (!escape) continue;
      flushRun(i);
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
    flushRun(bytes.size());
    FBuf += '"';
    MaybeFlush();
  }

  void Hex32(uint32_t v) {
    static const char hex[] = "0123456789ABCDEF";
    char buf[12] = {'"', '0', 'x'};
    for (int i = 0; i < 8; ++i) buf[3 + i] = hex[(v >> (28 - 4 * i)) & 15];
    buf[11] = '"';
    FBuf.append(buf, sizeof buf);
  }

  // A record from its object and everything below it.
  void Tree(TNVObj& r) {
    if (!SaveWrites(r)) return;
    BeginRecord(r);
    switch (r.GetDataKind()) {
      case TDataKind::Raw: {
        TStream& ds = r.GetDataStream();
        int64_t size = ds.GetSize();
        if (size > 0) {
          std::string piece(static_cast<size_t>(std::min(size, kDataPiece)), '\0');
          ds.SetPosition(0);
          for (int64_t left = size; left > 0;) {
            int64_t n = std::min(left, kDataPiece);
            ds.ReadBuffer(piece.data(), n);
            RawData(reinterpret_cast<const uint8_t*>(piece.data()), static_cast<size_t>(n));
            left -= n;
          }
          ds.SetPosition(0);
        }
        break;
      }
      case TDataKind::Children:
        for (TNVObj* c : r.Children()) Tree(*c);
        break;
      case TDataKind::None: break;
    }
    EndRecord();
  }

  // The list of children of o ends.
  void CloseList(const TOpen& o) {
    if (!o.Any) {
      FBuf += "[]";
      return;
    }
    NewLine(o.ListLevel);
    FBuf += ']';
  }

  // A record's start in its parent's list, its header values and fields, and
  // the start of its data part.
  template <class Src>
  void Head(const Src& r) {
    TOpen& parent = FOpen.back();
    FBuf += parent.Any ? ',' : '[';
    parent.Any = true;
    const int level = parent.ListLevel + 1;
    NewLine(level);
    const TPropList& props = r.Props();
    bool first = true;
    FBuf += '{';
    Key("type", level + 1, first);
    Text(RecIDToStr(r.RecID()));
    Key("name", level + 1, first);
    Text(r.Name());
    Key("tag", level + 1, first);
    Int(r.Tag());
    Key("flags", level + 1, first);
    Hex32(r.Flags());
    if (props.Count() > 2 && props[2].Type == TFieldType::OwnFlags) {
      Key("ownFlags", level + 1, first);
      Hex32(static_cast<uint32_t>(r.Ord(props[2])));
    }
    Key("options", level + 1, first);
    Int(r.Options());
    Time("createTime", "created", r.CreateTime(), 0, level + 1, first);
    Time("changeTime", "changed", r.ChangeTime(), 1, level + 1, first);
    const TDataKind kind = r.DataKind();
    if (kind == TDataKind::None && r.DataLen() != 0) {
      Key("dataLen", level + 1, first);
      Int(r.DataLen());
    }
    Key("fields", level + 1, first);
    Fields(r, level + 1);
    if (kind == TDataKind::Raw) {
      Key("data", level + 1, first);
      FBuf += '"';
      FCarryLen = 0;
    } else if (kind == TDataKind::Children) {
      Key("children", level + 1, first);
    }
    FOpen.push_back(TOpen{level + 1, kind, false});
    MaybeFlush();
  }

  // slot: which of the times (the last text of each is kept, as most
  // records of a file share their times).
  void Time(const char* key, const char* dateKey, double t, int slot, int level, bool& first) {
    Key(key, level, first);
    AppendJsonDouble(FBuf, t);
    TDate& d = FDates[slot];
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    if (!d.Valid || d.Bits != bits) {
      d.Text = DateText(t);
      d.Bits = bits;
      d.Valid = true;
    }
    if (!d.Text.empty()) {
      Key(dateKey, level, first);
      Text(d.Text);
    }
  }

  template <class Src>
  void Fields(const Src& r, int level) {
    bool first = true;
    FBuf += '{';
    for (const TNVField& f : r.Desc()->FieldTable()) {
      if (!f.HasValue()) continue;
      const TNVPropInfo& p = *f.Prop;
      Key(p.Name, level + 1, first);
      switch (p.Type) {
        case TFieldType::Integer: Int(static_cast<int32_t>(static_cast<uint32_t>(r.Ord(p)))); break;
        case TFieldType::OwnFlags: Hex32(static_cast<uint32_t>(r.Ord(p))); break;
        case TFieldType::Boolean:
        case TFieldType::Enum: {
          int v = static_cast<uint8_t>(r.Ord(p));
          if (p.Type == TFieldType::Boolean && (v == 0 || v == 1))
            FBuf += v ? std::string_view("true") : std::string_view("false");
          else if (p.Type == TFieldType::Enum && p.EnumType && v < p.EnumType->Count)
            Text(p.EnumType->Names[v]);
          else
            Int(v);
          break;
        }
        case TFieldType::Single: AppendJsonSingle(FBuf, NarrowToSingle(r.Float(p))); break;
        case TFieldType::Double:
        case TFieldType::DateTime: AppendJsonDouble(FBuf, NarrowToDouble(r.Float(p))); break;
        case TFieldType::ShortStr: {
          const auto s = r.Text(p);
          std::string_view v(s);
          Text(v.substr(0, std::min<size_t>({v.size(), kShortTextMax, static_cast<size_t>(p.MaxLength)})));
          break;
        }
        case TFieldType::LongStr: {
          const auto s = r.Text(p);
          Text(std::string_view(s));
          break;
        }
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

  struct TDate {
    bool Valid = false;
    uint64_t Bits = 0;
    std::string Text;
  };

  TStream& FOut;
  bool FCompact;
  std::string FBuf;
  std::vector<TOpen> FOpen;
  uint8_t FCarry[3];  // bytes of raw data short of a group of three
  size_t FCarryLen = 0;
  TDate FDates[2];
};

// The writer behind the record-by-record reading.
class TJsonRecordWriter : public TNVRecordWriter {
 public:
  TJsonRecordWriter(TStream& out, TJsonLayout layout) : W(out, layout) {}
  void BeginRecord(TNVObj& r) override { W.BeginRecord(r); }
  void BeginImage(const TNVRecordImage& im) override { W.BeginImage(im); }
  void RawData(const uint8_t* p, size_t n) override { W.RawData(p, n); }
  void EndRecord() override { W.EndRecord(); }
  void Finish() override { W.Finish(); }
  TJsonWriter W;
};

}  // namespace

void SaveJson(TNVObj& root, TStream& out, TJsonLayout layout) { TJsonWriter(out, layout).Document(root); }

void ExportJson(TNVObj& root, TStream& in, TNVForm inForm, TStream& out, TJsonLayout layout,
                const std::function<void()>& noRecords) {
  const int64_t in0 = in.GetPosition(), out0 = out.GetPosition();
  try {
    TJsonRecordWriter writer(out, layout);
    // A file of no written records goes through the tree, which tells
    // whether it holds any before the document is written.
    if (ConvertRecordByRecord(root, in, inForm, writer) && writer.W.AnyRecord()) return;
  } catch (const std::bad_alloc&) {
    throw;  // the tree would need more
  } catch (...) {
    // Through the tree from the start: its result, or its error.
  }
  in.SetPosition(in0);
  out.SetPosition(out0);
  LoadTree(root, in, inForm);
  if (root.GetChildCount() == 0 && noRecords) noRecords();
  SaveJson(root, out, layout);
  out.SetSize(out.GetPosition());
}

std::string JsonDateText(double t) { return DateText(t); }

}  // namespace nv
