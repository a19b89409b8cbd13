/*
 * Prepares a file for import and settles which track its laps are timed against.
 * read_native_import_file loads and checks the file at the expected revision, applies the user's
 * choices and refuses a result without samples. check_distant_track and import_timing_track are
 * separate steps that work on a telemetry file and on a chosen track.
 */
#include "kelvanor-analysis-core/imports/native_import_file.hpp"

#include <utility>

#include "kelvanor-analysis-core/imports/import_choices.hpp"
#include "kelvanor-analysis-core/tracks/outing_distance.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;

// The inspected file with the user's channel choices applied.
std::expected<telemetry::FileHandle, ApplicationError> configured_source(
    const telemetry::TelemetryFile& file, const telemetry::ImportChoices& choices) {
    auto applied = apply_import_choices(file, choices);
    if (!applied) {
        ApplicationError error = std::move(applied.error());
        // apply_import_choices sets "missing" when the configuration is incomplete; only then does
        // the error name the tool that lists the available choices.
        if (error.details.contains("missing")) {
            error.details["choices_tool"] = "imports__inspect_file";
        }
        return std::unexpected(std::move(error));
    }
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*applied));
}

}  // namespace

std::expected<NativeImportFile, ApplicationError> read_native_import_file(
    const std::string& path, const std::string& file_revision,
    const telemetry::ImportChoices& choices, telemetry::ExecutionInstant deadline) {
    // The revision is passed on, so content that differs from what the user inspected is refused
    // before any choice is applied.
    auto inspected = load_inspected_file(path, file_revision, deadline);
    if (!inspected) {
        return std::unexpected(std::move(inspected.error()));
    }
    auto file = configured_source(*inspected->source, choices);
    if (!file) {
        return std::unexpected(std::move(file.error()));
    }
    if ((*file)->sample_count() == 0) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "This file contains no telemetry samples."));
    }
    // The result holds both forms: inspected keeps the file as parsed, along with its open
    // descriptor, and file is the configured copy.
    return NativeImportFile{.inspected = std::move(*inspected), .file = std::move(*file)};
}

std::expected<void, ApplicationError> check_distant_track(const telemetry::TelemetryFile& file,
                                                          const telemetry::Track& track,
                                                          bool allow_distant_track) {
    const auto distance = far_distance(file, track);
    // No distance means there is nothing to refuse. A reported distance is let through only with
    // the caller's explicit consent.
    if (!distance || allow_distant_track) {
        return {};
    }
    ApplicationError refusal = ApplicationError::make(
        ErrorCode::invalid_arguments,
        "The file is far from the selected track. Choose the matching track or explicitly keep "
        "the current one.");
    refusal.details["status"] = "requires_track_choice";
    refusal.details["distance_meters"] = *distance;
    return std::unexpected(std::move(refusal));
}

// Swaps the chosen track for an equal one already held by an existing lap, so that new laps share
// that object rather than a second copy. The comparison is by value, laps without a track are
// skipped, the first match wins, and a null choice is returned as it is.
telemetry::TrackHandle import_timing_track(telemetry::TrackHandle chosen,
                                           const std::vector<telemetry::LapPtr>& existing) {
    if (chosen == nullptr) {
        return chosen;
    }
    for (const telemetry::LapPtr& lap : existing) {
        const telemetry::TrackHandle held = lap->track();
        if (held != nullptr && *held == *chosen) {
            return held;
        }
    }
    return chosen;
}

}  // namespace kelvanor::analysis
