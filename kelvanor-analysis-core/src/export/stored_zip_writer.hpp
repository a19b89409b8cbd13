#pragma once

// A ZIP archive of stored (uncompressed) entries written straight into a file. An entry's bytes
// pass through a 64 KiB buffer to the file as they come, and its local header is completed
// once they have all passed, so neither an entry nor the archive is ever held in memory.
// Every entry is dated 1980-01-01 00:00:00 and has Unix mode 0100644; sizes and offsets fit
// the classic 32-bit fields (exports are far smaller than 4 GiB).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kelvanor::analysis {

class StoredZipWriter {
  public:
    // Writes from the file's current position, which must be its start.
    explicit StoredZipWriter(int fd) : fd_(fd) { buffer_.reserve(buffer_bytes); }

    std::expected<void, std::string> start_entry(std::string name);
    // Bytes of the entry started last; all are taken or the failure is returned.
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> finish_entry();
    // Writes the central directory and flushes everything to the file.
    std::expected<void, std::string> finish();

    static constexpr std::size_t buffer_bytes = 65'536;

  private:
    struct Entry {
        std::string name;
        std::uint32_t offset = 0;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
    };

    std::expected<void, std::string> put(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> flush_buffer();

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;  // bytes handed to the file or the buffer so far
    std::vector<Entry> entries_;
    bool open_entry_ = false;
};

}  // namespace kelvanor::analysis
