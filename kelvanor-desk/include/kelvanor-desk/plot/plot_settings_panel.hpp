#pragma once
// The settings panel of one plot row (`TelemetryPlotSettings`): a section "Plot" with the
// plot-wide fields (the laps it draws, what colours them), one tab per axis with "Remove axis"
// and "Add axis" (a plot may be left with no axis), and, for the chosen axis, its own fields, its
// reference lines and one group per trace.
//
// The panel edits a working copy: the plot's saved form, from which it builds the preview plot
// (sharing the target's trace environment). An axis's fields change the preview's axis in
// place, and so do the drawn laps and their colouring; changes of the plot's structure (an axis
// or a trace added, removed or restyled) build the preview again from the edited form. The target
// sees nothing of it until `edited` is written back.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk {

using application::records::plot::PersistedTelemetryPlotChannel;

inline constexpr std::size_t max_plot_axes = 4;
inline constexpr std::size_t max_plot_traces = 8;

class TelemetryPlotSettings {
  public:
    // `page` is the page the plot lies on: the preview's script channels read the script
    // settings in force there.
    static kui::Entity<TelemetryPlotSettings> make(
        PersistedTelemetryPlot saved, std::shared_ptr<traces::TraceEnvironment> environment,
        kui::App& app, std::optional<kui::EntityId> page = std::nullopt);

    // The preview plot, built from the edited form.
    const kui::Entity<TelemetryPlot>& preview() const { return *plot_; }
    // The plot as edited, in its saved form.
    const PersistedTelemetryPlot& edited() const { return record_; }
    // The axis shown, the last one when the choice lies past the axes.
    std::size_t selected_axis() const;
    const std::vector<kui::Entity<axis::TelemetryPlotAxis>>& axes() const { return axes_; }

    void select_axis(std::size_t index, kui::Context<TelemetryPlotSettings>& cx);
    void add_axis(kui::Context<TelemetryPlotSettings>& cx);
    // Removes the axis at `index`: the axis shown stays shown, or the one before it is shown when
    // it is the one removed.
    void remove_axis(std::size_t index, kui::Context<TelemetryPlotSettings>& cx);
    void set_laps(application::records::widgets::DrawnLaps laps,
                  kui::Context<TelemetryPlotSettings>& cx);
    void set_color_by(application::records::widgets::ColorBy color_by,
                      kui::Context<TelemetryPlotSettings>& cx);
    // Appends a trace with the default look (its value shown) and no channel to the chosen axis.
    void add_channel(kui::Context<TelemetryPlotSettings>& cx);
    // Nothing for an index past the chosen axis's traces.
    void remove_channel(std::size_t index, kui::Context<TelemetryPlotSettings>& cx);
    // The trace at `index` of the chosen axis draws `chosen` instead; its display unit stays
    // only while the drawn laps record the new channel in that unit's kind of quantity.
    void choose_channel(std::size_t index, std::optional<telemetry::scripting::Channel> chosen,
                        kui::Context<TelemetryPlotSettings>& cx);
    // The script of the trace at `index` of the chosen axis reads `binding` for `input`: a new
    // channel to the trace, whose display unit stays as `choose_channel` keeps one. Nothing for
    // a trace without a script.
    void bind_argument(std::size_t index, const std::string& input,
                       std::optional<telemetry::scripting::ScriptArgBinding> binding,
                       kui::Context<TelemetryPlotSettings>& cx);
    // The trace at `index` of the chosen axis, changed by `edit`; a look changed to one outside
    // the trace style bounds, or an index past the traces, changes nothing. With `reload` the
    // trace is loaded again even when only its look (or nothing) changed.
    void edit_channel(std::size_t index,
                      const std::function<void(PersistedTelemetryPlotChannel&)>& edit,
                      kui::Context<TelemetryPlotSettings>& cx, bool reload = false);

    kui::AnyElement render(kui::Window& window, kui::Context<TelemetryPlotSettings>& cx);

  private:
    // The preview takes the edited drawn laps and lap colouring in place.
    void preview_lap_settings(kui::Context<TelemetryPlotSettings>& cx);
    // Draws a new look of a trace in the preview as it is; false when it needs a new preview.
    bool restyle_preview(const PersistedTelemetryPlotChannel& channel,
                         kui::Context<TelemetryPlotSettings>& cx);
    TelemetryPlotSettings(PersistedTelemetryPlot saved,
                          std::shared_ptr<traces::TraceEnvironment> environment)
        : record_(std::move(saved)), environment_(std::move(environment)) {}

    // The kind of quantity the preview's drawn laps record `channel` in; none while no lap
    // read so far holds it.
    std::optional<telemetry::CanonicalUnit> quantity_on_laps(
        const telemetry::scripting::Channel& channel, const kui::App& app) const;
    // A new preview and new axis fields from the edited form.
    void rebuild(kui::Context<TelemetryPlotSettings>& cx);
    // The fields of axis `index` changed: the edited form and the preview take them.
    void axis_edited(std::size_t index, kui::Context<TelemetryPlotSettings>& cx);

    PersistedTelemetryPlot record_;
    std::shared_ptr<traces::TraceEnvironment> environment_;
    std::optional<kui::EntityId> page_;
    std::optional<kui::Entity<TelemetryPlot>> plot_;  // made by the first rebuild
    std::vector<kui::Entity<axis::TelemetryPlotAxis>> axes_;
    std::vector<kui::Subscription> edits_;
    std::size_t selected_ = 0;
};

// The groups of the traces of axis `axis_index`, below its fields: "Channels" with "Add channel",
// then per trace its channel, its removal, "Show value", "Line style" and "Fill opacity" (or "Point
// size" for points). Their controls edit the panel's chosen axis: only that axis's groups are
// shown.
kui::AnyElement render_plot_channel_groups(const TelemetryPlotSettings& panel,
                                           kui::WeakEntity<TelemetryPlotSettings> handle,
                                           std::size_t axis_index, kui::Window& window,
                                           kui::App& app);

}  // namespace kelvanor::desk
