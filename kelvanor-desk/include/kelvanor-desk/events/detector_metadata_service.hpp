#pragma once
// The process's one thread that resolves and reads the scripts of pages' event detectors. It is
// started once with the application bridge; every page's preparation job asks it for the
// prepared list of its detectors, and it answers with the very list the job carried when no
// entry changed, so an unchanged library keeps the page's detector results.

#include <memory>
#include <optional>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/events/detector_metadata_preparation.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

// One detector with what its script is resolved against.
struct DetectorSource {
    application::records::script_settings::SavedDetector detector{};
    LibraryScripts library{};
    std::shared_ptr<const telemetry::scripting::ScriptSettings> settings{};
};

using DetectorMetadataService = DetectorMetadataPreparation<PreparedDetector, DetectorSource>;

// How many requests may wait for the thread before a sender waits in turn.
inline constexpr std::size_t detector_metadata_queue_capacity = 8;

// The detector's script resolved against the library's current copy and the settings; none when
// it cannot be resolved or read (its card shows why).
std::shared_ptr<const PreparedDetector> prepare_detector(const DetectorSource& source);

// Installs the process's request queue and starts its thread; a second call changes nothing.
void start_detector_metadata_service();

// The prepared list of the configuration's detectors, `previous` itself when nothing changed.
// None when the service is not running or ended without an answer. Sends and then waits for the
// answer: it is called off the UI thread.
std::optional<PreparedDetectors> request_detector_metadata(
    const application::records::workspace_document::PageEventConfig& configuration,
    const LibraryScripts& library,
    const std::shared_ptr<const telemetry::scripting::ScriptSettings>& settings,
    const PreparedDetectors& previous);

}  // namespace kelvanor::desk
