/*
 * Writes the output of a script, its emissions and events, as one JSON document or as CSV. In CSV,
 * a flag picks which of the two lists is written, and both go through write_lines, which differs
 * only in the function that formats an item. Members that are missing or of the wrong type turn
 * into empty or null text instead of an error.
 */
#include "kelvanor-analysis-core/export/script_export_content.hpp"

#include "kelvanor-analysis-core/export/number_text.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// write_lines calls this before each item, so an expired slice stops the export after the header
// at the latest.
std::expected<void, std::string> check_deadline(telemetry::ExecutionInstant deadline) {
    if (telemetry::execution_clock_tick(std::chrono::steady_clock::now()) >= deadline) {
        return std::unexpected(std::string("Script export exceeded its execution slice."));
    }
    return {};
}

std::string text_member(const Json& object, const char* key) {
    // For a value that is not an object, the iterator is only a placeholder; the is_object test in
    // the next statement keeps it from being used.
    const auto found = object.is_object() ? object.find(key) : object.end();
    return object.is_object() && found != object.end() && found->is_string()
               ? found->get<std::string>()
               : std::string();
}

// The compact JSON text of a member; empty for null or missing when `empty`
// is set, else "null".
std::string json_member(const Json& object, const char* key, bool empty_for_null) {
    const auto found = object.is_object() ? object.find(key) : object.end();
    if (!object.is_object() || found == object.end() || found->is_null()) {
        return empty_for_null ? std::string() : std::string("null");
    }
    return telemetry::json::write_json(*found);
}

// An event nests its measurement: {"value": {"value": 5, "unit": "m"}} fills the last two cells
// with 5 and "m". A missing start time is written as null, while a missing end time or value
// leaves its cell empty. Free text passes through csv_header_cell, so commas, quotes and line
// breaks inside it stay within one cell.
std::string event_line(const Json& event) {
    // The is_object test is needed because value() throws on other types. A null result makes the
    // last two cells empty.
    const Json value = event.is_object() ? event.value("value", Json()) : Json();
    std::string line = csv_header_cell(text_member(event, "id"));
    line += ',' + json_member(event, "timestamp", false);
    line += ',' + json_member(event, "end_timestamp", true);
    line += ',' + csv_header_cell(text_member(event, "event_type"));
    line += ',' + csv_header_cell(text_member(event, "text"));
    line += ',' + json_member(value, "value", true);
    line += ',' + csv_header_cell(text_member(value, "unit"));
    return line + "\r\n";
}

// Anything other than an array counts as an empty list, which leaves an export with only its
// header.
std::expected<void, std::string> write_lines(ContentSink& sink, const Json& items,
                                             telemetry::ExecutionInstant deadline,
                                             std::string (*line)(const Json&)) {
    if (!items.is_array()) {
        return {};
    }
    for (const Json& item : items) {
        if (auto in_time = check_deadline(deadline); !in_time) {
            return in_time;
        }
        if (auto written = sink.write(line(item)); !written) {
            return written;
        }
    }
    return {};
}

std::string emission_line(const Json& emission) {
    return json_member(emission, "timestamp", false) + ',' + json_member(emission, "value", true) +
           "\r\n";
}

}  // namespace

// The JSON form contains metadata, emissions and events together, so it ignores `events_data`, and
// it goes out in one write without a deadline check.
std::expected<void, std::string> write_script_export_content(
    ContentSink& sink, std::string_view format, bool events_data, const Json& metadata,
    const Json& emissions, const Json& events, telemetry::ExecutionInstant deadline) {
    if (format == "json") {
        Json document = Json::object();
        document["metadata"] = metadata;
        document["emissions"] = emissions;
        document["events"] = events;
        return sink.write(telemetry::json::write_json(document));
    }
    if (events_data) {
        if (auto written = sink.write("id,timestamp_s,end_timestamp_s,type,text,value,unit\r\n");
            !written) {
            return written;
        }
        return write_lines(sink, events, deadline, event_line);
    }
    // The name is read with [] only after the check has shown that it exists and is a string.
    // Without name and unit, the title is "Value []".
    const std::string name = metadata.is_object() && metadata.value("name", Json()).is_string()
                                 ? metadata["name"].get<std::string>()
                                 : std::string("Value");
    const std::string title = name + " [" + text_member(metadata, "unit") + "]";
    if (auto written = sink.write("timestamp_s," + csv_header_cell(title) + "\r\n"); !written) {
        return written;
    }
    return write_lines(sink, emissions, deadline, emission_line);
}

}  // namespace kelvanor::analysis
