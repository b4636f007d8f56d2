#include "nvf/CheckFile.h"

#include <filesystem>
#include <new>

#include "nvf/Common.h"

namespace nvtool {

TCheckResult CheckFile(const std::string& path) {
  TCheckResult r;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  r.Bytes = ec ? 0 : static_cast<int64_t>(size);
  try {
    LoadSource(path);
    r.Loaded = true;
  } catch (const nv::Exception& e) {
    r.Findings.push_back({"load-error", e.Message(), e.Place(), true});
  } catch (const std::bad_alloc&) {
    r.Findings.push_back({"load-error", "out of memory", nv::TErrorPlace{}, true});
  }
  return r;
}

}  // namespace nvtool
