#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::telemetry::scripting {

// Whole-file columns of channels that do not depend on the lap, computed
// once per file, channel and reference for every lap that reads them. A
// column evaluated against a reference is kept under that reference's key
// text, so a lap with another reference gets a column of its own.
class FileColumnCache {
  public:
    const std::optional<Column>& column(const Channel& channel, const TelemetryFile& file,
                                        const EvaluationContext& context = {});
    void clear() { columns_.clear(); }

  private:
    std::map<std::tuple<const void*, Channel, std::string>, std::optional<Column>> columns_;
};

// What a channel computed over a lap may compare against: the reference lap
// (absent: the three reference channels give nothing) and the axis along
// which the two laps are aligned; and where whole-file columns are kept
// between laps (absent: each lap computes its own).
struct LapComputeArgs {
    const LapView* reference = nullptr;
    LapAxis axis = LapAxis::Time;
    FileColumnCache* file_columns = nullptr;
};

// The lap-view readings that some predefined channels take at each position.
enum class LapReading : std::uint8_t { Speed, Heading, TrackDistance };

// The view's reading at every position, in order.
Column predefined_channel_values(const LapView& view, const SamplePositions& positions,
                                 LapReading reading);

// The lap time of the view minus the reference's lap time at the same value of
// the axis (distance or track distance), one element per position; a position
// either lap cannot place on the axis gives a gap.
Column delta_t_values(const LapView& view, const LapView& reference,
                      const SamplePositions& positions, LapAxis axis);

// The rate at which the lap gains time on the reference: minus the derivative
// of the delta time by the lap's own time (dimensionless), one element per
// position.
Column time_gain_values(const LapView& view, const Column& delta_t,
                        const SamplePositions& positions);

// A channel's values over the lap, one element per position of the lap's
// all_sample_positions, in order. Recorded and outing-wide channels are read
// from the file each position lies in; nothing when the lap's files lack the
// channel, or for a reference channel without a reference lap (or, for the
// lateral offset, without a track). A scripted channel that compares against
// the reference runs over the file with the lap's reference; without one it
// runs as the script allows (a script that needs it then gives nothing).
std::optional<Column> compute_channel_input(const Channel& channel, const LapView& lap,
                                            const LapComputeArgs& args);

}  // namespace kelvanor::telemetry::scripting
