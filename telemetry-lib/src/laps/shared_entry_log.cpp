#include "telemetry-lib/laps/shared_entry_log.hpp"

#include <algorithm>

namespace kelvanor::telemetry {

void SharedEntryLog::push_back(MapEntry entry) {
    const std::size_t slot = size_ % kChunkSize;
    if (slot == 0) {
        // A fresh chunk: drop any shared chunk past our own end first.
        chunks_.resize(size_ / kChunkSize);
        auto chunk = std::make_shared<Chunk>();
        chunk->claimed.store(1, std::memory_order_relaxed);
        chunk->entries[0] = entry;
        chunks_.push_back(std::move(chunk));
        ++size_;
        return;
    }
    auto& chunk = chunks_.back();
    if (chunk.use_count() == 1) {
        // No copy shares this chunk (one could only be made from this very
        // object), so the slot is ours without a compare-and-swap.
        chunk->claimed.store(slot + 1, std::memory_order_relaxed);
        chunk->entries[slot] = entry;
        ++size_;
        return;
    }
    std::size_t expected = slot;
    if (!chunk->claimed.compare_exchange_strong(expected, slot + 1)) {
        // Another copy already wrote past our end in this chunk: take our own.
        auto own = std::make_shared<Chunk>();
        std::copy(chunk->entries, chunk->entries + slot, own->entries);
        own->claimed.store(slot + 1, std::memory_order_relaxed);
        chunk = std::move(own);
    }
    chunk->entries[slot] = entry;
    ++size_;
}

std::size_t SharedEntryLog::entries_in_chunk(std::size_t chunk) const {
    return std::min(kChunkSize, size_ - chunk * kChunkSize);
}

// The entries are sorted by key: the chunk is found by its last entry, then the entry inside the
// chunk's own array, rather than entry by entry through the chunk table.
template <class Before>
std::size_t SharedEntryLog::partition_point(Before before) const {
    const std::size_t chunks = (size_ + kChunkSize - 1) / kChunkSize;
    std::size_t lo = 0;
    std::size_t hi = chunks;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(chunks_[mid]->entries[entries_in_chunk(mid) - 1].key)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == chunks) {
        return size_;
    }
    const MapEntry* first = chunks_[lo]->entries;
    const MapEntry* found = std::partition_point(first, first + entries_in_chunk(lo),
                                                 [&](const MapEntry& e) { return before(e.key); });
    return lo * kChunkSize + static_cast<std::size_t>(found - first);
}

std::size_t SharedEntryLog::lower_bound(double key) const {
    return partition_point([key](double k) { return k < key; });
}

std::size_t SharedEntryLog::upper_bound(double key) const {
    return partition_point([key](double k) { return k <= key; });
}

}  // namespace kelvanor::telemetry
