// The JSON form: the layout of the document, and that it loses nothing: a
// binary file written from a file's JSON is the binary save of the file, and
// JSON read and written again is the same text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/JsonCheck.h"
#include "platform/Classes.h"
#include "records/codec/PropUtl.h"
#include "records/json/NVJson.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVRecordClasses.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

std::string Binary(TNVObj& root) {
  TMemoryStream out;
  SaveTree(root, out, TNVForm::Binary);
  return out.ToString();
}

std::unique_ptr<TNVFObj> FromBinary(const std::string& bytes) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TMemoryStream in;
  in.LoadFromString(bytes);
  LoadTree(*f, in, TNVForm::Binary);
  return f;
}

// Distinct values of every stored type in every stored field: numbers from
// serial, texts with bytes of the upper half, enumerations up to an ordinal
// past their identifiers.
void Fill(TNVObj& r, int serial) {
  const TPropList& props = r.GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i) {
    const TNVPropInfo& p = props[i];
    int n = serial * 100 + i;
    switch (p.Type) {
      case TFieldType::Integer: r.SetOrdProp(p, (n % 2 ? -1 : 1) * int64_t{n} * 1009); break;
      case TFieldType::OwnFlags: r.SetOrdProp(p, 0x80000000u | static_cast<uint32_t>(n)); break;
      case TFieldType::Boolean: r.SetOrdProp(p, n % 3 == 2 ? 7 : n % 2); break;
      case TFieldType::Enum: r.SetOrdProp(p, p.EnumType ? n % (p.EnumType->Count + 1) : n % 256); break;
      case TFieldType::Single: r.SetFloatProp(p, n % 4 == 0 ? -0.1f * static_cast<float>(n) : 1.0f / static_cast<float>(n)); break;
      case TFieldType::Double: r.SetFloatProp(p, 1.0 / 3.0 * n); break;
      case TFieldType::DateTime: r.SetFloatProp(p, 45370.4375 + n); break;
      case TFieldType::ShortStr: {
        std::string s = "S" + std::to_string(n) + "\x80\x81\x9F\xFF\"\\\t";
        s.resize(std::min<size_t>(s.size(), static_cast<size_t>(p.MaxLength)));
        r.SetStrProp(p, s);
        break;
      }
      case TFieldType::LongStr: r.SetStrProp(p, "Long " + std::to_string(n) + "\r\n\x8D\x90\x9D\xE9 \xA4\x01"); break;
      case TFieldType::Event: break;
    }
  }
}

// A file with one record of every class right under the file object, each
// with distinct values, raw bytes (all 256 values) for raw data parts, a
// child for data parts that hold records, and header values of every kind:
// names and tags, -0, infinities and NaN payloads in the times.
std::unique_ptr<TNVFObj> EveryClass() {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  int serial = 0;
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const double times[] = {45370.4375, -0.0, std::numeric_limits<double>::infinity(),
                          std::bit_cast<double>(0x7FF4000000000001ull), -std::numeric_limits<double>::infinity(),
                          std::bit_cast<double>(0xFFF8000000000000ull), 5e-324, 1.7976931348623157e308};
  for (const TNVRecordClass& c : RecordClasses()) {
    ++serial;
    TNVObj* r = f->CreateChild(c.RecID);
    r->SetFlag(ofNotStored, false);
    r->SetName("R" + std::to_string(serial));
    r->SetTag(serial % 2 ? -serial : serial * 1000);
    r->SetOptions(serial * 31);
    r->SetCreateTime(times[serial % 8]);
    r->SetChangeTime(times[(serial + 3) % 8]);
    Fill(*r, serial);
    const TNVPropInfo& flags = r->GetPropList()[2];
    if (flags.Type == TFieldType::OwnFlags) r->SetOrdProp(flags, 0x80000000u | static_cast<uint32_t>(serial));
    switch (r->GetDataKind()) {
      case TDataKind::Raw: r->GetDataStream().WriteBuffer(bytes.data(), serial * 7 % 257); break;
      case TDataKind::Children: Fill(*r->CreateChild(NVPRID), serial + 1000); break;
      case TDataKind::None: r->SetHeaderWord(hoDataLen, serial); break;
    }
  }
  return f;
}

std::string Json(TNVObj& root) { return nvfuzz::SaveJsonToMemory(root); }

}  // namespace

TEST(NVJson, EveryRecordClassGoesThroughJsonUnchanged) {
  std::unique_ptr<TNVFObj> tree = EveryClass();
  std::string b = Binary(*tree);
  std::string j = Json(*tree);
  // The tree itself, with names and tags: JSON -> records -> JSON.
  std::unique_ptr<TNVFObj> back = nvfuzz::LoadJsonFromMemory(j);
  EXPECT_EQ(Json(*back), j);
  EXPECT_EQ(Binary(*back), b);
  // The binary file: NVF -> JSON -> NVF.
  std::unique_ptr<TNVFObj> loaded = FromBinary(b);
  std::string jb = Json(*loaded);
  EXPECT_EQ(Binary(*nvfuzz::LoadJsonFromMemory(jb)), b);
  nvfuzz::TCheck r = nvfuzz::CheckBinaryViaJson(b);
  EXPECT_TRUE(r.Loaded);
  EXPECT_EQ(r.Fault, "");
  r = nvfuzz::CheckJson(j);
  EXPECT_TRUE(r.Loaded);
  EXPECT_EQ(r.Fault, "");
  // Every class is in it, and the values the binary form has no place for.
  for (const TNVRecordClass& c : RecordClasses())
    EXPECT_NE(j.find("\"type\": \"" + RecIDToStr(c.RecID) + "\""), std::string::npos) << RecIDToStr(c.RecID);
  EXPECT_EQ(back->GetChild(0)->GetName(), "R1");
  EXPECT_EQ(back->GetChild(0)->GetTag(), -1);
  EXPECT_NE(j.find("\"ownFlags\": \"0x8"), std::string::npos);
  EXPECT_NE(j.find("\"dataLen\": "), std::string::npos);
}

TEST(NVJson, SampleFileGoesThroughJsonUnchanged) {
  std::string b = nvtest::ReadFile(kSample);
  std::unique_ptr<TNVFObj> f = FromBinary(b);
  ASSERT_EQ(Binary(*f), b);
  std::string j = Json(*f);
  std::unique_ptr<TNVFObj> g = nvfuzz::LoadJsonFromMemory(j);
  EXPECT_EQ(Binary(*g), b);
  EXPECT_EQ(Json(*g), j);
  EXPECT_FALSE(g->IsModified());
}

TEST(NVJson, DocumentLayout) {
  nvtest::FixedClock clock(2024, 3, 19, 10, 30, 0);
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("Std \xB5 1");
  a->SetTag(5);
  a->SetFlagsWord(a->GetFlags() & ~ofCreated);
  TNVObj* pr = a->CreateChild(NVMID)->CreateChild(NVPID)->CreateChild(NVPRID);
  static_cast<TNVPRObj*>(pr)->SetPeakName("Gly");
  std::string j = Json(*f);
  // The head of the document and of the first record, exactly.
  EXPECT_EQ(j.substr(0, j.find("\"SampleName\"")),
            "{\n"
            "  \"format\": \"nvf-json\",\n"
            "  \"version\": 1,\n"
            "  \"records\": [\n"
            "    {\n"
            "      \"type\": \"NVA\",\n"
            "      \"name\": \"\",\n"
            "      \"tag\": 5,\n"
            "      \"flags\": \"0x00B60002\",\n"
            "      \"options\": 0,\n"
            "      \"createTime\": 45370.4375,\n"
            "      \"created\": \"2024-03-19T10:30:00.000\",\n"
            "      \"changeTime\": 45370.4375,\n"
            "      \"changed\": \"2024-03-19T10:30:00.000\",\n"
            "      \"fields\": {\n"
            "        ");
  EXPECT_NE(j.find("\"SampleName\": \"Std \xC2\xB5 1\",\n        \"SampleDesc\": \"\""), std::string::npos);
  EXPECT_NE(j.find("\"PeakName\": \"Gly\""), std::string::npos);
  EXPECT_NE(j.find("\"CalibrationStandard\": false"), std::string::npos);
  EXPECT_EQ(j.substr(j.size() - 7), "\n  ]\n}\n");
  // An empty file.
  std::unique_ptr<TNVFObj> empty = TNVFObj::Create(nullptr);
  EXPECT_EQ(Json(*empty), "{\n  \"format\": \"nvf-json\",\n  \"version\": 1,\n  \"records\": []\n}\n");
}

TEST(NVJson, CompactLayoutHoldsTheSameValues) {
  std::unique_ptr<TNVFObj> f = EveryClass();
  std::string indented = nvfuzz::SaveJsonToMemory(*f);
  TMemoryStream out;
  SaveJson(*f, out, TJsonLayout::Compact);
  std::string compact = out.ToString();
  // No white space outside the texts: only the final line break.
  EXPECT_EQ(compact.find('\n'), compact.size() - 1);
  EXPECT_EQ(compact.find("\": "), std::string::npos);
  EXPECT_EQ(compact.find(", "), std::string::npos);
  std::unique_ptr<TNVFObj> g = nvfuzz::LoadJsonFromMemory(compact);
  EXPECT_EQ(nvfuzz::SaveJsonToMemory(*g), indented);
  EXPECT_EQ(Binary(*g), Binary(*f));
}

TEST(NVJson, RecordsNotStoredAreLeftOut) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  f->CreateChild(NVAID)->SetFlag(ofNotStored, true);
  f->CreateChild(NVAID)->SetTag(2);
  std::string j = Json(*f);
  EXPECT_EQ(j.find("\"tag\": 0"), std::string::npos);
  std::unique_ptr<TNVFObj> g = nvfuzz::LoadJsonFromMemory(j);
  ASSERT_EQ(g->GetChildCount(), 1);
  EXPECT_EQ(g->GetChild(0)->GetTag(), 2);
  EXPECT_EQ(Binary(*g), Binary(*f));
}

TEST(NVJson, LargeRawDataStreamsThroughInPieces) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TNVObj* r = f->CreateChild(NVAID)->CreateChild(MakeRecID("NVAD"));
  ASSERT_EQ(r->GetDataKind(), TDataKind::Raw);
  std::string data(1 << 20 | 7, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
  r->GetDataStream().WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  std::string j = Json(*f);
  std::unique_ptr<TNVFObj> g = nvfuzz::LoadJsonFromMemory(j);
  TStream& ds = g->GetChild(0)->GetChild(0)->GetDataStream();
  std::string got(static_cast<size_t>(ds.GetSize()), '\0');
  ds.ReadBuffer(got.data(), ds.GetSize());
  EXPECT_EQ(got, data);
  EXPECT_EQ(Binary(*g), Binary(*f));
}

// The fuzz target's seeds: each JSON seed is the JSON of the binary seed of
// the same name, and every seed holds the properties fuzz_json checks.
TEST(NVJson, SeedCorpusHoldsTheProperties) {
  const std::string dir = std::string(NV_SOURCE_DIR) + "/fuzz/corpus/";
  for (const char* name : {"sample", "NVA", "NVM", "LNG", "AAA", "NVD", "NVO", "NVX"}) {
    std::string b = nvtest::ReadFile(dir + "binary/" + name + ".NVF");
    std::string j = nvtest::ReadFile(dir + "json/" + name + ".json");
    EXPECT_EQ(Json(*FromBinary(b)), j) << name;
    for (const nvfuzz::TCheck& r : {nvfuzz::CheckJson(j), nvfuzz::CheckBinaryViaJson(b)}) {
      EXPECT_TRUE(r.Loaded) << name;
      EXPECT_EQ(r.Fault, "") << name;
    }
  }
}
