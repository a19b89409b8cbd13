#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "telemetry_files/kln/block_index.hpp"
#include "telemetry_files/kln/payload_source.hpp"

namespace kelvanor::telemetry::kln {

// The payload of a region made of independently compressed blocks, found
// through the block index that files of earlier builds carry after their
// stream or else at the stream's flush points, inflated by worker threads in
// block order a bounded distance ahead of the reader, with the pages of blocks
// the reader has done with moved ahead for blocks still to be inflated (or
// given back), and the compressed pages of inflated blocks given back. Peak
// memory is then the decoded columns plus a window of blocks, not the whole
// payload beside them, and inflating goes on while the reader decodes.
class StreamedPayload final : public PayloadSource {
  public:
    // Nothing when the region has neither an index whose sizes fit it and the
    // limit nor flush points at which its first and last block inflate alone;
    // the caller then inflates the region whole.
    static std::unique_ptr<StreamedPayload> open(std::span<const std::uint8_t> region,
                                                 std::size_t max_output);
    ~StreamedPayload() override;
    StreamedPayload(const StreamedPayload&) = delete;
    StreamedPayload& operator=(const StreamedPayload&) = delete;

    // The whole payload's address range; bytes are valid only once readable
    // and until released.
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

    // Waits until the blocks holding [0, end) are inflated.
    bool make_readable(std::size_t end) override;
    void release_before(std::size_t offset) override;

    // Waits for every block: true when every block inflated as its index or
    // the first block stated, so that the bytes are the whole stream's.
    bool finish() { return make_readable(size_); }

  private:
    StreamedPayload() = default;
    static std::unique_ptr<StreamedPayload> open_indexed(std::span<const std::uint8_t> region,
                                                         BlockIndex index, std::size_t max_output);
    static std::unique_ptr<StreamedPayload> open_at_flush_points(
        std::span<const std::uint8_t> region, std::size_t max_output);
    bool reserve(std::size_t size);
    void start_workers();
    void inflate_blocks();
    bool may_start(std::size_t block) const;
    void release_compressed();
    void recycle(std::size_t from, std::size_t until);

    std::span<const std::uint8_t> stream_;  // the compressed blocks, without the index
    BlockIndex index_;                      // stated by the index, or found at flush points
    std::size_t workers_end_ = 0;           // blocks from here on were inflated on opening
    std::size_t recycle_end_ = 0;           // pages are moved ahead no further
    std::vector<std::size_t> in_at_;
    std::vector<std::size_t> out_at_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t reserved_ = 0;

    // Shared with the workers, under the mutex.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> done_;       // per block: inflated
    std::size_t ready_ = 0;                // blocks inflated without a gap, from the first
    std::size_t next_block_ = 0;           // next block a worker takes
    std::size_t wanted_end_ = 0;           // largest end the reader waits for
    std::size_t released_until_ = 0;       // payload bytes given back, page aligned
    std::size_t recycled_until_ = 0;       // end of the pages moved ahead, page aligned
    std::size_t compressed_released_ = 0;  // compressed bytes given back
    bool failed_ = false;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace kelvanor::telemetry::kln
