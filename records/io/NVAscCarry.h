// What the text form does not give back as it was: the values of a tree
// that a save as .ASC followed by a load of that text would change, found by
// the ASC writer's own line rules. `nvf check` lists them as findings, the
// Python module refuses a save that would lose one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/core/NVObju.h"

namespace nv {

enum class TAscLoss : uint8_t {
  FloatDigits,    // a float that the 4 significant digits of the form do not give back
  LineBreak,      // a line break in a field of one line: it ends the value's line
  LineEnds,       // a lone LF or CR in a multi-line text: read back as CR LF, or dropped
  BlockKeyword,   // a text line that the reader takes for a block line (" begin", or "end" alone)
  LineLength,     // a line longer than the form's 255 characters: cut
  TrailingBreak,  // a multi-line text ending in a line break: dropped
  DataLen,        // a DataLen in the header of a record without a data part: read back as 0
  HeaderFlags,    // header flags other than a new record's, where the class's own Flags field stands
  NotStored,      // a record that carries ofNotStored: no save writes it, nor what is below
};

// One value the form loses. Prop is the field's property index, -1 for the
// record as a whole or for the header word Word ("DataLen", "Flags").
struct TAscLossAt {
  TAscLoss Kind;
  TNVObj& Rec;
  int Prop;
  const char* Word;
  // The value's detail ("1.23456 is written as 1.235", "300 characters"),
  // made only when asked for.
  const std::function<std::string()>& Detail;
};

// Calls note for every value below root (a file object or a record) that
// the text form would not give back as it is, in the order the writer meets
// them. Records that carry ofNotStored are noted once, not entered.
void ForEachAscLoss(TNVObj& root, const std::function<void(const TAscLossAt&)>& note);

}  // namespace nv
