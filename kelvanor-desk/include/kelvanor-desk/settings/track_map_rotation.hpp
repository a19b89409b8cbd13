#pragma once
// The rotation the track editor's map is drawn at. An angle is brought into (-180, 180] (a
// non-finite one is 0); setting a new one switches the map's automatic orientation off, since
// that would take the rotation from the map's source instead. The caller refits the view to the
// rotated outline and redraws when the rotation changed.

namespace kelvanor::desk {

struct TrackMapRotation {
    float degrees = 0.0F;
    // While on, the map follows its source's rotation and ignores `degrees`.
    bool automatic = true;
};

double normalize_track_map_rotation(double degrees);

// True when the stored rotation changed (an unchanged one leaves the map as it is).
bool set_track_map_rotation(TrackMapRotation& map, double degrees);

}  // namespace kelvanor::desk
