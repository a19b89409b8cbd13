#pragma once

// A staging file that hashes what is written into it in the same pass, so the
// file is never read back. Each received piece of at most 64 KiB goes through
// the file's 64 KiB write buffer and into the SHA-256 before the next piece is
// taken: nothing beyond that buffer is held, and a write the disk refuses is
// reported at the piece that met it, before anything later is received.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "staging_file.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::worker::transfer {

class HashedStaging {
  public:
    static std::expected<HashedStaging, std::error_code> create(std::filesystem::path path);

    std::expected<void, std::error_code> append(std::span<const std::uint8_t> bytes);
    // Lower-case hexadecimal SHA-256 of every byte appended.
    std::string digest_hex() const;
    std::uint64_t size() const { return size_; }
    StagingFile& file() { return file_; }

  private:
    explicit HashedStaging(StagingFile file);

    StagingFile file_;
    std::unique_ptr<telemetry::Sha256> hash_;
    std::uint64_t size_ = 0;
};

}  // namespace kelvanor::worker::transfer
