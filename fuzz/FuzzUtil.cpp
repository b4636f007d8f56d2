#include "fuzz/FuzzUtil.h"

#include <functional>
#include <map>

#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "records/codec/PropUtl.h"
#include "records/core/NVObju.h"
#include "records/desc/NVObjDesc.h"
#include "records/io/NVAscCarry.h"
#include "records/io/NVConvert.h"
#include "records/tables/NVTables.h"

namespace nvfuzz {

using namespace nv;

void InitEnvironment() {
  SetDecimalSeparator('.');
  SetClock([] { return TLocalTime{2024, 3, 19, 10, 30, 0, 0}; });
}

std::unique_ptr<TNVFObj> LoadFromMemory(const std::string& bytes, bool text) {
  std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
  TMemoryStream in;
  in.LoadFromString(bytes);
  LoadTree(*file, in, text ? TNVForm::Asc : TNVForm::Binary);
  return file;
}

std::string SaveToMemory(TNVFObj& file, bool text) {
  TMemoryStream out;
  SaveTree(file, out, text ? TNVForm::Asc : TNVForm::Binary);
  return out.ToString();
}

std::string Convert(const std::string& bytes, bool textIn, bool textOut) {
  std::unique_ptr<TNVFObj> file = LoadFromMemory(bytes, textIn);
  return SaveToMemory(*file, textOut);
}

bool IsOwnError(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const ENVObj&) {
    return true;
  } catch (const EStreamError&) {
    return true;
  } catch (const EConvertError&) {
    return true;
  } catch (const EComponentError&) {
    return true;
  } catch (const EUnsupportedTypeKind&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string Describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const Exception& x) {
    return std::string(x.ClassName()) + ": " + x.Message();
  } catch (const std::exception& x) {
    return std::string("std::exception: ") + x.what();
  } catch (...) {
    return "unknown exception";
  }
}

namespace {

// Runs one load+save; false when the load or save failed with one of the
// system's errors, a fault for any other error.
bool TryConvert(const std::string& in, bool textIn, bool textOut, std::string& out, std::string& fault,
                const char* step) {
  try {
    out = Convert(in, textIn, textOut);
    return true;
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    if (!IsOwnError(e)) fault = std::string(step) + ": foreign error " + Describe(e);
    return false;
  }
}

// A binary that the system wrote loads and saves to the same bytes.
void CheckWrittenBinary(const std::string& b1, TCheck& r, const char* step) {
  std::string b2;
  if (!TryConvert(b1, false, false, b2, r.Fault, step)) {
    if (r.Fault.empty()) r.Fault = std::string(step) + ": the written binary does not load";
    return;
  }
  if (b2 != b1) r.Fault = std::string(step) + ": saving the written binary again changes it";
}

bool HasBlockKeyword(const std::string& line) {
  size_t a = line.find_first_not_of(" \t");
  return line.find(" begin") != std::string::npos ||
         (a != std::string::npos && line.compare(a, std::string::npos, "end") == 0);
}

}  // namespace

bool IsMultiLineField(TNVObj& r, int index) {
  const TNVField* f = r.Field(index);
  return f && f->MultiLine();
}

bool TextReadsBack(TNVObj& r) {
  const TPropList& props = r.GetPropList();
  std::string value;
  for (int i = 0; i < props.Count(); ++i) {
    if (props[i].Kind() != TValueKind::Text) continue;
    if (!GetPropText(r, i, value)) continue;
    bool multi = IsMultiLineField(r, i);
    if (!multi && value.find_first_of("\r\n") != std::string::npos) return false;
    // The writer writes no line for a final line break, the reader turns each
    // blank continuation line into one: one trailing break goes per pass.
    if (multi && !value.empty() && (value.back() == '\r' || value.back() == '\n')) return false;
    size_t at = 0;
    while (at <= value.size()) {
      size_t end = value.find('\n', at);
      std::string line = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (HasBlockKeyword(line)) return false;
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  for (TNVObj* c : r.Children())
    if (!TextReadsBack(*c)) return false;
  return true;
}

TCheck CheckBinary(const std::string& bytes) {
  TCheck r;
  std::string b1;
  if (!TryConvert(bytes, false, false, b1, r.Fault, "binary load+save")) return r;
  r.Loaded = true;
  CheckWrittenBinary(b1, r, "binary reload");
  return r;
}

TCheck CheckAsc(const std::string& bytes) {
  TCheck r;
  std::string t1, t2;
  bool readsBack = false;
  try {
    std::unique_ptr<TNVFObj> f = LoadFromMemory(bytes, true);
    readsBack = TextReadsBack(*f);
    t1 = SaveToMemory(*f, true);
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    if (!IsOwnError(e)) r.Fault = "ASC load+write: foreign error " + Describe(e);
    return r;
  }
  r.Loaded = true;
  // The writer does not guard texts that its reader takes otherwise.
  if (!readsBack) return r;
  if (!TryConvert(t1, true, true, t2, r.Fault, "ASC reload")) return r;
  if (t2 != t1) r.Fault = "ASC reload: writing the written text again changes it";
  return r;
}

namespace {

// The tree's conversion of bytes: its output, or its error as Describe
// gives it, with its place.
struct TOutcome {
  bool Ok = false;
  std::string Text;
};

template <class F>
TOutcome Outcome(F convert) {
  TOutcome o;
  try {
    o.Text = convert();
    o.Ok = true;
  } catch (const Exception& e) {
    o.Text = Describe(std::current_exception()) + " @ " + e.Place().Text();
  } catch (...) {
    o.Text = Describe(std::current_exception());
  }
  return o;
}

// Record by record gives the tree's bytes wherever it goes through and fails
// only where the tree fails, with the tree's error and place; Convert, which
// goes through the tree where record by record cannot, gives the tree's
// outcome in every case.
void CheckRecordByRecord(const std::string& bytes, bool textIn, bool textOut, TCheck& r, const char* step) {
  const TNVForm from = textIn ? TNVForm::Asc : TNVForm::Binary, to = textOut ? TNVForm::Asc : TNVForm::Binary;
  TOutcome tree = Outcome([&] { return nvfuzz::Convert(bytes, textIn, textOut); });
  bool followed = false;
  TOutcome direct = Outcome([&] {
    std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
    TMemoryStream in, out;
    in.LoadFromString(bytes);
    followed = ConvertRecordByRecord(*file, in, from, out, to);
    return out.ToString();
  });
  // (A write error gives way to the tree, which meets the reading errors
  // of the whole input first.)
  if (direct.Ok && followed && (!tree.Ok || direct.Text != tree.Text))
    r.Fault = std::string(step) + ": record by record differs from the tree";
  else if (!direct.Ok && tree.Ok)
    r.Fault = std::string(step) + ": record by record fails where the tree does not: " + direct.Text;
  else if (!direct.Ok && direct.Text != tree.Text)
    r.Fault = std::string(step) + ": record by record fails otherwise than the tree: " + direct.Text + " / " + tree.Text;
  if (!r.Fault.empty()) return;
  TOutcome both = Outcome([&] {
    std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
    TMemoryStream in, out;
    in.LoadFromString(bytes);
    nv::Convert(*file, in, from, out, to);
    return out.ToString();
  });
  if (both.Ok != tree.Ok || both.Text != tree.Text) r.Fault = std::string(step) + ": Convert differs from the tree";
  if (!r.Fault.empty() || to != TNVForm::Asc) return;
  // With the text form's check: the same bytes, and the tree's account.
  std::vector<std::string> noted, treeNoted;
  auto note = [](std::vector<std::string>& list) {
    return [&list](const TAscLossAt& l) {
      if (l.Kind != TAscLoss::NotStored) list.push_back(std::to_string(static_cast<int>(l.Kind)) + " " + l.Path() + " " + l.FieldName());
    };
  };
  TOutcome checked = Outcome([&] {
    std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr), scratch = TNVFObj::Create(nullptr);
    TAscCarryCheck check(*scratch, note(noted), [&] { noted.clear(); });
    TMemoryStream in, out;
    in.LoadFromString(bytes);
    nv::Convert(*file, in, from, out, to, &check);
    return out.ToString();
  });
  if (checked.Ok != tree.Ok || checked.Text != tree.Text) {
    r.Fault = std::string(step) + ": Convert with the text form's check differs from the tree";
    return;
  }
  if (!tree.Ok) return;
  TOutcome account = Outcome([&] {
    std::unique_ptr<TNVFObj> file = LoadFromMemory(bytes, textIn), scratch = TNVFObj::Create(nullptr);
    ForEachAscLoss(*file, *scratch, note(treeNoted));
    return std::string();
  });
  if (!account.Ok) r.Fault = std::string(step) + ": the text form's account of the tree fails: " + account.Text;
  else if (noted != treeNoted) r.Fault = std::string(step) + ": the text form's account record by record is not the tree's";
}

// The tables read record by record (ForEachTableRecordOfFile: through the
// tree where that cannot follow) give the rows of the loaded tree, in its
// order, and the number of records at its top, or the tree's error with its
// place.
void CheckTableRows(const std::string& bytes, bool textIn, TCheck& r, const char* step) {
  const TNVForm from = textIn ? TNVForm::Asc : TNVForm::Binary;
  using TTexts = std::map<std::string, std::string>;
  auto csv = [](TTexts& t) {
    return [&t](const TTableLayout& l, const TRowValues& v, const TRowPlace& place) {
      AppendCsvRowOf(t[l.Name], v, l, "f", place);
    };
  };
  auto text = [](const TTexts& t, int64_t top) {
    std::string s = "top " + std::to_string(top) + "\n";
    for (const auto& [name, rows] : t) s += name + "\n" + rows;
    return s;
  };
  const TOutcome tree = Outcome([&] {
    std::unique_ptr<TNVFObj> file = TNVFObj::Create(nullptr);
    TMemoryStream in;
    in.LoadFromString(bytes);
    LoadTree(*file, in, from);
    TTexts t;
    ForEachTableRecordRow(*file, csv(t));
    return text(t, file->GetChildCount());
  });
  const TOutcome direct = Outcome([&] {
    TMemoryStream in;
    in.LoadFromString(bytes);
    TTexts t;
    const int64_t top = ForEachTableRecordOfFile(
        [&](const std::function<void(TStream&)>& read) {
          in.SetPosition(0);
          read(in);
        },
        from, csv(t), [&] { t.clear(); });
    return text(t, top);
  });
  if (direct.Ok != tree.Ok || direct.Text != tree.Text)
    r.Fault = std::string(step) + ": the table rows read record by record differ from the tree's: " +
              direct.Text.substr(0, 200) + " / " + tree.Text.substr(0, 200);
}

}  // namespace

TCheck CheckConvert(const std::string& bytes) {
  TCheck r;
  CheckRecordByRecord(bytes, false, true, r, "NVF->ASC");
  if (r.Fault.empty()) CheckRecordByRecord(bytes, true, false, r, "ASC->NVF");
  if (r.Fault.empty()) CheckTableRows(bytes, false, r, "NVF tables");
  if (r.Fault.empty()) CheckTableRows(bytes, true, r, "ASC tables");
  if (!r.Fault.empty()) return r;
  std::string text, bin;
  // NVF -> ASC, and that text back to NVF when it loads.
  if (TryConvert(bytes, false, true, text, r.Fault, "NVF->ASC")) {
    r.Loaded = true;
    if (TryConvert(text, true, false, bin, r.Fault, "NVF->ASC->NVF")) CheckWrittenBinary(bin, r, "NVF->ASC->NVF reload");
  }
  if (!r.Fault.empty()) return r;
  // ASC -> NVF.
  if (TryConvert(bytes, true, false, bin, r.Fault, "ASC->NVF")) {
    r.Loaded = true;
    CheckWrittenBinary(bin, r, "ASC->NVF reload");
  }
  return r;
}

}  // namespace nvfuzz
