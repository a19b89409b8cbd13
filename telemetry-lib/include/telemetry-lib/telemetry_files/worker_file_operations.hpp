#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

// Operations on a loaded file that only the analysis worker needs: how much memory the file
// holds (for its budget of retained sources) and a copy extended by computed channels. Each
// reads the file under its read lock for its own reading only.
namespace kelvanor::telemetry {

// What a file's storage takes. The byte counts are the worker's budget estimate: 8 bytes a
// time and a sample identity, 4 a sample revision, 16 a channel cell, 24 a video position;
// an index entry costs 16 in the two ordered indexes (time and distance) and 8 in presence
// sets and the discontinuity list.
struct StorageFootprint {
    std::uint64_t samples = 0;
    std::uint64_t channel_count = 0;
    std::uint64_t used_bytes = 0;
    std::uint64_t reserved_bytes = 0;  // the same over the columns' capacities
    std::uint64_t index_entries = 0;
    std::uint64_t index_bytes = 0;
    friend bool operator==(const StorageFootprint&, const StorageFootprint&) = default;
};

StorageFootprint storage_footprint(const TelemetryFile& file);

// A new file holding the recorded file's content (its columns shared, not copied) and, after
// its channels, the derived ones in order. The given file is not changed. Refused for a file
// still being received, for a derived column that is not one cell a sample, and for a name
// already in use (the derived ones before it included); on a refusal nothing is created.
std::expected<TelemetryFile, std::string> with_derived_channels(
    const TelemetryFile& file, std::vector<TelemetryChannel> derived);

}  // namespace kelvanor::telemetry
