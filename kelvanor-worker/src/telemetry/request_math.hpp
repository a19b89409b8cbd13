#pragma once

// Request math channels: up to eight scripts evaluated over one admitted
// outing for one request, their values added to a copy of its telemetry as
// extra channels. The last overlay of every source is kept while the
// definitions and the source's boundary, revisions and track do not change.

#include <memory>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/worker/request_math_channel.hpp"
#include "query_support.hpp"

namespace kelvanor::worker {

inline constexpr std::size_t max_request_math_channels = 8;

// None for an empty list; else the source's overlay, from the cache when its
// key is unchanged.
std::expected<std::shared_ptr<const MathOverlay>, application::ApplicationError>
prepare_request_math(WorkerTelemetryState& state, const Uuid& id,
                     const std::vector<application::records::worker::MathSpec>& math,
                     ExecutionTime deadline);

}  // namespace kelvanor::worker
