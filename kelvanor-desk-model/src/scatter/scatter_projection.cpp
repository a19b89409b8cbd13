/*
 * Maps scatter samples to positions on screen and drops those that would land on the same device
 * pixel as the sample before. Both axes are prepared once per call, so the loop does only the
 * per-sample arithmetic. A sample that cannot be placed on either axis travels as NaN and is
 * skipped. The last pixel belongs to the caller and carries over from one call to the next.
 */
#include "kelvanor-desk-model/scatter/scatter_projection.hpp"

#include <cmath>
#include <limits>
#include <optional>

namespace kelvanor::desk {
namespace {

constexpr double span_epsilon = 2.220446049250313e-16;

// An axis's limits after the transform, ready for every sample.
struct PreparedAxis {
    bool usable = false;
    bool logarithmic = false;
    bool inverted = false;
    double lo = 0.0;
    double span = 0.0;
    float range_start = 0.0F;
    float extent = 0.0F;
};

PreparedAxis prepare(const ScatterAxisProjection& axis) {
    PreparedAxis prepared{.logarithmic = axis.logarithmic,
                          .inverted = axis.inverted,
                          .range_start = axis.range_start,
                          .extent = axis.range_end - axis.range_start};
    // Every early return leaves usable false, which makes coordinate() give NaN for each sample on
    // this axis.
    if (!std::isfinite(axis.min) || !std::isfinite(axis.max))
        return prepared;
    if (axis.logarithmic && !(axis.min > 0.0 && axis.max > 0.0))
        return prepared;
    // The base of the logarithm cancels out of the ratio below.
    const double lo = axis.logarithmic ? std::log(axis.min) : axis.min;
    const double hi = axis.logarithmic ? std::log(axis.max) : axis.max;
    prepared.lo = lo;
    prepared.span = hi - lo;
    // The span is a divisor later, so a nearly empty one is refused. Limits given in descending
    // order pass, since only the magnitude is tested.
    prepared.usable = std::isfinite(prepared.span) && std::fabs(prepared.span) > span_epsilon;
    return prepared;
}

float coordinate(const PreparedAxis& axis, double value) {
    constexpr float not_placed = std::numeric_limits<float>::quiet_NaN();
    if (!axis.usable || !std::isfinite(value) || (axis.logarithmic && !(value > 0.0)))
        return not_placed;
    // On a linear axis from 0 to 10 drawn from 100 to 300, the value 2.5 gives t = 0.25 and lands
    // at 150; inverted, t is 0.75 and it lands at 250.
    double t = ((axis.logarithmic ? std::log(value) : value) - axis.lo) / axis.span;
    if (axis.inverted)
        t = 1.0 - t;
    return static_cast<float>(t) * axis.extent + axis.range_start;
}

// Rounded half away from zero, saturated to 32 bits; NaN gives 0.
std::int32_t device_pixel(float position, float scale_factor) {
    const float scaled = std::round(scale_factor * position);
    if (std::isnan(scaled))
        return 0;
    // As a float this literal rounds up to 2147483648, so every value that passes both tests fits
    // the cast below.
    if (scaled >= 2147483647.0F)
        return std::numeric_limits<std::int32_t>::max();
    if (scaled <= -2147483648.0F)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
}

}  // namespace

std::vector<ScatterPoint> project_scatter_points(std::span<const ScatterSample> samples,
                                                 const ScatterAxisProjection& x_axis,
                                                 const ScatterAxisProjection& y_axis,
                                                 float scale_factor, LastPixel& last) {
    std::vector<ScatterPoint> points;
    points.reserve(samples.size());
    const PreparedAxis x = prepare(x_axis);
    const PreparedAxis y = prepare(y_axis);
    for (const ScatterSample& sample : samples) {
        const ScatterPoint point{coordinate(x, sample.x), coordinate(y, sample.y)};
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            continue;
        const LastPixel pixel{.present = true,
                              .x = device_pixel(point.x, scale_factor),
                              .y = device_pixel(point.y, scale_factor)};
        // Only neighbours in sample order are compared, so a pixel visited again later gets
        // another point. Skipped samples leave last untouched.
        if (pixel != last)
            points.push_back(point);
        last = pixel;
    }
    return points;
}

}  // namespace kelvanor::desk
