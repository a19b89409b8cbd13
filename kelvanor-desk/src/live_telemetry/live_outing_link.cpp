#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/lap_rules.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk/dialogs/track_choice_dialog.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "orsolt-ui/root/root.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using telemetry::LapPtr;

struct PublishedLaps {
    std::vector<LapPtr> completed;
    std::optional<LapPtr> running;
    bool replaced = false;  // the laps were found anew
};

std::uint64_t sample_count(const telemetry::Lap& lap) {
    return lap.all_sample_positions().size();
}

// What replacing `old` by `next` changed: appended samples when the lap only grew, else the
// whole lap.
LapChangeRange lap_change(const telemetry::Lap& old, const telemetry::Lap& next, bool replaced) {
    if (!replaced && old.start == next.start && next.end >= old.end) {
        const std::uint64_t before = sample_count(old);
        const std::uint64_t after = sample_count(next);
        return lap_change_for_replacement(
            OutingUpdate{.reason = 1,
                         .segments = std::vector<ChangedSegment>{SampleRange{before, after}}},
            old, next);
    }
    return lap_change_for_replacement(OutingUpdate{.reason = 3, .segments = std::nullopt}, old,
                                      next);
}

bool same_lap(const telemetry::Lap& a, const telemetry::Lap& b) {
    return a.start == b.start && a.end == b.end && a.kind == b.kind;
}

// The sectors a lap has finished: the running lap's sector times the optimal lap may take.
std::size_t finished_sectors(const telemetry::Lap& lap) {
    std::size_t finished = 0;
    for (const auto& span : lap.sectors())
        if (span && span->status == telemetry::SectorStatus::Complete)
            ++finished;
    return finished;
}

// The origin of the deselection of a released live lap: dropped, so it makes no event.
constexpr ChangeOrigin released_lap_origin = 5;

// The entities of laps no longer valid leave the selection, so that no view shows a re-cut or
// revised lap under the old identity.
void deselect_released_laps(kui::App& app, const std::vector<kui::EntityId>& released) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (released.empty() || selection == nullptr)
        return;
    app.update(selection->entity, [&](SelectedLaps& laps, SelectionContext& cx) {
        for (const kui::EntityId lap : released)
            deselect_lap(laps, cx, lap, released_lap_origin);
    });
}

// How many leading entities still hold their lap: up to the first lap whose start moved, or
// that was complete and now spans other samples. A lap found again as it was stays valid, and so
// does the running lap while it grows or completes where it started.
std::size_t valid_lap_entities(kui::App& app, const std::vector<kui::Entity<RevisionedLap>>& held,
                               const std::vector<LapPtr>& wanted) {
    const std::size_t both = std::min(held.size(), wanted.size());
    for (std::size_t i = 0; i < both; ++i) {
        const LapPtr& current = lap_snapshot(app, held[i]);
        if (current->start != wanted[i]->start ||
            (held[i].read(app).complete && !same_lap(*current, *wanted[i])))
            return i;
    }
    return both;
}

// Brings the outing's lap entities in line with the live laps: from the first lap no longer
// valid on, every entity is released (and leaves the selection) and each lap from there gets a
// new one; the running lap grows under its entity, completed ones are marked so.
bool sync_lap_entities(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                       const PublishedLaps& laps) {
    std::vector<LapPtr> wanted = laps.completed;
    if (laps.running)
        wanted.push_back(*laps.running);
    std::vector<kui::Entity<RevisionedLap>> entities = outing.read(app).laps;
    bool listed = entities.size() != wanted.size();
    // The optimal lap is made of the laps' finished sectors: it is computed again when a
    // complete lap came, went or changed, or the running lap finished a sector.
    bool completed_changed = false;
    const std::size_t valid = valid_lap_entities(app, entities, wanted);
    std::vector<kui::EntityId> released;
    for (std::size_t i = valid; i < entities.size(); ++i) {
        completed_changed = completed_changed || entities[i].read(app).complete;
        released.push_back(entities[i].id());
        listed = true;
    }
    entities.erase(entities.begin() + static_cast<std::ptrdiff_t>(valid), entities.end());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const bool complete = i < laps.completed.size();
        if (i >= entities.size()) {
            entities.push_back(create_outing_lap(app, wanted[i], outing.id()));
            listed = true;
        } else if (const LapPtr& current = lap_snapshot(app, entities[i]);
                   current != wanted[i] &&
                   (laps.replaced || !same_lap(*current, *wanted[i]) || !complete)) {
            completed_changed = completed_changed || entities[i].read(app).complete ||
                                finished_sectors(*current) != finished_sectors(*wanted[i]);
            replace_lap(app, entities[i], wanted[i],
                        lap_change(*current, *wanted[i], laps.replaced));
        }
        if (complete && !entities[i].read(app).complete) {
            mark_complete(app, entities[i]);
            completed_changed = true;
        }
    }
    if (completed_changed)
        request_optimal_lap_refresh(app, outing);
    if (!listed)
        return false;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        state.laps = std::move(entities);
        cx.notify();
    });
    deselect_released_laps(app, released);
    if (auto panel = files_panel(app))
        app.update(*panel,
                   [](FilesPanel& p, kui::Context<FilesPanel>& cx) { mark_changed(p, cx); });
    return true;
}

void run_live_catch_up(kui::App& app, kui::WeakEntity<LoadedOuting> outing,
                       std::shared_ptr<LiveCatchUpJob> job);

// Back on the UI thread: the job of the outing's pending track change is applied, unless the
// outing grew by more than the backlog meanwhile, which is timed in the background first. A
// superseded job is dropped. The coordinator's next turn publishes the laps found, as it does
// every other change of the outing.
void finish_live_catch_up(kui::App& app, const kui::WeakEntity<LoadedOuting>& outing,
                          std::shared_ptr<LiveCatchUpJob> job) {
    auto strong = outing.upgrade();
    if (!strong)
        return;  // the outing was closed: nothing to time
    bool more = false;
    const bool applied = app.update(*strong, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        if (!state.live || !state.live->controller.holds_catch_up(*job))
            return false;
        LiveController& controller = state.live->controller;
        if (controller.settled_samples() > job->target + live_catch_up_backlog_samples) {
            job->target = controller.settled_samples();
            more = true;
            return false;
        }
        return controller.apply_track_change(std::move(*job));
    });
    if (more) {
        run_live_catch_up(app, outing, std::move(job));
    } else if (applied) {
        if (auto wake = live_wake_signal(app))
            wake->offer();
    }
}

void run_live_catch_up(kui::App& app, kui::WeakEntity<LoadedOuting> outing,
                       std::shared_ptr<LiveCatchUpJob> job) {
    app.background().run([&app, outing = std::move(outing), job = std::move(job)]() mutable {
        if (!job->process_live_chunks())
            return;  // a newer job took over
        app.foreground().post([&app, outing = std::move(outing), job = std::move(job)]() mutable {
            finish_live_catch_up(app, outing, std::move(job));
        });
    });
}

void start_live_catch_up(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                         std::optional<LiveCatchUpJob> job) {
    if (job)
        run_live_catch_up(app, outing.downgrade(),
                          std::make_shared<LiveCatchUpJob>(std::move(*job)));
}

}  // namespace

telemetry::FileHandle build_live_outing(const std::string& name) {
    auto parts = telemetry::TelemetryStreamParts::with_names(
        telemetry::MandatoryChannelNames::for_system("kln"));
    parts.display_name = name;
    // Views read these units before the first header arrives, so they must already be the
    // units the stream's channels will have.
    const std::pair<const char*, telemetry::CanonicalUnit> channels[] = {
        {"speed", telemetry::CanonicalUnit::Speed},
        {"heading", telemetry::CanonicalUnit::Angle},
        {"latitude", telemetry::CanonicalUnit::Angle},
        {"longitude", telemetry::CanonicalUnit::Angle},
        {"distance", telemetry::CanonicalUnit::Distance}};
    for (const auto& [channel, unit] : channels)
        parts.channels.push_back({telemetry::ChannelValues::empty(telemetry::ChannelType::Float),
                                  telemetry::ChannelName("kln", channel), unit});
    // Well-formed parts: empty columns of the five mandatory channels.
    auto file = telemetry::TelemetryFile::from_stream_parts(std::move(parts));
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*file));
}

kui::Entity<LoadedOuting> create_live_outing(kui::App& app, const std::string& name,
                                             std::shared_ptr<LiveEvents> events,
                                             CancellationToken attach_token,
                                             std::shared_ptr<const LiveOrigin> origin) {
    LoadedOuting state;
    state.name = name;
    state.source = application::Uuid::random_v4();  // until its stream is archived
    state.telemetry = build_live_outing(name);
    state.live = std::make_shared<LiveOutingLink>(
        LiveOutingLink{.controller = LiveController(std::move(events), std::move(attach_token))});
    state.live->controller.set_origin(std::move(origin));
    return app.new_entity<LoadedOuting>([&](kui::Context<LoadedOuting>& cx) {
        release_outing_data_in_background(cx);
        return std::move(state);
    });
}

const LiveOutingLink* live_link(const kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    return outing.read(app).live.get();
}

telemetry::TrackHandle followed_track(const kui::App& app, const LiveOutingLink& link) {
    return link.stream_track ? telemetry::TrackHandle{} : current_track_handle(app);
}

bool begin_live_turn(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    const LiveOutingLink* link = live_link(app, outing);
    if (!link)
        return false;
    const auto track = followed_track(app, *link);
    std::optional<LiveCatchUpJob> catch_up;
    telemetry::FileHandle replaced_file;
    const bool news = app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        if (!state.live)
            return false;
        LiveController& controller = state.live->controller;
        bool changed = controller.drain_events(track).value_or(true);
        // Once the stream is archived, live health, the outing's laps and the selection name it
        // by the live source identity the assistant lists; the first link announces it before
        // any frame, so no lap was named otherwise.
        if (const auto& source = controller.source()) {
            state.live->source = source->id();
            if (state.source != source->id()) {
                state.source = source->id();
                changed = true;
            }
        }
        // The laps follow the track the program uses, as every loaded outing's do, unless the
        // connection uses the stream's own.
        if (controller.outing() && controller.next_track() != track) {
            catch_up = controller.begin_track_change(track);
            changed = true;
        }
        // The first link's outing replaces the empty file; the views read it as it grows.
        if (const auto& live = controller.outing();
            live && !(state.telemetry && state.telemetry->storage() == live->storage())) {
            state.telemetry = std::make_shared<const telemetry::TelemetryFile>(
                telemetry::TelemetryFile::from_storage(live->storage()));
            replaced_file = state.telemetry;
            state.live->track_looked_at = 0;  // another file: its samples are looked at anew
        }
        if (changed)
            cx.notify();
        return changed;
    });
    // The device's own channels join the lists of channels the views offer, as a loaded file's do.
    if (replaced_file)
        offer_outing_channels(*replaced_file, app);
    start_live_catch_up(app, outing, std::move(catch_up));
    return news;
}

bool apply_live_frames(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    return app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        if (!state.live)
            return false;
        auto applied = state.live->controller.apply_frames();
        if (!applied) {
            cx.notify();  // the state became error
            return false;
        }
        return *applied;
    });
}

bool end_live_turn(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    std::optional<PublishedLaps> laps;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        if (!state.live)
            return;
        LiveController& controller = state.live->controller;
        auto publication = controller.take_publication();
        if (!publication || !controller.outing())
            return;
        const telemetry::LiveOuting& live = *controller.outing();
        laps = PublishedLaps{.completed = live.laps(),
                             .running = std::nullopt,
                             .replaced = publication->outcome.lap_change.kind ==
                                         telemetry::LapChange::Kind::LapsReplaced};
        if (live.current_lap())
            laps->running = std::make_shared<const telemetry::Lap>(*live.current_lap());
    });
    if (!laps)
        return false;
    sync_lap_entities(app, outing, *laps);
    app.notify(outing.id());
    offer_live_track_choice(app, outing);
    return true;
}

namespace {

// The window of the workspace, else the only window there is (never the video's own one).
std::optional<kui::WindowHandle> main_window(const kui::App& app) {
    const auto windows = app.windows();
    for (const kui::WindowHandle handle : windows)
        if (root::root_of_window(handle, app))
            return handle;
    if (windows.size() == 1)
        return windows.front();
    return std::nullopt;
}

// The stream's first position, looked for in the samples that came since the last look only:
// a stream without positions is looked at again at every update, but never read twice.
std::optional<telemetry::Point> first_new_position(const telemetry::TelemetryFile& file,
                                                   std::uint64_t& looked_at) {
    const std::uint64_t count = file.sample_count();
    for (; looked_at < count; ++looked_at)
        if (auto position = file.position_at_sample(looked_at))
            return position;
    return std::nullopt;
}

}  // namespace

void offer_live_track_choice(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    const LoadedOuting& state = outing.read(app);
    if (!state.live || state.live->track_checked || !state.telemetry)
        return;
    // The receiver writes the file meanwhile: a sample it holds the lock over counts as not yet
    // there, and a later batch asks again.
    if (!state.telemetry->try_sample_at(0.0).has_value())
        return;
    // The outing is compared with the track the program shows, whichever track its laps follow.
    const telemetry::TrackHandle track = current_track_handle(app);
    std::optional<telemetry::Point> position;
    if (track) {
        app.update(outing, [&](LoadedOuting& looked, kui::Context<LoadedOuting>&) {
            position = first_new_position(*looked.telemetry, looked.live->track_looked_at);
        });
        if (!position)
            return;  // looked at again when more samples come
    }
    app.update(outing, [](LoadedOuting& checked, kui::Context<LoadedOuting>&) {
        checked.live->track_checked = true;
    });
    std::optional<double> distance_m;
    if (track) {
        distance_m = telemetry::haversine_distance(*position, track->finish_point());
        if (*distance_m <= root::track_match_max_distance_m)
            return;
    }
    const auto window = main_window(app);
    if (!window)
        return;
    app.defer([weak = outing.downgrade(), handle = *window, distance_m](kui::App& a) {
        (void)a.update_window(handle, [&](kui::Window& w, kui::App& wa) {
            // Dialogs open on the kit's root; a window without one shows none.
            if (w.root().downcast<orsolt::ui::Root>())
                open_track_choice_for_outing(weak, distance_m, w, wa);
        });  // a window closed meanwhile offers nothing
    });
}

void continue_live_without_new_track(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    const LiveOutingLink* link = live_link(app, outing);
    if (!link)
        return;
    auto track = followed_track(app, *link);
    std::optional<LiveCatchUpJob> catch_up;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        if (!state.live)
            return;
        catch_up = state.live->controller.begin_track_change(std::move(track));
        cx.notify();
    });
    start_live_catch_up(app, outing, std::move(catch_up));
}

std::optional<kui::Entity<RevisionedLap>> newest_live_lap(const kui::App& app,
                                                          const kui::Entity<LoadedOuting>& outing) {
    const auto& laps = outing.read(app).laps;
    if (laps.empty())
        return std::nullopt;
    return laps.back();
}

}  // namespace kelvanor::desk::live_telemetry
