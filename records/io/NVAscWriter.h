// Writes the text form: for each record a head line "<type> begin", one line
// per property as name=value (a multi-line text on several lines), its raw
// data as hexadecimal lines or its children as nested blocks, and "end".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVOutBuffer.h"

namespace nv {

// The writer cuts every line here, and the reader reads no more.
inline constexpr size_t kAscLineMax = 255;

class TNVObjDesc;
class TNVRecordImage;

class TNVAscWriter {
 public:
  static constexpr bool kTakesImages = true;
  TNVAscWriter(TStream& out, bool onlyMarked) : FOut(out), FOnlyMarked(onlyMarked) {}
  // The children of a file object (the stream then ends where they end), or
  // the record r with everything below it.
  void Write(TNVObj& r);

  // Record by record, for a reader that hands records on as it reads them:
  // BeginRecord when r's fields are complete, RawData for the bytes of its
  // data part in order, EndRecord when it is complete; the blocks of its
  // children go in between. Finish ends the output of a file object.
  void BeginRecord(TNVObj& r);
  void RawData(const uint8_t* p, size_t n);
  void EndRecord();
  void EndRecord(TNVObj&) { EndRecord(); }
  void Finish();
  // BeginRecord of a record read as an image (no object made for it): the
  // same lines.
  void BeginImage(const TNVRecordImage& im);

  // For a check that writes records one at a time, each into a stream
  // emptied before it: the next record goes at the stream's start, its head
  // line indented for depth (1 for a record under the file object), and of
  // its properties only the one at index only (-1: all, past the last:
  // none).
  void StartOver(int depth, int only = -1);
  // BeginRecord without the upkeep a save does first (PrepareRecordForSave,
  // which the text form's lines do not show): r stays as it is.
  void BeginRecordAsIs(TNVObj& r);
  // Bytes written since StartOver.
  int64_t Written() const { return FOut.Position(); }
  // BeginRecord of a record whose head line and property lines another
  // writer wrote already at the same depth (after StartOver): those lines.
  void BeginLines(std::string_view lines);

 private:
  void WriteRecord(TNVObj& r);
  void WriteChildren(TNVObj& r);
  // The property lines of a record whose values src gives (Ord, Float and
  // Text of a property, as the record's getters).
  template <class Src>
  void WriteProperties(const TPropList& list, const TNVObjDesc* desc, const Src& src);
  // One output line of the pieces (cut at the line limit) and CR LF.
  void PutLine(std::string_view a, std::string_view b = {}, std::string_view c = {}, std::string_view d = {});
  void PutDataLines(const uint8_t* p, size_t n);

  // The start of each property line ("<indent>Name=", cut at the line
  // limit) of a class at one depth, made once on a thread and kept for the
  // writers after (property lists and descriptors live as long as the
  // program).
  struct TLineHeads {
    const TPropList* List = nullptr;
    const TNVObjDesc* Desc = nullptr;
    size_t Indent = 0;
    std::vector<std::string> Heads;
    std::vector<size_t> NameLen;
    std::vector<bool> MultiLine;
  };
  const TLineHeads& HeadsFor(const TPropList& list, const TNVObjDesc* desc);
  void PutValueLine(const std::string& head, std::string_view value);

  // The texts of float values met lately on the thread (a value's text is
  // worked out once for the many records and files that hold it).
  std::string_view FloatText(double v);
  struct TFloatText {
    uint64_t Bits = 0;
    uint8_t Len = 0;  // 0: none
    char Text[31];
  };
  std::string FLongFloat;

  TNVOutBuffer FOut;
  bool FOnlyMarked;
  std::string FIndent;
  int FOnly = -1;                 // the one property written (StartOver), -1: all
  bool FInData = false;           // "Data begin" written for the open record
  uint8_t FCarry[36];             // bytes of a data line not yet complete
  size_t FCarryLen = 0;
};

}  // namespace nv
