// Records as tables: layouts with units, provenance, values as a person
// means them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "records/io/NVTreeIO.h"
#include "records/tables/NVTables.h"
#include "support/Dates.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVSRObju.h"
#include "records/types/NVURObju.h"
#include "support/Cp1252.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// Every row of a tree, by table name; each row as column header -> cell.
using TRow = std::map<std::string, std::string>;
std::map<std::string, std::vector<TRow>> Rows(TNVObj& root, const std::string& file = "f.NVF") {
  std::map<std::string, std::vector<TRow>> out;
  ForEachTableRow(root, file, [&](const TTableLayout& l, std::vector<std::string>& cells) {
    EXPECT_EQ(cells.size(), l.Columns.size());
    TRow row;
    for (size_t i = 0; i < cells.size(); ++i) row[l.Columns[i].Header] = cells[i];
    out[l.Name].push_back(row);
  });
  return out;
}

}  // namespace

TEST(NVTables, PeaksOfTheSampleFile) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, kSample);
  auto tables = Rows(*f, "sample.NVF");
  ASSERT_EQ(tables.count("peaks"), 1u);
  const TRow& gly = tables["peaks"][0];
  EXPECT_EQ(gly.at("file"), "sample.NVF");
  EXPECT_EQ(gly.at("record"), "NVA \"Std 1\" > NVM > NVP > NVPR");
  EXPECT_EQ(gly.at("sample"), "Std 1");
  EXPECT_EQ(gly.at("PeakName"), "Glycine");
  EXPECT_EQ(gly.at("X [min]"), "1");        // 60 s
  EXPECT_EQ(gly.at("X1 [min]"), "0.8");     // 48 s
  EXPECT_EQ(gly.at("AreaSize"), "12.5");
  EXPECT_EQ(gly.at("Ratio [%]"), "60");     // 0.6, scaled once
  EXPECT_EQ(gly.at("Width [min]"), "0.15833333333333333");  // 9.5 s, rounded once
  EXPECT_EQ(gly.at("InternalStandard"), "false");
  // Peaks of the sequence's method name no sample above them.
  bool sequencePeak = false;
  for (const TRow& r : tables["peaks"])
    if (r.at("record").rfind("NVSQ", 0) == 0) {
      sequencePeak = true;
      EXPECT_EQ(r.at("sample"), "");
    }
  EXPECT_TRUE(sequencePeak);
  // The sample itself: its packed date as an ISO date-time.
  ASSERT_EQ(tables.count("samples"), 1u);
  EXPECT_EQ(tables["samples"][0].at("DateTime"), "2024-03-14T10:31:46");
  EXPECT_EQ(tables["samples"][0].at("sample"), "Std 1");
  // Container records without fields of their own have no table.
  EXPECT_EQ(tables.count("peaks_nvp"), 0u);
}

TEST(NVTables, TableNamesComeFromCaptionsAndDoNotCollide) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, kSample);
  std::map<std::string, TRecID> seen;
  ForEachTableRow(*f, "x", [&](const TTableLayout& l, std::vector<std::string>&) {
    auto [it, fresh] = seen.emplace(l.Name, l.RecID);
    EXPECT_EQ(it->second, l.RecID) << l.Name << " names two record types";
  });
  EXPECT_EQ(seen.count("baseline_records"), 1u);
  EXPECT_EQ(seen.count("samples"), 1u);
}

TEST(NVTables, SecretsAreLeftOutAndTextsAreUtf8) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TNVObj* users = f->CreateChild(MakeRecID("NVU"));
  auto* u = static_cast<TNVURObj*>(users->CreateChild(MakeRecID("NVUR")));
  u->SetPassword("secret");
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("Caf\xE9 \x80");  // windows-1252: e acute, euro sign
  auto tables = Rows(*f);
  ASSERT_EQ(tables.count("users"), 1u);
  for (const auto& [header, cell] : tables["users"][0]) {
    EXPECT_EQ(header.find("Password"), std::string::npos);
    EXPECT_EQ(cell.find("secret"), std::string::npos);
  }
  EXPECT_EQ(tables["samples"][0].at("SampleName"), "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(tables["samples"][0].at("record"), "NVA \"Caf\xC3\xA9 \xE2\x82\xAC\"");
}

TEST(NVTables, NumbersAndDatesAsTexts) {
  EXPECT_EQ(ShortestText(0.1), "0.1");
  EXPECT_EQ(ShortestText(123456.7f), "123456.7");
  EXPECT_EQ(ShortestText(-0.0), "-0");
  EXPECT_EQ(ShortestText(1e300 * 1e10), "Infinity");
  EXPECT_EQ(IsoDateTimeText(45365.5), "2024-03-14T12:00:00");
  EXPECT_EQ(IsoDateTimeText(0), "1899-12-30T00:00:00");
  EXPECT_EQ(IsoDateTimeText(-1.25), "1899-12-29T06:00:00");  // the day, then the time forward from its midnight
  EXPECT_EQ(IsoDateTimeText(45365.5 + 0.25 / 86400), "2024-03-14T12:00:00.250");
  EXPECT_EQ(IsoDateTimeText(1e20), "");
}

TEST(NVTables, RecordPathOfOneRecord) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  LoadFromFile(*f, kSample);
  TNVObj* peaks = f->GetChild(0)->GetChild(3)->GetChild(2);
  ASSERT_EQ(peaks->GetRecIDStr(), std::string("NVP", 4));
  EXPECT_EQ(RecordPathText(*peaks->GetChild(1)), "NVA \"Std 1\" > NVM > NVP > NVPR #2");
  EXPECT_EQ(SampleNameOf(*peaks->GetChild(1)), "Std 1");
}

TEST(Cp1252, EveryByteMapsAndComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp1252ToUtf8(all), back;
  size_t bad = 0;
  ASSERT_TRUE(Utf8ToCp1252(utf8, back, bad));
  EXPECT_EQ(back, all);
  EXPECT_EQ(Cp1252ToUnicode(0x80), U'\u20AC');
  EXPECT_EQ(Cp1252ToUnicode(0x81), U'\u0081');
  EXPECT_EQ(Cp1252ToUnicode(0x9F), U'\u0178');
}

TEST(Cp1252, TextsWithoutABytePlaceTheirCharacter) {
  struct Case {
    std::string Utf8;
    size_t BadAt;
  };
  const Case cases[] = {
      {"ab\xE2\x82\xAD", 2},      // U+20AD has no byte
      {"\xC3", 0},                // cut sequence
      {"x\xC0\x80", 1},           // overlong
      {"\xED\xA0\x80", 0},        // surrogate
      {"ok\xF0\x9F\x98\x80", 2},  // outside the byte's reach
      {"\xFF", 0},
  };
  for (const Case& c : cases) {
    std::string out;
    size_t bad = 99;
    EXPECT_FALSE(Utf8ToCp1252(c.Utf8, out, bad)) << c.Utf8;
    EXPECT_EQ(bad, c.BadAt) << c.Utf8;
  }
}

TEST(NVTables, RowsOfSequenceSamplesNameTheirSample) {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  TNVObj* sequence = f->CreateChild(MakeRecID("NVSQ"));
  for (const char* name : {"Inj 1", "Caf\xE9"})
    static_cast<TNVSRObj*>(sequence->CreateChild(MakeRecID("NVSR")))->SetSampleName(name);
  static_cast<TNVAObj*>(f->CreateChild(NVAID))->SetSampleName("Std 1");
  std::vector<std::pair<std::string, std::string>> seen;  // record, sample
  ForEachTableRow(*f, "f.NVF", [&](const TTableLayout& l, std::vector<std::string>& cells) {
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < cells.size(); ++i) row[l.Columns[i].Header] = cells[i];
    seen.emplace_back(row.at("record"), row.at("sample"));
  });
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"NVSQ", ""},
      {"NVSQ > NVSR \"Inj 1\"", "Inj 1"},
      {"NVSQ > NVSR \"Caf\xC3\xA9\"", "Caf\xC3\xA9"},
      {"NVA \"Std 1\"", "Std 1"},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(SampleNameOf(*sequence->GetChild(1)), "Caf\xE9");
}

namespace {

// Two samples of one name (replicate injections) with 2 and 3 peaks, each
// under its method, and a sequence sample.
std::unique_ptr<TNVFObj> ReplicateInjections() {
  std::unique_ptr<TNVFObj> f = TNVFObj::Create(nullptr);
  for (int peaks : {2, 3}) {
    auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
    a->SetSampleName("Std 1");
    TNVObj* p = a->CreateChild(NVMID)->CreateChild(NVPID);
    for (int i = 0; i < peaks; ++i) p->CreateChild(NVPRID);
  }
  f->CreateChild(MakeRecID("NVSQ"))->CreateChild(MakeRecID("NVSR"));
  return f;
}

}  // namespace

// Rows join by their keys, not by names: each peak names its own sample and
// method, however many samples share a name.
TEST(NVTables, KeysJoinRowsOfReplicateSamples) {
  std::unique_ptr<TNVFObj> f = ReplicateInjections();
  auto tables = Rows(*f);
  const auto& samples = tables.at("samples");
  const auto& methods = tables.at("methods");
  const auto& peaks = tables.at("peaks");
  ASSERT_EQ(samples.size(), 2u);
  ASSERT_EQ(methods.size(), 2u);
  ASSERT_EQ(peaks.size(), 5u);
  // Keys are the records' places in file order: NVA 1, NVM 2, NVP 3, NVPR
  // 4 5, NVA 6 ...
  EXPECT_EQ(samples[0].at("key"), "1");
  EXPECT_EQ(samples[0].at("parent_key"), "");
  EXPECT_EQ(samples[0].at("sample_key"), "1");  // a sample is its own
  EXPECT_EQ(samples[0].at("method_key"), "");
  EXPECT_EQ(samples[1].at("key"), "6");
  EXPECT_EQ(methods[1].at("key"), "7");
  EXPECT_EQ(methods[1].at("parent_key"), "6");
  EXPECT_EQ(methods[1].at("method_key"), "7");
  std::set<std::string> keys;
  for (const auto& [name, rows] : tables)
    for (const TRow& row : rows) EXPECT_TRUE(keys.insert(row.at("key")).second) << name << " " << row.at("key");
  for (size_t i = 0; i < peaks.size(); ++i) {
    const size_t of = i < 2 ? 0 : 1;
    EXPECT_EQ(peaks[i].at("sample_key"), samples[of].at("key")) << i;
    EXPECT_EQ(peaks[i].at("method_key"), methods[of].at("key")) << i;
    EXPECT_EQ(peaks[i].at("sample"), "Std 1") << i;
  }
  // The second sample's path carries its number: paths are unique too.
  EXPECT_EQ(samples[0].at("record"), "NVA \"Std 1\"");
  EXPECT_EQ(samples[1].at("record"), "NVA \"Std 1\" #2");
  EXPECT_EQ(peaks[2].at("record"), "NVA \"Std 1\" #2 > NVM > NVP > NVPR");
  EXPECT_EQ(RecordPathText(*f->GetChild(1)->GetChild(0)->GetChild(0)->GetChild(0)), peaks[2].at("record"));
  EXPECT_EQ(peaks[2].at("key"), "9");
  EXPECT_EQ(peaks[2].at("parent_key"), "8");
  const auto& sequenceSamples = tables.at("samples_nvsr");
  ASSERT_EQ(sequenceSamples.size(), 1u);
  EXPECT_EQ(sequenceSamples[0].at("sample_key"), sequenceSamples[0].at("key"));
  EXPECT_EQ(sequenceSamples[0].at("parent_key"), "12");  // the sequence, after the 11 records of the samples
}
