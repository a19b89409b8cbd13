#pragma once

#include <cstdint>

#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// A state holding the samples [from, to) of `source` in new columns: the
// descriptive parts are shared, the discontinuities and the input boundary
// re-based to `from`. The range must lie within the sample count.
TelemetryFileState copy_storage_range(const TelemetryFileState& source, std::uint64_t from,
                                      std::uint64_t to);

// Appends the samples of `source` (a state with the same channels) to `target`.
void append_storage_content(TelemetryFileState& target, const TelemetryFileState& source);

// A consistent capture of a sample range of a growing file: the mutable tail
// (from the sealed count on) is copied at once, under one read lock; the
// sealed part, which never changes again, is read from the live storage only
// when the snapshot is made into a file, 128 samples per read lock.
class LiveSnapshot {
  public:
    static LiveSnapshot take(const StorageHandle& storage, std::uint64_t sealed_count,
                             std::uint64_t range_start, std::uint64_t range_end);

    std::uint64_t base() const { return base_; }
    std::uint64_t tail_start() const { return tail_start_; }
    std::uint64_t end() const { return tail_start_ + content_.sample_count(); }

    // A new file holding samples base .. end, in a storage of its own.
    TelemetryFile into_telemetry_file() &&;

  private:
    LiveSnapshot(TelemetryFileState content, StorageHandle storage)
        : content_(std::move(content)), storage_(std::move(storage)) {}

    TelemetryFileState content_;
    std::optional<std::uint64_t> marker_;
    StorageHandle storage_;
    std::uint64_t base_ = 0;
    std::uint64_t tail_start_ = 0;
};

}  // namespace kelvanor::telemetry
