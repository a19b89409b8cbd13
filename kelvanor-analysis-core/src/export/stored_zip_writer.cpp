/*
 * Writes a ZIP archive to a file descriptor with its entries stored uncompressed. For each entry
 * the caller uses start_entry, then write as often as needed, then finish_entry; finish ends the
 * archive with the central directory. Size and CRC-32 are not known when a local header is
 * written, so finish_entry goes back and fills them in, which requires a seekable file. written_
 * counts the bytes accepted, buffered ones included, and serves as the file position of the next
 * header.
 */
#include "stored_zip_writer.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace kelvanor::analysis {
namespace {

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::uint16_t version_needed = 20;
// The high byte 3 names Unix as the host system, so that readers take the upper half of the
// external attributes as a file mode.
constexpr std::uint16_t version_made_by_unix = (3 << 8) | 20;
constexpr std::uint16_t dos_time_midnight = 0x0000;
// Day 1 sits in bits 0 to 4, month 1 in bits 5 to 8 and years since 1980 above them: 1 + 32 + 0 =
// 0x21. With a fixed date, the same entries always give the same bytes.
constexpr std::uint16_t dos_date_1980_01_01 = 0x0021;
constexpr std::uint32_t unix_regular_0644 = 0100644u;
constexpr std::uint16_t utf8_names = 1u << 11;
// Where the CRC-32 and the two sizes stand in a local header.
constexpr std::size_t local_header_sizes_at = 14;

std::string errno_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// ZIP fields are little-endian; writing byte by byte makes the result independent of the host's
// byte order.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Bytes from 0x80 up occur only in names beyond ASCII, and the flag tells readers to decode those
// as UTF-8.
std::uint16_t name_flags(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return utf8_names;
    return 0;
}

// Method 0 (stored), the fixed date, then the CRC-32 and the two equal sizes.
void put_stored_fields(std::vector<std::uint8_t>& out, const std::string& name, std::uint32_t crc,
                       std::uint32_t size) {
    put16(out, name_flags(name));
    put16(out, 0);
    put16(out, dos_time_midnight);
    put16(out, dos_date_1980_01_01);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
}

// A write may take only part of the bytes or be interrupted by a signal, so the loop goes on with
// the rest until none is left.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return std::unexpected(errno_text(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// pwrite leaves the descriptor's own position alone, so the writes that follow a completed header
// still continue at the end of the file.
std::expected<void, std::string> write_all_at(int fd, std::span<const std::uint8_t> bytes,
                                              off_t at) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return std::unexpected(errno_text(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        at += written;
    }
    return {};
}

constexpr std::uint64_t largest_field = std::numeric_limits<std::uint32_t>::max();
constexpr const char* too_large = "The archive exceeds 4 GiB.";

}  // namespace

// An entry that is still open must be finished first: write and finish_entry act on the last entry
// only, so the earlier header would keep its zeros.
std::expected<void, std::string> StoredZipWriter::start_entry(std::string name) {
    if (written_ > largest_field)
        return std::unexpected(too_large);
    Entry entry{.name = std::move(name), .offset = static_cast<std::uint32_t>(written_)};
    std::vector<std::uint8_t> header;
    put32(header, local_header_signature);
    put16(header, version_needed);
    put_stored_fields(header, entry.name, 0, 0);  // completed by finish_entry
    put16(header, static_cast<std::uint16_t>(entry.name.size()));
    put16(header, 0);
    put_text(header, entry.name);
    // Moved only now, since the header above still needed the name.
    entries_.push_back(std::move(entry));
    open_entry_ = true;
    return put(header);
}

// Needs a started entry, as back() on an empty list is undefined. The limit is checked before
// anything changes, so a refused block leaves size and checksum as they were. The CRC continues
// from the previous block and ends up equal to that of the joined data.
std::expected<void, std::string> StoredZipWriter::write(std::span<const std::uint8_t> bytes) {
    Entry& entry = entries_.back();
    if (entry.size + bytes.size() > largest_field)
        return std::unexpected(too_large);
    entry.crc = static_cast<std::uint32_t>(
        ::crc32_z(entry.crc, bytes.data(), static_cast<z_size_t>(bytes.size())));
    entry.size += static_cast<std::uint32_t>(bytes.size());
    return put(bytes);
}

std::expected<void, std::string> StoredZipWriter::finish_entry() {
    // The header may still be in the buffer: it goes to the file before it is completed there.
    if (auto flushed = flush_buffer(); !flushed)
        return flushed;
    const Entry& entry = entries_.back();
    std::vector<std::uint8_t> sizes;
    put32(sizes, entry.crc);
    put32(sizes, entry.size);
    put32(sizes, entry.size);
    open_entry_ = false;
    // The signature takes 4 bytes, and version, flags, method, time and date take 2 each, which
    // puts the CRC at 14. For an entry at offset 100, bytes 114 to 125 are overwritten.
    return write_all_at(fd_, sizes, static_cast<off_t>(entry.offset + local_header_sizes_at));
}

// Completes an entry left open, then places the directory right behind the last entry. Each
// directory record repeats the fields of its local header and adds the offset where that header
// starts.
std::expected<void, std::string> StoredZipWriter::finish() {
    if (open_entry_)
        if (auto finished = finish_entry(); !finished)
            return finished;
    if (written_ > largest_field)
        return std::unexpected(too_large);
    const auto directory_offset = static_cast<std::uint32_t>(written_);
    std::vector<std::uint8_t> directory;
    for (const Entry& entry : entries_) {
        put32(directory, central_header_signature);
        put16(directory, version_made_by_unix);
        put16(directory, version_needed);
        put_stored_fields(directory, entry.name, entry.crc, entry.size);
        put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        put16(directory, 0);  // extra field
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        // The Unix mode belongs in the upper 16 bits.
        put32(directory, unix_regular_0644 << 16);
        put32(directory, entry.offset);
        put_text(directory, entry.name);
    }
    // Taken before the end record joins the same vector, because the size must cover the directory
    // records alone.
    const auto directory_size = static_cast<std::uint32_t>(directory.size());
    put32(directory, end_of_directory_signature);
    put16(directory, 0);
    put16(directory, 0);
    // The count appears twice, once for this disk and once for the whole archive, which are the
    // same here.
    put16(directory, static_cast<std::uint16_t>(entries_.size()));
    put16(directory, static_cast<std::uint16_t>(entries_.size()));
    put32(directory, directory_size);
    put32(directory, directory_offset);
    put16(directory, 0);
    if (auto put_directory = put(directory); !put_directory)
        return put_directory;
    return flush_buffer();
}

// Flushing before anything else keeps the bytes in order. If buffer_bytes were 100 with 80 bytes
// waiting, a block of 30 would flush the 80 and then be buffered, while a block of 200 would go
// straight to the file after the flush.
std::expected<void, std::string> StoredZipWriter::put(std::span<const std::uint8_t> bytes) {
    written_ += bytes.size();
    if (buffer_.size() + bytes.size() > buffer_bytes) {
        if (auto flushed = flush_buffer(); !flushed)
            return flushed;
        if (bytes.size() >= buffer_bytes)
            return write_all(fd_, bytes);
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

std::expected<void, std::string> StoredZipWriter::flush_buffer() {
    if (auto written = write_all(fd_, buffer_); !written)
        return written;
    // Cleared only after a complete write, so on failure the bytes remain in the buffer.
    buffer_.clear();
    return {};
}

}  // namespace kelvanor::analysis
