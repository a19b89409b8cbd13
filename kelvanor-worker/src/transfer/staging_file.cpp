/*
 * Gathers small writes in memory, hands them to the kernel in large pieces and publishes the
 * result by link. Bytes pass from write through buffer_ and write_out to write_all, whose count
 * start_writeback works from. publish looks at the path alone, so flush_to_disk or close has to
 * come first for the buffered tail to be in the file. A descriptor_ of -1 means closed or moved
 * from; an empty path_ means there is no name to remove.
 */
#include "staging_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "kelvanor-platform/new_file_modes.hpp"

namespace kelvanor::worker::transfer {
namespace {

constexpr std::size_t buffer_bytes = 65'536;
constexpr std::uint64_t writeback_bytes = 1 << 20;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

StagingFile::StagingFile(std::filesystem::path path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {
    buffer_.reserve(buffer_bytes);
}

StagingFile::StagingFile(StagingFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      buffer_(std::move(other.buffer_)) {
    // A moved-from path has no guaranteed value, so it is cleared; otherwise the source's
    // destructor could unlink the file that now belongs to this object.
    other.path_.clear();
}

StagingFile::~StagingFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());  // a name that cannot be removed is left; nothing else to do
    }
}

std::expected<StagingFile, std::error_code> StagingFile::create(std::filesystem::path path) {
    // O_EXCL fails on a name that exists, even a symbolic link, and no object is built then, so a
    // refused create leaves the existing file untouched.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
               platform::new_file_mode);
    if (descriptor < 0) {
        return std::unexpected(last_error());
    }
    return StagingFile(std::move(path), descriptor);
}

std::expected<void, std::error_code> StagingFile::write_all(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 sets no errno, so it is given io_error here instead of looping without
        // progress.
        if (wrote <= 0) {
            return std::unexpected(wrote < 0 ? last_error()
                                             : std::make_error_code(std::errc::io_error));
        }
        done += static_cast<std::size_t>(wrote);
        written_ += static_cast<std::uint64_t>(wrote);
    }
    start_writeback();
    return {};
}

std::expected<void, std::error_code> StagingFile::write_out() {
    auto written = write_all(buffer_);
    // Cleared even after a failure, because part of the bytes may have reached the file and a
    // later close would append them a second time.
    buffer_.clear();
    return written;
}

std::expected<void, std::error_code> StagingFile::write(std::span<const std::uint8_t> bytes) {
    if (descriptor_ < 0) {
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    }
    // Going direct needs an empty buffer; otherwise the new bytes would land in the file before
    // older ones still waiting.
    if (buffer_.empty() && bytes.size() >= buffer_bytes) {
        return write_all(bytes);  // a whole piece needs no buffer
    }
    while (!bytes.empty()) {
        // With 65,000 bytes buffered, a piece of 1,000 first gives 536, which fills the buffer and
        // sends it out; the other 464 start the next one.
        const std::size_t take = std::min(bytes.size(), buffer_bytes - buffer_.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + take);
        bytes = bytes.subspan(take);
        if (buffer_.size() == buffer_bytes) {
            if (auto written = write_out(); !written) {
                return written;
            }
        }
    }
    return {};
}

void StagingFile::reserve(std::uint64_t bytes) {
    if (descriptor_ >= 0 && bytes > 0) {
        // Only a hint: a file system that cannot reserve allocates as it writes.
        (void)::fallocate(descriptor_, 0, 0, static_cast<off_t>(bytes));
    }
}

void StagingFile::start_writeback() {
    // Sixteen full buffers of 65,536 bytes make 1,048,576, so the sixteenth is the first to get
    // past this test.
    if (written_ - written_back_ < writeback_bytes) {
        return;
    }
    // Only a hint: where the system cannot, the final flush does it all.
    ::sync_file_range(descriptor_, static_cast<off_t>(written_back_),
                      static_cast<off_t>(written_ - written_back_), SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
}

std::expected<void, std::error_code> StagingFile::flush_to_disk() {
    if (descriptor_ < 0) {
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    }
    if (auto written = write_out(); !written) {
        return written;
    }
    if (::fdatasync(descriptor_) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, std::error_code> StagingFile::close() {
    if (descriptor_ < 0) {
        return {};
    }
    auto written = write_out();
    // descriptor_ becomes -1 whatever close returns, so neither a second call nor the destructor
    // closes a number that may by then belong to another file.
    const int closed = ::close(std::exchange(descriptor_, -1));
    if (!written) {
        return written;
    }
    if (closed != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, std::error_code> StagingFile::publish(
    const std::filesystem::path& destination) const {
    if (::link(path_.c_str(), destination.c_str()) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

}  // namespace kelvanor::worker::transfer
