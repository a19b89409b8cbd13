/*
 * Turns a position on a lap into the attached video's name and the whole microseconds into it, or
 * into nothing when the look-up fails.
 */
#include "kelvanor-desk/video/video_clip_position.hpp"

#include <cmath>

namespace kelvanor::desk {

namespace {

// 2^63 microseconds: the largest clip time a signed position can carry.
constexpr double largest_position_us = 9223372036854775808.0;

}  // namespace

std::optional<ClipPosition> clip_position_at(const telemetry::LapView& lap, double position) {
    const std::optional<telemetry::VideoAt> at = lap.attachment_at(position);
    if (!at || !at->file)
        return std::nullopt;
    const std::vector<std::string> files = lap.attached_names();
    if (*at->file >= files.size())
        return std::nullopt;
    const double us = at->time;
    // The cast below drops the fraction, so 1999.7 becomes 1999; it must come after this range
    // test.
    if (!std::isfinite(us) || us < 0.0 || us >= largest_position_us)
        return std::nullopt;
    return ClipPosition{files[*at->file], static_cast<std::uint64_t>(us)};
}

}  // namespace kelvanor::desk
