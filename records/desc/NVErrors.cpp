/*
 * Expands NV_RECORD_ERRORS into a table that the two lookups search by code, and raises ENVObj
 * with type, code and text joined by spaces.
 */
#include "records/desc/NVErrors.h"

#include "support/TextUtl.h"

namespace nv {

namespace {
struct TErrorRow {
  int Code;
  const char* Name;
  const char* Meaning;
};
constexpr TErrorRow kErrors[] = {
#define NV_ERROR_ROW_(code, name, what) {code, #name, what},
    NV_RECORD_ERRORS(NV_ERROR_ROW_)
#undef NV_ERROR_ROW_
};

// The codes have gaps (there is no 4013), so they are searched for, not used as an index.
const TErrorRow* FindError(int code) {
  for (const TErrorRow& r : kErrors)
    if (r.Code == code) return &r;
  return nullptr;
}
}  // namespace

const char* ErrorCodeName(int code) {
  const TErrorRow* r = FindError(code);
  return r ? r->Name : nullptr;
}

const char* ErrorCodeMeaning(int code) {
  const TErrorRow* r = FindError(code);
  return r ? r->Meaning : nullptr;
}

void RaiseRecordError(const std::string& typeText, int code, const std::string& text) {
  throw ENVObj(typeText + " " + IntToText(code) + " " + text);
}

}  // namespace nv
