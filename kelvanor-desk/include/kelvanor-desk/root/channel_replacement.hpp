#pragma once
// The UI-thread side of a staged change of one plot trace (its channel, display unit or
// smoothing; or a trace added, removed or moved). The trace that will draw the new
// configuration is built first and filled lap by lap, one lap per step, while the old trace
// keeps drawing; an explicit display unit is checked against each lap's outing on the way.
// Only the commit swaps them, in place in the plot: the plot's other traces keep their caches.
// The trace that is no longer used (or a replacement never installed) is released one part per
// follow-up step.

#include <memory>
#include <optional>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/structural/plot_channels.hpp"
#include "kelvanor-desk/root/channel_construction_inputs.hpp"
#include "kelvanor-desk/root/staged_plot.hpp"

namespace kelvanor::desk::root {

class ChannelReplacement final : public UiPreparation {
  public:
    ChannelReplacement(
        std::shared_ptr<const structural::TraceChannelEdit> change, std::uint64_t revision,
        std::optional<application::records::plot::PersistedTelemetryPlotChannel> next);

    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    bool has_steps() const override { return replacement_ || retired_; }
    void run_step(kui::App& app) override;

    std::size_t laps_prepared() const { return laps_prepared_; }
    bool holds_replacement() const { return replacement_.has_value(); }
    bool holds_retired() const { return retired_.has_value(); }

  private:
    std::expected<std::optional<StagedPlot>, application::ApplicationError> resolve(
        kui::Window& window, kui::App& app) const;
    std::expected<bool, application::ApplicationError> step(const TelemetryPlot& plot,
                                                            kui::App& app);
    std::expected<void, application::ApplicationError> check_lap_unit(const traces::TraceLap& lap);
    bool apply(TelemetryPlot& plot, kui::App& app);

    std::shared_ptr<const structural::TraceChannelEdit> change_;
    std::uint64_t revision_ = 0;
    std::optional<application::records::plot::PersistedTelemetryPlotChannel> next_;
    std::optional<ChannelConstructionInputs> inputs_;
    // The plot's trace environment, which the traces held here read for as long as they live.
    std::shared_ptr<traces::TraceEnvironment> environment_;
    std::optional<traces::ChannelTrace> replacement_;
    std::optional<traces::ChannelTrace> retired_;
    std::size_t laps_prepared_ = 0;
    bool unit_matched_ = false;
};

// The staged adapter of "plot_channels".
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>
begin_channel_replacement(const application::UiCommitRequest& request);

}  // namespace kelvanor::desk::root
