// The numeric kernels behind computed channels: runs split at gaps, Gaussian
// smoothing and a three-point derivative on uneven spacing.
#include "telemetry-lib/scripting/channels/derived_channels.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/telemetry_files/channel_sampling.hpp"
#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Below this many steps the typical step is the upper median of the steps.
constexpr std::size_t kFewSteps = 16;
constexpr double kGapStepFactor = 4.0;
constexpr double kMinGapThreshold = 0.25;

std::optional<double> typical_step(std::vector<double> steps) {
    if (steps.size() >= kFewSteps)
        return estimate_sampling_interval(std::move(steps)).interval;
    std::erase_if(steps, [](double s) { return !(std::isfinite(s) && s > 0); });
    if (steps.empty())
        return std::nullopt;
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() / 2];
}

// The present points with their positions, as parallel arrays.
struct PresentPoints {
    std::vector<std::size_t> positions;
    std::vector<double> x;
    std::vector<double> y;
};

PresentPoints collect(const PointSequence& points) {
    PresentPoints present;
    present.positions.reserve(points.size());
    present.x.reserve(points.size());
    present.y.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i])
            continue;
        present.positions.push_back(i);
        present.x.push_back(points[i]->coordinate);
        present.y.push_back(points[i]->value);
    }
    return present;
}

double smoothing_sigma(double amount) {
    double clamped = std::clamp(std::isnan(amount) ? 0.0 : amount, 0.0, 1.0);
    return 0.1647 / (0.25 * std::pow(80.0, 1.0 - clamped));
}

void smooth_run(const PresentPoints& p, PointRun run, double sigma, Column& out) {
    const double half_width = 3.5 * sigma;
    const double inverse_two_variance = 1.0 / (2.0 * sigma * sigma);
    std::size_t low = run.start;
    std::size_t high = run.start;
    for (std::size_t i = run.start; i < run.end; ++i) {
        const double xi = p.x[i];
        while (low < i && p.x[low] < xi - half_width)
            ++low;
        if (high < i)
            high = i;
        while (high + 1 < run.end && p.x[high + 1] <= xi + half_width)
            ++high;
        double weighted = 0.0;
        double total = 0.0;
        for (std::size_t k = low; k <= high; ++k) {
            const double d = p.x[k] - xi;
            const double w = std::exp(-d * d * inverse_two_variance);
            weighted += w * p.y[k];
            total += w;
        }
        out[p.positions[i]] = total > 0 ? weighted / total : p.y[i];
    }
}

double inner_slope(const PresentPoints& p, std::size_t a, std::size_t b, std::size_t c) {
    const double xa = p.x[a], xb = p.x[b], xc = p.x[c];
    const double ya = p.y[a], yb = p.y[b], yc = p.y[c];
    const double e = (xa - xc) * (xa - xb) * (xb - xc);
    const double big_a = ((xa - xb) * yc + (xc - xa) * yb + (xb - xc) * ya) / e;
    const double big_b =
        ((xb * xb - xa * xa) * yc + (xa * xa - xc * xc) * yb + (xc * xc - xb * xb) * ya) / e;
    return 2.0 * big_a * xb + big_b;
}

void differentiate_run(const PresentPoints& p, PointRun run, Column& out) {
    std::size_t n = run.end - run.start;
    if (n < 2)
        return;
    std::size_t first = run.start;
    std::size_t last = run.end - 1;
    out[p.positions[first]] = (p.y[first + 1] - p.y[first]) / (p.x[first + 1] - p.x[first]);
    for (std::size_t k = first + 1; k < last; ++k)
        out[p.positions[k]] = inner_slope(p, k - 1, k, k + 1);
    out[p.positions[last]] = (p.y[last] - p.y[last - 1]) / (p.x[last] - p.x[last - 1]);
}

PointSequence points_of(const Column& coordinates, const Column& values) {
    std::size_t count = std::min(coordinates.size(), values.size());
    PointSequence points(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (coordinates[i] && values[i])
            points[i] = CoordinatePoint{*coordinates[i], *values[i]};
    }
    return points;
}

}  // namespace

std::vector<double> consecutive_differences(std::span<const double> values) {
    std::vector<double> steps;
    if (values.size() < 2)
        return steps;
    steps.reserve(values.size() - 1);
    for (std::size_t k = 1; k < values.size(); ++k)
        steps.push_back(values[k] - values[k - 1]);
    return steps;
}

std::vector<PointRun> split_at_gaps(std::span<const double> coordinates) {
    std::vector<PointRun> runs;
    if (coordinates.empty())
        return runs;
    std::vector<double> steps = consecutive_differences(coordinates);
    auto step = typical_step(steps);
    if (!step) {
        runs.push_back({0, coordinates.size()});
        return runs;
    }
    double threshold = std::max(kGapStepFactor * *step, kMinGapThreshold);
    std::size_t start = 0;
    for (std::size_t k = 1; k < coordinates.size(); ++k) {
        if (std::fabs(coordinates[k] - coordinates[k - 1]) > threshold) {
            runs.push_back({start, k});
            start = k;
        }
    }
    runs.push_back({start, coordinates.size()});
    return runs;
}

Column smooth_points(const PointSequence& points, double amount) {
    Column out(points.size());
    PresentPoints present = collect(points);
    double sigma = smoothing_sigma(amount);
    for (PointRun run : split_at_gaps(present.x))
        smooth_run(present, run, sigma, out);
    return out;
}

Column differentiate_points(const PointSequence& points) {
    Column out(points.size());
    PresentPoints present = collect(points);
    for (PointRun run : split_at_gaps(present.x))
        differentiate_run(present, run, out);
    return out;
}

Column compute_yaw_rate(const OutingView& outing) {
    Column times = outing.base_column(BaseChannel::Time);
    Column headings = outing.base_column(BaseChannel::Heading);
    std::size_t count = std::min(times.size(), headings.size());
    PointSequence points(count);
    std::optional<double> previous_raw;
    double offset = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!times[i] || !headings[i])
            continue;
        double h = *headings[i];
        if (previous_raw) {
            double d = h - *previous_raw;
            if (d > 180)
                offset -= 360;
            else if (d < -180)
                offset += 360;
        }
        points[i] = CoordinatePoint{*times[i], h + offset};
        previous_raw = h;
    }
    return differentiate_points(points);
}

Column compute_longitudinal_g(const OutingView& outing) {
    return differentiate_points(
        points_of(outing.base_column(BaseChannel::Time), outing.base_column(BaseChannel::Speed)));
}

Column compute_lateral_g(const OutingView& outing) {
    Column yaw = compute_yaw_rate(outing);
    Column speed = outing.base_column(BaseChannel::Speed);
    std::size_t count = std::min(yaw.size(), speed.size());
    Column out(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (speed[i] && yaw[i])
            out[i] = *speed[i] * *yaw[i] * radians_per_degree;
    }
    return out;
}

Column compute_horizontal_g(const OutingView& outing) {
    Column lateral = compute_lateral_g(outing);
    Column longitudinal = compute_longitudinal_g(outing);
    std::size_t count = std::min(lateral.size(), longitudinal.size());
    Column out(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (lateral[i] && longitudinal[i])
            out[i] = std::sqrt(*lateral[i] * *lateral[i] + *longitudinal[i] * *longitudinal[i]);
    }
    return out;
}

std::optional<Column> smooth_channel(const OutingView& outing, const Column& values,
                                     double amount) {
    if (values.size() != outing.times().size())
        return std::nullopt;
    return smooth_points(points_of(outing.base_column(BaseChannel::Time), values), amount);
}

}  // namespace kelvanor::telemetry::scripting
