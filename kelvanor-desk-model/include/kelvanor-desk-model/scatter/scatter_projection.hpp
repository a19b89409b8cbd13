#pragma once
// Samples of a scatter lap mapped to the screen before their point geometry is built. Runs of
// consecutive samples on the same device pixel keep only their first sample, so that a lap of
// tens of thousands of samples gives as many points as distinct pixels along its path. The
// widget projects newly appended samples while painting (continuing from the lap's stored last
// pixel) and whole laps in its background task (from an empty state).

#include <cstdint>
#include <span>
#include <vector>

namespace kelvanor::desk {

// (carried by the caller, horizontal value, vertical value)
struct ScatterSample {
    double carried = 0.0;
    double x = 0.0;
    double y = 0.0;
};

struct ScatterAxisProjection {
    double min = 0.0;
    double max = 1.0;
    float range_start = 0.0F;  // screen coordinates `min` and `max` map to
    float range_end = 1.0F;
    bool inverted = false;
    bool logarithmic = false;
};

// The device pixel of the last projected sample.
struct LastPixel {
    bool present = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const LastPixel&, const LastPixel&) = default;
};

struct ScatterPoint {
    float x = 0.0F;
    float y = 0.0F;
    friend bool operator==(const ScatterPoint&, const ScatterPoint&) = default;
};

// The screen points of the samples, in order. A sample with a coordinate that cannot be placed
// (not finite, not positive on a logarithmic axis, or an axis whose limits give no span) is
// skipped and leaves `last` as it was; a sample on the device pixel of the one before it is not
// emitted but still becomes the last pixel. `scale_factor` is the window's device-pixel ratio.
std::vector<ScatterPoint> project_scatter_points(std::span<const ScatterSample> samples,
                                                 const ScatterAxisProjection& x_axis,
                                                 const ScatterAxisProjection& y_axis,
                                                 float scale_factor, LastPixel& last);

}  // namespace kelvanor::desk
