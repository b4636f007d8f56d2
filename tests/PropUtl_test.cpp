// Property stream codec: binary encoding and text forms of published
// properties, on a small test object and on records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "records/codec/PropUtl.h"
#include "records/codec/TypInfo.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVBRObju.h"
#include "records/types/NVPRObju.h"
#include "records/types/NVRecordClasses.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::ExpectMessage;
using nvtest::SeparatorGuard;

namespace {

const char* const kColorNames[] = {"clRed", "clGreen", "clBlue"};
// The count must match the name array, whose position is the ordinal: clRed is 0, clBlue is 2.
// Reordering the names would change what the text tests expect.
const TEnumTypeInfo kColorType = {"TColorName", kColorNames, 3};
const char* const kBoolNames[] = {"False", "True"};
// Booleans use the same kind of table, so False has to stay at 0 and True at 1.
const TEnumTypeInfo kBoolType = {"Boolean", kBoolNames, 2};

// An object with an arbitrary property list whose values live in plain maps
// (accessors of kind plCustom). Counts the setter calls.
class TTestProps : public TPropObject {
 public:
  // Appends a property and returns its index, the position that the codec's start index and the
  // text functions refer to. Equal names are accepted; the values are keyed by name, but ordinals,
  // floats, strings and methods lie in separate maps.
  int Add(const std::string& name, TFieldType type, int maxLen = 0, const TEnumTypeInfo* e = nullptr) {
    TNVPropInfo p;
    p.Name = name;
    p.Type = type;
    p.MaxLength = maxLen;
    p.EnumType = e;
    p.Loc = plCustom;
    FList.Add(p);
    return FList.Count() - 1;
  }
  // A stored type that is none of TFieldType's values.
  int AddBad(const std::string& name) { return Add(name, static_cast<TFieldType>(200)); }

  const TPropList& GetPropList() const override { return FList; }
  // The getters search with find, which adds no entry. Tests can therefore use count() on a map to
  // tell a property that was not set from one that was set to zero.
  int64_t GetOrdProp(const TNVPropInfo& p) const override { return Ord(p.Name); }
  // Counts a call even if the value stays the same. Tests that fill the maps directly bypass the
  // counter, so Sets shows what the codec did.
  void SetOrdProp(const TNVPropInfo& p, int64_t v) override {
    ++Sets;
    Ords[p.Name] = v;
  }
  long double GetFloatProp(const TNVPropInfo& p) const override {
    auto it = Floats.find(p.Name);
    return it == Floats.end() ? 0 : it->second;
  }
  void SetFloatProp(const TNVPropInfo& p, long double v) override {
    ++Sets;
    Floats[p.Name] = v;
  }
  std::string GetStrProp(const TNVPropInfo& p) const override {
    auto it = Strs.find(p.Name);
    return it == Strs.end() ? std::string() : it->second;
  }
  void SetStrProp(const TNVPropInfo& p, const std::string& v) override {
    ++Sets;
    Strs[p.Name] = v;
  }
  TMethod GetMethodProp(const TNVPropInfo& p) const override {
    auto it = Methods.find(p.Name);
    return it == Methods.end() ? TMethod{} : it->second;
  }
  void SetMethodProp(const TNVPropInfo& p, const TMethod& v) override {
    ++Sets;
    Methods[p.Name] = v;
  }

  int64_t Ord(const std::string& n) const {
    auto it = Ords.find(n);
    return it == Ords.end() ? 0 : it->second;
  }

  std::map<std::string, int64_t> Ords;
  std::map<std::string, long double> Floats;
  std::map<std::string, std::string> Strs;
  std::map<std::string, TMethod> Methods;
  int Sets = 0;

 private:
  TPropList FList;
};

// Encodes from the given property on and checks that the returned byte count equals what reached
// the stream. EXPECT is needed here because an ASSERT cannot be used in a function that returns a
// value.
std::string Encode(TTestProps& o, int start = 0) {
  TMemoryStream m;
  int32_t n = ClassWritePropsToStream(o, start, m);
  std::string s = m.ToString();
  EXPECT_EQ(static_cast<size_t>(n), s.size());
  return s;
}

std::string LE32(int32_t v) { return nvtest::Bytes().i32(v).str(); }

// ---- GetTypeSize --------------------------------------------------------------------

struct SizeCase {
  // MaxLen has a meaning for ShortStr alone; the other cases leave it at 0.
  TFieldType Type;
  int MaxLen;
  int32_t Size;
};

TEST(PropUtlGetTypeSize, SizesByStoredType) {
  // A short string of n takes n + 1 bytes, one for the length, so 255 gives the largest size, 256.
  // A long string counts just its 4-byte length. GetTypeSize and Width must agree on each case.
  const SizeCase cases[] = {
      {TFieldType::ShortStr, 20, 21}, {TFieldType::ShortStr, 1, 2}, {TFieldType::ShortStr, 255, 256},
      {TFieldType::LongStr, 0, 4},    {TFieldType::Integer, 0, 4},  {TFieldType::OwnFlags, 0, 4},
      {TFieldType::Single, 0, 4},     {TFieldType::Double, 0, 8},   {TFieldType::DateTime, 0, 8},
      {TFieldType::Boolean, 0, 1},    {TFieldType::Enum, 0, 1},     {TFieldType::Event, 0, 8},
  };
  for (const auto& c : cases) {
    TNVPropInfo p;
    p.Type = c.Type;
    p.MaxLength = c.MaxLen;
    EXPECT_EQ(GetTypeSize(p), c.Size) << int(c.Type);
    EXPECT_EQ(p.Width(), c.Size) << int(c.Type);
  }
}

TEST(PropUtlGetTypeSize, ValueKindsOfTheStoredTypes) {
  // Several stored types share one kind of value: Boolean goes with Enum and DateTime with Float,
  // although their widths may differ.
  EXPECT_EQ(ValueKindOf(TFieldType::Integer), TValueKind::Int);
  EXPECT_EQ(ValueKindOf(TFieldType::OwnFlags), TValueKind::Int);
  EXPECT_EQ(ValueKindOf(TFieldType::Boolean), TValueKind::Enum);
  EXPECT_EQ(ValueKindOf(TFieldType::Enum), TValueKind::Enum);
  EXPECT_EQ(ValueKindOf(TFieldType::Single), TValueKind::Float);
  EXPECT_EQ(ValueKindOf(TFieldType::DateTime), TValueKind::Float);
  EXPECT_EQ(ValueKindOf(TFieldType::ShortStr), TValueKind::Text);
  EXPECT_EQ(ValueKindOf(TFieldType::LongStr), TValueKind::Text);
  EXPECT_EQ(ValueKindOf(TFieldType::Event), TValueKind::Event);
}

TEST(PropUtlGetTypeSize, ATypeOutsideTheDeclaredOnes) {
  TNVPropInfo p;
  p.Type = static_cast<TFieldType>(200);
  // The message consists of the function's name and the number of the type, so it tells which step
  // met the unknown type.
  ExpectMessage<EUnsupportedTypeKind>([&] { GetTypeSize(p); }, "GetTypeSize 200");
}

// ---- binary encoding -----------------------------------------------------------------

TEST(PropUtlWrite, LongStrings) {
  TTestProps o;
  o.Add("L", TFieldType::LongStr);
  // 300 characters do not fit a one-byte length, which shows that the length is written as four
  // bytes: 4 + 300 = 304.
  o.Strs["L"] = std::string(300, 'x');
  std::string b = Encode(o);
  ASSERT_EQ(b.size(), 304u);
  EXPECT_EQ(b.substr(0, 4), LE32(300));
  EXPECT_EQ(b.substr(4), std::string(300, 'x'));
  o.Strs["L"] = "";
  EXPECT_EQ(Encode(o), LE32(0));
}

TEST(PropUtlWrite, ShortStringTakesNPlusOne) {
  TTestProps o;
  o.Add("S", TFieldType::ShortStr, 20);
  o.Strs["S"] = "ABC";
  std::string b = Encode(o);
  ASSERT_EQ(b.size(), 21u);
  // The literal is split because A, B and C are hex digits and would otherwise be taken into the
  // \x escape.
  EXPECT_EQ(b.substr(0, 4), std::string("\x03" "ABC"));
  // A value longer than n is written cut to n, its length byte too.
  o.Strs["S"] = std::string(25, 'q');
  b = Encode(o);
  ASSERT_EQ(b.size(), 21u);
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 20);
  EXPECT_EQ(b.substr(1), std::string(20, 'q'));
}

TEST(PropUtlWrite, OrdinalsAndIntegersLittleEndian) {
  TTestProps o;
  o.Add("B", TFieldType::Boolean, 0, &kBoolType);
  o.Add("E", TFieldType::Enum, 0, &kColorType);
  o.Add("I", TFieldType::Integer);
  o.Add("F", TFieldType::OwnFlags);
  // The negative integer checks two's complement, -2 giving FE FF FF FF, and the flags value has
  // four different bytes so that a wrong byte order is visible.
  o.Ords = {{"B", 1}, {"E", 2}, {"I", -2}, {"F", 0x01020304}};
  std::string expected = nvtest::Bytes()
                             .u8(1)     // Boolean True
                             .u8(2)     // clBlue
                             .i32(-2)   // Integer
                             .u8(4).u8(3).u8(2).u8(1)  // OwnFlags, low byte first
                             .str();
  EXPECT_EQ(Encode(o), expected);
}

TEST(PropUtlWrite, FloatsByStoredType) {
  TTestProps o;
  o.Add("S", TFieldType::Single);
  o.Add("D", TFieldType::Double);
  o.Add("T", TFieldType::DateTime);
  o.Floats = {{"S", 1.5L}, {"D", -0.1L}, {"T", 45370.5L}};
  std::string b = Encode(o);
  ASSERT_EQ(b.size(), 4u + 8 + 8);
  // 1.5f is 0x3FC00000, low byte first. The explicit length 4 is needed because the literal starts
  // with zero bytes, which would end it at once.
  EXPECT_EQ(b.substr(0, 4), std::string("\0\0\xC0\x3F", 4));  // 1.5f
  EXPECT_EQ(b.substr(4, 8), nvtest::Bytes().f64(-0.1).str());
  EXPECT_EQ(b.substr(12, 8), nvtest::Bytes().f64(45370.5).str());
}

TEST(PropUtlWrite, SingleOutOfRangeBecomesInfinity) {
  TTestProps o;
  o.Add("S", TFieldType::Single);
  // 1e300 is far above the largest float, about 3.4e38. Writing it raises no error; the stored
  // Single is infinity.
  o.Floats["S"] = 1e300L;
  std::string b = Encode(o);
  float f;
  std::memcpy(&f, b.data(), 4);
  EXPECT_TRUE(std::isinf(f));
}

TEST(PropUtlWrite, EventIsEightZeroBytes) {
  TTestProps o;
  o.Add("OnX", TFieldType::Event);
  int dummy = 0;
  // Both pointers are set, so the eight zero bytes prove that no address gets into the stream.
  o.Methods["OnX"] = TMethod{&dummy, &dummy};
  EXPECT_EQ(Encode(o), std::string(8, '\0'));
}

TEST(PropUtlWrite, StartIndexAndRange) {
  TTestProps o;
  o.Add("A", TFieldType::Integer);
  o.Add("B", TFieldType::Integer);
  o.Ords = {{"A", 1}, {"B", 2}};
  // Starting at 1 leaves out A and writes just B. An index below 0, equal to the count or beyond
  // it writes nothing and raises no error; Encode also confirms the returned 0.
  EXPECT_EQ(Encode(o, 1), LE32(2));
  EXPECT_EQ(Encode(o, -1), "");
  EXPECT_EQ(Encode(o, 2), "");
  EXPECT_EQ(Encode(o, 99), "");
}

TEST(PropUtlWrite, WritesAtTheStreamPosition) {
  TTestProps o;
  o.Add("A", TFieldType::Integer);
  o.Ords["A"] = 0x01020304;
  TMemoryStream m;
  m.LoadFromString("xyz");
  // Loading leaves the position at the start, so without this call the four bytes would overwrite
  // "xyz" instead of following it.
  m.SetPosition(3);
  EXPECT_EQ(ClassWritePropsToStream(o, 0, m), 4);
  EXPECT_EQ(m.ToString(), "xyz\x04\x03\x02\x01");
}

TEST(PropUtlWrite, ATypeOutsideTheDeclaredOnes) {
  TTestProps o;
  o.Add("I", TFieldType::Integer);
  o.AddBad("Bad");
  o.Ords["I"] = 7;
  TMemoryStream m;
  // The writer goes property by property and does not undo its work, so a caller catching this
  // error is left with a partly written stream.
  ExpectMessage<EUnsupportedTypeKind>([&] { ClassWritePropsToStream(o, 0, m); }, "ClassWritePropsToStream 200");
  // The property before the failing one was written.
  EXPECT_EQ(m.ToString(), LE32(7));
}

// ---- binary decoding --------------------------------------------------------------------

TEST(PropUtlRead, DecodesEveryStoredType) {
  TTestProps o;
  o.Add("B", TFieldType::Boolean, 0, &kBoolType);
  o.Add("E", TFieldType::Enum, 0, &kColorType);
  o.Add("I", TFieldType::Integer);
  o.Add("G", TFieldType::OwnFlags);
  o.Add("F", TFieldType::Single);
  o.Add("D", TFieldType::Double);
  o.Add("T", TFieldType::DateTime);
  o.Add("S", TFieldType::ShortStr, 5);
  o.Add("L", TFieldType::LongStr);
  o.Add("M", TFieldType::Event);
  // The bytes stand in the order in which the properties were added, since the format carries
  // neither names nor type marks. In all 1 + 1 + 4 + 4 + 4 + 8 + 8 + 6 + 8 + 8 = 52.
  std::string in = nvtest::Bytes()
                       .u8(1)           // B
                       .u8(7)           // E: an ordinal past the identifiers is kept
                       .i32(-3)         // I
                       .u8(0x78).u8(0x56).u8(0x34).u8(0x12)  // G
                       .f32(2.5f)       // F
                       .f64(-7.25)      // D
                       .f64(45370.25)   // T
                       .sstr("abc", 5)  // S
                       .lstr("long")    // L
                       .zeros(8)        // M
                       .str();
  TMemoryStream m;
  m.LoadFromString(in);
  EXPECT_EQ(ClassReadPropsFromStream(o, 0, -1, m), static_cast<int32_t>(in.size()));
  EXPECT_EQ(o.Ord("B"), 1);
  EXPECT_EQ(o.Ord("E"), 7);
  // The cast compares the low 32 bits, whatever the upper half of the 64-bit value holds.
  EXPECT_EQ(static_cast<int32_t>(o.Ord("I")), -3);
  EXPECT_EQ(o.Ord("G"), 0x12345678);
  EXPECT_EQ(o.Floats["F"], 2.5L);
  EXPECT_EQ(o.Floats["D"], -7.25L);
  EXPECT_EQ(o.Floats["T"], 45370.25L);
  EXPECT_EQ(o.Strs["S"], "abc");
  EXPECT_EQ(o.Strs["L"], "long");
  EXPECT_EQ(o.Methods.count("M"), 0u);  // event bytes are skipped
  // Ten properties were read but nine setters called: the event's eight bytes count towards the
  // result without being assigned.
  EXPECT_EQ(o.Sets, 9);
}

TEST(PropUtlRead, RoundTripOfAllStoredKinds) {
  TTestProps a;
  a.Add("E", TFieldType::Enum, 0, &kColorType);
  a.Add("I", TFieldType::Integer);
  a.Add("X", TFieldType::DateTime);
  a.Add("D", TFieldType::Double);
  a.Add("S", TFieldType::ShortStr, 12);
  a.Add("L", TFieldType::LongStr);
  a.Ords = {{"E", 2}, {"I", 123456}};
  // One third and 0.1 are not exact in binary, and a long double may hold more digits than the
  // eight stored bytes. The values read back are therefore compared with the ones rounded to
  // double.
  a.Floats = {{"X", 1.0L / 3}, {"D", 0.1L}};
  a.Strs = {{"S", "twelve chars"}, {"L", "x\r\ny"}};
  TMemoryStream m;
  int32_t written = ClassWritePropsToStream(a, 0, m);
  // The size computed in advance must equal the bytes written: 1 + 4 + 8 + 8 + 13 + (4 + 4) = 42.
  EXPECT_EQ(written, ClassPropsStreamSize(a, 0));
  TTestProps b;
  b.Add("E", TFieldType::Enum, 0, &kColorType);
  b.Add("I", TFieldType::Integer);
  b.Add("X", TFieldType::DateTime);
  b.Add("D", TFieldType::Double);
  b.Add("S", TFieldType::ShortStr, 12);
  b.Add("L", TFieldType::LongStr);
  m.SetPosition(0);
  // With the exact size as budget, nothing is left over after the last property, so the list is
  // read completely.
  EXPECT_EQ(ClassReadPropsFromStream(b, 0, written, m), written);
  EXPECT_EQ(b.Ords, a.Ords);
  EXPECT_EQ(b.Floats["X"], static_cast<long double>(1.0 / 3));
  EXPECT_EQ(b.Floats["D"], static_cast<long double>(0.1));
  EXPECT_EQ(b.Strs, a.Strs);
}

class BudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    O.Add("I", TFieldType::Integer);  // 4 bytes
    O.Add("S", TFieldType::ShortStr, 20);                 // 21 bytes
    O.Add("J", TFieldType::Integer);  // 4 bytes
    // The four bytes "tail" follow the 4 + 21 + 4 = 29 bytes of the properties, so reading past
    // the list would move the position beyond 29.
    In = nvtest::Bytes().i32(11).sstr("ABC", 20).i32(22).raw("tail").str();
    M.LoadFromString(In);
  }
  TTestProps O;
  std::string In;
  TMemoryStream M;
};

TEST_F(BudgetTest, CheckedOnlyAfterAWholeProperty) {
  // After I, 10 - 4 = 6 are left, so S is read whole and brings the budget to 6 - 21 = -15. That
  // ends the loop before J, with 4 + 21 = 25 bytes read. A budget is thus a stopping point and no
  // upper limit.
  EXPECT_EQ(ClassReadPropsFromStream(O, 0, 10, M), 25);
  EXPECT_EQ(O.Ord("I"), 11);
  EXPECT_EQ(O.Strs["S"], "ABC");
  EXPECT_EQ(O.Ords.count("J"), 0u);  // later properties keep their values
  EXPECT_EQ(M.GetPosition(), 25);
}

TEST_F(BudgetTest, ExactBudgetStopsAfterThatProperty) {
  // 4 - 4 = 0 already ends the loop; reading goes on only while more than 0 is left.
  EXPECT_EQ(ClassReadPropsFromStream(O, 0, 4, M), 4);
  EXPECT_EQ(O.Ord("I"), 11);
  EXPECT_EQ(O.Strs.count("S"), 0u);
}

TEST_F(BudgetTest, NegativeBudgetReadsToTheLastProperty) {
  EXPECT_EQ(ClassReadPropsFromStream(O, 0, -1, M), 29);
  EXPECT_EQ(O.Ord("J"), 22);
  EXPECT_EQ(M.GetPosition(), 29);
}

// The end of the property list stops the read even with budget left, so the trailing bytes stay in
// the stream.
TEST_F(BudgetTest, LargeBudgetEndsWithTheList) {
  EXPECT_EQ(ClassReadPropsFromStream(O, 0, 1000, M), 29);
  EXPECT_EQ(O.Ord("J"), 22);
}

// Zero means read nothing, unlike a negative budget, which means no limit. A start index of -1 or
// 3, the count, is no error either: nothing is read, set or moved.
TEST_F(BudgetTest, NothingReadForZeroBudgetOrBadStart) {
  EXPECT_EQ(ClassReadPropsFromStream(O, 0, 0, M), 0);
  EXPECT_EQ(ClassReadPropsFromStream(O, -1, 10, M), 0);
  EXPECT_EQ(ClassReadPropsFromStream(O, 3, 10, M), 0);
  EXPECT_EQ(M.GetPosition(), 0);
  EXPECT_EQ(O.Sets, 0);
}

TEST_F(BudgetTest, StartInTheMiddle) {
  // The start index selects the property but does not move the stream; the caller has to place it,
  // here behind the 4 bytes of I.
  M.SetPosition(4);
  EXPECT_EQ(ClassReadPropsFromStream(O, 1, -1, M), 25);
  EXPECT_EQ(O.Strs["S"], "ABC");
  EXPECT_EQ(O.Ord("J"), 22);
  EXPECT_EQ(O.Ords.count("I"), 0u);
}

TEST(PropUtlRead, NegativeLongLengthReadsEmptyAndCountsFourPlusN) {
  TTestProps o;
  o.Add("L", TFieldType::LongStr);
  o.Add("I", TFieldType::Integer);
  o.Strs["L"] = "before";
  TMemoryStream m;
  m.LoadFromString(nvtest::Bytes().i32(-3).i32(9).str());
  // 2 - (4 + -3) = 1 is still above 0, so the integer is read too.
  EXPECT_EQ(ClassReadPropsFromStream(o, 0, 2, m), 8);
  // The result 8 is what was taken from the stream, 4 for the length and 4 for the integer,
  // whereas the budget was charged 1 + 4 = 5. The old text is replaced by an empty one.
  EXPECT_EQ(o.Strs["L"], "");
  EXPECT_EQ(o.Ord("I"), 9);
}

TEST(PropUtlRead, ShortStringLengthAboveNGivesTheNCharacters) {
  TTestProps o;
  o.Add("S", TFieldType::ShortStr, 3);
  TMemoryStream m;
  // The length byte says 9, yet the field is 3 wide: three characters are used and 1 + 3 = 4 bytes
  // read, so a following property would still be found in its place.
  m.LoadFromString("\x09" "abc");
  EXPECT_EQ(ClassReadPropsFromStream(o, 0, -1, m), 4);
  EXPECT_EQ(o.Strs["S"], "abc");
}

TEST(PropUtlRead, StreamEndingEarly) {
  TTestProps o;
  o.Add("I", TFieldType::Integer);
  o.Add("J", TFieldType::Integer);
  TMemoryStream m;
  m.LoadFromString(nvtest::Bytes().i32(5).u8(1).u8(2).str());
  ExpectMessage<EReadError>([&] { ClassReadPropsFromStream(o, 0, -1, m); }, "Stream read error");
  EXPECT_EQ(o.Ord("I"), 5);  // set before the failure
  EXPECT_EQ(o.Ords.count("J"), 0u);
}

TEST(PropUtlRead, StreamEndingBeforeThePositiveBudget) {
  TTestProps o;
  o.Add("S", TFieldType::ShortStr, 20);
  TMemoryStream m;
  // The field needs 21 bytes however short its text is, so a stream that ends after the two
  // characters is an error and not a shortened string.
  m.LoadFromString("\x02" "ab");
  ExpectMessage<EReadError>([&] { ClassReadPropsFromStream(o, 0, 21, m); }, "Stream read error");
}

TEST(PropUtlRead, LongTextLongerThanTheStream) {
  TTestProps o;
  o.Add("L", TFieldType::LongStr);
  TMemoryStream m;
  // The length claims far more than the two characters present. It must end in a read error with
  // the property left unset; the second stream checks the same with a text just one character
  // short.
  m.LoadFromString(nvtest::Bytes().i32(0x7FFFFFFF).raw("ab").str());
  ExpectMessage<EReadError>([&] { ClassReadPropsFromStream(o, 0, -1, m); }, "Stream read error");
  EXPECT_EQ(o.Strs.count("L"), 0u);
  TMemoryStream m2;
  m2.LoadFromString(nvtest::Bytes().i32(3).raw("ab").str());
  ExpectMessage<EReadError>([&] { ClassReadPropsFromStream(o, 0, -1, m2); }, "Stream read error");
}

TEST(PropUtlRead, ATypeOutsideTheDeclaredOnes) {
  TTestProps o;
  o.AddBad("Bad");
  TMemoryStream m;
  m.LoadFromString(std::string(32, '\0'));
  ExpectMessage<EUnsupportedTypeKind>([&] { ClassReadPropsFromStream(o, 0, -1, m); }, "ClassReadPropsFromStream 200");
  // The type is rejected before any byte is taken, so the position is still 0.
  EXPECT_EQ(m.GetPosition(), 0);
}

// ---- text forms ---------------------------------------------------------------------------

class TextFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of these calls fixes the indexes the tests below use. The maps are filled
    // directly, so Sets starts at 0.
    O.Add("I", TFieldType::Integer);                     // 0
    O.Add("E", TFieldType::Enum, 0, &kColorType);    // 1
    O.Add("B", TFieldType::Boolean, 0, &kBoolType);     // 2
    O.Add("F", TFieldType::Single);                             // 3
    O.Add("S", TFieldType::ShortStr, 20);                                   // 4
    O.Add("L", TFieldType::LongStr);                                 // 5
    O.Add("M", TFieldType::Event);                                  // 6
    O.Add("T", TFieldType::DateTime);                      // 7
    O.AddBad("Bad");                                       // 8
    O.Ords = {{"I", -5}, {"E", 1}, {"B", 1}};
    O.Floats = {{"F", 0.000123456L}, {"T", 45370.5L}};
    O.Strs = {{"S", "short"}, {"L", "long text"}};
  }
  std::string Text(int i) {
    // Starting with "junk" makes sure that an empty result was written by GetPropText and is not
    // just an untouched string.
    std::string t = "junk";
    EXPECT_TRUE(GetPropText(O, i, t));
    return t;
  }
  TTestProps O;
  // Text forms of floats follow the decimal separator in force, so it is fixed to a dot for the
  // tests of this fixture.
  SeparatorGuard Dot{'.'};
};

TEST_F(TextFormTest, GetPropTextByKind) {
  // Floats are shown with four significant digits: 0.000123456 becomes 0.0001235 and 45370.5
  // becomes 45370. The text is thus no exact copy of the value. An event gives an empty text but
  // still counts as found.
  EXPECT_EQ(Text(0), "-5");
  EXPECT_EQ(Text(1), "clGreen");
  EXPECT_EQ(Text(2), "True");
  EXPECT_EQ(Text(3), "0.0001235");
  EXPECT_EQ(Text(4), "short");
  EXPECT_EQ(Text(5), "long text");
  EXPECT_EQ(Text(6), "");   // event
  EXPECT_EQ(Text(7), "45370");
  O.Ords["B"] = 0;
  EXPECT_EQ(Text(2), "False");
}

TEST_F(TextFormTest, GetPropTextOutsideTheList) {
  std::string t = "junk";
  // An index outside the list returns false and clears the text, so a caller that ignores the
  // result does not keep an old value.
  EXPECT_FALSE(GetPropText(O, -1, t));
  EXPECT_EQ(t, "");
  t = "junk";
  EXPECT_FALSE(GetPropText(O, O.GetPropList().Count(), t));
  EXPECT_EQ(t, "");
}

TEST_F(TextFormTest, GetPropNameTextCutsTheName) {
  std::string name, text;
  EXPECT_TRUE(GetPropNameText(O, 5, name, text));
  EXPECT_EQ(name, "L");
  EXPECT_EQ(text, "long text");
  // Without a limit the name is cut to 255 characters, with the last argument to that many. The
  // text is not affected, and a bad index clears the name as well.
  TTestProps o;
  o.Add(std::string(300, 'N'), TFieldType::Integer);
  EXPECT_TRUE(GetPropNameText(o, 0, name, text));
  EXPECT_EQ(name, std::string(255, 'N'));
  EXPECT_TRUE(GetPropNameText(o, 0, name, text, 3));
  EXPECT_EQ(name, "NNN");
  EXPECT_EQ(text, "0");
  name = "junk";
  EXPECT_FALSE(GetPropNameText(o, 1, name, text));
  EXPECT_EQ(name, "");
}

TEST_F(TextFormTest, SetPropTextConversionsAndResults) {
  // The result is the width of the stored type, not a sign of a good conversion: "12abc" returns 4
  // and stores 0 over the former -5. A leading blank and the $ prefix for hexadecimal are
  // accepted, so " $1F" gives 31.
  EXPECT_EQ(SetPropText(O, 0, "12abc"), 4);
  EXPECT_EQ(O.Ord("I"), 0);
  EXPECT_EQ(SetPropText(O, 0, " $1F"), 4);
  EXPECT_EQ(O.Ord("I"), 31);
  EXPECT_EQ(SetPropText(O, 1, "CLBLUE"), 1);  // identifiers ignore letter case
  EXPECT_EQ(O.Ord("E"), 2);
  EXPECT_EQ(SetPropText(O, 2, "false"), 1);
  EXPECT_EQ(O.Ord("B"), 0);
  EXPECT_EQ(SetPropText(O, 3, " -1.5e2 "), 4);
  EXPECT_EQ(O.Floats["F"], -150.0L);
  // For strings the result does not follow the text: 20 + 1 = 21 for the short one, and a fixed 4
  // + 4 = 8 for the long one, where three characters and their length would make 7.
  EXPECT_EQ(SetPropText(O, 4, "new"), 21);
  EXPECT_EQ(O.Strs["S"], "new");
  EXPECT_EQ(SetPropText(O, 5, "abc"), 8);  // size of a long string + 4
  EXPECT_EQ(O.Strs["L"], "abc");
}

TEST_F(TextFormTest, SetPropTextOfAnEventSetsNothing) {
  // An event reports its width 8 without a setter call. The unknown type fails while its size is
  // being asked for, hence the name GetTypeSize in the message.
  int sets = O.Sets;
  EXPECT_EQ(SetPropText(O, 6, "x"), 8);
  EXPECT_EQ(O.Sets, sets);
  ExpectMessage<EUnsupportedTypeKind>([&] { SetPropText(O, 8, "w"); }, "GetTypeSize 200");
}

TEST_F(TextFormTest, SetPropTextOutsideTheList) {
  // Indexes -1 and 9, the count, give 0, which a caller can take as nothing set, since the
  // declared types return at least 1.
  EXPECT_EQ(SetPropText(O, -1, "1"), 0);
  EXPECT_EQ(SetPropText(O, 9, "1"), 0);
  EXPECT_EQ(O.Sets, 0);
}

TEST_F(TextFormTest, InvalidFloatingText) {
  // Unlike an integer, which falls back to 0, a bad floating text raises an error and leaves the
  // old value in place. An empty text is invalid too.
  ExpectMessage<EConvertError>([&] { SetPropText(O, 3, "1,5x"); }, "'1,5x' is not a valid floating point value");
  ExpectMessage<EConvertError>([&] { SetPropText(O, 3, ""); }, "'' is not a valid floating point value");
  EXPECT_EQ(O.Floats["F"], 0.000123456L);
}

TEST_F(TextFormTest, FloatingTextWithDecimalComma) {
  // With a comma in force both directions change: "1,5" is accepted and written back, and the dot
  // form that was valid before is refused.
  SeparatorGuard comma(',');
  EXPECT_EQ(SetPropText(O, 3, "1,5"), 4);
  EXPECT_EQ(O.Floats["F"], 1.5L);
  EXPECT_EQ(Text(3), "1,5");
  ExpectMessage<EConvertError>([&] { SetPropText(O, 3, "1.5"); }, "'1.5' is not a valid floating point value");
}

// Property names must match in letter case, unlike enumeration identifiers. An unknown name
// returns 0 and changes nothing, without an error.
TEST_F(TextFormTest, SetPropTextByNameIsCaseSensitive) {
  EXPECT_EQ(SetPropTextByName(O, "I", "42"), 4);
  EXPECT_EQ(O.Ord("I"), 42);
  EXPECT_EQ(SetPropTextByName(O, "i", "7"), 0);
  EXPECT_EQ(SetPropTextByName(O, "Nope", "7"), 0);
  EXPECT_EQ(O.Ord("I"), 42);
}

TEST_F(TextFormTest, SetPropTextByNameTakesTheFirstOfEqualNames) {
  TTestProps o;
  o.Add("X", TFieldType::Integer);
  // The second property has the same name but another type. The result 4 instead of 5 and the
  // empty string map show that the search ends at the first match.
  o.Add("X", TFieldType::ShortStr, 4);
  EXPECT_EQ(SetPropTextByName(o, "X", "12"), 4);
  EXPECT_EQ(o.Ord("X"), 12);
  EXPECT_EQ(o.Strs.count("X"), 0u);
  EXPECT_EQ(IndexOfProp(o, "X"), 0);
}

TEST_F(TextFormTest, IndexOfPropAndFindPropInfo) {
  EXPECT_EQ(IndexOfProp(O, "I"), 0);
  EXPECT_EQ(IndexOfProp(O, "L"), 5);
  EXPECT_EQ(IndexOfProp(O, "l"), -1);
  EXPECT_EQ(IndexOfProp(O, ""), -1);
  const TNVPropInfo* p = nullptr;
  EXPECT_TRUE(FindPropInfo(O, "S", p));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->MaxLength, 20);
  // A failed search sets the pointer to null, so the entry found before is not left behind in p.
  EXPECT_FALSE(FindPropInfo(O, "s", p));
  EXPECT_EQ(p, nullptr);
}

// ---- records ----------------------------------------------------------------------------------

TEST(PropUtlRecords, NameIsZeroAndTagOneForEveryRecord) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  std::span<const TNVRecordClass> classes = RecordClasses();
  size_t n = classes.size();
  ASSERT_GT(n, 0u);
  EXPECT_EQ(IndexOfProp(*f, "Name"), 0);
  EXPECT_EQ(IndexOfProp(*f, "Tag"), 1);
  // Goes through the registered record classes and checks that the header properties stand at the
  // same indexes throughout. Name, Tag and ChangeTime at 0, 1 and 5 put a record's own fields
  // behind them.
  for (size_t i = 0; i < n; ++i) {
    TNVObj* r = f->CreateChild(classes[i].RecID);
    EXPECT_EQ(IndexOfProp(*r, "Name"), 0) << classes[i].ClassName;
    EXPECT_EQ(IndexOfProp(*r, "Tag"), 1) << classes[i].ClassName;
    EXPECT_EQ(IndexOfProp(*r, "ChangeTime"), 5) << classes[i].ClassName;
    EXPECT_EQ(IndexOfProp(*r, "name"), -1) << classes[i].ClassName;
  }
}

TEST(PropUtlRecords, FieldBlockOfASample) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("S1");
  a->SetUserID(-1);
  a->SetCalibrationStandard(true);
  TMemoryStream m;
  // Starting at FirstFieldIndex leaves out the header properties. The sample has no long string,
  // so the size is the plain sum 21 + 61 + 3 * 4 + 2 + 4 + 21 + 3 * 4 + 1 = 134. The two factors
  // are 1 without having been set.
  ASSERT_EQ(ClassWritePropsToStream(*a, FirstFieldIndex, m), 134);
  std::string b = m.ToString();
  std::string expected = nvtest::Bytes()
                             .sstr("S1", 20)   // SampleName
                             .sstr("", 60)     // SampleDesc
                             .f32(0)           // Amount
                             .f32(0)           // ISTDAmount
                             .f32(0)           // InjectionVolume
                             .u8(1)            // CalibrationStandard
                             .u8(0)            // ExternalStartEnabled
                             .i32(-1)          // UserID
                             .sstr("", 20)     // UserName
                             .f32(1)           // MultiplyFactor
                             .i32(0)           // DateTime
                             .f32(1)           // DivideFactor
                             .u8(0)            // AutodetectLater
                             .str();
  EXPECT_EQ(b, expected);
  // Read back into a second sample.
  auto* a2 = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  // The stream stands at its end after writing and must be set back before reading.
  m.SetPosition(0);
  EXPECT_EQ(ClassReadPropsFromStream(*a2, FirstFieldIndex, 134, m), 134);
  EXPECT_EQ(a2->GetSampleName(), "S1");
  EXPECT_EQ(a2->GetUserID(), -1);
  EXPECT_TRUE(a2->GetCalibrationStandard());
}

// For a record with header properties alone, FirstFieldIndex lies past the end of the list. Both
// directions then return 0 without an error, and the bytes already in the stream stay unread.
TEST(PropUtlRecords, RecordWithoutOwnFieldsWritesNothing) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  TNVObj* p = f->CreateChild(NVPID);
  TMemoryStream m;
  m.LoadFromString("abcd");
  EXPECT_EQ(ClassWritePropsToStream(*p, FirstFieldIndex, m), 0);
  m.SetPosition(0);
  EXPECT_EQ(ClassReadPropsFromStream(*p, FirstFieldIndex, -1, m), 0);
  EXPECT_EQ(m.GetPosition(), 0);
}

TEST(PropUtlRecords, ShortStringSetterCutsText) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* pr = static_cast<TNVPRObj*>(f->CreateChild(NVPRID));
  // The setter cuts the 20 characters to the declared 12; the result 13 is the field's width of 12
  // + 1.
  EXPECT_EQ(SetPropTextByName(*pr, "GroupName", std::string(20, 'g')), 13);
  EXPECT_EQ(pr->GetGroupName(), std::string(12, 'g'));
}

TEST(PropUtlRecords, LongTextLengthCountsNameToo) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  auto* ad = static_cast<TNVADObj*>(a->CreateChild(NVADID));
  // Adds up the characters of the long strings, the header's Name included: 3 for DataName and 2
  // for Name make 5. The stream size starts at FirstFieldIndex and leaves Name out: 4 + 3 for
  // DataName and 4 for the rest.
  EXPECT_EQ(LongTextLength(*ad), 0);
  ad->SetDataName("abc");
  EXPECT_EQ(LongTextLength(*ad), 3);
  ad->SetName("Xy");
  EXPECT_EQ(LongTextLength(*ad), 5);
  EXPECT_EQ(ClassPropsStreamSize(*ad, FirstFieldIndex), 4 + 3 + 4);
}

TEST(PropUtlRecords, HeaderPropertiesDoNotMarkChanges) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* br = static_cast<TNVBRObj*>(f->CreateChild(NVBRID));
  f->SetModified(false);
  // Options and Tag belong to the header: their values change but the record stays unmarked. X1 is
  // a field of the record, so setting it marks the record and, through it, the file.
  EXPECT_EQ(SetPropTextByName(*br, "Options", "77"), 4);
  EXPECT_EQ(br->GetOptions(), 77);
  EXPECT_EQ(SetPropTextByName(*br, "Tag", "-9"), 4);
  EXPECT_EQ(br->GetTag(), -9);
  EXPECT_FALSE(br->IsModified());
  EXPECT_EQ(SetPropTextByName(*br, "X1", "30"), 4);
  EXPECT_TRUE(br->IsModified());
  EXPECT_TRUE(f->IsModified());
}

}  // namespace
