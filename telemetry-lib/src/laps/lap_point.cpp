/*
 * Gathers the readings at one lap position from the file that the view locates, and hashes event
 * identities for projections.
 */
#include "telemetry-lib/laps/lap_point.hpp"

#include <cmath>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {

// Only a whole index can be a discontinuity: 12.0 is looked up, 12.5 is not, since it lies between
// samples.
bool is_discontinuity_at(const FileLocation& at) {
    return at.index >= 0.0 && at.index == std::trunc(at.index) &&
           at.file->is_discontinuity(static_cast<std::uint64_t>(at.index));
}

LapPoint lap_point_at(const LapView& view, double position) {
    LapPoint point;
    const auto at = view.locate(position);
    if (!at) {
        return point;
    }
    point.time = view.time_at(position).value_or(0.0);
    point.position = at->file->position_at_index(at->index);
    point.speed = at->file->speed_at_index(at->index);
    point.heading = at->file->heading_at_index(at->index);
    point.distance = view.distance_at(position);
    point.discontinuity = is_discontinuity_at(*at);
    return point;
}

std::string projected_event_identity(std::string_view prefix, std::string_view identity) {
    Sha256 hash;
    hash.update(prefix);
    // The zero byte keeps ("ab", "c") and ("a", "bc") from hashing alike; the explicit length is
    // needed because a plain literal would end before it.
    hash.update(std::string_view("\0", 1));
    hash.update(identity);
    return "projected:" + to_hex(hash.digest());
}

}  // namespace kelvanor::telemetry
