// Writes the sample data file shipped in samples/: built from the record
// classes with fixed values, so the file is the same on every run.
//
//   nvmksample samples/sample.NVF
#include <cstdio>
#include <memory>
#include <string>

#include "platform/SysUtils.h"
#include "records/core/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVBObju.h"
#include "records/types/NVBRObju.h"

using namespace nv;

// Times in the text form keep 4 significant digits, so the sample uses a
// whole day number that survives a round trip through it.
static const double kDay = 45370;  // 2024-03-19

template <class T>
static T* Child(TNVObj* parent, TRecID id) {
  T* r = static_cast<T*>(parent->CreateChild(id));
  r->SetCreateTime(kDay);
  r->SetChangeTime(kDay);
  return r;
}

// A detector trace: a smooth peak over a flat baseline, as 16-bit samples.
static std::string Trace(int points, int centre, int height) {
  std::string bytes;
  for (int i = 0; i < points; ++i) {
    int d = i - centre;
    int v = 100 + height * 64 / (64 + d * d);
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return bytes;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: nvmksample OUTPUT.NVF\n");
    return 2;
  }
  SetDecimalSeparator('.');
  try {
    std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));

    auto* a = Child<TNVAObj>(f.get(), NVAID);
    a->SetSampleName("Std 1");
    a->SetSampleDesc("Calibration run");
    a->SetAmount(1.5f);
    a->SetInjectionVolume(20);
    a->SetCalibrationStandard(true);
    a->SetUserID(7);
    a->SetUserName("Novak");
    a->SetDateTime(1483625463);  // 2024-03-14 10:31:46
    const char* names[] = {"Detector A", "Detector B"};
    const int colors[] = {255, 16711680};
    for (int k = 0; k < 2; ++k) {
      auto* d = Child<TNVADObj>(a, NVADID);
      d->SetDataName(names[k]);
      d->SetColor(colors[k]);
      std::string bytes = Trace(150 + 50 * k, 60 + 10 * k, 900 - 300 * k);
      d->GetDataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }

    auto* b = Child<TNVBObj>(f.get(), NVBID);
    b->SetBaseLineName("Default");
    const float x[] = {0, 30, 95, 140};
    const float y[] = {0.01f, 0.012f, 0.0115f, 0.013f};
  const float mid[] = {0.011f, 0.0118f, 0.0122f};  // values of 4 digits at most
    for (int k = 0; k < 3; ++k) {
      auto* s = Child<TNVBRObj>(b, NVBRID);
      s->SetX1(x[k]);
      s->SetY1(y[k]);
      s->SetX2(x[k + 1]);
      s->SetY2(y[k + 1]);
      s->SetX((x[k] + x[k + 1]) / 2);
      s->SetY(mid[k]);
      s->SetDataName(names[0]);
    }
    if (!f->SaveToFile(argv[1])) return 1;
  } catch (const Exception& e) {
    std::fprintf(stderr, "nvmksample: %s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
