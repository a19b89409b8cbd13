#pragma once
// The cloud's live devices of one organization, listed for a connect off the UI thread by the
// analysis worker, with the access token the window's sign-in publishes for the worker's cloud
// calls: the window itself never lists them for the assistant.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/live_telemetry/cancellation_token.hpp"

namespace kelvanor::desk {
class CloudSession;
}

namespace kelvanor::desk::live_telemetry {

// The reply value {"authorization_generation", "result": a page {items, nextCursor}}, nothing for
// a reply without a value, or the refusal: the authorization's, a sign-in other than
// `expected_generation` (a revision conflict), the worker's, or the cancellation.
using LiveDiscovery =
    std::function<std::expected<std::optional<application::Json>, application::ApplicationError>(
        const std::string& organization, std::uint64_t expected_generation,
        const CancellationToken& cancelled)>;

// Lists through the worker behind `link`, with the tokens `session` publishes for it.
LiveDiscovery worker_live_discovery(AnalysisLink link, std::shared_ptr<CloudSession> session);

}  // namespace kelvanor::desk::live_telemetry
