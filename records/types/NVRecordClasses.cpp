/*
 * Builds the table of record classes from NVRecordTypes.def and finds entries by identifier. The
 * .def file is included twice, first to check each identifier and then to fill the table. Lookups
 * go through a sorted array of pointers, so the table itself keeps the order of the .def file.
 */
#include "records/types/NVRecordClasses.h"

#include <algorithm>
#include <array>

#include "records/core/NVObju.h"
#include "records/types/NVRecordIncludes.h"  // made by the build from NVRecordTypes.def

namespace nv {

template <class T>
static std::unique_ptr<TNVObj> CreateRecord(TComponent* owner) {
  return TNVObj::Create<T>(owner);
}

// Stops the build when a class and its .def entry disagree on the identifier.
#define NV_RECORD_TYPE(Id, Cls, Unit) \
  static_assert(Cls::kRecID == Id##ID, #Cls " is declared with another identifier than " #Id);
#include "records/types/NVRecordTypes.def"
#undef NV_RECORD_TYPE

static constexpr TNVRecordClass kClasses[] = {
#define NV_RECORD_TYPE(Id, Cls, Unit) TNVRecordClass{Cls::kRecID, #Cls, &CreateRecord<Cls>, &Cls::RecDesc},
#include "records/types/NVRecordTypes.def"
#undef NV_RECORD_TYPE
};

// Lookup by identifier: the table sorted by value once.
static const auto& ByRecID() {
  // Built on the first lookup; the language makes this initialisation safe across threads.
  static const auto sorted = [] {
    std::array<const TNVRecordClass*, std::size(kClasses)> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = &kClasses[i];
    std::sort(a.begin(), a.end(), [](auto* x, auto* y) { return x->RecID < y->RecID; });
    return a;
  }();
  return sorted;
}

std::span<const TNVRecordClass> RecordClasses() { return kClasses; }

const TNVRecordClass* FindRecordClass(TRecID id) {
  const auto& a = ByRecID();
  // lower_bound gives the first entry not below id, so the identifier must still be compared for
  // equality.
  auto it = std::lower_bound(a.begin(), a.end(), id, [](auto* c, TRecID v) { return c->RecID < v; });
  return it != a.end() && (*it)->RecID == id ? *it : nullptr;
}

}  // namespace nv
