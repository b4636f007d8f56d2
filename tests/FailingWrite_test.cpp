// A save whose output refuses bytes part way: for every length the output
// can be cut at, the save raises the stream layer's write error, removes its
// temporary file and leaves the destination as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "platform/Classes.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVTypes.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// Writes through to a real file until limit bytes are in it, then refuses.
// Accepted bytes are gathered and go to the file when the stream refuses,
// seeks or closes, so thousands of saves stay cheap.
class FailingStream : public TStream {
 public:
  FailingStream(const std::string& name, int64_t limit) : FLimit(limit) {
    FHandle = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (FHandle < 0) throw EFCreateError(FmtS(SFCreateError, name));
  }
  ~FailingStream() override {
    Flush();
    ::close(FHandle);
  }
  int64_t Read(void* b, int64_t n) override {
    Flush();
    return std::max<int64_t>(0, ::read(FHandle, b, static_cast<size_t>(n)));
  }
  int64_t Write(const void* b, int64_t n) override {
    int64_t room = std::max<int64_t>(0, FLimit - FFilePos - static_cast<int64_t>(FPending.size()));
    int64_t taken = std::min(n, room);
    FPending.append(static_cast<const char*>(b), static_cast<size_t>(taken));
    if (taken < n) Flush();
    return taken;
  }
  int64_t Seek(int64_t o, TSeekOrigin origin) override {
    if (origin == soCurrent && o == 0) return FFilePos + static_cast<int64_t>(FPending.size());
    Flush();
    FFilePos = ::lseek(FHandle, o, origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END);
    return FFilePos;
  }
  void SetSize(int64_t n) override {
    Flush();
    if (::ftruncate(FHandle, n) != 0) throw EWriteError(SWriteError);
  }

 private:
  void Flush() {
    if (FPending.empty()) return;
    if (::write(FHandle, FPending.data(), FPending.size()) == static_cast<ssize_t>(FPending.size()))
      FFilePos += static_cast<int64_t>(FPending.size());
    FPending.clear();
  }
  int FHandle = -1;
  int64_t FLimit;
  int64_t FFilePos = 0;
  std::string FPending;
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
  LoadFromFile(*f, kSample);
  // Every cut is tried, so the tree is kept small: the sample with its raw
  // data lines, and the file-level baseline.
  while (f->GetChildCount() > 2) f->GetChild(2)->Destroy();
  TNVObj* a = f->GetChild(0);
  for (int i = a->GetChildCount() - 1; i >= 0; --i)
    if (a->GetChild(i)->GetRecID() != NVADID) a->GetChild(i)->Destroy();
  nvtest::TempDir reference;
  SaveToFile(*f, reference / std::string(GetParam()));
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
        SaveToFile(*f, dest);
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
    EXPECT_TRUE(SaveToFile(*f, dest));
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{std::string(GetParam())});
  EXPECT_EQ(nvtest::ReadFile(dest), full);
}

// A save asked to stop part way (Ctrl-C in the Python module): its check
// throws before a write, and the save leaves what a failed write leaves.
TEST_P(FailingWrite, AStopBeforeAnyWriteLeavesNoTrace) {
  struct TStop {};
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  LoadFromFile(*f, kSample);
  nvtest::TempDir dir;
  const std::string dest = dir / std::string(GetParam());
  const std::string old = "the file that was there before\r\n";
  int writes = 0;
  SaveToFile(*f, dest, {}, [&writes] { ++writes; });
  const std::string full = nvtest::ReadFile(dest);
  ASSERT_GE(writes, 1);  // the writer gathers its bytes: a small file is one write
  for (bool existing : {true, false}) {
    if (existing)
      nvtest::WriteFile(dest, old);
    else
      DeleteFile(dest);
    for (int stopAt : std::set<int>{0, writes / 2, writes - 1}) {
      int n = 0;
      EXPECT_THROW(SaveToFile(*f, dest, {}, [&] {
                     if (n++ == stopAt) throw TStop{};
                   }),
                   TStop);
      if (existing) {
        ASSERT_EQ(dir.List(), std::vector<std::string>{std::string(GetParam())}) << "stopped at " << stopAt;
        ASSERT_EQ(nvtest::ReadFile(dest), old);
      } else {
        ASSERT_EQ(dir.List(), std::vector<std::string>{}) << "stopped at " << stopAt;
      }
    }
  }
  // A load asked to stop part way stops there; unasked, it reads the file whole.
  std::unique_ptr<TNVFObj> g(TNVFObj::Create(nullptr));
  SaveToFile(*f, dest);
  EXPECT_THROW(LoadFromFileByContent(*g, dest, [] { throw TStop{}; }), TStop);
  LoadFromFileByContent(*g, dest, [] {});
  EXPECT_EQ(g->GetChildCount(), f->GetChildCount());
  EXPECT_EQ(nvtest::ReadFile(dest), full);
}

// Each form's file under each name loads in its own form.
TEST(FormOfFileContent, TheContentTellsTheFormWhereItCan) {
  struct Case {
    const char* Name;
    std::string Head;
    TNVForm Form;
  } cases[] = {
      {"x.NVF", "NVA begin\r\n", TNVForm::Asc},
      {"x.NVF", "\xEF\xBB\xBF  {\"records\"", TNVForm::Json},
      {"x.ASC", std::string("NVA\0\x10\0\0\0", 8), TNVForm::Binary},
      {"x.json", std::string("NVAD\x10\0\0\0", 8), TNVForm::Binary},
      // Nothing told: the name's form (a broken file fails in it).
      {"x.ASC", "garbage\r\n", TNVForm::Asc},
      {"x.json", "[1, 2]", TNVForm::Json},
      {"x.NVF", "\x01\x02\x03\x04", TNVForm::Binary},
      {"x.ASC", "", TNVForm::Asc},
      {"x.ASC", "NV", TNVForm::Asc},
  };
  for (const Case& c : cases) EXPECT_EQ(FormOfFileContent(c.Name, c.Head), c.Form) << c.Name << " " << c.Head;
}

INSTANTIATE_TEST_SUITE_P(Forms, FailingWrite, ::testing::Values("out.NVF", "out.ASC"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param).substr(4); });
