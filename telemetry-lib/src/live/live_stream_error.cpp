/*
 * Builds the errors of the live stream and turns them into messages. The factories store a kind
 * together with up to three integers, a string or a double, and text later chooses a message by
 * kind and reads the same slots. The slots do not say what they hold, so the argument order in a
 * factory and the order in the matching case of text must change together.
 */
#include "telemetry-lib/live/live_stream_error.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <utility>

namespace kelvanor::telemetry {

namespace {

using Kind = LiveStreamError::Kind;

// Slots that are not passed become zero. Zero can also be a real argument, such as channel index
// 0, so the kind alone tells which slots carry meaning.
LiveStreamError make(Kind kind, std::uint64_t first = 0, std::uint64_t second = 0,
                     std::uint64_t third = 0) {
    LiveStreamError error;
    error.kind = kind;
    error.first = first;
    error.second = second;
    error.third = third;
    return error;
}

// The string is taken by value and moved on, so a temporary reaches the error without being
// copied.
LiveStreamError with_detail(Kind kind, std::string detail) {
    LiveStreamError error = make(kind);
    error.detail = std::move(detail);
    return error;
}

// The id goes into the first integer slot and the measurement into value, which keeps its fraction
// and can also hold NaN or an infinity.
LiveStreamError with_value(Kind kind, std::uint64_t id, double value) {
    LiveStreamError error = make(kind, id);
    error.value = value;
    return error;
}

// Wraps the number so that ids and revisions stay distinct in one message: id 7 at revision 2
// reads as SampleId(7) and SampleRevision(2).
std::string sample_id(std::uint64_t id) {
    return fmt::format("SampleId({})", id);
}

std::string sample_revision(std::uint64_t revision) {
    return fmt::format("SampleRevision({})", revision);
}

// The shortest decimal text that reads back to the same value, never with an
// exponent: 12.5, 3, NaN, inf, -inf.
std::string plain_number(double value) {
    // NaN and the infinities are spelled out before the conversion, so a NaN prints the same
    // whatever its sign bit is.
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Fixed notation can be long: the smallest positive double, 5e-324, takes 326 characters. No
    // finite double needs 400 in its shortest form, so the conversion cannot run out of room and
    // its error code is not read.
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating null, so the end pointer it returns sets the length of the
    // string.
    return std::string(buffer, written.ptr);
}

}  // namespace

LiveStreamError LiveStreamError::invalid_event(std::string message) {
    return with_detail(Kind::InvalidEvent, std::move(message));
}
LiveStreamError LiveStreamError::stream_ended() {
    return make(Kind::StreamEnded);
}
// The name goes into detail and the two version numbers into the first two slots. check_protocol
// passes the identity it received, so the message shows the publisher's version and not the
// supported one.
LiveStreamError LiveStreamError::unsupported_protocol(std::string name, std::uint16_t major,
                                                      std::uint16_t minor) {
    LiveStreamError error = with_detail(Kind::UnsupportedProtocol, std::move(name));
    error.first = major;
    error.second = minor;
    return error;
}
// check_stream_header returns this when the fingerprint it recomputes differs from the one in the
// header. Neither value is kept in the error.
LiveStreamError LiveStreamError::fingerprint_mismatch() {
    return make(Kind::FingerprintMismatch);
}
LiveStreamError LiveStreamError::second_header() {
    return make(Kind::SecondHeader);
}
LiveStreamError LiveStreamError::session_changed() {
    return make(Kind::SessionChanged);
}
LiveStreamError LiveStreamError::schema_changed() {
    return make(Kind::SchemaChanged);
}
LiveStreamError LiveStreamError::awaiting_checkpoint() {
    return make(Kind::AwaitingCheckpoint);
}
// Here the received number comes first, while sequence_gap puts it second. Both arguments have the
// same type, so a swapped call would still compile and only the message would be wrong.
LiveStreamError LiveStreamError::sequence_regressed(std::uint64_t received, std::uint64_t last) {
    return make(Kind::SequenceRegressed, received, last);
}
// sequence_gap(5, 8) reads as expected 5, received 8.
LiveStreamError LiveStreamError::sequence_gap(std::uint64_t expected, std::uint64_t received) {
    return make(Kind::SequenceGap, expected, received);
}
LiveStreamError LiveStreamError::outside_mutable_tail(std::uint64_t id) {
    return make(Kind::OutsideMutableTail, id);
}
// The 32-bit revision widens to the 64-bit slot without loss.
LiveStreamError LiveStreamError::revision_conflict(std::uint64_t id, std::uint32_t revision) {
    return make(Kind::RevisionConflict, id, revision);
}
// The refused revision goes before the accepted one: stale_revision(7, 2, 3) reports revision 2 as
// stale and 3 as accepted.
LiveStreamError LiveStreamError::stale_revision(std::uint64_t id, std::uint32_t revision,
                                                std::uint32_t accepted) {
    return make(Kind::StaleRevision, id, revision, accepted);
}
// The last two arguments are counts, so text prints them as plain numbers after the wrapped sample
// id.
LiveStreamError LiveStreamError::value_count_mismatch(std::uint64_t id, std::uint64_t expected,
                                                      std::uint64_t received) {
    return make(Kind::ValueCountMismatch, id, expected, received);
}
LiveStreamError LiveStreamError::invalid_value(std::uint64_t id, std::uint64_t channel) {
    return make(Kind::InvalidValue, id, channel);
}
// The first slot holds a channel index here and not a sample id. check_stream_header passes the
// position in the header's channel list, counted from zero.
LiveStreamError LiveStreamError::point_channel(std::uint64_t channel) {
    return make(Kind::PointChannel, channel);
}
LiveStreamError LiveStreamError::duplicate_channel(std::string name) {
    return with_detail(Kind::DuplicateChannel, std::move(name));
}
LiveStreamError LiveStreamError::missing_mandatory_channel(std::string name) {
    return with_detail(Kind::MissingMandatoryChannel, std::move(name));
}
// Keeps the offending time itself but not the one it was compared with, so the message cannot show
// the earlier value.
LiveStreamError LiveStreamError::timestamp_not_monotonic(std::uint64_t id, double time) {
    return with_value(Kind::TimestampNotMonotonic, id, time);
}
LiveStreamError LiveStreamError::distance_not_monotonic(std::uint64_t id, double distance) {
    return with_value(Kind::DistanceNotMonotonic, id, distance);
}
LiveStreamError LiveStreamError::mixed_corrections() {
    return make(Kind::MixedCorrections);
}
LiveStreamError LiveStreamError::invalid_gap_range() {
    return make(Kind::InvalidGapRange);
}
// Both arguments are sample ids: the one End reaches through, then the one before which samples
// are still unresolved.
LiveStreamError LiveStreamError::unresolved_before_end(std::uint64_t through, std::uint64_t next) {
    return make(Kind::UnresolvedBeforeEnd, through, next);
}
LiveStreamError LiveStreamError::unresolved_below_watermark(std::uint64_t through,
                                                            std::uint64_t unresolved) {
    return make(Kind::UnresolvedBelowWatermark, through, unresolved);
}

// The order differs from the other sample errors: the first slot is a row count, the second the
// unresolved sample id and the third the limit. With 300, 41 and 256, the message says that 300
// samples would wait above SampleId(41), more than the 256 that may wait.
LiveStreamError LiveStreamError::too_many_waiting_rows(std::uint64_t rows, std::uint64_t unresolved,
                                                       std::uint64_t limit) {
    return make(Kind::TooManyWaitingRows, rows, unresolved, limit);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind that lacks a message.
std::string LiveStreamError::text() const {
    switch (kind) {
        case Kind::InvalidEvent:
            return fmt::format("invalid telemetry event: {}", detail);
        case Kind::StreamEnded:
            return "the live stream has already ended";
        case Kind::UnsupportedProtocol:
            return fmt::format("unsupported AKLN protocol identity {} {}.{}", detail, first,
                               second);
        case Kind::FingerprintMismatch:
            return "header schema fingerprint does not match its channel schema";
        case Kind::ExpectedHeader:
            return "expected Header as the first frame";
        case Kind::SecondHeader:
            return "a second Header frame is not allowed";
        case Kind::SessionChanged:
            return "the publisher started a different logical session";
        case Kind::SchemaChanged:
            return "the publisher changed the live telemetry schema";
        case Kind::AwaitingCheckpoint:
            return "waiting for a state checkpoint before accepting telemetry";
        case Kind::SequenceRegressed:
            return fmt::format("frame sequence {} is older than last accepted sequence {}", first,
                               second);
        case Kind::SequenceGap:
            return fmt::format("frame sequence gap: expected {}, received {}; retransmit or resync",
                               first, second);
        case Kind::OutsideMutableTail:
            return fmt::format("sample {} is outside the mutable tail", sample_id(first));
        case Kind::RevisionConflict:
            return fmt::format("sample {} revision {} conflicts with accepted contents",
                               sample_id(first), sample_revision(second));
        case Kind::StaleRevision:
            return fmt::format("sample {} has stale revision {}; accepted revision is {}",
                               sample_id(first), sample_revision(second), sample_revision(third));
        case Kind::ValueCountMismatch:
            return fmt::format("sample {} expected {} values, received {}", sample_id(first),
                               second, third);
        case Kind::InvalidValue:
            return fmt::format("sample {} has an invalid value for channel {}", sample_id(first),
                               second);
        case Kind::PointChannel:
            return fmt::format("point-valued channel {} cannot be materialized in TelemetryFile",
                               first);
        case Kind::DuplicateChannel:
            return fmt::format("duplicate channel name {} in live schema", detail);
        case Kind::MissingMandatoryChannel:
            return fmt::format("mandatory float channel {} is missing from live schema", detail);
        // The default format of fmt changes to an exponent for very large or very small doubles;
        // plain_number keeps times and distances in ordinary decimals.
        case Kind::TimestampNotMonotonic:
            return fmt::format("sample {} timestamp {} is not monotonic", sample_id(first),
                               plain_number(value));
        case Kind::DistanceNotMonotonic:
            return fmt::format("sample {} distance {} is not monotonic", sample_id(first),
                               plain_number(value));
        case Kind::MixedCorrections:
            return "a Samples frame cannot mix committed corrections with new sample identities";
        case Kind::InvalidGapRange:
            return "gap has an invalid inclusive range";
        case Kind::UnresolvedBeforeEnd:
            return fmt::format("End through {} leaves unresolved samples before {}",
                               sample_id(first), sample_id(second));
        case Kind::UnresolvedBelowWatermark:
            return fmt::format(
                "Watermark through {} leaves unresolved sample {}; send an explicit Gap",
                sample_id(first), sample_id(second));
        case Kind::TooManyWaitingRows:
            return fmt::format(
                "{} samples would wait above unresolved sample {}, more than the {} that may "
                "wait; send the missing samples or an explicit Gap",
                first, sample_id(second), third);
    }
    // Reached only when kind holds a value that no case above handles; the message is then empty.
    return {};
}

}  // namespace kelvanor::telemetry
