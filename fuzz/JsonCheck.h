// The properties of the JSON form that the fuzz target fuzz_json and the
// tests check on every input.
#pragma once

#include <simdjson.h>

#include <memory>
#include <string>

#include "fuzz/FuzzUtil.h"
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"
#include "records/json/NVJsonSyntax.h"

namespace nvfuzz {

inline std::string SaveJsonToMemory(nv::TNVObj& root) {
  nv::TMemoryStream out;
  nv::SaveJson(root, out);
  return out.ToString();
}

inline std::unique_ptr<nv::TNVFObj> LoadJsonFromMemory(const std::string& text) {
  std::unique_ptr<nv::TNVFObj> f = nv::TNVFObj::Create(nullptr);
  nv::LoadJson(*f, text);
  return f;
}

namespace json_detail {

// Runs step; false when it failed with one of the program's own errors, a
// fault (in r) for any other error.
template <class F>
bool Run(F step, TCheck& r, const char* what) {
  try {
    step();
    return true;
  } catch (const nv::Exception&) {
    return false;
  } catch (...) {
    r.Fault = std::string(what) + ": foreign error " + Describe(std::current_exception());
    return false;
  }
}

// A JSON text that the system wrote: it reads back, and the records read
// give the binary b and the JSON text j again.
inline void CheckWrittenJson(const std::string& j, const std::string& b, TCheck& r, const char* step) {
  std::unique_ptr<nv::TNVFObj> g;
  try {
    g = LoadJsonFromMemory(j);
  } catch (...) {
    r.Fault = std::string(step) + ": the written JSON does not read back: " + Describe(std::current_exception());
    return;
  }
  std::string j2, b2;
  if (!Run([&] { j2 = SaveJsonToMemory(*g); b2 = SaveToMemory(*g, false); }, r, step)) {
    if (r.Fault.empty()) r.Fault = std::string(step) + ": the records read from written JSON do not save";
    return;
  }
  if (j2 != j) r.Fault = std::string(step) + ": writing the JSON read back changes it";
  else if (b2 != b) r.Fault = std::string(step) + ": the JSON read back saves to other bytes";
}

// nvf import record by record gives what reading the whole document and
// the save in form give (binary, or text as nvf convert --to asc writes it):
// the same bytes, or the same error.
inline void CheckImport(const std::string& text, TCheck& r, nv::TNVForm form = nv::TNVForm::Binary) {
  auto attempt = [&](auto step, std::string& error) {
    try {
      step();
    } catch (const nv::Exception& e) {
      error = std::string(e.ClassName()) + ": " + e.Message();
    } catch (...) {
      r.Fault = "import: foreign error " + Describe(std::current_exception());
    }
  };
  std::string whole, wholeError, streamed, streamedError;
  std::unique_ptr<nv::TNVFObj> f = nv::TNVFObj::Create(nullptr);
  attempt([&] {
    nv::LoadJson(*f, text);
    nv::TMemoryStream out;
    nv::SaveTree(*f, out, form);
    whole = out.ToString();
  }, wholeError);
  std::unique_ptr<nv::TNVFObj> g = nv::TNVFObj::Create(nullptr);
  attempt([&] {
    nv::TMemoryStream in, out;
    in.LoadFromString(text);
    nv::ImportJson(*g, in, out, nullptr, nullptr, form);
    streamed = out.ToString();
  }, streamedError);
  if (!r.Fault.empty()) return;
  const std::string to = std::string(" (to ") + nv::FormName(form) + ")";
  if (streamedError != wholeError)
    r.Fault = "import record by record fails with \"" + streamedError + "\", the whole document with \"" + wholeError + "\"" + to;
  else if (streamed != whole)
    r.Fault = "import record by record gives other bytes than the whole document" + to;
}

// nvf export record by record gives what loading the tree and writing its
// JSON give: the same document, or the same error at the same place.
inline void CheckExport(const std::string& bytes, TCheck& r, nv::TNVForm form = nv::TNVForm::Binary) {
  auto attempt = [&](auto step, std::string& error) {
    try {
      step();
    } catch (const nv::Exception& e) {
      error = std::string(e.ClassName()) + ": " + e.Message() + " @ " + e.Place().Text();
    } catch (...) {
      r.Fault = "export: foreign error " + Describe(std::current_exception());
    }
  };
  for (nv::TJsonLayout layout : {nv::TJsonLayout::Indented, nv::TJsonLayout::Compact}) {
    std::string whole, wholeError, streamed, streamedError;
    std::unique_ptr<nv::TNVFObj> f = nv::TNVFObj::Create(nullptr);
    attempt([&] {
      nv::TMemoryStream in, out;
      in.LoadFromString(bytes);
      nv::LoadTree(*f, in, form);
      nv::SaveJson(*f, out, layout);
      whole = out.ToString();
    }, wholeError);
    std::unique_ptr<nv::TNVFObj> g = nv::TNVFObj::Create(nullptr);
    attempt([&] {
      nv::TMemoryStream in, out;
      in.LoadFromString(bytes);
      nv::ExportJson(*g, in, form, out, layout);
      streamed = out.ToString();
    }, streamedError);
    if (!r.Fault.empty()) return;
    if (streamedError != wholeError)
      r.Fault = "export record by record fails with \"" + streamedError + "\", the tree with \"" + wholeError + "\"";
    else if (streamed != whole)
      r.Fault = "export record by record gives another document than the tree";
    if (!r.Fault.empty()) return;
  }
}

// The syntax check gives the same fault at the same place from a text and
// from a stream, and agrees with simdjson's full parse on whether the text
// is JSON (but for numbers the parse cannot hold, which are JSON).
inline void CheckSyntax(const std::string& text, TCheck& r) {
  const int64_t skip = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  nv::TJsonSyntax whole = nv::CheckJsonSyntax(text, skip);
  nv::TMemoryStream in;
  in.LoadFromString(text);
  nv::TJsonSyntax streamed = nv::CheckJsonSyntax(in, 0, skip);
  if (whole.What != streamed.What || whole.At != streamed.At || whole.Pointer != streamed.Pointer ||
      whole.Plain != streamed.Plain) {
    r.Fault = "syntax check: the text gives \"" + whole.What + "\" at " + std::to_string(whole.At) +
              ", the stream \"" + streamed.What + "\" at " + std::to_string(streamed.At);
    return;
  }
  simdjson::dom::parser parser;
  simdjson::padded_string padded(text.data() + skip, text.size() - static_cast<size_t>(skip));
  simdjson::error_code e = parser.parse(padded).error();
  if (e == simdjson::SUCCESS && !whole.Ok())
    r.Fault = "syntax check: \"" + whole.What + "\" for a text simdjson parses";
  else if (e != simdjson::SUCCESS && e != simdjson::NUMBER_ERROR && whole.Ok())
    r.Fault = std::string("syntax check: no fault in a text simdjson refuses: ") + simdjson::error_message(e);
}

}  // namespace json_detail

// JSON input: the syntax check agrees with itself and simdjson
// (CheckSyntax); reading it ends in success or one of the program's own errors,
// and nvf import's record by record reading ends in the same (CheckImport),
// into the binary form and into the text form.
// When it reads and saves, its JSON J1 and binary B1 are a fixed point: J1
// reads back and writes J1 and B1 again; and B1 loaded and written as JSON
// reads back to B1 (NVF -> JSON -> NVF).
inline TCheck CheckJson(const std::string& text) {
  TCheck r;
  json_detail::CheckSyntax(text, r);
  if (!r.Fault.empty()) return r;
  for (nv::TNVForm form : {nv::TNVForm::Binary, nv::TNVForm::Asc}) {
    json_detail::CheckImport(text, r, form);
    if (!r.Fault.empty()) return r;
  }
  std::unique_ptr<nv::TNVFObj> f;
  if (!json_detail::Run([&] { f = LoadJsonFromMemory(text); }, r, "JSON read")) return r;
  r.Loaded = true;
  std::string j1, b1;
  if (!json_detail::Run([&] { b1 = SaveToMemory(*f, false); j1 = SaveJsonToMemory(*f); }, r, "save")) return r;
  json_detail::CheckWrittenJson(j1, b1, r, "JSON fixed point");
  if (!r.Fault.empty()) return r;
  std::unique_ptr<nv::TNVFObj> h;
  std::string j3;
  if (!json_detail::Run([&] { h = LoadFromMemory(b1, false); j3 = SaveJsonToMemory(*h); }, r, "binary reload")) {
    if (r.Fault.empty()) r.Fault = "binary reload: the written binary does not load";
    return r;
  }
  json_detail::CheckWrittenJson(j3, b1, r, "NVF -> JSON -> NVF of the written binary");
  return r;
}

// Binary input: nvf export's record by record writing gives the tree's
// document or error (CheckExport); when it loads and saves to B1, its JSON
// reads back to records that save to B1 and write the same JSON.
inline TCheck CheckBinaryViaJson(const std::string& bytes) {
  TCheck r;
  json_detail::CheckExport(bytes, r);
  if (!r.Fault.empty()) return r;
  std::unique_ptr<nv::TNVFObj> f;
  std::string b1, j1;
  if (!json_detail::Run([&] { f = LoadFromMemory(bytes, false); }, r, "binary load")) return r;
  r.Loaded = true;
  if (!json_detail::Run([&] { b1 = SaveToMemory(*f, false); j1 = SaveJsonToMemory(*f); }, r, "save")) return r;
  json_detail::CheckWrittenJson(j1, b1, r, "NVF -> JSON -> NVF");
  return r;
}

// Text input: nvf export's record by record writing gives the tree's
// document or error.
inline TCheck CheckAscViaJson(const std::string& bytes) {
  TCheck r;
  json_detail::CheckExport(bytes, r, nv::TNVForm::Asc);
  return r;
}

}  // namespace nvfuzz
