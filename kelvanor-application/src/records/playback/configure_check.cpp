/*
 * Checks a playback command against the published state and returns the controls that should
 * apply, changing nothing itself. The revision is compared first, so a command prepared against an
 * outdated state gets a conflict before its values are looked at.
 */
#include "kelvanor-application/records/playback/configure_check.hpp"

#include <cmath>

namespace kelvanor::application::records::playback {
namespace {

ApplicationError refused(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// Both limits are allowed; NaN and the infinities are refused.
bool within(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

std::expected<Controls, ApplicationError> apply_configure(const View& view,
                                                          const Configure& change) {
    if (change.expected_revision != view.revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(change.expected_revision, view.revision));
    }
    if (!change.playing && !change.speed && !change.volume && !change.muted) {
        return std::unexpected(refused("Choose at least one playback control."));
    }
    if (!view.bounded) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Playback changes currently support up to 16 selected laps and 16 clips.",
            playback_busy_retry_ms));
    }
    // Only a request to play is refused here. Pausing, or changing speed or volume, still works
    // during a live outing or without a lap.
    if (change.playing.value_or(false) && (view.live_registered || !view.has_active_lap)) {
        // Nothing is wrong with the arguments: the program has nothing to play yet.
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "Select a completed lap for playback. Live following uses separate controls."));
    }
    if (change.speed && !within(*change.speed, slowest_speed, fastest_speed)) {
        return std::unexpected(refused("Playback speed must be between 0.25 and 4."));
    }
    if (change.volume && !within(*change.volume, 0.0f, 1.0f)) {
        return std::unexpected(refused("Volume must be between 0 and 1."));
    }
    Controls next{view.playing, view.speed, view.volume, view.muted};
    next.playing = change.playing.value_or(next.playing);
    next.speed = change.speed.value_or(next.speed);
    // Setting a volume also unmutes. An explicit muted value is applied afterwards and wins:
    // volume 0.5 alone ends with sound on, volume 0.5 with muted true stays muted. Swapping the
    // two steps would lose that.
    if (change.volume) {
        next.volume = *change.volume;
        next.muted = false;
    }
    next.muted = change.muted.value_or(next.muted);
    return next;
}

}  // namespace kelvanor::application::records::playback
