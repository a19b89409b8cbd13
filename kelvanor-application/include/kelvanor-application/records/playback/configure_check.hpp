#pragma once

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/playback/playback_records.hpp"

namespace kelvanor::application::records::playback {

inline constexpr std::uint64_t playback_busy_retry_ms = 250;
inline constexpr float slowest_speed = 0.25f;
inline constexpr float fastest_speed = 4.0f;

// The controls a playback change leaves behind.
struct Controls {
    bool playing = false;
    float speed = 1.0f;
    float volume = 1.0f;
    bool muted = false;
};

// Checks a change against the published state, in order: the revision, that
// some control is given, that the selection is within playback's bounds, that
// starting has a completed lap and no live outing, the speed and the volume;
// then takes each given value. Setting a volume unmutes unless `muted` is given.
std::expected<Controls, ApplicationError> apply_configure(const View& view,
                                                          const Configure& change);

}  // namespace kelvanor::application::records::playback
