/*
 * Keeps the properties in a vector with two aids built beside it, a name index and a first-of-name
 * flag per property, which Add and Replace must change together.
 */
#include "records/codec/TypInfo.h"

namespace nv {

void TPropList::Add(TNVPropInfo info) {
  FFirstOfName.push_back(FIndex.try_emplace(info.Name, static_cast<int>(FProps.size())).second);
  FProps.push_back(std::move(info));
}

void TPropList::Replace(int index, TNVPropInfo info) {
  FProps[static_cast<size_t>(index)] = std::move(info);
  FIndex.clear();
  // try_emplace leaves an existing entry alone, so of two equal names the lower index stays
  // findable.
  for (size_t i = 0; i < FProps.size(); ++i)
    FFirstOfName[i] = FIndex.try_emplace(FProps[i].Name, static_cast<int>(i)).second;
}

int TPropList::IndexOf(std::string_view name, int hint) const {
  if (hint >= 0 && hint < Count() && FFirstOfName[static_cast<size_t>(hint)] &&
      FProps[static_cast<size_t>(hint)].Name == name)
    return hint;
  return IndexOf(name);
}

int TPropList::IndexOf(std::string_view name) const {
  auto it = FIndex.find(std::string(name));
  return it == FIndex.end() ? -1 : it->second;
}

}  // namespace nv
