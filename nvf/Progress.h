// The progress line of a batch run on a terminal, and the figures of its
// summary: files done of all, bytes, rate and the time left, redrawn in
// place (\r) at most ten times a second; lines printed meanwhile go through
// it, so that the progress line is cleared before them.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace nvtool {

// "812", "2,006", "1,234,567"
std::string FormatCount(int64_t n);
// "812 B", "15.8 KiB", "2.3 MiB", "1.07 GiB"
std::string FormatBytes(int64_t bytes);
// "0.42 s", "12.3 s", "2:05", "1:02:03"
std::string FormatDuration(double seconds);
// The progress line's text, e.g.
// "[######..............] 3120/10000 files, 48.1 MiB, 16.0 MiB/s, 0:06 left"
std::string ProgressText(int64_t filesDone, int64_t files, int64_t bytesDone, int64_t bytes, double seconds);

// Thread-safe: every call takes the object's lock.
class TProgress {
 public:
  // Draws on err only when it is a terminal; show forces it either way.
  TProgress(std::FILE* err, int64_t files, int64_t bytes);
  TProgress(std::FILE* err, int64_t files, int64_t bytes, bool show);
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // One file done with its bytes; redraws when the last drawing is 100 ms
  // old, or when it was the last file.
  void Done(int64_t bytes);
  // Prints line and a line break on f, the progress line cleared first;
  // 0, or the system's error number when f refused it.
  int Print(std::FILE* f, const std::string& line);
  // Clears the progress line for good (before the summary).
  void Finish();
  // Seconds since the start.
  double Seconds() const;

 private:
  void Clear();
  void Draw();

  mutable std::mutex FLock;
  std::FILE* FErr;
  bool FShow;
  bool FDrawn = false;
  int64_t FFiles, FBytes;
  int64_t FFilesDone = 0, FBytesDone = 0;
  std::chrono::steady_clock::time_point FStart, FLastDraw;
};

}  // namespace nvtool
