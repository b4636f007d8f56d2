#include "records/types/NVRecordClasses.h"

#include "records/core/NVObju.h"


#if __has_include("records/types/AAAObju.h")
#include "records/types/AAAObju.h"
#endif
#if __has_include("records/types/AAPGObju.h")
#include "records/types/AAPGObju.h"
#endif
#if __has_include("records/types/AAPLObju.h")
#include "records/types/AAPLObju.h"
#endif
#if __has_include("records/types/LNGObju.h")
#include "records/types/LNGObju.h"
#endif
#if __has_include("records/types/LNGTObju.h")
#include "records/types/LNGTObju.h"
#endif
#if __has_include("records/types/NPACObju.h")
#include "records/types/NPACObju.h"
#endif
#if __has_include("records/types/NPAPObju.h")
#include "records/types/NPAPObju.h"
#endif
#if __has_include("records/types/NPASObju.h")
#include "records/types/NPASObju.h"
#endif
#if __has_include("records/types/NPAVObju.h")
#include "records/types/NPAVObju.h"
#endif
#if __has_include("records/types/NPEPObju.h")
#include "records/types/NPEPObju.h"
#endif
#if __has_include("records/types/NPESObju.h")
#include "records/types/NPESObju.h"
#endif
#if __has_include("records/types/NPEXObju.h")
#include "records/types/NPEXObju.h"
#endif
#if __has_include("records/types/NPRGObju.h")
#include "records/types/NPRGObju.h"
#endif
#if __has_include("records/types/NPRSObju.h")
#include "records/types/NPRSObju.h"
#endif
#if __has_include("records/types/NPSSObju.h")
#include "records/types/NPSSObju.h"
#endif
#if __has_include("records/types/NPSTObju.h")
#include "records/types/NPSTObju.h"
#endif
#if __has_include("records/types/NVAObju.h")
#include "records/types/NVAObju.h"
#endif
#if __has_include("records/types/NVADObju.h")
#include "records/types/NVADObju.h"
#endif
#if __has_include("records/types/NVAFObju.h")
#include "records/types/NVAFObju.h"
#endif
#if __has_include("records/types/NVBObju.h")
#include "records/types/NVBObju.h"
#endif
#if __has_include("records/types/NVBDObju.h")
#include "records/types/NVBDObju.h"
#endif
#if __has_include("records/types/NVBRObju.h")
#include "records/types/NVBRObju.h"
#endif
#if __has_include("records/types/NVDObju.h")
#include "records/types/NVDObju.h"
#endif
#if __has_include("records/types/NVDPObju.h")
#include "records/types/NVDPObju.h"
#endif
#if __has_include("records/types/NVDRObju.h")
#include "records/types/NVDRObju.h"
#endif
#if __has_include("records/types/NVEObju.h")
#include "records/types/NVEObju.h"
#endif
#if __has_include("records/types/NVIObju.h")
#include "records/types/NVIObju.h"
#endif
#if __has_include("records/types/NVLObju.h")
#include "records/types/NVLObju.h"
#endif
#if __has_include("records/types/NVMObju.h")
#include "records/types/NVMObju.h"
#endif
#if __has_include("records/types/NVMFObju.h")
#include "records/types/NVMFObju.h"
#endif
#if __has_include("records/types/NVNObju.h")
#include "records/types/NVNObju.h"
#endif
#if __has_include("records/types/NVNDObju.h")
#include "records/types/NVNDObju.h"
#endif
#if __has_include("records/types/NVOObju.h")
#include "records/types/NVOObju.h"
#endif
#if __has_include("records/types/NVOFObju.h")
#include "records/types/NVOFObju.h"
#endif
#if __has_include("records/types/NVORObju.h")
#include "records/types/NVORObju.h"
#endif
#if __has_include("records/types/NVPObju.h")
#include "records/types/NVPObju.h"
#endif
#if __has_include("records/types/NVPRObju.h")
#include "records/types/NVPRObju.h"
#endif
#if __has_include("records/types/NVSQObju.h")
#include "records/types/NVSQObju.h"
#endif
#if __has_include("records/types/NVSRObju.h")
#include "records/types/NVSRObju.h"
#endif
#if __has_include("records/types/NVTObju.h")
#include "records/types/NVTObju.h"
#endif
#if __has_include("records/types/NVTEObju.h")
#include "records/types/NVTEObju.h"
#endif
#if __has_include("records/types/NVUObju.h")
#include "records/types/NVUObju.h"
#endif
#if __has_include("records/types/NVURObju.h")
#include "records/types/NVURObju.h"
#endif
#if __has_include("records/types/NVVObju.h")
#include "records/types/NVVObju.h"
#endif
#if __has_include("records/types/NVVLObju.h")
#include "records/types/NVVLObju.h"
#endif
#if __has_include("records/types/NVVOObju.h")
#include "records/types/NVVOObju.h"
#endif
#if __has_include("records/types/NVXObju.h")
#include "records/types/NVXObju.h"
#endif
#if __has_include("records/types/NVXRObju.h")
#include "records/types/NVXRObju.h"
#endif

namespace nv {

template <class T>
static TNVObj* CreateRecord(TComponent* owner) {
  return TNVObj::Create<T>(owner);
}

#define NV_CLASS(T) TNVRecordClass{T::kRecID, #T, &CreateRecord<T>, &T::RecDesc},

static const TNVRecordClass kClasses[] = {
#if __has_include("records/types/AAAObju.h")
    NV_CLASS(TAAAObj)
#endif
#if __has_include("records/types/AAPGObju.h")
    NV_CLASS(TAAPGObj)
#endif
#if __has_include("records/types/AAPLObju.h")
    NV_CLASS(TAAPLObj)
#endif
#if __has_include("records/types/LNGObju.h")
    NV_CLASS(TLNGObj)
#endif
#if __has_include("records/types/LNGTObju.h")
    NV_CLASS(TLNGTObj)
#endif
#if __has_include("records/types/NPACObju.h")
    NV_CLASS(TNPACObj)
#endif
#if __has_include("records/types/NPAPObju.h")
    NV_CLASS(TNPAPObj)
#endif
#if __has_include("records/types/NPASObju.h")
    NV_CLASS(TNPASObj)
#endif
#if __has_include("records/types/NPAVObju.h")
    NV_CLASS(TNPAVObj)
#endif
#if __has_include("records/types/NPEPObju.h")
    NV_CLASS(TNPEPObj)
#endif
#if __has_include("records/types/NPESObju.h")
    NV_CLASS(TNPESObj)
#endif
#if __has_include("records/types/NPEXObju.h")
    NV_CLASS(TNPEXObj)
#endif
#if __has_include("records/types/NPRGObju.h")
    NV_CLASS(TNPRGObj)
#endif
#if __has_include("records/types/NPRSObju.h")
    NV_CLASS(TNPRSObj)
#endif
#if __has_include("records/types/NPSSObju.h")
    NV_CLASS(TNPSSObj)
#endif
#if __has_include("records/types/NPSTObju.h")
    NV_CLASS(TNPSTObj)
#endif
#if __has_include("records/types/NVAObju.h")
    NV_CLASS(TNVAObj)
#endif
#if __has_include("records/types/NVADObju.h")
    NV_CLASS(TNVADObj)
#endif
#if __has_include("records/types/NVAFObju.h")
    NV_CLASS(TNVAFObj)
#endif
#if __has_include("records/types/NVBObju.h")
    NV_CLASS(TNVBObj)
#endif
#if __has_include("records/types/NVBDObju.h")
    NV_CLASS(TNVBDObj)
#endif
#if __has_include("records/types/NVBRObju.h")
    NV_CLASS(TNVBRObj)
#endif
#if __has_include("records/types/NVDObju.h")
    NV_CLASS(TNVDObj)
#endif
#if __has_include("records/types/NVDPObju.h")
    NV_CLASS(TNVDPObj)
#endif
#if __has_include("records/types/NVDRObju.h")
    NV_CLASS(TNVDRObj)
#endif
#if __has_include("records/types/NVEObju.h")
    NV_CLASS(TNVEObj)
#endif
#if __has_include("records/types/NVIObju.h")
    NV_CLASS(TNVIObj)
#endif
#if __has_include("records/types/NVLObju.h")
    NV_CLASS(TNVLObj)
#endif
#if __has_include("records/types/NVMObju.h")
    NV_CLASS(TNVMObj)
#endif
#if __has_include("records/types/NVMFObju.h")
    NV_CLASS(TNVMFObj)
#endif
#if __has_include("records/types/NVNObju.h")
    NV_CLASS(TNVNObj)
#endif
#if __has_include("records/types/NVNDObju.h")
    NV_CLASS(TNVNDObj)
#endif
#if __has_include("records/types/NVOObju.h")
    NV_CLASS(TNVOObj)
#endif
#if __has_include("records/types/NVOFObju.h")
    NV_CLASS(TNVOFObj)
#endif
#if __has_include("records/types/NVORObju.h")
    NV_CLASS(TNVORObj)
#endif
#if __has_include("records/types/NVPObju.h")
    NV_CLASS(TNVPObj)
#endif
#if __has_include("records/types/NVPRObju.h")
    NV_CLASS(TNVPRObj)
#endif
#if __has_include("records/types/NVSQObju.h")
    NV_CLASS(TNVSQObj)
#endif
#if __has_include("records/types/NVSRObju.h")
    NV_CLASS(TNVSRObj)
#endif
#if __has_include("records/types/NVTObju.h")
    NV_CLASS(TNVTObj)
#endif
#if __has_include("records/types/NVTEObju.h")
    NV_CLASS(TNVTEObj)
#endif
#if __has_include("records/types/NVUObju.h")
    NV_CLASS(TNVUObj)
#endif
#if __has_include("records/types/NVURObju.h")
    NV_CLASS(TNVURObj)
#endif
#if __has_include("records/types/NVVObju.h")
    NV_CLASS(TNVVObj)
#endif
#if __has_include("records/types/NVVLObju.h")
    NV_CLASS(TNVVLObj)
#endif
#if __has_include("records/types/NVVOObju.h")
    NV_CLASS(TNVVOObj)
#endif
#if __has_include("records/types/NVXObju.h")
    NV_CLASS(TNVXObj)
#endif
#if __has_include("records/types/NVXRObju.h")
    NV_CLASS(TNVXRObj)
#endif
};

const TNVRecordClass* RecordClasses(size_t& count) {
  count = sizeof(kClasses) / sizeof(kClasses[0]);
  return kClasses;
}

const TNVRecordClass* FindRecordClass(TRecID id) {
  for (const TNVRecordClass& c : kClasses)
    if (c.RecID == id) return &c;
  return nullptr;
}

}  // namespace nv
