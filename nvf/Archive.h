// What nvf archive and nvf verify share: a data file of any form loaded from
// its bytes and saved back into them.
#pragma once

#include <string>

#include "nvf/Common.h"

namespace nvtool {

// Loads the bytes of a data file of that form (binary, ASC or JSON).
void LoadBytes(nv::TNVFObj& root, const std::string& bytes, TSourceForm form);
// The bytes of the file's save in that form.
std::string SavedBytes(nv::TNVFObj& root, TSourceForm form);

}  // namespace nvtool
