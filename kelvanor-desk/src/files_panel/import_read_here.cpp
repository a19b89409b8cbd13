#include "kelvanor-desk/files_panel/import_read_here.hpp"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "kelvanor-analysis-core/imports/native_import_file.hpp"
#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/responsiveness/running_work.hpp"
#include "kelvanor-desk/files_panel/publication_wait.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::Json;

// The file is read here with no execution slice: the window reads files of any length itself.
constexpr telemetry::ExecutionInstant no_slice = telemetry::ExecutionInstant::max();

// The caller's channel choices as the worker would apply them.
std::expected<telemetry::ImportChoices, ApplicationError> import_choices(
    const NativeImportRequest& request) {
    namespace records = application::records;
    auto mappings = application::decode_operation_arguments<
        application::kinds::List<application::Record<records::channels::Mapping>>>(
        Json(request.mappings));
    if (!mappings)
        return std::unexpected(std::move(mappings.error()));
    auto time_unit = application::decode_operation_arguments<
        application::kinds::Optional<records::units::TimeUnit>>(Json(request.time_source_unit));
    if (!time_unit)
        return std::unexpected(std::move(time_unit.error()));
    return records::channels::import_choices(*mappings, *time_unit);
}

// An import given up, or one whose assistant lost access meanwhile, brings nothing.
std::expected<void, ApplicationError> still_wanted(const NativeImportRequest& request) {
    const PublicationWait wanted{.deadline = std::chrono::steady_clock::time_point::max(),
                                 .gate = request.gate.get(),
                                 .job = request.job};
    return check_publication_wait(wanted, std::chrono::steady_clock::now());
}

// The laps of the file timed against the track as the worker times them: against the track
// the caller chose to keep also when the file lies far from it.
telemetry::PreparedImport timed_here(telemetry::FileHandle file,
                                     const telemetry::TrackHandle& track,
                                     const std::vector<telemetry::LapPtr>& existing) {
    telemetry::PreparedImport imported{.laps = {}, .optimal = {}, .global_optimal = {}, .file = {}};
    for (auto& lap :
         telemetry::whole_file_laps(file, analysis::import_timing_track(track, existing)))
        imported.laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    std::vector<telemetry::LapPtr> every_lap = existing;
    every_lap.insert(every_lap.end(), imported.laps.begin(), imported.laps.end());
    imported.optimal.lap = telemetry::OptimalLap::from_laps(imported.laps);
    imported.global_optimal.lap = telemetry::OptimalLap::from_laps(every_lap);
    imported.file = std::move(file);
    return imported;
}

// The file read with the caller's choices and held to the track, with the worker's refusals.
std::expected<analysis::NativeImportFile, ApplicationError> checked_here(
    const NativeImportRequest& request) {
    auto choices = import_choices(request);
    if (!choices)
        return std::unexpected(std::move(choices.error()));
    auto read = analysis::read_native_import_file(request.path.string(), request.file_revision,
                                                  *choices, no_slice);
    if (!read)
        return read;
    if (auto near =
            analysis::check_distant_track(*read->file, *request.track, request.allow_distant_track);
        !near)
        return std::unexpected(std::move(near.error()));
    return read;
}

// The file read, checked and timed here as the worker's import reads, checks and times it.
NativeImportOutcome imported_here(const NativeImportRequest& request) {
    const application::RunningWork running(request.gate.get());
    auto read = checked_here(request);
    // As on the worker's road, an import given up says so before anything the file answered.
    if (auto wanted = still_wanted(request); !wanted)
        return std::unexpected(std::move(wanted.error()));
    if (!read)
        return std::unexpected(std::move(read.error()));
    std::vector<telemetry::LapPtr> existing;
    for (const ExistingSource& source : request.existing)
        existing.insert(existing.end(), source.laps.begin(), source.laps.end());
    telemetry::PreparedImport imported = timed_here(std::move(read->file), request.track, existing);
    return finish_native_import(request, std::move(imported), std::move(existing));
}

}  // namespace

BackgroundTask<NativeImportOutcome> spawn_import_here(kui::App& app, NativeImportRequest request) {
    auto shared = std::make_shared<const NativeImportRequest>(std::move(request));
    return BackgroundTask<NativeImportOutcome>::spawn(
        app.background(),
        [shared](application::JobToken) { return [shared] { return imported_here(*shared); }; });
}

}  // namespace kelvanor::desk
