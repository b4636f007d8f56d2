/*
 * Keeps one status line up to date on a terminal and formats its figures. Bytes travel from
 * TCountingStream through TFileProgress::ReadTo to TProgress::Add, and what is left of a file
 * arrives through Done when its TFileProgress is destroyed. The counters and the drawing state are
 * shared under FLock; the private Redraw, Draw and Clear expect their caller to hold it. Other
 * text for the same terminal should go through Print, which clears the line first. After Finish
 * the line is not drawn again.
 */
#include "nvf/Progress.h"

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include "platform/TempFiles.h"

namespace nvtool {

namespace {

std::string Printf(const char* format, double a, double b = 0, double c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

}  // namespace

// Shows about three significant digits: 16179 bytes are 15.799 KiB and read "15.8 KiB". Above TiB
// there is no further unit, so the number itself grows.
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
  // Written as a negation so that NaN becomes 0 too, not just negative values.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 10) return Printf("%.2f s", seconds);
  if (seconds < 60) return Printf("%.1f s", seconds);
  // Rounded before it is split, so 119.6 s becomes 120 and reads "2:00"; rounding the seconds
  // alone would give "1:60".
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
  // More bytes may be counted than were planned. Without the limit, filled could exceed kWidth and
  // the second string below would get a negative length.
  share = std::clamp(share, 0.0, 1.0);
  // Truncates, so the bar is full only at a share of 1: 0.999 gives 19 of 20 marks.
  int filled = static_cast<int>(share * kWidth);
  std::string text = "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
  text += std::to_string(filesDone) + "/" + std::to_string(files) + " files, " + FormatBytes(bytesDone);
  if (seconds > 0.05 && bytesDone > 0) {
    text += ", " + FormatBytes(static_cast<int64_t>(static_cast<double>(bytesDone) / seconds)) + "/s";
    // Assumes that the rate so far holds: 10 s for a share of 0.25 leaves 10 * 0.75 / 0.25, or
    // "30.0 s left".
    if (share > 0 && share < 1) text += ", " + FormatDuration(seconds * (1 - share) / share) + " left";
  }
  return text;
}

bool DrawsProgress(std::FILE* err, std::FILE* output) {
  return ::isatty(::fileno(err)) == 1 && !(output && ::isatty(::fileno(output)) == 1);
}

TProgress::TProgress(std::FILE* err, int64_t files, int64_t bytes)
    : TProgress(err, files, bytes, DrawsProgress(err)) {}

TProgress::TProgress(std::FILE* err, int64_t files, int64_t bytes, bool show)
    : FErr(err), FShow(show), FFiles(files), FBytes(bytes), FStart(std::chrono::steady_clock::now()) {}

TProgress::~TProgress() { Finish(); }

// Takes no lock: FStart does not change after construction, and Draw calls this while FLock, which
// is not recursive, is already held.
double TProgress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
}

// The count may be negative when a file was read beyond its planned size: 120 bytes read of 100
// planned arrive here as -20 and bring the total back to the plan.
void TProgress::Done(int64_t bytes) {
  std::lock_guard<std::mutex> lock(FLock);
  ++FFilesDone;
  FBytesDone += bytes;
  Redraw(FFilesDone >= FFiles);
}

void TProgress::Add(int64_t bytes) {
  std::lock_guard<std::mutex> lock(FLock);
  FBytesDone += bytes;
  Redraw(false);
}

bool TProgress::Shown() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FShow;
}

// Once the line was cleared FDrawn is false, so the next update draws it at once, without waiting
// for kInterval.
void TProgress::Redraw(bool force) {
  if (!FShow) return;
  auto now = std::chrono::steady_clock::now();
  if (FDrawn && !force && now - FLastDraw < kInterval) return;
  Draw();
  FLastDraw = now;
}

int TProgress::Print(std::FILE* f, const std::string& line) {
  std::lock_guard<std::mutex> lock(FLock);
  Clear();
  // Reset so that a failure that sets no errno is reported as EIO and not as an older error.
  errno = 0;
  if (std::fprintf(f, "%s\n", line.c_str()) < 0 || std::fflush(f) != 0) return errno ? errno : EIO;
  return 0;
}

// May be called repeatedly, as the destructor does after an explicit call: the second time nothing
// is drawn and Clear returns at once.
void TProgress::Finish() {
  std::lock_guard<std::mutex> lock(FLock);
  Clear();
  FShow = false;
}

namespace {

// What erases a drawn line: back to its start, clear to the end.
constexpr const char kErase[] = "\r\033[K";

}  // namespace

void TProgress::Clear() {
  if (!FDrawn) return;
  std::fputs(kErase, FErr);
  std::fflush(FErr);
  // Withdrawn only after the erasing has been flushed, so an interruption in between still cleans
  // the line.
  nv::SetInterruptText(-1, nullptr);
  FDrawn = false;
}

void TProgress::Draw() {
  std::string text = ProgressText(FFilesDone, FFiles, FBytesDone, FBytes, Seconds());
  // An interruption that ends the process leaves no half line behind (set
  // before the line shows).
  if (!FDrawn) nv::SetInterruptText(::fileno(FErr), kErase);
  // The new text overwrites the old from the left; the escape sequence after it removes the tail
  // of a longer predecessor.
  std::fprintf(FErr, "\r%s\033[K", text.c_str());
  std::fflush(FErr);
  FDrawn = true;
}

// Counts only beyond the furthest position so far, so a reader that seeks back and reads again
// adds nothing twice.
void TFileProgress::ReadTo(int64_t position) {
  if (position <= FCounted) return;
  FProgress.Add(position - FCounted);
  FCounted = position;
}

namespace {

// A source read through it tells its TFileProgress how far it got, every
// kStep bytes; a large read is made in pieces of kStep, so a document read
// in one call moves the line too.
class TCountingStream : public nv::TStream {
 public:
  TCountingStream(nv::TStream& in, TFileProgress& progress) : FIn(in), FProgress(progress) {}
  ~TCountingStream() override = default;

  // A request of 2.5 MiB is read as 1, 1 and 0.5 MiB. The first result of 0 or less ends the loop,
  // and the bytes read before it are returned.
  int64_t Read(void* buffer, int64_t count) override {
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      int64_t n = FIn.Read(out + done, std::min(count - done, kStep));
      if (n <= 0) break;
      done += n;
      Tell();
    }
    return done;
  }
  int64_t Write(const void* buffer, int64_t count) override { return FIn.Write(buffer, count); }
  int64_t Seek(int64_t offset, nv::TSeekOrigin origin) override { return FIn.Seek(offset, origin); }
  int64_t GetSize() override { return FIn.GetSize(); }
  void SetSize(int64_t newSize) override { FIn.SetSize(newSize); }
  bool ReadLine(std::string& line, size_t maxLen) override {
    bool read = FIn.ReadLine(line, maxLen);
    Tell();
    return read;
  }
  bool ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) override {
    bool read = FIn.ReadLineView(line, scratch, maxLen);
    Tell();
    return read;
  }

 private:
  static constexpr int64_t kStep = 1 << 20;
  // Passes the position on after an advance of at least kStep / 4, 256 KiB, which spares the lock
  // on short lines. A smaller tail is left for the destructor of TFileProgress.
  void Tell() {
    int64_t at = FIn.GetPosition();
    if (at - FTold < kStep / 4) return;
    FProgress.ReadTo(at);
    FTold = at;
  }
  nv::TStream& FIn;
  TFileProgress& FProgress;
  int64_t FTold = 0;
};

}  // namespace

// Decided once, here: without a progress, or with one that is not shown, readers get in directly.
// Both in and progress are held by reference and must outlive this object.
TSourceStream::TSourceStream(nv::TStream& in, TFileProgress* progress) : FIn(in) {
  if (progress && progress->Shown()) FCounting = std::make_unique<TCountingStream>(in, *progress);
}

TSourceStream::~TSourceStream() = default;

}  // namespace nvtool
