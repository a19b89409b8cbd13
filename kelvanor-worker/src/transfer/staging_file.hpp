#pragma once

// The file a download is written into before it is published: created new
// (never over an existing file), written through a 64 KiB buffer, forced to
// the disk, then given the destination name by a hard link, which the system
// refuses when that name exists, so a file already there is never replaced.
// The staging name is removed whenever the staging file is dropped, after a
// publication as after any failure; only the destination name remains.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace kelvanor::worker::transfer {

class StagingFile {
  public:
    static std::expected<StagingFile, std::error_code> create(std::filesystem::path path);

    StagingFile(StagingFile&& other) noexcept;
    StagingFile& operator=(StagingFile&&) = delete;
    ~StagingFile();

    std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes);
    // Sets the space of a file of known length aside, so that its blocks are
    // allocated once rather than as each piece lands.
    void reserve(std::uint64_t bytes);
    // Writes out the buffer and forces the file's data to the disk.
    std::expected<void, std::error_code> flush_to_disk();
    // Writes out the buffer (once), then closes the file.
    std::expected<void, std::error_code> close();
    // Links the destination name to the written file; `file_exists` when the
    // name is taken.
    std::expected<void, std::error_code> publish(const std::filesystem::path& destination) const;

  private:
    StagingFile(std::filesystem::path path, int descriptor);
    std::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes);
    std::expected<void, std::error_code> write_out();
    // Asks the system to start writing each further MiB that reached the file
    // to the disk, without waiting, so that the final flush has little left.
    void start_writeback();

    std::filesystem::path path_;
    int descriptor_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;       // bytes that reached the file
    std::uint64_t written_back_ = 0;  // bytes whose writeback was started
};

}  // namespace kelvanor::worker::transfer
