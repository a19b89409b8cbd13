#include "kelvanor-desk/bridge/outing_sources.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include <spdlog/spdlog.h>

#include "kelvanor-desk-model/state/input_under_way.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"
#include "kelvanor-desk/live_telemetry/live_archive.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/clock.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::Json;
using application::SourceHandle;
using application::Task;

// What one publication of an outing stands for. An outing whose data or download origin change,
// or whose laps are detected again for another track, is published anew.
struct PublishedData {
    telemetry::FileHandle file{};
    // The download the publication carries (null for local data).
    Json download = nullptr;
    // The track generation current when the publication started.
    std::uint64_t track_generation = 0;

    bool operator==(const PublishedData&) const = default;
};

struct PublishedOuting {
    SourceHandle handle;
    std::uint64_t native_revision = 0;
    // Each publication of the outing counts one up; a later one replaces the earlier.
    std::uint64_t generation = 0;
    PublishedData data{};
    // The analysis context published last: the track and laps the worker times laps with.
    std::optional<std::uint64_t> context_track_generation{};
    std::vector<kui::EntityId> lap_ids{};
};

// A publication that has to wait (the UI thread has no room for its step now, or the catalog is
// busy) is tried again every 100 ms, until 60 s after it started: both waits share one minute.
constexpr std::chrono::milliseconds retry_pause{100};
constexpr std::chrono::seconds retry_time{60};

// The instant a publication stops being tried, with the data it publishes: an outing given
// other data meanwhile starts another publication, with a minute of its own.
struct PublicationDeadline {
    kui::Instant until{};
    PublishedData data{};
};

// The outings whose publication has started and not ended, each with its deadline, and
// whether the next try is set.
struct PublicationRetry {
    std::map<kui::EntityId, PublicationDeadline> waiting_until{};
    bool scheduled = false;
};

// What a publication takes of the outing in its step on the UI thread: shared handles only, so
// the catalog is built, converted and registered away from it.
struct CapturedOuting {
    application::Uuid source{};
    // Local data say so with a null download, so a reader never has to tell absent from none.
    PublishedData data{};
    std::uint64_t generation = 0;
};

// A publication registering on the background executor: what it took of the outing, which a
// registration found busy tries again with, and the number that tells its answer from a later
// publication's.
struct PublicationUnderWay {
    std::uint64_t number = 0;
    CapturedOuting captured{};
};

struct PublicationsUnderWay {
    std::map<kui::EntityId, PublicationUnderWay> outings{};
    std::uint64_t started = 0;
};

struct OutingSources {
    std::shared_ptr<application::TelemetrySources> sources;
    std::shared_ptr<std::map<kui::EntityId, PublishedOuting>> published =
        std::make_shared<std::map<kui::EntityId, PublishedOuting>>();
    std::shared_ptr<PublicationRetry> retry = std::make_shared<PublicationRetry>();
    std::shared_ptr<PublicationsUnderWay> under_way = std::make_shared<PublicationsUnderWay>();
};

telemetry::TrackHandle current_track(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    return global && global->track ? global->track->track : telemetry::TrackHandle{};
}

// The outing's laps as the catalog lists them, with the identities the worker gives them.
std::vector<CatalogLap> catalog_laps(const kui::App& app, const LoadedOuting& outing,
                                     const telemetry::TrackHandle& track) {
    std::vector<CatalogLap> laps;
    for (const auto& entity : outing.laps) {
        const auto& data = entity.read(app).lap;
        if (!data || !*data)
            continue;
        laps.push_back(
            {.lap = *data,
             .id = catalog_lap_identity(outing.source, *outing.telemetry, track, **data)});
    }
    return laps;
}

// The laps the outing shows now, so a re-detection republishes the catalog.
std::vector<kui::EntityId> lap_ids(const LoadedOuting& outing) {
    std::vector<kui::EntityId> ids;
    for (const auto& lap : outing.laps)
        ids.push_back(lap.id());
    return ids;
}

std::uint64_t track_generation(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    return global ? global->generation : 0;
}

// The worker re-detects the laps against the track of the context; without one it uses the
// file's own finish point, as the window does. The lap catalog is built off the UI thread.
void publish_context(PublishedOuting& published, const LoadedOuting& outing, const kui::App& app) {
    const std::uint64_t generation = track_generation(app);
    if (published.context_track_generation == generation && published.lap_ids == lap_ids(outing)) {
        return;
    }
    auto track = current_track(app);
    auto computation =
        [track, source = outing.source, file = *outing.telemetry,
         laps = catalog_laps(app, outing, track)]() -> Task<std::expected<Json, ApplicationError>> {
        co_return recorded_outing_state(track, build_lap_catalog(source, file, track, laps));
    };
    if (auto queued = published.handle.publish_context(published.native_revision, computation);
        !queued) {
        spdlog::warn("The analysis context of an outing was not published: {}",
                     queued.error().message);
        return;
    }
    published.context_track_generation = generation;
    published.lap_ids = lap_ids(outing);
}

std::shared_ptr<spdlog::logger> publication_log() {
    return telemetry::module_logger("kelvanor_desk::files_panel::recorded_publication");
}

std::expected<PublishedOuting, ApplicationError> publish_outing(
    application::TelemetrySources& sources, const CapturedOuting& outing) {
    auto parts = application::describe_loaded_recording(outing.source, *outing.data.file);
    if (!parts)
        return std::unexpected(std::move(parts.error()));
    const std::uint64_t revision = parts->metadata["revision"].get<std::uint64_t>();
    parts->metadata["publication_generation"] = outing.generation;
    parts->metadata["download"] = outing.data.download;
    auto handle = sources.publish_recorded_source(outing.source, std::move(parts->metadata),
                                                  std::move(parts->recording));
    if (!handle)
        return std::unexpected(std::move(handle.error()));
    handle->state().mark_published();
    return PublishedOuting{.handle = std::move(*handle),
                           .native_revision = revision,
                           .generation = outing.generation,
                           .data = outing.data};
}

bool is_busy(const ApplicationError& error) {
    return error.code == application::ErrorCode::busy;
}

// The deadline of the outing's publication of this data: the one set when it started, or, for a
// publication starting now, 60 s from now. It is kept in `still_waiting`.
kui::Instant publication_deadline(const PublicationRetry& retry, kui::EntityId id,
                                  const PublishedData& data, kui::Instant now,
                                  std::map<kui::EntityId, PublicationDeadline>& still_waiting) {
    const auto found = retry.waiting_until.find(id);
    const bool started_before = found != retry.waiting_until.end() && found->second.data == data;
    PublicationDeadline deadline{.until = started_before ? found->second.until : now + retry_time,
                                 .data = data};
    return still_waiting.insert_or_assign(id, std::move(deadline)).first->second.until;
}

std::shared_ptr<application::Responsiveness> pacing(const kui::App& app) {
    const auto* bridge = app.try_global<ApplicationBridge>();
    return bridge ? bridge->responsiveness : nullptr;
}

// An outing's data are taken for publication in a step of the UI thread the pacing allows
// (always without a bridge).
bool capture_allowed(const kui::App& app) {
    const auto tracker = pacing(app);
    if (!tracker)
        return true;
    note_input_under_way(app, *tracker);
    return tracker->background_step_allowed_unpaced();
}

void record_capture(const kui::App& app, std::chrono::steady_clock::time_point started) {
    if (const auto tracker = pacing(app))
        tracker->record_step_cost(application::StepKind::preparation,
                                  std::chrono::steady_clock::now() - started);
}

void schedule_retry(const std::shared_ptr<PublicationRetry>& retry, kui::App& app) {
    if (retry->scheduled)
        return;
    retry->scheduled = true;
    app.foreground().post_after(retry_pause, [&app, retry] {
        retry->scheduled = false;
        sync_outing_sources(app);
    });
}

using Attempt = std::expected<PublishedOuting, ApplicationError>;

void finish_publication(kui::App& app, kui::EntityId id, std::uint64_t number,
                        const std::string& source, Attempt attempt);

// Builds, converts and registers the captured outing's catalog on the background executor; the
// answer comes back to the UI thread.
void register_in_background(kui::App& app, std::shared_ptr<application::TelemetrySources> sources,
                            kui::EntityId id, std::uint64_t number, CapturedOuting captured) {
    kui::App* owner = &app;
    app.background().run(
        [owner, id, number, sources = std::move(sources), captured = std::move(captured)] {
            auto attempt = std::make_shared<Attempt>(publish_outing(*sources, captured));
            owner->foreground().post(
                [owner, id, number, source = captured.source.to_string(), attempt] {
                    finish_publication(*owner, id, number, source, std::move(*attempt));
                });
        });
}

// A registration found busy is tried again after the pause with what was captured, so the outing
// is not taken again from the UI thread; one superseded meanwhile is not.
void retry_registration(kui::App& app, kui::EntityId id, std::uint64_t number) {
    app.foreground().post_after(retry_pause, [&app, id, number] {
        const auto* state = app.try_global<OutingSources>();
        if (state == nullptr || !state->sources)
            return;
        const auto& under_way = state->under_way->outings;
        if (const auto found = under_way.find(id);
            found != under_way.end() && found->second.number == number)
            register_in_background(app, state->sources, id, number, found->second.captured);
    });
}

// The answer of a publication, back on the UI thread. One superseded meanwhile, or of an outing
// gone, is dropped, which closes any source it registered.
void finish_publication(kui::App& app, kui::EntityId id, std::uint64_t number,
                        const std::string& source, Attempt attempt) {
    const auto* state = app.try_global<OutingSources>();
    if (state == nullptr || !state->sources)
        return;
    auto& under_way = state->under_way->outings;
    const auto found = under_way.find(id);
    if (found == under_way.end() || found->second.number != number)
        return;
    auto& published = *state->published;
    auto& waiting = state->retry->waiting_until;
    // The deadline was set when the publication started: an answer that came late has only what
    // is left of the minute.
    const auto deadline = waiting.find(id);
    const bool in_time = deadline != waiting.end() && app.clock().now() < deadline->second.until;
    if (!attempt && is_busy(attempt.error()) && in_time)
        return retry_registration(app, id, number);
    under_way.erase(found);
    if (attempt) {
        // The earlier publication, if any, closes as the new one takes its place.
        published.insert_or_assign(id, std::move(*attempt));
        waiting.erase(id);
        sync_outing_sources(app);
        return;
    }
    const auto replaced = published.find(id);
    waiting.erase(id);
    if (is_busy(attempt.error())) {
        publication_log()->warn("Recorded publication {} registration timed out", source);
    } else {
        publication_log()->warn("Recorded publication {} failed: {}", source,
                                attempt.error().message);
        if (replaced != published.end())
            replaced->second.handle.state().mark_replacement_failed();
    }
    // Listed still, as a source whose replacement failed, so the assistant is told to reload it
    // instead of finding it gone. It holds none of the outing's data now, so the next change of
    // the panel publishes whatever data the outing then has.
    if (replaced != published.end())
        replaced->second.data.file = nullptr;
}

// Starts the registration of what was captured of the outing.
void start_publication(kui::App& app, const OutingSources& state, kui::EntityId id,
                       CapturedOuting captured) {
    const std::uint64_t number = ++state.under_way->started;
    state.under_way->outings.insert_or_assign(
        id, PublicationUnderWay{.number = number, .captured = captured});
    register_in_background(app, state.sources, id, number, std::move(captured));
}

}  // namespace

void sync_outing_sources(kui::App& app) {
    const auto* state = app.try_global<OutingSources>();
    auto panel = files_panel(app);
    if (state == nullptr || !state->sources || !panel) {
        return;
    }
    auto& published = *state->published;
    auto& under_way = state->under_way->outings;
    std::map<kui::EntityId, PublishedOuting> kept;
    std::map<kui::EntityId, PublicationUnderWay> still_under_way;
    std::map<kui::EntityId, PublicationDeadline> still_waiting;
    const kui::Instant now = app.clock().now();
    bool retry = false;
    // A publication that waits keeps the instant it stops being tried.
    const auto keep_waiting = [&](kui::EntityId id) {
        if (const auto found = state->retry->waiting_until.find(id);
            found != state->retry->waiting_until.end())
            still_waiting.insert(*found);
    };
    for (const auto& entity : panel->read(app).outings) {
        const LoadedOuting& outing = entity.read(app);
        // A live outing is published by its link, as the live source its stream is archived as.
        if (!outing.telemetry || outing.closing || outing.live) {
            continue;
        }
        // An outing whose data or download origin changed, or whose laps are detected again for
        // another track, is published anew, one generation on; its old source closes once the
        // new one is registered.
        const PublishedData data{.file = outing.telemetry,
                                 .download = outing.download.value_or(Json(nullptr)),
                                 .track_generation = track_generation(app)};
        std::optional<PublishedOuting> current;
        std::optional<PublishedOuting> replaced;
        // The first publication is generation 1, so every publication the peer sees names one.
        std::uint64_t generation = 1;
        if (auto found = published.find(entity.id()); found != published.end()) {
            if (found->second.data == data) {
                current = std::move(found->second);
            } else {
                generation = found->second.generation + 1;
                replaced = std::move(found->second);
            }
            published.erase(found);
        }
        if (current) {
            publish_context(*current, outing, app);
            kept.emplace(entity.id(), std::move(*current));
            continue;
        }
        // The earlier publication, if any, stays listed until the new one answers.
        if (replaced)
            kept.emplace(entity.id(), std::move(*replaced));
        if (const auto going = under_way.find(entity.id()); going != under_way.end()) {
            if (going->second.captured.data == data) {
                still_under_way.insert(*going);
                keep_waiting(entity.id());
                continue;
            }
            // Superseded: its answer is dropped when it comes, and this one counts on from it.
            generation = std::max(generation, going->second.captured.generation + 1);
        }
        const kui::Instant deadline =
            publication_deadline(*state->retry, entity.id(), data, now, still_waiting);
        if (!capture_allowed(app)) {
            if (now < deadline) {
                retry = true;
            } else {
                still_waiting.erase(entity.id());
                publication_log()->warn(
                    "Recorded publication {} could not capture an immutable handle before its "
                    "deadline",
                    outing.source.to_string());
            }
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        if (const auto earlier = kept.find(entity.id()); earlier != kept.end())
            earlier->second.handle.state().mark_configuration_pending();
        start_publication(
            app, *state, entity.id(),
            CapturedOuting{.source = outing.source, .data = data, .generation = generation});
        still_under_way.insert(*under_way.find(entity.id()));
        record_capture(app, started);
    }
    // What is left has left the panel: dropping its handle closes the source, and the answer of
    // a publication still under way for it is dropped when it comes.
    published = std::move(kept);
    under_way = std::move(still_under_way);
    state->retry->waiting_until = std::move(still_waiting);
    if (retry)
        schedule_retry(state->retry, app);
}

void keep_outing_publication(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                             const std::vector<kui::EntityId>& laps) {
    const auto* state = app.try_global<OutingSources>();
    if (state == nullptr)
        return;
    const auto found = state->published->find(outing.id());
    if (found == state->published->end() || found->second.data.file != app.read(outing).telemetry)
        return;
    // The track generation stays as published: a context behind the track is still brought up.
    found->second.lap_ids = laps;
}

void stop_publishing_outings(kui::App& app) {
    if (app.has_global<OutingSources>()) {
        auto& state = app.global_mut<OutingSources>();
        state.published->clear();
        state.under_way->outings.clear();
        state.sources.reset();
        live_telemetry::uninstall_live_archive_registry();
    }
}

std::shared_ptr<application::TelemetrySources> published_outing_sources(const kui::App& app) {
    const auto* state = app.try_global<OutingSources>();
    return state ? state->sources : nullptr;
}

void publish_loaded_outings(kui::App& app, std::shared_ptr<application::TelemetrySources> sources) {
    if (app.has_global<OutingSources>()) {
        return;
    }
    live_telemetry::install_live_archive_registry(sources);
    app.set_global(OutingSources{.sources = std::move(sources)});
    if (auto panel = files_panel(app)) {
        app.observe(*panel,
                    [](const kui::Entity<FilesPanel>&, kui::App& app) { sync_outing_sources(app); })
            .detach();
    }
    sync_outing_sources(app);
}

}  // namespace kelvanor::desk
