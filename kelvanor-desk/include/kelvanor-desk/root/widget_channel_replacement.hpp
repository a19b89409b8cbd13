#pragma once
// The UI-thread side of a staged change of one widget channel slot (its channel, display unit or
// smoothing). The trace that will draw the slot's new configuration is prepared beside the one
// that keeps drawing (root/trace_replacement), against the laps the widget draws: the selected
// ones, or every loaded outing's for a table of all laps. Every step and the commit check that
// the script library, the page and the widget's slot are still the ones the change read. Only
// the commit lands it, in place on the widget: the widget takes its new saved form and its view
// the prepared trace, while the page's other rows and widgets keep their views and caches.

#include <memory>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/page/structural/widget_channel_commands.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/root/trace_replacement.hpp"
#include "kelvanor-desk/widgets/widget_channel_slots.hpp"

namespace kelvanor::desk::root {

class WidgetChannelReplacement final : public UiPreparation {
  public:
    WidgetChannelReplacement(std::shared_ptr<const structural::WidgetChannelEdit> change,
                             std::uint64_t revision,
                             application::records::plot::PersistedTelemetryPlotChannel next,
                             WidgetChannelSlots slots);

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
    const std::optional<traces::ChannelTrace>& retired() const { return steps_.retired; }

  private:
    struct Target {
        kui::Entity<TelemetryPage> page;
        kui::Entity<TelemetryWidget> widget;
        // The widget's saved form with the slot's new configuration.
        application::records::workspace_document::PersistedTelemetryWidget changed;
        ConstructionLapScope scope = ConstructionLapScope::selected;
    };
    std::expected<Target, application::ApplicationError> resolve(kui::Window& window,
                                                                 kui::App& app) const;
    std::expected<bool, application::ApplicationError> step(const Target& target, kui::App& app);

    std::shared_ptr<const structural::WidgetChannelEdit> change_;
    std::uint64_t revision_ = 0;
    application::records::plot::PersistedTelemetryPlotChannel next_;
    // Where the widget's kind keeps the slot in its saved settings.
    WidgetChannelSlots slots_;
    TraceReplacement steps_;
};

// The staged adapter of "widget_channels".
std::expected<std::unique_ptr<UiPreparation>, application::ApplicationError>
begin_widget_channel_replacement(const application::UiCommitRequest& request);

}  // namespace kelvanor::desk::root
