#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace kelvanor::telemetry {

// One (key, value) pair of a lap projection map.
struct MapEntry {
    double key = 0.0;
    double value = 0.0;
};

// An append-only list of map entries whose copies share their storage.
//
// Entries live in fixed chunks that are never reallocated. A copy shares the
// chunks it already sees; whichever copy appends first to a shared chunk claims
// the next slot in place, any other copy appending there gets its own chunk.
// So copies are cheap, grow independently and may be read from other threads.
class SharedEntryLog {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const MapEntry& operator[](std::size_t i) const {
        return chunks_[i / kChunkSize]->entries[i % kChunkSize];
    }
    const MapEntry& back() const { return (*this)[size_ - 1]; }
    void push_back(MapEntry entry);

    // Index of the first entry whose key is not below `key` (size() when none).
    std::size_t lower_bound(double key) const;
    // Index of the first entry whose key is above `key` (size() when none).
    std::size_t upper_bound(double key) const;

  private:
    static constexpr std::size_t kChunkSize = 256;
    // How many of this log's entries chunk `chunk` holds: all but the last are full.
    std::size_t entries_in_chunk(std::size_t chunk) const;
    // The first index whose key `before` is false for (size() when none).
    template <class Before>
    std::size_t partition_point(Before before) const;
    struct Chunk {
        std::atomic<std::size_t> claimed{0};
        MapEntry entries[kChunkSize];
    };
    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace kelvanor::telemetry
