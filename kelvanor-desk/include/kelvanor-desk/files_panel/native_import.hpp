#pragma once
// A local telemetry file imported through the analysis worker: the worker reads the file (at the
// revision the user inspected, with the user's channel choices), times it against the track and
// writes a native import archive into a staging folder of this program's own; the archive is
// checked against the worker's receipt and read back here into the new outing's file and laps.
// The outings already loaded go to the worker with it, each at the boundary of its published
// snapshot (waited for until it is published) and with its laps named, so that the archive's
// optimal lap across outings is computed over their laps too.
// Nothing loaded changes; the staging folder is removed again on every way out.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/state/background_task.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/native_import/prepared_import_receiver.hpp"
#include "telemetry-lib/track/track.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// One outing already loaded: its source identity, its sealed data and its laps in order.
struct ExistingSource {
    application::Uuid source{};
    telemetry::FileHandle file{};
    std::vector<telemetry::LapPtr> laps{};
};

struct NativeImportRequest {
    std::filesystem::path path{};
    std::string file_revision{};  // as the file's inspection gave it
    application::Json mappings = application::Json::array();
    application::Json time_source_unit = nullptr;
    telemetry::TrackHandle track{};
    bool allow_distant_track = false;
    bool allow_without_track = false;
    // The new outing's source identity.
    application::Uuid source{};
    // The client the worker's job runs for (the nil client is the program itself).
    application::Uuid client{};
    // The loaded outings, in the files panel's order, and the registry that publishes them.
    std::vector<ExistingSource> existing{};
    std::shared_ptr<application::TelemetrySources> sources{};
    // The assistant access gate: its waits and steps end once access is switched off. None for
    // an import the assistant did not ask for.
    std::shared_ptr<const application::Responsiveness> gate{};
    // Cancelled when the caller gives the import up: the worker's job is cancelled with it and
    // no archive is read afterwards.
    application::JobToken job{};
    // The channels the loaded outings offer, as the caller saw them; the import hands them back
    // with the new outing's channels added.
    AvailableExtraChannels channels{};
};

struct PreparedNativeImport {
    application::Uuid source{};
    telemetry::FileHandle file;
    std::vector<telemetry::LapPtr> laps;
    std::optional<telemetry::OptimalLap> optimal;
    // The optimal lap across the loaded outings and the new one, as the archive carries it.
    std::optional<telemetry::OptimalLap> global_optimal;
    // The shortest lap and the best time of each of the track's sectors over the loaded
    // outings' laps and the new outing's.
    std::optional<double> best_lap_time;
    std::vector<std::optional<double>> best_sector_times;
    // The request's channels with every channel of the new outing added.
    AvailableExtraChannels channels;
};

// unavailable "Cannot prepare the import: <reason>".
application::ApplicationError import_failure(std::string_view reason);

// The worker's receipt checked against what was asked; the archive's size and checksum.
struct ImportReceipt {
    std::uint64_t archive_bytes = 0;
    std::uint64_t lap_count = 0;
    std::string archive_sha256;
};
std::expected<ImportReceipt, application::ApplicationError> check_import_receipt(
    const application::Json& receipt, const application::Uuid& source,
    const std::string& file_revision);

application::Task<std::expected<PreparedNativeImport, application::ApplicationError>>
prepare_native_import(application::AnalysisService service, NativeImportRequest request);

using NativeImportOutcome = std::expected<PreparedNativeImport, application::ApplicationError>;

// The new outing of an import, under the request's source identity, with what is computed over it
// and the loaded outings' laps (`existing_laps`) together: the best times over their laps and the
// new ones, and the request's channels with the new outing's added.
PreparedNativeImport finish_native_import(const NativeImportRequest& request,
                                          telemetry::PreparedImport imported,
                                          std::vector<telemetry::LapPtr> existing_laps);

// Runs the import on the application service's loop, for the request's client, as a background
// task whose result is the outcome; none when the program runs no analysis service.
std::optional<BackgroundTask<NativeImportOutcome>> spawn_native_import(kui::App& app,
                                                                       NativeImportRequest request);

}  // namespace kelvanor::desk
