#pragma once
// The side panel in which the user edits one scatter widget: its label, which laps it draws and
// how it colours them, the shape of its plot area, the styling of its points, its X axis and a
// tab per Y axis. It shows the widget's present values at every draw; every edit is handed back
// to the widget at once as its changed saved form, which it takes only when the form passes the
// scatter's checks.
//
// The view reads and writes the widget through the two functions its opener gives it, so it
// knows nothing of the page that holds the widget.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace orsolt::ui {
class InputState;
struct SliderState;
}  // namespace orsolt::ui

namespace kelvanor::desk::widgets {

using application::records::widgets::SavedScatterWidget;

// "Y axis 3" for an axis without a name of its own; the name without surrounding white space
// otherwise.
std::string scatter_y_axis_label(std::string_view name, std::size_t index);

// The checks a scatter's saved form passes before the widget takes it: the label, the point
// styling within the sliders' ranges, a linear X axis, one to four Y axes and every axis's own
// checks.
std::expected<void, application::ApplicationError> check_scatter_form(
    const SavedScatterWidget& form);

// The selection after Y axis `removed` was taken out of `count` axes: one back when it was at or
// after the removed axis, never below 0.
std::size_t selection_after_removal(std::size_t selected, std::size_t removed);

struct ScatterSettingsAccess {
    // The widget's saved form; none once the widget is gone.
    std::function<std::optional<SavedScatterWidget>(const kui::App&)> read;
    // Gives the widget its new saved form (already checked).
    std::function<void(SavedScatterWidget, kui::App&)> write;
    // The widget's entity identity: part of every element id of the panel.
    std::uint64_t identity = 0;
    // The quantity the channel of slot `slot` (0 the X channel, n the n-th Y axis) measures in
    // the drawn laps; none while no drawn lap has it. It decides the display units offered.
    std::function<std::optional<telemetry::CanonicalUnit>(std::size_t slot, const kui::App&)>
        slot_quantity = nullptr;
    // The unit slot `slot`'s axis shows its values in (its limits' and lines' suffix); none
    // while no drawn lap has the channel.
    std::function<std::optional<telemetry::ConcreteUnit>(std::size_t slot, const kui::App&)>
        slot_unit = nullptr;
};

class ScatterSettingsView {
  public:
    static kui::Entity<ScatterSettingsView> make(ScatterSettingsAccess access, kui::App& app);

    // Kept for as long as the panel lives (its opener's watch of the widget).
    void keep_subscription(kui::Subscription subscription) {
        kept_.push_back(std::move(subscription));
    }
    std::size_t selected_y_axis() const { return selected_y_axis_; }
    std::uint64_t y_axes_generation() const { return y_axes_generation_; }

    // Applies `change` to the widget's current saved form; a form that fails the checks is
    // dropped, the widget keeping what it had. Returns whether the widget took it.
    bool edit(const std::function<void(SavedScatterWidget&)>& change, kui::App& app);
    void select_y_axis(std::size_t index, kui::Context<ScatterSettingsView>& cx);
    void add_y_axis(kui::Context<ScatterSettingsView>& cx);
    void remove_y_axis(std::size_t index, kui::Context<ScatterSettingsView>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<ScatterSettingsView>& cx);

  private:
    struct AxisEditor {
        kui::Entity<axis::TelemetryPlotAxis> axis;
        kui::Subscription edits;
    };
    struct Controls {
        kui::Entity<orsolt::ui::InputState> name;
        kui::Entity<orsolt::ui::SliderState> opacity;
        kui::Entity<orsolt::ui::SliderState> radius;
        kui::Entity<orsolt::ui::SliderState> current_radius;
        std::vector<kui::Subscription> edits;
    };

    explicit ScatterSettingsView(ScatterSettingsAccess access) : access_(std::move(access)) {}
    void make_controls(const SavedScatterWidget& form, kui::Window& window,
                       kui::Context<ScatterSettingsView>& cx);
    // The axis editors in step with the widget's axes: slot 0 the X axis, then the Y axes.
    void sync_axis_editors(const SavedScatterWidget& form, kui::Context<ScatterSettingsView>& cx);
    kui::AnyElement render_display(const SavedScatterWidget& form, kui::Window& window,
                                   kui::Context<ScatterSettingsView>& cx);
    // The axis rows of slot `slot` followed by its channel's fields, under `prefix`.
    std::optional<telemetry::ConcreteUnit> slot_unit(std::size_t slot, const kui::App& app) const {
        return access_.slot_unit ? access_.slot_unit(slot, app) : std::nullopt;
    }
    kui::AnyElement render_axis(const SavedScatterWidget& form, std::size_t slot,
                                const std::string& prefix, kui::Window& window,
                                kui::Context<ScatterSettingsView>& cx);

    ScatterSettingsAccess access_;
    std::uint64_t y_axes_generation_ = 0;
    std::size_t selected_y_axis_ = 0;
    std::optional<Controls> controls_;
    std::vector<AxisEditor> axis_editors_;
    std::uint64_t editors_generation_ = 0;
    std::vector<kui::Subscription> kept_;
};

}  // namespace kelvanor::desk::widgets
