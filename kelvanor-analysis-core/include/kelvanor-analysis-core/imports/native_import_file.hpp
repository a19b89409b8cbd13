#pragma once

// The file of a native import prepared up to the timing of its laps: read at the revision the
// caller inspected, with the caller's channel choices applied, and held to the track it is to be
// timed against. The analysis worker prepares every import this way, and so does the desktop
// program for an import under a track the worker does not time against (more outline points
// than its analysis takes), so that a file is refused in the same words on either road.

#include <expected>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/imports/opened_import_file.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::analysis {

struct NativeImportFile {
    InspectedFile inspected;
    telemetry::FileHandle file;  // the inspected file with the choices applied
};

// The refusals of load_inspected_file; then those of the choices (apply_import_choices), where
// one that names missing choices also names the tool that lists what there is to choose from
// ("choices_tool": "imports__inspect_file"); then invalid_arguments "This file contains no
// telemetry samples.".
std::expected<NativeImportFile, application::ApplicationError> read_native_import_file(
    const std::string& path, const std::string& file_revision,
    const telemetry::ImportChoices& choices, telemetry::ExecutionInstant deadline);

// A file recorded far from the track (far_distance) is timed against it only when the caller
// keeps the track; otherwise invalid_arguments "The file is far from the selected track. Choose
// the matching track or explicitly keep the current one." with the details status
// "requires_track_choice" and distance_meters.
std::expected<void, application::ApplicationError> check_distant_track(
    const telemetry::TelemetryFile& file, const telemetry::Track& track, bool allow_distant_track);

// The track the new laps are timed against: the loaded outings' own handle when it holds the
// chosen definition, since the optimal lap across outings joins only laps of one track handle.
telemetry::TrackHandle import_timing_track(telemetry::TrackHandle chosen,
                                           const std::vector<telemetry::LapPtr>& existing);

}  // namespace kelvanor::analysis
