#include "kelvanor-desk/live_telemetry/coordinator.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using Kind = LiveConnectionState::Kind;

template <class F>
void update_coordinator(kui::App& app, F&& change) {
    const auto* global = app.try_global<LiveCoordinatorEntity>();
    if (global == nullptr)
        return;
    app.update(global->entity, [&](LiveCoordinator& coordinator, kui::Context<LiveCoordinator>&) {
        change(coordinator);
    });
}

// Tells the coordinator's observers that its connections or their following changed.
void announce_change(kui::App& app) {
    if (const auto* global = app.try_global<LiveCoordinatorEntity>())
        app.notify(global->entity.id());
}

void enable_following(LiveCoordinator& coordinator, kui::EntityId connection) {
    ++coordinator.follow_stamp;
    FollowEntry& entry = coordinator.follow[connection];
    entry.following = true;
    entry.stamp = coordinator.follow_stamp;
}

// Following and live video exclude each other: a new following connection pauses playback.
void pause_video(kui::App& app) {
    const auto* controls = app.try_global<PlaybackControlsEntity>();
    if (controls == nullptr)
        return;
    PlaybackControls paused = controls->entity.read(app);
    if (!paused.playing)
        return;
    paused.playing = false;
    set_playback_controls(app, paused);
}

bool attachment_active(const LiveController& controller) {
    return !controller.reception_stopped();
}

// The outing's follow step: the newest live lap joins the selection, in place of the lap
// following added before when that one is still selected and not the reference.
void follow_newest_lap(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    const auto newest = newest_live_lap(app, outing);
    const auto* selection = app.try_global<SelectedLapsEntity>();
    const LiveOutingLink* link = live_link(app, outing);
    if (!newest || selection == nullptr || link == nullptr)
        return;
    std::optional<PreviousFollowedLap> previous;
    if (link->follow_target)
        previous = PreviousFollowedLap{.lap = link->follow_target->lap,
                                       .replaceable = link->follow_target->owned};
    const SelectedLaps& laps = selection->entity.read(app);
    const FollowDecision decision = follow_decision(laps, newest->id(), previous);
    const bool was_selected = laps.contains(newest->id());
    if (decision.kind != FollowDecision::nothing) {
        const LapHandle handle = LapHandle::of_lap(*newest, outing);
        app.update(selection->entity, [&](SelectedLaps& state, SelectionContext& cx) {
            switch (decision.kind) {
                case FollowDecision::add:
                    select_lap(state, cx, handle, live_follow_origin);
                    break;
                case FollowDecision::replace_previous:
                    replace_selected_lap(state, cx, *decision.previous, handle, live_follow_origin);
                    break;
                case FollowDecision::drop_previous:
                    deselect_lap(state, cx, *decision.previous, live_follow_origin);
                    break;
                case FollowDecision::nothing:
                    break;
            }
        });
    }
    // A remembered newest lap that is still selected keeps its flag; one following has just
    // added back (after the user deselected it) is following's own again, so the next lap
    // replaces it.
    if (decision.kind == FollowDecision::nothing && previous && previous->lap == newest->id())
        return;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
        if (state.live)
            state.live->follow_target = FollowTarget{.lap = newest->id(), .owned = !was_selected};
    });
}

// The cursor follows the owner's newest live lap: a new owner (or following enabled again)
// starts it following, and while it follows, every publication moves it to the lap's newest
// sample. A move the user makes ends the cursor's following until then, so that a lap can be
// looked back on while it is still recorded.
void drive_cursor(kui::App& app, const std::optional<kui::Entity<LoadedOuting>>& owner) {
    const auto* cursor = app.try_global<CursorEntity>();
    const auto* coordinator = live_coordinator(app);
    if (cursor == nullptr || coordinator == nullptr)
        return;
    std::optional<CursorDrive> drive;
    if (owner)
        drive = CursorDrive{.connection = owner->id(),
                            .stamp = coordinator->follow.at(owner->id()).stamp};
    const bool new_drive = coordinator->cursor_drive != drive;
    if (new_drive)
        update_coordinator(app, [&](LiveCoordinator& state) { state.cursor_drive = drive; });
    const CursorState& state = cursor->entity.read(app);
    if (!new_drive && !(drive && state.following_live))
        return;
    const auto position =
        owner ? live_follow_position(app, owner->read(app), state.axis) : std::nullopt;
    app.update(cursor->entity, [&](CursorState& cursor_state, CursorContext& cx) {
        follow(cursor_state, cx, drive.has_value(), position);
    });
}

// The playback area tells whether a live outing is attached: once that changes, its published
// copy is out of date.
void republish_live_registration(kui::App& app, bool was_registered) {
    const bool registered = !app.global<LiveLapRoles>().live_outings.empty();
    if (registered != was_registered)
        request_area_publication(app, playback_area);
}

// Takes the connection out of the attached live outings.
void forget_live_outing(kui::App& app, kui::EntityId connection) {
    if (!app.has_global<LiveLapRoles>())
        return;
    auto& live_outings = app.global_mut<LiveLapRoles>().live_outings;
    const bool was_registered = !live_outings.empty();
    std::erase(live_outings, connection);
    republish_live_registration(app, was_registered);
}

// What the assistant's live health reads as a connection's lifecycle: a turn that changes any of
// it forces an observation, where frames committed and queue figures alone never do.
struct LifecycleFingerprint {
    kui::EntityId connection;
    LiveConnectionState::Kind state = LiveConnectionState::Kind::connecting;
    std::uint64_t generation = 0;
    std::uint64_t track_generation = 0;
    bool reception_stopped = false;
    bool following = false;
    bool owns_cursor = false;
    bool enabled = false;
    std::optional<application::Uuid> source;
    friend bool operator==(const LifecycleFingerprint&, const LifecycleFingerprint&) = default;
};

std::vector<LifecycleFingerprint> lifecycle_fingerprints(const kui::App& app) {
    std::vector<LifecycleFingerprint> prints;
    const auto* coordinator = live_coordinator(app);
    if (coordinator == nullptr)
        return prints;
    const auto owner = cursor_owner(*coordinator);
    for (const auto& outing : live_connections(app)) {
        const LoadedOuting& state = outing.read(app);
        if (!state.live)
            continue;
        const LiveController& controller = state.live->controller;
        const auto entry = coordinator->follow.find(outing.id());
        prints.push_back(
            {.connection = outing.id(),
             .state = controller.state().kind,
             .generation = controller.generation(),
             .track_generation = controller.track_generation(),
             .reception_stopped = controller.reception_stopped(),
             .following = entry != coordinator->follow.end() && entry->second.following,
             .owns_cursor = owner == outing.id(),
             .enabled = state.enabled,
             .source = state.live->source});
    }
    return prints;
}

}  // namespace

void install_live_coordinator(kui::App& app) {
    if (app.has_global<LiveCoordinatorEntity>())
        return;
    kui::App* running = &app;
    auto& foreground = app.foreground();
    auto wake = std::make_shared<WakeSignal>([running, &foreground] {
        foreground.post_after(live_wake_delay, [running] {
            if (auto signal = live_wake_signal(*running)) {
                signal->take();
                process_live_turn(*running);
            }
        });
    });
    auto entity = app.new_entity_with(
        LiveCoordinator{.wake = wake, .closer = std::make_shared<WakeCloser>(wake)});
    app.set_global(LiveCoordinatorEntity{entity});
    // A change of the selection, the cursor or a view works the live roles out again; one made
    // by the user, the live link or an assistant's command is published at once.
    if (const auto* changes = app.try_global<InteractionChangesEntity>())
        app.subscribe<InteractionChange>(
               changes->entity,
               [](const kui::Entity<InteractionChanges>&, const InteractionChange& change,
                  kui::App& a) {
                   if (change.origin == live_follow_origin || change.origin > 4)
                       return;
                   refresh_live_roles(a);
                   if (change.origin < live_follow_origin)
                       mark_live_health_observation(a, true);
               })
            .detach();
    // A followed lap is followed along the cursor's new axis; the cursor's other changes leave
    // the roles as they are.
    if (const auto* cursor = app.try_global<CursorEntity>())
        app.subscribe<CursorEvent>(
               cursor->entity,
               [](const kui::Entity<CursorState>&, CursorEvent event, kui::App& a) {
                   if (event == CursorEvent::AxisChanged)
                       refresh_live_roles(a);
               })
            .detach();
}

const LiveCoordinator* live_coordinator(const kui::App& app) {
    const auto* global = app.try_global<LiveCoordinatorEntity>();
    return global ? &global->entity.read(app) : nullptr;
}

std::shared_ptr<WakeSignal> live_wake_signal(const kui::App& app) {
    const auto* coordinator = live_coordinator(app);
    return coordinator ? coordinator->wake : nullptr;
}

std::size_t round_robin_turn(std::size_t n, std::uint64_t& cursor, const kui::Clock& clock,
                             kui::Instant start, const std::function<bool(std::size_t)>& apply) {
    std::size_t tried = 0;
    std::size_t idle = 0;
    while (n > 0 && idle < n && clock.now() - start < live_turn_budget) {
        const std::size_t index = cursor % n;
        ++cursor;
        ++tried;
        idle = apply(index) ? 0 : idle + 1;
    }
    return tried;
}

std::vector<kui::Entity<LoadedOuting>> live_connections(const kui::App& app) {
    std::vector<kui::Entity<LoadedOuting>> alive;
    if (const auto* coordinator = live_coordinator(app))
        for (const auto& weak : coordinator->connections)
            if (auto outing = weak.upgrade(); outing && !outing->read(app).closing)
                alive.push_back(std::move(*outing));
    return alive;
}

bool connection_removed(const kui::App& app, const kui::WeakEntity<LoadedOuting>& connection) {
    const auto outing = connection.upgrade();
    return !outing || outing->read(app).closing;
}

std::optional<kui::Entity<LoadedOuting>> find_live_connection(const kui::App& app,
                                                              kui::EntityId connection) {
    for (auto& outing : live_connections(app))
        if (outing.id() == connection)
            return outing;
    return std::nullopt;
}

std::optional<kui::EntityId> cursor_owner(const LiveCoordinator& coordinator) {
    std::optional<kui::EntityId> owner;
    std::uint64_t stamp = 0;
    for (const auto& [id, entry] : coordinator.follow)
        if (entry.following && entry.drives_cursor && (!owner || entry.stamp > stamp)) {
            owner = id;
            stamp = entry.stamp;
        }
    return owner;
}

void process_live_turn(kui::App& app) {
    const kui::Instant start = app.clock().now();
    const auto snapshot = live_connections(app);
    bool removed = false;
    update_coordinator(app, [&](LiveCoordinator& coordinator) {
        const auto before = coordinator.connections.size();
        std::erase_if(coordinator.connections,
                      [&](const auto& weak) { return connection_removed(app, weak); });
        removed = coordinator.connections.size() != before;
    });
    if (removed) {
        announce_change(app);
        mark_live_health_observation(app, true);
    }
    const std::vector<LifecycleFingerprint> before = lifecycle_fingerprints(app);
    bool changed = false;
    for (const auto& outing : snapshot)
        changed = begin_live_turn(app, outing) || changed;
    std::uint64_t cursor = live_coordinator(app) ? live_coordinator(app)->turn_cursor : 0;
    round_robin_turn(snapshot.size(), cursor, app.clock(), start,
                     [&](std::size_t index) { return apply_live_frames(app, snapshot[index]); });
    update_coordinator(app,
                       [&](LiveCoordinator& coordinator) { coordinator.turn_cursor = cursor; });
    for (const auto& outing : snapshot)
        end_live_turn(app, outing);
    refresh_live_roles(app);
    // The frames applied may have moved a connection on (its first checkpoint, a gap, the
    // stream's end, a refused frame), and the roles may have moved with them.
    mark_live_health_observation(app, changed || lifecycle_fingerprints(app) != before);
    for (const auto& outing : snapshot) {
        if (const auto* link = live_link(app, outing);
            link && link->controller.has_waiting_frames()) {
            if (auto wake = live_wake_signal(app))
                wake->offer();
            break;
        }
    }
}

void refresh_live_roles(kui::App& app) {
    if (!app.has_global<LiveLapRoles>() || !app.has_global<LiveCoordinatorEntity>())
        return;
    std::vector<kui::EntityId> active;
    for (const auto& outing : live_connections(app))
        if (const auto* link = live_link(app, outing); link && attachment_active(link->controller))
            active.push_back(outing.id());
    auto& live_outings = app.global_mut<LiveLapRoles>().live_outings;
    const bool was_registered = !live_outings.empty();
    live_outings = std::move(active);
    republish_live_registration(app, was_registered);
    publish_follow(app);
}

void publish_follow(kui::App& app) {
    const auto connections = live_connections(app);
    for (const auto& outing : connections) {
        const LiveOutingLink* link = live_link(app, outing);
        if (link == nullptr)
            continue;
        const LiveController& controller = link->controller;
        const bool active = attachment_active(controller);
        const bool may_follow = active && !controller.state().terminal();
        const bool drives =
            active && controller.state().kind == Kind::receiving && !outing.read(app).laps.empty();
        bool following = false;
        update_coordinator(app, [&](LiveCoordinator& coordinator) {
            FollowEntry& entry = coordinator.follow[outing.id()];
            if (!may_follow)
                entry.following = false;
            entry.drives_cursor = drives;
            following = entry.following;
        });
        if (link->following != following)
            app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
                state.live->following = following;
                cx.notify();
            });
        if (following)
            follow_newest_lap(app, outing);
    }
    const auto* coordinator = live_coordinator(app);
    if (coordinator == nullptr || !app.has_global<LiveLapRoles>())
        return;
    const auto owner = cursor_owner(*coordinator);
    std::optional<kui::EntityId> cursor_lap;
    std::optional<kui::Entity<LoadedOuting>> owner_outing;
    for (const auto& outing : connections) {
        const bool owns = owner && *owner == outing.id();
        if (owns) {
            owner_outing = outing;
            if (auto lap = newest_live_lap(app, outing))
                cursor_lap = lap->id();
        }
        if (const auto* link = live_link(app, outing); link && link->owns_cursor != owns)
            app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
                state.live->owns_cursor = owns;
            });
    }
    app.global_mut<LiveLapRoles>().followed_lap = cursor_lap;
    drive_cursor(app, owner_outing);
}

void add_live_connection(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool following) {
    update_coordinator(app, [&](LiveCoordinator& coordinator) {
        if (following)
            enable_following(coordinator, outing.id());
        coordinator.connections.push_back(outing.downgrade());
    });
    if (following)
        pause_video(app);
    refresh_live_roles(app);
    announce_change(app);
    mark_live_health_observation(app, true);
}

kui::Entity<LoadedOuting> add_live_outing(kui::App& app, const std::string& name,
                                          std::shared_ptr<LiveEvents> events,
                                          CancellationToken attach_token,
                                          std::shared_ptr<const LiveOrigin> origin,
                                          bool following) {
    auto outing = create_live_outing(app, name, std::move(events), std::move(attach_token),
                                     std::move(origin));
    if (auto panel = files_panel(app))
        app.update(*panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing);
        });
    add_live_connection(app, outing, following);
    return outing;
}

bool set_live_following(kui::App& app, kui::EntityId connection, bool following) {
    bool changed = false;
    update_coordinator(app, [&](LiveCoordinator& coordinator) {
        const auto entry = coordinator.follow.find(connection);
        if (entry != coordinator.follow.end() && entry->second.following == following)
            return;
        if (!following) {
            if (entry == coordinator.follow.end())
                return;
            entry->second.following = false;
        } else {
            enable_following(coordinator, connection);
        }
        changed = true;
    });
    if (!changed)
        return false;
    if (following)
        pause_video(app);
    publish_follow(app);
    announce_change(app);
    mark_live_health_observation(app, true);
    return true;
}

namespace {

// Takes the outing's link out and closes it off the UI thread: closing may wait for its threads.
// False when the outing had no link left, or cannot hand it over while its laps are found anew
// against another track, unless the outing is closing and gives that change up.
bool end_live_link(kui::App& app, const kui::Entity<LoadedOuting>& outing, bool closing) {
    std::optional<DetachedLink> detached;
    app.update(outing, [&](LoadedOuting& state, kui::Context<LoadedOuting>& cx) {
        if (!state.live)
            return;
        if (closing)
            state.live->controller.abandon_track_change();
        detached = state.live->controller.detach();
        if (detached)
            cx.notify();
    });
    if (!detached)
        return false;
    app.background().run(
        [link = std::make_shared<DetachedLink>(std::move(*detached))] { link->close(); });
    return true;
}

}  // namespace

void close_live_outing(kui::App& app, const kui::Entity<LoadedOuting>& outing) {
    if (outing.read(app).live)
        end_live_link(app, outing, true);
}

void forget_closed_outing(kui::App& app, kui::EntityId outing) {
    // After the files panel's update, which may still be reading the outings.
    app.defer([connection = outing](kui::App& a) {
        // The removed outing's follow entry goes with it: kept, an entry that was following
        // and driving the cursor would still count as the cursor's owner, and no remaining
        // connection could take the cursor over.
        update_coordinator(
            a, [&](LiveCoordinator& coordinator) { coordinator.follow.erase(connection); });
        forget_live_outing(a, connection);
        publish_follow(a);
        announce_change(a);
        mark_live_health_observation(a, true);
    });
}

bool disconnect_live_connection(kui::App& app, kui::EntityId connection) {
    const auto outing = find_live_connection(app, connection);
    if (!outing || !end_live_link(app, *outing, false))
        return false;
    update_coordinator(app, [&](LiveCoordinator& coordinator) {
        FollowEntry& entry = coordinator.follow[connection];
        entry.following = false;
        entry.drives_cursor = false;
    });
    forget_live_outing(app, connection);
    publish_follow(app);
    announce_change(app);
    mark_live_health_observation(app, true);
    return true;
}

}  // namespace kelvanor::desk::live_telemetry
