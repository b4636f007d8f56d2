// Makes the JSON form one of the forms of records/io: LoadFromFile and
// SaveToFile of a .json name, LoadTree and SaveTree of TNVForm::Json. The
// build links this object into every program that links the JSON layer
// (see the symbol below), so the form is there without a call.
#include "records/io/NVTreeIO.h"
#include "records/json/NVJson.h"

namespace nv {
namespace {

void LoadJsonForm(TNVObj& root, TStream& in) { LoadJsonStream(root, in); }
void SaveJsonForm(TNVObj& root, TStream& out) { SaveJson(root, out); }

[[maybe_unused]] const bool kRegistered = [] {
  RegisterJsonForm(TNVFormCodec{&LoadJsonForm, &SaveJsonForm});
  return true;
}();

}  // namespace
}  // namespace nv

// Named by the link options of the JSON layer, so that a static link keeps
// this object and its registration.
extern "C" const bool nv_json_form_registered = true;
