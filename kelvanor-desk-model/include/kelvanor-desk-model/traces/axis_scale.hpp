#pragma once
// The value-to-screen mapping of one axis (of plots, traces and axis charts alike), and a
// decimated polyline in screen pixels.

#include <vector>

namespace kelvanor::desk::traces {

struct AxisScale {
    double domain_start = 0.0;
    double domain_end = 1.0;
    float range_start = 0.0f;  // screen pixels
    float range_end = 1.0f;
    bool inverted = false;
    bool logarithmic = false;

    // The screen coordinate of a value; NaN when the value or the domain cannot be mapped
    // (not finite, not positive on a logarithmic axis, or a domain narrower than epsilon).
    float to_screen(double value) const;
    friend bool operator==(const AxisScale&, const AxisScale&) = default;
};

struct ScreenPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One connected polyline; consecutive segments are never joined.
using ScreenSegment = std::vector<ScreenPoint>;

}  // namespace kelvanor::desk::traces
