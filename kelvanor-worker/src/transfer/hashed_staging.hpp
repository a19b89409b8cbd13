#pragma once

// A staging file that hashes what is written into it on a thread of its own,
// so that a download's SHA-256 costs no time beside the network and the disk.
// Received bytes are copied into a few blocks of our own (the receive buffer
// is reused as soon as it is handed over), hashed there and written to the
// file in pieces of at most 64 KiB; a block is filled again only once its
// bytes are hashed.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "staging_file.hpp"
#include "telemetry-lib/util/threaded_sha256.hpp"

namespace kelvanor::worker::transfer {

class HashedStaging {
  public:
    static std::expected<HashedStaging, std::error_code> create(std::filesystem::path path);
    // Only before anything is appended: the hash holds on to appended blocks.
    HashedStaging(HashedStaging&&) = default;

    std::expected<void, std::error_code> append(std::span<const std::uint8_t> bytes);
    // Hands the last block over and writes it; then the digest and the flush may follow.
    std::expected<void, std::error_code> finish();
    // Lower-case hexadecimal SHA-256 of every byte appended.
    std::string digest_hex();
    std::uint64_t size() const { return size_; }
    StagingFile& file() { return file_; }

  private:
    static constexpr std::size_t block_count = 4;
    static constexpr std::size_t block_bytes = 1 << 20;

    explicit HashedStaging(StagingFile file);
    std::expected<void, std::error_code> hand_over_block();

    StagingFile file_;
    // The blocks outlive the hash, whose thread may still be reading one.
    std::array<std::vector<std::uint8_t>, block_count> blocks_{};
    std::unique_ptr<telemetry::ThreadedSha256> hash_;
    std::array<std::uint64_t, block_count> handed_through_{};  // bytes handed over with each block
    std::size_t current_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace kelvanor::worker::transfer
