/*
 * Feeds each piece to the file first and to the hash second, so size and digest cover only pieces
 * the file accepted. When an append fails, the earlier pieces of that call stay written and
 * counted.
 */
#include "hashed_staging.hpp"

#include <algorithm>

namespace kelvanor::worker::transfer {
namespace {

constexpr std::size_t piece_bytes = 65'536;

}  // namespace

HashedStaging::HashedStaging(StagingFile file)
    : file_(std::move(file)), hash_(std::make_unique<telemetry::Sha256>()) {}

std::expected<HashedStaging, std::error_code> HashedStaging::create(std::filesystem::path path) {
    auto file = StagingFile::create(std::move(path));
    if (!file) {
        return std::unexpected(file.error());
    }
    return HashedStaging(std::move(*file));
}

std::expected<void, std::error_code> HashedStaging::append(std::span<const std::uint8_t> bytes) {
    // 150,000 bytes go through as 65,536, 65,536 and 18,928. An empty span succeeds without a
    // write.
    while (!bytes.empty()) {
        const auto piece = bytes.first(std::min(bytes.size(), piece_bytes));
        if (auto written = file_.write(piece); !written) {
            return written;
        }
        hash_->update(piece);
        size_ += piece.size();
        bytes = bytes.subspan(piece.size());
    }
    return {};
}

std::string HashedStaging::digest_hex() const {
    return telemetry::to_hex(hash_->digest());
}

}  // namespace kelvanor::worker::transfer
