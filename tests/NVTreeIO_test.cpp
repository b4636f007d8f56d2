// The entry points of records/io: trees through any stream in either form,
// the file load and save on top of them, and the place that an error of a
// load names beside its unchanged message.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Classes.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPRObju.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// A sample "Std 1" whose method holds three peaks: NVA > NVM > NVP > NVPR x 3.
std::unique_ptr<TNVFObj> ThreePeaks() {
  // Only the sample and the peaks get names, so the expected paths quote "Std 1" and tell the
  // peaks apart by number alone.
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("Std 1");
  TNVObj* peaks = a->CreateChild(NVMID)->CreateChild(NVPID);
  // CreateChild returns the base type; the unchecked cast holds only because the ID asked for is
  // that of a peak record.
  for (const char* name : {"Gly", "Ala", "Val"}) static_cast<TNVPRObj*>(peaks->CreateChild(NVPRID))->SetPeakName(name);
  return f;
}

std::string Save(TNVObj& root, TNVForm form) {
  TMemoryStream out;
  SaveTree(root, out, form);
  return out.ToString();
}

// An exception from LoadTree passes to the caller and the partly filled tree is freed with f. A
// test that wants the records read before an error must keep its own root.
std::unique_ptr<TNVFObj> Load(const std::string& bytes, TNVForm form) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TMemoryStream in;
  in.LoadFromString(bytes);
  LoadTree(*f, in, form);
  return f;
}

// Offset of the n-th (from 1) occurrence of text in bytes.
size_t NthOffset(const std::string& bytes, const std::string& text, int n) {
  // Here npos means that nothing has been found yet, so the first search starts at 0. Later ones
  // start one past the last match, or they would find it again.
  size_t at = std::string::npos;
  for (int i = 0; i < n; ++i) at = bytes.find(text, at == std::string::npos ? 0 : at + 1);
  return at;
}

// The error that loading bytes raises; fails the test when there is none.
template <class E>
E LoadError(const std::string& bytes, TNVForm form) {
  try {
    Load(bytes, form);
  } catch (const E& e) {
    // Returned by value, so message and place outlive the handler. An error of another type is not
    // caught here and leaves the function.
    return e;
  }
  ADD_FAILURE() << "the load did not fail";
  // ADD_FAILURE does not end the function, so the caller still needs an error to look at; this one
  // has an empty message.
  return E("");
}

}  // namespace

TEST(NVTreeIO, StreamsAndFilesGiveTheSameBytesInBothForms) {
  nvtest::TempDir dir;
  std::string binary = nvtest::ReadFile(kSample);
  std::unique_ptr<TNVFObj> f = Load(binary, TNVForm::Binary);
  EXPECT_EQ(Save(*f, TNVForm::Binary), binary);
  std::string text = Save(*f, TNVForm::Asc);
  // No form is passed: the extension .ASC selects the text form, which is why the file must equal
  // the text saved above.
  ASSERT_TRUE(SaveToFile(*f, dir / "s.ASC"));
  EXPECT_EQ(nvtest::ReadFile(dir / "s.ASC"), text);
  // Binary to text and back must give the same bytes, so the text form may lose nothing that the
  // binary form stores.
  EXPECT_EQ(Save(*Load(text, TNVForm::Asc), TNVForm::Binary), binary);
  // A file load is the stream load of the file's bytes.
  std::unique_ptr<TNVFObj> g = TNVFObj::Create(nullptr);
  LoadFromFile(*g, dir / "s.ASC");
  EXPECT_EQ(g->GetFileName(), dir / "s.ASC");
  EXPECT_EQ(Save(*g, TNVForm::Binary), binary);
}

TEST(NVTreeIO, SavingOneRecordWritesItsSubtree) {
  std::unique_ptr<TNVFObj> f = ThreePeaks();
  TNVObj* method = f->GetChild(0)->GetChild(0);
  std::string text = Save(*method, TNVForm::Asc);
  // Searching backwards from position 0 can match only at 0, which makes this a test of the
  // prefix.
  EXPECT_EQ(text.rfind("NVM begin\r\n", 0), 0u) << text;
  EXPECT_NE(NthOffset(text, "NVPR begin", 3), std::string::npos);
  EXPECT_EQ(NthOffset(text, "NVPR begin", 4), std::string::npos);
}

TEST(NVTreeIO, FormOfFileName) {
  EXPECT_EQ(FormOfFileName("a.ASC"), TNVForm::Asc);
  EXPECT_EQ(FormOfFileName("dir.x/a.asc"), TNVForm::Asc);
  EXPECT_EQ(FormOfFileName("a.NVF"), TNVForm::Binary);
  // The last extension decides, in either case of letters; dots in folder names do not count.
  EXPECT_EQ(FormOfFileName("a.ASC.NVF"), TNVForm::Binary);
  EXPECT_EQ(FormOfFileName("a"), TNVForm::Binary);
}

TEST(NVTreeIO, LoadKeepsTheRecordsReadBeforeAnError) {
  std::string binary = Save(*ThreePeaks(), TNVForm::Binary);
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TMemoryStream in;
  // Cuts inside the header of the third peak: DataLen alone sits at offset 28, beyond the 20 bytes
  // kept. The peak is counted below all the same, so a record joins its parent before its header
  // is complete.
  in.LoadFromString(binary.substr(0, NthOffset(binary, "NVPR", 3) + 20));
  EXPECT_THROW(LoadTree(*f, in, TNVForm::Binary), EReadError);
  ASSERT_EQ(f->GetChildCount(), 1);
  EXPECT_EQ(f->GetChild(0)->GetChild(0)->GetChild(0)->GetChildCount(), 3);
}

// ---- where an error was -------------------------------------------------------------------

TEST(NVTreeIOErrorPlace, CutBinaryNamesTheBlockOffsetAndTheRecordPath) {
  std::string binary = Save(*ThreePeaks(), TNVForm::Binary);
  size_t third = NthOffset(binary, "NVPR", 3);
  ASSERT_NE(third, std::string::npos);
  // The data ends 50 bytes into the third block, but the place gives the block's first byte, not
  // the point where reading stopped.
  EReadError e = LoadError<EReadError>(binary.substr(0, third + 50), TNVForm::Binary);
  EXPECT_EQ(e.Message(), "Stream read error");  // the message stays the stream layer's
  EXPECT_EQ(e.Place().Offset, static_cast<int64_t>(third));
  EXPECT_EQ(e.Place().RecordPath, "NVA \"Std 1\" > NVM > NVP > NVPR #3");
  EXPECT_EQ(e.Place().Line, 0);
  char offset[32];
  std::snprintf(offset, sizeof offset, "offset 0x%zX", third);
  EXPECT_EQ(e.Place().Text(), offset + std::string(", record NVA \"Std 1\" > NVM > NVP > NVPR #3"));
}

TEST(NVTreeIOErrorPlace, UnknownRecordTypeInBinary) {
  std::string binary = Save(*ThreePeaks(), TNVForm::Binary);
  size_t second = NthOffset(binary, "NVPR", 2);
  // Four characters replace four, so all lengths and later offsets stay valid and only the type is
  // wrong.
  binary.replace(second, 4, "ZZZZ");
  ENVObj e = LoadError<ENVObj>(binary, TNVForm::Binary);
  EXPECT_EQ(e.Message(), "NVF 4003 Invalid RecID ZZZZ");
  EXPECT_EQ(e.Place().Offset, static_cast<int64_t>(second));
  // No "#2" here: the number counts siblings of the same type, and this is the first ZZZZ.
  EXPECT_EQ(e.Place().RecordPath, "NVA \"Std 1\" > NVM > NVP > ZZZZ");
}

TEST(NVTreeIOErrorPlace, ChildBlocksShorterThanTheirParentSays) {
  std::string binary = Save(*ThreePeaks(), TNVForm::Binary);
  // The method's DataLen (header offset 28) claims four bytes more than its
  // peaks list takes; the file ends there.
  size_t method = NthOffset(binary, "NVM", 1);
  nvtest::Bytes grown;
  int32_t dataLen = 0;
  // Lowest byte first: 2C 01 00 00 gives 0x2C + 0x100 = 300. Without the cast to uint8_t, a byte
  // from 0x80 up could be sign-extended and set all higher bits.
  for (int k = 0; k < 4; ++k) dataLen |= static_cast<int32_t>(static_cast<uint8_t>(binary[method + 28 + k])) << (8 * k);
  binary.replace(method + 28, 4, grown.i32(dataLen + 4).str());
  ENVObj e = LoadError<ENVObj>(binary, TNVForm::Binary);
  EXPECT_EQ(e.Message(), "NVM 4009 LoadRecFromStream");
  EXPECT_EQ(e.Place().Offset, static_cast<int64_t>(method));
  EXPECT_EQ(e.Place().RecordPath, "NVA \"Std 1\" > NVM");
}

TEST(NVTreeIOErrorPlace, TextNamesTheLine) {
  std::string text = Save(*ThreePeaks(), TNVForm::Asc);
  // A property that a peak does not have, in the second peak's block.
  size_t at = text.find("\r\n", NthOffset(text, "NVPR begin", 2)) + 2;
  text.insert(at, "        Bogus=1\r\n");
  int line = 1;
  for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
  ENVObj e = LoadError<ENVObj>(text, TNVForm::Asc);
  EXPECT_EQ(e.Message(), "NVPR 4027 Bogus=1");
  EXPECT_EQ(e.Place().Line, line);
  EXPECT_EQ(e.Place().Offset, -1);
  EXPECT_EQ(e.Place().RecordPath, "NVA \"Std 1\" > NVM > NVP > NVPR #2");
  EXPECT_EQ(e.Place().Text(), "line " + std::to_string(line) + ", record NVA \"Std 1\" > NVM > NVP > NVPR #2");
}

TEST(NVTreeIOErrorPlace, MissingEndNamesTheLastLine) {
  std::string text = nvtest::CrLf({"NVA begin", "  SampleName=x"});
  ENVObj e = LoadError<ENVObj>(text, TNVForm::Asc);
  EXPECT_EQ(e.Message(), "NVA 4017 Invalid Asc format: \"end\" missing. Line 2");
  EXPECT_EQ(e.Place().Line, 2);
  // The name is in the path because the property line was applied before the missing "end" was
  // noticed.
  EXPECT_EQ(e.Place().RecordPath, "NVA \"x\"");
}

TEST(NVTreeIOErrorPlace, FileLoadNamesTheFile) {
  nvtest::TempDir dir;
  std::string binary = Save(*ThreePeaks(), TNVForm::Binary);
  // The last three bytes belong to the third peak, the last record written.
  nvtest::WriteFile(dir / "cut.NVF", binary.substr(0, binary.size() - 3));
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  try {
    LoadFromFile(*f, dir / "cut.NVF");
    ADD_FAILURE() << "the load did not fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
    EXPECT_EQ(e.Place().File, dir / "cut.NVF");
    EXPECT_EQ(e.Place().RecordPath, "NVA \"Std 1\" > NVM > NVP > NVPR #3");
  }
  try {
    // The same tree is used again after the failed load. The file does not open, so no block is
    // reached and the place has a file but neither offset nor path.
    LoadFromFile(*f, dir / "none.NVF");
    ADD_FAILURE() << "the load did not fail";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Place().File, dir / "none.NVF");
    EXPECT_EQ(e.Place().Offset, -1);
    EXPECT_EQ(e.Place().RecordPath, "");
  }
}

TEST(NVTreeIOErrorPlace, ErrorsOutsideAnyBlockCarryNoPlace) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  try {
    // An empty name is refused with a record error rather than an open error, and even the file
    // stays out of the place.
    LoadFromFile(*f, "");
    ADD_FAILURE() << "the load did not fail";
  } catch (const ENVObj& e) {
    EXPECT_EQ(e.Message(), "NVF 4001 LoadFromFile");
    EXPECT_TRUE(e.Place().Empty());
    EXPECT_EQ(e.Place().Text(), "");
  }
}

TEST(NVTreeIO, TreesOnSeveralThreadsAtOnce) {
  // Separate trees share only the process-wide registries (descriptors,
  // record heap, file list): loads and saves on several threads must give
  // what one thread gives.
  std::string binary = nvtest::ReadFile(kSample);
  std::string text = Save(*Load(binary, TNVForm::Binary), TNVForm::Asc);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // At every step two threads load text and two load binary, so both readers run side by
        // side; each thread alternates between them.
        bool asc = (t + i) % 2 == 1;
        std::unique_ptr<TNVFObj> f = Load(asc ? text : binary, asc ? TNVForm::Asc : TNVForm::Binary);
        if (Save(*f, TNVForm::Binary) != binary || Save(*f, TNVForm::Asc) != text) ++wrong;
      }
    });
  // The threads hold references to binary, text and wrong, so they must end before the count is
  // read and the locals go.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}
