#pragma once
// The checks a prepared live operation runs before it is applied: what the preparation saw of
// the live source (its identity, the link attempt and track generation it was made against, its
// newest lap) is compared with the source now, and the operation is refused when the live data
// moved on in between. Both checks only read the live outing.

#include <cstdint>
#include <expected>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::live_telemetry {

// The live source as a preparation saw it: the outing's source identity and two stamps of the
// source's state, the link attempt its laps came from and the generation of the track they
// were found against.
struct PreparedLiveSource {
    application::Uuid source{};
    std::uint64_t link_generation = 0;
    std::uint64_t track_generation = 0;
    friend bool operator==(const PreparedLiveSource&, const PreparedLiveSource&) = default;
};

// The newest live lap: the running lap, or the last completed one when none runs.
struct NewestLiveLap {
    enum class Kind : std::uint8_t { running, completed };
    Kind kind = Kind::running;
    kui::EntityId outing = 0;
    kui::EntityId lap = 0;
    friend bool operator==(const NewestLiveLap&, const NewestLiveLap&) = default;
};

// The newest lap as a preparation saw it, with the last lap of the outing's lap list.
struct PreparedNewestLap {
    std::optional<NewestLiveLap> newest{};
    std::optional<kui::EntityId> last_listed{};
    friend bool operator==(const PreparedNewestLap&, const PreparedNewestLap&) = default;
};

// What a preparation records now, for the checks below at application. None for an outing
// that is not live.
std::optional<PreparedLiveSource> prepare_live_source(const kui::App& app,
                                                      const kui::Entity<LoadedOuting>& outing);
PreparedNewestLap prepare_newest_live_lap(const kui::App& app,
                                          const kui::Entity<LoadedOuting>& outing);

// Busy (retry after 250 ms) while laps of applied frames wait to be published to the outing's
// lap entities; a conflict when the source, its link or its track changed, or when the track it
// finds laps against is not the one the program uses (a track change not yet taken up).
std::expected<void, application::ApplicationError> check_live_source_unchanged(
    const kui::App& app, const kui::Entity<LoadedOuting>& outing,
    const PreparedLiveSource& prepared);

// A conflict when the newest live lap, or the last lap of the lap list, is not the one the
// preparation saw: a new lap started or the running one completed.
std::expected<void, application::ApplicationError> check_newest_live_lap_unchanged(
    const kui::App& app, const kui::Entity<LoadedOuting>& outing,
    const PreparedNewestLap& prepared);

}  // namespace kelvanor::desk::live_telemetry
