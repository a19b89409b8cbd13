#include "telemetry_files/csv/csv_columns.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "telemetry-lib/telemetry_files/csv/csv_header.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry_files/csv/csv_tokenizer.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry::csv {
namespace {

// Data rows per parallel chunk; a multiple of 64 so that chunks never share a
// presence word.
constexpr std::uint64_t rows_per_chunk = 4096;

struct Chunk {
    CsvPosition start;
    std::uint64_t first_row = 0;
    std::uint64_t rows = 0;
};

// What the first pass learns: the header, the number of data rows and where
// each chunk of rows starts.
struct Survey {
    std::vector<std::string> header;
    std::uint64_t rows = 0;
    std::vector<Chunk> chunks;
};

std::string field_count_message(const CsvPosition& at, std::size_t found, std::size_t expected) {
    return "CSV error: record " + std::to_string(at.record) + " (line: " + std::to_string(at.line) +
           ", byte: " + std::to_string(at.byte) + "): found record with " + std::to_string(found) +
           " fields, but the previous record has " + std::to_string(expected) + " fields";
}

std::string utf8_message(const CsvPosition& at, std::size_t field, std::size_t valid_up_to) {
    return "CSV parse error: record " + std::to_string(at.record) + " (line " +
           std::to_string(at.line) + ", field: " + std::to_string(field) +
           ", byte: " + std::to_string(at.byte) + "): invalid utf-8: invalid UTF-8 in field " +
           std::to_string(field) + " near byte index " + std::to_string(valid_up_to);
}

std::optional<std::string> utf8_fault(const CsvPosition& at,
                                      const std::vector<std::string_view>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t valid = valid_utf8_prefix(fields[i]);
        if (valid != fields[i].size()) {
            return utf8_message(at, i, valid);
        }
    }
    return std::nullopt;
}

// The same survey for text without quotes or carriage returns, where every
// line is one record: fields are counted by commas, no field is built.
std::expected<Survey, CsvError> survey_simple(std::string_view text) {
    Survey out;
    std::uint64_t line = 1;
    std::uint64_t record = 0;
    std::size_t at = 0;
    std::size_t expected = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view row = text.substr(at, end - at);
        if (!row.empty()) {
            const std::size_t fields =
                static_cast<std::size_t>(std::count(row.begin(), row.end(), ',')) + 1;
            const CsvPosition position{record, line, at};
            if (record == 0) {
                CsvTokenizer tokenizer(row);
                std::vector<std::string_view> header;
                tokenizer.next(header);
                out.header.assign(header.begin(), header.end());
                expected = fields;
            } else {
                if (out.rows % rows_per_chunk == 0) {
                    out.chunks.push_back({position, out.rows, 0});
                }
                if (fields != expected) {
                    return std::unexpected(
                        CsvError::parse(field_count_message(position, fields, expected)));
                }
                ++out.rows;
                ++out.chunks.back().rows;
            }
            ++record;
        }
        at = end + 1;
        ++line;
    }
    if (record == 0) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoHeaderRow));
    }
    if (out.rows == 0) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoRows));
    }
    return out;
}

std::expected<Survey, CsvError> survey(std::string_view text) {
    if (text.find('"') == std::string_view::npos && text.find('\r') == std::string_view::npos &&
        valid_utf8_prefix(text) == text.size()) {
        return survey_simple(text);
    }
    Survey out;
    CsvTokenizer tokenizer(text);
    std::vector<std::string_view> fields;
    if (!tokenizer.next(fields)) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoHeaderRow));
    }
    if (auto fault = utf8_fault(tokenizer.record_position(), fields)) {
        return std::unexpected(CsvError::parse(std::move(*fault)));
    }
    out.header.assign(fields.begin(), fields.end());
    while (true) {
        const CsvPosition next = tokenizer.resume_position();
        if (!tokenizer.next(fields)) {
            break;
        }
        if (out.rows % rows_per_chunk == 0) {
            out.chunks.push_back({next, out.rows, 0});
        }
        const CsvPosition& at = tokenizer.record_position();
        if (fields.size() != out.header.size()) {
            return std::unexpected(
                CsvError::parse(field_count_message(at, fields.size(), out.header.size())));
        }
        if (auto fault = utf8_fault(at, fields)) {
            return std::unexpected(CsvError::parse(std::move(*fault)));
        }
        ++out.rows;
        ++out.chunks.back().rows;
    }
    if (out.rows == 0) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoRows));
    }
    return out;
}

std::string reduced_name(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) && b < 0x80) {
            out += static_cast<char>(std::tolower(b));
        }
    }
    return out;
}

std::optional<std::size_t> find_time_column(const std::vector<CsvHeader>& headers) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::string reduced = reduced_name(headers[i].name);
        if (reduced == "time" || reduced == "timestamp" || reduced == "elapsedtime" ||
            reduced == "sessiontime") {
            return i;
        }
    }
    return std::nullopt;
}

// A unit read from a header: converted only when the text names a known unit.
struct ColumnUnit {
    CanonicalUnit kind = CanonicalUnit::None;
    std::optional<ConcreteUnit> conversion;
};

ColumnUnit column_unit(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    const ConcreteUnit unit = ConcreteUnit::parse(*text);
    if (unit.kind() == CanonicalUnit::Custom) {
        return {CanonicalUnit::Custom, std::nullopt};
    }
    return {unit.canonical(), unit};
}

// Parse state of one candidate data column, shared by the chunk workers.
struct ColumnState {
    std::size_t field = 0;
    std::string name;
    ColumnUnit unit;
    std::vector<double> values;
    std::vector<std::uint64_t> presence;
    std::atomic<bool> rejected{false};
    std::atomic<bool> any_present{false};
};

struct TimeFault {
    std::uint64_t row = UINT64_MAX;
    std::string cell;
};

void parse_chunk(std::string_view text, const Chunk& chunk, std::size_t time_field,
                 const std::optional<ConcreteUnit>& time_unit, std::vector<double>& timestamps,
                 std::vector<std::unique_ptr<ColumnState>>& columns, TimeFault& fault) {
    CsvTokenizer tokenizer(text, chunk.start);
    std::vector<std::string_view> fields;
    for (std::uint64_t k = 0; k < chunk.rows; ++k) {
        tokenizer.next(fields);
        const std::uint64_t row = chunk.first_row + k;
        const std::string_view time_cell = trim_unicode_whitespace(fields[time_field]);
        const std::optional<double> time = parse_csv_number(time_cell);
        if (!time || !std::isfinite(*time)) {
            if (row < fault.row) {
                fault = {row, std::string(time_cell)};
            }
            timestamps[row] = 0.0;
        } else {
            timestamps[row] = time_unit ? time_unit->to_canonical(*time) : *time;
        }
        for (auto& column : columns) {
            if (column->rejected.load(std::memory_order_relaxed)) {
                continue;
            }
            const std::string_view cell = trim_unicode_whitespace(fields[column->field]);
            if (cell.empty()) {
                continue;
            }
            const std::optional<double> value = parse_csv_number(cell);
            if (!value || !std::isfinite(*value)) {
                column->rejected.store(true, std::memory_order_relaxed);
                continue;
            }
            column->values[row] =
                column->unit.conversion ? column->unit.conversion->to_canonical(*value) : *value;
            column->presence[row / 64] |= std::uint64_t{1} << (row % 64);
            if (!column->any_present.load(std::memory_order_relaxed)) {
                column->any_present.store(true, std::memory_order_relaxed);
            }
        }
    }
}

}  // namespace

std::optional<double> parse_csv_number(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        // Too large reads as infinite, too small as (signed) zero.
        const std::string copy(text);
        return std::strtod(copy.c_str(), nullptr);
    }
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> csv_display_name(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    if (stem.empty() || valid_utf8_prefix(stem) != stem.size()) {
        return std::nullopt;
    }
    return stem;
}

std::expected<CsvColumns, CsvError> read_csv_columns(std::string_view text) {
    auto surveyed = survey(text);
    if (!surveyed) {
        return std::unexpected(surveyed.error());
    }
    const Survey& layout = *surveyed;
    std::vector<CsvHeader> headers;
    headers.reserve(layout.header.size());
    for (const std::string& cell : layout.header) {
        headers.push_back(parse_csv_header(cell));
    }
    const auto time_field = find_time_column(headers);
    if (!time_field) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoTimeColumn));
    }
    const ColumnUnit time_unit = column_unit(headers[*time_field].unit);

    std::vector<std::unique_ptr<ColumnState>> columns;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i == *time_field || headers[i].name.empty()) {
            continue;
        }
        auto column = std::make_unique<ColumnState>();
        column->field = i;
        column->name = headers[i].name;
        column->unit = column_unit(headers[i].unit);
        columns.push_back(std::move(column));
    }

    const std::uint64_t rows = layout.rows;
    CsvColumns out;
    out.rows = rows;
    // Columns are sized once, in parallel so that their fresh pages are
    // touched on several cores.
    run_parallel(columns.size() + 1, [&](std::size_t i) {
        if (i == columns.size()) {
            out.timestamps.resize(rows);
            return;
        }
        columns[i]->values.resize(rows);
        columns[i]->presence.resize((rows + 63) / 64);
    });

    std::vector<TimeFault> faults(layout.chunks.size());
    run_parallel(layout.chunks.size(), [&](std::size_t i) {
        parse_chunk(text, layout.chunks[i], *time_field, time_unit.conversion, out.timestamps,
                    columns, faults[i]);
    });

    // The time column in row order: a missing or bad value, or a step back,
    // whichever comes first.
    TimeFault first_fault;
    for (const TimeFault& fault : faults) {
        if (fault.row < first_fault.row) {
            first_fault = fault;
        }
    }
    for (std::uint64_t r = 0; r < rows; ++r) {
        if (r == first_fault.row) {
            return std::unexpected(CsvError::invalid_time(r + 2, first_fault.cell));
        }
        if (r > 0 && out.timestamps[r] < out.timestamps[r - 1]) {
            return std::unexpected(CsvError::time_not_increasing(r + 2));
        }
    }

    // Every named column counts for duplicates, numeric or not.
    std::vector<std::string_view> seen;
    for (const auto& column : columns) {
        if (std::find(seen.begin(), seen.end(), column->name) != seen.end()) {
            return std::unexpected(CsvError::duplicate_channel(column->name));
        }
        seen.push_back(column->name);
    }
    for (auto& column : columns) {
        if (column->rejected || !column->any_present) {
            continue;
        }
        out.channels.push_back({std::move(column->name), column->unit.kind,
                                std::move(column->values), std::move(column->presence)});
    }
    if (out.channels.empty()) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoNumericChannels));
    }
    return out;
}

std::expected<CsvColumns, CsvError> read_csv_columns_from_file(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::unexpected(CsvError::parse(std::strerror(errno)));
    }
    std::string text;
    std::vector<char> block(1 << 20);
    // Size the buffer from the file's length when it can be known.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length > 0) {
            text.reserve(static_cast<std::size_t>(length));
        }
        std::fseek(file, 0, SEEK_SET);
    }
    while (true) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        text.append(block.data(), got);
        if (got < block.size()) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        return std::unexpected(CsvError::parse(std::strerror(error ? error : EIO)));
    }
    auto columns = read_csv_columns(text);
    if (columns) {
        columns->display_name = csv_display_name(path);
    }
    return columns;
}

}  // namespace kelvanor::telemetry::csv
