#include "telemetry_files/kln/streamed_payload.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "util/run_parallel.hpp"

namespace kelvanor::telemetry::kln {
namespace {

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Gives back the pages of a mapping from the one holding `from` up to the one
// holding `to` (that one kept); every byte before `to` is done with.
void give_back(const std::uint8_t* from, const std::uint8_t* to) {
    const std::size_t page = page_size();
    const auto first = reinterpret_cast<std::uintptr_t>(from) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (last > first) {
        // Advice only: pages that stay are merely kept longer.
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

}  // namespace

std::unique_ptr<StreamedPayload> StreamedPayload::open(std::span<const std::uint8_t> region,
                                                       std::size_t max_output) {
    auto index = find_block_index(region);
    if (!index) {
        return nullptr;
    }
    std::unique_ptr<StreamedPayload> payload(new StreamedPayload());
    const std::size_t count = index->compressed.size();
    std::uint64_t in_total = 0;
    std::uint64_t out_total = 0;
    constexpr std::uint64_t block_limit = UINT32_MAX;  // one zlib call per block
    for (std::size_t i = 0; i < count; ++i) {
        if (index->compressed[i] > block_limit || index->uncompressed[i] > block_limit) {
            return nullptr;
        }
        payload->in_at_.push_back(static_cast<std::size_t>(in_total));
        payload->out_at_.push_back(static_cast<std::size_t>(out_total));
        in_total += index->compressed[i];
        out_total += index->uncompressed[i];
        if (in_total > index->stream_size || out_total > max_output) {
            return nullptr;
        }
    }
    if (in_total != index->stream_size) {
        return nullptr;
    }
    payload->reserved_ = std::max<std::size_t>(static_cast<std::size_t>(out_total), 1);
    void* memory = ::mmap(nullptr, payload->reserved_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    payload->data_ = static_cast<std::uint8_t*>(memory);
    payload->size_ = static_cast<std::size_t>(out_total);
    payload->stream_ = region.first(index->stream_size);
    payload->index_ = std::move(*index);
    return payload;
}

StreamedPayload::~StreamedPayload() {
    if (data_ != nullptr) {
        ::munmap(data_, reserved_);
    }
}

bool StreamedPayload::make_readable(std::size_t end) {
    while (!failed_ && inflated_ < out_at_.size() && out_at_[inflated_] < end) {
        inflate_next_blocks(end);
    }
    return !failed_ && end <= size_;
}

// Inflates the blocks up to the one holding byte end - 1, and at least one
// block per core, side by side.
void StreamedPayload::inflate_next_blocks(std::size_t end) {
    const std::size_t count = out_at_.size();
    std::size_t last = inflated_;
    while (last + 1 < count && out_at_[last + 1] < end) {
        ++last;
    }
    const std::size_t until =
        std::min(count, std::max(last + 1, inflated_ + parallel_worker_count(count)));
    std::atomic<bool> failed{false};
    const std::size_t first = inflated_;
    run_parallel(until - first, [&](std::size_t k) {
        const std::size_t b = first + k;
        const auto in = stream_.subspan(in_at_[b], index_.compressed[b]);
        if (!inflate_block_exactly(in, data_ + out_at_[b], index_.uncompressed[b],
                                   b + 1 == count)) {
            failed = true;
        }
    });
    failed_ = failed;
    inflated_ = until;
    release_compressed(until);
}

void StreamedPayload::release_compressed(std::size_t blocks) {
    const std::size_t end =
        blocks < in_at_.size() ? in_at_[blocks] : static_cast<std::size_t>(stream_.size());
    give_back(stream_.data() + compressed_released_, stream_.data() + end);
    compressed_released_ = end;
}

void StreamedPayload::release_before(std::size_t offset) {
    // Only bytes that were inflated are given back; the page that holds
    // `offset` stays.
    const std::size_t inflated_end = inflated_ < out_at_.size() ? out_at_[inflated_] : size_;
    const std::size_t until = std::min(offset, inflated_end) / page_size() * page_size();
    if (until > released_until_) {
        give_back(data_ + released_until_, data_ + until);
        released_until_ = until;
    }
}

}  // namespace kelvanor::telemetry::kln
