#include "kelvanor-desk/bridge/outing_sources.hpp"

#include <map>
#include <optional>

#include <spdlog/spdlog.h>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/state/track_state.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::Json;
using application::SourceHandle;
using application::Task;

struct PublishedOuting {
    SourceHandle handle;
    std::uint64_t native_revision = 0;
    std::optional<std::uint64_t> track_generation{};
};

struct OutingSources {
    std::shared_ptr<application::TelemetrySources> sources;
    std::shared_ptr<std::map<kui::EntityId, PublishedOuting>> published =
        std::make_shared<std::map<kui::EntityId, PublishedOuting>>();
};

// The worker re-detects the laps against the track of the context; without one it uses the
// file's own finish point, as the window does.
Json analysis_context(const kui::App& app) {
    Json context = Json::object();
    const auto* global = app.try_global<GlobalTrack>();
    context["track"] = global && global->track && global->track->track
                           ? Json(telemetry::track_to_json_value(*global->track->track))
                           : Json(nullptr);
    context["finished"] = true;
    context["lap_catalog"] = Json{{"version", 1}};
    return context;
}

std::uint64_t track_generation(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    return global ? global->generation : 0;
}

void publish_context(PublishedOuting& outing, const kui::App& app) {
    const std::uint64_t generation = track_generation(app);
    if (outing.track_generation == generation) {
        return;
    }
    auto computation =
        [context = analysis_context(app)]() -> Task<std::expected<Json, ApplicationError>> {
        co_return context;
    };
    if (auto queued = outing.handle.publish_context(outing.native_revision, computation); !queued) {
        spdlog::warn("The analysis context of an outing was not published: {}",
                     queued.error().message);
        return;
    }
    outing.track_generation = generation;
}

std::optional<PublishedOuting> publish_outing(application::TelemetrySources& sources,
                                              const LoadedOuting& outing) {
    auto parts =
        application::describe_loaded_recording(outing.source, *outing.telemetry, outing.name);
    if (!parts) {
        spdlog::warn("Outing {} is not offered to the assistant: {}", outing.name,
                     parts.error().message);
        return std::nullopt;
    }
    const std::uint64_t revision = parts->metadata["revision"].get<std::uint64_t>();
    auto handle = sources.publish_recorded_source(outing.source, std::move(parts->metadata),
                                                  std::move(parts->recording));
    if (!handle) {
        spdlog::warn("Outing {} is not offered to the assistant: {}", outing.name,
                     handle.error().message);
        return std::nullopt;
    }
    handle->state().mark_published();
    return PublishedOuting{.handle = std::move(*handle), .native_revision = revision};
}

}  // namespace

void sync_outing_sources(kui::App& app) {
    auto* state = app.try_global<OutingSources>();
    auto panel = files_panel(app);
    if (state == nullptr || !state->sources || !panel) {
        return;
    }
    auto& published = *state->published;
    std::map<kui::EntityId, PublishedOuting> kept;
    for (const auto& entity : panel->read(app).outings) {
        const LoadedOuting& outing = entity.read(app);
        if (!outing.telemetry || outing.closing) {
            continue;
        }
        auto found = published.find(entity.id());
        std::optional<PublishedOuting> current;
        if (found != published.end()) {
            current = std::move(found->second);
            published.erase(found);
        } else {
            current = publish_outing(*state->sources, outing);
        }
        if (current) {
            publish_context(*current, app);
            kept.emplace(entity.id(), std::move(*current));
        }
    }
    // What is left has left the panel: dropping its handle closes the source.
    published = std::move(kept);
}

void stop_publishing_outings(kui::App& app) {
    if (app.has_global<OutingSources>()) {
        auto& state = app.global_mut<OutingSources>();
        state.published->clear();
        state.sources.reset();
    }
}

void publish_loaded_outings(kui::App& app, std::shared_ptr<application::TelemetrySources> sources) {
    if (app.has_global<OutingSources>()) {
        return;
    }
    app.set_global(OutingSources{.sources = std::move(sources)});
    if (auto panel = files_panel(app)) {
        app.observe(*panel,
                    [](const kui::Entity<FilesPanel>&, kui::App& app) { sync_outing_sources(app); })
            .detach();
    }
    sync_outing_sources(app);
}

}  // namespace kelvanor::desk
