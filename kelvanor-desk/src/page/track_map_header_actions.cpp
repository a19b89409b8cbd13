/*
 * Builds the header actions of a track map widget and carries out their clicks. Labels and toggled
 * marks come from the widget's saved form at the time the list is built. A click goes through a
 * weak handle to one of the two toggles, which flips a flag in that form by way of edit_map, and
 * edit_map reports the change so that the page records it. The satellite toggle may answer with a
 * warning instead of a flip.
 */
#include "kelvanor-desk/page/track_map_header_actions.hpp"

#include <functional>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace {

namespace saved = application::records::workspace_document;
using application::records::widgets::PersistedTrackMapWidget;

// The change runs on the live form by reference, and only while the widget exists and its saved
// form is a track map; otherwise nothing is changed or reported. Callers flip the value they find
// there, not one they read earlier.
void edit_map(const kui::WeakEntity<TelemetryWidget>& self, kui::App& app,
              const std::function<void(PersistedTrackMapWidget&)>& change) {
    (void)app.update(self, [&](TelemetryWidget& widget, kui::Context<TelemetryWidget>& cx) {
        if (auto* map = std::get_if<PersistedTrackMapWidget>(&widget.saved.value)) {
            change(*map);
            widget.report_change(cx);  // the map's saved form is the page's, saved and undoable
        }
    });  // a removed widget has nothing to flip
}

// False while the widget has no content or its content is another kind of view, so the header then
// leaves the satellite action out.
bool has_imagery_layer(const TelemetryWidget& widget, const kui::App& app) {
    const auto view =
        widget.content ? widget.content->downcast<widgets::TrackMapView>() : std::nullopt;
    return view && view->read(app).satellite_layer() != nullptr;
}

void warn(kui::Window& window, kui::App& app, const char* text) {
    orsolt::ui::Root::update(window, app, [&](orsolt::ui::Root& root, kui::Window& w, auto& cx) {
        root.push_notification(orsolt::ui::Notification::make()
                                   .with_kind(orsolt::ui::NotificationKind::Warning)
                                   .with_message(kui::SharedString(text)),
                               w, cx);
    });
}

}  // namespace

std::vector<HeaderAction> track_map_header_actions(const TelemetryWidget& widget,
                                                   const kui::WeakEntity<TelemetryWidget>& self,
                                                   const kui::App& app) {
    const auto* map = std::get_if<PersistedTrackMapWidget>(&widget.saved.value);
    if (!map)
        return {};
    std::vector<HeaderAction> actions;
    if (has_imagery_layer(widget, app))
        actions.push_back(
            {.label = map->satellite_visible ? "Hide Satellite Map" : "Show Satellite Map",
             .icon = (IconName::path(IconName::figma_map)),
             .on_click = [self](const kui::ClickEvent&, kui::Window& window,
                                kui::App& a) { toggle_track_map_satellite(self, window, a); },
             .first_group = false,
             .toggled = map->satellite_visible});
    // Following the car depends on no imagery layer, so a track map gets this action in either
    // case.
    actions.push_back({.label = map->following_car ? "Stop Following Car" : "Follow Car",
                       .icon = kui::SharedString("icons/figma-crosshair.svg"),
                       .on_click = [self](const kui::ClickEvent&, kui::Window&,
                                          kui::App& a) { toggle_track_map_following(self, a); },
                       .first_group = false,
                       .toggled = map->following_car});
    return actions;
}

void toggle_track_map_satellite(const kui::WeakEntity<TelemetryWidget>& self, kui::Window& window,
                                kui::App& app) {
    const auto widget = self.upgrade();
    if (!widget)
        return;
    // Read again at the click, since the form may have changed after the header was built.
    const auto* map = std::get_if<PersistedTrackMapWidget>(&widget->read(app).saved.value);
    if (!map)
        return;
    const auto* track = app.try_global<GlobalTrack>();
    // Only switching on needs a loaded track. With satellite_visible true the first test fails at
    // once, so the imagery can be hidden with no track loaded; with it false and no track, the
    // user is warned and the flag stays false.
    if (!map->satellite_visible && !(track && track->track)) {
        warn(window, app, load_track_for_imagery);
        return;
    }
    edit_map(self, app,
             [](PersistedTrackMapWidget& m) { m.satellite_visible = !m.satellite_visible; });
}

void toggle_track_map_following(const kui::WeakEntity<TelemetryWidget>& self, kui::App& app) {
    edit_map(self, app, [](PersistedTrackMapWidget& m) { m.following_car = !m.following_car; });
}

}  // namespace kelvanor::desk
