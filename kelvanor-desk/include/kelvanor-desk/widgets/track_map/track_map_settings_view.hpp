#pragma once
// The side panel in which the user edits one track map: its name and colour mode, and the rows
// of that mode (the channel's layout, line width and legend; the offset lines to the reference;
// the palette with its preview, the logarithmic scale and the manual bounds), its orientation and
// its channel. It shows the widget's present settings at every draw and hands every edit back at
// once as the changed saved form, which the widget takes only when the track map's settings
// checks pass.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace orsolt::ui {
class InputState;
struct SliderState;
}  // namespace orsolt::ui

namespace kelvanor::desk {

using application::records::widgets::PersistedTrackMapWidget;

// The settings the saved track map holds, field for field.
application::records::widgets::TrackMapSettings track_map_settings_of(
    const PersistedTrackMapWidget& saved);

// The channel line width's slider: 0.2 to 16 on a logarithmic scale, snapping to its 26 widths,
// showing the width clamped into that range (6 for one that is not a number).
orsolt::ui::SliderState channel_line_width_slider(float width);

struct TrackMapSettingsAccess {
    std::function<std::optional<PersistedTrackMapWidget>(const kui::App&)> read;
    std::function<void(PersistedTrackMapWidget, kui::App&)> write;
    std::uint64_t identity = 0;
    // The quantity the channel measures in the drawn laps; none while no drawn lap has it.
    std::function<std::optional<telemetry::CanonicalUnit>(const kui::App&)> quantity = nullptr;
    // The unit the channel is shown in, written after the Min and Max bounds; empty for none.
    std::function<std::string(const kui::App&)> unit_label = nullptr;
};

class TrackMapSettingsView {
  public:
    static kui::Entity<TrackMapSettingsView> make(TrackMapSettingsAccess access, kui::App& app);

    void keep_subscription(kui::Subscription subscription) {
        kept_.push_back(std::move(subscription));
    }
    // The widget's current saved form; none once the widget is gone.
    std::optional<PersistedTrackMapWidget> form(const kui::App& app) const {
        return access_.read(app);
    }
    // Applies `change` to the widget's current saved form; a form the settings checks refuse is
    // dropped. Returns whether the widget took it.
    bool edit(const std::function<void(PersistedTrackMapWidget&)>& change, kui::App& app);

    // Flips one of the panel's switches (the panel's toggle numbers). Turning the logarithmic
    // scale on may repair the value range; the range inputs then show the repaired bounds.
    void flip(int toggle, kui::Window& window, kui::Context<TrackMapSettingsView>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<TrackMapSettingsView>& cx);

  private:
    struct Inputs {
        kui::Entity<orsolt::ui::InputState> name;
        kui::Entity<orsolt::ui::InputState> minimum;
        kui::Entity<orsolt::ui::InputState> maximum;
        kui::Entity<orsolt::ui::SliderState> line_width;
        kui::Entity<orsolt::ui::SliderState> band_opacity;
    };

    explicit TrackMapSettingsView(TrackMapSettingsAccess access) : access_(std::move(access)) {}
    void make_inputs(const PersistedTrackMapWidget& form, kui::Window& window,
                     kui::Context<TrackMapSettingsView>& cx);

    TrackMapSettingsAccess access_;
    std::optional<Inputs> inputs_;
    std::vector<kui::Subscription> kept_;
};

}  // namespace kelvanor::desk
