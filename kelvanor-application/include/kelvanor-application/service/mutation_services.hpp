#pragma once

// The shared handles of the assistant's change pipeline, one set per
// application service: the lane, the publication tracker and the recovery
// history whose pending-commit slot keeps commits apart.

#include <functional>
#include <memory>

#include "kelvanor-application/features/library_script_writer.hpp"
#include "kelvanor-application/service/mutation_lane.hpp"
#include "kelvanor-application/service/publication_tracker.hpp"

namespace kelvanor::application {

struct MutationServices {
    MutationLane lane;
    PublicationTracker tracker;
    // Script edits are written back through the library's own revision-checked write.
    std::shared_ptr<RecoveryHistory> history =
        std::make_shared<RecoveryHistory>(library_script_writer());
    // Asks the script library for a rescan once an undo or redo wrote a script back; never
    // waits. None: the library's own watcher finds the change.
    std::function<void()> library_refresh{};
};

}  // namespace kelvanor::application
