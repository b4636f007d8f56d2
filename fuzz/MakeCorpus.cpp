// Writes the fuzzers' seed corpus: fuzz/corpus/binary/ holds binary files,
// fuzz/corpus/asc/ their ASC text. The seeds are the sample file and one
// small file per record class that the file object takes in directly, each
// with one child of every class it takes in, down to three levels, with
// texts, numbers and raw data filled in.
//
//   nvmkcorpus samples/sample.NVF fuzz/corpus
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/FuzzUtil.h"
#include "platform/Classes.h"
#include "records/codec/PropUtl.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/desc/NVRecDesc.h"
#include "records/types/NVRecordClasses.h"

using namespace nv;

static std::string ReadAll(const std::string& name) {
  TFileStream f(name, fmOpenRead);
  std::string s(static_cast<size_t>(f.GetSize()), '\0');
  f.ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

static void WriteAll(const std::string& name, const std::string& bytes) {
  TFileStream f(name, fmCreate);
  f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  f.Close();
}

// Gives the stored properties values of every kind a reader meets.
static void Fill(TNVObj& r, int serial) {
  const TPropList& props = r.GetPropList();
  for (int i = FirstFieldIndex; i < props.Count(); ++i) {
    switch (props[i].Kind()) {
      case TValueKind::Int: SetPropText(r, i, std::to_string(serial * 7 + i)); break;
      case TValueKind::Float: SetPropText(r, i, "1.25"); break;
      case TValueKind::Text:
        // Only multi-line fields take line breaks back from the text form.
        SetPropText(r, i, nvfuzz::IsMultiLineField(r, i) ? "first\r\nsecond = " + std::to_string(i) : "S" + std::to_string(i));
        break;
      case TValueKind::Enum:
      case TValueKind::Event: break;
    }
  }
}

static int gSerial = 0;

static void AddChildren(TNVObj& parent, int level) {
  const TNVRecDesc* d = parent.GetNVRecDesc();
  if (!d || level > 3) return;
  for (int k = 0; k < d->ChildRecIDCount; ++k) {
    if (!FindRecordClass(d->ChildRecIDs[k])) continue;
    TNVObj* c = parent.CreateChild(d->ChildRecIDs[k]);
    c->SetCreateTime(45370);
    c->SetChangeTime(45370);
    Fill(*c, ++gSerial);
    if (c->GetDataKind() == TDataKind::Raw) {
      std::string raw = "\x01\x02\xFE\xFF" + std::to_string(gSerial);
      c->GetDataStream().WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    }
    AddChildren(*c, level + 1);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nvmkcorpus SAMPLE.NVF CORPUSDIR\n");
    return 2;
  }
  nvfuzz::InitEnvironment();
  const std::string dir = argv[2];
  try {
    auto both = [&](const std::string& name, const std::string& binary) {
      WriteAll(dir + "/binary/" + name + ".NVF", binary);
      WriteAll(dir + "/asc/" + name + ".ASC", nvfuzz::Convert(binary, false, true));
    };
    both("sample", ReadAll(argv[1]));
    std::unique_ptr<TNVFObj> top(TNVFObj::Create(nullptr));
    const TNVRecDesc* fd = top->GetNVRecDesc();
    for (int k = 0; fd && k < fd->ChildRecIDCount; ++k) {
      if (!FindRecordClass(fd->ChildRecIDs[k])) continue;
      std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
      TNVObj* r = f->CreateChild(fd->ChildRecIDs[k]);
      r->SetCreateTime(45370);
      r->SetChangeTime(45370);
      Fill(*r, ++gSerial);
      AddChildren(*r, 1);
      both(RecIDToStr(fd->ChildRecIDs[k]), nvfuzz::SaveToMemory(*f, false));
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
    return 1;
  }
  return 0;
}
