// Prints each sample of a data file (.NVF or .ASC) with the number of peaks
// under its method: sample NVA > method NVM > peaks NVP > peak NVPR.
#include <cstdio>
#include <exception>

#include "records/io/NVTreeIO.h"
#include "records/types/NVAObju.h"
#include "records/types/NVFObju.h"

using namespace nv;

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: samples_and_peaks FILE\n"), 2;
  try {
    auto file = TNVFObj::Create(nullptr);
    LoadFromFile(*file, argv[1]);
    for (TNVObj* sample : file->Children()) {
      if (sample->GetRecID() != NVAID) continue;
      int peaks = 0;
      for (TNVObj* method : sample->Children())
        if (method->GetRecID() == NVMID)
          for (TNVObj* list : method->Children())
            if (list->GetRecID() == NVPID) peaks += list->GetChildCount();
      std::printf("%s: %d peaks\n", static_cast<TNVAObj*>(sample)->GetSampleName().c_str(), peaks);
    }
  } catch (const std::exception& e) {
    return std::fprintf(stderr, "%s\n", e.what()), 1;
  }
}
