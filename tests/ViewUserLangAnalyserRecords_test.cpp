// View, user, to-do, undo and language records, and the analyser setup and
// program records: binary layouts through hand-assembled files, child order,
// constructor defaults and the text form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/core/NVObjFields.h"
#include "records/types/AAAObju.h"
#include "records/types/AAPGObju.h"
#include "records/types/AAPLObju.h"
#include "records/types/LNGObju.h"
#include "records/types/LNGTObju.h"
#include "records/types/NVTEObju.h"
#include "records/types/NVTObju.h"
#include "records/types/NVUObju.h"
#include "records/types/NVURObju.h"
#include "records/types/NVVLObju.h"
#include "records/types/NVVOObju.h"
#include "records/types/NVVObju.h"
#include "records/types/NVXObju.h"
#include "records/types/NVXRObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::As;
using nvtest::Bytes;
using nvtest::CrLf;
using nvtest::Display;
using nvtest::Header;
using nvtest::LoadBytes;
using nvtest::NewFile;
using nvtest::TempDir;

namespace {

// ---- view records ---------------------------------------------------------------------

std::string ViewFixture() {
  // The numbers after the tag are the record's fixed size, its flags, the length of the child
  // blocks that follow, and the record's own stored length. Child bytes count towards the parent's
  // data length and not its stored length, so NVV gives 57 and 40 here.
  Bytes b;
  Header(b, "NVV", 40, 0x01964000, 57, 40);  // view options: no fields, one NVVL block of 57 bytes
  // The size is the 40-byte header, one flag byte and four 4-byte floats. The last argument sets
  // Options to 3. These 57 bytes use up NVV's data length, so the NVVO block after them loads as a
  // second top-level record and not as another child.
  Header(b, "NVVL", 57, 0x01060040, 0, 57, 3);
  // All four limits are exact binary fractions, so the loading test can compare them with plain
  // equality.
  b.u8(1)          // 40: FixedView True
      .f32(1.5f)   // 41: MinX
      .f32(-0.25f) // 45: MinY
      .f32(12.5f)  // 49: MaxX
      .f32(2.0f);  // 53: MaxY
  // Fields are packed without alignment: seven flag bytes fill 40 to 46, the 4-byte radius starts
  // at the odd offset 47, and the last flag at 51 brings the record to 52 bytes.
  Header(b, "NVVO", 52, 0x01060000, 0, 52);
  b.u8(0)        // 40: ShowData False (the default is True)
      .u8(1)     // 41: ShowPeaks
      .u8(0)     // 42: ShowAxis False (the default is True)
      .u8(1)     // 43: ShowBaseline
      .u8(0)     // 44: ShowHeader
      .u8(1)     // 45: ShowReport
      .u8(1)     // 46: ShowXY
      .i32(3)    // 47: PointCircleRadius
      .u8(1);    // 51: AutoShowReport
  return b.str();
}

// ---- user records ----------------------------------------------------------------------

std::string UserFixture() {
  Bytes b;
  // A long text takes a 4-byte slot in the fixed size, and its characters are added to the stored
  // length alone, which gives 44 + 9 = 53 here. A change to the text of Desc must change the 9 as
  // well.
  Header(b, "NVU", 44, 0x01960000, 147, 44 + 9);  // one NVUR block of 147 bytes; Desc holds 9 characters
  b.lstr("Lab users");                         // 40: Desc
  Header(b, "NVUR", 147, 0x01060000, 0, 147);
  // A String[n] field takes n + 1 bytes however short its text is, one for the length and n for
  // characters: 44 + 21 = 65, 65 + 61 = 126, 126 + 21 = 147. Short texts therefore add nothing to
  // the stored length, which stays equal to the record size.
  b.i32(7)                      // 40: UserID
      .sstr("jnovak", 20)       // 44: UserName, String[20]
      .sstr("Jan Novak", 60)    // 65: RealUserName, String[60]
      .sstr("s3cret", 20);      // 126: Password, String[20]
  return b.str();
}

// ---- to-do records -----------------------------------------------------------------------

// One event block: 72 bytes plus its three long texts.
std::string TodoEvent(int32_t priority, const std::string& origin, const std::string& title, const std::string& desc,
                      double expected, double completed) {
  Bytes b;
  // The stored length is worked out from the texts, so an event can be given other texts without
  // touching this line. For the first event of the fixture it is 72 + 8 + 11 + 0 = 91. The data
  // length is 0 because an event has no children.
  Header(b, "NVTE", 72, 0x01062000, 0, static_cast<int32_t>(72 + origin.size() + title.size() + desc.size()));
  b.i32(priority)      // 40: Priority
      .lstr(origin)    // 44: OriginName
      .lstr(title)     // 48: Title
      .lstr(desc)      // 52: Desc
      .f64(expected)   // 56: ExpectedToComplete
      .f64(completed); // 64: Completed
  return b.str();
}

std::string TodoFixture() {
  // The priorities run 3, 1, 2, so a loader that sorted events in either direction would change
  // their order and be noticed. The first event has an empty description and the third an empty
  // origin and description, which covers texts of length zero.
  std::string e1 = TodoEvent(3, "Sample 1", "Recalibrate", "", 45366.5, 0);                     // 91 bytes
  std::string e2 = TodoEvent(1, "Sample 2", "Check baseline", "Drift above 5 %", 45370.25, 45371.75);  // 109
  std::string e3 = TodoEvent(2, "", "Replace column", "", 45400, 0);                           // 86
  Bytes b;
  // The three sizes are written out by hand and must add up to the bytes appended below, 286 in
  // all. Changing a text in an event above means changing its term here too.
  Header(b, "NVT", 40, 0x01D66000, 91 + 109 + 86, 40);  // to-do list: no fields, three events
  return b.str() + e1 + e2 + e3;
}

// ---- undo records ------------------------------------------------------------------------

std::string UndoFixture() {
  Bytes b;
  Header(b, "NVX", 40, 0x01964000, 80, 40);                           // undo list: two bare headers
  // Undo records have no fields of their own, so the options and the two times passed here are
  // what tells the first from the second after loading.
  Header(b, "NVXR", 40, 0x01060000, 0, 40, 5, 45100.5, 45100.75);      // first undo record
  Header(b, "NVXR", 40, 0x01060000, 0, 40, 6, 45200.25, 45200.5);      // second undo record
  return b.str();
}

// ---- language records ----------------------------------------------------------------------

// One text block: 49 bytes plus its two long texts.
std::string LangText(const std::string& name, const std::string& value, TTextType type) {
  Bytes b;
  // The fixed 49 bytes are the 40-byte header, two 4-byte text slots and one type byte. An entry
  // "Open" with the value "Open..." is thus stored in 49 + 4 + 7 = 60 bytes.
  Header(b, "LNGT", 49, 0x01060000, 0, static_cast<int32_t>(49 + name.size() + value.size()));
  b.lstr(name)                           // 40: TextName
      .lstr(value)                       // 44: TextValue
      .u8(static_cast<uint8_t>(type));   // 48: TextType
  return b.str();
}

std::string LangHead(int32_t dataLen, const std::string& language) {
  Bytes b;
  // The caller passes the total size of the text blocks, because the head comes before them and
  // must already state their length. The language name counts towards the stored length only:
  // "English" gives 44 + 7 = 51.
  Header(b, "LNG", 44, 0x01D64000, dataLen, static_cast<int32_t>(44 + language.size()));
  b.lstr(language);  // 40: LanguageName
  return b.str();
}

// One expected language text. The same list builds the binary and the text input and also serves
// as the reference for the checks, so the two forms are held to the same result.
struct TLangText {
  std::string Name, Value;
  TTextType Type;
};

// Texts in file order; their names are out of order, two are equal and one
// is empty.
const std::vector<TLangText>& UnsortedTexts() {
  // The two "Close" entries differ in value and type, which makes it visible if equal names swap
  // places. The byte 0xC4 is 196 when compared unsigned and so comes last; compared as a signed
  // char it would be negative and come before the capitals.
  static const std::vector<TLangText> texts = {
      {"Open", "Open...", TTextType::ttLanguage},
      {"Close", "Close", TTextType::ttLanguage},
      {"", "untitled", TTextType::ttOther},
      {"Exit", "Exit", TTextType::ttLanguage},
      {"Close", "Close all", TTextType::ttOther},
      {"close", "close", TTextType::ttLanguage},     // lower case sorts after every capital
      {"\xC4nderung", "Change", TTextType::ttOther},  // a byte above 127 sorts last
  };
  return texts;
}

// Expected order: ascending bytes of the name, equal names in file order.
const std::vector<int> kSortedIndexes = {2, 1, 4, 3, 0, 5, 6};

// Takes positions in UnsortedTexts and writes the blocks in that order. The blocks are joined
// first because the head needs their total, 7 * 49 + 75 = 418 bytes for the full list. That total
// does not depend on the order, so a sorted and an unsorted file differ only in how the blocks are
// arranged.
std::string LangFixture(const std::vector<int>& order) {
  std::string blocks;
  for (int i : order) {
    const TLangText& t = UnsortedTexts()[static_cast<size_t>(i)];
    blocks += LangText(t.Name, t.Value, t.Type);
  }
  return LangHead(static_cast<int32_t>(blocks.size()), "English") + blocks;
}

// Checks a loaded language record against the sorted order, whichever form it was read from. A
// failed ASSERT in a helper leaves only the helper, so the calling test still runs its remaining
// lines after a wrong child count.
void ExpectSortedTexts(TNVObj* lng) {
  ASSERT_EQ(lng->GetChildCount(), 7);
  for (int i = 0; i < 7; ++i) {
    // Goes from the sorted position to the file position: child 2 maps to entry 4, the "Close"
    // whose value is "Close all", so value and type prove which of the two equal names is held
    // there.
    const TLangText& want = UnsortedTexts()[static_cast<size_t>(kSortedIndexes[static_cast<size_t>(i)])];
    auto* t = As<TLNGTObj>(lng->GetChild(i));
    EXPECT_EQ(t->GetTextName(), want.Name) << i;
    EXPECT_EQ(t->GetTextValue(), want.Value) << i;
    EXPECT_EQ(t->GetTextType(), want.Type) << i;
  }
}

// ---- analyser records -------------------------------------------------------------------------

std::string AnalyserFixture() {
  // The sixteen set points, the name and the state all differ from what a newly created analyser
  // holds. A value that was not read from the file would therefore show up as a constructor
  // default and fail the loading test.
  Bytes b;
  // Long texts: 11 + 6 + 6 + 6 + 15 + 14 + 0 characters.
  Header(b, "AAA", 174, 0x01B60040, 0, 174 + 58);
  // The offsets follow from the field sizes: String[40] takes 41 bytes and ends at 81, seven text
  // slots reach 109, sixteen floats reach 173, and the state byte completes 174. The 58 characters
  // of the long texts appear in the stored length alone.
  b.sstr("Pelta AAA 400", 40)          // 40: AAAName, String[40]
      .lstr("Second line")             // 81: AAADesc
      .lstr("C:\\Seq")                 // 85: SeqsDir
      .lstr("C:\\Prg")                 // 89: PrgsDir
      .lstr("C:\\Met")                 // 93: MethodsDir
      .lstr("C:\\Seq\\Run1.NVS")       // 97: SeqFileName
      .lstr("C:\\Prg\\Std.AAP")        // 101: PrgFileName
      .lstr("")                        // 105: MethodFileName
      .f32(250)                        // 109: P1_FLOW
      .f32(15)                         // 113: P1_PRESS_L
      .f32(80)                         // 117: P1_PRESS_H
      .f32(12)                         // 121: P1PressDev
      .f32(180)                        // 125: P2_FLOW
      .f32(5)                          // 129: P2_PRESS_L
      .f32(45)                         // 133: P2_PRESS_H
      .f32(25)                         // 137: P2PressDev
      .f32(550)                        // 141: AS_TEMP1RQ
      .f32(40)                         // 145: AsTempMinDif
      .f32(60)                         // 149: AsTempMaxDif
      .f32(8)                          // 153: AsTempDev
      .f32(1300)                       // 157: DET_TEMP1RQ
      .f32(30)                         // 161: DetTempMinDif
      .f32(70)                         // 165: DetTempMaxDif
      .f32(5)                          // 169: DetTempDev
      .u8(11);                         // 173: AAAState aasRunning
  // Program with three lines of 59, 54 and 65 bytes; PrgDesc holds 13 characters.
  Header(b, "AAPG", 105, 0x01F62042, 59 + 54 + 65, 105 + 13);
  // String[60] takes 61 bytes from offset 40, so the description's slot starts at 101 and the
  // fixed part ends at 105. The description's 13 characters are added to the stored length, and
  // the three lines after it make up the data length of 178.
  b.sstr("Standard 1", 60)             // 40: PrgName, String[60]
      .lstr("Physiological");          // 101: PrgDesc
  // Each line has a fixed part of 54 bytes plus its note, so the sizes 59, 54 and 65 come from
  // notes of 5, 0 and 11 characters. The times 300, 60 and 120 are out of order on purpose of the
  // order check in the loading test.
  Header(b, "AAPL", 54, 0x01062040, 0, 54 + 5);
  b.f32(300)                           // 40: PrgTime (seconds)
      .f32(45.5f)                      // 44: Temperature
      .u8(1)                           // 48: BufferNr bn1
      .u8(1)                           // 49: Command acInject
      .lstr("Start");                  // 50: Note
  Header(b, "AAPL", 54, 0x01062040, 0, 54);
  b.f32(60)                            // 40: PrgTime
      .f32(50)                         // 44: Temperature
      .u8(3)                           // 48: BufferNr bn3
      .u8(2)                           // 49: Command acZero
      .lstr("");                       // 50: Note
  Header(b, "AAPL", 54, 0x01062040, 0, 54 + 11);
  b.f32(120)                           // 40: PrgTime
      .f32(62.5f)                      // 44: Temperature
      .u8(0)                           // 48: BufferNr bnNoChange
      .u8(6)                           // 49: Command acStartEquil
      .lstr("Equilibrate");            // 50: Note
  return b.str();
}

}  // namespace

// ===== binary fixtures ========================================================================

TEST(ViewUserLangAaBinary, LoadsViewLimitsAndViewOptions) {
  TempDir dir;
  std::string bytes = ViewFixture();
  auto f = LoadBytes(dir, bytes);
  ASSERT_EQ(f->GetChildCount(), 2);
  auto* v = As<TNVVObj>(f->GetChild(0));
  ASSERT_EQ(v->GetChildCount(), 1);
  auto* l = As<TNVVLObj>(v->GetChild(0));
  EXPECT_TRUE(l->GetFixedView());
  EXPECT_EQ(l->GetMinX(), 1.5f);
  EXPECT_EQ(l->GetMinY(), -0.25f);
  EXPECT_EQ(l->GetMaxX(), 12.5f);
  EXPECT_EQ(l->GetMaxY(), 2.0f);
  EXPECT_EQ(l->GetOptions(), 3);
  EXPECT_EQ(l->GetCreateTime(), nvtest::kFixtureCreated);
  EXPECT_EQ(l->GetChangeTime(), nvtest::kFixtureChanged);
  auto* o = As<TNVVOObj>(f->GetChild(1));
  EXPECT_FALSE(o->GetShowData());
  EXPECT_TRUE(o->GetShowPeaks());
  EXPECT_FALSE(o->GetShowAxis());
  EXPECT_TRUE(o->GetShowBaseline());
  EXPECT_FALSE(o->GetShowHeader());
  EXPECT_TRUE(o->GetShowReport());
  EXPECT_TRUE(o->GetShowXY());
  EXPECT_EQ(o->GetPointCircleRadius(), 3);
  EXPECT_TRUE(o->GetAutoShowReport());
  // Comparing the saved bytes with the input also covers what the getters above do not read, such
  // as the flags and the lengths in the headers. A field written at a wrong offset or with a wrong
  // width fails here.
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), bytes);
}

// Follows one password through three routes: the getter and the text form give the stored value,
// while the display text gives a mask of eight asterisks. The mask is longer than the six stored
// characters, so it does not reflect their number.
TEST(ViewUserLangAaBinary, LoadsUsersWithPasswordInClear) {
  TempDir dir;
  std::string bytes = UserFixture();
  auto f = LoadBytes(dir, bytes);
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* u = As<TNVUObj>(f->GetChild(0));
  EXPECT_EQ(u->GetDesc(), "Lab users");
  ASSERT_EQ(u->GetChildCount(), 1);
  auto* r = As<TNVURObj>(u->GetChild(0));
  EXPECT_EQ(r->GetUserID(), 7);
  EXPECT_EQ(r->GetUserName(), "jnovak");
  EXPECT_EQ(r->GetRealUserName(), "Jan Novak");
  EXPECT_EQ(r->GetPassword(), "s3cret");
  // Display hides the password; the other fields show as they are.
  EXPECT_EQ(Display(r, "Password"), "********");
  EXPECT_EQ(Display(r, "UserName"), "jnovak");
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), bytes);
  std::string asc = nvtest::SaveAsc(f.get(), dir);
  // NVUR is nested inside NVU, so its fields are indented by four spaces. Searching up to the line
  // end makes sure that nothing follows the value.
  EXPECT_NE(asc.find("    Password=s3cret\r\n"), std::string::npos);
}

TEST(ViewUserLangAaBinary, LoadsTodoEventsInFileOrder) {
  TempDir dir;
  std::string bytes = TodoFixture();
  auto f = LoadBytes(dir, bytes);
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* t = As<TNVTObj>(f->GetChild(0));
  ASSERT_EQ(t->GetChildCount(), 3);
  auto* e1 = As<TNVTEObj>(t->GetChild(0));
  auto* e2 = As<TNVTEObj>(t->GetChild(1));
  auto* e3 = As<TNVTEObj>(t->GetChild(2));
  EXPECT_EQ(e1->GetPriority(), 3);
  EXPECT_EQ(e1->GetOriginName(), "Sample 1");
  EXPECT_EQ(e1->GetTitle(), "Recalibrate");
  EXPECT_EQ(e1->GetDesc(), "");
  EXPECT_EQ(e1->GetExpectedToComplete(), 45366.5);
  EXPECT_EQ(e1->GetCompleted(), 0.0);
  EXPECT_EQ(e2->GetPriority(), 1);
  EXPECT_EQ(e2->GetOriginName(), "Sample 2");
  EXPECT_EQ(e2->GetTitle(), "Check baseline");
  EXPECT_EQ(e2->GetDesc(), "Drift above 5 %");
  EXPECT_EQ(e2->GetExpectedToComplete(), 45370.25);
  EXPECT_EQ(e2->GetCompleted(), 45371.75);
  EXPECT_EQ(e3->GetPriority(), 2);
  EXPECT_EQ(e3->GetOriginName(), "");
  EXPECT_EQ(e3->GetTitle(), "Replace column");
  EXPECT_EQ(e3->GetExpectedToComplete(), 45400.0);
  // The sort value of an event is its priority. The list still holds the events as 3, 1, 2, so
  // having a sort value does not mean that a parent orders its children by it.
  EXPECT_EQ(e2->GetSortValue(), 1.0L);
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), bytes);
}

TEST(ViewUserLangAaBinary, LoadsUndoRecordsAsBareHeaders) {
  TempDir dir;
  std::string bytes = UndoFixture();
  auto f = LoadBytes(dir, bytes);
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* x = As<TNVXObj>(f->GetChild(0));
  ASSERT_EQ(x->GetChildCount(), 2);
  auto* r1 = As<TNVXRObj>(x->GetChild(0));
  auto* r2 = As<TNVXRObj>(x->GetChild(1));
  EXPECT_EQ(r1->GetOptions(), 5);
  EXPECT_EQ(r1->GetCreateTime(), 45100.5);
  EXPECT_EQ(r1->GetChangeTime(), 45100.75);
  EXPECT_EQ(r2->GetOptions(), 6);
  EXPECT_EQ(r2->GetCreateTime(), 45200.25);
  // A property count equal to FirstFieldIndex means that the list stops where a class's own fields
  // would begin, leaving just the header properties shared with other records.
  EXPECT_EQ(r1->GetPropList().Count(), FirstFieldIndex);
  // Written back, each undo record is its 40-byte header and nothing else.
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), bytes);
}

// Unlike the other binary tests, the saved file is not expected to equal the one loaded. Loading
// reorders the texts, and saving then writes the new order, with the heads and the contents of the
// blocks unchanged.
TEST(ViewUserLangAaBinary, SortsLoadedLanguageTextsByName) {
  TempDir dir;
  std::vector<int> fileOrder = {0, 1, 2, 3, 4, 5, 6};
  auto f = LoadBytes(dir, LangFixture(fileOrder));
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* lng = As<TLNGObj>(f->GetChild(0));
  EXPECT_EQ(lng->GetLanguageName(), "English");
  ExpectSortedTexts(lng);
  // Saving writes the texts in the order held.
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), LangFixture(kSortedIndexes));
}

// With three empty names all comparisons are equal, so the result depends on the sort being
// stable. An unstable sort could return these blocks in another order, and the saved bytes would
// no longer match the input.
TEST(ViewUserLangAaBinary, KeepsFileOrderOfTextsWithoutNames) {
  TempDir dir;
  std::string blocks = LangText("", "first", TTextType::ttOther) + LangText("", "second", TTextType::ttLanguage) +
                       LangText("", "third", TTextType::ttOther);
  // The language name is empty too, so the head is stored in its fixed 44 bytes. The blocks after
  // it take 54, 55 and 54 bytes, a data length of 163.
  std::string bytes = LangHead(static_cast<int32_t>(blocks.size()), "") + blocks;
  auto f = LoadBytes(dir, bytes);
  auto* lng = As<TLNGObj>(f->GetChild(0));
  ASSERT_EQ(lng->GetChildCount(), 3);
  EXPECT_EQ(As<TLNGTObj>(lng->GetChild(0))->GetTextValue(), "first");
  EXPECT_EQ(As<TLNGTObj>(lng->GetChild(1))->GetTextValue(), "second");
  EXPECT_EQ(As<TLNGTObj>(lng->GetChild(2))->GetTextValue(), "third");
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), bytes);
}

TEST(ViewUserLangAaBinary, LoadsAnalyserAndProgramInFileOrder) {
  TempDir dir;
  std::string bytes = AnalyserFixture();
  auto f = LoadBytes(dir, bytes);
  ASSERT_EQ(f->GetChildCount(), 2);
  auto* a = As<TAAAObj>(f->GetChild(0));
  EXPECT_EQ(a->GetAAAName(), "Pelta AAA 400");
  EXPECT_EQ(a->GetAAADesc(), "Second line");
  EXPECT_EQ(a->GetSeqsDir(), "C:\\Seq");
  EXPECT_EQ(a->GetPrgsDir(), "C:\\Prg");
  EXPECT_EQ(a->GetMethodsDir(), "C:\\Met");
  EXPECT_EQ(a->GetSeqFileName(), "C:\\Seq\\Run1.NVS");
  EXPECT_EQ(a->GetPrgFileName(), "C:\\Prg\\Std.AAP");
  EXPECT_EQ(a->GetMethodFileName(), "");
  // Pairs each getter with its expected number in file order. The index printed on failure is the
  // position in this list: 8, for example, is AS_TEMP1RQ at offset 109 + 8 * 4 = 141.
  const std::vector<std::pair<float, float>> numbers = {
      {a->GetP1_FLOW(), 250},      {a->GetP1_PRESS_L(), 15},   {a->GetP1_PRESS_H(), 80},
      {a->GetP1PressDev(), 12},    {a->GetP2_FLOW(), 180},     {a->GetP2_PRESS_L(), 5},
      {a->GetP2_PRESS_H(), 45},    {a->GetP2PressDev(), 25},   {a->GetAS_TEMP1RQ(), 550},
      {a->GetAsTempMinDif(), 40},  {a->GetAsTempMaxDif(), 60}, {a->GetAsTempDev(), 8},
      {a->GetDET_TEMP1RQ(), 1300}, {a->GetDetTempMinDif(), 30}, {a->GetDetTempMaxDif(), 70},
      {a->GetDetTempDev(), 5}};
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i].first, numbers[i].second) << i;
  EXPECT_EQ(a->GetAAAState(), TAAAState::aasRunning);

  auto* p = As<TAAPGObj>(f->GetChild(1));
  EXPECT_EQ(p->GetPrgName(), "Standard 1");
  EXPECT_EQ(p->GetPrgDesc(), "Physiological");
  EXPECT_EQ(p->GetRecName(), "Standard 1");  // named record: the name is the first field
  ASSERT_EQ(p->GetChildCount(), 3);
  auto* l1 = As<TAAPLObj>(p->GetChild(0));
  auto* l2 = As<TAAPLObj>(p->GetChild(1));
  auto* l3 = As<TAAPLObj>(p->GetChild(2));
  EXPECT_EQ(l1->GetPrgTime(), 300.0f);
  EXPECT_EQ(l1->GetTemperature(), 45.5f);
  // Enumerations are stored as a single ordinal byte, so these checks also fix the numbering of
  // the identifiers. Inserting an identifier before an existing one would change the meaning of
  // stored files and fail here.
  EXPECT_EQ(l1->GetBufferNr(), TAABufferNr::bn1);
  EXPECT_EQ(l1->GetCommand(), TAACommand::acInject);
  EXPECT_EQ(l1->GetNote(), "Start");
  EXPECT_EQ(l2->GetPrgTime(), 60.0f);
  EXPECT_EQ(l2->GetTemperature(), 50.0f);
  EXPECT_EQ(l2->GetBufferNr(), TAABufferNr::bn3);
  EXPECT_EQ(l2->GetCommand(), TAACommand::acZero);
  EXPECT_EQ(l2->GetNote(), "");
  EXPECT_EQ(l3->GetPrgTime(), 120.0f);
  EXPECT_EQ(l3->GetTemperature(), 62.5f);
  EXPECT_EQ(l3->GetBufferNr(), TAABufferNr::bnNoChange);
  EXPECT_EQ(l3->GetCommand(), TAACommand::acStartEquil);
  EXPECT_EQ(l3->GetNote(), "Equilibrate");
  // The sort value of a program line is its time, 60 for the second line. The lines nevertheless
  // stay in file order, 300, 60, 120, because a program's steps are not arranged by their
  // duration.
  EXPECT_EQ(l2->GetSortValue(), 60.0L);
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), bytes);
}

TEST(ViewUserLangAaBinary, ShowsAnalyserValuesScaled) {
  TempDir dir;
  auto f = LoadBytes(dir, AnalyserFixture());
  TNVObj* a = f->GetChild(0);
  TNVObj* line = f->GetChild(1)->GetChild(0);
  // Expected display texts for raw stored values. The stored number is divided by the field's
  // scale and then written with its fixed decimals: 250 / 1000 gives "0.25", 550 / 10 gives
  // "55.00" and 300 / 60 gives "5.00". Of the enumerations, BufferNr and Command lose their
  // prefix, while AAAState shows its full identifier.
  struct TCase {
    TNVObj* Rec;
    const char* Field;
    const char* Shown;
  } cases[] = {
      {a, "P1_FLOW", "0.25"},       // thousandths of ml/min, 2 decimals
      {a, "P1_PRESS_L", "1.5"},     // tenths of MPa, 1 decimal
      {a, "P1PressDev", "12"},      // plain per cent
      {a, "AS_TEMP1RQ", "55.00"},   // tenths of a degree, 2 decimals
      {a, "DetTempMaxDif", "7.00"},
      {a, "AAAState", "aasRunning"},
      {line, "PrgTime", "5.00"},    // seconds shown as minutes
      {line, "Temperature", "45.5"},  // decimals without a divisor: unscaled
      {line, "BufferNr", "1"},
      {line, "Command", "Inject"},
  };
  for (const auto& c : cases) EXPECT_EQ(Display(c.Rec, c.Field), c.Shown) << c.Field;
}

// ===== text form ==============================================================================

TEST(ViewUserLangAaText, SortsLanguageTextsReadFromText) {
  TempDir dir;
  // The header lines, such as Name and Flags, are left out, so this also shows that a block may
  // list just some of its properties. A text's name comes after its block has been opened, so
  // sorting has to use the name as read and not the empty one of a new record.
  std::vector<std::string> lines = {"LNG begin", "  LanguageName=Deutsch"};
  for (const auto& t : UnsortedTexts()) {
    lines.push_back("  LNGT begin");
    lines.push_back("    TextName=" + t.Name);
    lines.push_back("    TextValue=" + t.Value);
    // The text form holds the identifier of an enumeration, where the binary form holds its
    // ordinal byte.
    lines.push_back(std::string("    TextType=") + (t.Type == TTextType::ttOther ? "ttOther" : "ttLanguage"));
    lines.push_back("  end");
  }
  lines.push_back("end");
  nvtest::WriteFile(dir / "lng.ASC", CrLf(lines));
  auto f = NewFile();
  LoadFromFile(*f, dir / "lng.ASC");
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* lng = As<TLNGObj>(f->GetChild(0));
  EXPECT_EQ(lng->GetLanguageName(), "Deutsch");
  ExpectSortedTexts(lng);
}

// The counterpart of the language test: the text loader sorts LNGT blocks but must leave AAPL and
// NVTE blocks as written, although both kinds have a sort value. Reordering program lines would
// change the order of the steps.
TEST(ViewUserLangAaText, KeepsTextOrderOfProgramLinesAndTodoEvents) {
  TempDir dir;
  nvtest::WriteFile(dir / "p.ASC", CrLf({"AAPG begin", "  PrgName=P", "  AAPL begin", "    PrgTime=300", "  end",
                                          "  AAPL begin", "    PrgTime=60", "  end", "  AAPL begin",
                                          "    PrgTime=120", "  end", "end", "NVT begin", "  NVTE begin",
                                          "    Priority=3", "  end", "  NVTE begin", "    Priority=1", "  end",
                                          "  NVTE begin", "    Priority=2", "  end", "end"}));
  auto f = NewFile();
  LoadFromFile(*f, dir / "p.ASC");
  ASSERT_EQ(f->GetChildCount(), 2);
  TNVObj* p = f->GetChild(0);
  TNVObj* t = f->GetChild(1);
  ASSERT_EQ(p->GetChildCount(), 3);
  ASSERT_EQ(t->GetChildCount(), 3);
  const float times[] = {300, 60, 120};
  const int priorities[] = {3, 1, 2};
  // Both parents have three children whose keys follow the same pattern of largest, smallest,
  // middle, so one loop can check them, and neither an ascending nor a descending sort would pass.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(As<TAAPLObj>(p->GetChild(i))->GetPrgTime(), times[i]);
    EXPECT_EQ(As<TNVTEObj>(t->GetChild(i))->GetPriority(), priorities[i]);
  }
}

// Builds one record of each class and compares the whole text file, which fixes the order of
// properties, the indentation of two spaces per level, the header lines before a record's own
// fields, and the fact that empty and zero values are written too.
TEST(ViewUserLangAaText, WritesHousekeepingRecordsLineForLine) {
  TempDir dir;
  auto f = NewFile();
  // Both times appear in the output and need fixed values. 37260 has four significant digits, so
  // it also stands up to the four-digit rounding that the text form applies to ExpectedToComplete.
  // The record is returned so that creating, stamping and casting fit in one expression.
  auto stamp = [](TNVObj* r) {
    r->SetCreateTime(37260);
    r->SetChangeTime(37260);
    return r;
  };
  auto* v = As<TNVVObj>(stamp(f->CreateChild(NVVID)));
  auto* vl = As<TNVVLObj>(stamp(v->CreateChild(NVVLID)));
  // The setters run after the stamp, and children are created after their parent is stamped, yet
  // the expected text still has ChangeTime=37260 throughout. Neither step may therefore update the
  // change time by itself.
  vl->SetFixedView(true);
  vl->SetMinX(0.5f);
  vl->SetMaxY(-1.25f);
  stamp(f->CreateChild(NVVOID));
  auto* u = As<TNVUObj>(stamp(f->CreateChild(NVUID)));
  u->SetDesc("Lab");
  auto* ur = As<TNVURObj>(stamp(u->CreateChild(NVURID)));
  ur->SetUserID(4);
  ur->SetUserName("eva");
  ur->SetPassword("pw");
  auto* t = As<TNVTObj>(stamp(f->CreateChild(NVTID)));
  auto* te = As<TNVTEObj>(stamp(t->CreateChild(NVTEID)));
  te->SetPriority(2);
  te->SetTitle("Purge");
  // This value is expected below as 45370, because the text form rounds it to four significant
  // digits.
  te->SetExpectedToComplete(45366.5);
  auto* x = As<TNVXObj>(stamp(f->CreateChild(NVXID)));
  stamp(x->CreateChild(NVXRID));
  auto* lng = As<TLNGObj>(stamp(f->CreateChild(LNGID)));
  lng->SetLanguageName("English");
  auto* lt = As<TLNGTObj>(stamp(lng->CreateChild(LNGTID)));
  lt->SetTextName("Yes");
  lt->SetTextValue("Ano");
  lt->SetTextType(TTextType::ttOther);
  // The flags are the decimal form of the values used in the binary fixtures: 26624000 is
  // 0x01964000 for NVV, and 17170496 is 0x01060040 for NVVL. New records thus get the same flags
  // as those in the hand-assembled files, and a change to a class's flags must be made in both
  // places.
  EXPECT_EQ(nvtest::SaveAsc(f.get(), dir),
            CrLf({"NVV begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=26624000",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  NVVL begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=17170496",
                  "    Options=0",
                  "    CreateTime=37260",
                  "    ChangeTime=37260",
                  "    FixedView=True",
                  "    MinX=0.5",
                  "    MinY=0",
                  "    MaxX=0",
                  "    MaxY=-1.25",
                  "  end",
                  "end",
                  "NVVO begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=17170432",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  ShowData=True",
                  "  ShowPeaks=False",
                  "  ShowAxis=True",
                  "  ShowBaseline=False",
                  "  ShowHeader=False",
                  "  ShowReport=False",
                  "  ShowXY=False",
                  "  PointCircleRadius=0",
                  "  AutoShowReport=False",
                  "end",
                  "NVU begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=26607616",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  Desc=Lab",
                  "  NVUR begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=17170432",
                  "    Options=0",
                  "    CreateTime=37260",
                  "    ChangeTime=37260",
                  "    UserID=4",
                  "    UserName=eva",
                  "    RealUserName=",
                  "    Password=pw",
                  "  end",
                  "end",
                  "NVT begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=30826496",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  NVTE begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=17178624",
                  "    Options=0",
                  "    CreateTime=37260",
                  "    ChangeTime=37260",
                  "    Priority=2",
                  "    OriginName=",
                  "    Title=Purge",
                  "    Desc=",
                  "    ExpectedToComplete=45370",
                  "    Completed=0",
                  "  end",
                  "end",
                  "NVX begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=26624000",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  NVXR begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=17170432",
                  "    Options=0",
                  "    CreateTime=37260",
                  "    ChangeTime=37260",
                  "  end",
                  "end",
                  "LNG begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=30818304",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  LanguageName=English",
                  "  LNGT begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=17170432",
                  "    Options=0",
                  "    CreateTime=37260",
                  "    ChangeTime=37260",
                  "    TextName=Yes",
                  "    TextValue=Ano",
                  "    TextType=ttOther",
                  "  end",
                  "end"}));
}

// Checks a program and one line of it as complete text. Temperature keeps its raw 48.25 and
// PrgTime its 90 seconds, because the text form writes stored numbers and not the scaled display
// values.
TEST(ViewUserLangAaText, WritesAnalyserProgramLineForLine) {
  TempDir dir;
  auto f = NewFile();
  auto* p = As<TAAPGObj>(f->CreateChild(AAPGID));
  p->SetCreateTime(37260);
  p->SetChangeTime(37260);
  p->SetPrgName("Fast");
  auto* l = As<TAAPLObj>(p->CreateChild(AAPLID));
  l->SetCreateTime(37260);
  l->SetChangeTime(37260);
  l->SetPrgTime(90);
  l->SetTemperature(48.25f);
  // The expected text has BufferNr=bn6 and Command=acLoad with their full identifiers, whereas the
  // display text of the same fields drops the prefix.
  l->SetBufferNr(TAABufferNr::bn6);
  l->SetCommand(TAACommand::acLoad);
  l->SetNote("Load");
  EXPECT_EQ(nvtest::SaveAsc(f.get(), dir),
            CrLf({"AAPG begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=32907330",
                  "  Options=0",
                  "  CreateTime=37260",
                  "  ChangeTime=37260",
                  "  PrgName=Fast",
                  "  PrgDesc=",
                  "  AAPL begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=17178688",
                  "    Options=0",
                  "    CreateTime=37260",
                  "    ChangeTime=37260",
                  "    PrgTime=90",
                  "    Temperature=48.25",
                  "    BufferNr=bn6",
                  "    Command=acLoad",
                  "    Note=Load",
                  "  end",
                  "end"}));
}

// Saves the same event in both forms to show where precision is lost. Four significant digits turn
// 45366.5 into 45370, a date three and a half days later, and reading the text back cannot recover
// the original.
TEST(ViewUserLangAaText, DueDateKeepsFourDigitsInText) {
  TempDir dir;
  auto f = NewFile();
  auto* t = f->CreateChild(NVTID);
  auto* e = As<TNVTEObj>(t->CreateChild(NVTEID));
  e->SetExpectedToComplete(45366.5);  // 15 March 2024, noon
  std::string asc = nvtest::SaveAsc(f.get(), dir, "todo.ASC");
  EXPECT_NE(asc.find("    ExpectedToComplete=45370\r\n"), std::string::npos);
  auto back = NewFile();
  // Loading into a fresh file makes sure that the value comes from the saved text and not from the
  // record still held in memory.
  LoadFromFile(*back, dir / "todo.ASC");
  EXPECT_EQ(As<TNVTEObj>(back->GetChild(0)->GetChild(0))->GetExpectedToComplete(), 45370.0);
  // The binary form keeps the whole value.
  nvtest::SaveNvf(f.get(), dir, "todo.NVF");
  auto bin = NewFile();
  LoadFromFile(*bin, dir / "todo.NVF");
  EXPECT_EQ(As<TNVTEObj>(bin->GetChild(0)->GetChild(0))->GetExpectedToComplete(), 45366.5);
}

// ===== defaults, order and setters ===============================================================

TEST(ViewUserLangAaEdges, NewViewOptionsShowDataAndAxisOnly) {
  auto f = NewFile();
  // Cleared before the record is created, so that the IsModified check below concerns the creation
  // and its defaults and not a state left over from setting up the file.
  f->SetModified(false);
  auto* o = As<TNVVOObj>(f->CreateChild(NVVOID));
  EXPECT_TRUE(o->GetShowData());
  EXPECT_FALSE(o->GetShowPeaks());
  EXPECT_TRUE(o->GetShowAxis());
  EXPECT_FALSE(o->GetShowBaseline());
  EXPECT_FALSE(o->GetShowHeader());
  EXPECT_FALSE(o->GetShowReport());
  EXPECT_FALSE(o->GetShowXY());
  EXPECT_EQ(o->GetPointCircleRadius(), 0);
  EXPECT_FALSE(o->GetAutoShowReport());
  EXPECT_TRUE(o->IsModified());
  // Reads the raw record data at the same offsets as in the binary layout, 40 for ShowData and 42
  // for ShowAxis. This shows that the defaults are really stored in the record and not just
  // supplied by the getters.
  EXPECT_EQ(o->GetData()[40], 1);  // ShowData
  EXPECT_EQ(o->GetData()[42], 1);  // ShowAxis
}

// A new analyser is not blank: the constructor fills in the name "AAA" and fifteen set points
// other than zero, and the remaining one, P2_PRESS_L, is 0. Changing a default in the constructor
// means changing it here.
TEST(ViewUserLangAaEdges, NewAnalyserHoldsItsSetPoints) {
  auto f = NewFile();
  auto* a = As<TAAAObj>(f->CreateChild(AAAID));
  EXPECT_EQ(a->GetAAAName(), "AAA");
  EXPECT_EQ(a->GetAAADesc(), "");
  EXPECT_EQ(a->GetSeqsDir(), "");
  const std::vector<std::pair<float, float>> numbers = {
      {a->GetP1_FLOW(), 300},      {a->GetP1_PRESS_L(), 10},   {a->GetP1_PRESS_H(), 70},
      {a->GetP1PressDev(), 10},    {a->GetP2_FLOW(), 200},     {a->GetP2_PRESS_L(), 0},
      {a->GetP2_PRESS_H(), 40},    {a->GetP2PressDev(), 30},   {a->GetAS_TEMP1RQ(), 500},
      {a->GetAsTempMinDif(), 50},  {a->GetAsTempMaxDif(), 50}, {a->GetAsTempDev(), 10},
      {a->GetDET_TEMP1RQ(), 1000}, {a->GetDetTempMinDif(), 50}, {a->GetDetTempMaxDif(), 50},
      {a->GetDetTempDev(), 10}};
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i].first, numbers[i].second) << i;
  EXPECT_EQ(a->GetAAAState(), TAAAState::aasDisconnected);
  EXPECT_TRUE(a->IsModified());
  // The defaults are raw stored numbers as well: 300 / 1000 is shown as "0.30" and 1000 / 10 as
  // "100.00", both with two decimals.
  EXPECT_EQ(Display(a, "P1_FLOW"), "0.30");
  EXPECT_EQ(Display(a, "DET_TEMP1RQ"), "100.00");
}

// Covers classes whose constructors set no values of their own. NVVO and AAA are absent from the
// list because they start with defaults that are not zero, and they have tests of their own above.
TEST(ViewUserLangAaEdges, NewRecordsOfTheOtherClassesStartEmpty) {
  auto f = NewFile();
  for (TRecID id : {NVVLID, NVURID, NVTEID, LNGTID, AAPGID, AAPLID}) {
    TNVObj* r = f->CreateChild(id);
    const uint8_t* d = r->GetData();
    // Starts at 40 to skip the header, which does hold values in a new record, and runs to the end
    // of the fixed size. Long texts are covered through their 4-byte slots, which are zero while
    // the text is empty.
    for (int i = 40; i < r->GetRecSize(); ++i) EXPECT_EQ(d[i], 0) << r->GetRecIDStr() << " byte " << i;
  }
}

TEST(ViewUserLangAaEdges, TodoEventsKeepCreationOrder) {
  auto f = NewFile();
  TNVObj* t = f->CreateChild(NVTID);
  // The priority is set once the event is already in the list. The events must therefore stay
  // where they are both when they are added and when their sort value changes later.
  for (int p : {3, 1, 2}) As<TNVTEObj>(t->CreateChild(NVTEID))->SetPriority(p);
  ASSERT_EQ(t->GetChildCount(), 3);
  EXPECT_EQ(As<TNVTEObj>(t->GetChild(0))->GetPriority(), 3);
  EXPECT_EQ(As<TNVTEObj>(t->GetChild(1))->GetPriority(), 1);
  EXPECT_EQ(As<TNVTEObj>(t->GetChild(2))->GetPriority(), 2);
  EXPECT_EQ(t->GetChild(1)->GetSortValue(), 1.0L);
}

TEST(ViewUserLangAaEdges, ProgramLinesKeepCreationOrder) {
  auto f = NewFile();
  TNVObj* p = f->CreateChild(AAPGID);
  // As with the to-do events, the time is set after the line has joined the program, so changing
  // the value behind GetSortValue must not move the line.
  for (float s : {300.0f, 60.0f, 120.0f}) As<TAAPLObj>(p->CreateChild(AAPLID))->SetPrgTime(s);
  ASSERT_EQ(p->GetChildCount(), 3);
  EXPECT_EQ(As<TAAPLObj>(p->GetChild(0))->GetPrgTime(), 300.0f);
  EXPECT_EQ(As<TAAPLObj>(p->GetChild(1))->GetPrgTime(), 60.0f);
  EXPECT_EQ(As<TAAPLObj>(p->GetChild(2))->GetPrgTime(), 120.0f);
  EXPECT_EQ(p->GetChild(1)->GetSortValue(), 60.0L);
}

// Checks the smallest possible record in both forms. Options is set to 9 so that at least one
// header value differs from its default and can be found in each output.
TEST(ViewUserLangAaEdges, UndoRecordIsHeaderOnlyInBothForms) {
  TempDir dir;
  auto f = NewFile();
  TNVObj* x = f->CreateChild(NVXID);
  TNVObj* r = x->CreateChild(NVXRID);
  r->SetCreateTime(37260);
  r->SetChangeTime(37260);
  r->SetOptions(9);
  std::string bin = nvtest::SaveNvf(f.get(), dir);
  // Two headers of 40 bytes and nothing more. The exact size has to be confirmed first, because
  // the offsets below assume that the undo record starts at byte 40.
  ASSERT_EQ(bin.size(), 80u);  // the list's header, then the undo record's
  EXPECT_EQ(bin.substr(40, 4), std::string("NVXR", 4));
  EXPECT_EQ(bin.substr(40 + 28, 4), Bytes().i32(0).str());   // DataLen
  // The stored length counts the header itself, so a record without fields states 40 and not 0,
  // while its data length of 0 says that no child blocks follow.
  EXPECT_EQ(bin.substr(40 + 32, 4), Bytes().i32(40).str());  // StoredLen
  EXPECT_EQ(bin.substr(40 + 36, 4), Bytes().i32(9).str());   // Options
  std::string asc = nvtest::SaveAsc(f.get(), dir);
  // The block is searched for as one piece, from its opening line to its end, so an additional
  // property line anywhere inside it would make the search fail.
  EXPECT_NE(asc.find(CrLf({"  NVXR begin", "    Name=", "    Tag=0", "    Flags=17170432", "    Options=9",
                            "    CreateTime=37260", "    ChangeTime=37260", "  end"})),
            std::string::npos);
}
