// CSV rows of a file read record by record against the rows of its loaded
// tree: the same lines in the same order, and where record by record cannot
// know the tree's order it says so instead of giving other rows.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "records/io/NVTreeIO.h"
#include "records/tables/NVTables.h"
#include "records/types/NVFObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::AscLines;

namespace {

const std::string kSample = std::string(NV_SOURCE_DIR) + "/samples/sample.NVF";

// Each table's CSV lines, by table name.
using TTexts = std::map<std::string, std::string>;

// The error of a read, or its tables.
struct TOutcome {
  bool Ok = false;
  bool Followed = false;
  int64_t Top = 0;
  TTexts Tables;
  std::string Error;
};

TOutcome OfTree(const std::string& bytes, TNVForm form) {
  TOutcome o;
  try {
    auto f = TNVFObj::Create(nullptr);
    TMemoryStream s;
    s.LoadFromString(bytes);
    LoadTree(*f, s, form);
    ForEachTableRecord(*f, [&](TNVObj& r, const TRowPlace& place) {
      AppendCsvRow(o.Tables[TableLayout(r).Name], r, "d,1.NVF", place);
    });
    o.Top = f->GetChildCount();
    o.Ok = o.Followed = true;
  } catch (const Exception& e) {
    o.Error = e.Message();
  }
  return o;
}

TOutcome RecordByRecord(const std::string& bytes, TNVForm form) {
  TOutcome o;
  try {
    auto f = TNVFObj::Create(nullptr);
    TMemoryStream s;
    s.LoadFromString(bytes);
    TCsvRowsRead read = AppendCsvRowsOfFile(*f, s, form, "d,1.NVF", [&](const TTableLayout& l) -> std::string& {
      return o.Tables[l.Name];
    });
    o.Followed = read.Followed;
    o.Top = read.TopRecords;
    o.Ok = true;
  } catch (const Exception& e) {
    o.Error = e.Message();
  }
  return o;
}

struct TCase {
  const char* Name;
  std::string Asc;
  bool Follows;            // record by record gives the rows of the binary form the tree writes
  bool TextFollows = true;  // ... and of the text form
};

std::vector<TCase> Cases() {
  const std::string data = AscLines({"      000102030405060708090A0B0C0D0E0F"});
  return {
      {"nothing", "", true},
      {"samples, sequence samples, siblings numbered",
       AscLines({"NVA begin", "  SampleName=Std 1", "  NVI begin", "    Column=C1", "  end", "  NVI begin",
              "    Column=C2", "  end", "  NVI begin", "  end", "end", "NVA begin", "  SampleName=Std 1", "end",
              "NVA begin", "end", "NVSQ begin", "  NVSR begin", "    SampleName=Inj 1", "  end", "  NVSR begin",
              "    SampleName=Inj 2", "    NVM begin", "    end", "  end", "end"}),
       true},
      {"texts that CSV quotes, windows-1252 texts",
       AscLines({"NVA begin", "  SampleName=a,\"b\"", "  SampleDesc=line\\r\\nnext \xE9\x80", "  NVI begin",
              "    Column=x,y", "  end", "end"}),
       true},
      {"raw data beside and under records",
       AscLines({"NVA begin", "  SampleName=S", "  NVAD begin", "    DataName=A", "    Data begin"}) + data +
           AscLines({"    end", "  end", "  NVAD begin", "    DataName=B", "    Data begin"}) + data +
           AscLines({"    end", "  end", "end"}),
       true},
      // Not stored: no row of it or below it, but it is counted among its
      // siblings.
      {"a record not stored",
       AscLines({"NVA begin", "  NVI begin", "    Flags=1099431936", "    Column=gone", "  end", "  NVI begin",
              "    Column=kept", "  end", "end"}),
       true},
      {"sorted children in order",
       AscLines({"LNG begin", "  LNGT begin", "    TextName=A", "  end", "  LNGT begin", "    TextName=B", "  end", "end"}),
       true},
      // (The binary form the tree writes has them in order.)
      {"sorted children out of order",
       AscLines({"LNG begin", "  LNGT begin", "    TextName=B", "  end", "  LNGT begin", "    TextName=A", "  end", "end"}),
       true, false},
      {"a property after a child", AscLines({"NVA begin", "  NVI begin", "  end", "  SampleName=Late", "end"}), true,
       false},
  };
}

class NVTablesByRecord : public ::testing::TestWithParam<TCase> {
 protected:
  // Records the text form makes take the time of their making.
  void SetUp() override {
    SetClock([] { return TLocalTime{2024, 3, 19, 10, 30, 0, 0}; });
  }
  void TearDown() override { SetClock(nullptr); }
};

void ExpectTheTreesRows(const std::string& bytes, TNVForm form, bool follows) {
  const TOutcome tree = OfTree(bytes, form);
  ASSERT_TRUE(tree.Ok) << tree.Error;
  const TOutcome direct = RecordByRecord(bytes, form);
  ASSERT_TRUE(direct.Ok) << direct.Error;
  EXPECT_EQ(direct.Followed, follows);
  if (!direct.Followed) return;
  EXPECT_EQ(direct.Tables, tree.Tables);
  EXPECT_EQ(direct.Top, tree.Top);
}

}  // namespace

TEST_P(NVTablesByRecord, GivesTheRowsOfTheTree) {
  const TCase& c = GetParam();
  SCOPED_TRACE(c.Name);
  {
    SCOPED_TRACE("text form");
    ExpectTheTreesRows(c.Asc, TNVForm::Asc, c.Follows && c.TextFollows);
  }
  auto f = TNVFObj::Create(nullptr);
  TMemoryStream in, bin;
  in.LoadFromString(c.Asc);
  LoadTree(*f, in, TNVForm::Asc);
  SaveTree(*f, bin, TNVForm::Binary);
  SCOPED_TRACE("binary");
  ExpectTheTreesRows(bin.ToString(), TNVForm::Binary, c.Follows);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NVTablesByRecord, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase>& i) {
                           std::string n;
                           for (const char* p = i.param.Name; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                           return n;
                         });

// The sample file: peaks with names, methods, a sequence with its samples,
// and many record types.
TEST_F(NVTablesByRecord, SampleFile) {
  const std::string bytes = nvtest::ReadFile(kSample);
  ExpectTheTreesRows(bytes, TNVForm::Binary, true);
  EXPECT_GT(RecordByRecord(bytes, TNVForm::Binary).Tables.size(), 5u);
}

// A parent that sorts its children: a record without a key before those
// with keys stays in place; one after them is moved by the tree.
TEST_F(NVTablesByRecord, UnkeyedRecordsUnderASortingParent) {
  for (bool unkeyedFirst : {true, false}) {
    SCOPED_TRACE(unkeyedFirst ? "unkeyed first" : "unkeyed last");
    ExpectTheTreesRows(nvtest::UnkeyedUnderSortingParent(unkeyedFirst), TNVForm::Binary, unkeyedFirst);
  }
}

// A file cut short fails as the tree fails, wherever it is cut.
TEST_F(NVTablesByRecord, ACutFileFailsAsTheTreeDoes) {
  const std::string bytes = nvtest::ReadFile(kSample);
  for (size_t cut : {bytes.size() - 1, bytes.size() - 10, bytes.size() / 2, size_t{41}, size_t{9}}) {
    SCOPED_TRACE(cut);
    const std::string in = bytes.substr(0, cut);
    const TOutcome tree = OfTree(in, TNVForm::Binary);
    ASSERT_FALSE(tree.Ok);
    const TOutcome direct = RecordByRecord(in, TNVForm::Binary);
    // Or, where the place stands under a parent that sorts its children by
    // key, way given to the tree.
    EXPECT_FALSE(direct.Ok && direct.Followed);
    if (!direct.Ok) {
      EXPECT_EQ(direct.Error, tree.Error);
    }
  }
}

// Damaged files (bits flipped, header words overwritten, the tail cut, in
// both forms): record by record gives the tree's rows or says it cannot,
// and fails only where the tree fails, with its message.
TEST_F(NVTablesByRecord, DamagedFilesGiveTheTreesRowsOrItsError) {
  const std::string bin = nvtest::ReadFile(kSample);
  const std::string asc = [&] {
    auto f = TNVFObj::Create(nullptr);
    TMemoryStream in, out;
    in.LoadFromString(bin);
    LoadTree(*f, in, TNVForm::Binary);
    SaveTree(*f, out, TNVForm::Asc);
    return out.ToString();
  }();
  std::mt19937 rng(20240319);
  int loaded = 0;
  for (int i = 0; i < 400; ++i) {
    const bool text = i % 2 == 1;
    std::string in = text ? asc : bin;
    for (int steps = 1 + static_cast<int>(rng() % 3); steps > 0; --steps) {
      size_t at = rng() % in.size();
      switch (rng() % 4) {
        case 0: in[at] = static_cast<char>(in[at] ^ (1 << (rng() % 8))); break;
        case 1: {
          static const uint32_t kWords[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0, 40, 0x00800000};
          uint32_t w = kWords[rng() % std::size(kWords)];
          at &= ~size_t{3};
          if (at + 4 <= in.size()) in.replace(at, 4, reinterpret_cast<const char*>(&w), 4);
          break;
        }
        case 2: in.erase(at, 1 + rng() % 8); break;
        default: in.resize(at + 1); break;
      }
    }
    const TNVForm form = text ? TNVForm::Asc : TNVForm::Binary;
    const TOutcome tree = OfTree(in, form);
    const TOutcome direct = RecordByRecord(in, form);
    SCOPED_TRACE(std::string(text ? "text" : "binary") + " mutant " + std::to_string(i));
    if (!tree.Ok) {
      EXPECT_FALSE(direct.Ok && direct.Followed);
      if (!direct.Ok) {
        EXPECT_EQ(direct.Error, tree.Error);
      }
      continue;
    }
    ++loaded;
    ASSERT_TRUE(direct.Ok) << direct.Error;
    if (direct.Followed) {
      EXPECT_EQ(direct.Tables, tree.Tables);
      EXPECT_EQ(direct.Top, tree.Top);
    }
  }
  EXPECT_GT(loaded, 0);
}

// The quoting of a CSV field, in place or appended.
TEST(NVTablesCsv, FieldsAreQuotedWhereTheyNeedIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\r\nbreak", "\"line\r\nbreak\""},
      {"lf\n", "\"lf\n\""},
  };
  for (const auto& [field, csv] : cases) {
    std::string out = "x,";
    AppendCsvField(out, field);
    EXPECT_EQ(out, "x," + csv) << field;
  }
}
