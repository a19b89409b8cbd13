/*
 * Samples channels at evenly spaced times instead of at their recorded rows. The grid of times is
 * built once and turned into fractional row positions once, and the channels then share those
 * positions, so their values line up with one timestamps array. A grid time outside the recording
 * has no position and gives null. The deadline is checked while the values are produced, and
 * running past it returns an error in place of a partial result.
 */
#include "kelvanor-analysis-core/series/resampled_series_query.hpp"

#include <cmath>
#include <limits>

#include "held_column.hpp"
#include "series_messages.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// Number of grid points handled between two readings of the clock within a channel.
constexpr std::uint64_t deadline_stride = 128;

std::expected<std::vector<double>, application::ApplicationError> build_grid(double start,
                                                                             double step,
                                                                             std::uint64_t count) {
    // Needs a count of at least 1, since count - 1 would wrap on zero; the limit check in
    // resampled_series_query comes first for that reason. Testing the last time here shows an
    // overflow before the grid is filled.
    const double last = start + static_cast<double>(count - 1) * step;
    // Written as !(step > 0.0) so that a NaN step is refused along with zero and negative ones.
    if (!std::isfinite(start) || !(step > 0.0) || !std::isfinite(step) || !std::isfinite(last)) {
        return std::unexpected(
            invalid_series("Use a finite start time and a positive finite step in seconds."));
    }
    std::vector<double> grid;
    grid.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each time is computed from its index rather than by adding step repeatedly, so rounding
        // errors do not pile up along the grid.
        const double product = static_cast<double>(i) * step;
        grid.push_back(start + product);
        // Times must rise strictly, yet a small step can vanish in rounding. With start 1e16 and
        // step 1, the second time rounds back to 1e16 and the grid is refused.
        if (i > 0 && grid[i - 1] >= grid[i]) {
            return std::unexpected(
                invalid_series("The grid step is too small at this start time."));
        }
    }
    return grid;
}

std::vector<std::optional<double>> sample_positions(const telemetry::TelemetryFile& file,
                                                    const std::vector<double>& grid) {
    std::vector<std::optional<double>> positions(grid.size());
    const std::uint64_t count = file.sample_count();
    // Without samples there is no first or last time to read, so the positions stay empty and the
    // values become null.
    if (count == 0) {
        return positions;
    }
    const double first = file.time_at_sample(0);
    const double last = file.time_at_sample(count - 1);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        // Both ends are inclusive. Times outside them keep an empty position, so nothing is
        // extrapolated.
        if (grid[i] >= first && grid[i] <= last) {
            positions[i] = file.fractional_index_at_time(grid[i]);
        }
    }
    return positions;
}

Json float_or_null(std::optional<double> value) {
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

Json previous_row_value(const telemetry::ChannelValues& column, double position) {
    // The cast drops the fraction, so position 4.8 reads row 4. If that row has no sample the
    // answer is null; earlier rows are not searched.
    const auto row = static_cast<std::uint64_t>(position);
    if (row >= column.size() || !column.is_present(row)) {
        return nullptr;
    }
    if (column.is_int()) {
        return column.dense_ints()[row];
    }
    return float_or_null(column.dense_floats()[row]);
}

// Between the nearest present samples on either side of the position,
// clamped to their range.
Json linear_value(const telemetry::ChannelValues& column, double position) {
    const auto below =
        column.present().last_at_or_before(static_cast<std::uint64_t>(std::floor(position)));
    const auto above =
        column.present().first_at_or_after(static_cast<std::uint64_t>(std::ceil(position)));
    // A position before the first present sample or after the last one has a neighbour on one side
    // only, and gives null.
    if (!below || !above) {
        return nullptr;
    }
    const double low = column.dense_floats()[*below];
    const double high = column.dense_floats()[*above];
    // Both searches meet on one row when the position is a whole number with a sample there.
    // Returning now also avoids dividing by zero below.
    if (*below == *above) {
        return float_or_null(low);
    }
    // With samples at rows 3 and 7 holding 10 and 18, position 4.5 gives (4.5 - 3) / 4 = 0.375 and
    // a value of 13. The weight comes from row distance, not from time.
    const double fraction =
        (position - static_cast<double>(*below)) / static_cast<double>(*above - *below);
    const double value = low + (high - low) * fraction;
    // Rounding can carry the result slightly past an endpoint, so it is held between the two
    // samples.
    return float_or_null(std::clamp(value, std::min(low, high), std::max(low, high)));
}

}  // namespace

application::Outcome resampled_series_query(const telemetry::StorageHandle& source, double start,
                                            double step, std::uint64_t count,
                                            GridInterpolation interpolation,
                                            const std::vector<telemetry::ChannelName>& channels,
                                            const AnalysisLimits& limits,
                                            telemetry::ExecutionInstant deadline) {
    if (!series_within_limits(count, channels.size(), limits)) {
        return std::unexpected(series_limits_error(limits));
    }
    // Runs after the limit check, which bounds the memory the grid reserves.
    auto grid = build_grid(start, step, count);
    if (!grid) {
        return std::unexpected(std::move(grid.error()));
    }
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(source);
    const auto positions = sample_positions(file, *grid);
    Json columns = Json::array();
    for (const auto& name : channels) {
        if (past(deadline)) {
            return std::unexpected(series_slice_exceeded());
        }
        const auto channel = held_channel(source, name);
        if (!channel) {
            return std::unexpected(channel_unavailable(name));
        }
        const telemetry::ChannelValues& column = channel->values;
        // linear_value reads the float array, so integer columns cannot go through it. One such
        // channel refuses the whole query, even if the others are continuous.
        if (column.is_int() && interpolation == GridInterpolation::linear) {
            return std::unexpected(invalid_series(
                "Discrete channels require previous interpolation. Query continuous channels "
                "separately for linear interpolation."));
        }
        Json values = Json::array();
        for (std::size_t k = 0; k < positions.size(); ++k) {
            // With 300 positions the clock is read at k = 0, 128 and 256.
            if (k % deadline_stride == 0 && past(deadline)) {
                return std::unexpected(series_slice_exceeded());
            }
            if (!positions[k]) {
                values.push_back(nullptr);
            } else if (interpolation == GridInterpolation::previous) {
                values.push_back(previous_row_value(column, *positions[k]));
            } else {
                values.push_back(linear_value(column, *positions[k]));
            }
        }
        Json object = Json::object();
        object["name"] = telemetry::channel_name_to_json(name);
        object["unit"] =
            telemetry::unit_to_json(telemetry::ConcreteUnit::canonical_of(channel->unit));
        object["values"] = std::move(values);
        columns.push_back(std::move(object));
    }
    Json grid_object = Json::object();
    grid_object["start"] = start;
    grid_object["step"] = step;
    grid_object["count"] = count;
    grid_object["unit"] = "s";
    Json result = Json::object();
    result["mode"] = "resampled";
    result["grid"] = std::move(grid_object);
    result["interpolation"] = interpolation == GridInterpolation::linear ? "native_sparse_linear"
                                                                         : "previous_recorded_row";
    result["extrapolated"] = false;
    // The grid is moved out only now, after the positions have been taken from it.
    result["timestamps"] = std::move(*grid);
    result["columns"] = std::move(columns);
    return result;
}

}  // namespace kelvanor::analysis
