// Control-program records (NPRS .. NPAC) and sequence records (NVSQ, NVSR):
// binary layouts from hand-assembled blocks, text form, events, defaults and
// descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/core/NVObjFields.h"
#include "records/desc/NVObjDesc.h"
#include "records/types/NPACObju.h"
#include "records/types/NPAPObju.h"
#include "records/types/NPASObju.h"
#include "records/types/NPAVObju.h"
#include "records/types/NPEPObju.h"
#include "records/types/NPESObju.h"
#include "records/types/NPEXObju.h"
#include "records/types/NPRGObju.h"
#include "records/types/NPRSObju.h"
#include "records/types/NPSSObju.h"
#include "records/types/NPSTObju.h"
#include "records/types/NVSQObju.h"
#include "records/types/NVSRObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::Block;
using nvtest::Bytes;
using nvtest::CrLf;
using nvtest::LoadBytes;
using nvtest::NewFile;
using nvtest::Reload;

namespace {

// The text form keeps four significant digits, so a day count such as 45365.44 prints as 45370
// too. The value 45370 survives that rounding unchanged, which lets the expected text and the
// stored value agree.
constexpr double kTime = 45370;  // CreateTime and ChangeTime: exact in the text form

// Creates a child of the given record type and pins both header times, which would otherwise
// follow the clock and spoil comparisons of the text form. T must be the class that id creates:
// the static_cast checks nothing, and a mismatched pair would give undefined behaviour.
template <class T>
T* Add(TNVObj* parent, TRecID id) {
  auto* r = static_cast<T*>(parent->CreateChild(id));
  r->SetCreateTime(kTime);
  r->SetChangeTime(kTime);
  return r;
}

// Their addresses give a handler whose code and data pointers are both non-null, so it differs
// from an empty TMethod{}. The tests assign and compare the handler but do not call through it.
const int kCode = 1, kData = 2;
const TMethod kHandler{&kCode, &kData};  // a handler as a host would attach it

// ---- program family -----------------------------------------------------------------

std::string ProgramFixture() {
  // Blocks are built innermost first, because a parent takes its children's finished bytes as last
  // argument. The second argument is the record size: 40 header bytes plus the field widths, where
  // a short string of n takes n + 1 and a long string counts 4 however long its text is. For NPAV
  // that is 40 + 41 + 81 + 4 + 4 = 170.
  std::string npav = Block("NPAV", 170, 0x01260020,
                           Bytes()
                               .sstr("Flow on", 40)    // ActionName
                               .sstr("Pump A", 80)     // DeviceName
                               .lstr("FLOW")           // PropName
                               .lstr("0.25"));         // PropValue
  // The method has its eight bytes in the layout although its value is not kept: 40 + 41 + 4 + 8 =
  // 93.
  std::string npac = Block("NPAC", 93, 0x01260000,
                           Bytes()
                               .sstr("Inject", 40)     // ActionName
                               .lstr("INJECT 20")      // Command
                               .zeros(8));             // Method: never stored
  // Three of the names are each followed by a 32-bit companion. Their values -7, 3 and -1 differ,
  // so a swap shows, and the negative ones prove a signed read. Size: 40 + 41 + 4 single bytes + 4
  // + (41 + 4) + (81 + 4) + (7 + 4) + 1 = 231.
  std::string npex = Block("NPEX", 231, 0x01260020,
                           Bytes()
                               .sstr("t1", 40)         // PrgExpName
                               .u8(4)                  // CmpOper = coGET
                               .u8(2)                  // MathOper = moAND
                               .u8(1)                  // LeftBracket = True
                               .u8(1)                  // PrgExpSrcType = stDeviceProp
                               .lstr("12.5")           // Value
                               .sstr("Ready", 40)      // PrgExpsName
                               .i32(-7)                // PrgExpsName_Src_Ptr
                               .sstr("Pump A", 80)     // DeviceName
                               .i32(3)                 // DeviceName_Src_Ptr
                               .sstr("PRESS", 6)       // PropIDStr
                               .i32(-1)                // PropIDStr_Src_Ptr
                               .u8(1));                // RightBracket = True
  // The size 171 is 40 + 41 + 4 + 4 + 41 + 41; the children's bytes are not part of it. Their
  // order, action, command, term, matters because the load test picks them by index 0, 1 and 2.
  std::string npst = Block("NPST", 171, 0x01A60020,
                           Bytes()
                               .sstr("Start", 40)      // StepName
                               .f32(1.5f)              // Time
                               .f32(0.25f)             // Duration
                               .sstr("Start set", 40)  // ActionsName
                               .sstr("Ready", 40),     // CondsName
                           npav + npac + npex);
  std::string npss = Block("NPSS", 81, 0x01A60000, Bytes().sstr("Steps", 40) /* PrgStepsName */, npst);
  // The same npex bytes sit under NPST and under NPES, so one helper can check the term in both
  // places.
  std::string npes = Block("NPES", 82, 0x01A60000,
                           Bytes()
                               .sstr("Ready", 40)      // PrgExpsName
                               .u8(2),                 // PrgExpResType = rtFloat
                           npex);
  std::string npep = Block("NPEP", 81, 0x01A60000, Bytes().sstr("Conditions", 40) /* PrgExpsPoolName */, npes);
  std::string nprg = Block("NPRG", 85, 0x01B60000,
                           Bytes()
                               .sstr("Gradient", 40)   // PrgName
                               .f32(42.5f),            // PrgTime
                           npss + npep);
  std::string nprs = Block("NPRS", 81, 0x01B60000, Bytes().sstr("Pool", 40) /* PrgsName */, nprg);
  // The action set reuses the action and the command of the step, again in that order, so the same
  // two helpers apply.
  std::string npas = Block("NPAS", 81, 0x01A60000, Bytes().sstr("Start set", 40) /* ActionsName */, npav + npac);
  std::string npap = Block("NPAP", 81, 0x01A60000, Bytes().sstr("Actions", 40) /* ActionsPoolName */, npas);
  // Two blocks in a row at top level become children 0 and 1 of the file.
  return nprs + npap;
}

// The record type is asserted before the static_cast, since reading through the wrong class would
// be undefined. On failure ASSERT_EQ returns from this helper alone; the calling test carries on
// with its next statement.
void ExpectFixtureAction(TNVObj* r) {
  ASSERT_EQ(r->GetRecIDStr(), std::string("NPAV", 4));
  auto* av = static_cast<TNPAVObj*>(r);
  EXPECT_EQ(av->GetActionName(), "Flow on");
  EXPECT_EQ(av->GetDeviceName(), "Pump A");
  EXPECT_EQ(av->GetPropName(), "FLOW");
  EXPECT_EQ(av->GetPropValue(), "0.25");
}

// The fixture holds zeros for the method, so an empty TMethod here cannot tell a skipped value
// from one that was read. The test with 0xFF bytes settles that.
void ExpectFixtureCommand(TNVObj* r) {
  ASSERT_EQ(r->GetRecIDStr(), std::string("NPAC", 4));
  auto* ac = static_cast<TNPACObj*>(r);
  EXPECT_EQ(ac->GetActionName(), "Inject");
  EXPECT_EQ(ac->GetCommand(), "INJECT 20");
  EXPECT_EQ(ac->GetMethod(), TMethod{});
}

// The stored bytes 4, 2 and 1 must come back as coGET, moAND and stDeviceProp. Moving an
// enumerator would change the meaning of stored records, and these checks would fail.
void ExpectFixtureTerm(TNVObj* r) {
  ASSERT_EQ(r->GetRecIDStr(), std::string("NPEX", 4));
  auto* ex = static_cast<TNPEXObj*>(r);
  EXPECT_EQ(ex->GetPrgExpName(), "t1");
  EXPECT_EQ(ex->GetCmpOper(), TNVCmpOper::coGET);
  EXPECT_EQ(ex->GetMathOper(), TNVMathOper::moAND);
  EXPECT_TRUE(ex->GetLeftBracket());
  EXPECT_EQ(ex->GetPrgExpSrcType(), TNVPrgExpSrcType::stDeviceProp);
  EXPECT_EQ(ex->GetValue(), "12.5");
  EXPECT_EQ(ex->GetPrgExpsName(), "Ready");
  EXPECT_EQ(ex->GetPrgExpsName_Src_Ptr(), -7);
  EXPECT_EQ(ex->GetDeviceName(), "Pump A");
  EXPECT_EQ(ex->GetDeviceName_Src_Ptr(), 3);
  EXPECT_EQ(ex->GetPropIDStr(), "PRESS");
  EXPECT_EQ(ex->GetPropIDStr_Src_Ptr(), -1);
  EXPECT_TRUE(ex->GetRightBracket());
}

// Walks the tree from the top. Child counts are asserted before the children are fetched, so a
// wrong count ends the test instead of leading to an index that does not exist. The floats are
// compared for equality because 42.5, 1.5 and 0.25 are exact in binary.
TEST(TypesProgram, LoadsHandAssembledTree) {
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, ProgramFixture());
  ASSERT_EQ(f->GetChildCount(), 2);

  auto* prs = static_cast<TNPRSObj*>(f->GetChild(0));
  ASSERT_EQ(prs->GetRecIDStr(), std::string("NPRS", 4));
  EXPECT_EQ(prs->GetPrgsName(), "Pool");
  ASSERT_EQ(prs->GetChildCount(), 1);

  auto* prg = static_cast<TNPRGObj*>(prs->GetChild(0));
  ASSERT_EQ(prg->GetRecIDStr(), std::string("NPRG", 4));
  EXPECT_EQ(prg->GetPrgName(), "Gradient");
  EXPECT_EQ(prg->GetPrgTime(), 42.5f);
  ASSERT_EQ(prg->GetChildCount(), 2);

  auto* ss = static_cast<TNPSSObj*>(prg->GetChild(0));
  ASSERT_EQ(ss->GetRecIDStr(), std::string("NPSS", 4));
  EXPECT_EQ(ss->GetPrgStepsName(), "Steps");
  ASSERT_EQ(ss->GetChildCount(), 1);

  auto* st = static_cast<TNPSTObj*>(ss->GetChild(0));
  ASSERT_EQ(st->GetRecIDStr(), std::string("NPST", 4));
  EXPECT_EQ(st->GetStepName(), "Start");
  EXPECT_EQ(st->GetTime(), 1.5f);
  EXPECT_EQ(st->GetDuration(), 0.25f);
  EXPECT_EQ(st->GetActionsName(), "Start set");
  EXPECT_EQ(st->GetCondsName(), "Ready");
  ASSERT_EQ(st->GetChildCount(), 3);
  ExpectFixtureAction(st->GetChild(0));
  ExpectFixtureCommand(st->GetChild(1));
  ExpectFixtureTerm(st->GetChild(2));

  auto* ep = static_cast<TNPEPObj*>(prg->GetChild(1));
  ASSERT_EQ(ep->GetRecIDStr(), std::string("NPEP", 4));
  EXPECT_EQ(ep->GetPrgExpsPoolName(), "Conditions");
  ASSERT_EQ(ep->GetChildCount(), 1);
  auto* es = static_cast<TNPESObj*>(ep->GetChild(0));
  ASSERT_EQ(es->GetRecIDStr(), std::string("NPES", 4));
  EXPECT_EQ(es->GetPrgExpsName(), "Ready");
  EXPECT_EQ(es->GetPrgExpResType(), TNVPrgExpResType::rtFloat);
  ASSERT_EQ(es->GetChildCount(), 1);
  ExpectFixtureTerm(es->GetChild(0));

  auto* ap = static_cast<TNPAPObj*>(f->GetChild(1));
  ASSERT_EQ(ap->GetRecIDStr(), std::string("NPAP", 4));
  EXPECT_EQ(ap->GetActionsPoolName(), "Actions");
  ASSERT_EQ(ap->GetChildCount(), 1);
  auto* as = static_cast<TNPASObj*>(ap->GetChild(0));
  ASSERT_EQ(as->GetRecIDStr(), std::string("NPAS", 4));
  EXPECT_EQ(as->GetActionsName(), "Start set");
  ASSERT_EQ(as->GetChildCount(), 2);
  ExpectFixtureAction(as->GetChild(0));
  ExpectFixtureCommand(as->GetChild(1));
}

// Compares the complete image, so sizes, flags, string padding and child order must all survive a
// load followed by a save. A header value altered on either way would show up as a difference.
TEST(TypesProgram, SavesTheFixtureBackByteForByte) {
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, ProgramFixture());
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "again.NVF"), ProgramFixture());
}

TEST(TypesProgram, MethodBytesInTheFileAreSkippedNotRestored) {
  nvtest::TempDir dir;
  // Bytes of 0xFF separate skipping from reading: with zeros, both would end in an empty method.
  std::string npac = Block("NPAC", 93, 0x01260000,
                           Bytes()
                               .sstr("Stop", 40)       // ActionName
                               .lstr("STOP")           // Command
                               .raw(std::string(8, '\xFF')));  // Method: whatever is there is skipped
  // A second record directly behind the first checks the position: its name "after" comes out
  // right when the reader has passed exactly over the eight method bytes.
  std::string npex = Block("NPEX", 231, 0x01260020,
                           Bytes()
                               .sstr("after", 40)      // PrgExpName
                               .u8(0).u8(0).u8(0).u8(0)  // CmpOper, MathOper, LeftBracket, PrgExpSrcType
                               .lstr("")               // Value
                               .sstr("", 40).i32(0)    // PrgExpsName, its companion
                               .sstr("", 80).i32(0)    // DeviceName, its companion
                               .sstr("", 6).i32(0)     // PropIDStr, its companion
                               .u8(0));                // RightBracket
  auto f = LoadBytes(dir, npac + npex);
  ASSERT_EQ(f->GetChildCount(), 2);
  auto* ac = static_cast<TNPACObj*>(f->GetChild(0));
  EXPECT_EQ(ac->GetCommand(), "STOP");
  EXPECT_EQ(ac->GetMethod(), TMethod{});
  EXPECT_EQ(static_cast<TNPEXObj*>(f->GetChild(1))->GetPrgExpName(), "after");
}

// Assigning a method marks the record even when the value is equal to the present one, whereas
// assigning an equal Command leaves the mark alone. The two kinds of setter must not be given a
// common equality check.
TEST(TypesProgram, MethodSetterMarksEveryAssignment) {
  auto f = NewFile();
  auto* ac = Add<TNPACObj>(f.get(), NPACID);
  ac->SetMethod(kHandler);
  ac->SetCommand("RUN");
  // Clearing the mark on the file clears it on its child as well; the final EXPECT_FALSE depends
  // on that. Without this reset, the marks left by the set-up would satisfy the next checks by
  // themselves.
  f->SetModified(false);

  ac->SetMethod(kHandler);
  EXPECT_TRUE(ac->IsModified());
  EXPECT_TRUE(f->IsModified());
  f->SetModified(false);
  ac->SetMethod(TMethod{});
  // The first empty assignment replaces the handler, this one already puts empty over empty. After
  // the reset the same is done once more, so the mark can come from nothing but an assignment
  // without a change.
  ac->SetMethod(TMethod{});
  f->SetModified(false);
  ac->SetMethod(TMethod{});
  EXPECT_TRUE(ac->IsModified());

  f->SetModified(false);
  ac->SetCommand("RUN");
  EXPECT_FALSE(ac->IsModified());
}

// The six header properties come first, then the fields in stored order. Flags are printed in
// decimal: 19267616 is 0x01260020, the value the binary fixture has for NPEX. Unset strings leave
// nothing behind the equals sign, while unset numbers show 0.
TEST(TypesProgram, ExpressionTermTextFormUsesTheEnumerationIdentifiers) {
  nvtest::TempDir dir;
  auto f = NewFile();
  auto* ex = Add<TNPEXObj>(f.get(), NPEXID);
  ex->SetPrgExpName("t2");
  ex->SetCmpOper(TNVCmpOper::coNE);
  ex->SetMathOper(TNVMathOper::moDivide);
  ex->SetPrgExpSrcType(TNVPrgExpSrcType::stConstant);
  ex->SetValue("3");
  ex->SetRightBracket(true);
  EXPECT_EQ(nvtest::SaveAsc(f.get(), dir),
            CrLf({"NPEX begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=19267616",
                  "  Options=0",
                  "  CreateTime=45370",
                  "  ChangeTime=45370",
                  "  PrgExpName=t2",
                  "  CmpOper=coNE",
                  "  MathOper=moDivide",
                  "  LeftBracket=False",
                  "  PrgExpSrcType=stConstant",
                  "  Value=3",
                  "  PrgExpsName=",
                  "  PrgExpsName_Src_Ptr=0",
                  "  DeviceName=",
                  "  DeviceName_Src_Ptr=0",
                  "  PropIDStr=",
                  "  PropIDStr_Src_Ptr=0",
                  "  RightBracket=True",
                  "end"}));
}

// ---- sequence family ------------------------------------------------------------------

Bytes SampleFields(const std::string& name, int32_t nr, uint8_t state, const std::string& protocol) {
  // The parameters are the fields in which the two samples of the fixture differ; the rest is
  // common. With six methods of eight bytes the field widths add up to 189, which with the 40
  // header bytes gives the record size 229.
  return Bytes()
      .sstr(name, 20)                 // SampleName
      .i32(nr)                        // SampleNr
      .i32(12)                        // VialNr
      .sstr("Hydrolysate", 60)        // SampleDesc
      .i32(1483625463)                // DateTime: 2024-03-14 10:31:46
      .sstr("jk", 20)                 // UserName
      .lstr("S1.NVF")                 // FileName
      .lstr("P1.AAP")                 // PrgFileName
      .u8(state)                      // SampleState
      .lstr("M1.NVM")                 // MethodFileName
      .zeros(8)                       // ProgramLoad
      .zeros(8)                       // ProgramEdit
      .zeros(8)                       // ProgramSave
      .zeros(8)                       // MethodLoad
      .zeros(8)                       // MethodEdit
      .zeros(8)                       // MethodSave
      .f32(2.5f)                      // MultiplyFactor
      .f32(0.5f)                      // DivideFactor
      .u8(1)                          // CalibrationStandard = True
      .lstr(protocol);                // Protocol
}

// Both samples state the size 229 although one Protocol has 14 characters and the other none,
// because a long string counts 4 in the record size whatever its length.
std::string SequenceFixture() {
  std::string sr1 = Block("NVSR", 229, 0x01A60044, SampleFields("S1", 1, 4, "Pressure\r\nhigh"));  // sasDone
  std::string sr2 = Block("NVSR", 229, 0x01A60044, SampleFields("S2", 2, 5, ""));                   // sasError
  // Size: 40 + 41 + 4 + 1 + 1 + 4 + 4 + 1 + 4 + 4 + 4 + 4 + 1 = 113, with the four long strings at
  // 4 each.
  return Block("NVSQ", 113, 0x01B60040,
               Bytes()
                   .sstr("Run42", 40)         // SequenceName
                   .lstr("Night run")         // SequenceDesc
                   .u8(1)                     // Active = True
                   .u8(1)                     // ActionOnSignal = asRunAgain
                   .f32(30)                   // Duration
                   .f32(2)                    // IdleTime
                   .u8(3)                     // Status = ssBreak
                   .i32(7)                    // VialNr
                   .lstr("*.NVF")             // FileMask
                   .lstr("Std.AAP")           // PrgFileName
                   .lstr("Std.NVM")           // MethodFileName
                   .u8(6),                    // ResultTableValue = tvHeight
               sr1 + sr2);
}

// Sequence and sample share property names such as VialNr, PrgFileName and MethodFileName. The
// fixture gives them different values, 7 against 12 and "Std.AAP" against "P1.AAP", so a value
// taken from the wrong level is noticed.
TEST(TypesSequence, LoadsHandAssembledTree) {
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, SequenceFixture());
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* sq = static_cast<TNVSQObj*>(f->GetChild(0));
  ASSERT_EQ(sq->GetRecIDStr(), std::string("NVSQ", 4));
  EXPECT_EQ(sq->GetSequenceName(), "Run42");
  EXPECT_EQ(sq->GetSequenceDesc(), "Night run");
  EXPECT_TRUE(sq->GetActive());
  EXPECT_EQ(sq->GetActionOnSignal(), TActionOnSignal::asRunAgain);
  EXPECT_EQ(sq->GetDuration(), 30.0f);
  EXPECT_EQ(sq->GetIdleTime(), 2.0f);
  EXPECT_EQ(sq->GetStatus(), TSequenceStatus::ssBreak);
  EXPECT_EQ(sq->GetVialNr(), 7);
  EXPECT_EQ(sq->GetFileMask(), "*.NVF");
  EXPECT_EQ(sq->GetPrgFileName(), "Std.AAP");
  EXPECT_EQ(sq->GetMethodFileName(), "Std.NVM");
  EXPECT_EQ(sq->GetResultTableValue(), TResultTableValue::tvHeight);
  ASSERT_EQ(sq->GetChildCount(), 2);

  auto* sr = static_cast<TNVSRObj*>(sq->GetChild(0));
  ASSERT_EQ(sr->GetRecIDStr(), std::string("NVSR", 4));
  EXPECT_EQ(sr->GetSampleName(), "S1");
  EXPECT_EQ(sr->GetSampleNr(), 1);
  EXPECT_EQ(sr->GetVialNr(), 12);
  EXPECT_EQ(sr->GetSampleDesc(), "Hydrolysate");
  EXPECT_EQ(sr->GetDateTime(), 1483625463);
  EXPECT_EQ(sr->GetUserName(), "jk");
  EXPECT_EQ(sr->GetFileName(), "S1.NVF");
  EXPECT_EQ(sr->GetPrgFileName(), "P1.AAP");
  EXPECT_EQ(sr->GetSampleState(), TSampleState::sasDone);
  EXPECT_EQ(sr->GetMethodFileName(), "M1.NVM");
  EXPECT_EQ(sr->GetProgramLoad(), TMethod{});
  EXPECT_EQ(sr->GetMethodSave(), TMethod{});
  EXPECT_EQ(sr->GetMultiplyFactor(), 2.5f);
  EXPECT_EQ(sr->GetDivideFactor(), 0.5f);
  EXPECT_TRUE(sr->GetCalibrationStandard());
  EXPECT_EQ(sr->GetProtocol(), "Pressure\r\nhigh");

  // This sample lies behind the 14-character Protocol of the first one, so its name and number are
  // right only if that variable-length text was consumed in full.
  auto* sr2 = static_cast<TNVSRObj*>(sq->GetChild(1));
  EXPECT_EQ(sr2->GetSampleName(), "S2");
  EXPECT_EQ(sr2->GetSampleNr(), 2);
  EXPECT_EQ(sr2->GetSampleState(), TSampleState::sasError);
  EXPECT_EQ(sr2->GetProtocol(), "");
}

// The Protocol contains a CR LF pair, which the binary form has to carry through as two ordinary
// characters.
TEST(TypesSequence, SavesTheFixtureBackByteForByte) {
  nvtest::TempDir dir;
  auto f = LoadBytes(dir, SequenceFixture());
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "again.NVF"), SequenceFixture());
}

// A new sample stamps DateTime with the current time: date in the upper 16 bits, time in the lower
// 16, years counted from 1980. Seconds are halved, so 47 is stored as 23 and reads back as 46.
TEST(TypesSequence, NewSampleTakesTheClockAsPackedDate) {
  struct Case {
    int y, mo, d, h, mi, s;
    int32_t packed;
  };
  // Years from 1980 to 2099 are packed; the instants just outside give 0. The upper bound is a
  // rule and not an overflow, since 2100 - 1980 = 120 would still fit into seven bits. For 2099
  // the unsigned value 4020223869 exceeds int32 and appears as 4020223869 - 4294967296 =
  // -274743427.
  const Case cases[] = {
      {2024, 3, 14, 10, 31, 47, 1483625463},   // (44*512 + 3*32 + 14) << 16 | (10*2048 + 31*32 + 23)
      {1980, 1, 1, 0, 0, 0, 33 << 16},         // first representable instant
      {2099, 12, 31, 23, 59, 59, -274743427},  // 61343 << 16 | 49021: the high bit set
      {1979, 12, 31, 23, 59, 59, 0},
      {2100, 1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The clock has to be fixed before CreateChild, because the stamp is taken at creation.
    nvtest::FixedClock clock(c.y, c.mo, c.d, c.h, c.mi, c.s);
    auto f = NewFile();
    auto* sr = static_cast<TNVSRObj*>(f->CreateChild(NVSRID));
    EXPECT_EQ(sr->GetDateTime(), c.packed) << c.y;
    // Both factors start at 1, the neutral value for multiplying and dividing, and the new record
    // already counts as modified.
    EXPECT_EQ(sr->GetMultiplyFactor(), 1.0f);
    EXPECT_EQ(sr->GetDivideFactor(), 1.0f);
    EXPECT_TRUE(sr->IsModified());
  }
}

TEST(TypesSequence, AscShowsEventsEmptyAndProtocolOverSeveralLines) {
  nvtest::TempDir dir;
  // The header times are not set by hand here. This instant is about day 45365.44 counted from
  // 1899-12-30, which prints as 45370 at four significant digits; DateTime is an integer and
  // prints in full.
  nvtest::FixedClock clock(2024, 3, 14, 10, 31, 47);
  auto f = NewFile();
  auto* sq = static_cast<TNVSQObj*>(f->CreateChild(NVSQID));
  sq->SetSequenceName("Run42");
  sq->SetResultTableValue(TResultTableValue::tvArea);
  auto* sr = static_cast<TNVSRObj*>(sq->CreateChild(NVSRID));
  sr->SetSampleName("S1");
  sr->SetSampleState(TSampleState::sasInLoop);
  // Real handlers are attached so that the empty ProgramLoad and MethodEdit lines below prove that
  // the text form leaves handlers out.
  sr->SetProgramLoad(kHandler);
  sr->SetMethodEdit(kHandler);
  sr->SetProtocol("A\r\n\r\nB");
  // Further lines of a multi-line text are indented to the column where its first line began, 4 +
  // 9 = 13 blanks. The empty middle line is written as that padding alone, which keeps it in the
  // text.
  const std::string prefix(4 + 9, ' ');  // indentation and "Protocol="
  EXPECT_EQ(nvtest::SaveAsc(f.get(), dir),
            CrLf({"NVSQ begin",
                  "  Name=",
                  "  Tag=0",
                  "  Flags=28704832",
                  "  Options=0",
                  "  CreateTime=45370",
                  "  ChangeTime=45370",
                  "  SequenceName=Run42",
                  "  SequenceDesc=",
                  "  Active=False",
                  "  ActionOnSignal=asStop",
                  "  Duration=0",
                  "  IdleTime=0",
                  "  Status=ssWaiting",
                  "  VialNr=0",
                  "  FileMask=",
                  "  PrgFileName=",
                  "  MethodFileName=",
                  "  ResultTableValue=tvArea",
                  "  NVSR begin",
                  "    Name=",
                  "    Tag=0",
                  "    Flags=27656260",
                  "    Options=0",
                  "    CreateTime=45370",
                  "    ChangeTime=45370",
                  "    SampleName=S1",
                  "    SampleNr=0",
                  "    VialNr=0",
                  "    SampleDesc=",
                  "    DateTime=1483625463",
                  "    UserName=",
                  "    FileName=",
                  "    PrgFileName=",
                  "    SampleState=sasInLoop",
                  "    MethodFileName=",
                  "    ProgramLoad=",
                  "    ProgramEdit=",
                  "    ProgramSave=",
                  "    MethodLoad=",
                  "    MethodEdit=",
                  "    MethodSave=",
                  "    MultiplyFactor=1",
                  "    DivideFactor=1",
                  "    CalibrationStandard=False",
                  "    Protocol=A",
                  prefix,
                  prefix + "B",
                  "  end",
                  "end"}));

  // Reading the text back must remove the padding and join the lines with CR LF again, giving the
  // original Protocol with its empty line. The handlers come back empty.
  auto g = NewFile();
  LoadFromFile(*g, dir / "t.ASC");
  auto* back = static_cast<TNVSRObj*>(g->GetChild(0)->GetChild(0));
  EXPECT_EQ(back->GetProtocol(), "A\r\n\r\nB");
  EXPECT_EQ(back->GetProgramLoad(), TMethod{});
  EXPECT_EQ(back->GetMethodEdit(), TMethod{});
  EXPECT_EQ(back->GetSampleState(), TSampleState::sasInLoop);
  EXPECT_EQ(static_cast<TNVSQObj*>(g->GetChild(0))->GetResultTableValue(), TResultTableValue::tvArea);
}

// An event marks the sample even when the same handler is assigned again. VialNr is already 0 in a
// new sample, so setting it to 0 is no change and leaves the mark clear.
TEST(TypesSequence, SampleEventsAreNotStoredAndMarkEveryAssignment) {
  nvtest::TempDir dir;
  auto f = NewFile();
  auto* sr = static_cast<TNVSRObj*>(f->CreateChild(NVSRID));
  sr->SetProgramLoad(kHandler);
  f->SetModified(false);
  sr->SetProgramLoad(kHandler);
  EXPECT_TRUE(sr->IsModified());
  f->SetModified(false);
  sr->SetVialNr(0);
  EXPECT_FALSE(sr->IsModified());

  // The handler is still attached when the file is saved, so the empty method after the reload
  // shows that the binary form drops it.
  auto g = Reload(f.get(), dir, "s.NVF");
  EXPECT_EQ(static_cast<TNVSRObj*>(g->GetChild(0))->GetProgramLoad(), TMethod{});
}

TEST(TypesSequence, ResultTableValueNamesPeakProperties) {
  // The name table is indexed by the enumerator's ordinal, so both must keep the same order:
  // tvHeight, stored as 6, has to find "Height". The names are those of properties and may differ
  // from the enumerator, as tvArea with "AreaSize" does.
  const std::pair<TResultTableValue, const char*> cases[] = {
      {TResultTableValue::tvAmount, "Amount"}, {TResultTableValue::tvArea, "AreaSize"},
      {TResultTableValue::tvRatio, "Ratio"},   {TResultTableValue::tvResponse, "Response"},
      {TResultTableValue::tvX, "X"},           {TResultTableValue::tvWidth, "Width"},
      {TResultTableValue::tvHeight, "Height"},
  };
  for (const auto& [v, name] : cases)
    EXPECT_STREQ(ResultTableValuePropNames[static_cast<int>(v)], name);
}

// ---- both families ----------------------------------------------------------------------

TEST(TypesProgramSequence, NewRecordsStartEmpty) {
  // NVSR is left out because a new sample is not all zeros: it carries a clock stamp and two
  // factors of 1.
  const TRecID ids[] = {NPRSID, NPRGID, NPSSID, NPSTID, NPEPID, NPESID, NPEXID,
                        NPAPID, NPASID, NPAVID, NPACID, NVSQID};
  auto f = NewFile();
  for (TRecID id : ids) {
    TNVObj* r = f->CreateChild(id);
    std::string id4 = r->GetRecIDStr();
    const uint8_t* d = r->GetData();
    // Fields begin behind the 40 header bytes, so for NPAV the loop covers bytes 40 to 169. The
    // assertion stops at the first byte that is not zero and reports its offset.
    for (int i = 40; i < r->GetRecSize(); ++i) ASSERT_EQ(d[i], 0) << id4 << " byte " << i;
    EXPECT_EQ(r->GetFlags(), 0x01000000u | r->GetNVRecDesc()->Flags) << id4;
  }
}

// A lookup names the pool record and not the one holding the name: ActionsName refers to NPAP,
// while the name itself stands in an NPAS beneath it. CondsName and PrgExpsName refer to NPEP in
// the same way, with the names in NPES.
TEST(TypesProgramSequence, LookupsNameTheirSourceRecordTypes) {
  struct Case {
    TRecID id;
    const char* prop;
    TRecID source;
  };
  const Case cases[] = {
      {NPEXID, "PrgExpsName", NPEPID}, {NPEXID, "DeviceName", NVDID}, {NPEXID, "PropIDStr", NVDRID},
      {NPAVID, "DeviceName", NVDID},   {NPAVID, "PropName", NVDRID},  {NPSTID, "ActionsName", NPAPID},
      {NPSTID, "CondsName", NPEPID},
  };
  auto f = NewFile();
  for (const Case& c : cases) {
    TNVObj* r = f->CreateChild(c.id);
    EXPECT_EQ(r->Desc()->FieldDescByName(c.prop).ValuesSourceRecID(), c.source) << c.prop;
  }
}

TEST(TypesSequence, RuntimeDescriptorsReadTheBrowseTexts) {
  auto f = NewFile();
  TNVObj* sq = f->CreateChild(NVSQID);
  TNVObj* sr = sq->CreateChild(NVSRID);

  // The browse names are compared as an ordered list, so a column that moves fails the test just
  // like one that is missing.
  TNVObjDesc* qd = sq->Desc();
  std::vector<std::string> names;
  for (int i = 0; i < qd->BrowseFields().Count(); ++i) names.push_back(qd->BrowseFields().Items(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"SequenceName", "SequenceDesc", "Status", "VialNr", "FileMask"}));
  EXPECT_TRUE(qd->IsBrowseChild(NVSRID));
  EXPECT_FALSE(qd->IsBrowseChild(NVIID));
  EXPECT_STREQ(qd->RecDesc()->OpenFilter, "Sequence (*.NVS)|*.NVS");
  EXPECT_STREQ(qd->RecDesc()->SaveFilter, "Sequence (*.NVS)|*.NVS");

  // "Date" names no property, so the sample's browse list has no date column;
  // the columns come in property order.
  TNVObjDesc* rd = sr->Desc();
  names.clear();
  for (int i = 0; i < rd->BrowseFields().Count(); ++i) names.push_back(rd->BrowseFields().Items(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"SampleName", "VialNr", "SampleDesc", "UserName", "FileName",
                                             "PrgFileName", "SampleState", "MethodFileName", "MultiplyFactor",
                                             "DivideFactor", "CalibrationStandard"}));
  EXPECT_FALSE(rd->IsBrowseChild(NVIID));
  EXPECT_FALSE(rd->IsBrowseChild(NVMID));
  EXPECT_TRUE(rd->FieldDescByName("Protocol").IsMultiLine());
  EXPECT_TRUE(rd->FieldDescByName("DateTime").IsFileDate());

  const TNVFldDesc* state = rd->FieldDescByName("SampleState").StaticDesc();
  // The count is asserted first because the loop below indexes six entries through a plain
  // pointer.
  ASSERT_EQ(state->FieldColorCount, 6);
  const TColorPair expected[] = {{0x00FFFFFF, 0x00008000}, {0x00000000, 0x0000FFFF}, {0x00000000, 0x00FFFFFF},
                                 {0x00000000, 0x00808080}, {0x00000000, 0x00808080}, {0x00FFFFFF, 0x000000FF}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(state->FieldColors[i].Text, expected[i].Text) << i;
    EXPECT_EQ(state->FieldColors[i].Back, expected[i].Back) << i;
  }
}

// The display text drops an enumeration's prefix where the property declares one: moMultiply
// becomes "Multiply" and sasCompleting "Completing". This differs from the text form, which writes
// the full identifier.
TEST(TypesProgramSequence, DisplayStripsPrefixesAndShowsThePackedDate) {
  auto f = NewFile();
  auto* ex = static_cast<TNPEXObj*>(f->CreateChild(NPEXID));
  ex->SetMathOper(TNVMathOper::moMultiply);
  ex->SetCmpOper(TNVCmpOper::coLET);
  EXPECT_EQ(ex->FieldByName("MathOper").DisplayText(), "Multiply");
  EXPECT_EQ(ex->FieldByName("CmpOper").DisplayText(), "coLET");  // no prefix declared

  auto* sr = static_cast<TNVSRObj*>(f->CreateChild(NVSRID));
  sr->SetSampleState(TSampleState::sasCompleting);
  EXPECT_EQ(sr->FieldByName("SampleState").DisplayText(), "Completing");
  // A packed date of 0 stands for no date, so the display is empty rather than some day in 1980.
  sr->SetDateTime(0);
  EXPECT_EQ(sr->FieldByName("DateTime").DisplayText(), "");
}

}  // namespace
