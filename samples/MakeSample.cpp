// Writes the sample data file shipped in samples/: built from the record
// classes with fixed values, so the file is the same on every run. It holds a
// record of every stored type, nested as real data files nest them.
//
//   nvmksample samples/sample.NVF
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "platform/SysUtils.h"
#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVTypes.h"

using namespace nv;

// Times in the text form keep 4 significant digits, so the sample uses a
// whole day number that survives a round trip through it.
static const double kDay = 45370;  // 2024-03-19

using TValues = std::initializer_list<std::pair<const char*, std::string>>;

// A new child with the given field values (as their text forms).
static TNVObj* Add(TNVObj* parent, TRecID id, TValues values = {}) {
  // Both times are overwritten with kDay so that they do not depend on the clock. A type whose
  // InitDefaults reads the clock, such as TNVSRObj with DateTime, also needs that field among its
  // values to keep the file the same on every run.
  TNVObj* r = parent->CreateChild(id);
  r->SetCreateTime(kDay);
  r->SetChangeTime(kDay);
  // A result of 0 is taken as an unknown field name and thrown, so a misspelt name stops the run
  // with a message from main instead of dropping a value.
  for (const auto& [name, text] : values)
    if (SetPropTextByName(*r, name, text) == 0) throw Exception(std::string("no field ") + name);
  // Placing comes after the values, so a key taken from a field sees its final value.
  parent->PlaceChildByKey(r);
  return r;
}

// A detector trace: a smooth peak over a flat baseline, as 16-bit samples.
static std::string Trace(int points, int centre, int height) {
  // The result holds two bytes per point, so 150 points give 300 bytes.
  std::string bytes;
  for (int i = 0; i < points; ++i) {
    int d = i - centre;
    // The peak falls to half its height 8 points from the centre, where d * d equals 64. With
    // height 900 the value is 100 + 900 = 1000 at the centre and 100 + 57600 / 128 = 550 at d = 8.
    // Multiplying before the integer division keeps the slope; dividing first would give 0
    // everywhere but at the centre.
    int v = 100 + height * 64 / (64 + d * d);
    // Low byte first: 1000 (0x03E8) is stored as E8 03.
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return bytes;
}

// Adds the same method subtree under the NVA record and under the sequence, so an edit here
// changes both places.
static void Method(TNVObj* parent) {
  TNVObj* m = Add(parent, NVMID, {{"MethodFileName", "STD.NVM"}, {"CalcAmounts", "True"}, {"Factor", "1.25"}});
  TNVObj* b = Add(m, NVBID, {{"BaseLineName", "Auto"}});
  Add(b, NVBRID, {{"X1", "0"}, {"Y1", "0.01"}, {"X2", "95"}, {"Y2", "0.0115"}, {"DataName", "Detector A"}});
  Add(b, NVBDID, {{"X1", "95"}, {"X2", "100"}, {"X", "97.5"}});
  Add(m, NVMFID, {{"FilterName", "Smooth"}, {"FilterType", "ftAvg"}, {"AvgPointCount", "5"}});
  TNVObj* p = Add(m, NVPID);
  // The two peaks share the border at 75, and their ratios are the rounded shares of the total
  // area: 12.5 / 20.75 is about 0.6 and 8.25 / 20.75 about 0.4.
  Add(p, NVPRID, {{"X1", "48"}, {"X2", "75"}, {"X", "60"}, {"Width", "9.5"}, {"Height", "0.0135"},
                  {"AreaSize", "12.5"}, {"Ratio", "0.6"}, {"PeakName", "Glycine"}, {"Amount", "1.5"},
                  {"GroupName", "Amino"}, {"Response", "8.2"}, {"DataName", "Detector A"}});
  Add(p, NVPRID, {{"X1", "75"}, {"X2", "100"}, {"X", "84"}, {"Width", "7"}, {"Height", "0.0061"},
                  {"AreaSize", "8.25"}, {"Ratio", "0.4"}, {"PeakName", "Alanine"}, {"InternalStandard", "True"},
                  {"DataName", "Detector B"}});
}

// Used for the NVA record, the sequence and the analyser set-up, so an edit here shows in three
// places of the file.
static void Instrument(TNVObj* parent) {
  Add(parent, NVIID, {{"Column", "Ostion LG KS 0803"}, {"MobilePhase", "Citrate buffers"}, {"FlowRate", "0.3"},
                      {"Detection", "VIS 570/440 nm"}, {"Temperature", "60"}, {"ChannelName", "AAA"},
                      {"Duration", "3600"}, {"SamplingInterval", "0.5"}});
}

// Used for the NVA record, the second sample of the sequence and the file root. The lines are
// added in rising PrgTime, and each sets just some of the fields; the last one, for instance,
// gives no temperature.
static void Program(TNVObj* parent) {
  TNVObj* g = Add(parent, AAPGID, {{"PrgName", "Hydrolysate"}, {"PrgDesc", "Standard program"}});
  Add(g, AAPLID, {{"PrgTime", "0"}, {"Temperature", "60"}, {"BufferNr", "bn1"}, {"Command", "acInject"}});
  Add(g, AAPLID, {{"PrgTime", "1200"}, {"Temperature", "65"}, {"BufferNr", "bn2"}, {"Note", "Buffer change"}});
  Add(g, AAPLID, {{"PrgTime", "3000"}, {"Command", "acAcqStop"}});
}

int main(int argc, char** argv) {
  const char* const usage =
      "usage: nvmksample OUTPUT.NVF\n"
      "\n"
      "Writes the sample data file (a record of every stored type, fixed values, the\n"
      "same bytes on every run) to OUTPUT.NVF, replacing it.\n";
  // With any other argument count the text stays empty, so argv[1] is read only when it exists and
  // the check below ends in the usage text.
  std::string arg = argc == 2 ? argv[1] : "";
  // Help is tested first because both spellings start with '-' and would otherwise be refused as
  // unknown options.
  if (arg == "--help" || arg == "-h") {
    std::fputs(usage, stdout);
    return 0;
  }
  // An option is never taken for a file name.
  if (argc != 2 || arg.empty() || arg[0] == '-') {
    if (!arg.empty() && arg[0] == '-') std::fprintf(stderr, "nvmksample: unknown option %s\n", arg.c_str());
    std::fputs(usage, stderr);
    // Status 2 marks a wrong command line; failures while building or saving return 1.
    return 2;
  }
  // Has to come before the first Add, since values such as "1.25" are given as text with a point.
  SetDecimalSeparator('.');
  try {
    // The pointer frees the root even when an Add throws. The child pointers below are only
    // borrowed for adding further levels and are not deleted here.
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
    TNVObj* root = f.get();

    // A sample with its raw data, instrument, method (baseline, filter,
    // peaks) and analyser program.
    TNVObj* a = Add(root, NVAID, {{"SampleName", "Std 1"}, {"SampleDesc", "Calibration run"}, {"Amount", "1.5"},
                                  {"InjectionVolume", "20"}, {"CalibrationStandard", "True"}, {"UserID", "7"},
                                  {"UserName", "Novak"}, {"DateTime", "1483625463"}});
    const char* names[] = {"Detector A", "Detector B"};
    // Decimal forms of 0x0000FF and 0xFF0000: red and blue, with red in the low byte as in the
    // sample state colours.
    const char* colors[] = {"255", "16711680"};
    for (int k = 0; k < 2; ++k) {
      TNVObj* d = Add(a, NVADID, {{"DataName", names[k]}, {"Color", colors[k]}});
      // Detector A gets 150 points with its top of 1000 at point 60, Detector B 200 points with
      // its top of 700 at point 70.
      std::string bytes = Trace(150 + 50 * k, 60 + 10 * k, 900 - 300 * k);
      d->GetDataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    Instrument(a);
    Method(a);
    Program(a);

    // A file-level baseline with three sections.
    TNVObj* b = Add(root, NVBID, {{"BaseLineName", "Default"}});
    // Four border points make three sections, hence the loop bound of 3: section k runs from x[k]
    // to x[k + 1], so neighbours share a border. For k = 1 that is 30 to 95, with mid[1] = 0.0118
    // as the rounded mean of 0.012 and 0.0115.
    const char* x[] = {"0", "30", "95", "140"};
    const char* y[] = {"0.01", "0.012", "0.0115", "0.013"};
    const char* mid[] = {"0.011", "0.0118", "0.0122"};
    for (int k = 0; k < 3; ++k)
      Add(b, NVBRID, {{"X1", x[k]}, {"Y1", y[k]}, {"X2", x[k + 1]}, {"Y2", y[k + 1]}, {"Y", mid[k]},
                      {"DataName", "Detector A"}});

    // A sequence with two samples, its instrument and method.
    TNVObj* q = Add(root, NVSQID, {{"SequenceName", "SEQ2403"}, {"SequenceDesc", "Calibration series"},
                                   {"VialNr", "2"}, {"PrgFileName", "HYDRO.AAP"}, {"ResultTableValue", "tvArea"}});
    // DateTime is a packed date as PackFileDate makes it: the low word, 21495, is 10:31:46, which
    // agrees with the first line of Protocol. The second sample's value is 137 higher, which makes
    // it 10:36:00.
    Add(q, NVSRID, {{"SampleName", "Std 1"}, {"SampleNr", "1"}, {"VialNr", "1"}, {"DateTime", "1483625463"},
                    {"FileName", "STD1.NVF"}, {"SampleState", "sasDone"}, {"CalibrationStandard", "True"},
                    {"Protocol", "10:31 injection\r\n10:32 pressure 7.1 MPa"}});
    TNVObj* s2 = Add(q, NVSRID, {{"SampleName", "Hydrolysate A"}, {"SampleNr", "2"}, {"VialNr", "2"},
                                 {"DateTime", "1483625600"}});
    Program(s2);
    Instrument(q);
    Method(q);

    // Devices and channels.
    TNVObj* dev = Add(root, NVDID);
    TNVObj* dr = Add(dev, NVDRID, {{"AddrStr", "A1"}, {"IDName", "VIS"}, {"DeviceName", "Detector"},
                                   {"DeviceMode", "dmNivo"}, {"DeviceType", "dtDetector"},
                                   {"DetectState", "dsPresent"}, {"AliveTimeout", "2.5"}});
    Add(dr, NVDPID, {{"PropIDStr", "WL1"}, {"PropDesc", "Wavelength 1"}, {"TypeID", "ptInt32"},
                     {"ValueInPC", "570"}, {"ValueInDevice", "570"}, {"UpdateInterval", "10"}});
    TNVObj* l = Add(root, NVLID, {{"ChannelName", "AAA"}});
    TNVObj* n = Add(l, NVNID, {{"ChannelName", "AAA"}});
    Add(n, NVNDID, {{"DeviceName", "Detector"}});
    // This record and the next set fields that Instrument and Method leave alone.
    Add(root, NVIID, {{"InstrumentFileName", "AAA.NVI"}, {"DataWaitTimeout", "5"}});
    Add(root, NVMID, {{"MethodTemplate", "DEFAULT.NVM"}});

    // Options, export definition, views, users, to-do, undo, language.
    TNVObj* o = Add(root, NVOID);
    TNVObj* orr = Add(o, NVORID, {{"TheRecIDStr", "NVPR"}, {"Caption", "Peak"}, {"Flags", "5"},
                                  {"BrowseFieldList", "X,PeakName,AreaSize"}});
    Add(orr, NVOFID, {{"FieldName", "Window"}, {"Caption", "Window [min]"}, {"UserCoef", "60"}, {"NumDec", "2"}});
    Add(root, NVEID, {{"DefName", "CSV"}, {"TextFile", "True"}, {"XValueType", "xtSingle"},
                      {"YValueType", "ytInt16"}, {"ValueDelimiter", ";"}, {"ExtName", "CSV"}});
    TNVObj* v = Add(root, NVVID);
    Add(v, NVVLID, {{"FixedView", "True"}, {"MaxX", "3600"}, {"MaxY", "0.5"}});
    Add(v, NVVOID, {{"ShowPeaks", "True"}, {"PointCircleRadius", "2"}});
    TNVObj* u = Add(root, NVUID, {{"Desc", "Laboratory"}});
    // The user's number and name repeat those in the NVA record above; change them together.
    Add(u, NVURID, {{"UserID", "7"}, {"UserName", "Novak"}, {"RealUserName", "Jana Novak"}, {"Password", "tarvex"}});
    TNVObj* t = Add(root, NVTID);
    // The expected day is a whole day number too, ten days after kDay.
    Add(t, NVTEID, {{"Priority", "2"}, {"Title", "Recalibrate"}, {"ExpectedToComplete", "45380"}});
    TNVObj* xl = Add(root, NVXID);
    Add(xl, NVXRID);
    TNVObj* lng = Add(root, LNGID, {{"LanguageName", "English"}});
    Add(lng, LNGTID, {{"TextName", "Sample"}, {"TextValue", "Sample"}});
    Add(lng, LNGTID, {{"TextName", "Baseline"}, {"TextValue", "Baseline"}});
    Add(lng, LNGTID, {{"TextName", "Peak"}, {"TextValue", "Peak"}, {"TextType", "ttOther"}});

    // A control program: steps with actions and conditions, an actions pool.
    TNVObj* prs = Add(root, NPRSID, {{"PrgsName", "Analyser"}});
    TNVObj* prg = Add(prs, NPRGID, {{"PrgName", "Start-up"}, {"PrgTime", "120"}});
    TNVObj* ss = Add(prg, NPSSID, {{"PrgStepsName", "Steps"}});
    // ActionsName and CondsName refer by text to the "Heat" and "Ready" records, which are added
    // further down, so a rename has to be made in both places.
    TNVObj* st = Add(ss, NPSTID, {{"StepName", "Warm up"}, {"Time", "0"}, {"Duration", "60"},
                                  {"ActionsName", "Heat"}, {"CondsName", "Ready"}});
    Add(st, NPAVID, {{"ActionName", "Set T"}, {"DeviceName", "Oven"}, {"PropName", "T1"}, {"PropValue", "60"}});
    Add(st, NPACID, {{"ActionName", "Go"}, {"Command", "START"}});
    Add(st, NPEXID, {{"PrgExpName", "T ok"}, {"CmpOper", "coGET"}, {"PrgExpSrcType", "stDeviceProp"},
                     {"DeviceName", "Oven"}, {"PropIDStr", "T1"}, {"DeviceName_Src_Ptr", "-1"}});
    TNVObj* ep = Add(prg, NPEPID, {{"PrgExpsPoolName", "Conditions"}});
    TNVObj* es = Add(ep, NPESID, {{"PrgExpsName", "Ready"}, {"PrgExpResType", "rtBool"}});
    Add(es, NPEXID, {{"PrgExpName", "Pressure"}, {"MathOper", "moAND"}, {"PrgExpSrcType", "stConstant"},
                     {"Value", "7"}, {"LeftBracket", "True"}, {"RightBracket", "True"}});
    TNVObj* ap = Add(root, NPAPID, {{"ActionsPoolName", "Actions"}});
    TNVObj* as = Add(ap, NPASID, {{"ActionsName", "Heat"}});
    Add(as, NPAVID, {{"ActionName", "Oven on"}, {"DeviceName", "Oven"}, {"PropName", "ON"}, {"PropValue", "1"}});
    Add(as, NPACID, {{"ActionName", "Log"}, {"Command", "LOG"}});

    // The analyser set-up with its instrument, and a program at file level.
    TNVObj* aaa = Add(root, AAAID, {{"AAADesc", "Analyser in lab 2"}, {"SeqsDir", "C:\\AAA\\SEQ"}});
    Instrument(aaa);
    Program(root);

    // Saving comes last, so an exception from any Add skips it and leaves no half-built tree in
    // the output.
    if (!SaveToFile(*f, argv[1])) return 1;
  } catch (const Exception& e) {
    std::fprintf(stderr, "nvmksample: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
