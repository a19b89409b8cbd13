/*
 * Sends one telemetry request for an outing to the analysis service, retrying while the answer is
 * busy and stopping once the cancel token is raised. query_outing_telemetry ties the steps
 * together: it waits for a snapshot, builds arguments that name that snapshot, sends the request
 * and unwraps the reply. Failures travel as ApplicationError inside std::expected, but a delivered
 * AnalysisResult can carry an error of its own, so the retry check looks in both places. Waits are
 * sleeps inside the coroutine, cut into short polls so that a cancel is noticed early.
 */
#include "kelvanor-desk-model/math_channels/preview_worker_requests.hpp"

#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"
#include "kelvanor-desk-model/math_channels/preview_result.hpp"

namespace kelvanor::desk {
namespace {

using application::AnalysisResult;
using application::ApplicationError;
using application::ErrorCode;
using application::Json;

std::unexpected<ApplicationError> cancelled() {
    return std::unexpected(ApplicationError::make(ErrorCode::cancelled, preview_cancelled_message));
}

// Drawn once per send, so concurrent previews spread their retries: the random id's 16 bytes as
// one big-endian number, modulo the span (taken byte by byte, so no 128-bit type is needed).
std::uint64_t jitter_seed() {
    std::uint64_t seed = 0;
    // Reducing after each byte leaves the same remainder as reducing the whole number once,
    // because (a * 256 + b) mod n depends on a only through a mod n.
    for (std::uint8_t byte : application::Uuid::random_v4().bytes)
        seed = (seed * 256 + byte) % preview_jitter_span_ms;
    return seed;
}

// Busy can be the failed expected, from preparing or running the job, or the error inside a
// delivered result. Checking just the first would hand a busy reply back without a retry.
bool is_busy(const std::expected<AnalysisResult, ApplicationError>& outcome) {
    if (!outcome)
        return outcome.error().code == ErrorCode::busy;
    return outcome->error && outcome->error->code == ErrorCode::busy;
}

// The reference parameters are used after suspension, so the caller's objects must outlive the
// task. send_preview_request meets this by holding them in its own frame and awaiting at once.
// Sources and job are moved away on use, so each attempt builds them afresh.
application::Task<std::expected<AnalysisResult, ApplicationError>> attempt(
    const PreviewRequest& request, const application::AnalysisService& service,
    const application::JobToken& cancel) {
    if (auto running = application::ensure_job_not_cancelled(cancel); !running)
        co_return std::unexpected(running.error());
    std::vector<std::shared_ptr<const application::SourceSnapshot>> sources;
    for (const auto& outing : request.outings) {
        auto source = application::source_of(*outing);
        if (!source)
            co_return std::unexpected(source.error());
        sources.push_back(std::move(*source));
    }
    auto job = service.prepare_batch(request.request, std::move(sources), nullptr, cancel);
    if (!job)
        co_return std::unexpected(job.error());
    auto outcome = co_await service.run(std::move(*job), application::Uuid::nil());
    if (!outcome)
        co_return std::unexpected(outcome.error());
    co_return **outcome;
}

// False when the cancel token was raised during the wait.
application::Task<bool> wait_watching(std::chrono::milliseconds wait,
                                      const application::JobToken& cancel) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (cancel.cancel_state())
            co_return false;
        co_await application::sleep_for(preview_cancel_poll);
    }
    // The token is read once more because it may have been raised during the last sleep, after the
    // check inside the loop.
    co_return !cancel.cancel_state();
}

}  // namespace

// Only a busy capture is tried again; another error is returned at once. The capture comes before
// the deadline check, so at least one is made unless the token is already raised, and after the
// deadline the caller gets the last busy error.
application::Task<std::expected<application::SnapshotHandle, ApplicationError>>
wait_for_preview_snapshot(std::shared_ptr<application::TelemetrySources> sources,
                          application::Uuid outing, application::JobToken cancel) {
    if (!sources)
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, preview_outing_gone_message));
    const auto deadline = std::chrono::steady_clock::now() + preview_snapshot_wait;
    while (true) {
        if (cancel.cancel_state())
            co_return cancelled();
        auto captured = sources->capture_snapshot(outing, std::nullopt);
        if (captured)
            co_return captured->snapshot;
        if (captured.error().code != ErrorCode::busy ||
            std::chrono::steady_clock::now() >= deadline)
            co_return std::unexpected(std::move(captured.error()));
        co_await application::sleep_for(preview_snapshot_poll);
    }
}

Json preview_source_arguments(const application::CatalogSnapshot& snapshot) {
    Json out = Json::object();
    out["query"] = "prepare";
    out["source"] = snapshot.boundary->source_id.to_string();
    out["snapshot"] = snapshot.snapshot_id.to_string();
    out["through"] = snapshot.boundary->last_ordinal;
    // The key is written even without a revision, with null as its value.
    out["native_revision"] = snapshot.boundary->native_revision
                                 ? Json(*snapshot.boundary->native_revision)
                                 : Json(nullptr);
    out["analysis_context"] = application::analysis_context_for_request(snapshot);
    return out;
}

// The base wait doubles from two seconds: attempts 0, 1 and 2 give 2000, 4000 and 8000 ms, each
// plus a jitter below preview_jitter_span_ms. The attempt must be small and not negative, since it
// is a shift count.
std::uint64_t preview_retry_wait_ms(std::uint64_t seed, int attempt) {
    const std::uint64_t k = static_cast<std::uint64_t>(attempt);
    const std::uint64_t jitter = (seed + preview_jitter_step_ms * k) % preview_jitter_span_ms;
    return (std::uint64_t{2} << k) * 1000 + jitter;
}

application::Task<std::expected<AnalysisResult, ApplicationError>> send_preview_request(
    PreviewRequest request, application::AnalysisService service, application::JobToken cancel) {
    const std::uint64_t seed = jitter_seed();
    for (int k = 0;; ++k) {
        auto outcome = co_await attempt(request, service, cancel);
        // The last attempt returns its outcome even when busy, so no wait follows it: with 3
        // attempts there are at most 2 waits.
        if (!is_busy(outcome) || k + 1 == preview_send_attempts)
            co_return outcome;
        const std::chrono::milliseconds wait(preview_retry_wait_ms(seed, k));
        if (!co_await wait_watching(wait, cancel))
            co_return cancelled();
    }
}

// The error is copied so its message can be cut while the reply stays unchanged. A reply without a
// value becomes JSON null, which callers can't tell from a value that is null.
std::expected<Json, ApplicationError> preview_reply_value(const AnalysisResult& reply) {
    if (reply.error) {
        ApplicationError error = *reply.error;
        error.message = cut_preview_text(error.message);
        return std::unexpected(std::move(error));
    }
    return reply.value.value_or(Json(nullptr));
}

application::Task<std::expected<Json, ApplicationError>> query_outing_telemetry(
    application::AnalysisService service, std::shared_ptr<application::TelemetrySources> sources,
    application::JobToken cancel, application::Uuid outing, Json query) {
    auto snapshot = co_await wait_for_preview_snapshot(std::move(sources), outing, cancel);
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    Json arguments = preview_source_arguments(**snapshot);
    // Keys in the caller's query replace those already set, so a "query" entry there overrides
    // "prepare".
    arguments.update(query);
    // The request carries the same snapshot that its arguments name, so the source opened in
    // attempt matches the ids sent.
    PreviewRequest request{.request = {"telemetry", "", std::move(arguments)},
                           .outings = {*snapshot}};
    auto reply = co_await send_preview_request(std::move(request), std::move(service), cancel);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return preview_reply_value(*reply);
}

}  // namespace kelvanor::desk
