#pragma once
// Building the chunk of a lap series for a range of the lap's samples: axis values, values in
// the display unit, discontinuity flags and the optional readout and statistic records.

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/traces/series_chunk.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk::traces {

struct ChunkOptions {
    telemetry::LapAxis x_axis = telemetry::LapAxis::Time;
    telemetry::ConcreteUnit unit;
    bool collect_readouts = false;
    bool collect_statistics = false;
};

// Discontinuity flags of the lap's positions: 1 where a position is a whole sample of its file
// that the file lists as a discontinuity. Each file's list is read once.
std::vector<std::uint8_t> discontinuity_flags(const telemetry::LapView& lap,
                                              const telemetry::SamplePositions& positions,
                                              std::uint64_t first, std::uint64_t end);

// The chunk for samples [first, first + values.size()) given their canonical values.
SeriesChunk chunk_from_values(const telemetry::LapView& lap,
                              const telemetry::SamplePositions& positions, std::uint64_t first,
                              std::vector<std::optional<double>> values,
                              const ChunkOptions& options);

// One channel value at one lap position, for channels a lap view answers sample by sample;
// nothing (not a gap) for channels that must be computed over the whole lap.
std::optional<std::optional<double>> channel_value_at(const telemetry::scripting::Channel& channel,
                                                      const telemetry::LapView& lap,
                                                      const telemetry::LapView* reference,
                                                      telemetry::LapAxis axis, double position);

// The canonical values of samples [first, end) read sample by sample; nothing when the channel
// cannot be read that way.
std::optional<std::vector<std::optional<double>>> values_sample_by_sample(
    const telemetry::scripting::Channel& channel, const telemetry::LapView& lap,
    const telemetry::LapView* reference, const telemetry::SamplePositions& positions,
    std::uint64_t first, std::uint64_t end, telemetry::LapAxis axis);

}  // namespace kelvanor::desk::traces
