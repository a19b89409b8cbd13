#pragma once
// Where a sample of a lap lies in the videos attached to its outing, and the cancel flag shared
// by everything that works for one clip.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-media/cancel_flag.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

// Set once when a clip (or the panel) closes and never reset.
using VideoCancelFlag = media::CancelFlag;

inline VideoCancelFlag make_video_cancel_flag() {
    return media::make_cancel_flag();
}

inline bool is_set(const VideoCancelFlag& flag) {
    return flag && flag->load(std::memory_order_acquire);
}

// A time inside one attached clip, in whole microseconds from the clip's start.
struct ClipPosition {
    std::string path;
    std::uint64_t position_us = 0;

    bool operator==(const ClipPosition&) const = default;
};

// The clip and time of the lap's sample at `position` (a lap position in sample units): only a
// position inside a listed clip, at a finite time that is not negative and fits in microseconds.
std::optional<ClipPosition> clip_position_at(const telemetry::LapView& lap, double position);

}  // namespace kelvanor::desk
