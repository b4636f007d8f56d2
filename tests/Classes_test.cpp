// The component base and the memory and file streams.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "support/TextUtl.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::ExpectMessage;

namespace {


// ---- component base ------------------------------------------------------------------

TEST(PlatformComponent, NamesMustBeIdentifiers) {
  TComponent c(nullptr);
  const char* valid[] = {"a", "_", "A1", "_x_9", "Abc_DEF"};
  for (const char* n : valid) {
    c.SetName(n);
    EXPECT_EQ(c.GetName(), n);
  }
  c.SetName("");
  EXPECT_EQ(c.GetName(), "");
  ExpectMessage<EComponentError>([&] { c.SetName("1abc"); }, "''1abc'' is not a valid component name");
  const char* invalid[] = {"a b", "a-b", "a.b", " a", "ä", "9", "a$"};
  for (const char* n : invalid)
    ExpectMessage<EComponentError>([&] { c.SetName(n); }, std::string("''") + n + "'' is not a valid component name");
  EXPECT_EQ(c.GetName(), "");
}

TEST(PlatformComponent, NamesAreUniqueAmongSiblingsIgnoringCase) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("X");
  ExpectMessage<EComponentError>([&] { b->SetName("X"); }, "A component named X already exists");
  ExpectMessage<EComponentError>([&] { b->SetName("x"); }, "A component named x already exists");
  EXPECT_EQ(b->GetName(), "");
  a->SetName("x");  // its own name in another case
  EXPECT_EQ(a->GetName(), "x");
  a->SetName("Y");
  b->SetName("X");  // the old name is free again
  EXPECT_EQ(b->GetName(), "X");
  delete a;
  b->SetName("Y");  // the name of a destroyed sibling is free
  EXPECT_EQ(b->GetName(), "Y");
  // Components of different owners, or without owner, may share names.
  TComponent other(nullptr);
  auto* c = new TComponent(&other);
  c->SetName("Y");
  TComponent loose1(nullptr), loose2(nullptr);
  loose1.SetName("Z");
  loose2.SetName("Z");
}

TEST(PlatformComponent, OwnerDestroysWhatItOwns) {
  struct Probe : TComponent {
    Probe(TComponent* o, int& n) : TComponent(o), Count(n) { ++Count; }
    ~Probe() override { --Count; }
    int& Count;
  };
  int alive = 0;
  {
    TComponent owner(nullptr);
    auto* p1 = new Probe(&owner, alive);
    new Probe(p1, alive);
    new Probe(&owner, alive);
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(p1->Owner(), &owner);
    EXPECT_EQ(owner.Components(0), p1);
    delete p1;  // takes its own child along and leaves the owner's list
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(owner.ComponentCount(), 1);
  }
  EXPECT_EQ(alive, 0);
}

TEST(PlatformComponent, Tag) {
  TComponent c(nullptr);
  EXPECT_EQ(c.GetTag(), 0);
  c.SetTag(-5);
  EXPECT_EQ(c.GetTag(), -5);
}

// ---- memory stream ------------------------------------------------------------------------

TEST(PlatformMemoryStream, ReadWriteSeekSize) {
  TMemoryStream m;
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.Write("hello", 5), 5);
  EXPECT_EQ(m.GetPosition(), 5);
  m.SetPosition(1);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "ello");
  EXPECT_EQ(m.Read(buf, 1), 0);
  EXPECT_EQ(m.Seek(-2, soEnd), 3);
  EXPECT_EQ(m.Seek(1, soCurrent), 4);
  EXPECT_EQ(m.Seek(-100, soBeginning), 0);  // clamped at the start
  EXPECT_EQ(m.Remaining(), 5);
}

TEST(PlatformMemoryStream, GapsAndGrowthAreZeroFilled) {
  TMemoryStream m;
  m.Write("ab", 2);
  m.SetPosition(6);
  m.Write("z", 1);
  EXPECT_EQ(m.ToString(), std::string("ab\0\0\0\0z", 7));
  m.SetSize(2);
  EXPECT_EQ(m.GetPosition(), 2);
  m.SetSize(5);
  EXPECT_EQ(m.ToString(), std::string("ab\0\0\0", 5));  // old bytes do not come back
  m.SetSize(-3);
  EXPECT_EQ(m.GetSize(), 0);
}

TEST(PlatformMemoryStream, LargeStreamAcrossBlocks) {
  TMemoryStream m;
  std::string big(static_cast<size_t>(TMemoryStream::kBlock) * 2 + 12345, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 3);
  // Written in uneven pieces.
  size_t at = 0, piece = 1;
  while (at < big.size()) {
    size_t n = std::min(piece, big.size() - at);
    ASSERT_EQ(m.Write(big.data() + at, static_cast<int64_t>(n)), static_cast<int64_t>(n));
    at += n;
    piece = piece * 3 + 7;
  }
  EXPECT_EQ(m.GetSize(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(m.ToString(), big);
  m.SetPosition(TMemoryStream::kBlock - 3);
  char buf[6];
  m.ReadBuffer(buf, 6);
  EXPECT_EQ(std::string(buf, 6), big.substr(static_cast<size_t>(TMemoryStream::kBlock) - 3, 6));
}

TEST(PlatformMemoryStream, ReadBufferAndWriteBufferErrors) {
  TMemoryStream m;
  m.LoadFromString("abc");
  char buf[4];
  ExpectMessage<EReadError>([&] { m.ReadBuffer(buf, 4); }, "Stream read error");
  m.SetPosition(0);
  m.ReadBuffer(buf, 0);  // nothing to read is no error
  EXPECT_EQ(m.GetPosition(), 0);
}

TEST(PlatformMemoryStream, CopyFrom) {
  TMemoryStream src, dst;
  src.LoadFromString("0123456789");
  src.SetPosition(4);
  EXPECT_EQ(dst.CopyFrom(src, 3), 3);
  EXPECT_EQ(dst.ToString(), "456");
  EXPECT_EQ(src.GetPosition(), 7);
  EXPECT_EQ(dst.CopyFrom(src, 0), 10);  // 0: everything from the start
  EXPECT_EQ(dst.ToString(), "4560123456789");
  src.SetPosition(8);
  ExpectMessage<EReadError>([&] { dst.CopyFrom(src, 5); }, "Stream read error");
}

// ---- file stream ----------------------------------------------------------------------------

TEST(PlatformFileStream, OpenAndCreateErrors) {
  nvtest::TempDir dir;
  std::string missing = dir / "missing.NVF";
  ExpectMessage<EFOpenError>([&] { TFileStream s(missing, fmOpenRead); }, "Cannot open file " + missing);
  ExpectMessage<EFOpenError>([&] { TFileStream s(missing, fmOpenReadWrite); }, "Cannot open file " + missing);
  std::string nodir = dir / "no/such.NVF";
  ExpectMessage<EFCreateError>([&] { TFileStream s(nodir, fmCreate); }, "Cannot create file " + nodir);
  nvtest::WriteFile(dir / "there", "x");
  ExpectMessage<EFCreateError>([&] { TFileStream s(dir / "there", fmCreateNew); },
                               "Cannot create file " + (dir / "there"));
  // A directory is no file.
  ExpectMessage<EFOpenError>([&] { TFileStream s(dir.Path(), fmOpenRead); }, "Cannot open file " + dir.Path());
}

TEST(PlatformFileStream, WriteSeekReadBack) {
  nvtest::TempDir dir;
  std::string path = dir / "f.bin";
  {
    TFileStream s(path, fmCreate);
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.GetSize(), 11);
    s.SetPosition(6);
    char buf[5];
    s.ReadBuffer(buf, 5);  // reads what is still buffered for writing
    EXPECT_EQ(std::string(buf, 5), "world");
    s.SetPosition(0);
    s.WriteBuffer("J", 1);
    s.SetPosition(0);
    s.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "Jello");
    s.Seek(0, soEnd);
    s.WriteBuffer("!", 1);
    s.Close();
  }
  EXPECT_EQ(nvtest::ReadFile(path), "Jello world!");
  {
    TFileStream s(path, fmOpenReadWrite);
    EXPECT_EQ(s.GetSize(), 12);
    s.SetSize(5);
    EXPECT_EQ(s.GetSize(), 5);
    s.SetPosition(8);
    s.WriteBuffer("x", 1);  // past the end: a gap of zeros
  }
  EXPECT_EQ(nvtest::ReadFile(path), std::string("Jello\0\0\0x", 9));
  TFileStream r(path, fmOpenRead);
  char buf[16];
  EXPECT_EQ(r.Read(buf, 16), 9);
  ExpectMessage<EReadError>([&] { r.SetPosition(5); r.ReadBuffer(buf, 5); }, "Stream read error");
  // A read-only file refuses writes at once.
  EXPECT_EQ(r.Write("z", 1), 0);
  ExpectMessage<EWriteError>([&] { r.WriteBuffer("z", 1); }, "Stream write error");
  r.Close();
  EXPECT_EQ(nvtest::ReadFile(path), std::string("Jello\0\0\0x", 9));
}

TEST(PlatformFileStream, LargeWritesAndReads) {
  nvtest::TempDir dir;
  std::string path = dir / "big.bin";
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 11));
  {
    TFileStream s(path, fmCreate);
    s.WriteBuffer(big.data(), 100);
    s.WriteBuffer(big.data() + 100, static_cast<int64_t>(big.size()) - 100);
    s.Close();
  }
  EXPECT_EQ(nvtest::ReadFile(path), big);
  TFileStream s(path, fmOpenRead);
  std::string back(big.size(), '\0');
  s.ReadBuffer(back.data(), 10);
  s.ReadBuffer(back.data() + 10, static_cast<int64_t>(big.size()) - 10);
  EXPECT_EQ(back, big);
}

// A file's read buffer is sized to the file and a written file's buffer grows
// as it fills: content of every size around those sizes comes back whole,
// written in small pieces and read in small pieces and by lines.
TEST(PlatformFileStream, SmallAndLargeFilesThroughBufferSizes) {
  nvtest::TempDir dir;
  const int64_t sizes[] = {0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 300000, (1 << 20) + 3, 5 * (1 << 20) / 2};
  for (int64_t size : sizes) {
    std::string data(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = i % 61 == 60 ? '\n' : static_cast<char>('a' + (i * 13 + i / 977) % 26);
    std::string path = dir / ("f" + std::to_string(size));
    {
      TFileStream s(path, fmCreate);
      for (int64_t at = 0; at < size; at += 1000) s.WriteBuffer(data.data() + at, std::min<int64_t>(1000, size - at));
      EXPECT_EQ(s.GetSize(), size);
      s.Close();
    }
    ASSERT_EQ(nvtest::ReadFile(path), data) << size;
    {
      TFileStream s(path, fmOpenRead);
      std::string back(data.size(), '\0');
      for (int64_t at = 0; at < size; at += 777) s.ReadBuffer(back.data() + at, std::min<int64_t>(777, size - at));
      char c;
      EXPECT_EQ(s.Read(&c, 1), 0);
      EXPECT_EQ(back, data) << size;
    }
    {
      // Reads of 64 KiB and more skip the buffer, also where part of them
      // is in it already.
      TFileStream s(path, fmOpenRead);
      std::string back(data.size(), '\0');
      const int64_t pieces[] = {777, 70000, 10, 65536, 131077, 65535};
      for (int64_t at = 0, k = 0; at < size; at += pieces[k++ % 6])
        s.ReadBuffer(back.data() + at, std::min<int64_t>(pieces[k % 6], size - at));
      EXPECT_EQ(back, data) << size;
    }
    TFileStream s(path, fmOpenRead);
    std::string line, joined;
    while (s.ReadLine(line, 1000)) joined += line + "\n";
    std::string expected = data;
    if (!expected.empty() && expected.back() != '\n') expected += '\n';
    EXPECT_EQ(joined, expected) << size;
  }
}

// A file made by its stream is cut where asked, also when that is its size
// (nothing to do) after bytes were written past it and back.
TEST(PlatformFileStream, CreatedFilesCutToTheirSize) {
  nvtest::TempDir dir;
  for (TFileMode mode : {fmCreate, fmCreateNew}) {
    std::string path = dir / (mode == fmCreate ? "a.bin" : "b.bin");
    if (mode == fmCreate) nvtest::WriteFile(path, std::string(50, 'o'));  // emptied by the open
    TFileStream s(path, mode);
    EXPECT_EQ(s.GetSize(), 0);
    s.WriteBuffer("0123456789", 10);
    s.SetSize(10);
    EXPECT_EQ(s.GetSize(), 10);
    s.SetPosition(2);
    s.WriteBuffer("ab", 2);
    s.SetSize(4);
    EXPECT_EQ(s.GetSize(), 4);
    s.Close();
    EXPECT_EQ(nvtest::ReadFile(path), "01ab") << path;
  }
}

// A file that grows after it was opened for reading is read to its new end.
TEST(PlatformFileStream, ReadsPastTheSizeSeenAtOpening) {
  nvtest::TempDir dir;
  std::string path = dir / "grows.txt";
  nvtest::WriteFile(path, "first\n");
  TFileStream s(path, fmOpenRead);
  std::string more(10000, 'x');
  nvtest::WriteFile(path, "first\n" + more + "\nlast\n");
  std::string line;
  ASSERT_TRUE(s.ReadLine(line, 20000));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(s.ReadLine(line, 20000));
  EXPECT_EQ(line, more);
  ASSERT_TRUE(s.ReadLine(line, 20000));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(s.ReadLine(line, 20000));
}

}  // namespace
