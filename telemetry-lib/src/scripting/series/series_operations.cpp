/*
 * Computes the cell arrays behind Series arithmetic, methods and reductions. Element-wise
 * operations run through map_cells or zip_cells, which skip gaps and pass each result through
 * finite_cell, so a result that is not finite ends as a gap. The combine overloads first pick the
 * operation in with_op, then hand it to one of those two loops. Inputs are only read, and each
 * cell array comes back new. The reductions skip gaps and return an empty optional when no cell is
 * present.
 */
#include "telemetry-lib/scripting/series/series_operations.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "telemetry-lib/scripting/channels/derived_channels.hpp"

namespace kelvanor::telemetry::scripting::series {
namespace {

double apply(ArithmeticOp op, double a, double b) {
    switch (op) {
        case ArithmeticOp::Add:
            return a + b;
        case ArithmeticOp::Sub:
            return a - b;
        case ArithmeticOp::Mul:
            return a * b;
        case ArithmeticOp::Div:
            return a / b;
        case ArithmeticOp::Mod:
            // The remainder takes the divisor's sign: -1 mod 3 is -1 - floor(-1/3) * 3 = 2. A zero
            // divisor gives NaN, hence a gap.
            return a - std::floor(a / b) * b;
        case ArithmeticOp::Pow:
            return std::pow(a, b);
    }
    return NAN;
}

// One pass over the cells with the operation fixed outside the loop, so the
// compiler sees a plain arithmetic body.
template <typename F>
SeriesCells map_cells(const SeriesCells& a, F f) {
    // Cells start out as gaps, so only present inputs need a write, and positions stay aligned
    // with the time array.
    SeriesCells out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i])
            out[i] = finite_cell(f(*a[i]));
    }
    return out;
}

// A gap on either side leaves a gap. The length comes from `a` and `b` is read at the same
// indexes, so `b` must be at least as long; against_operand raises on unequal lengths before
// calling in.
template <typename F>
SeriesCells zip_cells(const SeriesCells& a, const SeriesCells& b, F f) {
    SeriesCells out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] && b[i])
            out[i] = finite_cell(f(*a[i], *b[i]));
    }
    return out;
}

// Calls `run` with a different lambda type per case, so `run` must be generic. Operations without
// their own case go through apply, which switches again for each cell.
template <typename F>
SeriesCells with_op(ArithmeticOp op, F run) {
    switch (op) {
        case ArithmeticOp::Add:
            return run([](double x, double y) { return x + y; });
        case ArithmeticOp::Sub:
            return run([](double x, double y) { return x - y; });
        case ArithmeticOp::Mul:
            return run([](double x, double y) { return x * y; });
        case ArithmeticOp::Div:
            return run([](double x, double y) { return x / y; });
        default:
            return run([op](double x, double y) { return apply(op, x, y); });
    }
}

}  // namespace

SeriesCells combine(ArithmeticOp op, const SeriesCells& a, const SeriesCells& b) {
    return with_op(op, [&](auto f) { return zip_cells(a, b, f); });
}

SeriesCells combine(ArithmeticOp op, const SeriesCells& a, double b) {
    return with_op(op, [&](auto f) { return map_cells(a, [&](double x) { return f(x, b); }); });
}

// Keeps the number on the left, which matters for the operations that do not commute: 10 - {3,
// gap} gives {7, gap}.
SeriesCells combine(ArithmeticOp op, double a, const SeriesCells& b) {
    return with_op(op, [&](auto f) { return map_cells(b, [&](double y) { return f(a, y); }); });
}

SeriesCells negate(const SeriesCells& a) {
    return map_cells(a, [](double x) { return -x; });
}

SeriesCells absolute(const SeriesCells& a) {
    return map_cells(a, [](double x) { return std::fabs(x); });
}

// A negative cell has a NaN root and so becomes a gap.
SeriesCells square_root(const SeriesCells& a) {
    return map_cells(a, [](double x) { return std::sqrt(x); });
}

SeriesCells power(const SeriesCells& a, double exponent) {
    return map_cells(a, [exponent](double x) { return std::pow(x, exponent); });
}

// Expects lo <= hi, which the clamp method checks first; with reversed bounds every present cell
// would become hi.
SeriesCells clamp_cells(const SeriesCells& a, double lo, double hi) {
    return map_cells(a, [lo, hi](double x) { return std::min(std::max(x, lo), hi); });
}

SeriesCells minimum_with(const SeriesCells& a, const SeriesCells& b) {
    return zip_cells(a, b, [](double x, double y) { return std::min(x, y); });
}

SeriesCells minimum_with(const SeriesCells& a, double c) {
    // A NaN constant sets no bound, so the cells come back as they are.
    if (std::isnan(c))
        return a;
    return map_cells(a, [c](double x) { return std::min(x, c); });
}

SeriesCells maximum_with(const SeriesCells& a, const SeriesCells& b) {
    return zip_cells(a, b, [](double x, double y) { return std::max(x, y); });
}

SeriesCells maximum_with(const SeriesCells& a, double c) {
    if (std::isnan(c))
        return a;
    return map_cells(a, [c](double x) { return std::max(x, c); });
}

SeriesCells threshold_cells(const SeriesCells& a, const SeriesCells& b) {
    return zip_cells(a, b, [](double x, double y) { return x > y ? 1.0 : 0.0; });
}

// The comparison is strict: a cell equal to `c` gives 0, as does every present cell when `c` is
// NaN.
SeriesCells threshold_cells(const SeriesCells& a, double c) {
    return map_cells(a, [c](double x) { return x > c ? 1.0 : 0.0; });
}

// Fills every position, including those where the calling Series has a gap.
SeriesCells filled(std::size_t count, double value) {
    return SeriesCells(count, finite_cell(value));
}

SeriesCells smoothed(const SeriesCells& values, const SeriesCells& times, double amount) {
    double clamped = std::clamp(amount, 0.0, 1.0);
    // std::clamp hands NaN back, since both of its comparisons are false, so NaN is mapped to 0
    // separately.
    if (std::isnan(amount))
        clamped = 0.0;
    PointSequence points(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A point needs both its time and its value; otherwise the element keeps its default.
        // `times` must be at least as long as `values`.
        if (values[i] && times[i])
            points[i] = CoordinatePoint{*times[i], *values[i]};
    }
    SeriesCells out = smooth_points(points, clamped);
    // Smoothing does not go through map_cells, so the rule that present cells are finite is
    // applied here.
    for (auto& cell : out) {
        if (cell)
            cell = finite_cell(*cell);
    }
    return out;
}

// Divides by the number of present cells, not the length: {2, gap, 4} gives 6 / 2 = 3.
std::optional<double> mean_of(const SeriesCells& a) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& cell : a) {
        if (cell) {
            sum += *cell;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / static_cast<double>(count);
}

std::optional<double> minimum_of(const SeriesCells& a) {
    std::optional<double> best;
    for (const auto& cell : a) {
        if (cell && (!best || *cell < *best))
            best = cell;
    }
    return best;
}

std::optional<double> maximum_of(const SeriesCells& a) {
    std::optional<double> best;
    for (const auto& cell : a) {
        if (cell && (!best || *cell > *best))
            best = cell;
    }
    return best;
}

std::optional<double> first_of(const SeriesCells& a) {
    for (const auto& cell : a) {
        if (cell)
            return cell;
    }
    return std::nullopt;
}

std::optional<double> last_of(const SeriesCells& a) {
    for (auto it = a.rbegin(); it != a.rend(); ++it) {
        if (*it)
            return *it;
    }
    return std::nullopt;
}

std::size_t gap_count(const SeriesCells& a) {
    return static_cast<std::size_t>(
        std::count_if(a.begin(), a.end(), [](const auto& cell) { return !cell; }));
}

std::string bound_text(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // Fixed notation writes no exponent, so the largest doubles need 309 digits; 400 bytes hold
    // any finite value.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // std::to_chars adds no terminator, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

}  // namespace kelvanor::telemetry::scripting::series
