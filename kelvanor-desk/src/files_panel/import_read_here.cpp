#include "kelvanor-desk/files_panel/import_read_here.hpp"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-desk/files_panel/publication_wait.hpp"
#include "kelvanor-desk/files_panel/worker_file_read.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

constexpr const char* distant_track_message =
    "The file is far from the selected track. Choose the matching track or explicitly keep the "
    "current one.";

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

// The file read here, as the worker's import would have brought it.
NativeImportOutcome imported_here(const NativeImportRequest& request, ReadTelemetryResult read) {
    // An import given up, or one whose assistant lost access meanwhile, brings nothing.
    const PublicationWait wanted{.deadline = std::chrono::steady_clock::time_point::max(),
                                 .gate = request.gate.get(),
                                 .job = request.job};
    if (auto go_on = check_publication_wait(wanted, std::chrono::steady_clock::now()); !go_on)
        return std::unexpected(std::move(go_on.error()));
    if (!read)
        return std::unexpected(ApplicationError::invalid_arguments(read.error()));
    if (read->far_from_track && !request.allow_distant_track) {
        ApplicationError refusal =
            ApplicationError::make(ErrorCode::invalid_arguments, distant_track_message);
        refusal.details["status"] = "requires_track_choice";
        return std::unexpected(std::move(refusal));
    }
    std::vector<telemetry::LapPtr> existing;
    for (const ExistingSource& source : request.existing)
        existing.insert(existing.end(), source.laps.begin(), source.laps.end());
    std::vector<telemetry::LapPtr> every_lap = existing;
    every_lap.insert(every_lap.end(), read->laps.begin(), read->laps.end());
    telemetry::PreparedImport imported{
        .laps = std::move(read->laps),
        .optimal = {},
        .global_optimal = {telemetry::OptimalLap::from_laps(every_lap)},
        .file = std::move(read->file)};
    if (read->optimal && *read->optimal)
        imported.optimal.lap = **read->optimal;
    return finish_native_import(request, std::move(imported), std::move(existing));
}

}  // namespace

BackgroundTask<NativeImportOutcome> spawn_import_here(kui::App& app, NativeImportRequest request) {
    auto shared = std::make_shared<const NativeImportRequest>(std::move(request));
    return BackgroundTask<NativeImportOutcome>::spawn_elsewhere(
        app.background(),
        [&app, &shared](application::JobToken, BackgroundDelivery<NativeImportOutcome> deliver) {
            auto choices = import_choices(*shared);
            if (!choices)
                return deliver(std::unexpected(std::move(choices.error())));
            read_telemetry_file_here(
                app, shared->path, shared->file_revision, std::move(*choices),
                [&app, shared, deliver](ReadTelemetryResult read) {
                    // What is computed over every outing's laps is computed on the pool.
                    app.background().run(
                        [shared, deliver,
                         read = std::make_shared<ReadTelemetryResult>(std::move(read))] {
                            deliver(imported_here(*shared, std::move(*read)));
                        });
                });
        });
}

}  // namespace kelvanor::desk
