// Record images: a record as its bytes, for the conversions that go through
// a file record by record. An image holds the 40-byte header and the field
// block laid out as the record class's buffer, and the long texts beside it;
// its data part stays in the source and passes through. No record object is
// made for it: an image is the record's view (TNVRecordView) alone, set by
// the view's rules over the class's defaults, taken once from a record of
// the class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/core/NVObju.h"
#include "records/desc/NVObjDesc.h"

namespace nv {

// What the images of one record class share: its property list, its
// descriptor and the buffer and long texts of a new record of the class.
struct TNVImageClass {
  TRecID RecID = 0;
  const TNVClassInfo* Info = nullptr;
  TNVObjDesc* Desc = nullptr;
  int32_t DefRecSize = 0;
  bool SortKeyed = false;                 // a record's sort key can be non-empty
  std::vector<uint8_t> Defaults;          // DefRecSize bytes
  std::vector<std::string> LongDefaults;  // the long texts the defaults' slots name
  std::unique_ptr<TNVObj> Prototype;      // keeps the descriptor in use; none in a shared class
  // What names a record in its path (RecordName): a text field of the
  // image (Name), or nothing an image holds (a component name, which a
  // record read from a file lacks, or none: Named, no Name); a field that
  // is no text, whose display text only the record object gives (!Named).
  const TNVPropInfo* Name = nullptr;
  bool Named = true;

  const TPropList& Props() const { return Info->Props; }
};

// The image classes of the records under one file object, made as they are
// first asked for. Shared: a class is the same for every file object of a
// kind that stands alone (its factory is its type's), so those take the
// classes made on the thread before, for other files, and keep the ones
// they make for the files after (without their prototypes); but for a class
// whose new records take the time they are made, made again for each file.
class TNVImageClasses {
 public:
  explicit TNVImageClasses(TNVObj& root, bool shared = false);
  ~TNVImageClasses();
  // The class of records of type id; null where a record of that type needs
  // its object (the file object, a type the factory does not know).
  const TNVImageClass* Find(TRecID id) {
    if (id == FLastID && FLast) return FLast;
    return FindNew(id);
  }

  struct TStore;

 private:
  const TNVImageClass* FindNew(TRecID id);

  TNVObj& FRoot;
  std::unique_ptr<TStore> FOwn;  // the classes of this root alone
  TStore* FShared = nullptr;     // the thread's, for the roots of its type
  TRecID FLastID = 0;
  const TNVImageClass* FLast = nullptr;
};

class TNVRecordImage : public TNVRecordView {
 public:
  TNVRecordImage() = default;
  // A copy of another image: its class, bytes and long texts.
  TNVRecordImage(const TNVRecordImage&) = delete;
  TNVRecordImage& operator=(const TNVRecordImage& other);

  // A new record of class c: its defaults.
  void Reset(const TNVImageClass& c);
  const TNVImageClass& Class() const { return *FClass; }

  int32_t HeaderWord(int off) const { return ReadI32(off); }
  void SetHeaderWord(int off, int32_t v) { WriteI32(off, v); }
  bool HasFlag(uint32_t mask) const { return (Flags() & mask) == mask; }

  // The header the record would be saved with: as PrepareRecordForSave and
  // CalcStoredLen make it, RecSize at least the class's, StoredLen of the
  // fields and long texts, DataLen 0 where a data part follows (the writer
  // puts its length in when it ends).
  void HeaderForSave(uint8_t* head) const;
  // Refuses what a save of the record object refuses of its data part: raw
  // data kept "in a file" without a name (4016, as its data stream does),
  // with or without data.
  void CheckDataPart() const;

  // The record's name as RecordName gives it of its object; false where
  // only the object can tell it (see TNVImageClass::Named).
  bool GetName(std::string& name) const;

 private:
  const TNVImageClass* FClass = nullptr;
};

}  // namespace nv
