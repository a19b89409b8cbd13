#pragma once
// The UI-thread side of a staged plot row change. A plot that enters a page (created,
// duplicated, or a removal undone) is built before it is shown, one piece per step: each trace,
// each lap of the newest trace, each axis view, then the plot view; the commit then hands the
// built plot to the page, whose other rows keep their views. Every step and the commit check
// first that the workspace revision is the one the change was staged at and that the page still
// stands as the change found it. What an abandoned preparation built is released one item per
// follow-up step (a trace, an axis with its traces, the plot). A plot with library channels is
// refused at any step or the commit once the registry holds another script library than the one
// they were resolved in.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/root/channel_construction_inputs.hpp"
#include "kelvanor-desk/root/plot_build.hpp"
#include "kelvanor-desk/root/plot_edit.hpp"

namespace kelvanor::desk::root {

class PlotPreparation final : public UiPreparation {
  public:
    PlotPreparation(std::shared_ptr<const PlotEdit> edit, std::uint64_t revision);

    Advance advance(kui::Window& window, kui::App& app) override;
    UiCommitStep commit(const application::UiCommitRequest& request, kui::Window& window,
                        kui::App& app) override;
    bool has_steps() const override;
    void run_step(kui::App& app) override;

    std::size_t pending_traces() const { return build_.pending_traces(); }
    std::size_t built_axes() const { return build_.built_axes(); }
    bool holds_built_plot() const { return build_.built(); }

  private:
    // None while the user is editing the page.
    std::expected<kui::Entity<TelemetryPage>, application::ApplicationError> resolve(
        kui::Window& window, kui::App& app) const;
    std::expected<bool, application::ApplicationError> step(kui::App& app);

    std::shared_ptr<const PlotEdit> edit_;
    std::uint64_t revision_ = 0;
    std::optional<ChannelConstructionInputs> inputs_;
    PlotBuild build_;
    // The plots the change took off the page, released a step at a time after the commit.
    std::vector<PageRow> released_;
};

// The staged adapter of "plots".
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError> begin_plot_preparation(
    const application::UiCommitRequest& request);

}  // namespace kelvanor::desk::root
