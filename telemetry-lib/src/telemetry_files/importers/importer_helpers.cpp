/*
 * Supplies text rules for the importers: the query for LMU events, normalised CSV header keys with
 * a test for time columns, and VBO unit text.
 */
#include "telemetry-lib/telemetry_files/importers/importer_helpers.hpp"

#include <fmt/format.h>

#include <array>

#include "telemetry_files/importers/importer_text.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr std::array<std::string_view, 4> csv_time_keys = {"elapsedtime", "sessiontime",
                                                           "timestamp", "time"};

}  // namespace

// The table name goes in as given, so the caller must already have quoted it for SQL.
std::string lmu_event_list_query(std::string_view quoted_table) {
    return fmt::format("SELECT eventName, unit FROM main.{} ORDER BY eventName", quoted_table);
}

// Dropping all but ASCII letters and digits turns both "Session Time" and "session_time" into
// "sessiontime", the form csv_time_keys uses.
std::string csv_column_key(std::string_view header) {
    std::string key;
    for (const char c : header) {
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key += c;
        }
    }
    return key;
}

bool is_csv_time_key(std::string_view key) {
    for (std::string_view time_key : csv_time_keys) {
        if (key == time_key) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> vbo_unit_text(std::string_view text) {
    const std::string_view trimmed = trim_ascii_space(text);
    // The comparison uses a lower-cased copy, so "(NULL)" is absent too, while "Km/h" keeps its
    // case.
    if (trimmed.empty() || lower_ascii(trimmed) == "(null)") {
        return std::nullopt;
    }
    return std::string(trimmed);
}

}  // namespace kelvanor::telemetry
