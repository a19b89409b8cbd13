/*
 * Reads an archive file through one buffer and hashes what it hands out, with the hashing running
 * on the buffer's own memory instead of a copy. Bytes pass from the file into the buffer, then to
 * the caller and the digest together. A refill may overwrite only what the digest has finished
 * with, so its progress decides where the next bytes can go. Progress is counted from the start of
 * the stream, and fill_start_ translates it into buffer positions.
 */
#include "telemetry-lib/native_import/native_archive_reader.hpp"
#include "telemetry-lib/util/little_endian.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace kelvanor::telemetry {

std::expected<NativeArchiveReader, std::string> NativeArchiveReader::open(
    const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::unexpected(std::string("Cannot open native import archive: ") +
                               std::strerror(errno));
    }
    return NativeArchiveReader(file, std::vector<std::uint8_t>(native_archive_buffer_size));
}

NativeArchiveReader::NativeArchiveReader(std::FILE* file, std::vector<std::uint8_t> buffer)
    : file_(file), buffer_(std::move(buffer)), digest_(std::make_unique<ThreadedSha256>()) {}

std::expected<std::size_t, std::string> NativeArchiveReader::read_file(
    std::span<std::uint8_t> into) {
    while (true) {
        const std::size_t got = std::fread(into.data(), 1, into.size(), file_.get());
        if (got > 0 || !std::ferror(file_.get())) {
            return got;
        }
        if (errno != EINTR) {
            return std::unexpected(std::string("Cannot read native import archive: ") +
                                   std::strerror(errno));
        }
        // The stream's error flag stays set until cleared; left alone, a later end of file would
        // be mistaken for a failure.
        std::clearerr(file_.get());
    }
}

// Must be called in file order, since the digest depends on it. The count stops at the largest
// value instead of wrapping.
void NativeArchiveReader::hand_out(std::span<const std::uint8_t> bytes) {
    digest_->update(bytes);
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - bytes_read_;
    bytes_read_ += std::min<std::uint64_t>(room, bytes.size());
}

std::expected<void, std::string> NativeArchiveReader::refill() {
    const std::size_t size = buffer_.size();
    // A quarter of the buffer is the least room taken for a read, with a floor of one byte: a size
    // of 1000 gives 250, and a size of 3 gives 1.
    const std::size_t least = std::max<std::size_t>(1, size / 4);
    if (digest_->hashed() >= fill_start_ && size - filled_ >= least) {
        // Only what earlier fills left lies after the current one, and it is
        // hashed: the file's next bytes go there, right after the current ones.
        auto got = read_file(std::span<std::uint8_t>(buffer_).subspan(filled_));
        if (!got) {
            return std::unexpected(got.error());
        }
        // The position stays, as it already stands where the new bytes begin. At the end of the
        // file nothing is added, and read then serves zero bytes.
        filled_ += *got;
        return {};
    }
    // Otherwise they go over the start of the current fill, as far as it is
    // hashed; the thread may go on with the rest meanwhile.
    digest_->wait_for(fill_start_ + std::min<std::uint64_t>(filled_, least));
    // Say 900 of 1000 bytes were filled, so the wait was for 250. If 400 are hashed by now, up to
    // 400 new bytes go over the start while the digest may still be reading 400 to 899. An empty
    // fill leaves the whole buffer free.
    const std::size_t free = filled_ == 0 ? size
                                          : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                filled_, digest_->hashed() - fill_start_));
    auto got = read_file(std::span<std::uint8_t>(buffer_).first(free));
    if (!got) {
        return std::unexpected(got.error());
    }
    // The previous fill has been handed out in full by now, so this total is the stream offset of
    // the buffer's first byte.
    fill_start_ = digest_->handed_over();
    position_ = 0;
    filled_ = *got;
    return {};
}

// May give fewer bytes than asked for. Zero means the end of the file, except for an empty
// request, which returns before anything is touched.
std::expected<std::size_t, std::string> NativeArchiveReader::read(std::span<std::uint8_t> into) {
    if (into.empty()) {
        return 0;
    }
    if (position_ == filled_) {
        // A request as large as the buffer or larger goes straight into the caller's memory, which
        // saves a copy but means waiting for the digest before returning.
        if (into.size() >= buffer_.size()) {
            auto got = read_file(into);
            if (got) {
                hand_out(into.first(*got));
                // The caller may change its bytes from here on; the buffer is
                // all free again.
                digest_->wait();
                fill_start_ = digest_->handed_over();
                position_ = 0;
                filled_ = 0;
            }
            return got;
        }
        if (auto filled = refill(); !filled) {
            return std::unexpected(filled.error());
        }
    }
    const std::size_t count = std::min(into.size(), filled_ - position_);
    const std::span<const std::uint8_t> served =
        std::span<const std::uint8_t>(buffer_).subspan(position_, count);
    std::copy(served.begin(), served.end(), into.begin());
    position_ += count;
    hand_out(served);  // hashed from the buffer: the caller's copy is the caller's
    return count;
}

// Short reads are normal where a fill ends, so it goes on until the span is full. On an error the
// earlier part of the span may already have been overwritten.
std::expected<void, std::string> NativeArchiveReader::read_exact(std::span<std::uint8_t> into) {
    while (!into.empty()) {
        auto got = read(into);
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got == 0) {
            return std::unexpected("Native import archive ended unexpectedly.");
        }
        into = into.subspan(*got);
    }
    return {};
}

std::expected<std::uint32_t, std::string> NativeArchiveReader::read_frame_length() {
    std::uint8_t bytes[4];
    if (auto read = read_exact(bytes); !read) {
        return std::unexpected(read.error());
    }
    return little_endian::load_u32(bytes);
}

// Covers the bytes handed out so far, not those still waiting in the buffer.
std::string NativeArchiveReader::digest_hex() const {
    return to_hex(digest_->digest());
}

}  // namespace kelvanor::telemetry
