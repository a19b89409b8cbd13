#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "telemetry_files/kln/block_index.hpp"
#include "telemetry_files/kln/payload_source.hpp"

namespace kelvanor::telemetry::kln {

// The payload of a written region whose block index describes it, inflated a
// few blocks at a time as the reader reaches them (the blocks of one step side
// by side), with the pages of blocks the reader has done with given back, and
// the compressed pages of inflated blocks too. Peak memory is then the decoded
// columns plus a window of blocks, not the whole payload beside them.
class StreamedPayload final : public PayloadSource {
  public:
    // Nothing when the region has no index, or one whose sizes do not fit it
    // or the limit; the caller then inflates the region whole.
    static std::unique_ptr<StreamedPayload> open(std::span<const std::uint8_t> region,
                                                 std::size_t max_output);
    ~StreamedPayload() override;
    StreamedPayload(const StreamedPayload&) = delete;
    StreamedPayload& operator=(const StreamedPayload&) = delete;

    // The whole payload's address range; bytes are valid only once readable
    // and until released.
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

    bool make_readable(std::size_t end) override;
    void release_before(std::size_t offset) override;

    // Inflates every block not yet reached: true when the whole stream
    // matched its index, as a region inflated whole must.
    bool finish() { return make_readable(size_); }

  private:
    StreamedPayload() = default;
    void inflate_next_blocks(std::size_t end);
    void release_compressed(std::size_t blocks);

    std::span<const std::uint8_t> stream_;  // the compressed blocks, without the index
    BlockIndex index_;
    std::vector<std::size_t> in_at_;
    std::vector<std::size_t> out_at_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t reserved_ = 0;
    std::size_t inflated_ = 0;             // blocks inflated so far, from the first
    std::size_t released_until_ = 0;       // payload bytes given back, page aligned
    std::size_t compressed_released_ = 0;  // compressed bytes given back
    bool failed_ = false;
};

}  // namespace kelvanor::telemetry::kln
