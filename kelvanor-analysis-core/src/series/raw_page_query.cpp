/*
 * Answers a query for one page of recorded rows, unthinned, as a JSON object. raw_page_query
 * checks the request size, clamps the row range to the sample count, then has column_object look
 * up each channel and convert its rows. The first channel that fails ends the query with its
 * error, so no partial page is returned. Missing samples stay in the arrays as null, which keeps
 * each value in line with its row.
 */
#include "kelvanor-analysis-core/series/raw_page_query.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "held_column.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// Tests the presence of the product before reading it, so a request whose rows times channels
// cannot be computed is refused like one that is too large.
bool within_limits(std::uint64_t rows, std::size_t channels, const AnalysisLimits& limits) {
    const auto values = checked_product(rows, channels);
    return rows >= 1 && rows <= limits.max_plot_rows && channels >= 1 &&
           channels <= limits.max_channels && values && *values <= limits.max_plot_values;
}

Json column_values(const telemetry::ChannelValues& column, std::uint64_t offset,
                   std::uint64_t end) {
    Json values = Json::array();
    for (std::uint64_t row = offset; row < end; ++row) {
        // Presence is tested first because the dense arrays are indexed by the same row numbers,
        // whether or not a sample was recorded there.
        if (!column.is_present(row)) {
            values.push_back(nullptr);
        } else if (column.is_int()) {
            values.push_back(column.dense_ints()[row]);
        } else {
            const double value = column.dense_floats()[row];
            // JSON has no NaN or infinity, so a non-finite sample reads as null, just like a
            // missing one.
            values.push_back(std::isfinite(value) ? Json(value) : Json(nullptr));
        }
    }
    return values;
}

std::expected<Json, ApplicationError> column_object(const telemetry::StorageHandle& source,
                                                    const telemetry::ChannelName& name,
                                                    std::uint64_t offset, std::uint64_t end) {
    const auto channel = held_channel(source, name);
    if (!channel) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Recorded channel '" + name.system + "::" + name.name + "' is unavailable."));
    }
    // column_values indexes up to end without a check of its own, so a column shorter than the
    // page must be refused here.
    if (channel->values.size() < end) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Channel range is unavailable."));
    }
    Json object = Json::object();
    object["name"] = telemetry::channel_name_to_json(name);
    object["unit"] = telemetry::unit_to_json(telemetry::ConcreteUnit::canonical_of(channel->unit));
    object["values"] = column_values(channel->values, offset, end);
    return object;
}

}  // namespace

application::Outcome raw_page_query(const telemetry::StorageHandle& source, std::uint64_t offset,
                                    std::uint64_t limit,
                                    const std::vector<telemetry::ChannelName>& channels,
                                    const AnalysisLimits& limits) {
    if (!within_limits(limit, channels.size(), limits)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Use 1–" + std::to_string(limits.max_channels) + " channels, 1–" +
            std::to_string(limits.max_plot_rows) + " rows and at most " +
            std::to_string(limits.max_plot_values) + " values per raw page."));
    }
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(source);
    const std::uint64_t count = file.sample_count();
    // An offset equal to the sample count passes and gives an empty page with a null next_offset.
    if (offset > count) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Raw page offset is outside this snapshot."));
    }
    // The first test keeps offset + limit from wrapping round to a small number. With 100 samples,
    // offset 90 and limit 20, end is 100, returned_count is 10 and next_offset is null; with limit
    // 5, end and next_offset are both 95.
    const std::uint64_t end = offset > std::numeric_limits<std::uint64_t>::max() - limit
                                  ? count
                                  : std::min(count, offset + limit);
    Json columns = Json::array();
    for (const auto& name : channels) {
        auto column = column_object(source, name, offset, end);
        if (!column) {
            return std::unexpected(std::move(column.error()));
        }
        columns.push_back(std::move(*column));
    }
    const auto timestamps = file.timestamps_in(offset, end);
    Json page = Json::object();
    page["mode"] = "raw";
    page["offset"] = offset;
    page["next_offset"] = end < count ? Json(end) : Json(nullptr);
    page["original_count"] = count;
    page["returned_count"] = end - offset;
    page["sparsified"] = false;
    page["timestamps"] = timestamps ? Json(*timestamps) : Json(nullptr);
    page["discontinuities"] = file.discontinuities_in(offset, end);
    page["columns"] = std::move(columns);
    return page;
}

}  // namespace kelvanor::analysis
