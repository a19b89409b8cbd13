/*
 * Cuts a range of rows out of a recording and thins each channel to a limited number of points for
 * plotting. Held sources pass through extract_series_window and decoded pages through
 * decoded_series_window; both produce a SeriesWindow, which plot_series_window turns into JSON.
 * Inside a window rows are counted from its start, and window.offset is added to reach the stored
 * columns or to report a source row. Channels are thinned separately, so each one carries its own
 * indices and timestamps.
 */
#include "kelvanor-analysis-core/series/series_window.hpp"

#include <algorithm>
#include <limits>

#include "kelvanor-analysis-core/series/display_sampling.hpp"
#include "kelvanor-analysis-core/series/window_indices.hpp"
#include "kelvanor-analysis-core/series/window_samples.hpp"
#include "series_messages.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::Json;

// Describes the limits on rows read from the source, which are separate from the plot limits on
// points returned.
std::string window_limits_text(const AnalysisLimits& limits) {
    return "Use 1–" + std::to_string(limits.max_channels) + " channels, 1–" +
           std::to_string(limits.max_window_rows) + " rows and at most " +
           std::to_string(limits.max_window_values) +
           " values. Narrow the range for a larger source.";
}

// The rows of an integer column whose entry differs from the row before: a
// sample appearing or vanishing, or another integer. Integers are compared as
// recorded, since large ones that differ can meet in one float.
std::vector<std::uint64_t> step_rows(const DisplayRows& rows) {
    std::vector<std::uint64_t> steps;
    const std::span<const std::int64_t> ints = rows.column->dense_ints();
    // Starts at 1 because the first row has nothing before it to differ from. For the entries 5,
    // 5, 7, 7, missing, the result is rows 2 and 4.
    for (std::uint64_t row = 1; row < rows.size(); ++row) {
        const bool before = rows.present(row - 1);
        const bool here = rows.present(row);
        const std::uint64_t at = rows.first + row;
        // Integers are compared only when both rows hold a sample; the first test has already
        // caught a change in presence.
        if (before != here || (here && ints[at] != ints[at - 1])) {
            steps.push_back(row);
        }
    }
    return steps;
}

// Takes a row of the whole stored column, so callers add the window offset first.
Json kept_value(const telemetry::ChannelValues& values, std::uint64_t row) {
    if (!values.is_present(row)) {
        return nullptr;
    }
    if (values.is_int()) {
        return values.dense_ints()[row];
    }
    return values.dense_floats()[row];
}

// Thins one column to the point budget and writes it out. break_rows must be window-relative and
// sorted, because it is searched by bisection below.
std::expected<Json, ApplicationError> plot_column(const SeriesWindow& window,
                                                  const WindowColumn& column,
                                                  const std::vector<std::uint64_t>& break_rows,
                                                  std::uint64_t budget) {
    const bool stepped = column.values.is_int();
    const DisplayRows rows{window.times(), &column.values, window.offset};
    // Works on a copy, so that the integer steps added next guide the thinning without being
    // reported as discontinuities. After the append the list is two sorted runs, and a row may
    // appear in both.
    std::vector<std::uint64_t> breaks = break_rows;
    if (stepped) {
        const auto steps = step_rows(rows);
        breaks.insert(breaks.end(), steps.begin(), steps.end());
    }
    auto kept = decimate_for_plot(rows, breaks, stepped, budget);
    if (!kept) {
        return std::unexpected(invalid_series(kept.error()));
    }
    // kept holds window-relative rows, and so does rows.times, so no offset is added here, unlike
    // for the values below.
    const std::vector<double> kept_times =
        gather_by_index(std::span<const std::uint64_t>(*kept), rows.times);
    Json indices = Json::array();
    Json timestamps = Json::array();
    Json values = Json::array();
    Json discontinuities = Json::array();
    for (std::size_t position = 0; position < kept->size(); ++position) {
        const std::uint64_t row = (*kept)[position];
        // With offset 1000 and kept row 25 at position 3, the index is 1025, the time is
        // kept_times[3] and the value comes from column row 1025.
        indices.push_back(window.offset + row);
        timestamps.push_back(kept_times[position]);
        values.push_back(kept_value(column.values, window.offset + row));
        if (std::binary_search(break_rows.begin(), break_rows.end(), row)) {
            // Records the place in the returned arrays, not a source row, so a reader can break
            // the line at that point directly.
            discontinuities.push_back(position);
        }
    }
    Json object = Json::object();
    object["name"] = telemetry::channel_name_to_json(column.channel);
    object["unit"] = telemetry::unit_to_json(telemetry::ConcreteUnit::canonical_of(column.unit));
    object["indices"] = std::move(indices);
    object["timestamps"] = std::move(timestamps);
    object["values"] = std::move(values);
    object["discontinuities"] = std::move(discontinuities);
    // Tells the reader how to join the points: integers hold their value until the next point,
    // floats are joined by straight lines.
    object["interpolation"] = stepped ? "previous" : "linear";
    object["original_count"] = window.rows;
    object["returned_count"] = kept->size();
    object["sparsified"] = kept->size() < window.rows;
    return object;
}

}  // namespace

// Collects the requested rows without thinning them. It checks the range but not the size limits,
// which plot_held_source tests beforehand.
std::expected<SeriesWindow, ApplicationError> extract_series_window(
    const telemetry::StorageHandle& source, std::uint64_t offset, std::uint64_t count,
    const std::vector<telemetry::ChannelName>& channels) {
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(source);
    const std::uint64_t samples = file.sample_count();
    // An offset equal to the sample count is accepted and gives a window of zero rows.
    if (samples < offset) {
        return std::unexpected(invalid_series("Use an offset inside the snapshot."));
    }
    // Compares before adding so that offset + count cannot wrap. With 1000 samples, offset 900 and
    // count 250, end is 1000 and the window has 100 rows.
    const std::uint64_t end = offset > std::numeric_limits<std::uint64_t>::max() - count
                                  ? samples
                                  : std::min(samples, offset + count);
    SeriesWindow window{.discontinuities = file.discontinuities_in(offset, end),
                        .offset = offset,
                        .rows = end - offset,
                        .source_count = samples};
    // Held sources are sealed: the columns read now hold the rows counted above.
    const auto state = source.read();
    // This is the time column of the whole source and not a slice, which is why its length is
    // tested against end rather than the window's row count.
    window.source_times = state->timestamps;
    if (window.source_times->size() < end) {
        return std::unexpected(invalid_series("Unavailable time range."));
    }
    for (const auto& name : channels) {
        const telemetry::TelemetryChannel* channel = state->find_channel(name);
        if (channel == nullptr) {
            return std::unexpected(channel_unavailable(name));
        }
        // Later reads index the column at offset plus row without a check, so each column must
        // reach end.
        if (channel->values.size() < end) {
            return std::unexpected(invalid_series("Unavailable channel range."));
        }
        window.columns.push_back(
            {.channel = name, .unit = channel->unit, .values = channel->values});
    }
    return window;
}

// Thins every column of a window and builds the reply. max_points applies to each column
// separately, and only the returned points are measured against limits here, not the rows in the
// window.
application::Outcome plot_series_window(SeriesWindow window, std::uint64_t max_points,
                                        const AnalysisLimits& limits,
                                        telemetry::ExecutionInstant deadline) {
    if (!series_within_limits(max_points, window.columns.size(), limits)) {
        return std::unexpected(series_limits_error(limits));
    }
    if (max_points < 2) {
        return std::unexpected(
            invalid_series("Use at least two display points and an offset inside the snapshot."));
    }
    // Converted once for all columns. In a window starting at source row 1000, a break at row 1040
    // becomes 40, which is the numbering plot_column compares with.
    const std::vector<std::uint64_t> break_rows =
        window_relative_indices(window.discontinuities, window.offset);
    Json columns = Json::array();
    for (const auto& column : window.columns) {
        if (past(deadline)) {
            return std::unexpected(series_slice_exceeded());
        }
        auto object = plot_column(window, column, break_rows, max_points);
        if (!object) {
            return std::unexpected(std::move(object.error()));
        }
        columns.push_back(std::move(*object));
    }
    // The loop tests the deadline only before a column, so this catches a last column that ran
    // over.
    if (past(deadline)) {
        return std::unexpected(series_slice_exceeded());
    }
    const std::uint64_t rows = window.rows;
    Json result = Json::object();
    result["mode"] = "plot";
    result["algorithm"] = "min_max_buckets_with_gap_and_step_boundaries";
    result["offset"] = window.offset;
    result["source_count"] = window.source_count;
    result["original_count"] = rows;
    // Stays null when the window reaches the end of the source, which tells the reader that no
    // further window follows.
    result["next_offset"] =
        window.offset + rows < window.source_count ? Json(window.offset + rows) : Json(nullptr);
    result["columns"] = std::move(columns);
    return result;
}

// Both size checks run before the source is read, so an oversized request is refused without
// extracting anything. The first bounds the rows read, the second the points returned.
application::Outcome plot_held_source(const telemetry::StorageHandle& source, std::uint64_t offset,
                                      std::uint64_t count, std::uint64_t max_points,
                                      const std::vector<telemetry::ChannelName>& channels,
                                      const AnalysisLimits& limits,
                                      telemetry::ExecutionInstant deadline) {
    const std::size_t c = channels.size();
    const auto values = checked_product(count, c);
    if (c < 1 || c > limits.max_channels || count < 1 || count > limits.max_window_rows ||
        !values || *values > limits.max_window_values) {
        return std::unexpected(invalid_series(window_limits_text(limits)));
    }
    if (!series_within_limits(max_points, c, limits)) {
        return std::unexpected(series_limits_error(limits));
    }
    auto window = extract_series_window(source, offset, count, channels);
    if (!window) {
        return std::unexpected(std::move(window.error()));
    }
    return plot_series_window(std::move(*window), max_points, limits, deadline);
}

// Wraps a decoded page as a window of its own. The offset is left out because the page's arrays
// begin at its first row; the discontinuities are shifted here to match.
SeriesWindow decoded_series_window(telemetry::RawPage page) {
    SeriesWindow window{
        .discontinuities = window_relative_indices(page.discontinuities, page.offset),
        .rows = page.timestamps.size(),
        .source_count = page.timestamps.size()};
    // Must follow the initialiser above, which takes the row count from the timestamps before they
    // are moved away.
    window.source_times = std::make_shared<const std::vector<double>>(std::move(page.timestamps));
    for (auto& [channel, values] : page.columns) {
        window.columns.push_back(
            {.channel = channel.name, .unit = channel.unit, .values = std::move(values)});
    }
    return window;
}

application::Outcome plot_decoded_range(telemetry::RawPage page, std::uint64_t max_points,
                                        const AnalysisLimits& limits,
                                        telemetry::ExecutionInstant deadline) {
    // Both numbers are copied out before the page is moved; they are needed again to restore
    // source positions at the end.
    const std::uint64_t offset = page.offset;
    const std::uint64_t source_rows = page.source_rows;
    SeriesWindow window = decoded_series_window(std::move(page));
    // Read before the window is moved into the plot call.
    const std::uint64_t rows = window.rows;
    auto result = plot_series_window(std::move(window), max_points, limits, deadline);
    // The plot step saw the page as a complete source, so its offset, source_count and next_offset
    // describe the page alone and are replaced. For a page of 2000 rows at offset 5000 in a source
    // of 12000, next_offset becomes 7000.
    if (result) {
        // The page's rows are numbered from its first; readers get them at
        // their positions in the source.
        for (Json& column : (*result)["columns"]) {
            // Kept index 12 of a page at offset 5000 becomes 5012. The discontinuities are
            // positions in the returned arrays and need no shift.
            for (Json& index : column["indices"]) {
                index = index.get<std::uint64_t>() + offset;
            }
        }
        (*result)["offset"] = offset;
        (*result)["source_count"] = source_rows;
        (*result)["next_offset"] =
            offset + rows < source_rows ? Json(offset + rows) : Json(nullptr);
    }
    return result;
}

}  // namespace kelvanor::analysis
