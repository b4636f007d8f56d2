// The lock of an output that a run updates in place (support/RunLock.h):
// who may hold it beside whom, what a run that cannot have it is told, and
// that its file is beside the output only while it is held. Each TRunLock
// opens the file anew, so two of them in one process exclude each other as
// two processes do.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/RunLock.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

std::string Kind(TLockMode m) { return m == TLockMode::Exclusive ? "exclusive" : "shared"; }

}  // namespace

TEST(RunLock, ASecondRunIsToldOrAdmittedByTheModes) {
  struct Case {
    TLockMode First, Second;
    bool Admitted;
  };
  const Case cases[] = {
      {TLockMode::Exclusive, TLockMode::Exclusive, false},
      {TLockMode::Exclusive, TLockMode::Shared, false},
      {TLockMode::Shared, TLockMode::Exclusive, false},
      {TLockMode::Shared, TLockMode::Shared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Kind(c.First) + " then " + Kind(c.Second));
    nvtest::TempDir dir;
    const std::string bag = dir / "bag";
    TRunLock first(bag, c.First, 0);
    ASSERT_TRUE(first.Held());
    int told = 0;
    try {
      TRunLock second(bag, c.Second, 50, [&] { ++told; });
      EXPECT_TRUE(c.Admitted);
      EXPECT_EQ(told, 0);
    } catch (const EInUse& e) {
      EXPECT_FALSE(c.Admitted);
      EXPECT_EQ(told, 1);  // once, however long it waited
      EXPECT_EQ(e.Place().File, bag);
      EXPECT_EQ(e.Message(), "is in use by another run (waited 0 s for it); try again when it has ended");
    }
  }
}

TEST(RunLock, TheLockFileIsBesideTheOutputOnlyWhileHeld) {
  nvtest::TempDir dir;
  for (const std::string& output : {dir / "bag", dir / "bag/", dir / "sub/../bag"})
    EXPECT_EQ(TRunLock::FileOf(output), dir / ".bag.lock") << output;
  {
    TRunLock lock(dir / "bag", TLockMode::Exclusive, 0);
    EXPECT_EQ(dir.List(), std::vector<std::string>{".bag.lock"});
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
  // Readers: the last one removes it.
  {
    auto a = std::make_unique<TRunLock>(dir / "bag", TLockMode::Shared, 0);
    TRunLock b(dir / "bag", TLockMode::Shared, 0);
    a.reset();
    EXPECT_EQ(dir.List(), std::vector<std::string>{".bag.lock"});
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
  // One that a killed run left is taken over.
  nvtest::WriteFile(dir / ".bag.lock", "");
  {
    TRunLock lock(dir / "bag", TLockMode::Exclusive, 0);
    EXPECT_TRUE(lock.Held());
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

TEST(RunLock, AWriterThatCannotMakeItsLockFileSaysWhyAReaderGoesOn) {
  nvtest::TempDir dir;
  const std::string output = dir / "missing/bag";
  try {
    TRunLock lock(output, TLockMode::Exclusive, 0);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Place().File, output);
    EXPECT_EQ(e.Message(), "cannot make its lock file .bag.lock");
    EXPECT_NE(e.SysError(), 0);
  }
  TRunLock reader(output, TLockMode::Shared, 0);
  EXPECT_FALSE(reader.Held());
}

TEST(RunLock, LeftoversAreRemovedOnlyUnderAnExclusiveLockAndOnlyWhenTheyMatch) {
  nvtest::TempDir dir;
  std::filesystem::create_directories(dir / ".bag.work/data");
  nvtest::WriteFile(dir / ".bag.work/data/x", "x");
  nvtest::WriteFile(dir / ".bag.other", "x");
  auto match = [](const std::string& name, bool folder) { return folder && name == ".bag.work"; };
  {
    TRunLock reader(dir / "bag", TLockMode::Shared, 0);
    EXPECT_EQ(reader.RemoveLeftovers(match), std::vector<std::string>{});
  }
  TRunLock writer(dir / "bag", TLockMode::Exclusive, 0);
  EXPECT_EQ(writer.RemoveLeftovers(match), std::vector<std::string>{".bag.work"});
  EXPECT_EQ(dir.List(), (std::vector<std::string>{".bag.lock", ".bag.other"}));
}
