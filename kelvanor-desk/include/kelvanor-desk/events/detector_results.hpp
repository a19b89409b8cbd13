#pragma once
// What a page's event detectors produced: one result per (outing, detector), kept in key order
// (outing identity as an unsigned number, then the detector id in its byte order). A result holds
// the events of its last stored run, or the text of the error that run ended with, and what the
// run was started with, so that the preparation can tell when it must run again.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::telemetry::scripting {
class ScriptWorker;
}

namespace kelvanor::desk {

struct DetectorResultKey {
    std::uint64_t outing = 0;
    application::Uuid detector{};
    friend auto operator<=>(const DetectorResultKey&, const DetectorResultKey&) = default;
};

// Whether the outing's data was complete when the stored run started; must_run until a run is
// stored.
enum class RunMark : std::uint8_t { must_run, finished, not_finished };

// The events one run produced, shared with the sources that list them, and the script worker
// that produced them, continued by the next run of a growing outing.
struct DetectorOutput {
    telemetry::TelemetryEvents events{};
    std::shared_ptr<telemetry::scripting::ScriptWorker> worker{};
};

struct DetectorResult {
    kui::WeakEntity<LoadedOuting> outing;
    std::shared_ptr<const DetectorOutput> output{};
    std::optional<std::string> error{};
    std::vector<double> lap_inputs{};
    double shift = 0.0;
    std::uint64_t sample_count = 0;
    RunMark run_mark = RunMark::must_run;
    bool running = false;
    // Advanced by every stored run.
    std::uint64_t revision = 0;
    // The events state's generation when the result was made: a replaced map starts its
    // revisions again, and the sources' keys must still differ.
    std::uint64_t generation = 0;
};

using DetectorResults = std::map<DetectorResultKey, DetectorResult>;
// The list a page's events state holds and hands to its preparation job. An invalidation puts a
// new empty list in its place: a job still holding the old one tells by that that its work is no
// longer wanted, and the old list is freed once the job lets go of it.
using DetectorResultsHandle = std::shared_ptr<DetectorResults>;

// The distinct errors the results of this detector hold, sorted byte-wise.
std::vector<std::string> detector_run_errors(const DetectorResults& results,
                                             const application::Uuid& detector);

// Lap inputs and shift compare equal element by element; NaN never equals anything.
bool same_run_inputs(const std::vector<double>& lap_inputs, double shift,
                     const DetectorResult& result);

}  // namespace kelvanor::desk
