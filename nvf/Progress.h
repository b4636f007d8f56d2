// The progress line of a run on a terminal, and the figures of its summary:
// files done of all, bytes read, rate and the time left, redrawn in place
// (\r) at most four times a second; lines printed meanwhile go through it,
// so that the progress line is cleared before them. The bytes move while a
// file is read (TFileProgress, TSourceStream), so one large file moves the
// line as many small ones do. The line is erased at the end, before a line
// printed through it, and when an interruption ends the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <memory>
#include <string>

#include "records/archive/NVArchiveExport.h"
#include "platform/Classes.h"

namespace nvtool {

// "812 B", "15.8 KiB", "2.3 MiB", "1.07 GiB"
std::string FormatBytes(int64_t bytes);
// "0.42 s", "12.3 s", "2:05", "1:02:03"
std::string FormatDuration(double seconds);
// The progress line's text, e.g.
// "[######..............] 3120/10000 files, 48.1 MiB, 16.0 MiB/s, 0:06 left"
std::string ProgressText(int64_t filesDone, int64_t files, int64_t bytesDone, int64_t bytes, double seconds);

// Whether a run draws its progress line on err: when err is a terminal,
// unless the run's result goes to output (standard output, or nullptr for
// none) and that is a terminal too, where the line would cut into it.
bool DrawsProgress(std::FILE* err, std::FILE* output = nullptr);

// Thread-safe: every call takes the object's lock.
class TProgress {
 public:
  // Draws on err when DrawsProgress(err); show decides it either way.
  TProgress(std::FILE* err, int64_t files, int64_t bytes);
  TProgress(std::FILE* err, int64_t files, int64_t bytes, bool show);
  ~TProgress();
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // One file done with its bytes (those that Add did not count yet);
  // redraws when the last drawing is kInterval old, or when it was the last
  // file.
  void Done(int64_t bytes);
  // Bytes of a file read so far (see TFileProgress); redraws as Done.
  void Add(int64_t bytes);
  // Whether the line is drawn (until Finish).
  bool Shown() const;
  // Prints line and a line break on f, the progress line cleared first;
  // 0, or the system's error number when f refused it.
  int Print(std::FILE* f, const std::string& line);
  // Clears the progress line for good (before the summary).
  void Finish();
  // Seconds since the start.
  double Seconds() const;

  // The least time between two drawings.
  static constexpr std::chrono::milliseconds kInterval{250};

 private:
  void Clear();
  void Draw();
  // Draws unless the last drawing is younger than kInterval (force: draws).
  void Redraw(bool force);

  mutable std::mutex FLock;
  std::FILE* FErr;
  bool FShow;
  bool FDrawn = false;
  int64_t FFiles, FBytes;
  int64_t FFilesDone = 0, FBytesDone = 0;
  std::chrono::steady_clock::time_point FStart, FLastDraw;
};

// One file of a run on its progress line: its bytes count as they are read
// (ReadTo, from the stream it is read through), all of them once it is
// done, when this object goes (read to its end, failed or skipped).
class TFileProgress {
 public:
  TFileProgress(TProgress& progress, int64_t bytes) : FProgress(progress), FBytes(bytes) {}
  ~TFileProgress() { FProgress.Done(FBytes - FCounted); }
  TFileProgress(const TFileProgress&) = delete;
  TFileProgress& operator=(const TFileProgress&) = delete;
  bool Shown() const { return FProgress.Shown(); }
  // The file was read up to position.
  void ReadTo(int64_t position);

 private:
  TProgress& FProgress;
  int64_t FBytes;
  int64_t FCounted = 0;
};

// The stream a source is read through: in itself, or, while the progress
// line is drawn, a stream over in that tells progress how far in was read.
// No reader knows of the progress, and a run that draws none pays nothing.
class TSourceStream {
 public:
  TSourceStream(nv::TStream& in, TFileProgress* progress);
  ~TSourceStream();
  TSourceStream(const TSourceStream&) = delete;
  TSourceStream& operator=(const TSourceStream&) = delete;
  nv::TStream& Stream() { return FCounting ? *FCounting : FIn; }

 private:
  nv::TStream& FIn;
  std::unique_ptr<nv::TStream> FCounting;
};

// A TProgress as the library's runs see it (nv::TFileRun and the archive
// database's update): their lines go through it; the files' bytes are
// counted by the TFileProgress of each file.
class TProgressLines : public nv::TArchiveProgress {
 public:
  explicit TProgressLines(TProgress& line) : FLine(line) {}
  void Start(int64_t, int64_t) override {}
  void Done(int64_t bytes) override { FLine.Done(bytes); }
  void Print(std::FILE* err, const std::string& line) override { FLine.Print(err, line); }
  void Finish() override { FLine.Finish(); }

 private:
  TProgress& FLine;
};

}  // namespace nvtool
