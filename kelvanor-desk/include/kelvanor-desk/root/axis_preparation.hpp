#pragma once
// The UI-thread side of a staged plot axis change. An axis that enters a plot (an added one, or
// a removed one brought back by undo) is built before it is shown: one trace per step, then its
// laps one per step, then the axis view; the commit then changes only that plot, in place: a
// reorder rearranges its axis views, a removal takes one out, an insertion puts the built one
// in. The plot's other axes keep their traces and caches. Every step and the commit check first
// that the layout revision is the one the change was staged at and that the page and plot are
// still as it read them. What the preparation holds afterwards (an axis never inserted, a
// removed one) is released one trace per follow-up step.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/structural/plot_axes.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/root/channel_construction_inputs.hpp"
#include "kelvanor-desk/root/staged_plot.hpp"

namespace kelvanor::desk::root {

class AxisPreparation final : public UiPreparation {
  public:
    AxisPreparation(std::shared_ptr<const structural::AxisEdit> edit, std::uint64_t revision,
                    std::optional<application::records::plot::PersistedTelemetryPlotAxis> next);

    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    bool has_steps() const override;
    void run_step(kui::App& app) override;

    // For tests: what the preparation holds.
    std::size_t pending_traces() const { return pending_.size(); }
    bool holds_built_axis() const { return built_.has_value(); }
    bool holds_released_axis() const { return released_.has_value(); }

  private:
    std::expected<StagedPlot, application::ApplicationError> resolve(kui::Window& window,
                                                                     kui::App& app) const;
    std::expected<bool, application::ApplicationError> step(const TelemetryPlot& plot,
                                                            kui::App& app);
    bool load_next_lap();
    void build_axis();
    UiCommitStep change_plot(const StagedPlot& staged, kui::Window& window, kui::App& app);

    std::shared_ptr<const structural::AxisEdit> edit_;
    std::uint64_t revision_ = 0;
    std::optional<application::records::plot::PersistedTelemetryPlotAxis> next_;
    std::optional<ChannelConstructionInputs> inputs_;
    // The plot's trace environment, which the traces built here read for as long as they live.
    std::shared_ptr<traces::TraceEnvironment> environment_;
    std::vector<traces::ChannelTrace> pending_;
    std::size_t lap_cursor_ = 0;
    std::optional<PlotAxisTraces> built_;
    std::optional<PlotAxisTraces> released_;
};

// The staged adapter of "plot_axes".
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError> begin_axis_preparation(
    const application::UiCommitRequest& request);

}  // namespace kelvanor::desk::root
