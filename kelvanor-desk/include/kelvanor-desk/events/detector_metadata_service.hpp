#pragma once
// The process-wide service that resolves pages' detector scripts on the one detector metadata
// thread. A page's preparation job sends it the page's detectors with the script library and
// settings the job started with and the list it prepared last, and waits for the answer: the
// same list object when the detectors resolve as before, a new one otherwise.

#include <memory>
#include <optional>

#include "kelvanor-desk/bridge/detector_metadata_preparation.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "ui-framework/task.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

using DetectorMetadataThread =
    DetectorMetadataPreparation<PreparationInputs, std::optional<PreparedDetector>>;

inline constexpr std::size_t detector_metadata_queue_capacity = 8;

// The app-wide sending end of the service's request queue.
struct DetectorMetadataService {
    std::shared_ptr<DetectorMetadataThread::Requests::Sender> requests;
};

// Installs the queue and starts the thread once; a second call changes nothing. A thread that
// cannot start stops the program.
void start_detector_metadata_service(kui::App& app);

// The prepared list for the inputs, asked of the service; none when there is no service, its
// queue is closed, or it ended without answering.
kui::Task<std::optional<PreparedDetectors>> request_detector_metadata(PreparationInputs inputs,
                                                                      PreparedDetectors previous,
                                                                      kui::App& app);

}  // namespace kelvanor::desk
