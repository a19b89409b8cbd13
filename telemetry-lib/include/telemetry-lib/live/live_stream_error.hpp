#pragma once

#include <cstdint>
#include <string>

namespace kelvanor::telemetry {

// Why a live stream frame or header was refused. The arguments fill the
// placeholders of the kind's text in order: `text` holds the texts (names,
// the file's message), `numbers` the identities, counts and sequences.
struct LiveStreamError {
    enum class Kind : std::uint8_t {
        InvalidEvent,
        StreamEnded,
        UnsupportedProtocol,
        FingerprintMismatch,
        ExpectedHeader,
        SecondHeader,
        SessionChanged,
        SchemaChanged,
        AwaitingCheckpoint,
        SequenceRegressed,
        SequenceGap,
        OutsideMutableTail,
        RevisionConflict,
        StaleRevision,
        ValueCountMismatch,
        InvalidValue,
        PointChannel,
        DuplicateChannel,
        MissingMandatoryChannel,
        TimestampNotMonotonic,
        DistanceNotMonotonic,
        MixedCorrections,
        InvalidGapRange,
        UnresolvedBeforeEnd,
        UnresolvedBelowWatermark,
        TooManyWaitingRows,
    };

    Kind kind = Kind::StreamEnded;
    std::string detail;        // a message or a name
    std::uint64_t first = 0;   // first numeric argument
    std::uint64_t second = 0;  // second numeric argument
    std::uint64_t third = 0;   // third numeric argument
    double value = 0.0;        // a timestamp or distance

    static LiveStreamError invalid_event(std::string message);
    static LiveStreamError stream_ended();
    static LiveStreamError unsupported_protocol(std::string name, std::uint16_t major,
                                                std::uint16_t minor);
    static LiveStreamError fingerprint_mismatch();
    static LiveStreamError second_header();
    static LiveStreamError session_changed();
    static LiveStreamError schema_changed();
    static LiveStreamError awaiting_checkpoint();
    static LiveStreamError sequence_regressed(std::uint64_t received, std::uint64_t last);
    static LiveStreamError sequence_gap(std::uint64_t expected, std::uint64_t received);
    static LiveStreamError outside_mutable_tail(std::uint64_t id);
    static LiveStreamError revision_conflict(std::uint64_t id, std::uint32_t revision);
    static LiveStreamError stale_revision(std::uint64_t id, std::uint32_t revision,
                                          std::uint32_t accepted);
    static LiveStreamError value_count_mismatch(std::uint64_t id, std::uint64_t expected,
                                                std::uint64_t received);
    static LiveStreamError invalid_value(std::uint64_t id, std::uint64_t channel);
    static LiveStreamError point_channel(std::uint64_t channel);
    static LiveStreamError duplicate_channel(std::string name);
    static LiveStreamError missing_mandatory_channel(std::string name);
    static LiveStreamError timestamp_not_monotonic(std::uint64_t id, double time);
    static LiveStreamError distance_not_monotonic(std::uint64_t id, double distance);
    static LiveStreamError mixed_corrections();
    static LiveStreamError invalid_gap_range();
    static LiveStreamError unresolved_before_end(std::uint64_t through, std::uint64_t next);
    static LiveStreamError unresolved_below_watermark(std::uint64_t through,
                                                      std::uint64_t unresolved);
    static LiveStreamError too_many_waiting_rows(std::uint64_t rows, std::uint64_t unresolved,
                                                 std::uint64_t limit);

    // The display text, e.g. "frame sequence gap: expected 4, received 6;
    // retransmit or resync". Sample ids show as SampleId(n), revisions as
    // SampleRevision(n).
    std::string text() const;

    friend bool operator==(const LiveStreamError&, const LiveStreamError&) = default;
};

}  // namespace kelvanor::telemetry
