// What nvf archive and nvf verify share: the journal of a bag's update.
#pragma once

#include <string>

#include "nvf/Common.h"

namespace nvtool {

// The journal of an update of bag that is moving its work into place:
// ".NAME.journal" beside it.
std::string BagJournalOf(const std::string& bag);
// Completes the update of bag that a killed run began, from its journal and
// the work folder it names (call under the bag's exclusive lock); true when
// there was one. A journal that nvf archive did not write is refused.
bool CompleteInterruptedUpdate(const std::string& bag);
inline constexpr const char* kCompletedUpdate = "completed the update that an interrupted run began";

}  // namespace nvtool
