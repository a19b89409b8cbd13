#pragma once
// Every lap a view can show lives in an entity of its own. A lap of an outing (recorded, or
// still growing while live data arrives) is a RevisionedLap: the current immutable snapshot,
// a revision that rises with every replacement, a bounded history of what each replacement
// changed, and whether the lap is complete (will not grow any more).
//
// Lap data is pulled, never pushed: the owner swaps a lap's snapshot, the revision rises and
// one LapDataUpdate naming the changed sample range goes out on the lap entity and on the
// app-wide hub (LapDataUpdatesEntity). A view caching per lap keeps the revision it last saw
// and asks changes_since for the merged range to rebuild.

#include <cstdint>
#include <deque>
#include <optional>

#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The history keeps this many of the latest changes, so a long live recording costs constant
// memory per lap.
inline constexpr std::size_t lap_change_history_limit = 4096;

// The samples one replacement touched, as the owner computed them. `kind` (0-4) and `flag`
// (0 or 1) are the owner's; this layer stores, forwards and merges them.
struct LapChangeRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t before = 0;  // sample count before the replacement
    std::uint64_t after = 0;   // and after it
    std::uint8_t kind = 0;
    std::uint8_t flag = 0;
    friend bool operator==(const LapChangeRange&, const LapChangeRange&) = default;
};

struct LapChange {
    std::uint64_t revision = 0;  // the revision this replacement produced
    LapChangeRange range{};
    friend bool operator==(const LapChange&, const LapChange&) = default;
};

struct LapDataUpdate {
    std::optional<kui::EntityId> owner{};
    std::uint64_t revision = 0;
    kui::EntityId lap = 0;  // the lap entity: the lap's identity in the selection
    LapChangeRange range{};
};

struct RevisionedLap {
    // The current snapshot; present for the whole life of the entity.
    std::optional<telemetry::LapPtr> lap{};
    std::deque<LapChange> history{};  // oldest first
    std::uint64_t revision = 0;
    // The outing entity that created the lap; none for laps of an import or track preparation.
    std::optional<kui::EntityId> owner{};
    // The telemetry source a prepared lap came from; none for laps of a loaded outing.
    std::optional<application::Uuid> source{};
    bool complete = false;
};

// The hub: no state, one event per replacement of any lap.
struct LapDataUpdates {};
struct LapDataUpdatesEntity {
    kui::Entity<LapDataUpdates> entity;
};

void install_lap_data_updates(kui::App& app);

// A lap of a loaded outing: revision 0, not complete until its owner says so.
kui::Entity<RevisionedLap> create_outing_lap(kui::App& app, telemetry::LapPtr lap,
                                             kui::EntityId owner);
// A finished lap an import or a track change prepared from a source: no owner, complete from
// the start.
kui::Entity<RevisionedLap> create_prepared_lap(kui::App& app, telemetry::LapPtr lap,
                                               const application::Uuid& source);

// The current snapshot of a live entity.
const telemetry::LapPtr& lap_snapshot(const kui::App& app, const kui::Entity<RevisionedLap>& lap);

// Swaps in a new snapshot (the old one is released on the background executor), raises the
// revision, records the change and announces it on the lap and on the hub. A complete lap is
// growing again until its owner marks it complete.
void replace_lap(kui::App& app, const kui::Entity<RevisionedLap>& lap, telemetry::LapPtr snapshot,
                 const LapChangeRange& change);
void mark_complete(kui::App& app, const kui::Entity<RevisionedLap>& lap);

// The merged change of every replacement after `revision`: nothing when nothing changed or
// when the history no longer reaches back that far.
std::optional<LapChangeRange> changes_since(const RevisionedLap& lap, std::uint64_t revision);
// Two owner kinds merged: the one ranking first in 4, 2, 1, 3, 0 wins.
std::uint8_t merge_change_kinds(std::uint8_t a, std::uint8_t b);

}  // namespace kelvanor::desk
