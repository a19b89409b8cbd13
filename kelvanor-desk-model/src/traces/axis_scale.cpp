#include "kelvanor-desk-model/traces/axis_scale.hpp"

#include <cmath>
#include <limits>

namespace kelvanor::desk::traces {

float AxisScale::to_screen(double value) const {
    constexpr float not_mapped = std::numeric_limits<float>::quiet_NaN();
    double v = value;
    double start = domain_start;
    double end = domain_end;
    if (!std::isfinite(v) || !std::isfinite(start) || !std::isfinite(end))
        return not_mapped;
    if (logarithmic) {
        if (!(v > 0.0 && start > 0.0 && end > 0.0))
            return not_mapped;
        v = std::log(v);
        start = std::log(start);
        end = std::log(end);
    }
    const double span = std::abs(end - start);
    if (!std::isfinite(span) || !(span > std::numeric_limits<double>::epsilon()))
        return not_mapped;
    double t = (v - start) / (end - start);
    if (inverted)
        t = 1.0 - t;
    // The fraction is rounded to 32 bits before the pixel sum, which is worked in 32 bits like
    // every screen coordinate of the drawing.
    const float tf = static_cast<float>(t);
    return (range_end - range_start) * tf + range_start;
}

}  // namespace kelvanor::desk::traces
