#pragma once

#include <string>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"

namespace kelvanor::telemetry::scripting {

EvaluationAxis evaluation_axis_of(LapAxis axis);
LapAxis lap_axis_of(EvaluationAxis axis);

// A reference lap (any lap view: a lap, an optimal lap or a shifted one) that
// the rows of an outing are compared with along one axis. Each row is
// compared within the outing lap that holds it: the laps given, or else the
// laps found on the outing against the reference's track (or the outing's own
// finish point); rows outside every lap have no value.
class LapReferenceContext final : public ReferenceContext {
  public:
    LapReferenceContext(LapHandle reference, LapAxis axis, std::vector<LapPtr> outing_laps = {});

    std::optional<ReferencePosition> reference_position_at(double time) const override;
    std::pair<double, double> current_span() const override;
    double last_time() const override;

    Column delta_t(const OutingView& outing) const override;
    Column time_gain(const OutingView& outing) const override;
    Column lateral_offset(const OutingView& outing) const override;
    std::string key_text(EvaluationAxis axis) const override;
    std::optional<LapHandle> reference_lap() const override { return reference_; }

    LapAxis axis() const { return axis_; }

  private:
    Column per_lap_column(const OutingView& outing, ComputedChannel channel) const;
    std::vector<LapPtr> laps_of(const OutingPart& part) const;

    LapHandle reference_;
    LapAxis axis_;
    std::vector<LapPtr> outing_laps_;
};

// What a channel computed over a lap hands its script as the reference: the
// lap's reference, when the channel is scripted and compares against it;
// nothing otherwise, so that every lap of a file shares the one run that
// ignores the reference.
std::optional<LapReferenceContext> lap_script_reference(const Channel& channel,
                                                        const LapComputeArgs& args);

// The outing's columns against its reference lap.
Column delta_t_to_reference(const OutingView& outing, const ReferenceContext& reference);
Column time_gain_to_reference(const OutingView& outing, const ReferenceContext& reference);
Column lateral_offset_to_reference(const OutingView& outing, const ReferenceContext& reference);

// The values of a channel computed over one lap, placed on the rows of the
// lap's file (one element per file row): element i of the lap's series lands
// on the row of its position. Rows outside the lap are left as they are.
void place_lap_series(const LapView& lap, const Column& series, Column& file_rows);

}  // namespace kelvanor::telemetry::scripting
