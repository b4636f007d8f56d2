// Loading and saving record trees in either file form, over any stream.
//
//   auto file = TNVFObj::Create(nullptr);
//   TMemoryStream in;  in.LoadFromString(bytes);
//   LoadTree(*file, in, TNVForm::Binary);
//
// Errors keep the record layer's and the stream layer's messages exactly;
// where the input was wrong is in Exception::Place(): the byte offset of the
// record block and the record path for binary input, the line for text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "support/SafeFile.h"

namespace nv {

// The form of a data file; every loader, saver, converter and program names
// a form by this.
enum class TNVForm : uint8_t {
  Binary,  // .NVF: record blocks of header, fields and data part
  Asc,     // .ASC: the text form, a block of lines per record
  Json,    // .json: the JSON document of records/json (when linked)
};

// The name of a form as the command options, the module and the archive
// give it ("nvf", "asc", "json"), and the extension of a file written in it
// (".NVF", ".ASC", ".json").
const char* FormName(TNVForm form);
const char* FormExtension(TNVForm form);
// The form FormName names; false for any other text.
bool FormNamed(std::string_view name, TNVForm& form);

// The form a file name stands for, by its extension with letter case
// ignored: ".ASC" text, ".JSON" the JSON form, anything else binary. The one
// rule of every loader and saver.
TNVForm FormOfFileName(const std::string& name);

// The form of bytes without a name (standard input, bytes in memory): the
// text form starts with a record's head line ("NVA begin"), JSON with "{"
// (each after a UTF-8 byte-order mark and blanks), anything else is binary.
TNVForm FormOfBytes(std::string_view bytes);

// The JSON form lives in a layer beside this one (records/json), which
// registers its reader and writer here when it is linked into the program;
// LoadTree and SaveTree then take TNVForm::Json, and LoadFromFile and
// SaveToFile a .json name (records/json/NVForms.cpp). Without it, a .json
// name is read and written as a binary file (the converter, which has only
// the two file forms, refuses a .json source before it gets here).
struct TNVFormCodec {
  void (*Load)(TNVObj& root, TStream& in) = nullptr;
  void (*Save)(TNVObj& root, TStream& out) = nullptr;
};
void RegisterJsonForm(const TNVFormCodec& codec);
bool JsonFormLinked();

// Empties root and reads record blocks from the stream's position into it
// until the stream ends (binary: or a block whose identifier is 0). The
// records read before an error stay in the tree. Clears the change marks.
void LoadTree(TNVObj& root, TStream& in, TNVForm form);

// Writes root's tree from the stream's position: the children of a file
// object (the stream then ends where they end), or the record itself with
// everything below it. Recomputes every stored length first. With
// onlyMarked, only children that carry ofMarked are written. The change
// marks stay as they are (SaveToFile clears them after a binary save).
void SaveTree(TNVObj& root, TStream& out, TNVForm form, bool onlyMarked = false);

// LoadTree from the named file (or root's FileName when name is empty; 4001
// when there is none), in the form FormOfFileName gives.
void LoadFromFile(TNVObj& root, const std::string& name);

// The form of a file by its first bytes where they tell it (the text form's
// head line or JSON's "{", as FormOfBytes reads them, or a binary record's
// identifier: one to four capitals or digits, zero bytes after), else by
// its name: a file whose extension lies is read in its own form, one that
// is broken from its first byte in the form its name gives.
TNVForm FormOfFileContent(const std::string& name, std::string_view head);

// The form LoadFromFileByContent reads a file in, from its first bytes as
// FormOfFileContent reads them (binary for JSON where that form is not
// linked); the stream is put back at its start.
TNVForm FormOfOpenFile(TStream& file, const std::string& name);

// LoadFromFile in the form FormOfFileContent gives. check, when given, is
// called before each read of the file (see TCheckedStream).
void LoadFromFileByContent(TNVObj& root, const std::string& name, const std::function<void()>& check = nullptr);

// A stream that passes every call to another, calling check first: work
// that reads or writes through it ends where check throws (a program asked
// to stop), and leaves what an error leaves (a safe file's temporary file
// removed, a tree loaded in part).
class TCheckedStream : public TStream {
 public:
  TCheckedStream(TStream& inner, std::function<void()> check) : FIn(inner), FCheck(std::move(check)) {}
  int64_t Read(void* buffer, int64_t count) override {
    FCheck();
    return FIn.Read(buffer, count);
  }
  int64_t Write(const void* buffer, int64_t count) override {
    FCheck();
    return FIn.Write(buffer, count);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FIn.Seek(offset, origin); }
  int64_t GetSize() override { return FIn.GetSize(); }
  void SetSize(int64_t newSize) override { FIn.SetSize(newSize); }
  bool ReadLine(std::string& line, size_t maxLen) override {
    FCheck();
    return FIn.ReadLine(line, maxLen);
  }
  bool ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) override {
    FCheck();
    return FIn.ReadLineView(line, scratch, maxLen);
  }

 private:
  TStream& FIn;
  std::function<void()> FCheck;
};

// A data file that holds no record: empty, or bytes that are no record at
// all. Nothing in it can be used, so the tools and the module fail such a
// file wherever they read one (nvf2asc converts it as it always has).
NV_EXCEPTION_CLASS(ENoRecords, Exception)
// "the file is empty: it holds no records", "it holds no records: its 6
// bytes are no record".
std::string NoRecordsMessage(int64_t size);
// Throws ENoRecords where root, loaded from size bytes, holds no record.
void RequireRecords(const TNVObj& root, int64_t size);

// SaveTree into a new temporary file beside the destination (NAME.TMP, or
// .TMP1, .TMP2 ... when that name is taken), then one atomic rename over the
// destination. A failed write removes the temporary file and leaves the
// destination as it was. Returns false when only the rename failed: the
// converted data then stays in the temporary file and a warning line was
// printed on the console. options choose another temporary name or the
// manners of open() (TSafeFileOptions::AsOpened). check, when given, is
// called before each write (see TCheckedStream): where it throws, the
// temporary file goes and the destination stays as it was.
bool SaveToFile(TNVObj& root, const std::string& name,
                const TSafeFileOptions& options = {.Replace = true, .Naming = TTempNaming::Numbered},
                const std::function<void()>& check = nullptr);

}  // namespace nv
