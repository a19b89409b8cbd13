/*
 * Waits in a coroutine until a snapshot of a telemetry source can be captured, and builds the JSON
 * that refers to one. Each round asks check_publication_wait whether to go on, then tries a
 * capture, and sleeps before the next round if the source is not ready. Other capture errors end
 * the wait at once.
 */
#include "kelvanor-desk/files_panel/publication_wait.hpp"

namespace kelvanor::desk {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

Json source_context_json(const SourceContext& context) {
    Json out = Json::object();
    out["revision"] = context.revision;
    out["native_revision"] = context.native_revision;
    out["value"] = context.value;
    return out;
}

// The order decides which refusal is reported: a cancelled job returns its own error even after
// the deadline. A null gate skips the access check, and a time equal to the deadline is already
// too late.
std::expected<void, ApplicationError> check_publication_wait(
    const PublicationWait& wait, std::chrono::steady_clock::time_point now) {
    if (auto running = application::ensure_job_not_cancelled(wait.job); !running)
        return running;
    if (wait.gate != nullptr && !wait.gate->assistant_admitted())
        return std::unexpected(
            ApplicationError::make(ErrorCode::disabled, "Assistant access was disabled."));
    if (now >= wait.deadline)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, publication_wait_timeout_message, application::ipc_retry_after_ms));
    return {};
}

application::Task<std::expected<application::SnapshotHandle, ApplicationError>>
wait_for_source_publication(std::shared_ptr<application::TelemetrySources> sources,
                            application::Uuid source, PublicationWait wait,
                            std::chrono::milliseconds poll, std::string prefix) {
    while (true) {
        // Checked ahead of the capture, so a wait that starts past its deadline fails even if a
        // snapshot is ready.
        if (auto go_on = check_publication_wait(wait, std::chrono::steady_clock::now()); !go_on)
            co_return std::unexpected(std::move(go_on.error()));
        if (!sources)
            co_return std::unexpected(ApplicationError::make(
                ErrorCode::unavailable, prefix + "source publication is unavailable"));
        auto captured = sources->capture_snapshot(source, std::nullopt);
        if (captured)
            co_return captured->snapshot;
        // A source not found is waited for like a busy one, so an unknown source ends in the
        // timeout error, not in not_found.
        const ErrorCode code = captured.error().code;
        if (code != ErrorCode::busy && code != ErrorCode::not_found)
            co_return std::unexpected(std::move(captured.error()));
        // The pause is not shortened to fit the deadline: with a 100 ms poll and 250 ms left,
        // captures are tried at about 0, 100 and 200 ms, and the refusal comes at about 300 ms.
        co_await application::sleep_for(poll);
    }
}

Json boundary_reference(const application::Uuid& source, const application::Uuid& snapshot,
                        std::uint64_t through, std::optional<std::uint64_t> native_revision,
                        const std::optional<SourceContext>& context) {
    Json out = Json::object();
    out["source"] = source.to_string();
    out["snapshot"] = snapshot.to_string();
    out["through"] = through;
    // An absent revision or context is written as null, so the key is there either way.
    out["native_revision"] = native_revision ? Json(*native_revision) : Json(nullptr);
    out["analysis_context"] = context ? source_context_json(*context) : Json(nullptr);
    out["query"] = "prepare";
    return out;
}

}  // namespace kelvanor::desk
