#pragma once

// Telemetry samples of an admitted source saved as export packages: recorded
// rows (the "export" kind) and lap channel pages ("export_lap_channels").

#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "query_support.hpp"
#include "telemetry-lib/recorded/raw_page_receiver.hpp"

namespace kelvanor::worker {

// The version every export package names as its producer.
inline constexpr std::string_view application_version = "0.1.0";

// The steady-clock instant at which the execution deadline falls, read now.
std::chrono::steady_clock::time_point wall_deadline(ExecutionTime deadline);

application::Outcome export_recorded_channels(
    const AdmittedSource& source, const Uuid& id, const std::optional<Uuid>& snapshot,
    const application::records::worker::ExportKind& request, ExecutionTime deadline);

// The recorded rows of a raw page decoded from a recorded package, saved
// with the package's provenance; the same bounds as a held source's export.
application::Outcome export_recorded_page(const QueryMetadata& metadata,
                                          const telemetry::AklnStreamHeader& stream,
                                          telemetry::RawPage page,
                                          const application::records::worker::ExportKind& request,
                                          ExecutionTime deadline);

// Where an export package goes: its path, the staging path beside it and
// the content format.
struct ExportTarget {
    std::string destination{};
    std::string temporary{};
    std::string format{};
    static const application::RecordSpec<ExportTarget>& spec();
};

// A lap channel page (made with the export flag) saved with its provenance,
// the query object that made it and, against another outing, the reference.
application::Outcome export_lap_channel_samples(const AdmittedSource& source, const Uuid& id,
                                                const std::optional<Uuid>& snapshot,
                                                const ExportTarget& target, const Json& query,
                                                const Json& result,
                                                const std::optional<Json>& reference_context,
                                                ExecutionTime deadline);

application::Outcome export_lap_channels(
    const AdmittedSource& source, const Uuid& id, const std::optional<Uuid>& snapshot,
    const application::records::worker::ExportLapChannelsKind& request, ExecutionTime deadline);

// An optimal result whose `samples` page was made with the export flag, saved
// with the result (its samples cut to their description) as the manifest.
application::Outcome export_optimal_samples(Json result, const ExportTarget& target,
                                            ExecutionTime deadline);

}  // namespace kelvanor::worker
