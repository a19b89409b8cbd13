/*
 * Turns lap results and optimal-lap pages, both held as JSON, into CSV rows or one JSON text for a
 * ContentSink, and builds the metadata that describes such an export. The CSV path writes a header
 * line and then one line per row to the sink, reading the clock at fixed row intervals and
 * stopping with an error once the deadline has come. Lookups by key go through member, which
 * answers with a shared null, so absent data ends up as an empty cell instead of an exception. The
 * metadata functions keep what describes the samples and drop the per-row arrays.
 */
#include "kelvanor-analysis-core/export/lap_export.hpp"

#include <set>

#include "kelvanor-analysis-core/export/number_text.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// The clock is read at row 0 and then at every 256th row of a lap, so up to 255 more rows can go
// out after the deadline before it is noticed.
constexpr std::uint64_t rows_per_clock_read = 256;
// Has static storage because member and element return references; a local null would dangle.
const Json null_json = nullptr;

// The reference points into `object`, so it lasts only as long as that object stays alive and
// unchanged. Calls can be nested without checks in between: a missing outer member gives null,
// null is not an object, and the inner call gives null again.
const Json& member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return null_json;
    }
    const auto found = object.find(key);
    return found == object.end() ? null_json : *found;
}

// An index past the end gives null, so an array shorter than the row count produces empty cells
// for the remaining rows.
const Json& element(const Json& array, std::uint64_t index) {
    return array.is_array() && index < array.size() ? array[index] : null_json;
}

// Integers are dumped directly because a detour through double would round values beyond 2^53.
// Null, strings and booleans become an empty cell.
std::string number_cell(const Json& value) {
    if (value.is_number_integer()) {
        return value.dump();
    }
    return value.is_number() ? json_number_text(value.get<double>()) : std::string();
}

}  // namespace

// Numbers the columns from 1, so index 0 with label Speed and unit symbol m/s gives "1: Speed
// [m/s]", quotes included. The number keeps two columns with the same label apart. A unit that
// cannot be read shows as unavailable, and a label that is not a string as nothing.
std::string export_column_header(std::size_t index, const Json& column) {
    std::string symbol = "unavailable";
    if (auto unit = telemetry::unit_from_json(member(column, "unit"))) {
        symbol = std::string(unit->symbol());
    }
    const Json& label = member(column, "label");
    return csv_header_cell(std::to_string(index + 1) + ": " +
                           (label.is_string() ? label.get<std::string>() : std::string()) + " [" +
                           symbol + "]");
}

namespace {

// The CSV has a single header, built from the first lap, so each lap must match that lap in column
// count, order, label and unit. Without this check, values of different units could share a
// column. A missing column list has size 0 and matches only other empty lists.
bool same_columns(const Json& laps) {
    const Json& first = member(element(laps, 0), "columns");
    for (const Json& lap : laps) {
        const Json& columns = member(lap, "columns");
        // Comparing sizes first keeps first[c] inside its array in the loop below.
        if (columns.size() != first.size()) {
            return false;
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (member(columns[c], "label") != member(first[c], "label") ||
                member(columns[c], "unit") != member(first[c], "unit")) {
                return false;
            }
        }
    }
    return true;
}

// The fields must stay in the order of the header in write_lap_csv. `row` counts from 0 within
// this lap and selects the same position in each per-row array.
std::string row_text(const Json& lap, std::uint64_t row, const std::set<std::uint64_t>& breaks) {
    const Json& lap_time = element(member(lap, "lap_timestamps"), row);
    const Json& start = member(lap, "outing_start_time");
    std::string line = member(lap, "lap").is_string() ? member(lap, "lap").get<std::string>() : "";
    // The second comma goes out before the outing time is known, so the field exists even when it
    // stays empty and later cells do not shift left.
    line += "," + number_cell(lap_time) + ",";
    // Outing time is lap time plus the start of the lap within the outing: 1.5 with a start of 60
    // gives 61.5. If either number is missing, the cell stays empty.
    if (lap_time.is_number() && start.is_number()) {
        const double outing = lap_time.get<double>() + start.get<double>();
        // Two finite doubles can add up to infinity, which is left out as well.
        if (std::isfinite(outing)) {
            line += plain_number_text(outing);
        }
    }
    line += "," + number_cell(element(member(lap, "coordinates"), row));
    line += "," + number_cell(element(member(lap, "file_indices"), row));
    line += breaks.contains(row) ? ",true" : ",false";
    for (const Json& column : member(lap, "columns")) {
        line += "," + number_cell(element(member(column, "values"), row));
    }
    return line + "\r\n";
}

std::expected<void, std::string> write_lap_rows(ContentSink& sink, const Json& lap,
                                                telemetry::ExecutionInstant deadline) {
    // Collected once per lap, so that each row needs only a set lookup. The entries are compared
    // with the lap's own row numbers. Values not stored as unsigned integers are skipped, which
    // includes non-negative ones stored as signed.
    std::set<std::uint64_t> breaks;
    for (const Json& entry : member(lap, "discontinuities")) {
        if (entry.is_number_unsigned()) {
            breaks.insert(entry.get<std::uint64_t>());
        }
    }
    // This count, not the length of the arrays, decides how many rows are written. If it is absent
    // or not stored as unsigned, the lap contributes no rows.
    const Json& count = member(lap, "returned_count");
    const std::uint64_t rows = count.is_number_unsigned() ? count.get<std::uint64_t>() : 0;
    for (std::uint64_t row = 0; row < rows; ++row) {
        // Row 0 passes this test too, so an export of many short laps still reads the clock once
        // for each lap that has rows.
        if (row % rows_per_clock_read == 0 &&
            telemetry::execution_clock_tick(std::chrono::steady_clock::now()) >= deadline) {
            return std::unexpected("Narrow the export range.");
        }
        // Rows already handed to the sink are not taken back when a later write or the deadline
        // fails, so after an error the caller holds a partial export.
        if (auto written = sink.write(row_text(lap, row, breaks)); !written) {
            return written;
        }
    }
    return {};
}

// Both checks on the laps come before the first write, so a result refused by them leaves the sink
// untouched. After that come the header and the laps in array order, and the first error ends the
// export.
std::expected<void, std::string> write_lap_csv(ContentSink& sink, const Json& result,
                                               telemetry::ExecutionInstant deadline) {
    const Json& laps = member(result, "laps");
    if (!laps.is_array() || laps.empty()) {
        return std::unexpected("The lap export has no laps.");
    }
    if (!same_columns(laps)) {
        return std::unexpected(
            "Selected laps use different channel units; export JSON or select one lap.");
    }
    const Json& unit = member(result, "coordinate_unit");
    // The unit becomes part of the column name: m gives coordinate_m, and a missing unit leaves
    // coordinate_ with nothing after it.
    std::string header = "lap_id,lap_timestamp_s,outing_timestamp_s,coordinate_" +
                         (unit.is_string() ? unit.get<std::string>() : std::string()) +
                         ",file_index,discontinuity";
    // The first lap can stand for the others here because same_columns has already accepted them.
    const Json& columns = member(laps[0], "columns");
    for (std::size_t c = 0; c < columns.size(); ++c) {
        header += "," + export_column_header(c, columns[c]);
    }
    if (auto written = sink.write(header + "\r\n"); !written) {
        return written;
    }
    for (const Json& lap : laps) {
        if (auto written = write_lap_rows(sink, lap, deadline); !written) {
            return written;
        }
    }
    return {};
}

constexpr std::uint64_t optimal_rows_per_clock_read = 128;

// Gives the row loop a quick membership test. Duplicates collapse, and a missing list arrives as
// null, which iterates as empty and yields an empty set.
std::set<std::uint64_t> index_set(const Json& list) {
    std::set<std::uint64_t> rows;
    for (const Json& entry : list) {
        if (entry.is_number_unsigned()) {
            rows.insert(entry.get<std::uint64_t>());
        }
    }
    return rows;
}

std::string text_cell(const Json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Each row carries its own origin, taken from the entry at the same position in `sources`, since
// neighbouring rows may come from different laps. If that entry is missing, its six cells are
// empty but their commas remain. The order must match the header in write_optimal_csv.
std::string optimal_row_text(const Json& page, std::uint64_t row,
                             const std::set<std::uint64_t>& seams,
                             const std::set<std::uint64_t>& breaks) {
    const Json& source = element(member(page, "sources"), row);
    std::string line = number_cell(element(member(page, "timestamps"), row));
    line += "," + number_cell(element(member(page, "coordinates"), row));
    line += "," + text_cell(member(source, "outing"));
    line += "," + text_cell(member(source, "lap"));
    line += "," + text_cell(member(source, "track"));
    line += "," + number_cell(member(source, "sector"));
    line += "," + number_cell(member(source, "file_index"));
    line += "," + number_cell(member(source, "outing_timestamp"));
    line += seams.contains(row) ? ",true" : ",false";
    line += breaks.contains(row) ? ",true" : ",false";
    for (const Json& column : member(page, "columns")) {
        line += "," + number_cell(element(member(column, "values"), row));
    }
    return line + "\r\n";
}

// Unlike the lap export, a page is one table with one column list, so no comparison of columns is
// needed.
std::expected<void, std::string> write_optimal_csv(ContentSink& sink, const Json& page,
                                                   telemetry::ExecutionInstant deadline) {
    std::string header = "optimal_timestamp_s,coordinate_" +
                         text_cell(member(page, "coordinate_unit")) +
                         ",source_outing,source_lap,source_track,source_sector,source_file_index,"
                         "source_outing_timestamp_s,sector_seam,discontinuity";
    const Json& columns = member(page, "columns");
    for (std::size_t c = 0; c < columns.size(); ++c) {
        header += "," + export_column_header(c, columns[c]);
    }
    if (auto written = sink.write(header + "\r\n"); !written) {
        return written;
    }
    const auto seams = index_set(member(page, "sector_seams"));
    const auto breaks = index_set(member(page, "discontinuities"));
    // The length of `sources` sets the number of rows. Timestamps, coordinates or values that are
    // shorter give empty cells at the end, and longer ones are cut off.
    const std::uint64_t rows = member(page, "sources").size();
    for (std::uint64_t row = 0; row < rows; ++row) {
        if (row % optimal_rows_per_clock_read == 0 &&
            telemetry::execution_clock_tick(std::chrono::steady_clock::now()) >= deadline) {
            return std::unexpected("Narrow the optimal export range.");
        }
        if (auto written = sink.write(optimal_row_text(page, row, seams, breaks)); !written) {
            return written;
        }
    }
    return {};
}

// A column without its values, built member by member so that the values
// are never copied.
Json column_descriptor(const Json& column) {
    // Starting from an object rather than null makes a column without other members come out as
    // {}.
    Json descriptor = Json::object();
    for (const auto& [key, value] : column.items()) {
        if (key != "values") {
            descriptor[key] = value;
        }
    }
    return descriptor;
}

// Copies only the listed keys, which leaves out per-row arrays such as lap_timestamps and
// coordinates. A key the lap lacks is written as null, so the entries all have the same keys.
Json lap_entry(const Json& lap) {
    Json entry = Json::object();
    for (const char* key :
         {"lap", "complete", "reference_eligible", "original_count", "offset", "returned_count",
          "next_offset", "outing_start_time", "discontinuities"}) {
        entry[key] = member(lap, key);
    }
    Json columns = Json::array();
    for (const Json& column : member(lap, "columns")) {
        columns.push_back(column_descriptor(column));
    }
    entry["columns"] = std::move(columns);
    return entry;
}

}  // namespace

// Every format other than "json" is written as CSV. The JSON branch hands over the whole result in
// one write, without reading the deadline or requiring equal columns, which is why the CSV error
// for differing units suggests JSON.
std::expected<void, std::string> write_lap_export(ContentSink& sink, const Json& result,
                                                  std::string_view format,
                                                  telemetry::ExecutionInstant deadline) {
    if (format == "json") {
        return sink.write(export_json_text(result));
    }
    return write_lap_csv(sink, result, deadline);
}

std::expected<void, std::string> write_optimal_export(ContentSink& sink, const Json& page,
                                                      std::string_view format,
                                                      telemetry::ExecutionInstant deadline) {
    if (format == "json") {
        return sink.write(export_json_text(page));
    }
    return write_optimal_csv(sink, page, deadline);
}

// Adds to its own copy of `result` and returns it. `samples` loses its four bulky members, while
// others, such as sector_seams and discontinuities, are kept; the columns then return as
// descriptors without values.
Json optimal_export_metadata(Json result, const Json& samples, std::string_view format,
                             std::string_view version) {
    Json described = Json::object();
    for (const auto& [key, value] : samples.items()) {
        if (key != "sources" && key != "columns" && key != "timestamps" && key != "coordinates") {
            described[key] = value;
        }
    }
    const Json& source_columns = member(samples, "columns");
    // One allocation for the descriptors: a page may carry many columns.
    Json columns = Json::array();
    // The Json type has no reserve of its own, so the call goes to the array inside it.
    columns.get_ref<Json::array_t&>().reserve(source_columns.size());
    for (const Json& column : source_columns) {
        columns.push_back(column_descriptor(column));
    }
    described["columns"] = std::move(columns);
    result["samples"] = std::move(described);
    const bool csv = format == "csv";
    result["application_version"] = version;
    result["script_hashes"] = Json::array();
    result["missing_value_encoding"] = csv ? "empty field" : "null";
    // Tells a reader that csv_header_cell may have put an apostrophe in front of a header, which
    // has to be removed to get the original name back.
    result["csv_header_formula_prefix_escaped"] = csv;
    return result;
}

// The order of assignment decides which value wins. Members of `identity` are copied after
// application_version and replace it if they carry that key, while the keys set further down
// replace members of `identity` with the same name.
Json lap_export_provenance(const Json& identity, const Json& result, const Json& settings,
                           const std::optional<Json>& reference_context, std::string_view format,
                           std::string_view version) {
    Json provenance = Json::object();
    provenance["application_version"] = version;
    if (identity.is_object()) {
        for (const auto& [key, value] : identity.items()) {
            provenance[key] = value;
        }
    }
    const bool csv = format == "csv";
    provenance["mode"] = member(result, "mode");
    provenance["sparsified"] = false;
    provenance["reference"] = member(result, "reference");
    // Written as null when there is no context, so the key is present either way.
    provenance["reference_context"] = reference_context ? *reference_context : Json(nullptr);
    for (const char* key : {"axis", "coordinate_unit", "coordinate_origin", "timestamp_origin"}) {
        provenance[key] = member(result, key);
    }
    provenance["outing_timestamp_origin"] = "seconds_since_outing_start";
    provenance["numeric_representation"] = member(result, "numeric_representation");
    provenance["interpolation"] = member(result, "interpolation");
    provenance["settings"] = settings;
    Json laps = Json::array();
    // A result without laps iterates as empty and gives an empty array.
    for (const Json& lap : member(result, "laps")) {
        laps.push_back(lap_entry(lap));
    }
    provenance["laps"] = std::move(laps);
    provenance["script_hashes"] = Json::array();
    provenance["missing_value_encoding"] = csv ? "empty field" : "null";
    provenance["csv_header_formula_prefix_escaped"] = csv;
    return provenance;
}

}  // namespace kelvanor::analysis
