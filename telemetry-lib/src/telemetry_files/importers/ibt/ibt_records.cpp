#include "ibt_records.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/saturating_integer.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

// Records are read in blocks of at least this size, never one read per record.
constexpr std::size_t minimum_block_size = std::size_t{1} << 20;

IbtReadProblem io_problem(int error) {
    return {IbtReadProblem::Kind::Io, std::error_code(error, std::generic_category()).message()};
}

IbtReadProblem invalid_header() {
    return {IbtReadProblem::Kind::InvalidHeader, {}};
}

// An offset before the start of the file is a failed seek, as lseek fails for it.
IbtReadProblem negative_seek() {
    return io_problem(EINVAL);
}

// Reads exactly `size` bytes at `offset`, or reports how many were there.
std::expected<std::size_t, IbtReadProblem> read_at(int descriptor, std::uint64_t offset,
                                                   std::uint8_t* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got =
            ::pread(descriptor, into + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(io_problem(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::string unexpected_end_text() {
    return "failed to fill whole buffer";
}

// What reading one block of records gave.
struct BlockRead {
    std::size_t wanted = 0;  // records asked for
    std::size_t whole = 0;   // complete records read
    std::optional<IbtReadProblem> problem;
};

// Decodes `count` records into the columns from row `row` on.
void decode_records(const std::vector<IbtVariableHeader>& variables,
                    std::vector<IbtColumn>& columns, const std::uint8_t* block,
                    std::size_t count_in_block, std::size_t row, std::size_t record_length) {
    const std::size_t records_per_slice =
        std::max<std::size_t>(1, (std::size_t{32} << 10) / record_length);
    // Variable by variable over small slices of the block: one type
    // decision per column and slice, while the slice stays in cache. Values
    // are taken as stored (little-endian, as the host: checked at compile
    // time by the loads).
    for (std::size_t slice = 0; slice < count_in_block; slice += records_per_slice) {
        const std::size_t count = std::min(records_per_slice, count_in_block - slice);
        const std::uint8_t* records = block + slice * record_length;
        for (std::size_t v = 0; v < variables.size(); ++v) {
            const std::uint8_t* at =
                records + static_cast<std::size_t>(std::max(variables[v].offset, 0));
            // Raw pointers: byte reads may alias a vector's own fields.
            std::int64_t* integers =
                columns[v].integers.empty() ? nullptr : columns[v].integers.data() + row + slice;
            double* floats =
                columns[v].floats.empty() ? nullptr : columns[v].floats.data() + row + slice;
            switch (variables[v].type_code) {
                case 0:
                    for (std::size_t r = 0; r < count; ++r, at += record_length) {
                        integers[r] = at[0];
                    }
                    break;
                case 1:
                    for (std::size_t r = 0; r < count; ++r, at += record_length) {
                        integers[r] = at[0] != 0 ? 1 : 0;
                    }
                    break;
                case 2:
                    for (std::size_t r = 0; r < count; ++r, at += record_length) {
                        const auto value = little_endian::load_stored_value<std::int32_t>(at);
                        integers[r] = value;
                    }
                    break;
                case 3:
                    for (std::size_t r = 0; r < count; ++r, at += record_length) {
                        const auto value = little_endian::load_stored_value<std::uint32_t>(at);
                        integers[r] = value;
                    }
                    break;
                case 4:
                    for (std::size_t r = 0; r < count; ++r, at += record_length) {
                        const auto value = little_endian::load_stored_value<float>(at);
                        floats[r] = value;
                    }
                    break;
                case 5:
                    for (std::size_t r = 0; r < count; ++r, at += record_length) {
                        const auto value = little_endian::load_stored_value<double>(at);
                        floats[r] = value;
                    }
                    break;
                default:
                    break;
            }
        }
    }
}
}  // namespace

IbtFile::IbtFile(IbtFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      file_size_(other.file_size_),
      header_(other.header_),
      variables_(std::move(other.variables_)) {}

IbtFile::~IbtFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::expected<IbtFile, IbtReadProblem> IbtFile::open(const std::string& path) {
    IbtFile file;
    file.descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.descriptor_ < 0) {
        return std::unexpected(io_problem(errno));
    }
    struct stat info {};
    if (::fstat(file.descriptor_, &info) != 0) {
        return std::unexpected(io_problem(errno));
    }
    file.file_size_ = static_cast<std::uint64_t>(info.st_size);

    std::uint8_t main[ibt_main_header_size];
    auto got = read_at(file.descriptor_, 0, main, sizeof main);
    if (!got) {
        return std::unexpected(got.error());
    }
    if (*got < sizeof main) {
        return std::unexpected(IbtReadProblem{IbtReadProblem::Kind::Io, unexpected_end_text()});
    }
    file.header_ =
        decode_ibt_main_header(std::span<const std::uint8_t, ibt_main_header_size>(main));
    const IbtMainHeader& header = file.header_;
    // Records come from the record length: without a usable one there are none
    // to read. The tick rate is checked only where times come from it.
    if (header.record_length <= 0) {
        return std::unexpected(invalid_header());
    }
    if (header.variable_header_offset < 0) {
        return std::unexpected(negative_seek());
    }

    std::size_t count =
        header.variable_count > 0 ? static_cast<std::size_t>(header.variable_count) : 0;
    if (count > 0) {
        // The table must lie inside the file: no allocation on a count taken on trust.
        std::uint64_t table_end = static_cast<std::uint64_t>(header.variable_header_offset) +
                                  static_cast<std::uint64_t>(count) * ibt_variable_header_size;
        if (table_end > file.file_size_) {
            return std::unexpected(IbtReadProblem{IbtReadProblem::Kind::Io, unexpected_end_text()});
        }
        std::vector<std::uint8_t> table(count * ibt_variable_header_size);
        auto read =
            read_at(file.descriptor_, static_cast<std::uint64_t>(header.variable_header_offset),
                    table.data(), table.size());
        if (!read) {
            return std::unexpected(read.error());
        }
        file.variables_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::span<const std::uint8_t, ibt_variable_header_size> bytes(
                table.data() + i * ibt_variable_header_size, ibt_variable_header_size);
            file.variables_.push_back(decode_ibt_variable_header(bytes));
        }
    }
    // Every value of a known type must lie inside the record.
    for (const IbtVariableHeader& variable : file.variables_) {
        auto width = ibt_value_width(variable.type_code);
        if (!width) {
            continue;
        }
        if (variable.offset < 0 ||
            static_cast<std::int64_t>(variable.offset) + static_cast<std::int64_t>(*width) >
                header.record_length) {
            return std::unexpected(invalid_header());
        }
    }
    return file;
}

std::expected<std::vector<IbtColumn>, IbtReadProblem> IbtFile::read_columns(
    std::size_t& record_count) {
    if (header_.first_record_offset < 0) {
        return std::unexpected(negative_seek());
    }
    const std::size_t record_length = static_cast<std::size_t>(header_.record_length);
    const std::uint64_t first = static_cast<std::uint64_t>(header_.first_record_offset);
    const std::uint64_t available = file_size_ > first ? file_size_ - first : 0;
    const std::size_t total_records = static_cast<std::size_t>(available / record_length);

    // Columns are sized on all cores: an hour of records is hundreds of
    // megabytes of fresh pages, and one thread faulting them in is most of a
    // read's time.
    std::vector<IbtColumn> columns(variables_.size());
    run_parallel(variables_.size(), [&](std::size_t v) {
        if (!ibt_value_width(variables_[v].type_code)) {
            return;
        }
        if (is_ibt_integer_type(variables_[v].type_code)) {
            columns[v].integers.resize(total_records);
        } else {
            columns[v].floats.resize(total_records);
        }
    });

    // Then blocks of records are read and decoded side by side, each worker
    // into its own buffer and each block into its own rows of the columns.
    const std::size_t records_per_block =
        std::max<std::size_t>(1, minimum_block_size / record_length + 1);
    const std::size_t blocks = (total_records + records_per_block - 1) / records_per_block;
    std::vector<BlockRead> reads(blocks);
    std::vector<std::vector<std::uint8_t>> buffers(parallel_worker_count(blocks));
    run_parallel_on_workers(blocks, [&](std::size_t b, std::size_t worker) {
        std::vector<std::uint8_t>& block = buffers[worker];
        block.resize(records_per_block * record_length);
        const std::size_t row = b * records_per_block;
        reads[b].wanted = std::min(records_per_block, total_records - row);
        auto got = read_at(descriptor_, first + static_cast<std::uint64_t>(row) * record_length,
                           block.data(), reads[b].wanted * record_length);
        if (!got) {
            reads[b].problem = got.error();
            return;
        }
        reads[b].whole = *got / record_length;
        decode_records(variables_, columns, block.data(), reads[b].whole, row, record_length);
    });

    // As if read front to back: the first failure is the result, and a block
    // cut short (the file shrank while being read) ends the records.
    std::size_t done = 0;
    for (const BlockRead& read : reads) {
        if (read.problem) {
            return std::unexpected(*read.problem);
        }
        done += read.whole;
        if (read.whole < read.wanted) {
            break;
        }
    }
    for (IbtColumn& column : columns) {
        if (!column.floats.empty()) {
            column.floats.resize(done);
        }
        if (!column.integers.empty()) {
            column.integers.resize(done);
        }
    }
    record_count = done;
    return columns;
}

}  // namespace kelvanor::telemetry
