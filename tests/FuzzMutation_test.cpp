// Hostile input: every fixture under a few hundred fixed-seed byte mutations.
// Each run must end in a loaded file or one of the system's own errors, and
// for loaded files the save properties of fuzz/FuzzUtil.h must hold. The same
// checks run in the libFuzzer targets (fuzz/); this suite is their
// deterministic, bounded share for every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzUtil.h"
#include "platform/SysUtils.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSource = NV_SOURCE_DIR;
constexpr int kMutantsPerFixture = 300;
constexpr size_t kMaxFixtureSize = 64 * 1024;

struct Fixture {
  std::string Name;
  std::string Bytes;
  bool Text;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> list;
  std::string sample = nvtest::ReadFile(kSource + "/samples/sample.NVF");
  list.push_back({"sample.NVF", sample, false});
  list.push_back({"sample.NVF as ASC", nvfuzz::Convert(sample, false, true), true});
  for (const char* sub : {"binary", "asc"}) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(kSource + "/fuzz/corpus/" + sub)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      std::string bytes = nvtest::ReadFile(p.string());
      if (bytes.size() <= kMaxFixtureSize) list.push_back({std::string(sub) + "/" + p.filename().string(), bytes, sub[0] == 'a'});
    }
  }
  return list;
}

// Byte-level mutations with a fixed generator, so every run sees the same inputs.
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : FRng(seed) {}

  std::string Mutate(std::string s, bool text) {
    int steps = 1 + static_cast<int>(Next(3));
    for (int i = 0; i < steps; ++i) Step(s, text);
    return s;
  }

 private:
  uint32_t Next(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(FRng() % n); }
  size_t Pos(const std::string& s) { return Next(static_cast<uint32_t>(s.size() + 1)); }

  void Step(std::string& s, bool text) {
    static const uint8_t kBytes[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x0D, 0x0A, ' ', '='};
    static const uint32_t kWords[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0, 40, 0x00800000, 0x40800000, 0x00080000};
    static const char* const kTokens[] = {" begin", "Data begin", "end", "=", "\r\n", "\n", "\r", "  ",
                                          "NVA begin\r\n", "Flags=1098907648\r\n", "Name=x\r\n", "Tag=5 "};
    size_t at = Pos(s);
    switch (Next(s.empty() ? 2 : 8)) {
      case 0:  // insert a byte
        s.insert(at, 1, static_cast<char>(Next(256)));
        break;
      case 1:  // insert a keyword (text) or a 32-bit value (binary)
        if (text) {
          s.insert(at, kTokens[Next(std::size(kTokens))]);
        } else {
          uint32_t w = kWords[Next(std::size(kWords))];
          s.insert(at, std::string(reinterpret_cast<const char*>(&w), 4));
        }
        break;
      case 2:  // flip one bit
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << Next(8)));
        break;
      case 3: {  // delete a run
        size_t n = 1 + Next(at < s.size() && Next(4) == 0 ? 64 : 4);
        if (at < s.size()) s.erase(at, n);
        break;
      }
      case 4:  // overwrite with an interesting byte
        if (at < s.size()) s[at] = static_cast<char>(kBytes[Next(std::size(kBytes))]);
        break;
      case 5: {  // overwrite a 32-bit field, aligned as the header fields are
        uint32_t w = kWords[Next(std::size(kWords))];
        at &= ~size_t{3};
        if (at + 4 <= s.size()) s.replace(at, 4, reinterpret_cast<const char*>(&w), 4);
        break;
      }
      case 6: {  // duplicate a slice
        size_t from = Pos(s);
        size_t n = std::min<size_t>(1 + Next(128), s.size() - std::min(from, s.size()));
        s.insert(at, s.substr(std::min(from, s.size()), n));
        break;
      }
      default:  // cut the tail
        s.resize(at);
        break;
    }
  }

  std::mt19937 FRng;
};

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < s.size() && i < 512; ++i) {
    out += d[static_cast<uint8_t>(s[i]) >> 4];
    out += d[static_cast<uint8_t>(s[i]) & 15];
  }
  return out + (s.size() > 512 ? "..." : "");
}

class Mutation : public ::testing::Test {
 protected:
  void SetUp() override {
    FOldSeparator = DecimalSeparator();
    SetDecimalSeparator('.');
  }
  void TearDown() override { SetDecimalSeparator(FOldSeparator); }

 private:
  nvtest::FixedClock FClock{2024, 3, 19, 10, 30, 0};
  char FOldSeparator = '.';
};

}  // namespace

// The unmutated fixtures load in their own form and keep the properties.
TEST_F(Mutation, FixturesLoadAndKeepTheProperties) {
  for (const Fixture& f : Fixtures()) {
    nvfuzz::TCheck own = f.Text ? nvfuzz::CheckAsc(f.Bytes) : nvfuzz::CheckBinary(f.Bytes);
    EXPECT_TRUE(own.Loaded) << f.Name;
    EXPECT_EQ(own.Fault, "") << f.Name;
    EXPECT_EQ(nvfuzz::CheckConvert(f.Bytes).Fault, "") << f.Name;
  }
}

TEST_F(Mutation, MutatedFixturesLoadOrFailWithTheSystemsErrors) {
  int faults = 0, loaded = 0;
  uint32_t seed = 20240319;
  for (const Fixture& f : Fixtures()) {
    Mutator m(seed++);
    for (int i = 0; i < kMutantsPerFixture && faults < 5; ++i) {
      std::string input = m.Mutate(f.Bytes, f.Text);
      nvfuzz::TCheck own = f.Text ? nvfuzz::CheckAsc(input) : nvfuzz::CheckBinary(input);
      nvfuzz::TCheck conv = nvfuzz::CheckConvert(input);
      loaded += own.Loaded ? 1 : 0;
      for (const std::string& fault : {own.Fault, conv.Fault}) {
        if (fault.empty()) continue;
        ++faults;
        ADD_FAILURE() << f.Name << " mutant " << i << ": " << fault << "\ninput (hex): " << Hex(input);
      }
    }
  }
  // Some mutants must load, or the save properties were never exercised.
  EXPECT_GT(loaded, 0);
}
