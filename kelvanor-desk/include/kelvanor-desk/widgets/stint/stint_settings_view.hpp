#pragma once
// The stint widget's settings panel: a "Display" section (name, what it shows, how laps are
// coloured), one tab per value axis with "Add axis" (up to four) and "Remove axis" (from two
// on), and for the selected axis its "Axis" section (the plot axis fields: name, colour, scale,
// limits, grid, reference lines) and its "Channels": per channel the channel select, a remove
// button and, in the per-lap view, the lap value select; "Add channel" appends one.
//
// Every control acts on the live widget at once; a change the stint settings checks refuse is
// dropped and the widget stays as it was. A view entity of the UI thread, alive while the
// widget's settings are open. The axis fields edit a plot axis made from the selected axis's
// settings, made anew when another axis is shown or the axes change under the panel; then, and
// after a reference line is removed, the panel raises its generation, which names the axis's
// controls, so that all of them start again from the stored axis.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"
#include "kelvanor-desk/widgets/stint/stint_edits.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk::widgets {

class StintSettingsView {
  public:
    static kui::Entity<StintSettingsView> create(const kui::Entity<StintView>& stint,
                                                 kui::Window& window, kui::App& app);

    // Clamped to the axes when shown.
    std::size_t selected_axis() const { return selected_axis_; }
    void select_axis(std::size_t index, kui::Context<StintSettingsView>& cx);
    void add_axis(kui::Context<StintSettingsView>& cx);
    // "Remove axis" on the tab of axis `index`; the axis shown stays shown where it can.
    void remove_axis(std::size_t index, kui::Context<StintSettingsView>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<StintSettingsView>& cx);

  private:
    struct AxisEditor {
        std::size_t index = 0;
        std::size_t axes = 0;  // the widget's axis count it was made for
        // The widget's axis as the fields last followed it.
        application::records::plot::AxisSettings synced{};
        kui::Entity<axis::TelemetryPlotAxis> axis;
        kui::Subscription changes;
    };
    StintSettingsView() = default;
    const kui::Entity<axis::TelemetryPlotAxis>& axis_editor(std::size_t index,
                                                            const StintSaved& saved, kui::App& app);

    kui::WeakEntity<StintView> stint_;
    std::optional<kui::Entity<orsolt::ui::InputState>> name_;
    kui::Subscription name_changes_;
    kui::Subscription widget_changes_;
    std::optional<AxisEditor> axis_editor_;
    std::size_t selected_axis_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace kelvanor::desk::widgets
