#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::telemetry::csv {

// Where a record starts: its number (the header is record 0), its 1-based line
// and its byte offset.
struct CsvPosition {
    std::uint64_t record = 0;
    std::uint64_t line = 1;
    std::uint64_t byte = 0;
};

// Splits RFC 4180 text into records: comma separated, optional double quotes
// (a doubled quote inside stands for one), records ended by CR, LF or CR LF,
// blank lines skipped. Text after a closing quote is kept literally up to the
// next comma, as lenient readers do. Fields are views that stay valid until the
// next call.
class CsvTokenizer {
  public:
    explicit CsvTokenizer(std::string_view text, CsvPosition start = {});

    // Reads the next non-blank record; false at the end of the text.
    bool next(std::vector<std::string_view>& fields);

    // Position of the record last returned.
    const CsvPosition& record_position() const { return record_; }
    // Position at which the next record would start.
    CsvPosition resume_position() const { return {record_index_, line_, at_}; }

  private:
    // A quoted field of the record, unescaped into scratch_[begin, end).
    struct ScratchField {
        std::size_t index;
        std::size_t begin;
        std::size_t end;
    };

    void skip_line_ends();
    void read_field(std::vector<std::string_view>& fields);

    std::string_view text_;
    std::size_t at_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t record_index_ = 0;
    CsvPosition record_;
    std::string scratch_;
    std::vector<ScratchField> quoted_;
};

// Length of the longest valid UTF-8 prefix of bytes.
std::size_t valid_utf8_prefix(std::string_view bytes);

}  // namespace kelvanor::telemetry::csv
