/*
 * Stamps the state of a live outing before some longer work and tells later whether that state
 * still holds. A prepare function reads the stamp, the caller keeps it, and the matching check
 * reads the outing again and compares. A mismatch comes back as a conflict, and a lap publication
 * still pending as busy with a retry delay. Nothing here changes the outing.
 */
#include "kelvanor-desk/live_telemetry/live_preparation_checks.hpp"

#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::uint64_t publication_retry_ms = 250;

// The stamps compare the link attempt and the track generation; the track must also be the
// one the link follows, or the laps are about to be found anew against another.
bool source_matches(const kui::App& app, const LoadedOuting& state,
                    const PreparedLiveSource& prepared) {
    const LiveController& controller = state.live->controller;
    const PreparedLiveSource now{.source = state.source,
                                 .link_generation = controller.generation(),
                                 .track_generation = controller.track_generation()};
    return now == prepared && controller.track() == followed_track(app, *state.live);
}

}  // namespace

// Gives nothing for an outing without live state. The followed track is not part of the stamp: it
// is looked up only at the check, so a stamp taken while the controller holds another track fails
// source_matches even when both generations are equal.
std::optional<PreparedLiveSource> prepare_live_source(const kui::App& app,
                                                      const kui::Entity<LoadedOuting>& outing) {
    const LoadedOuting& state = outing.read(app);
    if (!state.live)
        return std::nullopt;
    const LiveController& controller = state.live->controller;
    return PreparedLiveSource{.source = state.source,
                              .link_generation = controller.generation(),
                              .track_generation = controller.track_generation()};
}

PreparedNewestLap prepare_newest_live_lap(const kui::App& app,
                                          const kui::Entity<LoadedOuting>& outing) {
    PreparedNewestLap prepared;
    const auto& laps = outing.read(app).laps;
    if (!laps.empty())
        prepared.last_listed = laps.back().id();
    // The kind is kept beside the lap id, so a lap that was running when prepared and is complete
    // at the check differs from its stamp even under the same id. Without a live lap, newest stays
    // unset.
    if (const auto newest = newest_live_lap(app, outing))
        prepared.newest =
            NewestLiveLap{.kind = newest->read(app).complete ? NewestLiveLap::Kind::completed
                                                             : NewestLiveLap::Kind::running,
                          .outing = outing.id(),
                          .lap = newest->id()};
    return prepared;
}

std::expected<void, ApplicationError> check_live_source_unchanged(
    const kui::App& app, const kui::Entity<LoadedOuting>& outing,
    const PreparedLiveSource& prepared) {
    const LoadedOuting& state = outing.read(app);
    // Asked before the stamps are compared, so a caller with an outdated stamp also gets busy here
    // and learns of the conflict only on a retry, once nothing is pending.
    if (state.live && state.live->controller.publication_pending())
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Live lap publication is pending.", publication_retry_ms));
    if (state.live && source_matches(app, state, prepared))
        return {};
    return std::unexpected(ApplicationError::make(
        ErrorCode::conflict, "A live source or its track changed during preparation."));
}

std::expected<void, ApplicationError> check_newest_live_lap_unchanged(
    const kui::App& app, const kui::Entity<LoadedOuting>& outing,
    const PreparedNewestLap& prepared) {
    if (prepare_newest_live_lap(app, outing) == prepared)
        return {};
    return std::unexpected(ApplicationError::make(
        ErrorCode::conflict, "The newest live lap changed. Retry against the current lap."));
}

}  // namespace kelvanor::desk::live_telemetry
