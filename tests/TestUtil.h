// Helpers shared by the tests.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"

namespace nvtest {

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }
  std::vector<std::string> List() const;  // file names, sorted

 private:
  std::string FPath;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Little-endian byte builder for hand-assembled fixtures.
class Bytes {
 public:
  Bytes& u8(uint8_t v);
  Bytes& i32(int32_t v);
  Bytes& f32(float v);
  Bytes& f64(double v);
  Bytes& id(const char* recId);            // four bytes, zero padded
  Bytes& sstr(const std::string& s, int n);  // String[n]: length byte, n characters
  Bytes& lstr(const std::string& s);        // long text: length and characters
  Bytes& raw(const std::string& s);
  Bytes& zeros(int n);
  const std::string& str() const { return FData; }
  size_t size() const { return FData.size(); }

 private:
  std::string FData;
};

// Times a hand-assembled header carries unless the fixture gives its own:
// distinct, and exact in the text form (4 significant digits).
inline constexpr double kFixtureCreated = 45370;
inline constexpr double kFixtureChanged = 45380;

// The 40-byte record header that starts every block of a binary file.
Bytes& Header(Bytes& b, const char* id, int32_t recSize, uint32_t flags, int32_t dataLen, int32_t storedLen,
              int32_t options = 0, double created = kFixtureCreated, double changed = kFixtureChanged);
// One record block: the header, the stored fields, then the children's
// blocks; DataLen and StoredLen count exactly those bytes.
std::string Block(const char* id, int32_t recSize, uint32_t flags, const Bytes& fields,
                  const std::string& children = "");

// A new empty file object.
std::unique_ptr<nv::TNVFObj> NewFile();
// A file object loaded from path (the form by its extension).
std::unique_ptr<nv::TNVFObj> LoadFile(const std::string& path);
// Writes bytes to dir/name and loads that file.
std::unique_ptr<nv::TNVFObj> LoadBytes(const TempDir& dir, const std::string& bytes,
                                       const std::string& name = "in.NVF");
// Saves f to dir/name and loads it again into a new file object.
std::unique_ptr<nv::TNVFObj> Reload(nv::TNVFObj* f, const TempDir& dir, const std::string& name);

// r as a record of class T: checks its identifier and its class.
template <class T>
T* As(nv::TNVObj* r) {
  EXPECT_NE(r, nullptr);
  if (!r) return nullptr;
  EXPECT_EQ(r->GetRecIDStr(), nv::RecIDToChars(T::kRecID));
  T* t = dynamic_cast<T*>(r);
  EXPECT_NE(t, nullptr) << r->ClassName();
  return t;
}

// The text a field shows (scaled, prefixes stripped, secrets hidden).
std::string Display(nv::TNVObj* r, const std::string& field);

// A file date packed as the records keep it: date in the high word, time
// (seconds halved) in the low word.
int32_t PackFileDate(int y, int mo, int d, int h, int mi, int s);

// The ASC text of a file object written through the text writer.
std::string SaveAsc(nv::TNVFObj* f, const TempDir& dir, const std::string& name = "t.ASC");
std::string SaveNvf(nv::TNVFObj* f, const TempDir& dir, const std::string& name = "t.NVF");
// A program's main run in the test process: what it returned and printed.
struct ProgramRun {
  int Status;
  std::string Out, Err;
};
using ProgramMain = std::function<int(int argc, const char* const* argv, std::FILE* out, std::FILE* err)>;
ProgramRun RunProgram(const ProgramMain& main, const std::string& name, const std::vector<std::string>& args);
// Reads f from its start and closes it.
std::string ReadAllAndClose(std::FILE* f);

// True when text is valid UTF-8 (well formed, no surrogates) without a
// control character (C0, DEL, C1) other than those in allowed: what a
// terminal or a report may be given.
bool IsShowableUtf8(std::string_view text, std::string_view allowed = "");

// Joins lines with CR LF (and a final CR LF).
std::string CrLf(const std::vector<std::string>& lines);

// Expects f to raise an exception of class E with exactly that message.
template <class E>
void ExpectMessage(const std::function<void()>& f, const std::string& msg) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << msg;
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), msg);
  }
}

// The message of the record-layer error that f raises, "(no error)" when
// it raises none.
std::string ErrorOf(const std::function<void()>& f);

// Sets the process's decimal separator while alive and puts the old one back.
class SeparatorGuard {
 public:
  explicit SeparatorGuard(char c) : FOld(nv::DecimalSeparator()) { nv::SetDecimalSeparator(c); }
  ~SeparatorGuard() { nv::SetDecimalSeparator(FOld); }

 private:
  char FOld;
};

// Pins the clock to a fixed local time while alive.
class FixedClock {
 public:
  FixedClock(int y, int mo, int d, int h, int mi, int s);
  ~FixedClock();
};

// A file that takes limit bytes, then refuses the rest as a full disk does
// (errno ENOSPC).
class FullDiskStream : public nv::TStream {
 public:
  FullDiskStream(const std::string& name, int64_t limit) : FFile(name, nv::fmCreateNew), FLimit(limit) {}
  int64_t Read(void* b, int64_t n) override { return FFile.Read(b, n); }
  int64_t Write(const void* b, int64_t n) override {
    int64_t room = std::max<int64_t>(0, FLimit - FFile.GetPosition());
    int64_t taken = FFile.Write(b, std::min(n, room));
    if (taken < n) errno = ENOSPC;
    return taken;
  }
  int64_t Seek(int64_t o, nv::TSeekOrigin origin) override { return FFile.Seek(o, origin); }
  int64_t GetSize() override { return FFile.GetSize(); }
  void SetSize(int64_t n) override { FFile.SetSize(n); }

 private:
  nv::TFileStream FFile;
  int64_t FLimit;
};

// The binary form of a language (which sorts its children by key) holding
// two keyed texts and one record without a key, before them or after them:
// the tree moves a record without a key that stands after keyed ones.
std::string UnkeyedUnderSortingParent(bool unkeyedFirst);

// Lines of the text form, each ended by CR LF.
std::string AscLines(std::initializer_list<std::string> lines);
// Data lines of the text form for bytes bytes (a pattern of all values, 36
// bytes a line), under indent.
std::string AscDataLines(size_t bytes, const std::string& indent);

}  // namespace nvtest
