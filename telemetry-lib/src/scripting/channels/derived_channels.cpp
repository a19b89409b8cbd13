// The numeric kernels behind computed channels: runs split at gaps, Gaussian
// smoothing and a three-point derivative on uneven spacing.
#include "telemetry-lib/scripting/channels/derived_channels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The present points with their positions, as parallel arrays. When every
// row is present the positions are the points' own indices and not stored.
struct PresentPoints {
    std::vector<std::size_t> positions;
    bool every_row = false;
    std::vector<double> own_x;  // the coordinates, unless they are the caller's
    std::span<const double> x;
    std::vector<double> y;

    std::size_t row(std::size_t i) const { return every_row ? i : positions[i]; }
};

PresentPoints collect(const PointSequence& points) {
    PresentPoints present;
    present.positions.reserve(points.size());
    present.own_x.reserve(points.size());
    present.y.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i])
            continue;
        present.positions.push_back(i);
        present.own_x.push_back(points[i]->coordinate);
        present.y.push_back(points[i]->value);
    }
    present.x = present.own_x;
    return present;
}

// The points present in both columns, with their rows.
PresentPoints collect(const Column& coordinates, const Column& values) {
    std::size_t count = std::min(coordinates.size(), values.size());
    PresentPoints present;
    present.positions.reserve(count);
    present.own_x.reserve(count);
    present.y.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!coordinates[i] || !values[i])
            continue;
        present.positions.push_back(i);
        present.own_x.push_back(*coordinates[i]);
        present.y.push_back(*values[i]);
    }
    present.x = present.own_x;
    return present;
}

// The same for coordinates that are all present, such as a file's row times.
PresentPoints collect(std::span<const double> coordinates, const Column& values) {
    std::size_t count = std::min(coordinates.size(), values.size());
    PresentPoints present;
    std::size_t absent = static_cast<std::size_t>(std::count(
        values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), std::nullopt));
    present.every_row = absent == 0;
    present.y.reserve(count - absent);
    if (present.every_row) {
        present.x = coordinates.first(count);
        for (std::size_t i = 0; i < count; ++i)
            present.y.push_back(*values[i]);
        return present;
    }
    present.positions.reserve(count - absent);
    present.own_x.reserve(count - absent);
    for (std::size_t i = 0; i < count; ++i) {
        if (!values[i])
            continue;
        present.positions.push_back(i);
        present.own_x.push_back(coordinates[i]);
        present.y.push_back(*values[i]);
    }
    present.x = present.own_x;
    return present;
}

double smoothing_sigma(double amount) {
    double clamped = std::clamp(std::isnan(amount) ? 0.0 : amount, 0.0, 1.0);
    return 0.1647 / (0.25 * std::pow(80.0, 1.0 - clamped));
}

// Weights closer than this (relative) to the exact formula's are taken as equal:
// the smoothed value then moves by far less than 1e-9 of the data's spread.
constexpr double kWeightTolerance = 1e-10;

// The exact weighted mean over points low..high around point i.
double direct_mean(const PresentPoints& p, std::size_t low, std::size_t high, std::size_t i,
                   double inverse_two_variance) {
    const double xi = p.x[i];
    double weighted = 0.0;
    double total = 0.0;
    for (std::size_t k = low; k <= high; ++k) {
        const double d = p.x[k] - xi;
        const double w = std::exp(-d * d * inverse_two_variance);
        weighted += w * p.y[k];
        total += w;
    }
    return total > 0 ? weighted / total : p.y[i];
}

// Eight doubles that the compiler keeps in vector registers where it can.
using Lanes = double __attribute__((vector_size(64)));

// w[0..7] * y[0..7], lane by lane, added to `sum`.
inline void add_products(Lanes& sum, const double* w, const double* y) {
    Lanes a;
    Lanes b;
    std::memcpy(&a, w, sizeof a);
    std::memcpy(&b, y, sizeof b);
    sum += a * b;
}

// Sum of w[k] * y[k]. Four independent vector sums keep enough multiply-adds
// in flight to hide their latency, the rest goes eight at a time, and the
// lanes are added in pairs; the clones use the vector units the machine has.
__attribute__((target_clones("avx512f", "avx2,fma", "default"))) double weighted_sum(
    const double* w, const double* y, std::size_t n) {
    Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {};
    std::size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        add_products(a0, w + k, y + k);
        add_products(a1, w + k + 8, y + k + 8);
        add_products(a2, w + k + 16, y + k + 16);
        add_products(a3, w + k + 24, y + k + 24);
    }
    for (; k + 8 <= n; k += 8)
        add_products(a0, w + k, y + k);
    double tail = 0.0;
    for (; k < n; ++k)
        tail += w[k] * y[k];
    Lanes sum = (a0 + a1) + (a2 + a3);
    return ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7])) + tail;
}

constexpr std::size_t kBlockRows = 32;

// lanes += weight * from[0..7].
inline void add_scaled(Lanes& lanes, double weight, const double* from) {
    Lanes values;
    std::memcpy(&values, from, sizeof values);
    lanes += weight * values;
}

// sums[j] = w[0] * y[j] + ... + w[n-1] * y[j + n - 1] for the kBlockRows
// rows j of a block whose windows all have the same offsets: each weight is
// read once for the block and multiplies eight rows at a time. Even and odd
// weights go to separate sums, so eight independent multiply-adds are in
// flight.
__attribute__((target_clones("avx512f", "avx2,fma", "default"))) void block_weighted_sums(
    const double* w, const double* y, std::size_t n, double* sums) {
    // Named, not an array, so that the compiler keeps them in registers.
    Lanes e0 = {}, e1 = {}, e2 = {}, e3 = {}, o0 = {}, o1 = {}, o2 = {}, o3 = {};
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        const double* at = y + k;
        add_scaled(e0, w[k], at);
        add_scaled(e1, w[k], at + 8);
        add_scaled(e2, w[k], at + 16);
        add_scaled(e3, w[k], at + 24);
        add_scaled(o0, w[k + 1], at + 1);
        add_scaled(o1, w[k + 1], at + 9);
        add_scaled(o2, w[k + 1], at + 17);
        add_scaled(o3, w[k + 1], at + 25);
    }
    if (k < n) {
        const double* at = y + k;
        add_scaled(e0, w[k], at);
        add_scaled(e1, w[k], at + 8);
        add_scaled(e2, w[k], at + 16);
        add_scaled(e3, w[k], at + 24);
    }
    const Lanes rows[4] = {e0 + o0, e1 + o1, e2 + o2, e3 + o3};
    std::memcpy(sums, rows, sizeof rows);
}

// Gaussian weights of a run whose coordinates lie on an even grid: one
// kernel for every window that stays on it. Points are split into stretches
// whose deviation from the run's grid varies by less than `tolerance`; a
// window inside one stretch has coordinate differences within `tolerance` of
// whole steps, so the kernel's weights match the exact ones to
// kWeightTolerance. Windows across stretches take the exact formula.
struct GridKernel {
    double step = 0.0;
    std::ptrdiff_t reach = -1;                // offsets -reach..reach
    std::vector<double> weights;              // weight of offset m at m + reach
    std::vector<double> prefix;               // prefix[j] = weights[0] + ... + weights[j-1]
    std::vector<std::size_t> stretch_starts;  // the run's points that begin a stretch

    // Moves `stretch` on to the stretch of the run's point at `offset`
    // (offsets from the run's start), for offsets that never go back.
    void follow(std::size_t& stretch, std::size_t offset) const {
        while (stretch + 1 < stretch_starts.size() && stretch_starts[stretch + 1] <= offset)
            ++stretch;
    }
};

GridKernel grid_kernel(const PresentPoints& p, PointRun run, double sigma) {
    GridKernel kernel;
    const std::size_t n = run.end - run.start;
    if (n < 2)
        return kernel;
    const double first = p.x[run.start];
    kernel.step = (p.x[run.end - 1] - first) / static_cast<double>(n - 1);
    const double half_width = 3.5 * sigma;
    if (!(kernel.step > 0) || !std::isfinite(kernel.step) || half_width / kernel.step > 1e6)
        return kernel;
    // Weight error is about 2 |d| e / (2 sigma^2) <= 3.5 e / sigma for a
    // coordinate error e inside the window.
    const double tolerance = kWeightTolerance * sigma / 3.5;
    double reference = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        double deviation = p.x[run.start + k] - (first + static_cast<double>(k) * kernel.step);
        if (k == 0 || std::fabs(deviation - reference) > tolerance / 2) {
            reference = deviation;
            kernel.stretch_starts.push_back(k);
        }
    }
    kernel.reach = static_cast<std::ptrdiff_t>(half_width / kernel.step) + 1;
    const double inverse_two_variance = 1.0 / (2.0 * sigma * sigma);
    kernel.weights.resize(static_cast<std::size_t>(2 * kernel.reach + 1));
    kernel.prefix.assign(kernel.weights.size() + 1, 0.0);
    for (std::ptrdiff_t m = -kernel.reach; m <= kernel.reach; ++m) {
        const double d = static_cast<double>(m) * kernel.step;
        const auto j = static_cast<std::size_t>(m + kernel.reach);
        kernel.weights[j] = std::exp(-d * d * inverse_two_variance);
        kernel.prefix[j + 1] = kernel.prefix[j] + kernel.weights[j];
    }
    return kernel;
}

// The kernel's mean over low..high around i, when that window is on its grid
// (its ends in one stretch).
std::optional<double> kernel_mean(const GridKernel& kernel, const PresentPoints& p,
                                  bool one_stretch, std::size_t low, std::size_t high,
                                  std::size_t i) {
    if (kernel.reach < 0 || !one_stretch)
        return std::nullopt;
    const auto from = static_cast<std::ptrdiff_t>(low) - static_cast<std::ptrdiff_t>(i);
    const auto to = static_cast<std::ptrdiff_t>(high) - static_cast<std::ptrdiff_t>(i);
    if (from < -kernel.reach || to > kernel.reach)
        return std::nullopt;
    const auto first = static_cast<std::size_t>(from + kernel.reach);
    const auto count = static_cast<std::size_t>(to - from + 1);
    const double total = kernel.prefix[first + count] - kernel.prefix[first];
    return weighted_sum(kernel.weights.data() + first, p.y.data() + low, count) / total;
}

// Consecutive points whose windows are all on the kernel's grid with the
// same offsets from their point, waiting to be smoothed together.
struct KernelBlock {
    std::size_t first = 0;  // the block's first point
    std::size_t rows = 0;
    std::size_t low = 0;  // the first point's window
    std::size_t high = 0;

    // Whether the window low..high of point i extends the block.
    bool extends(std::size_t i, std::size_t window_low, std::size_t window_high) const {
        return rows > 0 && rows < kBlockRows && i == first + rows && window_low == low + rows &&
               window_high == high + rows;
    }
};

// Writes the means of the block's points; a full block reads each weight
// once for all its points.
void flush_block(const GridKernel& kernel, const PresentPoints& p, KernelBlock& block,
                 Column& out) {
    if (block.rows == kBlockRows) {
        const auto first =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(block.low) -
                                     static_cast<std::ptrdiff_t>(block.first) + kernel.reach);
        const std::size_t count = block.high - block.low + 1;
        const double total = kernel.prefix[first + count] - kernel.prefix[first];
        double sums[kBlockRows];
        block_weighted_sums(kernel.weights.data() + first, p.y.data() + block.low, count, sums);
        for (std::size_t j = 0; j < kBlockRows; ++j)
            out[p.row(block.first + j)] = sums[j] / total;
    } else {
        for (std::size_t j = 0; j < block.rows; ++j) {
            out[p.row(block.first + j)] =
                *kernel_mean(kernel, p, true, block.low + j, block.high + j, block.first + j);
        }
    }
    block.rows = 0;
}

// Whether the kernel covers the window low..high of point i, whose ends lie
// in one stretch.
bool on_kernel(const GridKernel& kernel, std::size_t low, std::size_t high, std::size_t i) {
    return kernel.reach >= 0 &&
           static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(low) <= kernel.reach &&
           static_cast<std::ptrdiff_t>(high) - static_cast<std::ptrdiff_t>(i) <= kernel.reach;
}

void smooth_run(const PresentPoints& p, PointRun run, double sigma, Column& out) {
    const double half_width = 3.5 * sigma;
    const double inverse_two_variance = 1.0 / (2.0 * sigma * sigma);
    const GridKernel kernel = grid_kernel(p, run, sigma);
    std::size_t low = run.start;
    std::size_t high = run.start;
    std::size_t low_stretch = 0;
    std::size_t high_stretch = 0;
    KernelBlock block;
    for (std::size_t i = run.start; i < run.end; ++i) {
        const double xi = p.x[i];
        while (low < i && p.x[low] < xi - half_width)
            ++low;
        if (high < i)
            high = i;
        while (high + 1 < run.end && p.x[high + 1] <= xi + half_width)
            ++high;
        kernel.follow(low_stretch, low - run.start);
        kernel.follow(high_stretch, high - run.start);
        if (low_stretch == high_stretch && on_kernel(kernel, low, high, i)) {
            if (!block.extends(i, low, high)) {
                if (block.rows > 0)
                    flush_block(kernel, p, block, out);
                block = {i, 0, low, high};
            }
            ++block.rows;
            continue;
        }
        if (block.rows > 0)
            flush_block(kernel, p, block, out);
        out[p.row(i)] = direct_mean(p, low, high, i, inverse_two_variance);
    }
    if (block.rows > 0)
        flush_block(kernel, p, block, out);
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
    out[p.row(first)] = (p.y[first + 1] - p.y[first]) / (p.x[first + 1] - p.x[first]);
    for (std::size_t k = first + 1; k < last; ++k)
        out[p.row(k)] = inner_slope(p, k - 1, k, k + 1);
    out[p.row(last)] = (p.y[last] - p.y[last - 1]) / (p.x[last] - p.x[last - 1]);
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
    auto step = typical_step(std::move(steps));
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

namespace {

Column smooth_present(const PresentPoints& present, std::size_t rows, double amount) {
    Column out(rows);
    double sigma = smoothing_sigma(amount);
    for (PointRun run : split_at_gaps(present.x))
        smooth_run(present, run, sigma, out);
    return out;
}

}  // namespace

Column smooth_points(const PointSequence& points, double amount) {
    return smooth_present(collect(points), points.size(), amount);
}

namespace {

Column differentiate_present(const PresentPoints& present, std::size_t rows) {
    Column out(rows);
    for (PointRun run : split_at_gaps(present.x))
        differentiate_run(present, run, out);
    return out;
}

// Headings made continuous: a step of more than half a turn is a wrap.
void unwrap_headings(std::vector<double>& headings) {
    if (headings.empty())
        return;
    double offset = 0.0;
    double previous = headings[0];
    for (std::size_t i = 1; i < headings.size(); ++i) {
        double raw = headings[i];
        double d = raw - previous;
        if (d > 180)
            offset -= 360;
        else if (d < -180)
            offset += 360;
        headings[i] = raw + offset;
        previous = raw;
    }
}

}  // namespace

Column differentiate_points(const PointSequence& points) {
    return differentiate_present(collect(points), points.size());
}

Column compute_yaw_rate(const OutingView& outing) {
    Column headings = outing.base_column(BaseChannel::Heading);
    PresentPoints present;
    std::size_t count = 0;
    // A file's time column is its row times: read them in place.
    if (const auto* file = dynamic_cast<const FileOutingView*>(&outing)) {
        count = std::min(file->times().size(), headings.size());
        present = collect(file->times(), headings);
    } else {
        Column times = outing.base_column(BaseChannel::Time);
        count = std::min(times.size(), headings.size());
        present = collect(times, headings);
    }
    unwrap_headings(present.y);
    return differentiate_present(present, count);
}

Column compute_longitudinal_g(const OutingView& outing) {
    return differentiate_points(
        points_of(outing.base_column(BaseChannel::Time), outing.base_column(BaseChannel::Speed)));
}

Column compute_lateral_g(const OutingView& outing) {
    // The yaw rate's column becomes the result, row by row.
    Column out = compute_yaw_rate(outing);
    Column speed = outing.base_column(BaseChannel::Speed);
    std::size_t count = std::min(out.size(), speed.size());
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (speed[i] && out[i])
            out[i] = *speed[i] * *out[i] * radians_per_degree;
        else
            out[i].reset();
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
    // A file's time column is its row times: read them in place.
    if (const auto* file = dynamic_cast<const FileOutingView*>(&outing))
        return smooth_present(collect(file->times(), values), values.size(), amount);
    Column times = outing.base_column(BaseChannel::Time);
    return smooth_present(collect(times, values), std::min(times.size(), values.size()), amount);
}

Column smooth_along(const Column& times, const Column& values, double amount) {
    return smooth_present(collect(times, values), std::min(times.size(), values.size()), amount);
}

}  // namespace kelvanor::telemetry::scripting
