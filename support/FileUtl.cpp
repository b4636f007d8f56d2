/*
 * Splits file names at their last delimiter and last dot, by text alone without asking the file
 * system, and renames files with a console message on failure. The extension functions all rely on
 * ExtensionPos, so they agree on what counts as an extension.
 */
#include "support/FileUtl.h"

#include <cstdio>

#include "platform/SysUtils.h"
#include "support/SafeText.h"
#include "support/TextUtl.h"

namespace nv {

static size_t LastDelimiter(const std::string& name) {
  size_t p = name.find_last_of("\\:/");
  return p;
}

size_t ExtensionPos(const std::string& name) {
  size_t d = LastDelimiter(name);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string::npos;
  // A dot in a folder name is no extension: "a.b/c" has none.
  if (d != std::string::npos && dot < d) return std::string::npos;
  return dot;
}

std::string UpperExtension(const std::string& name) {
  size_t p = ExtensionPos(name);
  if (p == std::string::npos) return std::string();
  std::string e = name.substr(p);
  // Only ASCII letters change, whatever the locale; other bytes stay as they are.
  for (char& c : e)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return e;
}

std::string ChangeFileExtension(const std::string& name, const std::string& extension) {
  size_t p = ExtensionPos(name);
  // The extension is appended as given, so it must bring its own dot.
  return (p == std::string::npos ? name : name.substr(0, p)) + extension;
}

std::string ExtractFileName(const std::string& name) {
  size_t d = LastDelimiter(name);
  return d == std::string::npos ? name : name.substr(d + 1);
}

bool RenameFileReport(const std::string& oldName, const std::string& newName) {
  int err = 0;
  if (RenameFile(oldName, newName, err)) return true;
  std::string line =
      SafeText("Error renaming file " + oldName + " to " + newName + " ErID:" + IntToText(err), TTextFrom::Bytes) + "\n";
  std::fwrite(line.data(), 1, line.size(), ConsoleOut());
  std::fflush(ConsoleOut());
  return false;
}

}  // namespace nv
