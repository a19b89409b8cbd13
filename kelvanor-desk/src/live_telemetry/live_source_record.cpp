/*
 * Publishes a live source's track and end flags as a JSON context, computed later from a queued
 * task.
 */
#include "kelvanor-desk/live_telemetry/live_source_record.hpp"

#include <spdlog/spdlog.h>

#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk::live_telemetry {

using application::ApplicationError;
using application::Json;

// A source without a track publishes null, while a track that was set but has since been released
// is an error, so the loss is not mistaken for having no track.
std::expected<Json, ApplicationError> LiveAnalysisContext::value() const {
    Json context = Json::object();
    context["track"] = nullptr;
    if (track) {
        const auto held = track->lock();
        if (!held)
            return std::unexpected(ApplicationError::make(
                application::ErrorCode::unavailable,
                "The selected track changed before its analysis context could be published."));
        context["track"] = Json(telemetry::track_to_json_value(*held));
    }
    context["finished"] = finished;
    context["disconnected"] = disconnected;
    return context;
}

void LiveSourceRecord::send(const telemetry::TrackHandle& track, bool finished, bool disconnected,
                            std::uint64_t native_revision) {
    LiveAnalysisContext context{.finished = finished, .disconnected = disconnected};
    if (track)
        context.track = track;
    auto computation =
        [context =
             std::move(context)]() -> application::Task<std::expected<Json, ApplicationError>> {
        auto value = context.value();
        if (!value)
            spdlog::warn("The state of a live source was not published: {}", value.error().message);
        co_return value;
    };
    // Only a refusal to queue sets context_failed here. A failure inside the computation is logged
    // there and returned as the task's result.
    if (auto queued = handle_.publish_context(native_revision, std::move(computation)); !queued) {
        spdlog::warn("The state of a live source was not published: {}", queued.error().message);
        handle_.state().context_failed.store(true);
    }
}

}  // namespace kelvanor::desk::live_telemetry
