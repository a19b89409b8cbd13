#pragma once

// Telemetry samples of an admitted source saved as export packages: recorded
// rows (the "export" kind) and lap channel pages ("export_lap_channels").

#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "query_support.hpp"

namespace kelvanor::mcp::worker {

application::Outcome export_recorded_channels(
    const AdmittedSource& source, const Uuid& id, const std::optional<Uuid>& snapshot,
    const application::records::worker::ExportKind& request, ExecutionTime deadline);

application::Outcome export_lap_channels(
    const AdmittedSource& source, const Uuid& id, const std::optional<Uuid>& snapshot,
    const application::records::worker::ExportLapChannelsKind& request, ExecutionTime deadline);

}  // namespace kelvanor::mcp::worker
