// Writes the data files the benchmark converts, with the project's own record
// classes.
//
//   nvmkbench raw  MIB  OUT.NVF RAW.bin   random raw data (four lines) and its bytes
//   nvmkbench peaks N   OUT.NVF           a sample whose method holds N peaks
//   nvmkbench archive N SAMPLE.NVF DIR    N variations of SAMPLE.NVF, a hundred
//                                         files a folder (DIR/000/s00000.NVF ...)
//   nvmkbench small N KIB DIR             N files of KIB KiB each, a sample with
//                                         one raw-data record of random bytes
//                                         (DIR/f00000.NVF ...)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "records/io/NVTreeIO.h"
#include "records/types/NVFObju.h"
#include "records/types/NVADObju.h"
#include "records/types/NVAObju.h"
#include "records/types/NVPObju.h"
#include "records/types/NVPRObju.h"

using namespace nv;

// Times of 4 digits at most survive the text form, so round trips compare.
static void Stamp(TNVObj* r) {
  r->SetCreateTime(45370);
  r->SetChangeTime(45370);
}

static int Raw(int64_t mib, const std::string& out, const std::string& rawOut) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  a->SetSampleName("Bench");
  Stamp(a);
  std::mt19937_64 rng(42);
  TFileStream raw(rawOut, fmCreate);
  const int64_t total = mib << 20, perLine = total / 4;
  std::vector<uint64_t> block(1 << 17);
  for (int line = 0; line < 4; ++line) {
    auto* d = static_cast<TNVADObj*>(a->CreateChild(NVADID));
    d->SetDataName("Line " + std::to_string(line));
    Stamp(d);
    TStream& s = d->GetDataStream();
    for (int64_t done = 0; done < perLine;) {
      for (auto& w : block) w = rng();
      int64_t n = std::min<int64_t>(perLine - done, static_cast<int64_t>(block.size() * 8));
      s.WriteBuffer(block.data(), n);
      raw.WriteBuffer(block.data(), n);
      done += n;
    }
  }
  raw.Close();
  return SaveToFile(*f, out) ? 0 : 1;
}

static int Peaks(int64_t n, const std::string& out) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = f->CreateChild(NVAID);
  auto* m = a->CreateChild(NVMID);
  auto* p = m->CreateChild(NVPID);
  for (TNVObj* r : {a, m, p}) Stamp(r);
  for (int64_t i = 0; i < n; ++i) {
    auto* pr = static_cast<TNVPRObj*>(p->CreateChild(NVPRID));
    Stamp(pr);
    pr->SetX1(static_cast<float>(i));
    pr->SetX2(static_cast<float>(i + 1));
    pr->SetX(static_cast<float>(i) + 0.5f);
    pr->SetHeight(0.25f);
    pr->SetAreaSize(12.5f);
    std::string name = std::to_string(i % 1000);
    name.insert(name.begin(), 'P');
    pr->SetPeakName(name);
    pr->SetDataName("A");
  }
  return SaveToFile(*f, out) ? 0 : 1;
}

// The sample again and again, each copy with its own sample name and raw
// data bytes, so that no two files are the same.
static int Archive(int64_t n, const std::string& sample, const std::string& dir) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  LoadFromFile(*f, sample);
  TNVAObj* a = nullptr;
  for (TNVObj* r : f->Children())
    if (r->GetRecID() == NVAID) a = static_cast<TNVAObj*>(r);
  if (!a) throw Exception("the sample file holds no sample");
  const std::string name = a->GetSampleName();
  char path[64];
  for (int64_t i = 0; i < n; ++i) {
    a->SetSampleName(name + " #" + std::to_string(i));
    for (TNVObj* r : a->Children())
      if (r->GetRecID() == NVADID) {
        TStream& data = r->GetDataStream();
        if (data.GetSize() < 8) continue;
        data.Seek(0, soBeginning);
        data.WriteBuffer(&i, sizeof i);
      }
    std::snprintf(path, sizeof path, "/%03lld", static_cast<long long>(i / 100));
    std::filesystem::create_directories(dir + path);
    std::snprintf(path, sizeof path, "/%03lld/s%05lld.NVF", static_cast<long long>(i / 100), static_cast<long long>(i));
    if (!SaveToFile(*f, dir + path)) return 1;
  }
  return 0;
}

// Many small files in one folder: the same sample, each with its own name
// and data bytes, KIB KiB long in all.
static int Small(int64_t n, int64_t kib, const std::string& dir) {
  std::unique_ptr<TNVFObj> f(TNVFObj::Create(nullptr));
  auto* a = static_cast<TNVAObj*>(f->CreateChild(NVAID));
  Stamp(a);
  auto* d = static_cast<TNVADObj*>(a->CreateChild(NVADID));
  d->SetDataName("Line");
  Stamp(d);
  std::filesystem::create_directories(dir);
  const std::string probe = dir + "/probe.NVF";
  a->SetSampleName("Small 00000");
  if (!SaveToFile(*f, probe)) return 1;
  // The bytes around the data: the size of the file without data.
  const int64_t overhead = static_cast<int64_t>(std::filesystem::file_size(probe));
  std::filesystem::remove(probe);
  const int64_t dataLen = std::max<int64_t>(0, kib * 1024 - overhead);
  std::mt19937_64 rng(7);
  std::vector<uint64_t> block(static_cast<size_t>(dataLen / 8 + 1));
  char name[32];
  for (int64_t i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "Small %05lld", static_cast<long long>(i));
    a->SetSampleName(name);
    for (auto& w : block) w = rng();
    TStream& data = d->GetDataStream();
    data.SetSize(0);
    data.Seek(0, soBeginning);
    data.WriteBuffer(block.data(), dataLen);
    std::snprintf(name, sizeof name, "/f%05lld.NVF", static_cast<long long>(i));
    if (!SaveToFile(*f, dir + name)) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  std::string kind = argc > 1 ? argv[1] : "";
  try {
    if (kind == "raw" && argc == 5) return Raw(std::atoll(argv[2]), argv[3], argv[4]);
    if (kind == "peaks" && argc == 4) return Peaks(std::atoll(argv[2]), argv[3]);
    if (kind == "archive" && argc == 5) return Archive(std::atoll(argv[2]), argv[3], argv[4]);
    if (kind == "small" && argc == 5) return Small(std::atoll(argv[2]), std::atoll(argv[3]), argv[4]);
  } catch (const Exception& e) {
    std::fprintf(stderr, "nvmkbench: %s\n", e.Message().c_str());
    return 1;
  }
  std::fprintf(stderr, "usage: nvmkbench raw MIB OUT.NVF RAW.bin | nvmkbench peaks N OUT.NVF\n"
                       "       nvmkbench archive N SAMPLE.NVF DIR | nvmkbench small N KIB DIR\n");
  return 2;
}
