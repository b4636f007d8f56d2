// The JSON form: the layout of the document, and that it loses nothing: a
// binary file written from a file's JSON is the binary save of the file, and
// JSON read and written again is the same text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/JsonCheck.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "records/codec/PropUtl.h"
#include "records/json/NVJson.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVRecordClasses.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::AscLines;
using nvtest::AscDataLines;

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

// ---- nvf export: record by record against the tree ----

namespace {
std::unique_ptr<TNVFObj> FromForm(const std::string& bytes, TNVForm form) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TMemoryStream in;
  in.LoadFromString(bytes);
  LoadTree(*f, in, form);
  return f;
}

std::string InForm(TNVObj& root, TNVForm form) {
  TMemoryStream out;
  SaveTree(root, out, form);
  return out.ToString();
}

// The document of a file, or its error's message and place; and how many
// times the export said the file holds no records.
struct TExport {
  std::string Text;
  int NoRecords = 0;
  bool operator==(const TExport&) const = default;
};

[[maybe_unused]] void PrintTo(const TExport& e, std::ostream* os) {
  *os << "no records " << e.NoRecords << ": " << ::testing::PrintToString(e.Text.substr(0, 3000));
}

template <class F>
TExport Outcome(F f) {
  TExport e;
  try {
    e.Text = f(e.NoRecords);
  } catch (const Exception& x) {
    e.Text = "error: " + x.Message() + " @ " + x.Place().Text();
  }
  return e;
}

TExport ThroughTree(const std::string& in, TNVForm form, TJsonLayout layout) {
  return Outcome([&](int& noRecords) {
    std::unique_ptr<TNVFObj> f = FromForm(in, form);
    noRecords = f->GetChildCount() == 0;
    TMemoryStream out;
    SaveJson(*f, out, layout);
    return out.ToString();
  });
}

// ExportJson into a stream that held other bytes (a longer document the
// export must cut).
TExport Exported(const std::string& in, TNVForm form, TJsonLayout layout, bool& throughTree) {
  throughTree = false;
  return Outcome([&](int& noRecords) {
    std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
    TMemoryStream src, out;
    src.LoadFromString(in);
    const std::string before = "BEFORE" + std::string(in.size() * 4 + 70000, 'x');
    out.WriteBuffer(before.data(), static_cast<int64_t>(before.size()));
    out.SetPosition(6);
    ExportJson(*f, src, form, out, layout, [&] { ++noRecords; }, &throughTree);
    std::string all = out.ToString();
    EXPECT_EQ(all.substr(0, 6), "BEFORE");
    return all.substr(6);
  });
}

struct TExportCase {
  const char* Name;
  std::function<std::string()> Make;  // the file's bytes
  TNVForm Form;
  bool Streams;  // goes through record by record (where the tree reads it)
};

// A sample whose peaks hold long texts (around the writer's piece of
// 4096 bytes, with bytes to escape and of the upper half at its edges) and
// whose raw data parts have sizes around the encoding's pieces (groups of
// three bytes, 98304 and 147456 bytes).
std::string LongTextsAndRawData() {
  std::string asc = AscLines({"NVA begin", "  SampleName=Long \"texts\"", "  NVM begin", "    NVP begin"});
  for (int i = 0; i < 5; ++i) asc += AscLines({"      NVPR begin", "        X1=" + std::to_string(i), "      end"});
  asc += AscLines({"    end", "  end"});
  for (size_t n : {0, 1, 2, 3, 4, 5, 98303, 98304, 98305, 147455, 147456, 147457, 300001})
    asc += AscLines({"  NVAD begin", "    DataName=D" + std::to_string(n), "    Data begin"}) +
           AscDataLines(n, "      ") + AscLines({"    end", "  end"});
  asc += AscLines({"end"});
  std::unique_ptr<TNVFObj> f = FromForm(asc, TNVForm::Asc);
  TNVObj* peaks = f->Children()[0]->Children()[0]->Children()[0];
  const size_t sizes[] = {4095, 4096, 4097, 8192, 20000};
  for (size_t i = 0; i < 5; ++i) {
    std::string text(sizes[i], 'a');
    for (size_t at : {size_t{0}, size_t{4094}, size_t{4095}, size_t{4096}, sizes[i] - 1})
      if (at < text.size()) text[at] = "\"\x80\x01\xFF\\"[at % 5];
    TNVObj* peak = peaks->Children()[i];
    peak->SetStrProp(peak->GetPropList()[peak->GetPropList().IndexOf("DataName")], text);
  }
  return InForm(*f, TNVForm::Binary);
}

std::vector<TExportCase> ExportCases() {
  const std::string sample = AscLines({"NVA begin", "  SampleName=Std 1", "  Amount=1.5", "  NVAD begin",
                                       "    DataName=Detector A", "    Data begin"}) +
                             AscDataLines(100, "      ") +
                             AscLines({"    end", "  end", "  NVI begin", "    Column=C1", "  end", "end"});
  const TNVForm bin = TNVForm::Binary, asc = TNVForm::Asc;
  auto binaryOf = [](std::string text) { return [text] { return InForm(*FromForm(text, TNVForm::Asc), TNVForm::Binary); }; };
  auto text = [](std::string t) { return [t] { return t; }; };
  return {
      {"every class", [] { return Binary(*EveryClass()); }, bin, true},
      // The text form keeps names; named records stay while their parent
      // is open.
      {"named records with children and raw data",
       text(AscLines({"NVA begin", "  Name=S1", "  SampleName=One", "  NVAD begin", "    Name=D1", "    Data begin",
                      "      0102030405", "    end", "  end", "  NVI begin", "    Name=X", "  end", "end", "NVA begin",
                      "  Name=S2", "  NVI begin", "    Name=X", "  end", "end"})),
       asc, true},
      {"the sample file", [] { return nvtest::ReadFile(kSample); }, bin, true},
      {"long texts and raw data around the pieces", LongTextsAndRawData, bin, true},
      {"nested records", binaryOf(sample + sample), bin, true},
      {"sorted children in order",
       binaryOf(AscLines({"LNG begin", "  LNGT begin", "    TextName=A", "  end", "  LNGT begin", "    TextName=B",
                          "  end", "end"})),
       bin, true},
      // A sorting parent places them in another order than they come.
      {"sorted children out of order",
       text(AscLines({"LNG begin", "  LNGT begin", "    TextName=B", "  end", "  LNGT begin", "    TextName=A",
                      "  end", "end"})),
       asc, false},
      {"siblings of other names",
       text(AscLines({"NVA begin", "  NVI begin", "    Name=X", "  end", "  NVI begin", "    Name=Y", "  end", "end"})),
       asc, true},
      // An error is the tree's, at its place, without reading the file again.
      {"two siblings of one name",
       text(AscLines({"NVA begin", "  NVI begin", "    Name=X", "  end", "  NVI begin", "    Name=x", "  end", "end"})),
       asc, true},
      {"a property after a child", text(AscLines({"NVA begin", "  NVI begin", "  end", "  SampleName=Late", "end"})),
       asc, false},
      {"a record not stored under one that is",
       text(AscLines({"NVA begin", "  NVAD begin", "    Flags=1099431936", "    Data begin", "      0102", "    end",
                      "  end", "  NVI begin", "  end", "end"})),
       asc, true},
      // Nothing is written: the tree tells whether the file holds records.
      {"only a record not stored", text(AscLines({"NVI begin", "  Flags=1099431936", "end"})), asc, false},
      {"no records", text(""), bin, false},
      {"an unknown property late in the file", text(sample + AscLines({"NVA begin", "  Nonsense=1", "end"})), asc,
       true},
      {"a binary file cut short", [=] { std::string b = binaryOf(sample + sample)(); return b.substr(0, b.size() - 30); },
       bin, true},
      // The save refuses a record only once the whole file is read: an error
      // of reading after it is the file's.
      {"raw data in a file without a name", text(AscLines({"NVAD begin", "  Flags=1098973184", "end"})), asc, true},
      {"raw data in a file without a name, then an unknown property",
       text(AscLines({"NVAD begin", "  Flags=1098973184", "end", "NVA begin", "  Nonsense=1", "end"})), asc, true},
  };
}

[[maybe_unused]] void PrintTo(const TExportCase& c, std::ostream* os) { *os << c.Name; }

class NVJsonExport : public ::testing::TestWithParam<TExportCase> {
 protected:
  // Records the text form makes take the time of their making.
  void SetUp() override {
    SetClock([] { return TLocalTime{2024, 3, 19, 10, 30, 0, 0}; });
  }
  void TearDown() override { SetClock(nullptr); }
};

TEST_P(NVJsonExport, GivesTheTreesDocumentOrError) {
  const TExportCase& c = GetParam();
  const std::string in = c.Make();
  for (TJsonLayout layout : {TJsonLayout::Indented, TJsonLayout::Compact}) {
    SCOPED_TRACE(layout == TJsonLayout::Compact ? "compact" : "indented");
    const TExport tree = ThroughTree(in, c.Form, layout);
    bool throughTree = false;
    EXPECT_EQ(Exported(in, c.Form, layout, throughTree), tree);
    EXPECT_EQ(throughTree, !c.Streams);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NVJsonExport, ::testing::ValuesIn(ExportCases()),
                         [](const ::testing::TestParamInfo<TExportCase>& i) {
                           std::string n;
                           for (const char* p = i.param.Name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

}  // namespace

// Read record by record, records without a name, a tag or a data part go
// as images: every class, with values in every field (long texts too), gives
// the bytes that reading the whole document gives, beside records of the
// same classes that are made as objects.
TEST(NVJson, ImportGivesTheWholeDocumentsBytesForEveryClass) {
  std::unique_ptr<TNVFObj> tree = EveryClass();
  for (size_t i = 0; i < tree->Children().size(); ++i) {
    if (i % 3 == 0) continue;  // named, tagged
    TNVObj* r = tree->Children()[i];
    r->SetName("");
    r->SetTag(0);
    if (i % 3 == 1 && r->GetDataKind() == TDataKind::None) r->SetHeaderWord(hoDataLen, 0);
  }
  const std::string j = Json(*tree);
  const std::string whole = Binary(*nvfuzz::LoadJsonFromMemory(j));
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TMemoryStream in, out;
  in.LoadFromString(j);
  bool readWhole = true;
  ImportJson(*f, in, out, nullptr, &readWhole);
  EXPECT_FALSE(readWhole);
  EXPECT_TRUE(out.ToString() == whole);
}
