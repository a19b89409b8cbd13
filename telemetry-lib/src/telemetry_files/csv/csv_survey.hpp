#pragma once

// The reader's first pass over CSV text: the header, the number of data rows,
// the field count of every record and where each chunk of rows starts, so that
// the chunks can then be parsed side by side.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/telemetry_files/csv/csv_error.hpp"
#include "telemetry_files/csv/csv_tokenizer.hpp"

namespace kelvanor::telemetry::csv {

// Data rows per parallel chunk; a multiple of 64 so that chunks never share a
// presence word.
constexpr std::uint64_t rows_per_chunk = 4096;

struct CsvChunk {
    CsvPosition start;
    std::uint64_t first_row = 0;
    std::uint64_t rows = 0;
};

struct CsvSurvey {
    std::vector<std::string> header;
    std::uint64_t rows = 0;
    std::vector<CsvChunk> chunks;
};

// Fails, in the order the records come, on the first record whose field count
// differs from the header's or that is not valid UTF-8; also when there is no
// header or no data row.
std::expected<CsvSurvey, CsvError> survey_csv_text(std::string_view text);

}  // namespace kelvanor::telemetry::csv
