#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "telemetry_files/kln/byte_sink.hpp"

struct libdeflate_decompressor;

namespace kelvanor::telemetry::kln {

enum class InflateFailure {
    Corrupt,   // not a valid raw DEFLATE stream (or it ends early)
    TooLarge,  // inflates to more than the caller allows
};

// The most `compressed` bytes of raw DEFLATE can inflate to.
std::size_t inflate_bound(std::size_t compressed);

class InflatedBytes;
std::expected<InflatedBytes, InflateFailure> inflate_raw(std::span<const std::uint8_t> compressed,
                                                         std::size_t max_output);

std::optional<InflatedBytes> inflate_blocks_in_parallel(
    std::span<const std::uint8_t> compressed, std::span<const std::uint64_t> compressed_sizes,
    std::span<const std::uint64_t> uncompressed_sizes, std::size_t max_output);

// Inflated bytes held in a reserved address range whose pages are committed only
// as the decompressor writes them, so the reservation can be generous.
class InflatedBytes {
  public:
    InflatedBytes() = default;
    InflatedBytes(InflatedBytes&& other) noexcept;
    InflatedBytes& operator=(InflatedBytes&& other) noexcept;
    InflatedBytes(const InflatedBytes&) = delete;
    InflatedBytes& operator=(const InflatedBytes&) = delete;
    ~InflatedBytes();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    // Compressed bytes the stream took; anything after it is not part of it.
    std::size_t consumed() const { return consumed_; }

  private:
    friend std::expected<InflatedBytes, InflateFailure> inflate_raw(std::span<const std::uint8_t>,
                                                                    std::size_t);
    friend std::optional<InflatedBytes> inflate_blocks_in_parallel(std::span<const std::uint8_t>,
                                                                   std::span<const std::uint64_t>,
                                                                   std::span<const std::uint64_t>,
                                                                   std::size_t);
    static std::optional<InflatedBytes> reserve(std::size_t size);
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t reserved_ = 0;
    std::size_t consumed_ = 0;
};

// Inflates one whole raw DEFLATE stream (no zlib or gzip framing). Bytes after
// the end of the stream are ignored. At most max_output bytes are produced.
std::expected<InflatedBytes, InflateFailure> inflate_raw(std::span<const std::uint8_t> compressed,
                                                         std::size_t max_output);

// Inflates a stream made of independently compressed blocks on several
// threads, given each block's compressed and uncompressed size. Nothing when
// the sizes do not describe the stream exactly (each block must inflate on its
// own to exactly its size, only the last one ending the stream); the caller
// then inflates the stream as a whole.
std::optional<InflatedBytes> inflate_blocks_in_parallel(
    std::span<const std::uint8_t> compressed, std::span<const std::uint64_t> compressed_sizes,
    std::span<const std::uint64_t> uncompressed_sizes, std::size_t max_output);

// Where each block of a stream of independently compressed blocks begins, in
// the stream and in its output, and the totals.
struct BlockOffsets {
    std::vector<std::size_t> in_at;
    std::vector<std::size_t> out_at;
    std::size_t in_total = 0;
    std::size_t out_total = 0;
};

// The offsets of blocks of the given sizes; nothing without blocks, when the
// size lists differ in length, a block is too large for one inflate call or
// states more output than its bytes can inflate to, the blocks run past the
// stream's `stream_size` bytes or the output past max_output.
std::optional<BlockOffsets> block_offsets(std::size_t stream_size,
                                          std::span<const std::uint64_t> compressed_sizes,
                                          std::span<const std::uint64_t> uncompressed_sizes,
                                          std::size_t max_output);

// Inflates blocks of a stream written by ParallelDeflater, each from a fresh
// state into exactly out_size bytes at out: true only when the block takes all
// of `in`, fills the output exactly and ends the stream only when it is the
// last. One per thread: it keeps its decompressor and scratch space.
class BlockInflater {
  public:
    BlockInflater();
    ~BlockInflater();
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    bool inflate_exactly(std::span<const std::uint8_t> in, std::uint8_t* out, std::size_t out_size,
                         bool last);
    // The same into at most `room` bytes: the number it inflated to, or
    // nothing where the block fails.
    std::optional<std::size_t> inflate(std::span<const std::uint8_t> in, std::uint8_t* out,
                                       std::size_t room, bool last);

  private:
    libdeflate_decompressor* decompressor_;
    std::vector<std::uint8_t> closed_;  // an inner block with a final empty block after it
};

// Compresses one raw DEFLATE stream at the fastest level into a sink. The input
// is cut into blocks that worker threads compress independently; every block but
// the last ends with a sync flush (byte-aligned, not final), so the concatenated
// output is one conforming stream.
class ParallelDeflater {
  public:
    // threads 0 picks the machine's hardware concurrency.
    explicit ParallelDeflater(ByteSink& sink, unsigned threads = 0,
                              std::size_t block_size = 1u << 21);
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
    // Ends the stream and hands every remaining block to the sink.
    std::expected<void, std::string> finish();

    // Compressed and uncompressed size of every block written, in order.
    struct BlockSizes {
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
    };
    const std::vector<BlockSizes>& block_sizes() const { return sizes_; }

  private:
    struct Block {
        std::vector<std::uint8_t> input;
        std::vector<std::uint8_t> output;
        bool final = false;
        bool busy = false;  // submitted and not yet written out
        bool done = false;  // compressed
    };

    void worker_loop();
    void submit_current(bool final);
    std::expected<void, std::string> emit_oldest();

    ByteSink& sink_;
    std::size_t block_size_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t current_ = 0;  // block being filled
    std::size_t oldest_ = 0;   // next block to write out
    std::size_t in_flight_ = 0;
    bool finished_ = false;
    std::vector<BlockSizes> sizes_;

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    std::deque<Block*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace kelvanor::telemetry::kln
