#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

inline constexpr std::uint64_t kEventRangeCandidateLimit = 16384;
inline constexpr std::size_t kEventRangeChunkLimit = 1048576;
inline constexpr std::uint64_t kEventRangeByteLimit = 16777216;
inline constexpr std::size_t kEventRangeBatch = 8;

// The refusal of a file that is not a completed recording; callers that
// answer with their own wording recognise it by this text.
inline constexpr const char* kEventProjectionNeedsCompletedStorage =
    "Event projections require immutable completed storage.";

// Streams the events of a completed file that overlap a time range as chunks
// "KLN_EVT1" + message: a header (range and count), batches of up to 8
// events, then an end mark.
class EventRangeProjection {
  public:
    // Refuses an unordered or non-finite range, then a file still recording.
    static std::expected<EventRangeProjection, std::string> create(const TelemetryFile& file,
                                                                   double start, double end);

    // The next chunk; nothing once the end mark was produced.
    std::expected<std::optional<std::vector<std::uint8_t>>, std::string> next_chunk();

  private:
    EventRangeProjection(double start, double end, std::uint64_t count, TelemetryEvents events)
        : start_(start),
          end_(end),
          count_(count),
          events_(std::move(events)),
          walk_(events_.overlapping(start, end)) {}

    double start_;
    double end_;
    std::uint64_t count_;
    TelemetryEvents events_;  // a shared snapshot of the file's events
    EventOverlapWalk walk_;
    bool header_sent_ = false;
    std::uint64_t candidates_ = 0;
    std::uint64_t bytes_ = 0;
    bool done_ = false;
};

}  // namespace kelvanor::telemetry
