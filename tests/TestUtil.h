// Helpers shared by the tests.
#pragma once

#include <functional>
#include <string>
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

// The ASC text of a file object written through the text writer.
std::string SaveAsc(nv::TNVFObj* f, const TempDir& dir, const std::string& name = "t.ASC");
std::string SaveNvf(nv::TNVFObj* f, const TempDir& dir, const std::string& name = "t.NVF");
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

}  // namespace nvtest
