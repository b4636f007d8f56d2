// A save whose output refuses bytes part way: for every length the output
// can be cut at, the save raises the stream layer's write error, removes its
// temporary file and leaves the destination as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/Classes.h"
#include "records/core/NVFObju.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// Writes through to a real file until limit bytes are in it, then refuses.
class FailingStream : public TStream {
 public:
  FailingStream(const std::string& name, int64_t limit) : FFile(name, fmCreateNew), FLimit(limit) {}
  int64_t Read(void* b, int64_t n) override { return FFile.Read(b, n); }
  int64_t Write(const void* b, int64_t n) override {
    int64_t room = std::max<int64_t>(0, FLimit - FFile.GetPosition());
    return FFile.Write(b, std::min(n, room));
  }
  int64_t Seek(int64_t o, TSeekOrigin origin) override { return FFile.Seek(o, origin); }
  int64_t GetSize() override { return FFile.GetSize(); }
  void SetSize(int64_t n) override { FFile.SetSize(n); }

 private:
  TFileStream FFile;
  int64_t FLimit;
};

// Makes the save's output a FailingStream while alive.
class HookGuard {
 public:
  explicit HookGuard(int64_t limit) {
    SetCreateFileHook([limit](const std::string& name) -> std::unique_ptr<TStream> {
      return std::make_unique<FailingStream>(name, limit);
    });
  }
  ~HookGuard() { SetCreateFileHook(nullptr); }
};

// The destination name; its extension chooses the form.
class FailingWrite : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(FailingWrite, EveryCutRaisesWriteErrorAndLeavesNoTrace) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  f->LoadFromFile(kSample);
  nvtest::TempDir reference;
  f->SaveToFile(reference / std::string(GetParam()));
  const std::string full = nvtest::ReadFile(reference / std::string(GetParam()));
  ASSERT_GT(full.size(), 0u);

  nvtest::TempDir dir;
  const std::string dest = dir / std::string(GetParam());
  const std::string old = "the file that was there before\r\n";
  const int64_t size = static_cast<int64_t>(full.size());
  // Every cut over an existing destination; without one, a spread of cuts.
  for (bool existing : {true, false}) {
    if (existing)
      nvtest::WriteFile(dest, old);
    else
      DeleteFile(dest);
    for (int64_t limit = 0; limit < size; limit += existing || limit + 13 >= size ? 1 : 13) {
      HookGuard hook(limit);
      try {
        f->SaveToFile(dest);
        ADD_FAILURE() << "no error with the output cut at " << limit << " bytes";
      } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
      }
      // Only the destination, unchanged, is left; the temporary file is gone.
      if (existing) {
        ASSERT_EQ(dir.List(), std::vector<std::string>{std::string(GetParam())}) << "cut at " << limit;
        ASSERT_EQ(nvtest::ReadFile(dest), old) << "cut at " << limit;
      } else {
        ASSERT_EQ(dir.List(), std::vector<std::string>{}) << "cut at " << limit;
      }
    }
  }
  // With room for every byte the save goes through and replaces the file.
  nvtest::WriteFile(dest, old);
  {
    HookGuard hook(static_cast<int64_t>(full.size()));
    EXPECT_TRUE(f->SaveToFile(dest));
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{std::string(GetParam())});
  EXPECT_EQ(nvtest::ReadFile(dest), full);
}

INSTANTIATE_TEST_SUITE_P(Forms, FailingWrite, ::testing::Values("out.NVF", "out.ASC"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param).substr(4); });
