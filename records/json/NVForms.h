// The forms of a data file side by side: binary (.NVF), text (.ASC) and JSON
// (.json), each with its name, the extension of a file written in it, and
// how a tree is loaded from it and saved in it. Every place that loads or
// saves a form it was given goes through this table.
//
//   auto file = TNVFObj::Create(nullptr);
//   LoadBytes(*file, bytes, FormOfFileName(name));
//   std::string json = SavedBytes(*file, TNVForm::Json);
//
// This is the lowest layer that sees all three forms; it also makes the
// JSON form one of the forms of records/io (LoadTree, SaveTree, LoadFromFile
// and SaveToFile of TNVForm::Json), in every program that links this layer.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Classes.h"
#include "records/core/NVObju.h"
#include "records/io/NVTreeIO.h"

namespace nv {

struct TFormEntry {
  TNVForm Form;
  const char* Name;       // FormName: "nvf", "asc", "json"
  const char* Extension;  // FormExtension: ".NVF", ".ASC", ".json"
  // Empties root and reads the rest of in into it (LoadTree).
  void (*Load)(TNVObj& root, TStream& in);
  // Writes root's tree from out's position (SaveTree; JSON: indented).
  void (*Save)(TNVObj& root, TStream& out);
};

// Binary, text, JSON.
std::span<const TFormEntry> Forms();
const TFormEntry& FormEntry(TNVForm form);

// Empties root and loads bytes of the given form into it, read in place.
// Errors and places are those of the form's reader. check, where given, is
// called before each read (TCheckedStream).
void LoadBytes(TNVObj& root, std::string_view bytes, TNVForm form, const std::function<void()>& check = {});
// root's tree saved in the form, as bytes.
std::string SavedBytes(TNVObj& root, TNVForm form);

}  // namespace nv
