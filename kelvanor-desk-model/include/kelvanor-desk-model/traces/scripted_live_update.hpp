#pragma once
// The background half of growing a live lap's series of a scripted math channel: the script runs
// again over the lap's file, and only the samples from the first one its new output can have
// changed are redone. A value near the end of a script's output may depend on later samples, so
// the sample before the earliest new output is redone as well.

#include <cstdint>
#include <memory>
#include <optional>

#include "kelvanor-desk-model/traces/series_chunk.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk::traces {

struct ScriptedLapUpdateRequest {
    // The reference lap, placed at the lap's offset, for a script that compares against it.
    std::shared_ptr<const telemetry::LapView> reference_lap;
    telemetry::scripting::Channel channel;               // a scripted math channel
    std::shared_ptr<const telemetry::LapView> snapshot;  // a frozen copy of the live lap
    std::uint64_t script_progress = 0;   // output samples already turned into series values
    std::uint64_t previous_samples = 0;  // samples the series holds
    telemetry::ConcreteUnit display_unit;
    bool collect_readouts = false;
    bool collect_statistics = false;
    telemetry::LapAxis x_axis = telemetry::LapAxis::Time;
};

struct ScriptedLapUpdate {
    std::uint64_t first_sample = 0;  // lap-relative: the chunk replaces the series from here
    SeriesChunk chunk;
    std::uint64_t script_progress = 0;  // the new output's samples up to the lap's end
};

// Nothing when the channel is not scripted, the lap lies in no file, the script fails, or a
// sample of the redone range has no file position. An empty range gives an empty chunk at the
// series' end (the snapshot's end, when that is shorter). The new script progress counts the
// output's samples up to the snapshot's end, as a run over the snapshot alone has them.
std::optional<ScriptedLapUpdate> compute_scripted_live_update(
    const ScriptedLapUpdateRequest& request);

}  // namespace kelvanor::desk::traces
