#pragma once

// The worker's side of a recorded event transfer: the records that the
// desktop program's event range projection sends, each beginning with the
// marker "KLN_EVT1" and a tag (0 header with the range and the source's event
// count, 1 a batch of up to eight events, 2 the end), read one by one with
// strict checks into the list of events that overlap the range.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::worker {

// The transferred events of [start, end], in ascending start order.
struct RecordedEventRange {
    double start = 0.0;
    double end = 0.0;
    std::uint64_t source_events = 0;  // the recording's event count that the transfer names
    std::vector<telemetry::EventHandle> events{};
};

class EventTransferReader {
  public:
    // One record: the header first, then batches, then the end; nothing
    // after the end. A batch must hold 1 to 8 events in ascending start
    // order, each overlapping the range, and no more events than the header
    // counted. A refused record may leave the reader half filled: the caller
    // drops it.
    std::expected<void, std::string> read_record(std::span<const std::uint8_t> record);

    bool complete() const { return ended_; }

    // The range read, once complete.
    RecordedEventRange take() && { return std::move(range_); }

  private:
    std::expected<void, std::string> read_header(std::span<const std::uint8_t> body);
    std::expected<void, std::string> read_batch(std::span<const std::uint8_t> body);

    RecordedEventRange range_{};
    bool has_header_ = false;
    bool ended_ = false;
};

}  // namespace kelvanor::worker
