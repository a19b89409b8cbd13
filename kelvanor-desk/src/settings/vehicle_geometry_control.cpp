/*
 * Builds the number fields for the car width and the GPS sensor offsets, and carries values
 * between them and the satellite view settings. At a render vehicle_geometry_control finds or
 * makes the row's field and brings in a value that changed elsewhere. Enter or leaving the field
 * takes the other way, through commit_geometry_field, which parses, clamps and writes. The view
 * keeps the fields between renders, along with the settings value last taken into account for each
 * and one error shared by the rows.
 */
#include "settings/vehicle_geometry_control.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/number_input.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// The settings hold a car up to 20 m wide and a sensor up to 20 m from its centre either way;
// the fields step by a centimetre.
constexpr double max_car_width_m = 20;
constexpr double max_gps_offset_m = 20;
constexpr double geometry_step_m = 0.01;
// Wide enough to show a signed value in centimetres ("-12.34") between the step buttons.
constexpr float geometry_field_rems = 10;

// Returns a reference so that the same mapping serves reading and writing. A row other than
// CarWidth and GpsOffsetX lands on the y offset, as in vehicle_geometry_field; the two must agree
// when a row is added.
double& geometry_value(SatelliteViewSettings& geometry, SettingRow row) {
    if (row == SettingRow::CarWidth)
        return geometry.car_width_m;
    return row == SettingRow::GpsOffsetX ? geometry.gps_sensor_offset_x_m
                                         : geometry.gps_sensor_offset_y_m;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// parse_number of this text gives value again. That form takes at most 24 characters, which the
// buffer holds.
std::string number_text(double value) {
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

// Accepts a number only if it fills the text apart from spaces at the ends: " 1.5 " gives 1.5,
// while an empty text, "1.5m" and "+2" give nothing.
std::optional<double> parse_number(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double value = 0;
    // Parsing stops at the first character that does not fit, so "1,5" yields 1 with the pointer
    // at the comma; the check of the end position rejects it. The finite check is there because
    // from_chars also reads "inf" and "nan".
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Leaving the field puts its text in range already (the kit's number field does); Enter does
// the same here, and the field then shows the value written.
void show_in_field(const kui::Entity<kit::InputState>& input, double value,
                   kui::WindowHandle window, kui::App& app) {
    (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
        a.update(input, [&](kit::InputState& state, kui::Context<kit::InputState>& cx) {
            state.set_value(number_text(value), w, cx);
        });
    });
}

// Writes what the field holds into the settings. Each way out refreshes the windows, so an error
// or a changed value appears in the next frame.
void commit_geometry_field(SettingsView& view, SettingRow row,
                           const kui::Entity<kit::InputState>& input, kui::WindowHandle window,
                           kui::App& app) {
    const auto typed = parse_number(input.read(app).text());
    if (!typed) {
        view.geometry_error = {row, vehicle_geometry_range_message};
        app.refresh_windows();
        return;
    }
    const VehicleGeometryField field = vehicle_geometry_field(row);
    // A width of 25 becomes 20 and an offset of -30 becomes -20. The field's text is replaced only
    // when clamping changed the number, so "1.50" stays as typed.
    const double value = std::clamp(*typed, field.min_m, field.max_m);
    if (value != *typed)
        show_in_field(input, value, window, app);
    // The geometry is written as a whole, so it is read afresh and one member replaced; the other
    // two keep their current values.
    SatelliteViewSettings geometry = read_app_settings(app).satellite_view;
    geometry_value(geometry, row) = value;
    auto written = set_vehicle_geometry(app, geometry);
    if (written) {
        // Recorded only after a successful write. The next geometry_field then finds the shown
        // value equal to the setting and leaves the text alone.
        view.number_fields_shown[row] = value;
        view.geometry_error.reset();
    } else
        view.geometry_error = {row, written.error().message};
    app.refresh_windows();
}

// Creates the field for a row that has none yet, and files the entity, its shown value and its
// subscription in the view. The caller must have checked that the row is absent, as emplace does
// not replace an existing entry.
kui::Entity<kit::InputState> make_geometry_field(const SettingsViewRef& view, SettingRow row,
                                                 double current, kui::Window& window,
                                                 kui::App& app) {
    const VehicleGeometryField bounds = vehicle_geometry_field(row);
    auto field = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        kit::InputState state = kit::InputState::make(window, cx)
                                    .default_value(number_text(current))
                                    .min_value(bounds.min_m)
                                    .max_value(bounds.max_m);
        state.number_settings = kit::NumberSettings{.step = bounds.step_m};
        return state;
    });
    view->number_fields.emplace(row, field);
    view->number_fields_shown[row] = current;
    view->number_field_changes.push_back(app.subscribe<kit::InputEvent>(
        field,
        [weak = std::weak_ptr<SettingsView>(view), row, handle = window.handle()](
            const kui::Entity<kit::InputState>& input, const kit::InputEvent& event, kui::App& a) {
            // The handler holds the view weakly, so it does not keep a closed one alive; once the
            // view is gone the event is ignored. Other events pass without a write, so half-typed
            // numbers do not reach the settings.
            auto v = weak.lock();
            if (!v || (event.kind != kit::InputEvent::Kind::press_enter &&
                       event.kind != kit::InputEvent::Kind::blur))
                return;
            commit_geometry_field(*v, row, input, handle, a);
        }));
    return field;
}

kui::Entity<kit::InputState> geometry_field(const SettingsViewRef& view, SettingRow row,
                                            kui::Window& window, kui::App& app) {
    SatelliteViewSettings geometry = read_app_settings(app).satellite_view;
    const double current = geometry_value(geometry, row);
    const auto found = view->number_fields.find(row);
    if (found == view->number_fields.end())
        return make_geometry_field(view, row, current, window, app);
    // A value changed elsewhere (the assistant, an undo) is shown unless the user is typing in
    // the field. A value typed is kept until it is written: the frame after the focus leaves the
    // field may come before the field hears of it.
    double& shown = view->number_fields_shown[row];
    // Nothing changed in the settings since the last look, so any text being typed stays
    // untouched.
    if (shown == current)
        return found->second;
    app.update(found->second, [&](kit::InputState& input, kui::Context<kit::InputState>& cx) {
        // Returning before shown is updated leaves the difference in place, so a later render
        // tries again once the focus is gone.
        if (input.focus_handle.is_focused(window))
            return;
        shown = current;
        // Text that already means the new value is kept, such as "1.50" for 1.5. Unreadable text
        // parses to nothing, which differs from any number, and is replaced.
        if (parse_number(input.text()) != current)
            input.set_value(number_text(current), window, cx);
    });
    return found->second;
}

}  // namespace

// The width starts at 0, while the offsets run to both sides of it. These limits serve both the
// field's own bounds and the clamp at commit.
VehicleGeometryField vehicle_geometry_field(SettingRow row) {
    switch (row) {
        case SettingRow::CarWidth:
            return {
                .id = "car-width", .min_m = 0, .max_m = max_car_width_m, .step_m = geometry_step_m};
        case SettingRow::GpsOffsetX:
            return {.id = "gps-offset-x",
                    .min_m = -max_gps_offset_m,
                    .max_m = max_gps_offset_m,
                    .step_m = geometry_step_m};
        default:
            return {.id = "gps-offset-y",
                    .min_m = -max_gps_offset_m,
                    .max_m = max_gps_offset_m,
                    .step_m = geometry_step_m};
    }
}

// The error belongs to a single row, so the hint is filled only for the row that caused it and
// stays empty for the others.
RowControl vehicle_geometry_control(const SettingsViewRef& view, SettingRow row,
                                    kui::Window& window, kui::App& app) {
    auto field = geometry_field(view, row, window, app);
    auto control = kui::div();
    control.id(kui::ElementId(kui::SharedString(std::string(vehicle_geometry_field(row).id))))
        .w(kui::rems(geometry_field_rems))
        .child(kit::NumberInput(field).render(window, app));
    std::optional<std::string> hint;
    if (view->geometry_error && view->geometry_error->first == row)
        hint = view->geometry_error->second;
    return {kui::into_any(std::move(control)), std::move(hint)};
}

}  // namespace kelvanor::desk
