#pragma once
// How every query of the script preview reaches the analysis worker: wait until the outing has a
// published snapshot, name that snapshot in the arguments, send the request (retried a bounded
// number of times while the worker is busy) and turn the reply into a value or a failure fit for
// display. All of it runs on the analysis service's loop, never on the UI thread; the preview's
// cancel token ends every wait early.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::desk {

inline constexpr const char* preview_cancelled_message = "Preview cancelled.";
inline constexpr const char* preview_outing_gone_message = "The outing is no longer available.";
inline constexpr std::chrono::seconds preview_snapshot_wait{60};
inline constexpr std::chrono::milliseconds preview_snapshot_poll{500};
inline constexpr int preview_send_attempts = 4;
inline constexpr std::chrono::milliseconds preview_cancel_poll{100};
inline constexpr std::uint64_t preview_jitter_span_ms = 751;
inline constexpr std::uint64_t preview_jitter_step_ms = 251;

struct PreviewRequest {
    application::WorkerRequest request;  // its second text stays empty
    std::vector<application::SnapshotHandle> outings;
};

// Polls the registry until the outing has a snapshot; `busy` answers are retried every 500 ms for
// up to 60 s, any other failure is the answer. Without a registry: unavailable at once.
application::Task<std::expected<application::SnapshotHandle, application::ApplicationError>>
wait_for_preview_snapshot(std::shared_ptr<application::TelemetrySources> sources,
                          application::Uuid outing, application::JobToken cancel);

// {"query": "prepare", "source", "snapshot", "through", "native_revision", "analysis_context"}.
application::Json preview_source_arguments(const application::CatalogSnapshot& snapshot);

// The wait before attempt k + 1, in milliseconds: 2 << k seconds plus that attempt's jitter.
std::uint64_t preview_retry_wait_ms(std::uint64_t seed, int attempt);

// The reply of one request; a `busy` answer (of the service or inside the reply) is tried again
// up to four attempts in all, and the fourth busy answer is returned as it is.
application::Task<std::expected<application::AnalysisResult, application::ApplicationError>>
send_preview_request(PreviewRequest request, application::AnalysisService service,
                     application::JobToken cancel);

// The reply's value (null when it has none), or its error with the message cut for display.
std::expected<application::Json, application::ApplicationError> preview_reply_value(
    const application::AnalysisResult& reply);

// One telemetry query over the outing's published snapshot: the members of `query` ("query"
// among them) go over the snapshot's arguments; the answer is the reply's value.
application::Task<std::expected<application::Json, application::ApplicationError>>
query_outing_telemetry(application::AnalysisService service,
                       std::shared_ptr<application::TelemetrySources> sources,
                       application::JobToken cancel, application::Uuid outing,
                       application::Json query);

}  // namespace kelvanor::desk
