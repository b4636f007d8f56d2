/*
 * Compares a loaded tree's file with what a binary save of that tree would write, and lists the
 * differences with their causes. SaveChanges notes how the loader read each record, saves the tree
 * to memory, then lets TAccount walk the tree, the file and the saved bytes side by side. The
 * offsets must come from LoadTreeNotingOffsets on the same tree and file. SaveChangeField and
 * SaveChangeText put an entry into words afterwards; entries hold plain pointers to records, so
 * the tree has to outlive them.
 */
#include "records/io/NVSaveChanges.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "records/core/NVObjPath.h"
#include "records/desc/NVFieldTable.h"
#include "records/io/NVBinaryReader.h"
#include "records/io/NVTreeIO.h"
#include "support/LittleEndian.h"
#include "support/SafeText.h"

namespace nv {

// Same steps as the binary branch of LoadTree, with the offsets noted on the way. The inner scope
// ends the update bracket before SetModified(false), so a change mark set while the bracket is
// open or closing does not stay.
void LoadTreeNotingOffsets(TNVObj& root, TStream& in, TRecordOffsets& offsets) {
  root.ClearChildren();
  {
    TUpdateBracket bracket(&root);
    TNVBinaryReader reader(in);
    reader.NoteOffsets(&offsets);
    reader.ReadBlocks(root);
  }
  root.SetModified(false);
}

namespace {

constexpr int64_t kShown = 256;  // bytes of a part kept for the account

// Cuts count down to what lies before limit, so the result can be shorter than asked: offset 90,
// count 20, limit 100 gives 10 bytes, and offset 120 gives an empty string without touching the
// stream. Moves the stream's position, which is why each read here sets its own.
std::string BytesAt(TStream& s, int64_t offset, int64_t count, int64_t limit) {
  count = std::max<int64_t>(0, std::min(count, limit - offset));
  std::string b(static_cast<size_t>(count), '\0');
  if (count > 0) {
    s.SetPosition(offset);
    s.ReadBuffer(b.data(), count);
  }
  return b;
}

// Fewer than four bytes read as 0, the same as a stored zero; callers count on this where BytesAt
// was cut short at the end of a stream.
int32_t I32(std::string_view b) { return b.size() >= 4 ? LoadI32LE(reinterpret_cast<const uint8_t*>(b.data())) : 0; }

// Where one string begins the other, the result is the shorter length: "ABC" and "ABCD" give 3, an
// index past the end of the first. Callers that cut from this index have to allow for that.
int64_t FirstDiff(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  return static_cast<int64_t>(n);
}

// A field's bytes at offset: its width, and a long text's characters after
// its length word (none for a negative length, as the loader reads it).
int64_t FieldBytesAt(TStream& s, int64_t offset, int64_t limit, const TNVPropInfo& p) {
  int64_t w = p.Width();
  // A length word that does not fit before limit reads as 0, so the field then counts as its width
  // alone.
  if (p.Type == TFieldType::LongStr) w += std::max<int32_t>(0, I32(BytesAt(s, offset, 4, limit)));
  return w;
}

// How the loader read each record: its StoredLen once read (the header and
// the fields it took) and whether that is short of the class's fields.
struct TRead {
  int64_t StoredLen = 0;
  bool Short = false;
  int64_t Bytes = 0;  // the record's block as the loader took it
};

int64_t NoteReads(TNVObj& r, std::unordered_map<const TNVObj*, TRead>& reads) {
  // The recursion below adds entries to reads while t is still in use. That works because
  // unordered_map keeps references to its elements valid through a rehash; a container that moves
  // its elements would break it.
  TRead& t = reads[&r];
  t.StoredLen = r.GetStoredLenField();
  const TNVClassInfo& ci = r.ClassInfo();
  // The length that would hold all fields. With a 40-byte header, 20 fixed bytes and one long text
  // of 5 characters it is 65, so a record read with StoredLen 60 counts as short.
  int64_t full = kHeaderSize + ci.StoredFixedBytes;
  for (int i : ci.StoredLongTexts) full += static_cast<int64_t>(r.GetStrPropLength(ci.Props[i]));
  t.Short = t.StoredLen < full;
  int64_t n = t.StoredLen;
  switch (r.GetDataKind()) {
    case TDataKind::Raw: n += r.CalcDataLen(); break;
    case TDataKind::Children:
      // The block size is summed from the children as loaded, not taken from the DataLen word:
      // StoredLen 60 with two child blocks of 50 bytes gives 160.
      for (TNVObj* c : r.Children()) n += NoteReads(*c, reads);
      break;
    case TDataKind::None: break;
  }
  t.Bytes = n;
  return n;
}

// A record's place in the file comes from FOffsets, its place in the save from adding up the
// blocks written before it. The streams and maps are held by reference and must outlive the
// object, and saved must be complete when it is constructed, since its size is taken then. Changes
// fills in walk order, not in order of offsets.
class TAccount {
 public:
  TAccount(TStream& file, int64_t stop, TStream& saved, const TRecordOffsets& offsets,
           const std::unordered_map<const TNVObj*, TRead>& reads)
      : FFile(file), FStop(stop), FSaved(saved), FSavedSize(saved.GetSize()), FOffsets(offsets), FReads(reads) {}

  // The children of parent, the save writing them from saved on.
  void Level(TNVObj& parent, int64_t saved) {
    if (KeepsKeyOrder(parent)) Order(parent);
    for (TNVObj* c : parent.Children()) {
      auto at = FOffsets.find(c);
      if (!SaveWrites(*c)) {
        // A record without a noted offset has no block in the file to compare, so it gives no
        // entry.
        if (at != FOffsets.end()) {
          TSaveChange x;
          x.Part = TSaveChange::TPart::NotStored;
          x.Offset = at->second;
          x.Rec = c;
          x.Bytes = FReads.at(c).Bytes;
          Changes.push_back(std::move(x));
        }
        // saved stays where it is, because a record left out takes no bytes in the save.
        continue;
      }
      // A written child moves saved on even when it has no place in the file; otherwise its later
      // siblings would be compared with the wrong block. Blocks of 100 and 60 bytes put the next
      // child at 160.
      int64_t len = SavedBlockLength(saved);
      if (at != FOffsets.end()) Record(*c, at->second, saved);
      saved += len;
    }
  }

  std::vector<TSaveChange> Changes;

 private:
  int64_t SavedBlockLength(int64_t saved) {
    std::string head = BytesAt(FSaved, saved, kHeaderSize, FSavedSize);
    // The inner min keeps substr from throwing on a header cut short, which then reads as 0. A
    // length below the header size counts as the header size, so the walk moves forward with each
    // block.
    int64_t len = std::max<int64_t>(I32(std::string_view(head).substr(std::min<size_t>(head.size(), hoStoredLen))), kHeaderSize);
    uint32_t flags = static_cast<uint32_t>(I32(std::string_view(head).substr(std::min<size_t>(head.size(), hoFlags))));
    // DataLen counts only under ofHasData: StoredLen 60 and DataLen 100 give 160 with the flag and
    // 60 without it.
    if (flags & ofHasData) len += std::max(0, I32(std::string_view(head).substr(std::min<size_t>(head.size(), hoDataLen))));
    return len;
  }

  // A parent that keeps key order writes its children in that order: the
  // first child whose block the file holds before an earlier one's.
  void Order(TNVObj& parent) {
    TNVObj* latest = nullptr;
    int64_t latestAt = -1;
    for (TNVObj* c : parent.Children()) {
      if (!SaveWrites(*c)) continue;
      auto at = FOffsets.find(c);
      if (at == FOffsets.end()) continue;
      // Children at file offsets 0, 200 and 100, in tree order, stop at the third: Offset is 100,
      // Rec the record at 200 and Other the one at 100.
      if (latest && at->second < latestAt) {
        TSaveChange x;
        x.Part = TSaveChange::TPart::Order;
        x.Offset = at->second;
        x.Rec = latest;
        x.Other = c;
        Changes.push_back(std::move(x));
        // One entry per parent is enough to tell that its order changes; the other displaced
        // children are not listed.
        return;
      }
      latest = c;
      latestAt = at->second;
    }
  }

  // The file side is measured with the StoredLen noted before the save, since the record's own has
  // been recomputed by now. The saved side takes the word from the saved header.
  void Record(TNVObj& r, int64_t file, int64_t saved) {
    // at() throws for a record NoteReads did not visit. Both walks start at root's children and go
    // down only through records of kind Children, so they meet the same ones.
    const TRead& read = FReads.at(&r);
    Header(r, file, saved, read);
    const int64_t savedStored = std::max<int64_t>(I32(BytesAt(FSaved, saved + hoStoredLen, 4, FSavedSize)), kHeaderSize);
    Fields(r, file + kHeaderSize, file + read.StoredLen, saved + kHeaderSize);
    // The data parts can start at different distances from their headers: a block at 1000 with
    // StoredLen 60 has its data at 1060, while its saved copy at 900 with StoredLen 72 has it at
    // 972.
    const int64_t fileData = file + read.StoredLen, savedData = saved + savedStored;
    switch (r.GetDataKind()) {
      case TDataKind::Raw: Data(r, fileData, r.CalcDataLen(), savedData, I32(BytesAt(FSaved, saved + hoDataLen, 4, FSavedSize))); break;
      case TDataKind::Children: Level(r, savedData); break;
      case TDataKind::None: break;
    }
  }

  void Header(TNVObj& r, int64_t file, int64_t saved, const TRead& read) {
    static const int kWords[] = {hoRecID, hoRecSize, hoFlags, hoCreateTime, hoChangeTime, hoDataLen, hoStoredLen, hoOptions};
    for (size_t i = 0; i < std::size(kWords); ++i) {
      int k = kWords[i];
      int width = (k == hoCreateTime || k == hoChangeTime) ? 8 : 4;
      std::string fb = BytesAt(FFile, file + k, width, FStop), sb = BytesAt(FSaved, saved + k, width, FSavedSize);
      if (fb == sb) continue;
      TSaveChange x;
      x.Part = TSaveChange::TPart::Header;
      // Points at the first differing byte, not at the word: DataLen 100 and 356 are 64 00 00 00
      // and 64 01 00 00 in the file, so the offset is one past the word's start.
      x.Offset = file + k + std::min<int64_t>(FirstDiff(fb, sb), width - 1);
      x.Rec = &r;
      x.HeaderWord = k;
      x.Stored = std::move(fb);
      x.Saved = std::move(sb);
      x.ShortRead = k == hoStoredLen && read.Short;
      if (k == hoDataLen && r.GetDataKind() == TDataKind::Children) Cause(r, x);
      Changes.push_back(std::move(x));
    }
  }

  // A record below r that a save leaves out, or whose fields the loader read
  // only in part: why r's DataLen changes.
  void Cause(TNVObj& r, TSaveChange& x) {
    // Searches depth first and stops at the first record that explains the change, so several
    // ancestors can name the same cause. Cause stays null when nothing below accounts for it.
    for (TNVObj* c : r.Children()) {
      if (!SaveWrites(*c)) {
        x.Cause = c;
        x.CauseNotStored = true;
        return;
      }
      if (FReads.at(c).Short) {
        x.Cause = c;
        return;
      }
      Cause(*c, x);
      if (x.Cause) return;
    }
  }

  void Fields(TNVObj& r, int64_t file, int64_t fileEnd, int64_t saved) {
    const TPropList& props = r.GetPropList();
    for (int i = FirstFieldIndex; i < props.Count(); ++i) {
      const TNVPropInfo& p = props[i];
      int64_t fw = FieldBytesAt(FFile, file, FStop, p), sw = FieldBytesAt(FSaved, saved, FSavedSize, p);
      // Fields past what the loader read are not in the file: the StoredLen's account.
      if (file + p.Width() > fileEnd) break;
      std::string fb = BytesAt(FFile, file, std::min(fw, kShown), std::min(fileEnd, FStop));
      std::string sb = BytesAt(FSaved, saved, std::min(sw, kShown), FSavedSize);
      if (fb != sb || fw != sw) {
        TSaveChange x;
        x.Part = TSaveChange::TPart::Field;
        x.At = FirstDiff(fb, sb);
        x.Offset = file + x.At;
        x.Rec = &r;
        x.Prop = i;
        x.Field = r.Field(i);
        // Without a field object Why stays None, and SaveChangeText shows plain bytes instead.
        // This has to come before fb and sb are moved away.
        if (x.Field) x.Why = FieldChangeOf(*x.Field, fb, sb, x.At);
        x.Stored = std::move(fb);
        x.Saved = std::move(sb);
        Changes.push_back(std::move(x));
      }
      // Each side moves on by its own width. If a text shrinks from 5 characters to 3, the next
      // field starts two bytes earlier in the save, and a shared step would report every later
      // field as changed.
      file += fw;
      saved += sw;
    }
  }

  // Reports only the first difference within the length both sides have. Reading in pieces of 64
  // KiB keeps a large data part out of memory.
  void Data(TNVObj& r, int64_t file, int64_t fileLen, int64_t saved, int64_t savedLen) {
    constexpr int64_t kChunk = 1 << 16;
    int64_t n = std::min(fileLen, savedLen);
    for (int64_t at = 0; at < n; at += kChunk) {
      int64_t k = std::min(kChunk, n - at);
      std::string a = BytesAt(FFile, file + at, k, FStop), b = BytesAt(FSaved, saved + at, k, FSavedSize);
      if (a == b) continue;
      // A difference at byte 70000 is found in the second piece, which starts at 65536: 65536 +
      // 4464.
      int64_t d = at + FirstDiff(a, b);
      TSaveChange x;
      x.Part = TSaveChange::TPart::Data;
      x.Offset = file + d;
      x.Rec = &r;
      x.At = d;
      // Stored and Saved begin at the difference here, while those of a field begin at the field's
      // start; SaveChangeText therefore cuts at At only for fields.
      x.Stored = BytesAt(FFile, file + d, std::min<int64_t>(8, fileLen - d), FStop);
      x.Saved = BytesAt(FSaved, saved + d, std::min<int64_t>(8, savedLen - d), FSavedSize);
      Changes.push_back(std::move(x));
      return;
    }
  }

  TStream& FFile;
  int64_t FStop;
  TStream& FSaved;
  int64_t FSavedSize;
  const TRecordOffsets& FOffsets;
  const std::unordered_map<const TNVObj*, TRead>& FReads;
};

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TypeText(const TNVObj& r) { return SafeText(RecIDToStr(r.GetRecID())); }

std::string FlagsText(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string PathOf(TNVObj* r) { return r ? RecordPathText(*r) : std::string(); }

std::string HeaderText(const TSaveChange& c) {
  int32_t fv = I32(c.Stored), sv = I32(c.Saved);
  TNVObj& r = *c.Rec;
  switch (c.HeaderWord) {
    case hoRecID:
      return "the file holds a block of type " + SafeText(RecIDToStr(static_cast<TRecID>(fv))) + " here, the save writes " +
             SafeText(RecIDToStr(static_cast<TRecID>(sv)));
    case hoRecSize:
      return "RecSize is " + std::to_string(fv) + " in the file; the library writes the size of its record class, " +
             std::to_string(sv);
    case hoFlags:
      return "the file has " + FlagsText(static_cast<uint32_t>(fv)) + ", the save writes " + FlagsText(static_cast<uint32_t>(sv));
    case hoStoredLen: {
      std::string s = "StoredLen is " + std::to_string(fv) + " in the file; the library recomputes it as " +
                      std::to_string(sv) + ", the header and the bytes of its fields";
      if (c.ShortRead)
        return s + " (the loader read only the fields within " + std::to_string(fv) +
               " bytes and took the bytes after them for what follows)";
      if (fv < kHeaderSize) return s + " (a StoredLen below the header's 40 bytes reads every field)";
      return s;
    }
    case hoDataLen: {
      std::string s = "DataLen is " + std::to_string(fv) + " in the file; the save writes " + std::to_string(sv);
      switch (r.GetDataKind()) {
        case TDataKind::Raw: return fv < 0 ? s + " (a negative DataLen reads as no data)" : s + ", the size of its data";
        case TDataKind::Children:
          // CauseNotStored is tested first because Cause is set in both cases.
          if (c.Cause && c.CauseNotStored)
            return s + ": " + PathOf(c.Cause) + " below it carries ofNotStored and the save leaves it out";
          if (c.Cause)
            return s + ": the fields of " + PathOf(c.Cause) +
                   " below it were read only in part (its StoredLen is short) and the save writes them all";
          return s + ", the bytes of the blocks of its children as the loader read them";
        case TDataKind::None: break;
      }
      return s;
    }
    // The two 8-byte times and Options end here and are shown as bytes, since fv and sv hold only
    // the first four.
    default: break;
  }
  return "the file has " + BytesText(c.Stored) + ", the save writes " + BytesText(c.Saved);
}

}  // namespace

// Leaves root with recomputed stored lengths, so a second call on the same tree would no longer
// see the lengths the loader read.
std::vector<TSaveChange> SaveChanges(TNVObj& root, TStream& file, int64_t stop, const TRecordOffsets& offsets) {
  // How the loader read each record, before the save recomputes the lengths.
  std::unordered_map<const TNVObj*, TRead> reads;
  for (TNVObj* c : root.Children()) NoteReads(*c, reads);
  TMemoryStream saved;
  SaveTree(root, saved, TNVForm::Binary);
  TAccount account(file, stop, saved, offsets, reads);
  // A file object's save has no header of its own: its first child's block starts at 0.
  account.Level(root, 0);
  // Children in key order may lie out of order in the file, hence the sort. It is stable so that
  // entries at one offset keep the walk's order, such as an Order entry before a RecID change of
  // the same block.
  std::stable_sort(account.Changes.begin(), account.Changes.end(),
                   [](const TSaveChange& a, const TSaveChange& b) { return a.Offset < b.Offset; });
  // Changes is a member, not a local variable, so without the move the vector would be copied.
  return std::move(account.Changes);
}

// Tests against the start of the next word, so an offset inside a word names that word too. This
// needs the constants to rise in the order tested.
const char* HeaderWordName(int k) {
  if (k < hoRecSize) return "RecID";
  if (k < hoFlags) return "RecSize";
  if (k < hoCreateTime) return "Flags";
  if (k < hoChangeTime) return "CreateTime";
  if (k < hoDataLen) return "ChangeTime";
  if (k < hoStoredLen) return "DataLen";
  if (k < hoOptions) return "StoredLen";
  return "Options";
}

std::string SaveChangeField(const TSaveChange& c) {
  switch (c.Part) {
    case TSaveChange::TPart::Header: return HeaderWordName(c.HeaderWord);
    case TSaveChange::TPart::Field: return c.Rec->GetPropList()[c.Prop].Name;
    case TSaveChange::TPart::Data: return "data";
    case TSaveChange::TPart::NotStored:
    case TSaveChange::TPart::Order: break;
  }
  return std::string();
}

// Flags, keys and paths are read from the live records, so call this before the tree is changed or
// freed.
std::string SaveChangeText(const TSaveChange& c) {
  const std::string type = TypeText(*c.Rec);
  switch (c.Part) {
    case TSaveChange::TPart::NotStored:
      return "the record carries ofNotStored (flags " + FlagsText(c.Rec->GetFlags()) +
             "), so the library's save leaves it out (" + Plural(c.Bytes, "byte", "bytes") + " in the file)";
    case TSaveChange::TPart::Order: {
      TNVObj* parent = c.Rec->Parent();
      return "the file holds the record with key \"" + SafeText(c.Other->GetSortKey()) +
             "\" here, but the library keeps the records under " +
             (!parent || parent->GetRecID() == NVFID ? std::string("the file") : PathOf(parent)) +
             " in the order of their keys and saves the one with key \"" + SafeText(c.Rec->GetSortKey()) + "\" first";
    }
    case TSaveChange::TPart::Header:
      return "in header word " + std::string(HeaderWordName(c.HeaderWord)) + " of " + type + ", " + HeaderText(c);
    case TSaveChange::TPart::Field: {
      const TNVPropInfo& p = c.Rec->GetPropList()[c.Prop];
      std::string what = "in field " + p.Name + " (" + StoredTypeText(p) + ") of " + type + ", ";
      if (c.Field) return what + FieldChangeText(c.Why, *c.Field, c.Stored, c.Saved, c.At);
      // At can lie at the end of the shorter string, and substr throws beyond the end; the min
      // turns that into an empty text.
      return what + "the file has " + BytesText(c.Stored.substr(std::min<size_t>(c.Stored.size(), static_cast<size_t>(c.At)), 8)) +
             ", the save writes " + BytesText(c.Saved.substr(std::min<size_t>(c.Saved.size(), static_cast<size_t>(c.At)), 8));
    }
    case TSaveChange::TPart::Data:
      return "in the data part of " + type + ", byte " + std::to_string(c.At) + ": the file has " + BytesText(c.Stored) +
             ", the save writes " + BytesText(c.Saved);
  }
  return std::string();
}

}  // namespace nv
