#include "telemetry_files/kln/raw_deflate.hpp"

#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "kelvanor-platform/usable_cpus.hpp"

namespace kelvanor::telemetry::kln {

// ---- inflating ----

// A back-reference copies at most 258 bytes and its codes take at least 2 bits (a 1-bit length
// code and a 1-bit distance code), so one input byte yields at most 4 x 258 = 1032 output bytes.
// The 64 bytes on top are slack for the shortest streams. Saturates instead of overflowing.
std::size_t inflate_bound(std::size_t compressed) {
    constexpr std::size_t max_ratio = 1032;
    constexpr std::size_t slack = 64;
    return compressed > (SIZE_MAX - slack) / max_ratio ? SIZE_MAX : compressed * max_ratio + slack;
}

InflatedBytes::InflatedBytes(InflatedBytes&& other) noexcept {
    *this = std::move(other);
}

InflatedBytes& InflatedBytes::operator=(InflatedBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        reserved_ = std::exchange(other.reserved_, 0);
        consumed_ = std::exchange(other.consumed_, 0);
    }
    return *this;
}

InflatedBytes::~InflatedBytes() {
    release();
}

void InflatedBytes::release() {
    if (data_ != nullptr) {
        munmap(data_, reserved_);
        data_ = nullptr;
    }
}

std::expected<InflatedBytes, InflateFailure> inflate_raw(std::span<const std::uint8_t> compressed,
                                                         std::size_t max_output) {
    // The output can never exceed the ratio bound, so reserve no more than that.
    const std::size_t ratio_bound = inflate_bound(compressed.size());
    const std::size_t reserve = std::max<std::size_t>(std::min(ratio_bound, max_output), 1);

    void* memory = mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return std::unexpected(InflateFailure::TooLarge);
    }
    InflatedBytes out;
    out.data_ = static_cast<std::uint8_t*>(memory);
    out.reserved_ = reserve;

    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) {
        return std::unexpected(InflateFailure::TooLarge);
    }
    std::size_t in_used = 0;
    std::size_t out_size = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress_ex(decompressor, compressed.data(), compressed.size(),
                                         out.data_, reserve, &in_used, &out_size);
    libdeflate_free_decompressor(decompressor);
    switch (result) {
        case LIBDEFLATE_SUCCESS:
            out.size_ = out_size;
            out.consumed_ = in_used;
            return out;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            if (reserve < ratio_bound) {
                return std::unexpected(InflateFailure::TooLarge);
            }
            return std::unexpected(InflateFailure::Corrupt);
        default:
            return std::unexpected(InflateFailure::Corrupt);
    }
}

std::optional<InflatedBytes> InflatedBytes::reserve(std::size_t size) {
    void* memory = mmap(nullptr, std::max<std::size_t>(size, 1), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return std::nullopt;
    }
    InflatedBytes out;
    out.data_ = static_cast<std::uint8_t*>(memory);
    out.reserved_ = std::max<std::size_t>(size, 1);
    return out;
}

namespace {

// A final fixed-Huffman block holding only its end code (bits 1, 01, then
// seven zero bits): it ends a stream at a byte boundary.
constexpr std::array<std::uint8_t, 2> final_empty_block = {0x03, 0x00};

}  // namespace

BlockInflater::BlockInflater() : decompressor_(libdeflate_alloc_decompressor()) {}

BlockInflater::~BlockInflater() {
    libdeflate_free_decompressor(decompressor_);
}

bool BlockInflater::inflate_exactly(std::span<const std::uint8_t> in, std::uint8_t* out,
                                    std::size_t out_size, bool last) {
    return inflate(in, out, out_size, last) == out_size;
}

// The whole-buffer decompressor wants a complete stream, so an inner block
// (which ends byte-aligned after a sync flush, with no final block) is
// inflated with a final empty block after it; it must then take every byte of
// both, and a block holding a final block of its own stops short and fails.
std::optional<std::size_t> BlockInflater::inflate(std::span<const std::uint8_t> in,
                                                  std::uint8_t* out, std::size_t room, bool last) {
    if (decompressor_ == nullptr) {
        return std::nullopt;
    }
    std::span<const std::uint8_t> stream = in;
    if (!last) {
        closed_.assign(in.begin(), in.end());
        closed_.insert(closed_.end(), final_empty_block.begin(), final_empty_block.end());
        stream = closed_;
    }
    std::size_t in_used = 0;
    std::size_t out_size = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor_, stream.data(), stream.size(), out, room, &in_used, &out_size);
    if (result != LIBDEFLATE_SUCCESS || in_used != stream.size()) {
        return std::nullopt;
    }
    return out_size;
}

std::optional<BlockOffsets> block_offsets(std::size_t stream_size,
                                          std::span<const std::uint64_t> compressed_sizes,
                                          std::span<const std::uint64_t> uncompressed_sizes,
                                          std::size_t max_output) {
    const std::size_t count = compressed_sizes.size();
    if (count == 0 || uncompressed_sizes.size() != count) {
        return std::nullopt;
    }
    BlockOffsets offsets;
    std::uint64_t in_total = 0;
    std::uint64_t out_total = 0;
    constexpr std::uint64_t block_limit = UINT32_MAX;  // one zlib call per block
    for (std::size_t i = 0; i < count; ++i) {
        // A block never inflates to more than the ratio bound of its own
        // bytes: an index stating more must not size the output.
        if (compressed_sizes[i] > block_limit || uncompressed_sizes[i] > block_limit ||
            uncompressed_sizes[i] > inflate_bound(compressed_sizes[i])) {
            return std::nullopt;
        }
        offsets.in_at.push_back(static_cast<std::size_t>(in_total));
        offsets.out_at.push_back(static_cast<std::size_t>(out_total));
        in_total += compressed_sizes[i];
        out_total += uncompressed_sizes[i];
        if (in_total > stream_size || out_total > max_output) {
            return std::nullopt;
        }
    }
    offsets.in_total = static_cast<std::size_t>(in_total);
    offsets.out_total = static_cast<std::size_t>(out_total);
    return offsets;
}

std::optional<InflatedBytes> inflate_blocks_in_parallel(
    std::span<const std::uint8_t> compressed, std::span<const std::uint64_t> compressed_sizes,
    std::span<const std::uint64_t> uncompressed_sizes, std::size_t max_output) {
    const std::size_t count = compressed_sizes.size();
    const auto offsets =
        block_offsets(compressed.size(), compressed_sizes, uncompressed_sizes, max_output);
    if (!offsets) {
        return std::nullopt;
    }
    const std::vector<std::size_t>& in_at = offsets->in_at;
    const std::vector<std::size_t>& out_at = offsets->out_at;
    const std::size_t in_total = offsets->in_total;
    const std::size_t out_total = offsets->out_total;
    auto out = InflatedBytes::reserve(out_total);
    if (!out) {
        return std::nullopt;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        BlockInflater inflater;
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            const auto in = compressed.subspan(in_at[i], compressed_sizes[i]);
            if (!inflater.inflate_exactly(in, out->data_ + out_at[i], uncompressed_sizes[i],
                                          i + 1 == count)) {
                failed = true;
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(count, platform::usable_cpu_count());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (failed || in_total != compressed.size()) {
        return std::nullopt;
    }
    out->size_ = out_total;
    out->consumed_ = in_total;
    return out;
}

// ---- deflating ----

namespace {

// Compresses one block as a raw DEFLATE fragment: a sync flush for inner
// blocks (byte aligned, not final), a final block for the last one.
void compress_block(z_stream& stream, const std::vector<std::uint8_t>& input,
                    std::vector<std::uint8_t>& output, bool final) {
    deflateReset(&stream);
    output.resize(deflateBound(&stream, input.size()) + 16);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    deflate(&stream, final ? Z_FINISH : Z_SYNC_FLUSH);
    output.resize(output.size() - stream.avail_out);
}

// Turns a complete stream into an inner fragment: clears the final flag of its
// last block and appends an empty stored block, which ends it byte-aligned like
// a sync flush. The last block's header is found by inflating block by block.
bool make_inner_fragment(z_stream& inflater, std::vector<std::uint8_t>& scratch,
                         std::vector<std::uint8_t>& fragment, std::size_t expected_size) {
    if (fragment.empty() || inflateReset(&inflater) != Z_OK) {
        return false;
    }
    scratch.resize(expected_size + 1);
    inflater.next_in = fragment.data();
    inflater.avail_in = static_cast<uInt>(fragment.size());
    inflater.next_out = scratch.data();
    inflater.avail_out = static_cast<uInt>(scratch.size());
    std::uint64_t last_header = 0;
    std::optional<std::uint64_t> end;
    while (true) {
        const int status = inflate(&inflater, Z_BLOCK);
        const std::uint64_t position = std::uint64_t{inflater.total_in} * 8 -
                                       static_cast<std::uint64_t>(inflater.data_type & 63);
        if (status == Z_STREAM_END) {
            const bool whole = end.has_value() && inflater.total_out == expected_size &&
                               inflater.total_in == fragment.size();
            if (!whole) {
                return false;
            }
            const unsigned used = static_cast<unsigned>(*end % 8);
            if (used != 0 && (fragment.back() >> used) != 0) {
                return false;
            }
            fragment[last_header / 8] &= static_cast<std::uint8_t>(~(1u << (last_header % 8)));
            if (used == 0 || used > 5) {
                fragment.push_back(0);  // room for the stored block's header bits
            }
            fragment.insert(fragment.end(), {0x00, 0x00, 0xFF, 0xFF});
            return true;
        }
        if (status != Z_OK || (inflater.avail_in == 0 && !(inflater.data_type & 128))) {
            return false;
        }
        // Stopped between blocks: after the final one the exact end of its last
        // code is known here (inflate drops the padding bits only afterwards).
        if (inflater.data_type & 128) {
            if (inflater.data_type & 64) {
                end = position;
            } else {
                last_header = position;  // the next block's header starts here
            }
        }
    }
}

// Workers compress with libdeflate at its fastest level; zlib serves when
// that fails.
struct BlockCompressor {
    libdeflate_compressor* fast = libdeflate_alloc_compressor(1);
    z_stream deflater{};
    z_stream inflater{};
    std::vector<std::uint8_t> scratch;

    BlockCompressor() {
        // Fastest level, 32 KiB window; the larger hash table is faster at level 1.
        deflateInit2(&deflater, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        inflateInit2(&inflater, -15);
    }
    ~BlockCompressor() {
        libdeflate_free_compressor(fast);
        deflateEnd(&deflater);
        inflateEnd(&inflater);
    }
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    void compress(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output,
                  bool final) {
        if (fast != nullptr && !input.empty()) {
            output.resize(libdeflate_deflate_compress_bound(fast, input.size()) + 8);
            const std::size_t size = libdeflate_deflate_compress(fast, input.data(), input.size(),
                                                                 output.data(), output.size());
            output.resize(size);
            if (size > 0 &&
                (final || make_inner_fragment(inflater, scratch, output, input.size()))) {
                return;
            }
        }
        compress_block(deflater, input, output, final);
    }
};

}  // namespace

ParallelDeflater::ParallelDeflater(ByteSink& sink, unsigned threads, std::size_t block_size)
    : sink_(sink), block_size_(block_size) {
    if (threads == 0) {
        threads = platform::usable_cpu_count();
    }
    // Two blocks per worker keep every worker busy while the oldest is written.
    const std::size_t slots = static_cast<std::size_t>(threads) * 2 + 1;
    for (std::size_t i = 0; i < slots; ++i) {
        blocks_.push_back(std::make_unique<Block>());
    }
    blocks_[0]->input.reserve(block_size_);
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { worker_loop(); });
    }
}

ParallelDeflater::~ParallelDeflater() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void ParallelDeflater::worker_loop() {
    BlockCompressor compressor;
    while (true) {
        Block* block = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                break;
            }
            block = queue_.front();
            queue_.pop_front();
        }
        compressor.compress(block->input, block->output, block->final);
        {
            std::lock_guard lock(mutex_);
            block->done = true;
        }
        work_done_.notify_all();
    }
}

void ParallelDeflater::submit_current(bool final) {
    Block* block = blocks_[current_].get();
    {
        std::lock_guard lock(mutex_);
        block->final = final;
        block->busy = true;
        block->done = false;
        queue_.push_back(block);
    }
    work_ready_.notify_one();
    ++in_flight_;
    current_ = (current_ + 1) % blocks_.size();
}

std::expected<void, std::string> ParallelDeflater::emit_oldest() {
    Block* block = blocks_[oldest_].get();
    {
        std::unique_lock lock(mutex_);
        work_done_.wait(lock, [block] { return block->done; });
    }
    auto written = sink_.write(block->output);
    sizes_.push_back({block->output.size(), block->input.size()});
    block->busy = false;
    block->input.clear();
    --in_flight_;
    oldest_ = (oldest_ + 1) % blocks_.size();
    return written;
}

std::expected<void, std::string> ParallelDeflater::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        Block* block = blocks_[current_].get();
        if (block->busy) {
            if (auto emitted = emit_oldest(); !emitted) {
                return emitted;
            }
            continue;
        }
        if (block->input.capacity() < block_size_) {
            block->input.reserve(block_size_);
        }
        const std::size_t room = block_size_ - block->input.size();
        const std::size_t take = std::min(room, bytes.size());
        block->input.insert(block->input.end(), bytes.begin(), bytes.begin() + take);
        bytes = bytes.subspan(take);
        if (block->input.size() == block_size_) {
            submit_current(false);
        }
    }
    return {};
}

std::expected<void, std::string> ParallelDeflater::finish() {
    if (finished_) {
        return {};
    }
    finished_ = true;
    while (blocks_[current_]->busy) {
        if (auto emitted = emit_oldest(); !emitted) {
            return emitted;
        }
    }
    submit_current(true);
    while (in_flight_ > 0) {
        // After a failed write the destructor waits for the blocks still queued.
        if (auto emitted = emit_oldest(); !emitted) {
            return emitted;
        }
    }
    return {};
}

}  // namespace kelvanor::telemetry::kln
