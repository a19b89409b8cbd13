/*
 * Rebuilds a range of recorded events from a sequence of marked records: one header, then batches,
 * then an end record. read_record checks the marker and sends the body on by its tag. The header
 * fixes the time bounds and event count that read_batch holds each event against, so it must come
 * first. After the end record nothing more is accepted.
 */
#include "kelvanor-worker/telemetry/event_transfer_reader.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::worker {
namespace {

constexpr std::string_view marker = "KLN_EVT1";
constexpr std::uint8_t header_tag = 0;
constexpr std::uint8_t batch_tag = 1;
constexpr std::uint8_t end_tag = 2;
constexpr std::uint64_t max_batch_events = 8;
// The projection refuses a range of more candidates, so no transfer holds more.
constexpr std::uint64_t max_range_events = 16'384;
constexpr const char* malformed_text = "Invalid recorded event transfer.";

std::unexpected<std::string> refused(std::string_view text) {
    return std::unexpected(std::string(text));
}

// Both ends are inclusive: for a range of 10 to 20, an event from 8 to 10 belongs to it and one
// starting at 21 does not.
bool overlaps(const telemetry::TelemetryEvent& event, double start, double end) {
    return std::isfinite(event.timestamp) && event.timestamp <= end &&
           event.effective_end() >= start;
}

}  // namespace

std::expected<void, std::string> EventTransferReader::read_record(
    std::span<const std::uint8_t> record) {
    // The size must exceed the marker's, so that the tag byte read below exists: 8 characters
    // alone are refused, and the shortest valid record is 9 bytes.
    const bool marked =
        record.size() > marker.size() && std::equal(marker.begin(), marker.end(), record.begin());
    if (!marked || ended_) {
        return refused(malformed_text);
    }
    const std::uint8_t tag = record[marker.size()];
    const auto body = record.subspan(marker.size() + 1);
    // A second header fails this test, matches no later tag and ends at the final refusal.
    if (tag == header_tag && !has_header_) {
        return read_header(body);
    }
    if (!has_header_) {
        return refused("Recorded event transfer has no header.");
    }
    if (tag == batch_tag) {
        return read_batch(body);
    }
    if (tag == end_tag && body.empty()) {
        ended_ = true;
        return {};
    }
    return refused(malformed_text);
}

std::expected<void, std::string> EventTransferReader::read_header(
    std::span<const std::uint8_t> body) {
    telemetry::compact_binary::Reader in(body, telemetry::compact_binary::Profile::bounded_1mib());
    auto start = in.f64();
    if (!start) {
        return refused(start.error().message());
    }
    auto end = in.f64();
    if (!end) {
        return refused(end.error().message());
    }
    auto count = in.u64();
    if (!count) {
        return refused(count.error().message());
    }
    // The finite checks are needed because a comparison with NaN is false and would let it
    // through. Equal bounds are allowed. The range is written only after these checks, so a
    // refused header leaves it unchanged.
    if (in.remaining() != 0 || !std::isfinite(*start) || !std::isfinite(*end) || *start > *end) {
        return refused(malformed_text);
    }
    range_.start = *start;
    range_.end = *end;
    range_.source_events = *count;
    has_header_ = true;
    return {};
}

std::expected<void, std::string> EventTransferReader::read_batch(
    std::span<const std::uint8_t> body) {
    telemetry::compact_binary::Reader in(body, telemetry::compact_binary::Profile::bounded_1mib());
    auto count = in.length();
    if (!count) {
        return refused(count.error().message());
    }
    const std::uint64_t held = range_.events.size();
    // Counts across batches: with 10 events announced and 8 held, a batch of 2 passes and one of 3
    // is refused. The batch limit is tested first, which keeps the sums from overflowing.
    if (*count < 1 || *count > max_batch_events || held + *count > range_.source_events ||
        held + *count > max_range_events) {
        return refused(malformed_text);
    }
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto event = telemetry::compact_binary::read_telemetry_event(in);
        if (!event) {
            return refused(event.error().message());
        }
        if (auto invalid = event->validate()) {
            return refused(*invalid);
        }
        // Compares with the last event held, so the order also carries over from one batch to the
        // next. Equal timestamps are in order.
        const bool in_order =
            range_.events.empty() || range_.events.back()->timestamp <= event->timestamp;
        if (!in_order || !overlaps(*event, range_.start, range_.end)) {
            return refused("Recorded events are out of order or outside their range.");
        }
        range_.events.push_back(std::make_shared<const telemetry::TelemetryEvent>(*event));
    }
    // Bytes left after the announced events mean the count and the body disagree.
    if (in.remaining() != 0) {
        return refused(malformed_text);
    }
    return {};
}

}  // namespace kelvanor::worker
