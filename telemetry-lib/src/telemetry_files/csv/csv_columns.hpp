#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/column_memory.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_error.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::telemetry::csv {

// One numeric data column of a CSV file, values already in canonical units.
struct CsvChannelColumn {
    std::string name;
    CanonicalUnit unit = CanonicalUnit::None;
    FloatColumn values;                   // dense, one per data row, 0 where absent
    std::vector<std::uint64_t> presence;  // bit r set when row r has a value
};

// Everything a CSV file yields before it becomes a telemetry file.
struct CsvColumns {
    std::optional<std::string> display_name;
    std::uint64_t rows = 0;
    std::vector<double> timestamps;  // seconds
    std::vector<CsvChannelColumn> channels;
};

// Reads the text, checks every record, finds the time column and parses the
// numeric columns, in the order of the reader's steps (the first failure wins).
std::expected<CsvColumns, CsvError> read_csv_columns(std::string_view text);

// Reads the whole file, then read_csv_columns with the file's display name.
std::expected<CsvColumns, CsvError> read_csv_columns_from_file(const std::filesystem::path& path);

// The file name without its last extension; a name whose only dot is its first
// character is used whole.
std::optional<std::string> csv_display_name(const std::filesystem::path& path);

// A finite or non-finite number in standard notation with an optional sign;
// nothing for text that is not a number.
std::optional<double> parse_csv_number(std::string_view text);

}  // namespace kelvanor::telemetry::csv
