// File-name helpers of the file save.
#pragma once

#include <string>

namespace nv {

// Position of the extension's "." in the last path component, or npos. A path
// component ends at "\", ":" or "/".
size_t ExtensionPos(const std::string& name);
// Upper-cased extension with its ".", or empty.
std::string UpperExtension(const std::string& name);
std::string ChangeFileExtension(const std::string& name, const std::string& extension);
// Renames; on failure prints "Error renaming file ... ErID:n" and returns false.
bool RenameFileReport(const std::string& oldName, const std::string& newName);
// File name without directory part.
std::string ExtractFileName(const std::string& name);
// The longest file name the file systems here take, in bytes.
inline constexpr size_t kFileNameMax = 255;

}  // namespace nv
