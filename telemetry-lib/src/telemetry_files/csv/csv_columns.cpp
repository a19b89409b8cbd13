#include "telemetry_files/csv/csv_columns.hpp"

#include "telemetry-lib/telemetry_files/importers/importer_helpers.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "telemetry-lib/telemetry_files/csv/csv_header.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry_files/csv/csv_survey.hpp"
#include "telemetry_files/csv/csv_tokenizer.hpp"
#include "util/run_parallel.hpp"
#include "util/short_decimal.hpp"
#include "util/whole_file_read.hpp"

namespace kelvanor::telemetry::csv {
namespace {

std::optional<std::size_t> find_time_column(const std::vector<CsvHeader>& headers) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (is_csv_time_key(csv_column_key(headers[i].name))) {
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

// Parse state of one candidate data column, shared by the chunk workers. Its values are
// sized for every row but written only where a cell holds a number, so a column that turns
// out not to be numeric has used only the pages its first cells reached.
struct ColumnState {
    std::size_t field = 0;
    std::string name;
    ColumnUnit unit;
    FloatColumn values{ColumnAllocator<double>::leaving_unwritten()};
    std::vector<std::uint64_t> presence;
    std::atomic<bool> rejected{false};
    std::atomic<bool> any_present{false};
};

struct TimeFault {
    std::uint64_t row = UINT64_MAX;
    std::string cell;
};

// The number in a trimmed cell: a short decimal read at once, any other
// form through the general parser.
bool cell_number(std::string_view cell, double& value) {
    if (exact_short_decimal(cell, value)) {
        return true;
    }
    const std::optional<double> parsed = parse_csv_number(cell);
    value = parsed.value_or(0.0);
    return parsed.has_value();
}

void parse_chunk(std::string_view text, const CsvChunk& chunk, std::size_t time_field,
                 const std::optional<ConcreteUnit>& time_unit, std::vector<double>& timestamps,
                 std::vector<std::unique_ptr<ColumnState>>& columns, TimeFault& fault) {
    CsvTokenizer tokenizer(text, chunk.start);
    std::vector<std::string_view> fields;
    for (std::uint64_t k = 0; k < chunk.rows; ++k) {
        tokenizer.next(fields);
        const std::uint64_t row = chunk.first_row + k;
        const std::string_view time_cell = trim_unicode_whitespace(fields[time_field]);
        double time = 0.0;
        if (!cell_number(time_cell, time) || !std::isfinite(time)) {
            if (row < fault.row) {
                fault = {row, std::string(time_cell)};
            }
            timestamps[row] = 0.0;
        } else {
            timestamps[row] = time_unit ? time_unit->to_canonical(time) : time;
        }
        for (auto& column : columns) {
            if (column->rejected.load(std::memory_order_relaxed)) {
                continue;
            }
            const std::string_view cell = trim_unicode_whitespace(fields[column->field]);
            if (cell.empty()) {
                continue;
            }
            double value = 0.0;
            if (!cell_number(cell, value) || !std::isfinite(value)) {
                column->rejected.store(true, std::memory_order_relaxed);
                continue;
            }
            column->values[row] =
                column->unit.conversion ? column->unit.conversion->to_canonical(value) : value;
            column->presence[row / 64] |= std::uint64_t{1} << (row % 64);
            if (!column->any_present.load(std::memory_order_relaxed)) {
                column->any_present.store(true, std::memory_order_relaxed);
            }
        }
    }
}

// The column's values as a channel takes them: 0 in every row without a value, and with an
// allocator that zeroes what is added later.
FloatColumn finished_values(ColumnState& column, std::uint64_t rows) {
    for (std::uint64_t word = 0; word < column.presence.size(); ++word) {
        const std::uint64_t present = column.presence[word];
        if (present == ~std::uint64_t{0}) {
            continue;
        }
        const std::uint64_t end = std::min(rows, (word + 1) * 64);
        for (std::uint64_t row = word * 64; row < end; ++row) {
            if (((present >> (row % 64)) & 1) == 0) {
                column.values[row] = 0.0;
            }
        }
    }
    return FloatColumn(std::move(column.values), ColumnAllocator<double>{});
}

// A column that is no channel gives its memory back at once.
void release(ColumnState& column) {
    FloatColumn().swap(column.values);
    std::vector<std::uint64_t>().swap(column.presence);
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
    if (exact_short_decimal(text, value)) {
        return value;
    }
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
    auto surveyed = survey_csv_text(text);
    if (!surveyed) {
        return std::unexpected(surveyed.error());
    }
    const CsvSurvey& layout = *surveyed;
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
    // Columns are sized once. Their values stay unwritten until a cell gives
    // one; the time column, which every row fills, and the presence sets are
    // backed now, in parallel so that their fresh pages are touched on several
    // cores.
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
    // A chunk may still write a column while another rejects it: columns go back once all
    // chunks are done.
    for (auto& column : columns) {
        if (column->rejected || !column->any_present) {
            release(*column);
        }
    }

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
                                finished_values(*column, rows), std::move(column->presence)});
    }
    if (out.channels.empty()) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoNumericChannels));
    }
    return out;
}

std::expected<CsvColumns, CsvError> read_csv_columns_from_file(const std::filesystem::path& path) {
    const auto text = read_whole_file(path);
    if (!text) {
        return std::unexpected(CsvError::parse(std::strerror(text.error())));
    }
    auto columns = read_csv_columns(*text);
    if (columns) {
        columns->display_name = csv_display_name(path);
    }
    return columns;
}

}  // namespace kelvanor::telemetry::csv
