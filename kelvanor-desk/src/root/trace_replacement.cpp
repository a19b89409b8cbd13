#include "kelvanor-desk/root/trace_replacement.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"

namespace kelvanor::desk::root {

using application::ApplicationError;
namespace saved_plot = application::records::plot;

namespace {

// Times one preparation step for the responsiveness readings, under the phase it worked in:
// building the replacement trace, or preparing one of its laps. A program without its
// application bridge records nothing.
class StepTiming {
  public:
    StepTiming(application::UiStepPhase phase, const kui::App& app) : phase_(phase), app_(app) {}
    ~StepTiming() {
        if (const auto* bridge = app_.try_global<ApplicationBridge>();
            bridge && bridge->responsiveness)
            bridge->responsiveness->record_ui_step(phase_,
                                                   std::chrono::steady_clock::now() - started_);
    }
    StepTiming(const StepTiming&) = delete;
    StepTiming& operator=(const StepTiming&) = delete;

  private:
    application::UiStepPhase phase_;
    const kui::App& app_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace

std::expected<bool, ApplicationError> TraceReplacement::step(
    const saved_plot::PersistedTelemetryPlotChannel& next, ConstructionLapScope scope,
    const BuildTrace& build, kui::App& app) {
    const StepTiming timing(progress().phase, app);
    if (auto captured = capture_or_verify_channel_construction_inputs(inputs, app, scope);
        !captured)
        return std::unexpected(std::move(captured.error()));
    if (!replacement) {
        BuiltTrace built = build(*inputs, app);
        environment = std::move(built.environment);
        replacement = std::move(built.trace);
        replacement->stage(nullptr);
        return false;
    }
    const std::vector<traces::TraceLap> laps = replacement->drawn_laps();
    if (laps_prepared < laps.size()) {
        const traces::TraceLap& lap = laps[laps_prepared];
        if (auto unit = check_lap_unit(next, lap); !unit)
            return std::unexpected(std::move(unit.error()));
        if (replacement->advance_staged_refresh(lap))
            ++laps_prepared;
        return false;
    }
    // An explicit unit that met no lap holding its channel is refused, a trace without a channel
    // included: nothing showed the unit fits.
    if (next.display_unit_override && !unit_matched)
        return std::unexpected(ApplicationError::invalid_arguments(
            "Select a lap containing this channel before setting an explicit display "
            "unit."));
    return true;
}

// An explicit display unit needs the kind of quantity the lap's outing records the channel in;
// an outing without the channel is not asked.
std::expected<void, ApplicationError> TraceReplacement::check_lap_unit(
    const saved_plot::PersistedTelemetryPlotChannel& next, const traces::TraceLap& lap) {
    if (!next.display_unit_override || !next.channel)
        return {};
    const auto data = environment->read_lap(lap);
    const auto quantity =
        data && data->view ? traces::channel_quantity(*next.channel, *data->view) : std::nullopt;
    if (!quantity)
        return {};
    if (*quantity != next.display_unit_override->kind())
        return std::unexpected(ApplicationError::invalid_arguments(
            "The requested display unit is incompatible with a selected outing's "
            "channel. Use automatic or choose a compatible unit."));
    unit_matched = true;
    return {};
}

ReplacementProgress TraceReplacement::progress() const {
    // The count is reported in 16 bits. A capture holds at most 128 laps, so it never saturates
    // in practice; if it did, it must not read as fewer laps than before.
    constexpr std::size_t reported_max = std::numeric_limits<std::uint16_t>::max();
    return {.phase = replacement ? application::UiStepPhase::channel_lap
                                 : application::UiStepPhase::channel,
            .laps_prepared = static_cast<std::uint16_t>(std::min(laps_prepared, reported_max))};
}

void TraceReplacement::retire(traces::ChannelTrace displaced) {
    retired.reset();
    retired = std::move(displaced);
}

void TraceReplacement::retire_step() {
    for (auto* held : {&replacement, &retired}) {
        if (*held) {
            if ((*held)->retire_step())
                held->reset();
            return;
        }
    }
}

}  // namespace kelvanor::desk::root
