/*
 * Defines the plain values a live stream carries and joins them in one variant, whose alternative
 * decides the frame kind byte. Sample rows carry no channel names, so they can be read only beside
 * the channel list of a stream header. Lap timing travels in a snapshot or in a delta, both built
 * from the same lap and sector records. Equality goes member by member, so a row holding a NaN is
 * unequal even to itself.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::telemetry {

using SampleId = std::uint64_t;
using SampleRevision = std::uint32_t;

// One value of a streamed sample: none, an integer, a float or a point.
using AklnSampleValue = std::variant<std::monostate, std::int64_t, double, AklnPoint>;

struct AklnSampleRow {
    SampleId id = 0;
    SampleRevision revision = 0;
    double time = 0.0;
    std::optional<double> video;
    // Position ties a value to its channel, so an absent value keeps its place as monostate;
    // leaving it out would shift the later ones.
    std::vector<AklnSampleValue> values;  // one per schema channel

    friend bool operator==(const AklnSampleRow&, const AklnSampleRow&) = default;
};

// The samples first..last (both included) are declared missing.
struct AklnGap {
    // The range covers last - first + 1 samples: 5 to 7 is three, and equal bounds are one.
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint32_t reason = 0;  // index 0..4

    friend bool operator==(const AklnGap&, const AklnGap&) = default;
};

struct AklnWatermark {
    std::uint64_t through = 0;

    friend bool operator==(const AklnWatermark&, const AklnWatermark&) = default;
};

struct TimingBoundary {
    std::uint64_t instant_ns = 0;
    std::optional<std::uint64_t> boundary_detail;

    friend bool operator==(const TimingBoundary&, const TimingBoundary&) = default;
};

struct ProducerSectorTiming {
    std::uint32_t index = 0;
    TimingBoundary start;
    std::optional<TimingBoundary> end;
    // Counted in microseconds while boundaries are in nanoseconds: from 1,000,000 to 3,500,000
    // there is 2,500 here.
    std::optional<std::uint64_t> time_microseconds;
    bool complete = false;
    bool valid = false;

    friend bool operator==(const ProducerSectorTiming&, const ProducerSectorTiming&) = default;
};

using ProducerLapId = std::array<std::uint8_t, 16>;

struct ProducerLapTiming {
    // The braces zero the bytes; without them a default-initialized lap would hold indeterminate
    // ones.
    ProducerLapId id{};
    std::uint64_t revision = 0;
    std::uint32_t kind = 0;  // index 0..4
    TimingBoundary start;
    std::optional<TimingBoundary> end;
    std::optional<std::uint64_t> lap_time_microseconds;
    std::vector<ProducerSectorTiming> sectors;

    friend bool operator==(const ProducerLapTiming&, const ProducerLapTiming&) = default;
};

struct AklnStateSnapshot {
    // Empty differs from 0 here, whereas the delta's counterpart has no empty state.
    std::optional<std::uint64_t> through;
    std::optional<std::uint64_t> watermark;
    std::uint64_t timing_revision = 0;
    std::uint32_t phase = 0;  // index 0..2
    std::vector<ProducerLapTiming> completed_laps;
    std::optional<ProducerLapTiming> current_lap;

    friend bool operator==(const AklnStateSnapshot&, const AklnStateSnapshot&) = default;
};

struct AklnTimingDelta {
    std::uint64_t through = 0;
    std::uint64_t timing_revision = 0;
    std::optional<ProducerLapTiming> current_lap;
    std::vector<ProducerLapTiming> newly_completed;

    friend bool operator==(const AklnTimingDelta&, const AklnTimingDelta&) = default;
};

struct AklnEnd {
    std::uint64_t through = 0;
    std::uint32_t scope = 0;   // index 0..1
    std::uint32_t reason = 0;  // index 0..5

    friend bool operator==(const AklnEnd&, const AklnEnd&) = default;
};

struct AklnEvents {
    std::vector<TelemetryEvent> events;

    friend bool operator==(const AklnEvents&, const AklnEvents&) = default;
};

// Second in the variant, so index 1 and frame kind 2; reordering the alternatives would change the
// kind bytes.
struct AklnSamples {
    std::vector<AklnSampleRow> rows;

    friend bool operator==(const AklnSamples&, const AklnSamples&) = default;
};

// One message of the stream; the variant index plus one is the frame kind.
using AklnMessage = std::variant<AklnStreamHeader, AklnSamples, AklnGap, AklnWatermark,
                                 AklnStateSnapshot, AklnTimingDelta, AklnEnd, AklnEvents>;

// The frame kind byte of a message (1 to 8).
std::uint8_t akln_frame_kind(const AklnMessage& message);

}  // namespace kelvanor::telemetry
