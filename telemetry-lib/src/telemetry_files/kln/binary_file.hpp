#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace kelvanor::telemetry::kln {

// The message of a read that ended before the bytes it needed.
inline constexpr const char* unexpected_end_message = "failed to fill whole buffer";

// An input/output failure: the operating system's message, or one of ours.
struct IoFailure {
    std::string message;
};

// A file opened for reading at explicit offsets.
class BinaryFile {
  public:
    static std::expected<BinaryFile, IoFailure> open(const std::filesystem::path& path);
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&&) = delete;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    ~BinaryFile();

    std::expected<std::uint64_t, IoFailure> length() const;
    // Reads up to bytes.size() bytes at offset; returns how many were read
    // (fewer only at the end of the file).
    std::expected<std::size_t, IoFailure> read_at(std::uint64_t offset,
                                                  std::span<std::uint8_t> bytes) const;
    // Reads exactly bytes.size() bytes or fails with "failed to fill whole buffer".
    std::expected<void, IoFailure> read_exact_at(std::uint64_t offset,
                                                 std::span<std::uint8_t> bytes) const;
    int descriptor() const { return fd_; }

  private:
    explicit BinaryFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

IoFailure last_os_failure();

}  // namespace kelvanor::telemetry::kln
