#pragma once
// The UI-thread side of a staged change of one plot trace (its channel, display unit or
// smoothing; or a trace added, removed or moved). The trace that will draw the new
// configuration is prepared beside the old one (root/trace_replacement); only the commit swaps
// them, in place in the plot: the plot's other traces keep their caches.

#include <memory>
#include <optional>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/structural/plot_channels.hpp"
#include "kelvanor-desk/root/staged_plot.hpp"
#include "kelvanor-desk/root/trace_replacement.hpp"

namespace kelvanor::desk::root {

class ChannelReplacement final : public UiPreparation {
  public:
    ChannelReplacement(
        std::shared_ptr<const structural::TraceChannelEdit> change, std::uint64_t revision,
        std::optional<application::records::plot::PersistedTelemetryPlotChannel> next);

    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    bool has_steps() const override { return steps_.has_retirement_work(); }
    void run_step(kui::App&) override { steps_.retire_step(); }

    std::size_t laps_prepared() const { return steps_.laps_prepared; }
    // The preparation's phase and count, and the retirement's stage, for the step timings.
    ReplacementProgress progress() const { return steps_.progress(); }
    std::optional<StepProgress> step_progress() const override {
        const ReplacementProgress now = steps_.progress();
        return StepProgress{.phase = now.phase, .counter = now.laps_prepared};
    }
    std::uint16_t retirement_stage() const { return steps_.retirement_stage(); }
    bool holds_replacement() const { return steps_.replacement.has_value(); }
    bool holds_retired() const { return steps_.retired.has_value(); }

  private:
    std::expected<StagedPlot, application::ApplicationError> resolve(kui::Window& window,
                                                                     kui::App& app) const;
    std::expected<bool, application::ApplicationError> step(const TelemetryPlot& plot,
                                                            kui::App& app);
    bool apply(TelemetryPlot& plot, kui::App& app);

    std::shared_ptr<const structural::TraceChannelEdit> change_;
    std::uint64_t revision_ = 0;
    std::optional<application::records::plot::PersistedTelemetryPlotChannel> next_;
    TraceReplacement steps_;
};

// The staged adapter of "plot_channels".
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>
begin_channel_replacement(const application::UiCommitRequest& request);

}  // namespace kelvanor::desk::root
