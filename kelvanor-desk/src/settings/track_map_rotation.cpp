#include "kelvanor-desk/settings/track_map_rotation.hpp"

#include <cmath>

namespace kelvanor::desk {

double normalize_track_map_rotation(double degrees) {
    if (!std::isfinite(degrees))
        return 0.0;
    double turned = std::fmod(degrees, 360.0);
    if (turned < 0.0)
        turned += 360.0;
    if (turned > 180.0)
        turned -= 360.0;
    return turned;
}

bool set_track_map_rotation(TrackMapRotation& map, double degrees) {
    const auto rotation = static_cast<float>(normalize_track_map_rotation(degrees));
    // A stored value that does not compare (not a number) counts as different.
    if (map.degrees == rotation)
        return false;
    map.automatic = false;
    map.degrees = rotation;
    return true;
}

}  // namespace kelvanor::desk
