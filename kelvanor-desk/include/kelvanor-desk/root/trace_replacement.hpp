#pragma once
// The trace a staged change of one channel builds beside the trace that keeps drawing: a plot
// trace or a widget's channel slot. It is built at the first step and filled lap by lap, one lap
// per step, against the laps captured at that first step; an explicit display unit is checked
// against each lap's outing on the way. The commit takes it, and what it displaced (or a
// replacement never installed) is released one part per follow-up step. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/responsiveness/ui_step_ring.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/root/channel_construction_inputs.hpp"

namespace kelvanor::desk::root {

// A new trace and the environment it reads, which must live as long as the trace.
struct BuiltTrace {
    std::shared_ptr<traces::TraceEnvironment> environment;
    traces::ChannelTrace trace;
};
using BuildTrace = std::function<BuiltTrace(const ChannelConstructionInputs& inputs, kui::App&)>;

// Where a replacement's preparation stands, for the command's step timings: building its trace
// (phase channel) until it exists, then preparing its laps (phase channel_lap), with how many
// laps are finished.
struct ReplacementProgress {
    application::UiStepPhase phase = application::UiStepPhase::channel;
    std::uint16_t laps_prepared = 0;
    friend bool operator==(const ReplacementProgress&, const ReplacementProgress&) = default;
};

struct TraceReplacement {
    std::optional<ChannelConstructionInputs> inputs;
    // What the held traces read, for as long as they live.
    std::shared_ptr<traces::TraceEnvironment> environment;
    std::optional<traces::ChannelTrace> replacement;
    std::optional<traces::ChannelTrace> retired;
    std::size_t laps_prepared = 0;
    bool unit_matched = false;

    // One piece of work after the inputs were captured (or found unchanged): the replacement,
    // or one lap of it. True once every lap is prepared and an explicit display unit has met
    // its channel in some lap's outing.
    std::expected<bool, application::ApplicationError> step(
        const application::records::plot::PersistedTelemetryPlotChannel& next,
        ConstructionLapScope scope, const BuildTrace& build, kui::App& app);
    // The trace the commit displaced waits here to be released.
    void retire(traces::ChannelTrace displaced);
    ReplacementProgress progress() const;
    bool has_retirement_work() const { return replacement.has_value() || retired.has_value(); }
    // Retirement has one stage only: whichever trace is held is released part by part.
    std::uint16_t retirement_stage() const { return 0; }
    // Releases one part of the replacement (never installed) or else of the retired trace.
    void retire_step();

  private:
    std::expected<void, application::ApplicationError> check_lap_unit(
        const application::records::plot::PersistedTelemetryPlotChannel& next,
        const traces::TraceLap& lap);
};

}  // namespace kelvanor::desk::root
