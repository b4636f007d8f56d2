// What the text form does not give back as it was: the values of a record
// that a save as .ASC followed by a load of that text would change, found by
// writing the record with the ASC writer and reading it back with the ASC
// reader, value by value. `nvf check` lists them as findings, the Python
// module refuses a save that would lose one, and `nvf convert --to asc`
// warns of them (or refuses the file with --strict).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "records/core/NVObju.h"

namespace nv {

class TNVObjDesc;
class TNVRecordImage;

// What differs in a value read back: the kind tells why, looking at the
// value written (its digits, its line breaks, its lines).
enum class TAscLoss : uint8_t {
  FloatDigits,    // a float that the 4 significant digits of the form do not give back
  LineBreak,      // a line break in a field of one line: it ends the value's line
  LineEnds,       // a lone LF or CR in a multi-line text: read back as CR LF, or dropped
  BlockKeyword,   // a text line that the reader takes for a block line (" begin", or "end" alone)
  LineLength,     // a line longer than the form's 255 characters: cut
  TrailingBreak,  // a multi-line text ending in a line break: dropped
  DataLen,        // a DataLen in the header of a record without a data part: read back as 0
  HeaderFlags,    // header flags other than a new record's, where the class's own Flags field stands
  Value,          // a value read back otherwise for none of the reasons above
  NotStored,      // a record that carries ofNotStored: no save writes it, nor what is below
};

// One value the form loses. Prop is the field's property index in Props,
// -1 for the record as a whole or for the header word Word ("DataLen",
// "Flags").
struct TAscLossAt {
  TAscLoss Kind;
  TRecID Type;
  const TPropList& Props;
  const TNVObjDesc* Desc;
  TNVObj* Rec;  // the record; null for one converted without its object (an image)
  int Prop;
  const char* Word;
  // The value's detail ("1.23456 is written as 1.235", "300 characters"),
  // and the record's path (RecordPathText's form), made only when asked for.
  const std::function<std::string()>& Detail;
  const std::function<std::string()>& Path;

  // The field's name, or Word.
  std::string FieldName() const;
  // Whether the field's value is a secret, which no message shows.
  bool Secret() const;
};

using TAscLossNote = std::function<void(const TAscLossAt&)>;

// The check of one record at a time: its header and fields are written
// alone, as the writer writes them at the record's depth, and read back;
// every value that comes back otherwise is noted. Where the record's lines
// do not read back as one record (a text that ends the block or opens
// another), each of its properties is written and read back alone.
class TAscCarryCheck {
 public:
  // scratch: an empty file object of the kind the records stand under (it
  // makes the records read back). again is called where the records are
  // checked again from the first (a conversion that starts again through
  // the tree): the losses noted so far are noted again.
  TAscCarryCheck(TNVObj& scratch, TAscLossNote note, std::function<void()> again = {});
  ~TAscCarryCheck();
  TAscCarryCheck(const TAscCarryCheck&) = delete;
  TAscCarryCheck& operator=(const TAscCarryCheck&) = delete;

  // r's own values (not its data part nor its children); depth is 1 for a
  // record under the file object. path tells r's record path when a loss
  // is noted.
  void Record(TNVObj& r, int depth, const std::function<std::string()>& path);
  // The same for a record read as an image.
  void Image(const TNVRecordImage& im, int depth, const std::function<std::string()>& path);
  // The head line and property lines of the record checked last, as the
  // writer writes them at its depth (an output can take them as they are).
  std::string_view Lines() const;
  // Every record below root (a file object or a record), in the order the
  // writer meets them; records that carry ofNotStored are noted once, not
  // entered.
  // each (where given) is called before each record; it may throw to stop.
  void Tree(TNVObj& root, const std::function<void()>& each = {});
  // The records are checked again from the first.
  void StartAgain();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// Calls note for every value below root (a file object or a record) that
// the text form would not give back as it is, in the order the writer meets
// them. Records that carry ofNotStored are noted once, not entered. scratch
// as for TAscCarryCheck.
void ForEachAscLoss(TNVObj& root, TNVObj& scratch, const TAscLossNote& note,
                    const std::function<void()>& each = {});

}  // namespace nv
