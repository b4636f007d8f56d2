// What the readers and writers share: the records open at a point of the
// input, to name the place of an error, and the upkeep before a record is
// written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "records/core/NVObjPath.h"
#include "records/core/NVObju.h"

namespace nv {

struct TNVImageClass;
class TNVRecordImage;

// The chain of record blocks being read, outermost first. Pushed and popped
// by hand, so that after an error it still holds the records that were open
// where it happened.
class TNVOpenRecords {
 public:
  // A block starts under parent at offset (binary) or line (text); its
  // record exists once Created is called.
  void Push(TNVObj* parent, TRecID id, int64_t offset, int32_t line);
  void Created(TNVObj* rec) { FOpen.back().Rec = rec; }
  // The block ends: its record (complete, still there) or the image it was
  // read as. Counting, its name is kept for its later siblings' steps.
  void Pop();
  void PopImage(const TNVRecordImage& im);
  void Clear() {
    FOpen.clear();
    FCounts.clear();
  }

  // For a reader whose records do not stay in the tree (a sink's): each
  // block's number among the blocks of its type under its parent is counted
  // as they start, where the tree would tell it from the parent's children.
  void CountSiblings() { FCounting = true; }
  // Whether the place of an error (Annotate) is the tree's to tell: an open
  // block stands under a parent that places its children by their keys
  // (the keys decide its number), or has a name that an earlier sibling
  // read as an image may have had (only its record could tell that name).
  bool PlaceNeedsTheTree();

  // Fills in the place of an error that does not know one yet: the innermost
  // block's offset or line and the path of the open records
  // (NVA "Std 1" > NVM > NVP > NVPR #3).
  void Annotate(Exception& e);

 private:
  struct TEntry {
    TNVObj* Parent;
    TNVObj* Rec;
    TRecID ID;
    int64_t Offset;
    int32_t Line;
    int Number;  // counted (CountSiblings): 1 for the first of its type
  };
  std::vector<TEntry> FOpen;
  bool FCounting = false;
  // The blocks started so far under the open record of each depth (the
  // file's top level first), and their names.
  std::vector<TSiblingSteps> FCounts;
};

// What a reader hands on as it goes, for a conversion that writes each
// record out as soon as it is read instead of keeping the tree. Without one
// the readers keep every record in the tree.
class TNVRecordSink {
 public:
  virtual ~TNVRecordSink() = default;
  // r's header and fields are complete; its data part follows.
  virtual void RecordStarted(TNVObj& r) = 0;
  // The bytes of r's raw data part, in order; they are not kept in r. (For
  // a record handed on as an image, r is its parent.)
  virtual void RawData(TNVObj& r, const uint8_t* p, size_t n) = 0;
  // r is complete and stands in its parent; the sink may destroy it.
  virtual void RecordEnded(TNVObj& r) = 0;
  // The input goes on in a way that changes a record already handed on (a
  // property after its data or children, a second data section): throws.
  [[noreturn]] virtual void CannotFollow(const char* what) = 0;

  // A sink that takes records as images (see NVRecordImage.h) gives the
  // reader the image class of a record of type id about to be read under
  // parent, the open record, where the record needs no object of its own
  // (null where it does). The reader then hands it on as an image:
  // ImageStarted when its header and fields are complete, its raw data
  // through RawData, then ImageEnded.
  virtual const TNVImageClass* ImageClassFor(TRecID) { return nullptr; }
  virtual void ImageStarted(const TNVRecordImage&) {}
  virtual void ImageEnded(const TNVRecordImage&) {}
};

// The order of the children of a parent that sorts them by their keys
// (KeepsKeyOrder), as they end one after another: whether each stays where
// it was read, behind its earlier siblings. Placing it by its key moves it
// before an earlier sibling whose key is greater.
struct TNVKeyOrder {
  bool AnyKeyed = false;  // a child with a sort key has ended
  std::string MaxKey;     // the greatest key of the children so far

  // False where parent places child before an earlier sibling.
  bool Keeps(const TNVObj& parent, TNVObj& child) {
    if (!KeepsKeyOrder(parent)) return true;
    if (child.HasSortKey()) AnyKeyed = true;
    if (!AnyKeyed) return true;
    std::string key = child.GetSortKey();
    if (key < MaxKey) return false;
    MaxKey = std::move(key);
    return true;
  }
  // c where a record of class c may stand under parent as an image, read
  // without its object; null where it needs one: parent has no data part
  // (it refuses the record when the record is made), or parent sorts its
  // children by key and the record or an earlier sibling has one.
  const TNVImageClass* ImageClass(const TNVObj& parent, const TNVImageClass* c) const;
};

// Upkeep before a record's block is written: the buffer at least the class
// size, DataLen the size of the data part (4006 past 2 GiB).
void PrepareRecordForSave(TNVObj& r);

}  // namespace nv
