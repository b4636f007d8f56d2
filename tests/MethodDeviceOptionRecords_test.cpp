// Method, instrument, channel, device, object-option and export/import
// definition records: binary layouts from hand-assembled blocks, defaults and
// the option records' own Flags in the text form.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/core/NVObjFields.h"
#include "records/desc/NVObjDesc.h"
#include "records/types/NVDObju.h"
#include "records/types/NVDPObju.h"
#include "records/types/NVDRObju.h"
#include "records/types/NVEObju.h"
#include "records/types/NVIObju.h"
#include "records/types/NVLObju.h"
#include "records/types/NVMFObju.h"
#include "records/types/NVMObju.h"
#include "records/types/NVNDObju.h"
#include "records/types/NVNObju.h"
#include "records/types/NVOFObju.h"
#include "records/types/NVOObju.h"
#include "records/types/NVORObju.h"
#include "tests/TestUtil.h"

using namespace nv;
using nvtest::As;
using nvtest::Block;
using nvtest::Bytes;
using nvtest::Display;
using nvtest::LoadBytes;
using nvtest::TempDir;

namespace {

// Compares the header of a loaded record with the values its fixture was built from. dataLen
// counts the bytes of the child blocks that follow the record, so it is 0 for a record without
// children. recSize is the size written in the header, which can differ from the bytes the block
// takes in the file. The two times are the same fixture constants for every block.
void ExpectHeader(TNVObj* r, uint32_t flags, int32_t dataLen, int32_t recSize) {
  // The qualified call picks the header's Flags word. The option records have a Flags of their own
  // under the same name, which reads 0 where the header holds 0x01260000.
  EXPECT_EQ(r->TNVObj::GetFlags(), flags);
  EXPECT_EQ(r->GetDataLenField(), dataLen);
  EXPECT_EQ(r->GetRecSize(), recSize);
  EXPECT_EQ(r->GetCreateTime(), nvtest::kFixtureCreated);
  EXPECT_EQ(r->GetChangeTime(), nvtest::kFixtureChanged);
}

}  // namespace

// ---- binary fixtures --------------------------------------------------------------

TEST(TypesMethodDeviceOptions, LoadsMethodWithFilterFromBinary) {
  Bytes mf;
  // A String[n] takes n + 1 bytes whatever the text's length: one for the length and n for
  // characters. With the header's 40 bytes the record comes to 40 + 21 + 1 + 4 + 4 = 70.
  mf.sstr("Smooth", 20)  // FilterName: String[20]
      .u8(2)             // FilterType: ftFilter1
      .i32(7)            // AvgPointCount
      .f32(0.75f);       // Filter1
  std::string filter = Block("NVMF", 70, 0x01060000, mf);
  // Checks the hand-made block before anything is loaded, so a slip in the field list shows up
  // here and not as a wrong value further down.
  ASSERT_EQ(filter.size(), 70u);

  Bytes m;
  // 40 header bytes, 3 * 256 for the names, 5 * 4 for the Singles, 4 flags of one byte, 4 for
  // Factor, 4 for the file age and 1 for the last flag make 841.
  m.sstr("C:\\M\\tmpl.NVM", 255)  // MethodTemplate: String[255]
      .sstr("cal.NVC", 255)       // CalibrationFileName: String[255]
      .sstr("run.NVM", 255)       // MethodFileName: String[255]
      .f32(2.5f)                  // Dilution
      .f32(30)                    // BaseMinInterval (seconds)
      .f32(0.01f)                 // BaseMaxDiff
      .f32(0.2f)                  // MinPeakHeight
      .f32(6)                     // MinPeakWidth (seconds)
      .u8(1)                      // UseNegativePeaks
      .u8(0)                      // CalcAmounts
      .u8(1)                      // UseCalibrationFile
      .u8(1)                      // UseInternalStandard
      .f32(1.25f)                 // Factor
      .i32(0x2A5C6B21)            // CalibrationFileAge: packed file date
      .u8(1);                     // NoUnknownPeaks
  // The filter block goes in as the method's child data: it lies right behind the 841 bytes, and
  // its 70 bytes become the method's DataLen.
  std::string file = Block("NVM", 841, 0x01960000, m, filter);
  ASSERT_EQ(file.size(), 841u + 70u);

  TempDir dir;
  auto f = LoadBytes(dir, file);
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* meth = As<TNVMObj>(f->GetChild(0));
  ASSERT_NE(meth, nullptr);
  ExpectHeader(meth, 0x01960000, 70, 841);
  // The getters are checked in file order. A field read with the wrong width would shift those
  // after it, so the first failing line points at the culprit.
  EXPECT_EQ(meth->GetMethodTemplate(), "C:\\M\\tmpl.NVM");
  EXPECT_EQ(meth->GetCalibrationFileName(), "cal.NVC");
  EXPECT_EQ(meth->GetMethodFileName(), "run.NVM");
  EXPECT_EQ(meth->GetDilution(), 2.5f);
  EXPECT_EQ(meth->GetBaseMinInterval(), 30.0f);
  // Exact comparison holds although 0.01 has no exact binary form: both sides are the same Single,
  // stored and read back as four bytes.
  EXPECT_EQ(meth->GetBaseMaxDiff(), 0.01f);
  EXPECT_EQ(meth->GetMinPeakHeight(), 0.2f);
  EXPECT_EQ(meth->GetMinPeakWidth(), 6.0f);
  EXPECT_TRUE(meth->GetUseNegativePeaks());
  EXPECT_FALSE(meth->GetCalcAmounts());
  EXPECT_TRUE(meth->GetUseCalibrationFile());
  EXPECT_TRUE(meth->GetUseInternalStandard());
  EXPECT_EQ(meth->GetFactor(), 1.25f);
  // The packed date comes back as the plain integer, with no conversion to a date.
  EXPECT_EQ(meth->GetCalibrationFileAge(), 0x2A5C6B21);
  EXPECT_TRUE(meth->GetNoUnknownPeaks());

  ASSERT_EQ(meth->GetChildCount(), 1);
  auto* flt = As<TNVMFObj>(meth->GetChild(0));
  ASSERT_NE(flt, nullptr);
  ExpectHeader(flt, 0x01060000, 0, 70);
  EXPECT_EQ(flt->GetFilterName(), "Smooth");
  EXPECT_EQ(flt->GetFilterType(), TFilterType::ftFilter1);
  EXPECT_EQ(flt->GetAvgPointCount(), 7);
  EXPECT_EQ(flt->GetFilter1(), 0.75f);

  // Saving the untouched tree must give the input byte for byte. This also covers what no getter
  // shows, such as the filler after a short name: "cal.NVC" uses 8 of its 256 bytes.
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), file);
}

TEST(TypesMethodDeviceOptions, LoadsInstrumentFromBinary) {
  Bytes i;
  // Three String[255] take 768 bytes, three String[60] take 183, the five Singles 20 and the two
  // unit bytes 2; with the 40 of the header that is 1013.
  i.sstr("std.NVI", 255)             // InstrumentTemplate: String[255]
      .sstr("C18 250x4.6", 60)       // Column: String[60]
      .sstr("MeOH/H2O 70:30", 60)    // MobilePhase: String[60]
      .f32(1.5f)                     // FlowRate
      .u8(1)                         // FlowRateUnit: fuUL_MIN
      .sstr("UV 254 nm", 60)         // Detection: String[60]
      .f32(40)                       // Temperature
      .u8(2)                         // TemperatureUnit: tuKelvin
      .sstr("lab2.NVI", 255)         // InstrumentFileName: String[255]
      .sstr("Channel A", 255)        // ChannelName: String[255]
      .f32(1800)                     // Duration (seconds)
      .f32(0.5f)                     // SamplingInterval
      .f32(12);                      // DataWaitTimeout
  std::string file = Block("NVI", 1013, 0x01960020, i);
  ASSERT_EQ(file.size(), 1013u);

  TempDir dir;
  auto f = LoadBytes(dir, file);
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* ins = As<TNVIObj>(f->GetChild(0));
  ASSERT_NE(ins, nullptr);
  ExpectHeader(ins, 0x01960020, 0, 1013);
  EXPECT_EQ(ins->GetInstrumentTemplate(), "std.NVI");
  EXPECT_EQ(ins->GetColumn(), "C18 250x4.6");
  EXPECT_EQ(ins->GetMobilePhase(), "MeOH/H2O 70:30");
  EXPECT_EQ(ins->GetFlowRate(), 1.5f);
  EXPECT_EQ(ins->GetFlowRateUnit(), TFlowRateUnit::fuUL_MIN);
  EXPECT_EQ(ins->GetDetection(), "UV 254 nm");
  EXPECT_EQ(ins->GetTemperature(), 40.0f);
  EXPECT_EQ(ins->GetTemperatureUnit(), TTemperatureUnit::tuKelvin);
  EXPECT_EQ(ins->GetInstrumentFileName(), "lab2.NVI");
  EXPECT_EQ(ins->GetChannelName(), "Channel A");
  EXPECT_EQ(ins->GetDuration(), 1800.0f);
  EXPECT_EQ(ins->GetSamplingInterval(), 0.5f);
  EXPECT_EQ(ins->GetDataWaitTimeout(), 12.0f);
  // The field holds seconds and the display text shows minutes with two decimals: 1800 / 60 =
  // 30.00. The stored value stays 1800, as the save below needs.
  EXPECT_EQ(Display(ins, "Duration"), "30.00");
  // The display text of this enumeration is the name without its two-letter prefix.
  EXPECT_EQ(Display(ins, "TemperatureUnit"), "Kelvin");

  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), file);
}

TEST(TypesMethodDeviceOptions, LoadsChannelTreeFromBinary) {
  Bytes nd;
  nd.sstr("UV detector", 80);  // DeviceName: String[80]
  // The blocks are built from the innermost outwards, because each parent needs the finished bytes
  // of its child to state its DataLen.
  std::string device = Block("NVND", 121, 0x01260020, nd);
  Bytes n;
  n.sstr("Channel A", 255);  // ChannelName: String[255]
  std::string channel = Block("NVN", 296, 0x01B60000, n, device);
  Bytes l;
  l.sstr("Channel A", 255);  // ChannelName: String[255]
  // Only the direct child is passed, yet it already contains the device block, so the list's data
  // is 296 + 121 = 417 bytes.
  std::string file = Block("NVL", 296, 0x01960020, l, channel);
  ASSERT_EQ(file.size(), 296u + 296u + 121u);

  TempDir dir;
  auto f = LoadBytes(dir, file);
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* list = As<TNVLObj>(f->GetChild(0));
  ASSERT_NE(list, nullptr);
  // DataLen spans the whole subtree, not just the direct child, while RecSize covers the record
  // alone: 40 + 256 = 296.
  ExpectHeader(list, 0x01960020, 296 + 121, 296);
  EXPECT_EQ(list->GetChannelName(), "Channel A");
  ASSERT_EQ(list->GetChildCount(), 1);
  auto* ch = As<TNVNObj>(list->GetChild(0));
  ASSERT_NE(ch, nullptr);
  ExpectHeader(ch, 0x01B60000, 121, 296);
  EXPECT_EQ(ch->GetChannelName(), "Channel A");
  ASSERT_EQ(ch->GetChildCount(), 1);
  auto* dev = As<TNVNDObj>(ch->GetChild(0));
  ASSERT_NE(dev, nullptr);
  ExpectHeader(dev, 0x01260020, 0, 121);
  EXPECT_EQ(dev->GetDeviceName(), "UV detector");

  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), file);
}

TEST(TypesMethodDeviceOptions, LoadsDeviceTreeFromBinary) {
  Bytes p;
  // A long text is a 4-byte length followed by its characters, and only the length counts towards
  // RecSize: 40 + 7 + 4 * 4 + 1 + 4 + 4 + 1 = 73.
  p.sstr("WL", 6)              // PropIDStr: String[6]
      .lstr("Wavelength")      // PropDesc: long text
      .lstr("nm")              // TypeDesc: long text
      .u8(3)                   // TypeID: ptSingle
      .i32(0x11)               // PropFlags
      .lstr("254")             // ValueInPC: long text
      .lstr("")                // ValueInDevice: empty long text
      .i32(500)                // UpdateInterval
      .u8(1);                  // ForceTransfer
  std::string prop = Block("NVDP", 73, 0x01260000, p);
  // The block is longer than its RecSize by the characters of the long texts: 73 + 15 = 88 bytes.
  // The empty ValueInDevice adds none but still has its length word.
  ASSERT_EQ(prop.size(), 73u + 10 + 2 + 3);

  Bytes r;
  r.sstr("A1", 6)                // AddrStr: String[6]
      .lstr("UVD")               // IDName: long text
      .sstr("UV detector", 80)   // DeviceName: String[80]
      .u8(3)                     // DeviceMode: dmExtDev
      .u8(4)                     // DeviceType: dtPeakSelector
      .lstr("UV-VIS Detector")   // IDDesc: long text
      .lstr("uvdrv.dll")         // ExtDevDrvName: long text
      .lstr("COM2")              // DevicePortName: long text
      .i32(123456)               // SerialNumber
      .u8(4)                     // DetectState: dsSuspended
      .f32(2.5f);                // AliveTimeout
  // RecSize 155 again leaves out the characters of the four long texts (3 + 15 + 9 + 4 = 31), so
  // the block takes 186 bytes before the property's 88.
  std::string device = Block("NVDR", 155, 0x01A60004, r, prop);

  // This record has no fields of its own: the body is empty and RecSize is just the 40 header
  // bytes.
  std::string file = Block("NVD", 40, 0x01964000, Bytes(), device);

  TempDir dir;
  auto f = LoadBytes(dir, file);
  ASSERT_EQ(f->GetChildCount(), 1);
  auto* devs = As<TNVDObj>(f->GetChild(0));
  ASSERT_NE(devs, nullptr);
  // DataLen must be the real size of the child block, 186 + 88 = 274. Adding up the RecSize
  // values, 155 + 73, would cut off the text characters.
  ExpectHeader(devs, 0x01964000, static_cast<int32_t>(device.size()), 40);
  ASSERT_EQ(devs->GetChildCount(), 1);
  auto* dev = As<TNVDRObj>(devs->GetChild(0));
  ASSERT_NE(dev, nullptr);
  ExpectHeader(dev, 0x01A60004, static_cast<int32_t>(prop.size()), 155);
  EXPECT_EQ(dev->GetAddrStr(), "A1");
  EXPECT_EQ(dev->GetIDName(), "UVD");
  EXPECT_EQ(dev->GetDeviceName(), "UV detector");
  EXPECT_EQ(dev->GetDeviceMode(), TDeviceMode::dmExtDev);
  EXPECT_EQ(dev->GetDeviceType(), TDeviceType::dtPeakSelector);
  EXPECT_EQ(dev->GetIDDesc(), "UV-VIS Detector");
  EXPECT_EQ(dev->GetExtDevDrvName(), "uvdrv.dll");
  EXPECT_EQ(dev->GetDevicePortName(), "COM2");
  EXPECT_EQ(dev->GetSerialNumber(), 123456);
  EXPECT_EQ(dev->GetDetectState(), TModuleDetectState::dsSuspended);
  EXPECT_EQ(dev->GetAliveTimeout(), 2.5f);
  EXPECT_EQ(Display(dev, "DeviceMode"), "ExtDev");
  EXPECT_EQ(Display(dev, "DetectState"), "Suspended");

  ASSERT_EQ(dev->GetChildCount(), 1);
  auto* pr = As<TNVDPObj>(dev->GetChild(0));
  ASSERT_NE(pr, nullptr);
  ExpectHeader(pr, 0x01260000, 0, 73);
  EXPECT_EQ(pr->GetPropIDStr(), "WL");
  EXPECT_EQ(pr->GetPropDesc(), "Wavelength");
  EXPECT_EQ(pr->GetTypeDesc(), "nm");
  EXPECT_EQ(pr->GetTypeID(), TModulePropTypeID::ptSingle);
  EXPECT_EQ(pr->GetPropFlags(), 0x11);
  EXPECT_EQ(pr->GetValueInPC(), "254");
  EXPECT_EQ(pr->GetValueInDevice(), "");
  EXPECT_EQ(pr->GetUpdateInterval(), 500);
  EXPECT_TRUE(pr->GetForceTransfer());
  pr->SetTypeID(TModulePropTypeID::ptInt32);
  // This enumeration shows its names with the prefix, unlike DeviceMode above, where dmExtDev
  // reads "ExtDev".
  EXPECT_EQ(Display(pr, "TypeID"), "ptInt32");

  // Puts the loaded value back, since the save below is compared with the original bytes. That
  // comparison also expects the two SetTypeID calls to leave the ChangeTime in the header as it
  // was.
  pr->SetTypeID(TModulePropTypeID::ptSingle);
  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), file);
}

// The option records' own Flags word is no stored field: their blocks hold
// exactly the fields after ChangeTime, and StoredLen and the parents' DataLen
// count only those bytes.
TEST(TypesMethodDeviceOptions, LoadsOptionsTreeFromBinary) {
  Bytes of;
  of.sstr("SampleName", 255)          // FieldName: String[255]
      .lstr("Sample name")            // Caption
      .lstr("Name of the sample")     // Hint
      .i32(12)                        // EditWidth
      .i32(8)                         // BrowseWidth
      .f32(60)                        // UserCoef
      .i32(2)                         // NumDec
      .i32(0x004C564E)                // ValuesSourceRecID: "NVL"
      .lstr("$808080,$FFFFFF")        // FieldColorsList
      .lstr("Text (*.TXT)|*.TXT")     // Filter
      .i32(1)                         // Left
      .i32(2)                         // Top
      .i32(3)                         // Width
      .i32(4)                         // Height
      .lstr("C:\\DATA")               // DefDir
      .lstr("sn")                     // StripPrefix
      .lstr("!>L")                    // EditMask
      ;
  // RecSize is 364 although the fixed part in the file is only 360 bytes: the 4 bytes of the own
  // Flags word are counted in RecSize but not stored.
  std::string field = Block("NVOF", 364, 0x01260000, of);
  // Header, FieldName, 16 words of 4 bytes (7 text lengths, 8 integers, one
  // Single) and the characters of the texts; no own Flags word.
  ASSERT_EQ(field.size(), 40u + 256 + 16 * 4 + (11 + 18 + 15 + 18 + 7 + 2 + 3));

  Bytes orr;
  // One String[255] and twelve long texts: 40 + 256 + 12 * 4 = 344 bytes in the file, and RecSize
  // is again 4 more, 348.
  orr.sstr("NVA", 255)                  // TheRecIDStr: String[255]
      .lstr("Sample")                   // Caption
      .lstr("NVADID,NVAFID")            // ChildRecIDsStr
      .lstr("X1")                       // SortExp
      .lstr("SampleName,Amount")        // EditFieldList
      .lstr("SampleName")               // BrowseFieldList
      .lstr("")                         // MenuFieldList
      .lstr("NVAD")                     // BrowseChildRecIDs
      .lstr("SampleName")               // NameProp
      .lstr("Amount")                   // MainProp
      .lstr("C:\\NV")                   // DefDir
      .lstr("Nivo (*.NVF)|*.NVF")       // OpenFilter
      .lstr("ASCII (*.ASC)|*.ASC");     // SaveFilter
  std::string options = Block("NVOR", 348, 0x01A60000, orr, field);

  std::string tree = Block("NVO", 40, 0x01964000, Bytes(), options);

  Bytes e;
  e.sstr("CSV export", 20)   // DefName: String[20]
      .u8(1)                 // TextFile
      .u8(8)                 // XValueType: xtMSFloat4
      .f32(0.25f)            // XInterval
      .u8(5)                 // YValueType: ytInt16
      .f32(60)               // XCoef
      .f32(0.001f)           // YCoef
      .i32(128)              // HeadLen
      .sstr(";", 20)         // ValueDelimiter: String[20]
      .sstr("\r\n", 20)      // LineDelimiter: String[20]
      .sstr("CSV", 4);       // ExtName: String[4]
  // No long texts here, so the block's size equals RecSize: 40 + 21 + 1 + 1 + 4 + 1 + 4 + 4 + 4 +
  // 21 + 21 + 5 = 127.
  std::string def = Block("NVE", 127, 0x01360000, e);
  ASSERT_EQ(def.size(), 127u);

  TempDir dir;
  // Two top-level records in a row. The second is found only if the lengths of the first tree are
  // right, so a reader that expected the unstored Flags words would miss it.
  auto f = LoadBytes(dir, tree + def);
  ASSERT_EQ(f->GetChildCount(), 2);
  auto* opts = As<TNVOObj>(f->GetChild(0));
  ASSERT_NE(opts, nullptr);
  ExpectHeader(opts, 0x01964000, static_cast<int32_t>(options.size()), 40);

  ASSERT_EQ(opts->GetChildCount(), 1);
  auto* ro = As<TNVORObj>(opts->GetChild(0));
  ASSERT_NE(ro, nullptr);
  // The parent's DataLen takes the field block at its real size, 360 + 74 = 434, and not from its
  // RecSize of 364.
  ExpectHeader(ro, 0x01A60000, static_cast<int32_t>(field.size()), 348);
  EXPECT_EQ(ro->GetFlags(), 0);  // not in the file
  EXPECT_EQ(ro->GetTheRecIDStr(), "NVA");
  EXPECT_EQ(ro->GetCaption(), "Sample");
  EXPECT_EQ(ro->GetChildRecIDsStr(), "NVADID,NVAFID");
  EXPECT_EQ(ro->GetSortExp(), "X1");
  EXPECT_EQ(ro->GetEditFieldList(), "SampleName,Amount");
  EXPECT_EQ(ro->GetBrowseFieldList(), "SampleName");
  EXPECT_EQ(ro->GetMenuFieldList(), "");
  EXPECT_EQ(ro->GetBrowseChildRecIDs(), "NVAD");
  EXPECT_EQ(ro->GetNameProp(), "SampleName");
  EXPECT_EQ(ro->GetMainProp(), "Amount");
  EXPECT_EQ(ro->GetDefDir(), "C:\\NV");
  EXPECT_EQ(ro->GetOpenFilter(), "Nivo (*.NVF)|*.NVF");
  EXPECT_EQ(ro->GetSaveFilter(), "ASCII (*.ASC)|*.ASC");

  ASSERT_EQ(ro->GetChildCount(), 1);
  auto* fo = As<TNVOFObj>(ro->GetChild(0));
  ASSERT_NE(fo, nullptr);
  ExpectHeader(fo, 0x01260000, 0, 364);
  EXPECT_EQ(fo->GetFlags(), 0);
  EXPECT_EQ(fo->GetFieldName(), "SampleName");
  EXPECT_EQ(fo->GetCaption(), "Sample name");
  EXPECT_EQ(fo->GetHint(), "Name of the sample");
  EXPECT_EQ(fo->GetEditWidth(), 12);
  EXPECT_EQ(fo->GetBrowseWidth(), 8);
  EXPECT_EQ(fo->GetUserCoef(), 60.0f);
  EXPECT_EQ(fo->GetNumDec(), 2);
  // The identifier is its letters in little-endian order: the bytes 4E 56 4C 00 spell "NVL" and a
  // zero.
  EXPECT_EQ(fo->GetValuesSourceRecID(), static_cast<int32_t>(NVLID));
  EXPECT_EQ(fo->GetFieldColorsList(), "$808080,$FFFFFF");
  EXPECT_EQ(fo->GetFilter(), "Text (*.TXT)|*.TXT");
  EXPECT_EQ(fo->GetLeft(), 1);
  EXPECT_EQ(fo->GetTop(), 2);
  EXPECT_EQ(fo->GetWidth(), 3);
  EXPECT_EQ(fo->GetHeight(), 4);
  EXPECT_EQ(fo->GetDefDir(), "C:\\DATA");
  EXPECT_EQ(fo->GetStripPrefix(), "sn");
  EXPECT_EQ(fo->GetEditMask(), "!>L");

  auto* ed = As<TNVEObj>(f->GetChild(1));
  ASSERT_NE(ed, nullptr);
  ExpectHeader(ed, 0x01360000, 0, 127);
  EXPECT_EQ(ed->GetDefName(), "CSV export");
  EXPECT_TRUE(ed->GetTextFile());
  EXPECT_EQ(ed->GetXValueType(), TXValueType::xtMSFloat4);
  EXPECT_EQ(ed->GetXInterval(), 0.25f);
  EXPECT_EQ(ed->GetYValueType(), TYValueType::ytInt16);
  EXPECT_EQ(ed->GetXCoef(), 60.0f);
  EXPECT_EQ(ed->GetYCoef(), 0.001f);
  EXPECT_EQ(ed->GetHeadLen(), 128);
  EXPECT_EQ(ed->GetValueDelimiter(), ";");
  // Control characters must pass through a String[20] unchanged; the line break is data here, not
  // the end of a line.
  EXPECT_EQ(ed->GetLineDelimiter(), "\r\n");
  EXPECT_EQ(ed->GetExtName(), "CSV");
  EXPECT_EQ(Display(ed, "XValueType"), "MSFloat4");
  EXPECT_EQ(Display(ed, "YValueType"), "Int16");

  EXPECT_EQ(nvtest::SaveNvf(f.get(), dir, "out.NVF"), tree + def);
}

// ---- new records ------------------------------------------------------------------

TEST(TypesMethodDeviceOptions, NewInstrumentDefaults) {
  // Nothing is loaded, so the values below are those CreateChild gives a new record.
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* ins = As<TNVIObj>(f->CreateChild(NVIID));
  ASSERT_NE(ins, nullptr);
  EXPECT_EQ(ins->GetDataWaitTimeout(), 5.0f);
  EXPECT_EQ(ins->GetFlowRateUnit(), TFlowRateUnit::fuML_MIN);
  EXPECT_EQ(ins->GetTemperatureUnit(), TTemperatureUnit::tuCelsius);
  EXPECT_EQ(ins->GetFlowRate(), 0.0f);
  EXPECT_EQ(ins->GetDuration(), 0.0f);
  EXPECT_EQ(ins->GetSamplingInterval(), 0.0f);
  // A new record counts as modified before any field is set.
  EXPECT_TRUE(ins->IsModified());
}

TEST(TypesMethodDeviceOptions, NewMethodDefaults) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* meth = As<TNVMObj>(f->CreateChild(NVMID));
  ASSERT_NE(meth, nullptr);
  // These limits start at working values other than zero, while Dilution and Factor below start at
  // 0.
  EXPECT_EQ(meth->GetBaseMinInterval(), 20.0f);
  EXPECT_EQ(meth->GetBaseMaxDiff(), 0.005f);
  EXPECT_EQ(meth->GetMinPeakWidth(), 1.0f);
  EXPECT_EQ(meth->GetMinPeakHeight(), 0.05f);
  EXPECT_EQ(meth->GetDilution(), 0.0f);
  EXPECT_EQ(meth->GetFactor(), 0.0f);
  EXPECT_TRUE(meth->IsModified());
}

// ---- the option records' own Flags -------------------------------------------------

TEST(TypesMethodDeviceOptions, TextFormShowsOwnFlagsOfNewFieldOptions) {
  TempDir dir;
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  TNVObj* opts = f->CreateChild(NVOID);
  // Each record gets fixed times because the expected text contains them. A whole number is
  // written without a fraction, so the lines read the same under any decimal separator.
  opts->SetCreateTime(37260);
  opts->SetChangeTime(37260);
  TNVObj* ro = opts->CreateChild(NVORID);
  ro->SetCreateTime(37260);
  ro->SetChangeTime(37260);
  auto* fo = As<TNVOFObj>(ro->CreateChild(NVOFID));
  ASSERT_NE(fo, nullptr);
  fo->SetCreateTime(37260);
  fo->SetChangeTime(37260);
  fo->SetFieldName("Amount");
  // The header's word is set on the new record, which makes the zero in the text below meaningful:
  // it can only come from the own Flags.
  EXPECT_EQ(fo->TNVObj::GetFlags(), 0x01260000u);

  const std::string asc = nvtest::SaveAsc(f.get(), dir);
  // NVOF is the third level, so its begin line is indented by four blanks and its fields by six.
  // The expected piece stops at FieldName; the fields after it are not compared.
  const std::string fieldBlock = nvtest::CrLf({
      "    NVOF begin",
      "      Name=",
      "      Tag=0",
      "      Flags=0",
      "      Options=0",
      "      CreateTime=37260",
      "      ChangeTime=37260",
      "      FieldName=Amount",
  });
  EXPECT_NE(asc.find(fieldBlock), std::string::npos) << asc;
  EXPECT_NE(asc.find("  NVOR begin\r\n    Name=\r\n    Tag=0\r\n    Flags=0\r\n"), std::string::npos) << asc;
  // The text writes Flags in decimal, so the header's words would appear as 19267584 and 27656192.
  // Neither may occur anywhere in the file.
  EXPECT_EQ(asc.find(std::to_string(0x01260000)), std::string::npos);
  EXPECT_EQ(asc.find(std::to_string(0x01A60000)), std::string::npos);
}
