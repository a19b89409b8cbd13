#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::telemetry::scripting {

class ScriptEvaluation;

// The x-axis kind of the view that asks for a channel.
enum class EvaluationAxis : std::uint8_t { Laptime, Distance, TrackDistance };
std::string_view evaluation_axis_name(EvaluationAxis axis);

// Where the reference is at one of its times: the part that holds it there
// (its storage identity) and that part's own time.
struct ReferencePosition {
    std::uint64_t part = 0;
    double local_time = 0.0;

    bool operator==(const ReferencePosition&) const = default;
};

// The reference lap of an outing as reference-dependent channels see it.
class ReferenceContext {
  public:
    virtual ~ReferenceContext() = default;
    // The reference at a time on its own clock (0 at its start); nothing
    // before its start or after its end.
    virtual std::optional<ReferencePosition> reference_position_at(double time) const = 0;
    // The part-local times at which the reference starts and ends.
    virtual std::pair<double, double> current_span() const = 0;
    // The reference's time at its end; 0 when it is empty.
    virtual double last_time() const = 0;
    virtual Column delta_t(const OutingView& outing) const = 0;
    virtual Column time_gain(const OutingView& outing) const = 0;
    virtual Column lateral_offset(const OutingView& outing) const = 0;
    // A text that changes whenever the reference values a script run depends
    // on change (position at time 0, current span, last time, the axis value).
    virtual std::string key_text(EvaluationAxis axis) const = 0;
    // The lap handed to a script run that compares against the reference;
    // nothing when the context has no lap view to hand over.
    virtual std::optional<LapHandle> reference_lap() const { return std::nullopt; }
};

struct EvaluationContext {
    const ReferenceContext* reference = nullptr;
    EvaluationAxis axis = EvaluationAxis::Laptime;
    // Waiting callers get the whole column once the run is done; others get
    // what is ready now (a scripted column ends where the run's output ends).
    bool wait = true;
};

// One value or gap per outing row, or nothing when the outing cannot supply
// the channel.
std::optional<Column> evaluate_channel(const Channel& channel, const OutingView& outing,
                                       const EvaluationContext& context = {});

// The stored values of a channel the outing records as it is, shared with its
// file rather than copied; nothing where evaluate_channel must build the column
// (then it decides whether the channel is available).
std::optional<ChannelValues> shared_channel_values(const Channel& channel,
                                                   const OutingView& outing);

Column evaluate_base_channel(BaseChannel base, const OutingView& outing);
std::optional<Column> evaluate_computed_channel(ComputedChannel computed, const OutingView& outing,
                                                const ReferenceContext* reference);
std::optional<Column> evaluate_math_channel(const MathChannel& math, const OutingView& outing,
                                            const EvaluationContext& context);

// The run of a scripted channel on one part, shared through the process-wide
// run cache (at most 64 runs, the oldest evicted first); started on a
// "telemetry-script" worker when none matches. Every call hands the run the
// part as it is now, so a run on an outing that grows goes on over its new
// rows.
std::expected<std::shared_ptr<ScriptEvaluation>, ScriptError> run_script_math_channel(
    const ScriptedMathChannel& definition, const OutingPart& part,
    const ReferenceContext* reference, EvaluationAxis axis);

// Drops every cached run of that storage.
void purge_script_math_runs(const TelemetryFile& outing);

}  // namespace kelvanor::telemetry::scripting
