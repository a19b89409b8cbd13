/*
 * Exports recorded telemetry rows as they are, without interpolation or unit conversion.
 * gather_recorded_rows first collects a RawExportPage, which then feeds both write_raw_export for
 * the content and raw_export_provenance for its description, so the two agree on range and
 * columns. Within a page, timestamps are indexed from the start of the page, but column values
 * from first_column_entry. Both writers send one piece per row to the sink and check the deadline
 * every 256 rows.
 */
#include "kelvanor-analysis-core/export/raw_export.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-analysis-core/export/number_text.hpp"
#include "series/held_column.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

constexpr std::uint64_t rows_per_clock_read = 256;

bool deadline_passed(telemetry::ExecutionInstant deadline) {
    return telemetry::execution_clock_tick(std::chrono::steady_clock::now()) >= deadline;
}

// Joins system and name with "::", the same spelling the error for an unavailable channel uses,
// and adds the symbol of the canonical unit.
std::string header_text(const telemetry::TelemetryChannel& column) {
    const auto symbol = telemetry::ConcreteUnit::canonical_of(column.unit).symbol();
    return column.name.system + "::" + column.name.name + " [" + std::string(symbol) + "]";
}

// A sample that is absent, or lies past the end of a shorter column, gives an empty cell. A sample
// that is present but not finite is still written, as NaN, inf or -inf, so the two cases stay
// distinct in CSV.
std::string csv_cell(const telemetry::ChannelValues& values, std::uint64_t row) {
    if (row >= values.size() || !values.is_present(row)) {
        return {};
    }
    return values.is_int() ? plain_number_text(values.dense_ints()[row])
                           : plain_number_text(values.dense_floats()[row]);
}

std::string json_cell(const telemetry::ChannelValues& values, std::uint64_t row) {
    if (row >= values.size() || !values.is_present(row)) {
        return "null";
    }
    if (values.is_int()) {
        return std::to_string(values.dense_ints()[row]);
    }
    // JSON has no token for NaN or infinity, so these become null here and look the same as an
    // absent sample.
    const double value = values.dense_floats()[row];
    return std::isfinite(value) ? json_number_text(value) : "null";
}

// Serves both the head of the JSON export and the provenance. The order follows the page's
// columns, which is also the order of the values in each row.
Json column_descriptors(const std::vector<telemetry::TelemetryChannel>& columns) {
    Json descriptors = Json::array();
    for (const auto& column : columns) {
        Json descriptor = Json::object();
        descriptor["name"] = telemetry::channel_name_to_json(column.name);
        descriptor["unit"] =
            telemetry::unit_to_json(telemetry::ConcreteUnit::canonical_of(column.unit));
        descriptor["value_type"] = column.values.is_int() ? "Int" : "Float";
        descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

// Only header cells need quoting, because channel names are free text while the data cells are
// numbers or empty.
std::expected<void, std::string> write_csv(ContentSink& sink, const RawExportPage& page,
                                           telemetry::ExecutionInstant deadline) {
    std::string line = "timestamp_s";
    for (const auto& column : page.columns) {
        line += "," + csv_header_cell(header_text(column));
    }
    line += "\r\n";
    if (auto written = sink.write(line); !written) {
        return written;
    }
    for (std::uint64_t i = 0; i < page.timestamps.size(); ++i) {
        if (i % rows_per_clock_read == 0 && deadline_passed(deadline)) {
            return std::unexpected("Narrow the export range.");
        }
        line = plain_number_text(page.timestamps[i]);
        for (const auto& column : page.columns) {
            // `i` counts rows of the page, so the column index has to be shifted: with a first
            // entry of 1000, i = 2 pairs timestamps[2] with value 1002.
            line += "," + csv_cell(column.values, page.first_column_entry + i);
        }
        line += "\r\n";
        if (auto written = sink.write(line); !written) {
            return written;
        }
    }
    return {};
}

// Builds the document piece by piece instead of holding it whole, in the shape
// {"columns":[...],"samples":[{"timestamp":0.5,"values":[1,null]}]}. The closing brackets come
// with the last write, so an export stopped by an error or the deadline is not valid JSON.
std::expected<void, std::string> write_json(ContentSink& sink, const RawExportPage& page,
                                            telemetry::ExecutionInstant deadline) {
    std::string text =
        "{\"columns\":" + export_json_text(column_descriptors(page.columns)) + ",\"samples\":[";
    if (auto written = sink.write(text); !written) {
        return written;
    }
    for (std::uint64_t i = 0; i < page.timestamps.size(); ++i) {
        if (i % rows_per_clock_read == 0 && deadline_passed(deadline)) {
            return std::unexpected("Narrow the export range.");
        }
        const double time = page.timestamps[i];
        // The separator goes in front of each row but the first, which avoids a trailing comma.
        text = i == 0 ? "" : ",";
        text += "{\"timestamp\":" + (std::isfinite(time) ? json_number_text(time) : "null") +
                ",\"values\":[";
        for (std::size_t c = 0; c < page.columns.size(); ++c) {
            text += (c == 0 ? "" : ",") +
                    json_cell(page.columns[c].values, page.first_column_entry + i);
        }
        text += "]}";
        if (auto written = sink.write(text); !written) {
            return written;
        }
    }
    return sink.write("]}");
}

}  // namespace

// Selects the rows from `offset` up to, but not including, page.end. An offset equal to the sample
// count is accepted and gives an empty page; a larger one is an error. A single unavailable
// channel fails the whole request.
std::expected<RawExportPage, ApplicationError> gather_recorded_rows(
    const telemetry::StorageHandle& source, std::uint64_t offset, std::uint64_t count,
    const std::vector<telemetry::ChannelName>& channels) {
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(source);
    RawExportPage page;
    page.source_count = file.sample_count();
    if (offset > page.source_count) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Use an offset inside the snapshot."));
    }
    page.offset = offset;
    page.first_column_entry = offset;
    // Limiting the count to the rows that remain also prevents overflow in offset + count. With
    // 1000 samples, offset 900 and count 500, the end is 900 + min(500, 100) = 1000.
    page.end = offset + std::min(count, page.source_count - offset);
    for (const auto& name : channels) {
        auto channel = held_channel(source, name);
        if (!channel) {
            return std::unexpected(ApplicationError::make(
                ErrorCode::invalid_arguments,
                "Recorded channel '" + name.system + "::" + name.name + "' is unavailable."));
        }
        page.columns.push_back(std::move(*channel));
    }
    auto times = file.timestamps_in(page.offset, page.end);
    // The writers loop over the timestamps, so without times the page still needs one entry per
    // row. NaN fills them in, shown as NaN in CSV and null in JSON.
    page.timestamps = times ? std::move(*times) : std::vector<double>(page.end - page.offset, NAN);
    page.discontinuities = file.discontinuities_in(page.offset, page.end);
    return page;
}

// Any format other than "csv" is written as JSON, the reverse of the default in write_lap_export.
std::expected<void, std::string> write_raw_export(ContentSink& sink, const RawExportPage& page,
                                                  std::string_view format,
                                                  telemetry::ExecutionInstant deadline) {
    return format == "csv" ? write_csv(sink, page, deadline) : write_json(sink, page, deadline);
}

// Extends the caller's provenance, which must already be an object. Its own keys survive unless
// one of the names set below replaces them.
application::Outcome raw_export_provenance(const RawExportPage& page, Json provenance,
                                           std::string_view format, std::string_view version) {
    if (!provenance.is_object()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing export provenance."));
    }
    const std::uint64_t exported = page.end - page.offset;
    const bool csv = format == "csv";
    provenance["application_version"] = version;
    provenance["reference"] = nullptr;
    provenance["time_origin"] = "seconds_since_outing_start";
    provenance["mode"] = "raw";
    provenance["sparsified"] = false;
    provenance["offset"] = page.offset;
    provenance["exported_count"] = exported;
    provenance["source_count"] = page.source_count;
    // Says where a following export would continue, or null at the end. Offset 0 with 256 of 1000
    // rows gives 256; offset 900 with 100 rows reaches 1000 and gives null.
    provenance["next_offset"] =
        page.offset + exported < page.source_count ? Json(page.offset + exported) : Json(nullptr);
    provenance["discontinuities"] = page.discontinuities;
    provenance["columns"] = column_descriptors(page.columns);
    provenance["script_hashes"] = Json::array();
    // The nested braces build an object with two string members, not an array of pairs.
    provenance["settings"] = {{"interpolation", "none"}, {"unit_conversion", "none"}};
    provenance["missing_value_encoding"] = csv ? "empty field" : "null";
    provenance["csv_header_formula_prefix_escaped"] = csv;
    return provenance;
}

}  // namespace kelvanor::analysis
