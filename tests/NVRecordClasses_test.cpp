// The record classes of the factory table, each through both file forms by
// reflection: every published property gets a value of its own, the record is
// saved and loaded into a fresh file object, and every value that the form
// stores must come back.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVRecordClasses.h"
#include "support/LittleEndian.h"
#include "tests/TestUtil.h"

namespace nv {
// Test names and failure reports show the class, not the table row's bytes.
void PrintTo(const TNVRecordClass& c, std::ostream* os) { *os << c.ClassName; }
}  // namespace nv

using namespace nv;

namespace {

const int kCode = 1, kData = 2;
const TMethod kHandler{&kCode, &kData};

// Which value set a property gets: the binary form keeps floats whole, the
// text form keeps 4 significant digits, so its floats have no more.
enum class TValues { Binary, Asc };

// A distinct text of exactly n characters for the property at index.
std::string TextOfLength(int index, int n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(kAlphabet[(index * 5 + i) % 62]);
  return s;
}

int32_t IntFor(int index) { return (index % 2 ? -1 : 1) * (100003 * index + 17); }

long double FloatFor(const TNVPropInfo& p, int index, TValues set) {
  long double sign = index % 2 ? -1 : 1;
  if (set == TValues::Asc) return sign * (index + (p.Type == TFieldType::Single ? 0.25L : 0.75L));
  switch (p.Type) {
    case TFieldType::Single: return sign * static_cast<float>(index + 1) / 3.0f;
    case TFieldType::DateTime: return 45370 + (index + 1) / 7.0;
    default: return sign * ((index + 1) / 3.0 + 1e6);
  }
}

int64_t OrdinalFor(const TNVPropInfo& p, int index) {
  if (p.Type == TFieldType::Boolean) return index % 2 == 0;
  int count = p.EnumType->Count;
  return count > 1 ? 1 + index % (count - 1) : 0;
}

// What one property was given, and what a form must give back.
struct TSetValue {
  int Index = 0;
  int64_t Ord = 0;
  long double Float = 0;
  std::string Text;
};

class RecordClassRoundTrip : public ::testing::TestWithParam<TNVRecordClass> {
 protected:
  void SetUp() override {
    F = TNVFObj::Create(nullptr);
    R = F->CreateChild(GetParam().RecID);
  }

  // Sets every property of R to its value of the set: the common header
  // properties, the component's Name and Tag, and every field. Each value
  // must land inside its own bytes of the buffer.
  void SetAll(TValues set) {
    Values.clear();
    int integers = 0;  // the first two integer fields take the ends of the range
    const TPropList& props = R->GetPropList();
    const std::string id = RecIDToStr(R->GetRecID());
    for (int i = 0; i < props.Count(); ++i) {
      const TNVPropInfo& p = props[i];
      if (i < FirstFieldIndex && p.Loc != plField && p.Name != "Name" && p.Name != "Tag" && p.Name != "Options")
        continue;  // the header's Flags, CreateTime, ChangeTime: set below
      SCOPED_TRACE(p.Name);
      std::string before(reinterpret_cast<const char*>(R->GetData()), static_cast<size_t>(R->GetRecSize()));
      TSetValue v;
      v.Index = i;
      switch (p.Kind()) {
        case TValueKind::Int:
          if (p.Name == "Tag")
            v.Ord = -1000 - i;
          else if (i >= FirstFieldIndex && integers < 2)
            v.Ord = integers++ == 0 ? INT32_MIN : INT32_MAX;
          else
            v.Ord = IntFor(i);
          R->SetOrdProp(p, v.Ord);
          break;
        case TValueKind::Enum:
          v.Ord = OrdinalFor(p, i);
          R->SetOrdProp(p, v.Ord);
          break;
        case TValueKind::Float:
          v.Float = FloatFor(p, i, set);
          R->SetFloatProp(p, v.Float);
          break;
        case TValueKind::Text:
          if (p.Loc == plComponentName)
            v.Text = "Rec" + id;
          else if (p.Type == TFieldType::ShortStr)
            v.Text = TextOfLength(i, p.MaxLength);
          else
            v.Text = "long text " + std::to_string(i) + " of " + id;
          R->SetStrProp(p, v.Text);
          break;
        case TValueKind::Event:
          R->SetMethodProp(p, kHandler);  // never stored: expected back empty
          break;
      }
      Values.push_back(v);
      std::string after(reinterpret_cast<const char*>(R->GetData()), before.size());
      for (size_t b = 0; b < before.size(); ++b)
        if (before[b] != after[b]) {
          ASSERT_TRUE(p.Loc == plField || p.Loc == plHeader) << "byte " << b;
          EXPECT_GE(static_cast<int>(b), p.Offset) << "byte " << b;
          EXPECT_LT(static_cast<int>(b), p.Offset + p.Width()) << "byte " << b;
        }
    }
    if (set == TValues::Binary) {
      R->SetCreateTime(45370.123456789);
      R->SetChangeTime(45371.987654321);
    } else {
      R->SetCreateTime(45370);
      R->SetChangeTime(45380);
    }
    if (R->GetDataKind() == TDataKind::Raw) R->GetDataStream().WriteBuffer(kRaw.data(), static_cast<int64_t>(kRaw.size()));
  }

  // The one record of a loaded file, or null when the file holds none.
  static TNVObj* Only(TNVFObj& g) {
    EXPECT_LE(g.GetChildCount(), 1);
    return g.GetChildCount() == 1 ? g.GetChild(0) : nullptr;
  }

  // Every stored value of R found in back. In the binary form the component's
  // Name and Tag and an option record's own Flags are not stored; in the text
  // form a line keeps at most 255 characters.
  void ExpectValues(TNVObj* back, TNVForm form) {
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->ClassName(), GetParam().ClassName);
    const TPropList& props = back->GetPropList();
    for (const TSetValue& v : Values) {
      const TNVPropInfo& p = props[v.Index];
      SCOPED_TRACE(p.Name);
      bool stored = form == TNVForm::Asc || v.Index >= FirstFieldIndex || p.Loc == plHeader;
      switch (p.Kind()) {
        case TValueKind::Int:
        case TValueKind::Enum: EXPECT_EQ(back->GetOrdProp(p), stored ? v.Ord : 0); break;
        case TValueKind::Float:
          if (p.Type == TFieldType::Single)
            EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(back->GetFloatProp(p))),
                      std::bit_cast<uint32_t>(static_cast<float>(v.Float)));
          else
            EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(back->GetFloatProp(p))),
                      std::bit_cast<uint64_t>(static_cast<double>(v.Float)));
          break;
        case TValueKind::Text: {
          std::string want = stored ? v.Text : "";
          if (form == TNVForm::Asc) {
            size_t room = kShortTextMax - std::string("  " + p.Name + "=").size();
            want = want.substr(0, room);
          }
          EXPECT_EQ(back->GetStrProp(p), want);
          break;
        }
        case TValueKind::Event: EXPECT_EQ(back->GetMethodProp(p), TMethod{}); break;
      }
    }
    EXPECT_EQ(back->TNVObj::GetFlags(), R->TNVObj::GetFlags());
    EXPECT_EQ(std::bit_cast<uint64_t>(back->GetCreateTime()), std::bit_cast<uint64_t>(R->GetCreateTime()));
    EXPECT_EQ(std::bit_cast<uint64_t>(back->GetChangeTime()), std::bit_cast<uint64_t>(R->GetChangeTime()));
    EXPECT_EQ(back->GetRecSize(), back->DefRecSize());
    if (back->GetDataKind() == TDataKind::Raw) {
      TStream& ds = back->GetDataStream();
      std::string data(static_cast<size_t>(ds.GetSize()), '\0');
      ds.SetPosition(0);
      ds.ReadBuffer(data.data(), ds.GetSize());
      EXPECT_EQ(data, kRaw);
    }
  }

  // StoredLen by hand: the header, every field's width from FirstFieldIndex
  // on and the characters of the long texts.
  int32_t ExpectedStoredLen() const {
    const TPropList& props = R->GetPropList();
    int32_t len = kHeaderSize;
    for (int i = FirstFieldIndex; i < props.Count(); ++i) {
      len += props[i].Width();
      if (props[i].Type == TFieldType::LongStr) len += static_cast<int32_t>(R->GetStrProp(props[i]).size());
    }
    return len;
  }

  const std::string kRaw = std::string("\x00\x01\xFE\xFF raw\r\n", 10);
  std::unique_ptr<TNVFObj> F;
  TNVObj* R = nullptr;
  std::vector<TSetValue> Values;
};

std::string Save(TNVObj& root, TNVForm form) {
  TMemoryStream out;
  SaveTree(root, out, form);
  return out.ToString();
}

std::unique_ptr<TNVFObj> Load(const std::string& bytes, TNVForm form) {
  auto g = TNVFObj::Create(nullptr);
  TMemoryStream in;
  in.LoadFromString(bytes);
  LoadTree(*g, in, form);
  return g;
}

}  // namespace

TEST_P(RecordClassRoundTrip, BinaryFormGivesBackEveryStoredValue) {
  ASSERT_NO_FATAL_FAILURE(SetAll(TValues::Binary));
  const std::string bytes = Save(*F, TNVForm::Binary);
  if (R->HasFlag(ofNotStored)) {
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(Load(bytes, TNVForm::Binary)->GetChildCount(), 0);
    return;
  }
  const int32_t storedLen = ExpectedStoredLen();
  const int32_t dataLen = R->GetDataKind() == TDataKind::Raw ? static_cast<int32_t>(kRaw.size()) : 0;
  ASSERT_EQ(bytes.size(), static_cast<size_t>(storedLen + dataLen));
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(LoadU32LE(b + hoRecID), GetParam().RecID);
  EXPECT_EQ(LoadI32LE(b + hoRecSize), R->DefRecSize());
  EXPECT_EQ(LoadI32LE(b + hoDataLen), dataLen);
  EXPECT_EQ(LoadI32LE(b + hoStoredLen), storedLen);
  EXPECT_EQ(R->GetStoredLen(), storedLen);
  if (dataLen > 0) {
    EXPECT_EQ(bytes.substr(static_cast<size_t>(storedLen)), kRaw);
  }

  auto g = Load(bytes, TNVForm::Binary);
  ExpectValues(Only(*g), TNVForm::Binary);
  EXPECT_EQ(Save(*g, TNVForm::Binary), bytes);
}

TEST_P(RecordClassRoundTrip, TextFormGivesBackEveryStoredValue) {
  ASSERT_NO_FATAL_FAILURE(SetAll(TValues::Asc));
  const std::string text = Save(*F, TNVForm::Asc);
  if (R->HasFlag(ofNotStored)) {
    EXPECT_EQ(text, "");
    return;
  }
  auto g = Load(text, TNVForm::Asc);
  ExpectValues(Only(*g), TNVForm::Asc);
  EXPECT_EQ(Save(*g, TNVForm::Asc), text);
}

// A short text keeps its first n characters; setting those same characters
// again changes nothing.
TEST_P(RecordClassRoundTrip, ShortTextsAreCutToTheirLength) {
  const TPropList& props = R->GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i) {
    const TNVPropInfo& p = props[i];
    if (p.Type != TFieldType::ShortStr) continue;
    SCOPED_TRACE(p.Name);
    const std::string longer = TextOfLength(i, p.MaxLength + 5);
    R->SetStrProp(p, longer);
    EXPECT_EQ(R->GetStrProp(p), longer.substr(0, static_cast<size_t>(p.MaxLength)));
    F->SetModified(false);
    R->SetStrProp(p, longer.substr(0, static_cast<size_t>(p.MaxLength)));
    EXPECT_FALSE(R->IsModified());
    R->SetStrProp(p, longer);
    EXPECT_FALSE(R->IsModified());
  }
}

INSTANTIATE_TEST_SUITE_P(AllClasses, RecordClassRoundTrip,
                         ::testing::ValuesIn(RecordClasses().begin(), RecordClasses().end()),
                         [](const ::testing::TestParamInfo<TNVRecordClass>& info) {
                           return RecIDToStr(info.param.RecID);
                         });

TEST(RecordClasses, FactoryKnowsEveryType) {
  std::span<const TNVRecordClass> classes = RecordClasses();
  EXPECT_EQ(classes.size(), 48u);
  for (size_t i = 0; i < classes.size(); ++i) {
    EXPECT_EQ(FindRecordClass(classes[i].RecID), &classes[i]) << classes[i].ClassName;
    if (i > 0) {
      EXPECT_LT(RecIDToStr(classes[i - 1].RecID), RecIDToStr(classes[i].RecID));
    }
  }
  EXPECT_EQ(FindRecordClass(MakeRecID("QQQQ")), nullptr);
}
