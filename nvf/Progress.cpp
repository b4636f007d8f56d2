#include "nvf/Progress.h"

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace nvtool {

namespace {

std::string Printf(const char* format, double a, double b = 0, double c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

}  // namespace

std::string FormatCount(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return n < 0 ? "-" + text : text;
}

std::string FormatBytes(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (v >= 1024 && unit < 3) {
    v /= 1024;
    ++unit;
  }
  return Printf(v < 10 ? "%.2f " : v < 100 ? "%.1f " : "%.0f ", v) + kUnits[unit];
}

std::string FormatDuration(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 10) return Printf("%.2f s", seconds);
  if (seconds < 60) return Printf("%.1f s", seconds);
  auto whole = static_cast<long long>(std::llround(seconds));
  long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  if (h > 0) return Printf("%.0f:%02.0f:%02.0f", static_cast<double>(h), static_cast<double>(m), static_cast<double>(s));
  return Printf("%.0f:%02.0f", static_cast<double>(m), static_cast<double>(s));
}

std::string ProgressText(int64_t filesDone, int64_t files, int64_t bytesDone, int64_t bytes, double seconds) {
  constexpr int kWidth = 20;
  // The share done by bytes, or by files when the files hold no bytes.
  double share = bytes > 0 ? static_cast<double>(bytesDone) / static_cast<double>(bytes)
                 : files > 0 ? static_cast<double>(filesDone) / static_cast<double>(files)
                             : 1;
  share = std::clamp(share, 0.0, 1.0);
  int filled = static_cast<int>(share * kWidth);
  std::string text = "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
  text += std::to_string(filesDone) + "/" + std::to_string(files) + " files, " + FormatBytes(bytesDone);
  if (seconds > 0.05 && bytesDone > 0) {
    text += ", " + FormatBytes(static_cast<int64_t>(static_cast<double>(bytesDone) / seconds)) + "/s";
    if (share > 0 && share < 1) text += ", " + FormatDuration(seconds * (1 - share) / share) + " left";
  }
  return text;
}

TProgress::TProgress(std::FILE* err, int64_t files, int64_t bytes)
    : TProgress(err, files, bytes, ::isatty(::fileno(err)) == 1) {}

TProgress::TProgress(std::FILE* err, int64_t files, int64_t bytes, bool show)
    : FErr(err), FShow(show), FFiles(files), FBytes(bytes), FStart(std::chrono::steady_clock::now()) {}

TProgress::~TProgress() { Finish(); }

double TProgress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
}

void TProgress::Done(int64_t bytes) {
  std::lock_guard<std::mutex> lock(FLock);
  ++FFilesDone;
  FBytesDone += bytes;
  if (!FShow) return;
  auto now = std::chrono::steady_clock::now();
  if (FDrawn && now - FLastDraw < std::chrono::milliseconds(100) && FFilesDone < FFiles) return;
  Draw();
  FLastDraw = now;
}

int TProgress::Print(std::FILE* f, const std::string& line) {
  std::lock_guard<std::mutex> lock(FLock);
  Clear();
  errno = 0;
  if (std::fprintf(f, "%s\n", line.c_str()) < 0 || std::fflush(f) != 0) return errno ? errno : EIO;
  return 0;
}

void TProgress::Finish() {
  std::lock_guard<std::mutex> lock(FLock);
  Clear();
  FShow = false;
}

void TProgress::Clear() {
  if (!FDrawn) return;
  std::fputs("\r\033[K", FErr);
  std::fflush(FErr);
  FDrawn = false;
}

void TProgress::Draw() {
  std::string text = ProgressText(FFilesDone, FFiles, FBytesDone, FBytes, Seconds());
  std::fprintf(FErr, "\r%s\033[K", text.c_str());
  std::fflush(FErr);
  FDrawn = true;
}

}  // namespace nvtool
