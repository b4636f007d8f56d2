#include "nvf/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdio.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "platform/SysUtils.h"
#include "platform/TempFiles.h"

namespace nvtool {

namespace {

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng(std::random_device{}() ^ static_cast<uint64_t>(::getpid()));
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 8; ++i) s += kChars[rng() % 36];
  return s;
}

}  // namespace

std::string OutputName(const std::string& source, const std::string& outDir, const std::string& ext) {
  std::filesystem::path p(source);
  p.replace_extension(ext);
  if (outDir.empty()) return p.string();
  return (std::filesystem::path(outDir) / p.filename()).string();
}

TOutputFile::TOutputFile(const std::string& dest, bool replace) : FDest(dest), FReplace(replace) {
  if (!replace && nv::PathExists(dest)) {
    EOutputExists e("already exists; use --force to replace it");
    e.Place().File = dest;
    throw e;
  }
  std::filesystem::path d(dest);
  std::string dir = d.parent_path().string();
  for (int attempt = 0;; ++attempt) {
    std::string name = "." + d.filename().string() + "." + RandomSuffix() + ".tmp";
    FTemp = dir.empty() ? name : dir + "/" + name;
    // Registered before it exists (several threads may be creating files),
    // so no interruption can leave it; the random name is nobody else's.
    FGuard.emplace(FTemp);
    try {
      FStream = std::make_unique<nv::TFileStream>(FTemp, nv::fmCreateNew);
      break;
    } catch (const nv::EFCreateError&) {
      FGuard.reset();
      if (!nv::PathExists(FTemp) || attempt >= 20) throw;
    }
  }
}

TOutputFile::~TOutputFile() {
  if (!FDone) {
    FStream.reset();
    ::unlink(FTemp.c_str());
  }
}

void TOutputFile::Commit() {
  FStream->Close();
  FStream.reset();
  // A replaced file keeps its permission bits.
  nv::CopyFileMode(FDest, FTemp);
  int rc;
  if (FReplace) {
    rc = std::rename(FTemp.c_str(), FDest.c_str());
  } else {
    // A file that appeared under the name meanwhile is never replaced.
    rc = ::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FDest.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without that rename: a hard link fails the same way.
      rc = ::link(FTemp.c_str(), FDest.c_str());
      if (rc == 0) ::unlink(FTemp.c_str());
    }
    if (rc != 0 && errno == EEXIST) {
      EOutputExists e("already exists; use --force to replace it");
      e.Place().File = FDest;
      throw e;
    }
  }
  if (rc != 0) {
    nv::EWriteError e(std::string("cannot rename the temporary file: ") + std::strerror(errno));
    e.Place().File = FDest;
    throw e;
  }
  FDone = true;
  FGuard.reset();
}

}  // namespace nvtool
