#include "records/json/NVForms.h"

#include <algorithm>
#include <cstring>

#include "records/io/NVFormCodecs.h"
#include "records/json/NVJson.h"

namespace nv {
namespace {

// A stream over the bytes of one file in memory, read in place (a view) or
// written into a string, without the block management of a memory stream
// for large data.
class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string_view bytes) : FView(bytes) {}
  explicit TStringStream(std::string& text) : FText(&text), FView(text) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Size() - FPos));
    if (n > 0) std::memcpy(buffer, FView.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0 || !FText) return 0;
    if (FPos + count > Size()) FText->resize(static_cast<size_t>(FPos + count));
    std::memcpy(FText->data() + FPos, buffer, static_cast<size_t>(count));
    FView = *FText;
    FPos += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : Size();
    FPos = std::max<int64_t>(0, base + offset);
    return FPos;
  }
  int64_t GetSize() override { return Size(); }
  void SetSize(int64_t newSize) override {
    if (!FText) return;
    FText->resize(static_cast<size_t>(std::max<int64_t>(0, newSize)));
    FView = *FText;
    FPos = std::min(FPos, Size());
  }
  // A line that ends in LF (or CR LF) and holds no other CR is viewed in
  // place; any other goes by the general rule, byte by byte.
  bool ReadLineView(std::string_view& line, std::string& scratch, size_t maxLen) override {
    if (FPos < Size()) {
      size_t at = static_cast<size_t>(FPos), lf = FView.find('\n', at);
      if (lf != std::string_view::npos) {
        size_t n = lf - at;
        if (n > 0 && FView[at + n - 1] == '\r') --n;
        std::string_view raw(FView.data() + at, n);
        if (raw.find('\r') == std::string_view::npos) {
          line = raw.substr(0, std::min(maxLen, n));
          FPos = static_cast<int64_t>(lf + 1);
          return true;
        }
      }
    }
    return TStream::ReadLineView(line, scratch, maxLen);
  }

 private:
  int64_t Size() const { return static_cast<int64_t>(FView.size()); }
  std::string* FText = nullptr;
  std::string_view FView;
  int64_t FPos = 0;
};

template <TNVForm F>
void LoadForm(TNVObj& root, TStream& in) {
  LoadTree(root, in, F);
}
template <TNVForm F>
void SaveForm(TNVObj& root, TStream& out) {
  SaveTree(root, out, F);
}
void LoadJsonForm(TNVObj& root, TStream& in) { LoadJsonStream(root, in); }
void SaveJsonForm(TNVObj& root, TStream& out) { SaveJson(root, out); }

const TFormEntry kForms[] = {
    {TNVForm::Binary, FormName(TNVForm::Binary), FormExtension(TNVForm::Binary), &LoadForm<TNVForm::Binary>,
     &SaveForm<TNVForm::Binary>},
    {TNVForm::Asc, FormName(TNVForm::Asc), FormExtension(TNVForm::Asc), &LoadForm<TNVForm::Asc>,
     &SaveForm<TNVForm::Asc>},
    {TNVForm::Json, FormName(TNVForm::Json), FormExtension(TNVForm::Json), &LoadJsonForm, &SaveJsonForm},
};

// records/io reads and writes the JSON form through this table's entry.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterJsonForm(TNVFormCodec{&LoadJsonForm, &SaveJsonForm});
  RegisterJsonRecordReader(&ReadJsonRecords);
  return true;
}();

}  // namespace

std::span<const TFormEntry> Forms() { return kForms; }

const TFormEntry& FormEntry(TNVForm form) {
  for (const TFormEntry& e : kForms)
    if (e.Form == form) return e;
  return kForms[0];
}

void LoadBytes(TNVObj& root, std::string_view bytes, TNVForm form, const std::function<void()>& check) {
  TStringStream in(bytes);
  if (!check) return FormEntry(form).Load(root, in);
  TCheckedStream checked(in, check);
  FormEntry(form).Load(root, checked);
}

std::string SavedBytes(TNVObj& root, TNVForm form) {
  std::string bytes;
  TStringStream out(bytes);
  FormEntry(form).Save(root, out);
  return bytes;
}

}  // namespace nv

// Named by the link options of the JSON layer, so that a static link keeps
// this object and the JSON form's registration.
extern "C" const bool nv_json_form_registered = true;
