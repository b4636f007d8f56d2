/*
 * Chooses the form a record tree is read or written in, from the caller's word, a file's name or
 * its first bytes, and passes the work to that form's reader or writer. The file functions settle
 * name and form, open the file and call LoadTree or SaveTree, adding the file's name to errors.
 * The JSON form is reached through function pointers in static slots, so it must be registered
 * before use; until then a .json name counts as binary and a direct request for Json throws.
 */
#include "records/io/NVTreeIO.h"

#include <memory>

#include "records/io/NVAscReader.h"
#include "records/io/NVBinaryReader.h"
#include "records/io/NVFormCodecs.h"
#include "support/FileUtl.h"
#include "support/SafeFile.h"

namespace nv {

namespace {

struct TFormNames {
  TNVForm Form;
  const char* Name;
  const char* Extension;
};
// NamesOf falls back on the first row for a form not in the table, so Binary has to stay first.
constexpr TFormNames kFormNames[] = {
    {TNVForm::Binary, "nvf", ".NVF"},
    {TNVForm::Asc, "asc", ".ASC"},
    {TNVForm::Json, "json", ".json"},
};

const TFormNames& NamesOf(TNVForm form) {
  for (const TFormNames& n : kFormNames)
    if (n.Form == form) return n;
  return kFormNames[0];
}

}  // namespace

const char* FormName(TNVForm form) { return NamesOf(form).Name; }

const char* FormExtension(TNVForm form) { return NamesOf(form).Extension; }

bool FormNamed(std::string_view name, TNVForm& form) {
  for (const TFormNames& n : kFormNames)
    if (name == n.Name) {
      // form is written only on a match, which is exact in letter case; otherwise the caller's
      // value stays.
      form = n.Form;
      return true;
    }
  return false;
}

TNVForm FormOfFileName(const std::string& name) {
  std::string ext = UpperExtension(name);
  // Both extensions go through UpperExtension, since the table holds ".json" in small letters.
  for (TNVForm form : {TNVForm::Asc, TNVForm::Json})
    if (ext == UpperExtension(FormExtension(form))) return form;
  return TNVForm::Binary;
}

TNVForm FormOfBytes(std::string_view b) {
  size_t i = 0;
  if (b.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  if (i < b.size() && b[i] == '{') return TNVForm::Json;
  size_t j = i;
  while (j < b.size() && j - i < 4 && ((b[j] >= 'A' && b[j] <= 'Z') || (b[j] >= '0' && b[j] <= '9'))) ++j;
  // For "  NVA begin" i is 2 and j is 5, and the six characters from j match. A word of five
  // capitals fails, because j stops after four.
  if (j > i && b.substr(j, 6) == " begin") return TNVForm::Asc;
  return TNVForm::Binary;
}

namespace {

TNVFormCodec& JsonCodec() {
  // Built on first use, so registering from another file's static initializer works whatever the
  // order of initialization.
  static TNVFormCodec codec;
  return codec;
}

// The form a file of this name is read and written in by this program:
// a program without the JSON form takes a .json name for a binary file, as
// it always did.
TNVForm FileFormOf(const std::string& name) {
  TNVForm form = FormOfFileName(name);
  return form == TNVForm::Json && !JsonFormLinked() ? TNVForm::Binary : form;
}

[[noreturn]] void NoJsonForm() {
  throw EConvertError("the JSON form is not linked into this program");
}

}  // namespace

void RegisterJsonForm(const TNVFormCodec& codec) { JsonCodec() = codec; }

// Only Load is tested, but SaveTree relies on this answer before calling Save, so a codec must
// bring both.
bool JsonFormLinked() { return JsonCodec().Load != nullptr; }

void LoadTree(TNVObj& root, TStream& in, TNVForm form) {
  if (form == TNVForm::Json) {
    if (!JsonFormLinked()) NoJsonForm();
    // The codec does the whole load: the emptying and the clearing of the change mark below are
    // not run for Json.
    JsonCodec().Load(root, in);
    return;
  }
  root.ClearChildren();
  {
    TUpdateBracket bracket(&root);
    ReadBlocks(root, in, form);
  }
  root.SetModified(false);
}

static TJsonRecordReader& JsonReaderSlot() {
  static TJsonRecordReader read = nullptr;
  return read;
}

void RegisterJsonRecordReader(TJsonRecordReader read) { JsonReaderSlot() = read; }

// Null until a reader has been registered.
TJsonRecordReader JsonRecordReader() { return JsonReaderSlot(); }

void ReadBlocks(TNVObj& parent, TStream& in, TNVForm form, TNVRecordSink* sink) {
  if (form == TNVForm::Asc)
    TNVAscReader(in, sink).ReadBlocks(parent);
  else
    TNVBinaryReader(in, sink).ReadBlocks(parent);
}

void SaveTree(TNVObj& root, TStream& out, TNVForm form, bool onlyMarked) {
  if (form == TNVForm::Json) {
    if (!JsonFormLinked()) NoJsonForm();
    JsonCodec().Save(root, out);
    return;
  }
  // Must come before writing, because a block's header, with its lengths, precedes the fields and
  // data it measures.
  root.CalcStoredLen(true);
  WithWriter(out, form, onlyMarked, [&](auto& writer) { writer.Write(root); });
}

// The file an error was met in, unless it names one already.
template <class F>
static void InFile(const std::string& name, F body) {
  try {
    body();
  } catch (Exception& e) {
    // A name set further in is nearer to the error and is kept. Catching by reference and
    // rethrowing with a bare throw passes on the same exception, its type and the added name
    // included.
    if (e.Place().File.empty()) e.Place().File = name;
    throw;
  }
}

void LoadFromFile(TNVObj& root, const std::string& name) {
  if (!name.empty()) root.SetFileName(name);
  const std::string& fileName = root.GetFileName();
  if (fileName.empty()) root.RaiseError(nveNoFileName, "LoadFromFile");
  TNVForm form = FileFormOf(fileName);
  // The tree is emptied before the file is opened, so a failed open leaves root without children.
  root.ClearChildren();
  InFile(fileName, [&] {
    TFileStream file(fileName, fmOpenRead);
    LoadTree(root, file, form);
  });
}

TNVForm FormOfFileContent(const std::string& name, std::string_view head) {
  TNVForm said = FormOfBytes(head);
  if (said != TNVForm::Binary) return said;
  size_t n = 0;
  while (n < head.size() && n < 4 && ((head[n] >= 'A' && head[n] <= 'Z') || (head[n] >= '0' && head[n] <= '9'))) ++n;
  bool id = n > 0 && head.size() >= 4;
  // Bytes after the identifier must be zero up to the fourth: "NVA" and a zero byte pass, "NV A"
  // fails at the blank and is judged by its name. Four capitals pass with nothing left to test.
  for (size_t i = n; id && i < 4; ++i) id = head[i] == '\0';
  return id ? TNVForm::Binary : FormOfFileName(name);
}

TNVForm FormOfOpenFile(TStream& file, const std::string& name) {
  // Blanks before the first line or a "{" are few; 4 KiB holds them.
  std::string head(4096, '\0');
  // Read may return fewer bytes than asked; without the resize the zero filler would be taken for
  // file content.
  head.resize(static_cast<size_t>(file.Read(head.data(), static_cast<int64_t>(head.size()))));
  // LoadTree reads from the current position, so the bytes looked at here have to be given back.
  file.SetPosition(0);
  TNVForm form = FormOfFileContent(name, head);
  if (form == TNVForm::Json && !JsonFormLinked()) form = TNVForm::Binary;
  return form;
}

void LoadFromFileByContent(TNVObj& root, const std::string& name, const std::function<void()>& check) {
  if (!name.empty()) root.SetFileName(name);
  const std::string& fileName = root.GetFileName();
  if (fileName.empty()) root.RaiseError(nveNoFileName, "LoadFromFile");
  root.ClearChildren();
  InFile(fileName, [&] {
    TFileStream file(fileName, fmOpenRead);
    const TNVForm form = FormOfOpenFile(file, fileName);
    if (!check) return LoadTree(root, file, form);
    TCheckedStream checked(file, check);
    LoadTree(root, checked, form);
  });
}

std::string NoRecordsMessage(int64_t size) {
  if (size == 0) return "the file is empty: it holds no records";
  return "it holds no records: its " + std::to_string(size) + (size == 1 ? " byte is" : " bytes are") + " no record";
}

void RequireRecords(const TNVObj& root, int64_t size) {
  // Meant for a root already loaded; size only shapes the message and does not affect the test.
  if (root.GetChildCount() == 0) throw ENoRecords(NoRecordsMessage(size));
}

bool SaveToFile(TNVObj& root, const std::string& name, const TSafeFileOptions& options,
                const std::function<void()>& check) {
  if (!name.empty()) root.SetFileName(name);
  const std::string fileName = root.GetFileName();
  if (fileName.empty()) root.RaiseError(nveNoFileName, "SaveToFile");
  TNVForm form = FileFormOf(fileName);
  // SaveTree repeats this for Binary and Asc but hands Json on before reaching it. Done here, it
  // also runs before the temporary file exists.
  root.CalcStoredLen(true);
  bool renamed = false;
  InFile(fileName, [&] {
    TSafeFile out(fileName, options);
    if (check) {
      TCheckedStream checked(out.Stream(), check);
      SaveTree(root, checked, form);
    } else {
      SaveTree(root, out.Stream(), form);
    }
    // Closed before the commit, so an error in closing leaves the lambda before the rename is
    // tried.
    out.Close();
    // The binary file holds every record as it is now.
    if (form == TNVForm::Binary) root.SetModified(false);
    renamed = out.CommitOrKeep();
  });
  return renamed;
}

}  // namespace nv
