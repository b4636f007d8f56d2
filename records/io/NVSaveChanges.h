// What a binary save writes differently from the file a tree was loaded
// from, as data: every change, each with its place in the file and its
// cause. The rules come from the code that makes them (the field rules of
// NVSaveRules, the save's upkeep of the header, the records a save leaves
// out, the order a parent keeps its children in), so `nvf check` explains a
// save by the save's own rules, not by a model of them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/desc/NVSaveRules.h"

namespace nv {

// Where each loaded record's block starts in its file.
using TRecordOffsets = std::unordered_map<const TNVObj*, int64_t>;

// LoadTree of the binary form, noting where each record's block starts.
void LoadTreeNotingOffsets(TNVObj& root, TStream& in, TRecordOffsets& offsets);

struct TSaveChange {
  enum class TPart : uint8_t {
    NotStored,  // a record the save leaves out (Rec); Bytes: its block in the file
    Order,      // the save writes Rec where the file holds Other: its parent keeps key order
    Header,     // a header word (HeaderWord: its offset in the header)
    Field,      // a field's bytes (Prop, Field, Why)
    Data,       // a raw data part's bytes from At on
  };
  TPart Part = TPart::Header;
  int64_t Offset = 0;  // in the file: the first byte concerned
  TNVObj* Rec = nullptr;
  TNVObj* Other = nullptr;  // Order: the record the file holds there
  int HeaderWord = -1;
  int Prop = -1;
  const TNVField* Field = nullptr;
  TFieldChange Why = TFieldChange::None;
  int64_t At = 0;            // Field, Data: the first byte that differs within the part
  std::string Stored, Saved;  // the part's bytes in the file and in the save (at most 256)
  int64_t Bytes = 0;          // NotStored: the bytes of its block in the file
  bool ShortRead = false;     // Header StoredLen: the loader read only the fields within it
  TNVObj* Cause = nullptr;    // Header DataLen: a record below that explains it
  bool CauseNotStored = false;
};

// Every change that a binary save of root (loaded from file, the loader
// stopping at stop) makes to the file's records, in the order of their
// offsets. Saves root through memory; the save's errors pass.
std::vector<TSaveChange> SaveChanges(TNVObj& root, TStream& file, int64_t stop, const TRecordOffsets& offsets);

// The header word at offset k of the header ("RecID" ... "Options").
const char* HeaderWordName(int k);
// The field a change concerns: a header word's name, a field's name, "data" or "".
std::string SaveChangeField(const TSaveChange& c);
// The change in words, with the values and its cause.
std::string SaveChangeText(const TSaveChange& c);

}  // namespace nv
