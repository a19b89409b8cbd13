#pragma once
// How hard a clip's decoder works ahead for a playback speed: the speed in thousandths, and the
// stretch of media time it may decode forward. Faster playback reads a shorter window, so that a
// frame far ahead is reached by a seek rather than by decoding everything on the way.

#include <cstdint>

namespace kelvanor::desk {

struct ClipPacing {
    std::uint64_t rate_milli = 1000;
    std::uint64_t window_us = 300'000;

    bool operator==(const ClipPacing&) const = default;
};

// Speeds below 0.1 pace like 0.1; a speed that is not a number paces like 1.
ClipPacing clip_pacing(double speed);

}  // namespace kelvanor::desk
