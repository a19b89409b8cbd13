/*
 * Checks every record's field count and encoding while locating the header, the rows and the chunk
 * starts. Text without quotes or carriage returns is cut at line ends and surveyed in parallel,
 * then the partial results are merged in text order. If any part turns out not to be simple, that
 * work is dropped and the tokenizer goes through the whole text in sequence. Both ways number the
 * header as record 0 and lines from 1, so a tokenizer can resume at any chunk start.
 */
#include "telemetry_files/csv/csv_survey.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "util/run_parallel.hpp"

namespace kelvanor::telemetry::csv {
namespace {

// Text below this size is surveyed as one stretch: threads would cost more
// than they save.
constexpr std::size_t min_stretch_bytes = std::size_t{1} << 20;
// Stretches per thread, so that a slow thread holds up little.
constexpr std::size_t stretches_per_thread = 4;

// `expected` is the header's field count; as the survey stops at the first mismatch, the previous
// record has that many too.
std::string field_count_message(const CsvPosition& at, std::size_t found, std::size_t expected) {
    return "CSV error: record " + std::to_string(at.record) + " (line: " + std::to_string(at.line) +
           ", byte: " + std::to_string(at.byte) + "): found record with " + std::to_string(found) +
           " fields, but the previous record has " + std::to_string(expected) + " fields";
}

// `at.byte` is the record's offset in the text, whereas `valid_up_to` counts within the field,
// after unescaping if it was quoted. Fields count from 0.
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

// "1,2,3" has two commas and so three fields. This holds only without quotes, since a quoted comma
// would be counted as well.
std::size_t fields_in_line(std::string_view line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

// ---- text without quotes or carriage returns ----
//
// There every line is one record and fields are counted by commas, so the
// body can be cut at line ends into stretches surveyed side by side.

struct RowStart {
    // Counted from the start of the whole text, unlike `line`, so merging adjusts only the line.
    std::uint64_t byte = 0;
    std::uint64_t line = 0;  // line ends before it within its stretch
};

struct FieldCountFault {
    std::uint64_t row = 0;  // within its stretch
    std::uint64_t line = 0;
    std::uint64_t byte = 0;
    std::size_t found = 0;
};

// When `simple` is false the other members say nothing about the stretch. With a fault, `rows`
// holds just the rows before it.
struct StretchSurvey {
    bool simple = true;  // no quote, no carriage return, valid UTF-8
    std::uint64_t lines = 0;
    std::vector<RowStart> rows;
    std::optional<FieldCountFault> fault;
};

// A carriage return rules text out because it can end a record by itself, while stretches are
// split at '\n' alone.
bool is_simple(std::string_view text) {
    return std::memchr(text.data(), '"', text.size()) == nullptr &&
           std::memchr(text.data(), '\r', text.size()) == nullptr &&
           valid_utf8_prefix(text) == text.size();
}

// Surveys text[begin, end), which holds whole lines.
StretchSurvey survey_stretch(std::string_view text, std::size_t begin, std::size_t end,
                             std::size_t expected_fields) {
    StretchSurvey out;
    const std::string_view stretch = text.substr(begin, end - begin);
    if (!is_simple(stretch)) {
        out.simple = false;
        return out;
    }
    std::size_t at = 0;
    while (at < stretch.size()) {
        std::size_t line_end = stretch.find('\n', at);
        if (line_end == std::string_view::npos) {
            line_end = stretch.size();
        }
        // Blank lines are no records, as in the tokenizer, but they still count as lines below.
        if (line_end > at) {
            const std::size_t fields = fields_in_line(stretch.substr(at, line_end - at));
            if (fields != expected_fields) {
                out.fault = {out.rows.size(), out.lines, begin + at, fields};
                return out;
            }
            out.rows.push_back({begin + at, out.lines});
        }
        // A last line without a line end adds nothing, so the sum over stretches gives the right
        // line for the next one.
        out.lines += line_end < stretch.size() ? 1 : 0;
        at = line_end + 1;
    }
    return out;
}

// Stretch ends: about equal shares of text[begin, size), each moved past the
// next line end.
std::vector<std::size_t> stretch_ends(std::string_view text, std::size_t begin) {
    const std::size_t length = text.size() - begin;
    // With a 10 MiB body and 2 workers this is min(10, 2 * 4) = 8 stretches; below 1 MiB it is
    // one, even for an empty body.
    const std::size_t count = std::max<std::size_t>(
        1, std::min(length / min_stretch_bytes,
                    parallel_worker_count(length / min_stretch_bytes) * stretches_per_thread));
    std::vector<std::size_t> ends;
    std::size_t previous = begin;
    for (std::size_t i = 1; i < count; ++i) {
        // A very long line can push one end past the next nominal cut; the maximum keeps the ends
        // from going backwards. Once an end reaches the end of the text, the stretches after it
        // are empty.
        const std::size_t nominal = std::max(previous, begin + length / count * i);
        const std::size_t line_end = text.find('\n', nominal);
        previous = line_end == std::string_view::npos ? text.size() : line_end + 1;
        ends.push_back(previous);
    }
    ends.push_back(text.size());
    return ends;
}

// Nothing when the text is not simple after all; the caller then takes the
// general way.
std::optional<std::expected<CsvSurvey, CsvError>> survey_simple(std::string_view text) {
    // Only '\n' is skipped here; a leading carriage return lands in the header line and sends the
    // text the general way.
    const std::size_t header_begin = text.find_first_not_of('\n');
    if (header_begin == std::string_view::npos) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoHeaderRow));
    }
    const std::size_t newline = text.find('\n', header_begin);
    const std::size_t header_end = newline == std::string_view::npos ? text.size() : newline;
    const std::string_view header_line = text.substr(header_begin, header_end - header_begin);
    if (!is_simple(header_line)) {
        return std::nullopt;
    }
    CsvSurvey out;
    CsvTokenizer tokenizer(header_line);
    std::vector<std::string_view> header;
    tokenizer.next(header);
    out.header.assign(header.begin(), header.end());
    const std::size_t expected = header.size();
    const std::uint64_t body_line = 1 + header_begin + 1;  // leading blank lines, the header

    // A header without a line end would otherwise put the body one byte past the text.
    const std::size_t body_begin = std::min(text.size(), header_end + 1);
    const std::vector<std::size_t> ends = stretch_ends(text, body_begin);
    std::vector<StretchSurvey> stretches(ends.size());
    // Each task writes only its own element of a vector sized beforehand, so no lock is needed.
    run_parallel(ends.size(), [&](std::size_t i) {
        stretches[i] = survey_stretch(text, i == 0 ? body_begin : ends[i - 1], ends[i], expected);
    });
    // Must come before any fault is reported: a quoted field may contain line ends, so a cut could
    // fall inside one and make the counts of the stretches wrong.
    if (std::any_of(stretches.begin(), stretches.end(),
                    [](const StretchSurvey& s) { return !s.simple; })) {
        return std::nullopt;
    }

    std::uint64_t line = body_line;
    for (const StretchSurvey& stretch : stretches) {
        if (stretch.fault) {
            const FieldCountFault& fault = *stretch.fault;
            // `out.rows` still holds only the rows of earlier stretches: after 5000 of them, a
            // fault at row 2 of this stretch is record 5003.
            const CsvPosition at{out.rows + fault.row + 1, line + fault.line, fault.byte};
            return std::unexpected(CsvError::parse(field_count_message(at, fault.found, expected)));
        }
        for (const RowStart& row : stretch.rows) {
            // Chunks follow the overall row number, opening at rows 0, 4096, 8192 and so on, so
            // one chunk may span several stretches. Row 0 opens the first, which keeps `back()`
            // valid below.
            if (out.rows % rows_per_chunk == 0) {
                out.chunks.push_back({{out.rows + 1, line + row.line, row.byte}, out.rows, 0});
            }
            ++out.rows;
            ++out.chunks.back().rows;
        }
        line += stretch.lines;
    }
    if (out.rows == 0) {
        return std::unexpected(CsvError::of(CsvError::Kind::NoRows));
    }
    return out;
}

// ---- any text ----

std::expected<CsvSurvey, CsvError> survey_tokenized(std::string_view text) {
    CsvSurvey out;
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
        // Taken before reading, since a chunk must resume ahead of its first record; blank lines
        // in between are skipped again then.
        const CsvPosition next = tokenizer.resume_position();
        if (!tokenizer.next(fields)) {
            break;
        }
        if (out.rows % rows_per_chunk == 0) {
            out.chunks.push_back({next, out.rows, 0});
        }
        const CsvPosition& at = tokenizer.record_position();
        // The count is checked before the encoding, so a record with both faults reports its field
        // count.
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

}  // namespace

std::expected<CsvSurvey, CsvError> survey_csv_text(std::string_view text) {
    // An empty optional means the quick way did not apply; an error inside it is final and is
    // returned as it is.
    if (auto simple = survey_simple(text)) {
        return std::move(*simple);
    }
    return survey_tokenized(text);
}

}  // namespace kelvanor::telemetry::csv
