#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry {

// A run of consecutive samples: one entry per row in every list but `gaps`,
// which holds the segment starts inside [start_row, start_row + rows).
struct RecordedRows {
    std::uint64_t start_row = 0;
    std::vector<double> timestamps;
    std::vector<std::uint64_t> sample_ids;
    std::vector<std::uint32_t> sample_revisions;
    std::vector<ChannelValues> columns;  // in the order of the stream's channels
    std::vector<std::uint64_t> gaps;
    std::optional<std::vector<std::optional<double>>> video;

    friend bool operator==(const RecordedRows&, const RecordedRows&) = default;
};

struct RecordedEvents {
    std::vector<TelemetryEvent> events;

    friend bool operator==(const RecordedEvents&, const RecordedEvents&) = default;
};

struct RecordedEnd {
    friend bool operator==(const RecordedEnd&, const RecordedEnd&) = default;
};

// One chunk of a recorded publication; the variant index is its tag byte.
using RecordedChunk = std::variant<RecordedRows, RecordedEvents, RecordedEnd>;

// Decodes one whole chunk with the 1 MiB claims budget. Besides the decoder's
// texts it refuses, before reading their elements, more rows than a chunk may
// carry or more values than 4096 ("Invalid recorded row dimensions."), more
// than 8 events ("Invalid recorded event count."), and bytes after the chunk
// ("Trailing recorded chunk bytes.").
std::expected<RecordedChunk, std::string> read_recorded_chunk(std::span<const std::uint8_t> bytes);

}  // namespace kelvanor::telemetry
