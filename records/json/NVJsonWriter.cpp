// SaveJson and ExportJson: the records written straight into a buffer that
// goes to the stream in large pieces, so a file of any size needs no whole
// document in memory. One writer takes a record as its object (the tree's
// walk, and records that need their object) or as its image (the file read
// record by record); the values of both go through one template.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVConvert.h"
#include "records/io/NVOutBuffer.h"
#include "records/io/NVRecordImage.h"
#include "records/json/NVJson.h"
#include "records/json/NVJsonText.h"
#include "support/Cp1252.h"
#include "support/Dates.h"
#include "support/LittleEndian.h"
#include "support/TextUtl.h"

namespace nv {

namespace {

// Raw data is read and encoded in pieces of this many bytes (a multiple of 3,
// so only the last piece has padding).
constexpr int64_t kDataPiece = 3 << 15;

// "2024-03-19T10:30:00.000" for a time of the day count's usual range (the
// years 1 to 9999), empty otherwise.
std::string DateText(double t) {
  TCivilTime c;
  return CivilFromDateTime(t, c) ? IsoDateTimeText(c, true) : std::string();
}

// How Text writes a byte: as it is, escaped (controls, where 0x81 and the
// like stand for C1 controls, and the two characters JSON escapes), or as
// the UTF-8 of its windows-1252 character.
enum TByteForm : uint8_t { bfPlain, bfEscape, bfHigh };
struct TByteForms {
  TByteForm Form[256];
  constexpr TByteForms() : Form() {
    for (int b = 0; b < 256; ++b) {
      bool escape = b < 0x20 || b == '"' || b == '\\' || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
      Form[b] = escape ? bfEscape : b >= 0x80 ? bfHigh : bfPlain;
    }
  }
};
constexpr TByteForms kByteForms;

// The keys of a record's members, in their order.
enum TMember { kType, kName, kTag, kFlags, kOwnFlags, kOptions, kCreateTime, kCreated, kChangeTime, kChanged,
               kDataLenKey, kFields, kData, kChildren, kMembers };
constexpr std::string_view kMemberKeys[kMembers] = {"type", "name", "tag", "flags", "ownFlags", "options",
    "createTime", "created", "changeTime", "changed", "dataLen", "fields", "data", "children"};

class TJsonWriter {
 public:
  // Writes the document's head, up to the list of records.
  TJsonWriter(TStream& out, TJsonLayout layout) : FOut(out), FCompact(layout == TJsonLayout::Compact) {
    Put('{');
    Put(KeyText("format", 1, false));
    Put('"');
    Put(kJsonFormatName);
    Put('"');
    Put(KeyText("version", 1, true));
    Int(kJsonFormatVersion);
    Put(KeyText("records", 1, true));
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

  // Record by record: BeginRecord or BeginImage, RawData, EndRecord. A raw
  // data part that the record refuses to hold (kept "in a file" without a
  // name) is refused here as the walk of the tree refuses it.
  void BeginRecord(TNVObj& r) {
    Head(r, r.GetName(), r.GetTag(), r.GetPropList(), r.Desc());
    if (r.GetDataKind() == TDataKind::Raw) r.GetDataStream();
  }
  void BeginImage(const TNVRecordImage& im) {
    Head(im, {}, 0, im.Class().Props(), im.Class().Desc);  // an image has no name and no tag
    im.CheckDataPart();
  }

  void RawData(const uint8_t* p, size_t n) {
    if (FCarryLen > 0) {
      while (n > 0 && FCarryLen < 3) {
        FCarry[FCarryLen++] = *p++;
        --n;
      }
      if (FCarryLen < 3) return;
      Base64(FCarry, 3);
      FCarryLen = 0;
    }
    const size_t whole = n - n % 3;
    // In pieces that fit the output block.
    constexpr size_t kPiece = 3 << 14;
    for (size_t at = 0; at < whole; at += kPiece) Base64(p + at, std::min(kPiece, whole - at));
    for (size_t i = whole; i < n; ++i) FCarry[FCarryLen++] = p[i];
  }

  void EndRecord() {
    TOpen o = FOpen.back();
    FOpen.pop_back();
    if (o.Kind == TDataKind::Raw) {
      Base64(FCarry, FCarryLen);
      FCarryLen = 0;
      Put('"');
    } else if (o.Kind == TDataKind::Children) {
      CloseList(o);
    }
    NewLine(o.ListLevel - 1);
    Put('}');
  }

  // The end of the list of records and of the document.
  void Finish() {
    CloseList(FOpen.back());
    NewLine(0);
    Put("}\n");
    FOut.Flush();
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

  void Put(std::string_view s) { FOut.Append(s); }
  void Put(char c) {
    char* o = FOut.Reserve(1);
    *o++ = c;
    FOut.Commit(o);
  }
  // A line break and the indent of level; nothing in the compact layout.
  void NewLine(int level) {
    if (FCompact) return;
    const size_t n = 2 * static_cast<size_t>(level);
    char* o = FOut.Reserve(n + 1);
    *o++ = '\n';
    std::memset(o, ' ', n);
    FOut.Commit(o + n);
  }
  // A member's start: "," before all but the first member, then the key on
  // its own line.
  std::string KeyText(std::string_view key, int level, bool comma) const {
    std::string t;
    if (comma) t += ',';
    if (!FCompact) {
      t += '\n';
      t.append(2 * static_cast<size_t>(level), ' ');
    }
    t += '"';
    t += key;
    t += FCompact ? std::string_view("\":") : std::string_view("\": ");
    return t;
  }

  // The member starts of the records of a class at one level, made once.
  struct TKeys {
    const TNVObjDesc* Desc;
    int Level;
    std::string Members[kMembers];
    std::vector<std::string> Fields;  // by field, without the ","
    std::string FieldsEnd;            // the end of a non-empty "fields"
  };
  const TKeys& KeysFor(const TNVObjDesc* desc, int level) {
    if (FLastKeys && FLastKeys->Desc == desc && FLastKeys->Level == level) return *FLastKeys;
    for (const std::unique_ptr<TKeys>& k : FKeys)
      if (k->Desc == desc && k->Level == level) return *(FLastKeys = k.get());
    auto k = std::make_unique<TKeys>();
    k->Desc = desc;
    k->Level = level;
    for (int m = 0; m < kMembers; ++m) k->Members[m] = KeyText(kMemberKeys[m], level + 1, m != kType);
    for (const TNVField& f : desc->FieldTable())
      k->Fields.push_back(f.HasValue() ? KeyText(f.Prop->Name, level + 2, false) : std::string());
    if (!FCompact) k->FieldsEnd = '\n' + std::string(2 * static_cast<size_t>(level + 1), ' ');
    k->FieldsEnd += '}';
    FKeys.push_back(std::move(k));
    return *(FLastKeys = FKeys.back().get());
  }

  template <class T>
  void Int(T v) {
    char* o = FOut.Reserve(24);
    FOut.Commit(std::to_chars(o, o + 24, v).ptr);
  }
  void Single(float v) {
    char* o = FOut.Reserve(kJsonNumberMax);
    FOut.Commit(PutJsonSingle(o, v));
  }
  void Double(double v) {
    char* o = FOut.Reserve(kJsonNumberMax);
    FOut.Commit(PutJsonDouble(o, v));
  }
  void Base64(const uint8_t* p, size_t n) {
    char* o = FOut.Reserve((n + 2) / 3 * 4);
    FOut.Commit(PutBase64(o, p, n));
  }

  void Text(std::string_view bytes) {
    Put('"');
    // In pieces that fit the output block, six characters a byte at most.
    constexpr size_t kPiece = 4096;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
      const size_t end = std::min(bytes.size(), at + kPiece);
      char* o = FOut.Reserve(6 * (end - at));
      for (size_t i = at; i < end; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        switch (kByteForms.Form[b]) {
          case bfPlain: *o++ = static_cast<char>(b); break;
          case bfHigh:
            FScratch.clear();
            AppendCp1252AsUtf8(FScratch, bytes.substr(i, 1));
            std::memcpy(o, FScratch.data(), FScratch.size());
            o += FScratch.size();
            break;
          case bfEscape: {
            static const char hex[] = "0123456789ABCDEF";
            *o++ = '\\';
            switch (b) {
              case '"': *o++ = '"'; break;
              case '\\': *o++ = '\\'; break;
              case '\b': *o++ = 'b'; break;
              case '\f': *o++ = 'f'; break;
              case '\n': *o++ = 'n'; break;
              case '\r': *o++ = 'r'; break;
              case '\t': *o++ = 't'; break;
              default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[b >> 4];
                *o++ = hex[b & 15];
            }
            break;
          }
        }
      }
      FOut.Commit(o);
    }
    Put('"');
  }

  void Hex32(uint32_t v) {
    static const char hex[] = "0123456789ABCDEF";
    char* o = FOut.Reserve(12);
    o[0] = '"';
    o[1] = '0';
    o[2] = 'x';
    for (int i = 0; i < 8; ++i) o[3 + i] = hex[(v >> (28 - 4 * i)) & 15];
    o[11] = '"';
    FOut.Commit(o + 12);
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
      Put("[]");
      return;
    }
    NewLine(o.ListLevel);
    Put(']');
  }

  // A record's start in its parent's list, its header values and fields, and
  // the start of its data part.
  template <class Src>
  void Head(const Src& r, std::string_view name, int32_t tag, const TPropList& props, const TNVObjDesc* desc) {
    TOpen& parent = FOpen.back();
    Put(parent.Any ? ',' : '[');
    parent.Any = true;
    const int level = parent.ListLevel + 1;
    NewLine(level);
    const TKeys& keys = KeysFor(desc, level);
    Put('{');
    Put(keys.Members[kType]);
    Text(RecIDToStr(r.RecID()));
    Put(keys.Members[kName]);
    Text(name);
    Put(keys.Members[kTag]);
    Int(tag);
    Put(keys.Members[kFlags]);
    Hex32(r.Flags());
    if (props.Count() > 2 && props[2].Type == TFieldType::OwnFlags) {
      Put(keys.Members[kOwnFlags]);
      Hex32(static_cast<uint32_t>(r.Ord(props[2])));
    }
    Put(keys.Members[kOptions]);
    Int(r.ReadI32(hoOptions));
    Time(keys, kCreateTime, r.ReadF64(hoCreateTime), 0);
    Time(keys, kChangeTime, r.ReadF64(hoChangeTime), 1);
    const TDataKind kind = r.DataKind();
    if (kind == TDataKind::None && r.ReadI32(hoDataLen) != 0) {
      Put(keys.Members[kDataLenKey]);
      Int(r.ReadI32(hoDataLen));
    }
    Put(keys.Members[kFields]);
    Fields(r, *desc, keys);
    if (kind == TDataKind::Raw) {
      Put(keys.Members[kData]);
      Put('"');
      FCarryLen = 0;
    } else if (kind == TDataKind::Children) {
      Put(keys.Members[kChildren]);
    }
    FOpen.push_back(TOpen{level + 1, kind, false});
  }

  // The time, and its readable date where it has one. slot: which of the
  // times (the last date of each is kept, as most records of a file share
  // their times).
  void Time(const TKeys& keys, TMember key, double t, int slot) {
    Put(keys.Members[key]);
    Double(t);
    TDate& d = FDates[slot];
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    if (!d.Valid || d.Bits != bits) {
      d.Text = DateText(t);
      d.Bits = bits;
      d.Valid = true;
    }
    if (!d.Text.empty()) {
      Put(keys.Members[key + 1]);
      Text(d.Text);
    }
  }

  template <class Src>
  void Fields(const Src& r, const TNVObjDesc& desc, const TKeys& keys) {
    bool first = true;
    Put('{');
    size_t i = 0;
    for (const TNVField& f : desc.FieldTable()) {
      const std::string& key = keys.Fields[i++];
      if (!f.HasValue()) continue;
      const TNVPropInfo& p = *f.Prop;
      if (!first) Put(',');
      first = false;
      Put(key);
      switch (p.Type) {
        case TFieldType::Integer: Int(static_cast<int32_t>(static_cast<uint32_t>(r.Ord(p)))); break;
        case TFieldType::OwnFlags: Hex32(static_cast<uint32_t>(r.Ord(p))); break;
        case TFieldType::Boolean:
        case TFieldType::Enum: {
          int v = static_cast<uint8_t>(r.Ord(p));
          if (p.Type == TFieldType::Boolean && (v == 0 || v == 1))
            Put(v ? std::string_view("true") : std::string_view("false"));
          else if (p.Type == TFieldType::Enum && p.EnumType && v < p.EnumType->Count)
            Text(p.EnumType->Names[v]);
          else
            Int(v);
          break;
        }
        case TFieldType::Single: Single(NarrowToSingle(r.Float(p))); break;
        case TFieldType::Double:
        case TFieldType::DateTime: Double(NarrowToDouble(r.Float(p))); break;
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
    Put(first ? std::string_view("}") : std::string_view(keys.FieldsEnd));
  }

  struct TDate {
    bool Valid = false;
    uint64_t Bits = 0;
    std::string Text;
  };

  TNVOutBuffer FOut;
  bool FCompact;
  std::vector<TOpen> FOpen;
  uint8_t FCarry[3];  // bytes of raw data short of a group of three
  size_t FCarryLen = 0;
  TDate FDates[2];
  std::vector<std::unique_ptr<TKeys>> FKeys;
  TKeys* FLastKeys = nullptr;
  std::string FScratch;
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
                const std::function<void()>& noRecords, bool* throughTree) {
  const int64_t in0 = in.GetPosition(), out0 = out.GetPosition();
  if (throughTree) *throughTree = false;
  {
    // Its error is the tree's (the reader's at its place, or the save's
    // once the file is read); a file of no written records goes through the
    // tree, which tells whether it holds any before the document is
    // written, as does an order the file does not give as it goes.
    TJsonRecordWriter writer(out, layout);
    if (ConvertRecordByRecord(root, in, inForm, writer) && writer.W.AnyRecord()) {
      out.SetSize(out.GetPosition());
      return;
    }
  }
  if (throughTree) *throughTree = true;
  in.SetPosition(in0);
  out.SetPosition(out0);
  LoadTree(root, in, inForm);
  if (root.GetChildCount() == 0 && noRecords) noRecords();
  SaveJson(root, out, layout);
  out.SetSize(out.GetPosition());
}

std::string JsonDateText(double t) { return DateText(t); }

}  // namespace nv
