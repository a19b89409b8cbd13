/*
 * Keeps each lap as an entity with a revision number and a limited history of what its
 * replacements changed, so that a reader who remembers a revision can ask for just the range
 * changed since. Replacing a lap swaps the snapshot, raises the revision, files the change and
 * announces it, on the lap's entity and on a global hub if one is installed. Completeness is a
 * separate mark that a replacement clears and the owner sets again.
 */
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {
namespace {

// The rank of each owner kind when two are merged: a lower rank wins.
constexpr std::array<std::uint8_t, 5> kind_rank{4, 2, 1, 3, 0};

// From winner to loser the kinds run 4, 2, 1, 3, 0. A kind of 5 or more ranks as its own number
// and so loses to all of these.
std::uint8_t rank_of(std::uint8_t kind) {
    return kind < kind_rank.size() ? kind_rank[kind] : kind;
}

// Expects the revision to have been raised already: a change is filed under the revision it led
// to. Past the limit the oldest changes go first.
void append_change(RevisionedLap& lap, const LapChangeRange& change) {
    lap.history.push_back({.revision = lap.revision, .range = change});
    while (lap.history.size() > lap_change_history_limit)
        lap.history.pop_front();
}

// Dropping the last handle of a large snapshot frees its columns; that must not stall the UI.
void release_in_background(kui::App& app, std::optional<telemetry::LapPtr> snapshot) {
    if (!snapshot)
        return;
    app.background().run([held = std::move(snapshot)]() mutable { held.reset(); });
}

}  // namespace

void install_lap_data_updates(kui::App& app) {
    app.set_global(LapDataUpdatesEntity{app.new_entity_with(LapDataUpdates{})});
}

namespace {

kui::Entity<RevisionedLap> create_lap_entity(kui::App& app, RevisionedLap lap) {
    return app.new_entity<RevisionedLap>([&](kui::Context<RevisionedLap>& cx) {
        // A live lap's samples and its history can be large: freed off the UI thread.
        release_caches_in_background(cx, [](RevisionedLap& held) {
            return std::make_tuple(std::exchange(held.lap, std::nullopt),
                                   std::exchange(held.history, {}));
        });
        return std::move(lap);
    });
}

}  // namespace

kui::Entity<RevisionedLap> create_outing_lap(kui::App& app, telemetry::LapPtr lap,
                                             kui::EntityId owner) {
    return create_lap_entity(app, RevisionedLap{.lap = std::move(lap), .owner = owner});
}

// Complete from the start, so is_usable accepts it without a call to mark_complete.
kui::Entity<RevisionedLap> create_prepared_lap(kui::App& app, telemetry::LapPtr lap,
                                               const application::Uuid& source) {
    return create_lap_entity(
        app, RevisionedLap{.lap = std::move(lap), .source = source, .complete = true});
}

// The reference points into the entity, and the next replace_lap changes what it shows: copy the
// pointer to keep a snapshot.
const telemetry::LapPtr& lap_snapshot(const kui::App& app, const kui::Entity<RevisionedLap>& lap) {
    const auto& held = lap.read(app).lap;
    if (!held)
        kui::fatal("a lap entity without its lap");
    return *held;
}

void replace_lap(kui::App& app, const kui::Entity<RevisionedLap>& lap, telemetry::LapPtr snapshot,
                 const LapChangeRange& change) {
    const auto update = app.update(lap, [&](RevisionedLap& held, kui::Context<RevisionedLap>& cx) {
        held.complete = false;  // growing again until the owner marks it complete
        auto previous = std::exchange(held.lap, std::move(snapshot));
        release_in_background(cx, std::move(previous));
        // Must come before the two steps below, since both the history entry and the event carry
        // the new revision.
        ++held.revision;
        append_change(held, change);
        LapDataUpdate event{
            .owner = held.owner, .revision = held.revision, .lap = cx.entity_id(), .range = change};
        cx.emit(event);
        return event;
    });
    // The hub is told only after the lap's own update has ended, so its event describes a lap
    // already in its new state.
    if (const auto* hub = app.try_global<LapDataUpdatesEntity>())
        app.update(hub->entity,
                   [&](LapDataUpdates&, kui::Context<LapDataUpdates>& cx) { cx.emit(update); });
    app.notify(lap.id());
}

void mark_complete(kui::App& app, const kui::Entity<RevisionedLap>& lap) {
    app.update(lap, [](RevisionedLap& held, kui::Context<RevisionedLap>& cx) {
        // A second mark notifies nobody. The revision stays as it is in either case, because no
        // samples changed.
        if (held.complete)
            return;
        held.complete = true;
        cx.notify();
    });
}

std::uint8_t merge_change_kinds(std::uint8_t a, std::uint8_t b) {
    return rank_of(a) <= rank_of(b) ? a : b;
}

// With the lap at revision 9 and changes 6 to 9 in the history, asking since 7 merges 8 and 9,
// while asking since 4 gives nothing because change 5 is gone. Asking since 9 gives nothing
// either, so a caller must compare revisions to tell an unchanged lap from a lost history.
std::optional<LapChangeRange> changes_since(const RevisionedLap& lap, std::uint64_t revision) {
    if (revision >= lap.revision)
        return std::nullopt;
    // The binary search relies on replace_lap appending changes in rising order of revision.
    const auto first = std::lower_bound(
        lap.history.begin(), lap.history.end(), revision + 1,
        [](const LapChange& change, std::uint64_t wanted) { return change.revision < wanted; });
    if (first == lap.history.end() || first->revision != revision + 1)
        return std::nullopt;
    LapChangeRange merged = first->range;
    for (auto it = std::next(first); it != lap.history.end(); ++it) {
        merged.start = std::min(merged.start, it->range.start);
        merged.end = std::max(merged.end, it->range.end);
        // Only after moves on; before stays that of the first change, so the merged change leads
        // from the oldest size to the newest.
        merged.after = it->range.after;
        merged.flag |= it->range.flag;
        merged.kind = merge_change_kinds(merged.kind, it->range.kind);
    }
    return merged;
}

}  // namespace kelvanor::desk
