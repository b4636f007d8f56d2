#include "nvf/CheckFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "nvf/Common.h"
#include "records/desc/NVObjDesc.h"
#include "records/desc/NVSaveRules.h"
#include "records/io/NVAscCarry.h"
#include "records/io/NVAscReader.h"
#include "records/io/NVAscWriter.h"
#include "records/io/NVSaveChanges.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/tables/NVTables.h"
#include "support/LittleEndian.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nvtool {

using namespace nv;

namespace {

TErrorPlace PlaceOf(const std::string& file, int64_t offset, const std::string& recordPath) {
  TErrorPlace p;
  p.File = file;
  p.Offset = offset;
  p.RecordPath = recordPath;
  return p;
}

// Texts from the file (names, keys) may hold any byte: a message stays one
// line of UTF-8 without control characters.
std::string OneLine(const std::string& s) { return SafeText(s, TTextFrom::Mixed); }

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A record type as the file gives it, printable whatever its bytes are.
std::string TypeText(TRecID id) { return SafeText(RecIDToStr(id)); }

// ---- what the loader read ------------------------------------------------------------

// Bytes of r's block that the loader took: the header and the fields it
// read (the StoredLen it leaves in the record), then the data part. Holds
// until a save recomputes the stored lengths.
int64_t ReadLength(TNVObj& r) {
  int64_t n = r.GetStoredLenField();
  switch (r.GetDataKind()) {
    case TDataKind::Raw: n += r.CalcDataLen(); break;
    case TDataKind::Children:
      for (TNVObj* c : r.Children()) n += ReadLength(*c);
      break;
    case TDataKind::None: break;
  }
  return n;
}

// ---- values the ASC form cannot carry ----------------------------------------------------

// The finding kind of each value the text form loses.
const char* LossKindName(TAscLoss k) {
  switch (k) {
    case TAscLoss::FloatDigits: return "asc-float-digits";
    case TAscLoss::LineBreak: return "asc-line-break";
    case TAscLoss::LineEnds: return "asc-line-ends";
    case TAscLoss::BlockKeyword: return "asc-block-keyword";
    case TAscLoss::LineLength: return "asc-line-length";
    case TAscLoss::TrailingBreak: return "asc-trailing-break";
    case TAscLoss::DataLen: return "asc-data-len";
    case TAscLoss::HeaderFlags: return "asc-header-flags";
    case TAscLoss::Value: return "asc-value";
    case TAscLoss::NotStored: break;
  }
  return "not-stored";
}

// Gathers the values of one kind, record type and field into one finding:
// how many there are, and the first one's place and example.
class TValueFindings {
 public:
  explicit TValueFindings(const std::string& file) : FFile(file) {}

  // Counts one value; example gives the detail of the first one only.
  // index is the field's property index, -1 for the record as a whole or
  // for the header word named by word. Keyed by numbers: no text is built
  // for the values after the first.
  void Add(const TAscLossAt& loss) {
    const TAscLoss kind = loss.Kind;
    const int index = loss.Prop;
    auto key = std::make_tuple(static_cast<int>(kind), loss.Type, index);
    auto it = FIndex.find(key);
    if (it != FIndex.end()) {
      ++FGroups[it->second].Count;
      return;
    }
    FIndex.emplace(key, FGroups.size());
    TGroup g;
    g.Kind = kind;
    g.Type = TypeText(loss.Type);
    g.Field = loss.FieldName();
    g.Secret = loss.Secret();
    g.Example = loss.Detail();
    g.Path = loss.Path();
    FGroups.push_back(std::move(g));
  }

  void AppendTo(std::vector<TCheckFinding>& out) const {
    for (const TGroup& g : FGroups) {
      TCheckFinding f;
      f.Kind = LossKindName(g.Kind);
      f.Place = PlaceOf(FFile, -1, g.Path);
      f.Field = g.Field;
      f.Count = g.Count;
      f.Message = OneLine(MessageOf(g));
      out.push_back(std::move(f));
    }
  }

 private:
  struct TGroup {
    TAscLoss Kind;
    std::string Type, Field, Example, Path;
    bool Secret = false;
    int64_t Count = 1;
  };

  static std::string MessageOf(const TGroup& g) {
    std::string what = g.Type + " " + g.Field + ": ";
    std::string eg = g.Example.empty() || g.Secret ? std::string() : " (first: " + g.Example + ")";
    switch (g.Kind) {
      case TAscLoss::FloatDigits:
        return what + Plural(g.Count, "value does", "values do") +
               " not come back from the 4 significant digits of the ASC form" + eg;
      case TAscLoss::LineBreak:
        return what + Plural(g.Count, "text holds", "texts hold") +
               " a line break, which ends its line in the ASC form (single-line field)";
      case TAscLoss::LineEnds:
        return what + Plural(g.Count, "text has", "texts have") +
               " a lone LF or CR, which the ASC form gives back as CR LF (LF) or drops (CR)";
      case TAscLoss::BlockKeyword:
        return what + Plural(g.Count, "text has", "texts have") +
               " a line that the ASC reader takes for a block line (\" begin\" in it, or \"end\" alone)" + eg;
      case TAscLoss::LineLength:
        return what + Plural(g.Count, "value makes", "values make") + " an ASC line longer than " +
               std::to_string(kAscLineMax) + " characters, which the form cuts" + eg;
      case TAscLoss::TrailingBreak:
        return what + Plural(g.Count, "multi-line text ends", "multi-line texts end") +
               " in a line break, which the ASC form drops";
      case TAscLoss::DataLen:
        return g.Type + ": " + Plural(g.Count, "record without a data part has", "records without a data part have") +
               " a DataLen in the header" + eg +
               "; the binary save keeps it, the ASC form does not carry it and gives back 0";
      case TAscLoss::HeaderFlags:
        return g.Type + ": " + Plural(g.Count, "record has", "records have") + " header flags other than a new record's" +
               eg + "; the ASC form holds the class's own Flags field in their place and gives back a new record's";
      case TAscLoss::Value:
        return what + Plural(g.Count, "value is", "values are") + " read back otherwise from the ASC form" + eg;
      case TAscLoss::NotStored:
        return g.Type + ": " + Plural(g.Count, "record carries", "records carry") +
               " ofNotStored; no save writes " + (g.Count == 1 ? "it" : "them") + ", nor what is below";
    }
    return what;
  }

  std::string FFile;
  std::map<std::tuple<int, TRecID, int>, size_t> FIndex;
  std::vector<TGroup> FGroups;
};

// ---- the checks of one file ----------------------------------------------------------

void AddLoadError(TCheckResult& r, const std::string& path, const std::exception_ptr& error) {
  TCheckFinding f;
  f.Kind = "load-error";
  f.Failure = true;
  try {
    std::rethrow_exception(error);
  } catch (const EJsonError& e) {
    // Its message names the place already.
    f.Message = e.Message();
    f.Place.File = e.Place().File.empty() ? path : e.Place().File;
  } catch (const Exception& e) {
    f.Message = ExceptionMessage(e);
    f.Place = e.Place();
    if (f.Place.File.empty()) f.Place.File = path;
  } catch (const std::bad_alloc&) {
    f.Message = "out of memory";
    f.Place.File = path;
  } catch (const std::filesystem::filesystem_error& e) {
    f.Message = e.code().message();
    f.Place.File = path;
  } catch (const std::exception& e) {
    f.Message = e.what();
    f.Place.File = path;
  } catch (...) {
    f.Message = "unknown error";
    f.Place.File = path;
  }
  f.Message = OneLine(f.Message);
  r.Findings.push_back(std::move(f));
}

// Bytes after the last record that the loader ignores.
void CheckTrailing(TStream& file, int64_t stop, int64_t size, const std::string& path, TCheckResult& r) {
  if (stop >= size) return;
  TCheckFinding f;
  f.Kind = "trailing-bytes";
  f.Place = PlaceOf(path, stop, std::string());
  f.Count = size - stop;
  f.Message = Plural(size - stop, "byte", "bytes") + " after the last record, which the loader ignores";
  if (size - stop < 8) {
    f.Message += " (fewer than a block's first 8)";
  } else {
    std::string head(8, '\0');
    file.SetPosition(stop);
    file.ReadBuffer(head.data(), 8);
    f.Message += " (a block with identifier 0 stops it: " + BytesText(head) + ")";
  }
  r.Findings.push_back(std::move(f));
}

// A file without any record: empty, or bytes that are no record at all.
// Nothing in it can be used, so the file fails.
bool CheckHasRecords(TNVObj& root, int64_t size, const std::string& path, TCheckResult& r) {
  if (root.GetChildCount() > 0) return true;
  TCheckFinding f;
  f.Kind = "no-records";
  f.Failure = true;
  f.Place.File = path;
  f.Count = size;
  f.Message = NoRecordsMessage(size);
  r.Findings.push_back(std::move(f));
  return false;
}

// Every change that the library's binary save makes to the file, each with
// its place and the save's own reason.
void CheckSave(TNVFObj& root, TStream& file, int64_t stop, const TRecordOffsets& offsets, const std::string& path,
               TCheckResult& r) {
  std::vector<TSaveChange> changes;
  try {
    changes = SaveChanges(root, file, stop, offsets);
  } catch (const Exception& e) {
    TCheckFinding f;
    f.Kind = "save-error";
    f.Message = OneLine("the library's binary save fails: " + e.Message());
    f.Place = e.Place();
    f.Place.File = path;
    r.Findings.push_back(std::move(f));
    return;
  }
  for (const TSaveChange& c : changes) {
    TCheckFinding f;
    f.Kind = "save-differs";
    f.Field = SaveChangeField(c);
    f.Message = OneLine("the library's binary save differs from the file here: " + SaveChangeText(c));
    f.Place = PlaceOf(path, c.Offset, RecordPathText(*c.Rec));
    r.Findings.push_back(std::move(f));
  }
}

void CheckBinary(const std::string& path, TCheckResult& r) {
  auto root = TNVFObj::Create(nullptr);
  root->SetFileName(path);
  std::unique_ptr<TFileStream> file;
  TRecordOffsets offsets;
  try {
    file = std::make_unique<TFileStream>(path, fmOpenRead);
    LoadTreeNotingOffsets(*root, *file, offsets);
  } catch (...) {
    AddLoadError(r, path, std::current_exception());
    return;
  }
  r.Loaded = true;
  int64_t size = file->GetSize();
  if (!CheckHasRecords(*root, size, path, r)) return;
  // Where the loader stopped: the top-level blocks it read, one after the other.
  int64_t stop = 0;
  for (TNVObj* c : root->Children()) stop += ReadLength(*c);
  stop = std::min(stop, size);

  TValueFindings values(path);
  ForEachAscLoss(*root, *TNVFObj::Create(nullptr), [&](const TAscLossAt& loss) { values.Add(loss); });

  CheckTrailing(*file, stop, size, path, r);
  CheckSave(*root, *file, stop, offsets, path, r);
  values.AppendTo(r.Findings);
}

// An ASC file read as the loader reads it, with a note of every value that
// the reader stores other than as written.
std::unique_ptr<TNVFObj> LoadAscNoting(const std::string& path, std::vector<TAscValueNote>& notes) {
  std::unique_ptr<TNVFObj> root = TNVFObj::Create(nullptr);
  root->SetFileName(path);
  try {
    TFileStream in(path, fmOpenRead);
    {
      TUpdateBracket bracket(root.get());
      TNVAscReader reader(in);
      reader.SetNotes(&notes);
      reader.ReadBlocks(*root);
    }
    root->SetModified(false);
  } catch (Exception& e) {
    if (e.Place().File.empty()) e.Place().File = path;
    throw;
  }
  return root;
}

void CheckOther(const std::string& path, TCheckResult& r) {
  std::unique_ptr<TNVFObj> root;
  std::vector<TAscValueNote> notes;
  std::vector<std::string> warnings;
  try {
    if (FormOfFileName(path) == TNVForm::Asc) {
      root = LoadAscNoting(path, notes);
    } else {
      root = TNVFObj::Create(nullptr);
      LoadJsonFile(*root, path, &warnings);
    }
  } catch (...) {
    AddLoadError(r, path, std::current_exception());
    return;
  }
  r.Loaded = true;
  for (TAscValueNote& n : notes) {
    TCheckFinding f;
    f.Kind = "asc-value-read";
    f.Field = n.Field;
    f.Place = std::move(n.Place);
    f.Place.File = path;
    f.Message = OneLine(n.Message);
    r.Findings.push_back(std::move(f));
  }
  for (const std::string& w : warnings) {
    TCheckFinding f;
    f.Kind = "json-time-text";
    f.Place.File = path;
    f.Message = OneLine(w);
    r.Findings.push_back(std::move(f));
  }
  if (!CheckHasRecords(*root, r.Bytes, path, r)) return;
  TValueFindings values(path);
  ForEachAscLoss(*root, *TNVFObj::Create(nullptr), [&](const TAscLossAt& loss) { values.Add(loss); });
  values.AppendTo(r.Findings);
}

}  // namespace

TCheckResult CheckFile(const std::string& path) {
  TCheckResult r;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  r.Bytes = ec ? 0 : static_cast<int64_t>(size);
  try {
    if (FormOfFileName(path) == TNVForm::Binary)
      CheckBinary(path, r);
    else
      CheckOther(path, r);
  } catch (...) {
    // A fault met after loading (reading the file again, out of memory):
    // reported, never thrown.
    TCheckResult partial;
    AddLoadError(partial, path, std::current_exception());
    TCheckFinding f = partial.Findings.front();
    f.Kind = "check-error";
    f.Failure = !r.Loaded;
    f.Message = "the check could not finish: " + f.Message;
    r.Findings.push_back(std::move(f));
  }
  return r;
}

}  // namespace nvtool
