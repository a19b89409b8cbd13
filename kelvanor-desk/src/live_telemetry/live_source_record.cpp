#include "kelvanor-desk/live_telemetry/live_source_record.hpp"

#include <spdlog/spdlog.h>

#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk::live_telemetry {

using application::ApplicationError;
using application::Json;

void LiveSourceRecord::send(const telemetry::TrackHandle& track, bool finished, bool disconnected,
                            std::uint64_t native_revision) {
    Json context = Json::object();
    context["track"] = track ? Json(telemetry::track_to_json_value(*track)) : Json(nullptr);
    context["finished"] = finished;
    context["disconnected"] = disconnected;
    auto computation = [context = std::move(context)]()
        -> application::Task<std::expected<Json, ApplicationError>> { co_return context; };
    if (auto queued = handle_.publish_context(native_revision, std::move(computation)); !queued) {
        spdlog::warn("The state of a live source was not published: {}", queued.error().message);
        handle_.state().context_failed.store(true);
    }
}

}  // namespace kelvanor::desk::live_telemetry
