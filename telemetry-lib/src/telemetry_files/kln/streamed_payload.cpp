#include "telemetry_files/kln/streamed_payload.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "kelvanor-platform/usable_cpus.hpp"

#include "telemetry_files/kln/flush_segments.hpp"
#include "telemetry_files/kln/raw_deflate.hpp"

namespace kelvanor::telemetry::kln {
namespace {

// Workers inflate at most this many payload bytes beyond what the reader has
// given back (more only when the reader itself waits for them): the window
// that peak memory holds beside the decoded columns.
constexpr std::size_t lookahead_bytes = std::size_t{96} << 20;

// The size of the system's large pages, which the window asks for.
constexpr std::size_t large_page = std::size_t{2} << 20;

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
    if (auto index = find_block_index(region)) {
        return open_indexed(region, std::move(*index), max_output);
    }
    return open_at_flush_points(region, max_output);
}

std::unique_ptr<StreamedPayload> StreamedPayload::open_indexed(std::span<const std::uint8_t> region,
                                                               BlockIndex index,
                                                               std::size_t max_output) {
    auto offsets =
        block_offsets(index.stream_size, index.compressed, index.uncompressed, max_output);
    // Every byte of the stream belongs to a block, as when it is inflated whole.
    if (!offsets || offsets->in_total != index.stream_size) {
        return nullptr;
    }
    std::unique_ptr<StreamedPayload> payload(new StreamedPayload());
    if (!payload->reserve(offsets->out_total)) {
        return nullptr;
    }
    payload->size_ = offsets->out_total;
    payload->in_at_ = std::move(offsets->in_at);
    payload->out_at_ = std::move(offsets->out_at);
    payload->stream_ = region.first(index.stream_size);
    payload->index_ = std::move(index);
    payload->done_.assign(payload->out_at_.size(), 0);
    payload->workers_end_ = payload->out_at_.size();
    payload->start_workers();
    return payload;
}

// The writer's blocks all inflate to the same size but the last. The first
// and the last segment are inflated here, which gives that size and the
// payload's; the workers inflate the others, each of which must give that
// size too.
std::unique_ptr<StreamedPayload> StreamedPayload::open_at_flush_points(
    std::span<const std::uint8_t> region, std::size_t max_output) {
    const std::vector<std::size_t> cuts = flush_point_candidates(region);
    if (cuts.empty()) {
        return nullptr;
    }
    std::unique_ptr<StreamedPayload> payload(new StreamedPayload());
    const std::size_t room = std::min(inflate_bound(region.size()), max_output);
    if (!payload->reserve(room)) {
        return nullptr;
    }
    const std::size_t count = cuts.size() + 1;
    BlockInflater inflater;
    const auto block = inflater.inflate(region.first(cuts[0]), payload->data_, room, false);
    if (!block || *block == 0 || *block > room / (count - 1)) {
        return nullptr;
    }
    const std::size_t last_at = *block * (count - 1);
    const auto last = inflater.inflate(region.subspan(cuts.back()), payload->data_ + last_at,
                                       room - last_at, true);
    if (!last) {
        return nullptr;
    }
    payload->size_ = last_at + *last;
    payload->stream_ = region;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t in_at = i == 0 ? 0 : cuts[i - 1];
        const std::size_t in_end = i + 1 == count ? region.size() : cuts[i];
        payload->in_at_.push_back(in_at);
        payload->out_at_.push_back(*block * i);
        payload->index_.compressed.push_back(in_end - in_at);
        payload->index_.uncompressed.push_back(i + 1 == count ? *last : *block);
    }
    payload->done_.assign(count, 0);
    payload->done_[0] = 1;
    payload->done_[count - 1] = 1;
    payload->ready_ = count == 2 ? 2 : 1;
    payload->next_block_ = 1;
    payload->workers_end_ = count - 1;
    // Pages moved ahead must not land on the last block.
    payload->recycle_end_ = last_at;
    payload->start_workers();
    return payload;
}

// Reserves the payload's address range.
bool StreamedPayload::reserve(std::size_t size) {
    reserved_ = std::max<std::size_t>(size, 1);
    void* memory = ::mmap(nullptr, reserved_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    // Large pages, where the system has them to spare: the window moves
    // through as many fresh bytes as the decoded columns take, and faulting
    // them in page by page costs as much as faulting in the columns.
    // Advice only: without it the pages are merely small.
    (void)::madvise(memory, reserved_, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(memory);
    recycle_end_ = (reserved_ + page_size() - 1) / page_size() * page_size();
    return true;
}

StreamedPayload::~StreamedPayload() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    if (data_ != nullptr) {
        ::munmap(data_, reserved_);
    }
}

// Half the cores inflate: the reader decodes batches on all of them at the
// same time, and both mostly wait for fresh pages.
void StreamedPayload::start_workers() {
    const std::size_t threads = std::max<std::size_t>(
        1, std::min<std::size_t>(workers_end_ - next_block_, platform::usable_cpu_count() / 2));
    for (std::size_t t = 0; t < threads; ++t) {
        workers_.emplace_back([this] { inflate_blocks(); });
    }
}

// A block may be inflated once it lies within the window ahead of what the
// reader gave back, or the reader waits for it.
bool StreamedPayload::may_start(std::size_t block) const {
    return out_at_[block] < std::max(released_until_ + lookahead_bytes, wanted_end_);
}

void StreamedPayload::inflate_blocks() {
    const std::size_t count = out_at_.size();
    BlockInflater inflater;
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] {
            return stopping_ || failed_ || next_block_ >= workers_end_ || may_start(next_block_);
        });
        if (stopping_ || failed_ || next_block_ >= workers_end_) {
            return;
        }
        const std::size_t b = next_block_++;
        lock.unlock();
        const auto in = stream_.subspan(in_at_[b], index_.compressed[b]);
        const std::size_t size = index_.uncompressed[b];
        const bool last = b + 1 == count;
        const bool ok = inflater.inflate_exactly(in, data_ + out_at_[b], size, last);
        lock.lock();
        failed_ = failed_ || !ok;
        done_[b] = 1;
        while (ready_ < count && done_[ready_]) {
            ++ready_;
        }
        changed_.notify_all();
    }
}

bool StreamedPayload::make_readable(std::size_t end) {
    if (end > size_) {
        return false;
    }
    std::unique_lock lock(mutex_);
    if (end > wanted_end_) {
        wanted_end_ = end;
        changed_.notify_all();
    }
    changed_.wait(lock,
                  [&] { return failed_ || ready_ == out_at_.size() || out_at_[ready_] >= end; });
    return !failed_;
}

// Called under the mutex, for payload bytes the reader is done with: their
// pages are moved beyond the start of every block not yet taken, where no
// worker writes until it takes one, and beyond the pages moved before, so
// that inflating finds them there instead of fresh pages (each costs the
// system microseconds to clear and supply, and the window passes through as
// many bytes as the columns hold). Given back where nothing is left ahead to
// move them to, or the system does not move them.
void StreamedPayload::recycle(std::size_t from, std::size_t until) {
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    const std::size_t start = next_block_ < out_at_.size() ? out_at_[next_block_] : size_;
    const std::size_t aligned_start =
        ((base + start + large_page - 1) / large_page * large_page) - base;
    const std::size_t target = std::max(aligned_start, recycled_until_);
    const std::size_t length = until - from;
    if (target >= size_ || target + length > recycle_end_ ||
        ::mremap(data_ + from, length, length, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                 data_ + target) == MAP_FAILED) {
        give_back(data_ + from, data_ + until);
        return;
    }
    recycled_until_ = target + length;
}

// Called under the mutex: the compressed bytes of the blocks inflated without
// a gap are not needed again.
void StreamedPayload::release_compressed() {
    const std::size_t end = ready_ < in_at_.size() ? in_at_[ready_] : stream_.size();
    if (end > compressed_released_) {
        give_back(stream_.data() + compressed_released_, stream_.data() + end);
        compressed_released_ = end;
    }
}

void StreamedPayload::release_before(std::size_t offset) {
    std::lock_guard lock(mutex_);
    // Only bytes that were inflated are given back, in whole large pages (a
    // part of one would be split off and freed only later); the large page
    // that holds `offset` stays.
    const std::size_t inflated_end = ready_ < out_at_.size() ? out_at_[ready_] : size_;
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t end = (base + std::min(offset, inflated_end)) / large_page * large_page;
    const std::size_t until = end > base ? end - base : 0;
    if (until > released_until_) {
        recycle(released_until_, until);
        released_until_ = until;
        changed_.notify_all();
    }
    // Given back in the same few large steps: each one interrupts every
    // core that runs a thread of this process.
    release_compressed();
}

}  // namespace kelvanor::telemetry::kln
