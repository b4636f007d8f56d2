// Every record type of the catalogue against the catalogue's own figures:
// data size, layout, caption, default flags, child types, field count, name
// property, and the property lines a new record writes in the text form.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/desc/NVObjDesc.h"
#include "records/types/NVRecordClasses.h"
#include "tests/TestUtil.h"

using namespace nv;

namespace {

// Expected figures of one record type, written out as literals so that a change in a class or its
// descriptor shows up as a difference. A row feeds all three tests of the Catalogue fixture, so a
// deliberate change of a field usually touches size, fieldCount, layout and ascLines together.
struct TypeRow {
  // The record code in text form. StrToRecID turns it into the TRecID for the lookup,
  // NewRecordWritesItsDefaults puts it in front of " begin", and RowName uses it as the test's
  // name, so two rows must not share a code.
  const char* id;
  const char* cls;
  // Bytes of the whole record data, the 40-byte header included. NVBD has six fields of 4 bytes:
  // 40 + 6 * 4 = 64.
  int size;
  const char* caption;
  // Flags as the descriptor holds them, without the bit 0x01000000 that a created object carries
  // besides. The Flags line in ascLines is the combined value in decimal: NVBD has 0x00062000
  // here, and 0x01062000 is written as 17178624.
  uint32_t flags;
  // The order counts, since the codes are compared one by one with the descriptor's array. An
  // empty text means that the type has no child types, and the descriptor's array pointer must
  // then be null.
  const char* children;  // child codes, comma-separated
  // Length of the descriptor's static field array, which can be larger than the number of fields
  // in the property list after the header properties. NVOF has 18 here but 17 such properties,
  // because its own Flags is published among the header properties.
  int fieldCount;
  // Either one of the fields named in layout or "Name", the component's own property, which is not
  // part of the record data and so has no layout entry.
  const char* nameProp;
  // "AAAName@40:41" puts a field of 41 bytes at offset 40, directly behind the header, so the next
  // entry starts at 81. Fields are packed without padding, which is why 4-byte fields may stand at
  // odd offsets. The text is empty for a type without fields.
  const char* layout;    // Property@offset:width, in property order
  // Holds neither the begin and end lines nor the indentation and line ends;
  // NewRecordWritesItsDefaults adds those. NVSR shows the case of the missing line: Protocol is
  // the last entry of its layout, yet its lines stop at CalibrationStandard.
  const char* ascLines;  // property lines of a new record, "|"-separated (an
                         // empty multi-line value writes no line)
};

// clang-format off
const TypeRow kTypes[] = {
    {"AAA", "TAAAObj", 174, "Amino Acid Analyser", 0x00B60040, "NVI", 25, "AAAName", "AAAName@40:41,AAADesc@81:4,SeqsDir@85:4,PrgsDir@89:4,MethodsDir@93:4,SeqFileName@97:4,PrgFileName@101:4,MethodFileName@105:4,P1_FLOW@109:4,P1_PRESS_L@113:4,P1_PRESS_H@117:4,P1PressDev@121:4,P2_FLOW@125:4,P2_PRESS_L@129:4,P2_PRESS_H@133:4,P2PressDev@137:4,AS_TEMP1RQ@141:4,AsTempMinDif@145:4,AsTempMaxDif@149:4,AsTempDev@153:4,DET_TEMP1RQ@157:4,DetTempMinDif@161:4,DetTempMaxDif@165:4,DetTempDev@169:4,AAAState@173:1",
     "Name=|Tag=0|Flags=28704832|Options=0|CreateTime=45370|ChangeTime=45370|AAAName=AAA|AAADesc=|SeqsDir=|PrgsDir=|MethodsDir=|SeqFileName=|PrgFileName=|MethodFileName=|P1_FLOW=300|P1_PRESS_L=10|P1_PRESS_H=70|P1PressDev=10|P2_FLOW=200|P2_PRESS_L=0|P2_PRESS_H=40|P2PressDev=30|AS_TEMP1RQ=500|AsTempMinDif=50|AsTempMaxDif=50|AsTempDev=10|DET_TEMP1RQ=1000|DetTempMinDif=50|DetTempMaxDif=50|DetTempDev=10|AAAState=aasDisconnected"},
    {"AAPG", "TAAPGObj", 105, "AA Program", 0x00F62042, "AAPL", 2, "PrgName", "PrgName@40:61,PrgDesc@101:4",
     "Name=|Tag=0|Flags=32907330|Options=0|CreateTime=45370|ChangeTime=45370|PrgName=|PrgDesc="},
    {"AAPL", "TAAPLObj", 54, "AA Prg.Line", 0x00062040, "", 5, "Name", "PrgTime@40:4,Temperature@44:4,BufferNr@48:1,Command@49:1,Note@50:4",
     "Name=|Tag=0|Flags=17178688|Options=0|CreateTime=45370|ChangeTime=45370|PrgTime=0|Temperature=0|BufferNr=bnNoChange|Command=acNone|Note="},
    {"LNG", "TLNGObj", 44, "Language texts", 0x00D64000, "LNGT", 1, "Name", "LanguageName@40:4",
     "Name=|Tag=0|Flags=30818304|Options=0|CreateTime=45370|ChangeTime=45370|LanguageName="},
    {"LNGT", "TLNGTObj", 49, "Language text", 0x00060000, "", 3, "Name", "TextName@40:4,TextValue@44:4,TextType@48:1",
     "Name=|Tag=0|Flags=17170432|Options=0|CreateTime=45370|ChangeTime=45370|TextName=|TextValue=|TextType=ttLanguage"},
    {"NPAC", "TNPACObj", 93, "Command Action", 0x00260000, "", 3, "ActionName", "ActionName@40:41,Command@81:4,Method@85:8",
     "Name=|Tag=0|Flags=19267584|Options=0|CreateTime=45370|ChangeTime=45370|ActionName=|Command=|Method="},
    {"NPAP", "TNPAPObj", 81, "Actions Pool", 0x00A60000, "NPAS", 1, "ActionsPoolName", "ActionsPoolName@40:41",
     "Name=|Tag=0|Flags=27656192|Options=0|CreateTime=45370|ChangeTime=45370|ActionsPoolName="},
    {"NPAS", "TNPASObj", 81, "Actions Set", 0x00A60000, "NPAV,NPAC", 1, "ActionsName", "ActionsName@40:41",
     "Name=|Tag=0|Flags=27656192|Options=0|CreateTime=45370|ChangeTime=45370|ActionsName="},
    {"NPAV", "TNPAVObj", 170, "Set Value Action", 0x00260020, "", 4, "ActionName", "ActionName@40:41,DeviceName@81:81,PropName@162:4,PropValue@166:4",
     "Name=|Tag=0|Flags=19267616|Options=0|CreateTime=45370|ChangeTime=45370|ActionName=|DeviceName=|PropName=|PropValue="},
    {"NPEP", "TNPEPObj", 81, "Expressions Pool", 0x00A60000, "NPES", 1, "PrgExpsPoolName", "PrgExpsPoolName@40:41",
     "Name=|Tag=0|Flags=27656192|Options=0|CreateTime=45370|ChangeTime=45370|PrgExpsPoolName="},
    {"NPES", "TNPESObj", 82, "Expressions Set", 0x00A60000, "NPEX", 2, "PrgExpsName", "PrgExpsName@40:41,PrgExpResType@81:1",
     "Name=|Tag=0|Flags=27656192|Options=0|CreateTime=45370|ChangeTime=45370|PrgExpsName=|PrgExpResType=rtBool"},
    {"NPEX", "TNPEXObj", 231, "Expression", 0x00260020, "", 13, "PrgExpName", "PrgExpName@40:41,CmpOper@81:1,MathOper@82:1,LeftBracket@83:1,PrgExpSrcType@84:1,Value@85:4,PrgExpsName@89:41,PrgExpsName_Src_Ptr@130:4,DeviceName@134:81,DeviceName_Src_Ptr@215:4,PropIDStr@219:7,PropIDStr_Src_Ptr@226:4,RightBracket@230:1",
     "Name=|Tag=0|Flags=19267616|Options=0|CreateTime=45370|ChangeTime=45370|PrgExpName=|CmpOper=coNone|MathOper=moNone|LeftBracket=False|PrgExpSrcType=stPrgExps|Value=|PrgExpsName=|PrgExpsName_Src_Ptr=0|DeviceName=|DeviceName_Src_Ptr=0|PropIDStr=|PropIDStr_Src_Ptr=0|RightBracket=False"},
    {"NPRG", "TNPRGObj", 85, "Program", 0x00B60000, "NPSS,NPEP", 2, "PrgName", "PrgName@40:41,PrgTime@81:4",
     "Name=|Tag=0|Flags=28704768|Options=0|CreateTime=45370|ChangeTime=45370|PrgName=|PrgTime=0"},
    {"NPRS", "TNPRSObj", 81, "Programs", 0x00B60000, "NPRG", 1, "PrgsName", "PrgsName@40:41",
     "Name=|Tag=0|Flags=28704768|Options=0|CreateTime=45370|ChangeTime=45370|PrgsName="},
    {"NPSS", "TNPSSObj", 81, "Program Steps", 0x00A60000, "NPST", 1, "PrgStepsName", "PrgStepsName@40:41",
     "Name=|Tag=0|Flags=27656192|Options=0|CreateTime=45370|ChangeTime=45370|PrgStepsName="},
    {"NPST", "TNPSTObj", 171, "Program Step", 0x00A60020, "NPAV,NPAC,NPEX", 5, "StepName", "StepName@40:41,Time@81:4,Duration@85:4,ActionsName@89:41,CondsName@130:41",
     "Name=|Tag=0|Flags=27656224|Options=0|CreateTime=45370|ChangeTime=45370|StepName=|Time=0|Duration=0|ActionsName=|CondsName="},
    {"NVA", "TNVAObj", 174, "Sample", 0x00B60002, "NVAD,NVAF,NVI,NVM,AAPG", 13, "SampleName", "SampleName@40:21,SampleDesc@61:61,Amount@122:4,ISTDAmount@126:4,InjectionVolume@130:4,CalibrationStandard@134:1,ExternalStartEnabled@135:1,UserID@136:4,UserName@140:21,MultiplyFactor@161:4,DateTime@165:4,DivideFactor@169:4,AutodetectLater@173:1",
     "Name=|Tag=0|Flags=28704770|Options=0|CreateTime=45370|ChangeTime=45370|SampleName=|SampleDesc=|Amount=0|ISTDAmount=0|InjectionVolume=0|CalibrationStandard=False|ExternalStartEnabled=False|UserID=0|UserName=|MultiplyFactor=1|DateTime=0|DivideFactor=1|AutodetectLater=False"},
    {"NVAD", "TNVADObj", 48, "Raw Data", 0x40800000, "", 2, "DataName", "DataName@40:4,Color@44:4",
     "Name=|Tag=0|Flags=1098907648|Options=0|CreateTime=45370|ChangeTime=45370|DataName=|Color=0"},
    {"NVAF", "TNVAFObj", 40, "Filtered data", 0x40880000, "", 0, "Name", "",
     "Name=|Tag=0|Flags=1099431936|Options=0|CreateTime=45370|ChangeTime=45370"},
    {"NVB", "TNVBObj", 317, "Baseline", 0x00D66000, "NVBR", 2, "Name", "BaseLineName@40:21,BaseLineFileName@61:256",
     "Name=|Tag=0|Flags=30826496|Options=0|CreateTime=45370|ChangeTime=45370|BaseLineName=|BaseLineFileName="},
    {"NVBD", "TNVBDObj", 64, "Baseline disabled", 0x00062000, "", 6, "Name", "X1@40:4,Y1@44:4,X2@48:4,Y2@52:4,X@56:4,Y@60:4",
     "Name=|Tag=0|Flags=17178624|Options=0|CreateTime=45370|ChangeTime=45370|X1=0|Y1=0|X2=0|Y2=0|X=0|Y=0"},
    {"NVBR", "TNVBRObj", 70, "Baseline record", 0x00062000, "", 9, "Name", "X1@40:4,Y1@44:4,X2@48:4,Y2@52:4,X@56:4,Y@60:4,GroupedLeft@64:1,GroupedRight@65:1,DataName@66:4",
     "Name=|Tag=0|Flags=17178624|Options=0|CreateTime=45370|ChangeTime=45370|X1=0|Y1=0|X2=0|Y2=0|X=0|Y=0|GroupedLeft=False|GroupedRight=False|DataName="},
    {"NVD", "TNVDObj", 40, "Devices", 0x00964000, "NVDR", 0, "Name", "",
     "Name=|Tag=0|Flags=26624000|Options=0|CreateTime=45370|ChangeTime=45370"},
    {"NVDP", "TNVDPObj", 73, "Property", 0x00260000, "", 9, "PropDesc", "PropIDStr@40:7,PropDesc@47:4,TypeDesc@51:4,TypeID@55:1,PropFlags@56:4,ValueInPC@60:4,ValueInDevice@64:4,UpdateInterval@68:4,ForceTransfer@72:1",
     "Name=|Tag=0|Flags=19267584|Options=0|CreateTime=45370|ChangeTime=45370|PropIDStr=|PropDesc=|TypeDesc=|TypeID=ptCommand|PropFlags=0|ValueInPC=|ValueInDevice=|UpdateInterval=0|ForceTransfer=False"},
    {"NVDR", "TNVDRObj", 155, "Device", 0x00A60004, "NVDP", 11, "DeviceName", "AddrStr@40:7,IDName@47:4,DeviceName@51:81,DeviceMode@132:1,DeviceType@133:1,IDDesc@134:4,ExtDevDrvName@138:4,DevicePortName@142:4,SerialNumber@146:4,DetectState@150:1,AliveTimeout@151:4",
     "Name=|Tag=0|Flags=27656196|Options=0|CreateTime=45370|ChangeTime=45370|AddrStr=|IDName=|DeviceName=|DeviceMode=dmUnspecified|DeviceType=dtDetector|IDDesc=|ExtDevDrvName=|DevicePortName=|SerialNumber=0|DetectState=dsUnknown|AliveTimeout=0"},
    {"NVE", "TNVEObj", 127, "Exp./Imp.Def.", 0x00360000, "", 11, "DefName", "DefName@40:21,TextFile@61:1,XValueType@62:1,XInterval@63:4,YValueType@67:1,XCoef@68:4,YCoef@72:4,HeadLen@76:4,ValueDelimiter@80:21,LineDelimiter@101:21,ExtName@122:5",
     "Name=|Tag=0|Flags=20316160|Options=0|CreateTime=45370|ChangeTime=45370|DefName=|TextFile=False|XValueType=xtNone|XInterval=0|YValueType=ytNone|XCoef=0|YCoef=0|HeadLen=0|ValueDelimiter=|LineDelimiter=|ExtName="},
    {"NVI", "TNVIObj", 1013, "Instrument", 0x00960020, "NVG", 13, "Name", "InstrumentTemplate@40:256,Column@296:61,MobilePhase@357:61,FlowRate@418:4,FlowRateUnit@422:1,Detection@423:61,Temperature@484:4,TemperatureUnit@488:1,InstrumentFileName@489:256,ChannelName@745:256,Duration@1001:4,SamplingInterval@1005:4,DataWaitTimeout@1009:4",
     "Name=|Tag=0|Flags=26607648|Options=0|CreateTime=45370|ChangeTime=45370|InstrumentTemplate=|Column=|MobilePhase=|FlowRate=0|FlowRateUnit=fuML_MIN|Detection=|Temperature=0|TemperatureUnit=tuCelsius|InstrumentFileName=|ChannelName=|Duration=0|SamplingInterval=0|DataWaitTimeout=5"},
    {"NVL", "TNVLObj", 296, "Channels", 0x00960020, "NVN", 1, "Name", "ChannelName@40:256",
     "Name=|Tag=0|Flags=26607648|Options=0|CreateTime=45370|ChangeTime=45370|ChannelName="},
    {"NVM", "TNVMObj", 841, "Method", 0x00960000, "NVB,NVMF,NVP", 15, "Name", "MethodTemplate@40:256,CalibrationFileName@296:256,MethodFileName@552:256,Dilution@808:4,BaseMinInterval@812:4,BaseMaxDiff@816:4,MinPeakHeight@820:4,MinPeakWidth@824:4,UseNegativePeaks@828:1,CalcAmounts@829:1,UseCalibrationFile@830:1,UseInternalStandard@831:1,Factor@832:4,CalibrationFileAge@836:4,NoUnknownPeaks@840:1",
     "Name=|Tag=0|Flags=26607616|Options=0|CreateTime=45370|ChangeTime=45370|MethodTemplate=|CalibrationFileName=|MethodFileName=|Dilution=0|BaseMinInterval=20|BaseMaxDiff=0.005|MinPeakHeight=0.05|MinPeakWidth=1|UseNegativePeaks=False|CalcAmounts=False|UseCalibrationFile=False|UseInternalStandard=False|Factor=0|CalibrationFileAge=0|NoUnknownPeaks=False"},
    {"NVMF", "TNVMFObj", 70, "Filter", 0x00060000, "", 4, "Name", "FilterName@40:21,FilterType@61:1,AvgPointCount@62:4,Filter1@66:4",
     "Name=|Tag=0|Flags=17170432|Options=0|CreateTime=45370|ChangeTime=45370|FilterName=|FilterType=ftNone|AvgPointCount=0|Filter1=0"},
    {"NVN", "TNVNObj", 296, "Channel", 0x00B60000, "NVND", 1, "ChannelName", "ChannelName@40:256",
     "Name=|Tag=0|Flags=28704768|Options=0|CreateTime=45370|ChangeTime=45370|ChannelName="},
    {"NVND", "TNVNDObj", 121, "Channel device", 0x00260020, "", 1, "DeviceName", "DeviceName@40:81",
     "Name=|Tag=0|Flags=19267616|Options=0|CreateTime=45370|ChangeTime=45370|DeviceName="},
    {"NVO", "TNVOObj", 40, "Objects Options", 0x00964000, "NVOR", 0, "Name", "",
     "Name=|Tag=0|Flags=26624000|Options=0|CreateTime=45370|ChangeTime=45370"},
    {"NVOF", "TNVOFObj", 364, "Field definition/options", 0x00260000, "", 18, "FieldName", "FieldName@40:256,Caption@296:4,Hint@300:4,EditWidth@304:4,BrowseWidth@308:4,Flags@312:4,UserCoef@316:4,NumDec@320:4,ValuesSourceRecID@324:4,FieldColorsList@328:4,Filter@332:4,Left@336:4,Top@340:4,Width@344:4,Height@348:4,DefDir@352:4,StripPrefix@356:4,EditMask@360:4",
     "Name=|Tag=0|Flags=0|Options=0|CreateTime=45370|ChangeTime=45370|FieldName=|Caption=|Hint=|EditWidth=0|BrowseWidth=0|UserCoef=0|NumDec=0|ValuesSourceRecID=0|FieldColorsList=|Filter=|Left=0|Top=0|Width=0|Height=0|DefDir=|StripPrefix=|EditMask="},
    {"NVOR", "TNVORObj", 348, "Object options", 0x00A60000, "NVOF", 14, "TheRecIDStr", "TheRecIDStr@40:256,Caption@296:4,ChildRecIDsStr@300:4,Flags@304:4,SortExp@308:4,EditFieldList@312:4,BrowseFieldList@316:4,MenuFieldList@320:4,BrowseChildRecIDs@324:4,NameProp@328:4,MainProp@332:4,DefDir@336:4,OpenFilter@340:4,SaveFilter@344:4",
     "Name=|Tag=0|Flags=0|Options=0|CreateTime=45370|ChangeTime=45370|TheRecIDStr=|Caption=|ChildRecIDsStr=|SortExp=|EditFieldList=|BrowseFieldList=|MenuFieldList=|BrowseChildRecIDs=|NameProp=|MainProp=|DefDir=|OpenFilter=|SaveFilter="},
    {"NVP", "TNVPObj", 40, "Peaks", 0x00C66000, "NVPR", 0, "Name", "",
     "Name=|Tag=0|Flags=29777920|Options=0|CreateTime=45370|ChangeTime=45370"},
    {"NVPR", "TNVPRObj", 167, "Peak", 0x00062000, "", 21, "Name", "X1@40:4,Y1@44:4,Index1@48:4,X2@52:4,Y2@56:4,Index2@60:4,X@64:4,Width@68:4,Height@72:4,AreaSize@76:4,Ratio@80:4,PeakName@84:41,Amount@125:4,UsrPeakCoef@129:4,BaseY1@133:4,BaseY2@137:4,GroupName@141:13,Window@154:4,Response@158:4,InternalStandard@162:1,DataName@163:4",
     "Name=|Tag=0|Flags=17178624|Options=0|CreateTime=45370|ChangeTime=45370|X1=0|Y1=0|Index1=0|X2=0|Y2=0|Index2=0|X=0|Width=0|Height=0|AreaSize=0|Ratio=0|PeakName=|Amount=0|UsrPeakCoef=0|BaseY1=0|BaseY2=0|GroupName=|Window=10|Response=0|InternalStandard=False|DataName="},
    {"NVSQ", "TNVSQObj", 113, "Sequence", 0x00B60040, "NVSR,NVI,NVM", 12, "SequenceName", "SequenceName@40:41,SequenceDesc@81:4,Active@85:1,ActionOnSignal@86:1,Duration@87:4,IdleTime@91:4,Status@95:1,VialNr@96:4,FileMask@100:4,PrgFileName@104:4,MethodFileName@108:4,ResultTableValue@112:1",
     "Name=|Tag=0|Flags=28704832|Options=0|CreateTime=45370|ChangeTime=45370|SequenceName=|SequenceDesc=|Active=False|ActionOnSignal=asStop|Duration=0|IdleTime=0|Status=ssWaiting|VialNr=0|FileMask=|PrgFileName=|MethodFileName=|ResultTableValue=tvAmount"},
    {"NVSR", "TNVSRObj", 229, "Sample", 0x00A60044, "NVI,NVM,AAPG", 20, "SampleName", "SampleName@40:21,SampleNr@61:4,VialNr@65:4,SampleDesc@69:61,DateTime@130:4,UserName@134:21,FileName@155:4,PrgFileName@159:4,SampleState@163:1,MethodFileName@164:4,ProgramLoad@168:8,ProgramEdit@176:8,ProgramSave@184:8,MethodLoad@192:8,MethodEdit@200:8,MethodSave@208:8,MultiplyFactor@216:4,DivideFactor@220:4,CalibrationStandard@224:1,Protocol@225:4",
     "Name=|Tag=0|Flags=27656260|Options=0|CreateTime=45370|ChangeTime=45370|SampleName=|SampleNr=0|VialNr=0|SampleDesc=|DateTime=1483931648|UserName=|FileName=|PrgFileName=|SampleState=sasWaiting|MethodFileName=|ProgramLoad=|ProgramEdit=|ProgramSave=|MethodLoad=|MethodEdit=|MethodSave=|MultiplyFactor=1|DivideFactor=1|CalibrationStandard=False"},
    {"NVT", "TNVTObj", 40, "ToDo list", 0x00D66000, "NVTE", 0, "Name", "",
     "Name=|Tag=0|Flags=30826496|Options=0|CreateTime=45370|ChangeTime=45370"},
    {"NVTE", "TNVTEObj", 72, "ToDo Event", 0x00062000, "", 6, "Name", "Priority@40:4,OriginName@44:4,Title@48:4,Desc@52:4,ExpectedToComplete@56:8,Completed@64:8",
     "Name=|Tag=0|Flags=17178624|Options=0|CreateTime=45370|ChangeTime=45370|Priority=0|OriginName=|Title=|Desc=|ExpectedToComplete=0|Completed=0"},
    {"NVU", "TNVUObj", 44, "Users", 0x00960000, "NVUR", 1, "Name", "Desc@40:4",
     "Name=|Tag=0|Flags=26607616|Options=0|CreateTime=45370|ChangeTime=45370|Desc="},
    {"NVUR", "TNVURObj", 147, "User", 0x00060000, "", 4, "Name", "UserID@40:4,UserName@44:21,RealUserName@65:61,Password@126:21",
     "Name=|Tag=0|Flags=17170432|Options=0|CreateTime=45370|ChangeTime=45370|UserID=0|UserName=|RealUserName=|Password="},
    {"NVV", "TNVVObj", 40, "View options", 0x00964000, "NVVL", 0, "Name", "",
     "Name=|Tag=0|Flags=26624000|Options=0|CreateTime=45370|ChangeTime=45370"},
    {"NVVL", "TNVVLObj", 57, "View Limits", 0x00060040, "", 5, "Name", "FixedView@40:1,MinX@41:4,MinY@45:4,MaxX@49:4,MaxY@53:4",
     "Name=|Tag=0|Flags=17170496|Options=0|CreateTime=45370|ChangeTime=45370|FixedView=False|MinX=0|MinY=0|MaxX=0|MaxY=0"},
    {"NVVO", "TNVVOObj", 52, "View options", 0x00060000, "", 9, "Name", "ShowData@40:1,ShowPeaks@41:1,ShowAxis@42:1,ShowBaseline@43:1,ShowHeader@44:1,ShowReport@45:1,ShowXY@46:1,PointCircleRadius@47:4,AutoShowReport@51:1",
     "Name=|Tag=0|Flags=17170432|Options=0|CreateTime=45370|ChangeTime=45370|ShowData=True|ShowPeaks=False|ShowAxis=True|ShowBaseline=False|ShowHeader=False|ShowReport=False|ShowXY=False|PointCircleRadius=0|AutoShowReport=False"},
    {"NVX", "TNVXObj", 40, "UnDo list", 0x00964000, "NVXR", 0, "Name", "",
     "Name=|Tag=0|Flags=26624000|Options=0|CreateTime=45370|ChangeTime=45370"},
    {"NVXR", "TNVXRObj", 40, "UnDo record", 0x00060000, "", 0, "Name", "",
     "Name=|Tag=0|Flags=17170432|Options=0|CreateTime=45370|ChangeTime=45370"},
};
// clang-format on

std::vector<std::string> Split(const std::string& s, char sep) {
  // Items come back in their order with empty ones kept, so "a,,b" gives three items and a doubled
  // separator in a row would show up as a mismatch instead of vanishing.
  std::vector<std::string> out;
  // An empty text means no items, not one empty item. Types without children or fields rely on
  // this: the child count must come out as 0 and the layout loop must not run.
  if (s.empty()) return out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, sep)) out.push_back(item);
  // getline reports no item after a final separator, so the empty last one is added here: "a,b,"
  // gives "a", "b" and "".
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

// Carries no state of its own. A test reads its row through GetParam and, where it needs a record,
// builds a file object for itself, so the tests can run in any order or alone.
class Catalogue : public ::testing::TestWithParam<TypeRow> {};

// Makes the code the last part of the test name, as in AllTypes/Catalogue.ClassAndDescriptor/NVSR,
// so that one type can be picked with a filter. GoogleTest accepts only letters, digits and
// underscores here and wants the names to be unique, which binds the id column of the table.
std::string RowName(const ::testing::TestParamInfo<TypeRow>& info) { return info.param.id; }

}  // namespace

// Checks the static tables alone: the row's code leads to the class entry, the entry to its
// descriptor, and no record is created. A failure here points at the descriptor and not at the
// layout or the text form.
TEST_P(Catalogue, ClassAndDescriptor) {
  const TypeRow& row = GetParam();
  TRecID id = StrToRecID(row.id);
  const TNVRecordClass* rc = FindRecordClass(id);
  // Has to stop the test, because rc is dereferenced in the lines below.
  ASSERT_NE(rc, nullptr);
  EXPECT_STREQ(rc->ClassName, row.cls);
  const TNVRecDesc* d = rc->RecDesc;
  EXPECT_STREQ(d->Caption, row.caption);
  EXPECT_EQ(d->Flags, row.flags);
  EXPECT_EQ(d->FieldCount, row.fieldCount);
  // Comparing the two conditions tests both directions: no fields means a null array, and a null
  // array means no fields. NVAF and NVD are rows with a count of 0.
  EXPECT_EQ(d->FieldCount == 0, d->Fields == nullptr);
  std::vector<std::string> children = Split(row.children, ',');
  // Ends the test on a different count, because the loop below indexes the descriptor's array by
  // the row's number of children and could otherwise read past its end.
  ASSERT_EQ(d->ChildRecIDCount, static_cast<int>(children.size()));
  EXPECT_EQ(d->ChildRecIDCount == 0, d->ChildRecIDs == nullptr);
  std::string idsText;
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(d->ChildRecIDs[i], StrToRecID(children[i])) << i;
    // Builds the list in the descriptor's text form, where "ID" follows the code: "NPAV,NPAC"
    // becomes "NPAVID,NPACID". The comma goes in front of all but the first.
    idsText += (i ? "," : "") + children[i] + "ID";
  }
  // For a type without children the loop has added nothing, so the descriptor's text must be empty
  // too.
  EXPECT_EQ(d->ChildRecIDsStr, idsText);
  // A field is a lookup exactly where it names the record type of its values.
  for (int i = 0; i < d->FieldCount; ++i)
    EXPECT_EQ((d->Fields[i].Flags & fdfLookup) != 0, d->Fields[i].ValuesSourceRecID != 0) << "field " << i;
}

// Creates a record and walks the row's layout and the class's property list side by side, so that
// names, order, offsets and widths must all agree. The sums collected on the way then have to give
// the record size.
TEST_P(Catalogue, LayoutFollowsThePropertyList) {
  const TypeRow& row = GetParam();
  // The file object is the root under which the record is created. It stays alive to the end of
  // the test, and r is a plain pointer to its child that is not deleted here.
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  TNVObj* r = f->CreateChild(StrToRecID(row.id));
  EXPECT_STREQ(r->ClassName(), row.cls);
  EXPECT_EQ(r->DefRecSize(), row.size);
  EXPECT_EQ(r->GetRecSize(), row.size);
  // A new record's buffer is exactly as large as its data, with no spare room. An allocation that
  // rounds up would fail here even with the right record size.
  EXPECT_EQ(r->GetDataCapacity(), row.size);
  const TPropList& props = r->GetPropList();
  std::vector<std::string> layout = Split(row.layout, ',');
  // index runs over the properties behind the header ones, stored adds up their widths, and
  // ownWord takes the width of a separate Flags field, which has no place in that run.
  int index = FirstFieldIndex, stored = 0, ownWord = 0;
  for (const std::string& entry : layout) {
    std::string name = entry.substr(0, entry.find('@'));
    // stoi stops at the first character that is not a digit, so the "40:41" left after the "@"
    // gives 40. The width is what follows the colon, 41. This works as long as no property name
    // contains "@" or ":".
    int offset = std::stoi(entry.substr(entry.find('@') + 1));
    int width = std::stoi(entry.substr(entry.find(':') + 1));
    // Applies to NVOF (Flags@312:4) and NVOR (Flags@304:4). The entry is checked at its header
    // position and skipped without moving index, so in NVOF the property after BrowseWidth is
    // compared with UserCoef.
    if (name == "Flags") {  // published again in the header's place
      // Position 2 follows Name and Tag, the same order in which the text form writes its first
      // lines.
      EXPECT_EQ(props[2].Name, "Flags");
      EXPECT_EQ(props[2].Offset, offset);
      // The location must say field and not header: the property then stands for the record's own
      // word at the row's offset, not for the flags in the common header.
      EXPECT_EQ(props[2].Loc, plField);
      ownWord += width;
      continue;
    }
    // Stops when the row names more fields than the class publishes, before props is indexed past
    // its end.
    ASSERT_LT(index, props.Count()) << name;
    EXPECT_EQ(props[index].Name, name);
    EXPECT_EQ(props[index].Offset, offset) << name;
    EXPECT_EQ(GetTypeSize(props[index]), width) << name;
    // Adds the width reported for the property, not the one from the row, so the size check after
    // the loop tests the class's own figures.
    stored += GetTypeSize(props[index]);
    ++index;
  }
  // Catches the opposite case, a class with more properties than the row lists: index would stop
  // short of the end.
  EXPECT_EQ(index, props.Count());
  // The data size is the header and the stored widths; the option records
  // add their own flags word, which is no stored field.
  EXPECT_EQ(40 + stored + ownWord, row.size);
  // One field descriptor per property after ChangeTime (surplus entries of
  // the static array are ignored).
  EXPECT_EQ(r->Desc()->FieldCount(), index - FirstFieldIndex);
  // Not an equality, because the static array may hold surplus entries: for NVOF it is 18 against
  // 17.
  EXPECT_GE(row.fieldCount, index - FirstFieldIndex);
  EXPECT_EQ(r->Desc()->NamePropName(), row.nameProp);
  // Creation adds the bit 0x01000000 to the descriptor's flags. This holds for the option records
  // as well: they write Flags=0 in the text form, since their own field is published under that
  // name, while GetFlags on the base pointer still gives the header's word.
  EXPECT_EQ(r->GetFlags(), 0x01000000u | row.flags);
}

// Saves a record that nobody has changed and compares the whole text, so a changed default value,
// a moved property and a missing or additional line all fail here.
TEST_P(Catalogue, NewRecordWritesItsDefaults) {
  const TypeRow& row = GetParam();
  // Must stand before the record is created, as the rows expect CreateTime=45370 and
  // ChangeTime=45370. Midnight keeps the day number whole; a time of day would add a fraction to
  // both lines.
  nvtest::FixedClock clock(2024, 3, 19, 0, 0, 0);  // day 45370
  nvtest::TempDir dir;
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  TNVObj* r = f->CreateChild(StrToRecID(row.id));
  std::string expected;
  // A type flagged as not stored writes nothing at all, not even its begin and end lines, so
  // expected stays empty although the row still lists its lines.
  if (!r->HasFlag(ofNotStored)) {
    expected = std::string(row.id) + " begin\r\n";
    // Property lines are indented by two spaces, begin and end are not, and all of them end in CR
    // LF. "Tag=0" from the row thus becomes "  Tag=0\r\n".
    for (const std::string& line : Split(row.ascLines, '|')) expected += "  " + line + "\r\n";
    expected += "end\r\n";
  }
  EXPECT_EQ(nvtest::SaveAsc(f.get(), dir), expected);
}

// Runs the three Catalogue tests once for each row of kTypes; a new row needs no further
// registration.
INSTANTIATE_TEST_SUITE_P(AllTypes, Catalogue, ::testing::ValuesIn(kTypes), RowName);

// Compares just the counts, but that is enough together with the rest: the codes of the rows are
// distinct and ClassAndDescriptor finds each of them in the factory, so equal counts leave no type
// without a row. A class added to the factory fails here until it gets its row.
TEST(CatalogueIndex, ListsEveryTypeOfTheFactory) {
  EXPECT_EQ(std::size(kTypes), RecordClasses().size());
}
