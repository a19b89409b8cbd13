#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/importers/ibt/ibt_layout.hpp"

namespace kelvanor::telemetry {

// Why reading the raw parts of an IBT file stopped; the reader turns it into
// its public error.
struct IbtReadProblem {
    enum class Kind { Io, InvalidHeader };
    Kind kind = Kind::Io;
    std::string text;  // the operating system's text for Io
};

// The values of one variable over all records, widened as its type says:
// integers (char, bool, int, bit field) in `integers`, floats and doubles in
// `floats`. Variables of unknown type keep both empty.
struct IbtColumn {
    std::vector<double> floats;
    std::vector<std::int64_t> integers;
};

// An open IBT file whose headers have been read and checked: every variable's
// value lies inside a record, and the record length is positive. A negative
// variable-header offset is an Io problem, as the seek to it fails.
class IbtFile {
  public:
    static std::expected<IbtFile, IbtReadProblem> open(const std::string& path);

    IbtFile(IbtFile&& other) noexcept;
    IbtFile& operator=(IbtFile&&) = delete;
    IbtFile(const IbtFile&) = delete;
    ~IbtFile();

    const IbtMainHeader& header() const { return header_; }
    const std::vector<IbtVariableHeader>& variables() const { return variables_; }

    // Reads every complete record from the first-record offset to the end of
    // the file into one column per variable, in large blocks. A trailing part
    // shorter than a record is ignored; a negative offset is an Io problem.
    std::expected<std::vector<IbtColumn>, IbtReadProblem> read_columns(std::size_t& record_count);

  private:
    IbtFile() = default;

    int descriptor_ = -1;
    std::uint64_t file_size_ = 0;
    IbtMainHeader header_;
    std::vector<IbtVariableHeader> variables_;
};

}  // namespace kelvanor::telemetry
