#include "hashed_staging.hpp"

#include <algorithm>

namespace kelvanor::worker::transfer {
namespace {

constexpr std::size_t piece_bytes = 65'536;

}  // namespace

HashedStaging::HashedStaging(StagingFile file)
    : file_(std::move(file)), hash_(std::make_unique<telemetry::ThreadedSha256>()) {
    blocks_[0].reserve(block_bytes);
}

std::expected<HashedStaging, std::error_code> HashedStaging::create(std::filesystem::path path) {
    auto file = StagingFile::create(std::move(path));
    if (!file) {
        return std::unexpected(file.error());
    }
    return HashedStaging(std::move(*file));
}

std::expected<void, std::error_code> HashedStaging::hand_over_block() {
    const std::vector<std::uint8_t>& block = blocks_[current_];
    if (block.empty()) {
        return {};
    }
    hash_->update(block);
    handed_through_[current_] = hash_->handed_over();
    for (std::size_t at = 0; at < block.size(); at += piece_bytes) {
        const auto piece = std::span(block).subspan(at, std::min(piece_bytes, block.size() - at));
        if (auto written = file_.write(piece); !written) {
            return written;
        }
    }
    file_.start_writeback();
    current_ = (current_ + 1) % block_count;
    // The next block is filled again only once the hash has read it.
    hash_->wait_for(handed_through_[current_]);
    blocks_[current_].clear();
    blocks_[current_].reserve(block_bytes);
    return {};
}

std::expected<void, std::error_code> HashedStaging::append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        std::vector<std::uint8_t>& block = blocks_[current_];
        const std::size_t take = std::min(bytes.size(), block_bytes - block.size());
        block.insert(block.end(), bytes.begin(), bytes.begin() + take);
        bytes = bytes.subspan(take);
        size_ += take;
        if (block.size() == block_bytes) {
            if (auto handed = hand_over_block(); !handed) {
                return handed;
            }
        }
    }
    return {};
}

std::expected<void, std::error_code> HashedStaging::finish() {
    return hand_over_block();
}

std::string HashedStaging::digest_hex() {
    return telemetry::to_hex(hash_->digest());
}

}  // namespace kelvanor::worker::transfer
