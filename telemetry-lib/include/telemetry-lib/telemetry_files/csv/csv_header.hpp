#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::telemetry {

// One header cell split into a name and an optional unit in square brackets:
// "Speed [km/h]" is Speed with km/h, "Speed []" is Speed without a unit.
struct CsvHeader {
    std::string name;
    std::optional<std::string> unit;

    friend bool operator==(const CsvHeader&, const CsvHeader&) = default;
};

CsvHeader parse_csv_header(std::string_view cell);

// Removes Unicode white space from both ends of UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace kelvanor::telemetry
