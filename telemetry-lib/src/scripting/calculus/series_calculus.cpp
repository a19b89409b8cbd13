/*
 * Computes derivatives and integrals of whole series with the same window and step code that
 * serves streamed samples. Results have one entry per input value, empty where none could be
 * computed. The derivative first drops incomplete rows and splits the rest at time gaps, while the
 * integral walks every position and lets the step handle missing values.
 */
#include "telemetry-lib/scripting/calculus/series_calculus.hpp"

#include <cmath>

#include "telemetry-lib/scripting/calculus/derivative_window.hpp"
#include "telemetry-lib/scripting/calculus/integral_step.hpp"
#include "telemetry-lib/scripting/channels/derived_channels.hpp"

namespace kelvanor::telemetry::scripting::calculus {
namespace {

// A row with time, coordinate and value present and finite; position is its index in the input
// series, needed to put the slope back in place.
struct CalculusRow {
    std::size_t position = 0;
    double time = 0.0;
    double coordinate = 0.0;
    double value = 0.0;
};

bool present_finite(const std::optional<double>& v) {
    return v && std::isfinite(*v);
}

std::optional<CalculusRow> valid_calculus_row(OptionalValues times, OptionalValues coordinates,
                                              OptionalValues values, std::size_t i) {
    if (!present_finite(times[i]) || !present_finite(coordinates[i]) || !present_finite(values[i]))
        return std::nullopt;
    return CalculusRow{i, *times[i], *coordinates[i], *values[i]};
}

}  // namespace

// The other two columns are read at each index of values, so they must be at least as long. A
// dropped row does not end a run by itself: its neighbours are differentiated across it unless
// split_at_gaps separates them.
std::vector<std::optional<double>> series_derivative(OptionalValues values,
                                                     OptionalValues coordinates,
                                                     OptionalValues times) {
    std::size_t n = values.size();
    std::vector<std::optional<double>> result(n);
    std::vector<CalculusRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (auto row = valid_calculus_row(times, coordinates, values, i))
            rows.push_back(*row);
    }
    std::vector<double> row_times(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k)
        row_times[k] = rows[k].time;
    std::vector<CalculusPoint> points;
    for (const PointRun& run : split_at_gaps(row_times)) {
        DerivativeWindow window;
        points.clear();
        for (std::size_t k = run.start; k < run.end; ++k) {
            const CalculusRow& row = rows[k];
            // The window only hands its time through to the points, so the row's position travels
            // there and is cast back to an index below.
            window.push_into(static_cast<double>(row.position), row.coordinate, row.value, points);
        }
        window.flush_into(points);
        for (const CalculusPoint& point : points)
            result[static_cast<std::size_t>(point.time)] = point.value;
    }
    return result;
}

// Values 2, none, 4, 4 at coordinates 0, 1, 2, 3 give 0, none, 0, 4: the gap adds no area but
// keeps the total.
std::vector<std::optional<double>> series_integral(OptionalValues values,
                                                   OptionalValues coordinates) {
    std::size_t n = values.size();
    std::vector<std::optional<double>> result(n);
    IntegralAccumulator state;
    for (std::size_t i = 0; i < n; ++i) {
        double time = static_cast<double>(i);
        // With no reset the boundary is not used, so the index can stand in for the time.
        result[i] = integral_step(state, time, coordinates[i], values[i], false, time).value;
    }
    return result;
}

}  // namespace kelvanor::telemetry::scripting::calculus
