#pragma once

// The shared handles of the assistant's change pipeline, one set per
// application service: the lane, the publication tracker and the recovery
// history whose pending-commit slot keeps commits apart.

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
};

}  // namespace kelvanor::application
