// What the text form carries: each record written with the ASC writer and
// read back with the ASC reader, value by value. The account names each
// value that comes back otherwise (with why), and nothing else; it is the
// same whether the records stand in a tree or go by one at a time in a
// conversion, and the conversion's bytes do not change for it.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/core/NVObjPath.h"
#include "records/io/NVAscCarry.h"
#include "records/io/NVConvert.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

const char* KindName(TAscLoss k) {
  switch (k) {
    case TAscLoss::FloatDigits: return "float-digits";
    case TAscLoss::LineBreak: return "line-break";
    case TAscLoss::LineEnds: return "line-ends";
    case TAscLoss::BlockKeyword: return "block-keyword";
    case TAscLoss::LineLength: return "line-length";
    case TAscLoss::TrailingBreak: return "trailing-break";
    case TAscLoss::DataLen: return "data-len";
    case TAscLoss::HeaderFlags: return "header-flags";
    case TAscLoss::Value: return "value";
    case TAscLoss::NotStored: return "not-stored";
  }
  return "?";
}

// "kind FIELD" of each loss, and with path and detail in full.
struct TAccount {
  std::string Kinds;
  std::vector<std::string> Full;
  TAscLossNote Note() {
    return [this](const TAscLossAt& l) {
      Kinds += (Kinds.empty() ? "" : ", ") + std::string(KindName(l.Kind)) + " " + l.FieldName();
      Full.push_back(std::string(KindName(l.Kind)) + " " + l.Path() + " " + l.FieldName() + ": " + l.Detail());
    };
  }
};

TAccount Losses(TNVObj& root) {
  TAccount a;
  auto scratch = TNVFObj::Create(nullptr);
  ForEachAscLoss(root, *scratch, a.Note());
  return a;
}

TNVObj* Add(TNVObj* parent, const char* type, std::initializer_list<std::pair<const char*, std::string>> values) {
  TNVObj* r = parent->CreateChild(MakeRecID(type));
  r->SetCreateTime(45370);
  r->SetChangeTime(45370);
  for (const auto& [name, text] : values) EXPECT_NE(SetPropTextByName(*r, name, text), 0) << name;
  return r;
}

}  // namespace

TEST(AscCarry, EachValueThatDoesNotComeBackIsNamedWithWhyAndNoOther) {
  // NVSR: SampleDesc a single-line String[60], FileName a single-line long
  // text, Protocol a multi-line long text, MultiplyFactor a Single.
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<const char*, std::string>> Values;
    const char* Kinds;
  } cases[] = {
      {"values that come back", {{"SampleDesc", "a=b end"}, {"Protocol", "one\r\n\r\ntwo"}, {"MultiplyFactor", "1.5"}},
       ""},
      {"whole floats of up to 4 digits and 4 significant ones", {{"MultiplyFactor", "12340"}}, ""},
      {"a float of 6 digits", {{"MultiplyFactor", "1.23456"}}, "float-digits MultiplyFactor"},
      {"a line break in a field of one line", {{"FileName", "a\r\nb"}}, "line-break FileName"},
      {"a lone LF in a multi-line text", {{"Protocol", "one\ntwo"}}, "line-ends Protocol"},
      {"a text ending in a line break", {{"Protocol", "one\r\n"}}, "trailing-break Protocol"},
      {"\" begin\" in a field of one line", {{"FileName", "a begin"}}, "block-keyword FileName"},
      {"\"end\" alone on a later line", {{"Protocol", "one\r\nend"}}, "block-keyword Protocol"},
      {"a line of 256", {{"FileName", std::string(245, 'f')}}, "line-length FileName"},
      {"several fields, in the writer's order",
       {{"Protocol", "x\r\n"}, {"FileName", "a begin"}, {"MultiplyFactor", "0.123456"}},
       "block-keyword FileName, float-digits MultiplyFactor, trailing-break Protocol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto f = nvtest::NewFile();
    Add(f.get(), "NVSR", c.Values);
    EXPECT_EQ(Losses(*f).Kinds, c.Kinds);
  }
}

TEST(AscCarry, DetailsAndPlacesOfTheLosses) {
  auto f = nvtest::NewFile();
  TNVObj* seq = Add(f.get(), "NVSQ", {});
  Add(seq, "NVSR", {{"SampleName", "S 1"}});
  Add(seq, "NVSR", {{"SampleName", "S 2"}, {"MultiplyFactor", "1.23456"}, {"FileName", std::string(300, 'f')}});
  TAccount a = Losses(*f);
  ASSERT_EQ(a.Full.size(), 2u) << a.Kinds;
  EXPECT_EQ(a.Full[0], "line-length NVSQ > NVSR \"S 2\" FileName: 313 characters");
  EXPECT_EQ(a.Full[1], "float-digits NVSQ > NVSR \"S 2\" MultiplyFactor: 1.23456 is written as 1.235");
  // A record alone is checked at its depth.
  TAccount one = Losses(*seq->GetChild(1));
  EXPECT_EQ(one.Full, a.Full);
}

TEST(AscCarry, TheAccountIsEmptyExactlyWhenASaveAsAscGivesEveryValueBack) {
  // Odd values in fields of every kind; the account is set against a save
  // as .ASC and a load of it, compared by the fields' display texts.
  struct Case {
    const char* Type;
    const char* Field;
    int64_t Ord;  // set as a number where Text is empty
    std::string Text;
  } cases[] = {
      {"NVA", "CalibrationStandard", 2, ""},  // a Boolean's byte other than 0 and 1
      {"NVA", "CalibrationStandard", 1, ""},
      {"NVA", "UserID", -2147483647 - 1, ""},
      {"NVSR", "SampleState", 200, ""},  // an enumeration's byte past its identifiers
      {"NVDR", "DeviceMode", 1, ""},
      {"NVA", "SampleName", 0, " lead, trail "},
      {"NVA", "SampleName", 0, "x=y"},
      {"NVA", "SampleName", 0, "\t tab"},
      {"NVA", "SampleName", 0, "Data begin"},
      {"NVA", "SampleDesc", 0, "end"},
      {"NVA", "UserName", 0, std::string("nul\0byte", 8)},
      {"NVSR", "Protocol", 0, "one\r\n   indented\r\ntwo"},
      {"NVSR", "Protocol", 0, "one\r\nData begin\r\n00\r\nend"},
      {"NVSR", "Protocol", 0, "\r\nfirst empty"},
  };
  nvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Field + " " + (c.Text.empty() ? std::to_string(c.Ord) : c.Text));
    auto f = nvtest::NewFile();
    TNVObj* r = Add(f.get(), c.Type, {});
    const int i = IndexOfProp(*r, c.Field);
    const TNVPropInfo& p = r->GetPropList()[i];
    if (c.Text.empty())
      r->SetOrdProp(p, c.Ord);
    else
      r->SetStrProp(p, c.Text);
    TAccount a = Losses(*f);
    std::string before, after;
    GetPropText(*r, i, before);
    try {
      auto g = nvtest::LoadBytes(dir, nvtest::SaveAsc(f.get(), dir), "t.ASC");
      if (g->GetChildCount() != 1) throw Exception("records: " + std::to_string(g->GetChildCount()));
      GetPropText(*g->GetChild(0), i, after);
    } catch (const Exception& e) {
      after = std::string("(does not load: ") + e.what() + ")";
    }
    EXPECT_EQ(after == before, a.Kinds.empty()) << "read back as " << after << "; account: " << a.Kinds;
  }
}

TEST(AscCarry, AConversionRecordByRecordGivesTheTreesAccountAndTheSameBytes) {
  nvtest::TempDir dir;
  auto f = nvtest::LoadFile(std::string(NV_SOURCE_DIR) + "/samples/sample.NVF");
  // Values lost in records of every depth, among many that come back.
  std::vector<TNVObj*> all;
  std::function<void(TNVObj*)> walk = [&](TNVObj* r) {
    for (TNVObj* c : r->Children()) {
      all.push_back(c);
      walk(c);
    }
  };
  walk(f.get());
  ASSERT_GT(all.size(), 10u);
  for (size_t k = 0; k < all.size(); k += 3) {
    TNVObj* r = all[k];
    const TPropList& props = r->GetPropList();
    for (int i = 0; i < props.Count(); ++i)
      if (props[i].Loc == plField && props[i].Kind() == TValueKind::Float) {
        r->SetFloatProp(props[i], 1.0L / 3);
        break;
      }
  }
  TNVObj* seq = Add(f.get(), "NVSQ", {});
  Add(seq, "NVSR", {{"SampleName", "S"}, {"Protocol", "x\r\n"}});
  Add(seq, "NVSR", {{"SampleName", "S"}, {"FileName", "a begin"}});
  const std::string nvf = nvtest::SaveNvf(f.get(), dir);
  auto tree = nvtest::LoadBytes(dir, nvf, "t.NVF");
  TAccount fromTree = Losses(*tree);
  ASSERT_FALSE(fromTree.Full.empty());

  TAccount fromRecords;
  auto scratch = TNVFObj::Create(nullptr);
  TAscCarryCheck check(*scratch, fromRecords.Note(), [&] { fromRecords = TAccount(); });
  TMemoryStream in, out, plain;
  in.LoadFromString(nvf);
  auto root = TNVFObj::Create(nullptr);
  Convert(*root, in, TNVForm::Binary, out, TNVForm::Asc, &check);
  EXPECT_EQ(root->GetChildCount(), 0) << "went through the tree";
  EXPECT_EQ(fromRecords.Full, fromTree.Full);

  in.SetPosition(0);
  auto root2 = TNVFObj::Create(nullptr);
  Convert(*root2, in, TNVForm::Binary, plain, TNVForm::Asc);
  EXPECT_EQ(out.ToString(), plain.ToString());
}

TEST(AscCarry, AConversionThroughTheTreeCountsEachLossOnce) {
  // Children that their parent sorts into another order: the conversion
  // starts again through the tree, and so does the account.
  nvtest::TempDir dir;
  const std::string nvf = nvtest::UnkeyedUnderSortingParent(false);
  auto tree = nvtest::LoadBytes(dir, nvf, "t.NVF");
  TAccount fromTree = Losses(*tree);
  TAccount fromRecords;
  auto scratch = TNVFObj::Create(nullptr);
  int again = 0;
  TAscCarryCheck check(*scratch, fromRecords.Note(), [&] {
    fromRecords = TAccount();
    ++again;
  });
  TMemoryStream in, out;
  in.LoadFromString(nvf);
  auto root = TNVFObj::Create(nullptr);
  Convert(*root, in, TNVForm::Binary, out, TNVForm::Asc, &check);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(fromRecords.Full, fromTree.Full);
}
