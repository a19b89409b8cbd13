/*
 * Turns a completed file's events into a sequence of binary chunks, pulled one at a time with
 * next_chunk. Each chunk starts with the same magic and a tag byte: 0 for the header with range
 * and event count, 1 for a batch of events, 2 for the end. After the end chunk the caller gets an
 * empty optional.
 */
#include "telemetry-lib/laps/event_range_projection.hpp"

#include <cmath>
#include <string_view>

#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry {

namespace {
constexpr std::string_view kMagic = "KLN_EVT1";
}

std::expected<EventRangeProjection, std::string> EventRangeProjection::create(
    const TelemetryFile& file, double start, double end) {
    // NaN compares false with everything, so start > end alone would let it through. Equal bounds
    // are allowed.
    if (!std::isfinite(start) || !std::isfinite(end) || start > end) {
        return std::unexpected("Use an ordered finite event time range.");
    }
    // Waits out a writer: a completed file held for a moment (a rename, an event added) is
    // still completed, and the events are read with a waiting read next anyway.
    if (!file.bounded_sample_count().unbounded) {
        return std::unexpected(kEventProjectionNeedsCompletedStorage);
    }
    TelemetryEvents events = file.events();
    // The size is taken before events is moved into the projection.
    const std::uint64_t count = events.size();
    return EventRangeProjection(start, end, count, std::move(events));
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string>
EventRangeProjection::next_chunk() {
    if (done_) {
        return std::optional<std::vector<std::uint8_t>>{};
    }
    std::vector<std::uint8_t> chunk(kMagic.begin(), kMagic.end());
    compact_binary::Writer out(chunk);
    if (!header_sent_) {
        header_sent_ = true;
        chunk.push_back(0);
        out.f64(start_);
        out.f64(end_);
        out.u64(count_);
    } else {
        std::vector<EventHandle> batch;
        while (batch.size() < kEventRangeBatch) {
            EventHandle event = walk_.next();
            if (!event) {
                break;
            }
            batch.push_back(std::move(event));
        }
        // The total only grows, so once it has passed the limit, later calls fail too.
        candidates_ += batch.size();
        if (candidates_ > kEventRangeCandidateLimit) {
            return std::unexpected("Event range exceeds 16384 candidates. Narrow the time range.");
        }
        // The end is its own chunk: a last batch, full or partial, goes out first, and the next
        // call finds nothing left.
        if (batch.empty()) {
            done_ = true;
            chunk.push_back(2);
        } else {
            chunk.push_back(1);
            out.length(batch.size());
            for (const EventHandle& event : batch) {
                compact_binary::write_telemetry_event(out, *event);
            }
        }
    }
    bytes_ = bytes_ + chunk.size() < bytes_ ? UINT64_MAX : bytes_ + chunk.size();
    if (chunk.size() > kEventRangeChunkLimit || bytes_ > kEventRangeByteLimit) {
        return std::unexpected("Event range exceeds 16 MiB. Narrow the time range.");
    }
    return chunk;
}

}  // namespace kelvanor::telemetry
