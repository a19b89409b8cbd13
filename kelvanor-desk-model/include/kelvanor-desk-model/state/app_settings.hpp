#pragma once
// The application settings: the user's general preferences (text size, display units, vehicle
// geometry, update channel, mouse wheel in plots, colour vision, assistant access) as one
// record, owned by the entity that the global AppSettingsEntity holds. The record is persisted
// under "app-settings" (saved on its change event, serialized on the writer thread), published
// as the area "app_settings" and numbered by the shared settings Revision.
//
// The setters below are the only writers: each compares, writes, and when the value changed
// emits its one-byte change kind, the save event, and notifies the observers.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/persistence/persisted_form.hpp"
#include "kelvanor-desk-model/util/unit_set.hpp"
#include "orsolt-ui/design/color_vision.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

enum class FontSizeVariant { ExtraSmall, Small, Medium, Large, ExtraLarge };
const application::UnitEnumSpec& unit_enum_spec(FontSizeVariant);
std::string_view font_size_label(FontSizeVariant size);
float base_text_size(FontSizeVariant size);
// The size whose label is exactly `label` (byte for byte); nothing for any other text.
std::optional<FontSizeVariant> font_size_from_label(std::string_view label);

using UnitSet = settings_units::UnitSet;

// The vehicle geometry for the satellite map, in metres. The ranges hold when it is written
// (set_vehicle_geometry), not when it is read.
struct SatelliteViewSettings {
    double car_width_m = 0;            // 0 uses the default line width
    double gps_sensor_offset_x_m = 0;  // across the car, positive right
    double gps_sensor_offset_y_m = 0;  // along the car, positive forward
    static const application::RecordSpec<SatelliteViewSettings>& spec();
    friend bool operator==(const SatelliteViewSettings&, const SatelliteViewSettings&) = default;
};

enum class UpdateChannel { stable, beta };
const application::UnitEnumSpec& unit_enum_spec(UpdateChannel);

// What a notch of the mouse wheel does in a time or distance plot.
enum class PlotWheel { Zoom, Scroll };
const application::UnitEnumSpec& unit_enum_spec(PlotWheel);

enum class ColorVisionSetting { standard, red_green, blue_yellow };
const application::UnitEnumSpec& unit_enum_spec(ColorVisionSetting);
orsolt::ui::design::ColorVision design_color_vision(ColorVisionSetting setting);

struct AppSettings {
    bool assistant_access = false;
    FontSizeVariant font_size = FontSizeVariant::Medium;
    UnitSet unit_set = UnitSet::Metric;
    SatelliteViewSettings satellite_view{};
    std::optional<UpdateChannel> update_channel{};
    PlotWheel plot_wheel = PlotWheel::Zoom;
    ColorVisionSetting color_vision = ColorVisionSetting::standard;

    static constexpr SaveTrigger save_trigger = SaveTrigger::on_change_event;
    static constexpr Serialization serialization = Serialization::deferred;
    static const application::RecordSpec<AppSettings>& spec();
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

inline constexpr std::string_view app_settings_key = "app-settings";
inline constexpr std::string_view app_settings_area = "app_settings";
inline constexpr const char* vehicle_geometry_range_message =
    "Car width must be 0–20 m and GPS offsets must be −20–20 m; values must be finite.";

// The one-byte kind each setter emits to the entity's subscribers.
struct AppSettingsChange {
    enum Kind : std::uint8_t { width = 0, offset = 1, appearance = 2, units = 3 };
    Kind kind{};
};

struct AppSettingsEntity {
    kui::Entity<AppSettings> entity;
};

// The settings revision: starts at 0 when the settings area is registered and only grows.
struct AppSettingsRevision {
    std::shared_ptr<std::atomic<std::uint64_t>> counter =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

// A copy of the record (UI thread only).
AppSettings read_app_settings(const kui::App& app);

// Brings the widget kit's theme to the saved font size and colour-vision mode and redraws every
// window: run once at launch, after the widget kit and the persisted settings are in place and
// before the main window opens, so the first frame already has the user's sizes and colours.
void apply_appearance_settings(kui::App& app);

// The setters, inside an update of the settings entity; true when the value changed. The font
// size and colour vision also bring the theme's text size and colours up to date and redraw
// every window.
bool set_font_size(AppSettings& settings, kui::Context<AppSettings>& cx, FontSizeVariant size);
bool set_color_vision(AppSettings& settings, kui::Context<AppSettings>& cx,
                      ColorVisionSetting mode);
bool set_unit_set(AppSettings& settings, kui::Context<AppSettings>& cx, UnitSet units);
bool set_plot_wheel(AppSettings& settings, kui::Context<AppSettings>& cx, PlotWheel wheel);
bool set_assistant_access(AppSettings& settings, kui::Context<AppSettings>& cx, bool allowed);
bool set_satellite_view(AppSettings& settings, kui::Context<AppSettings>& cx,
                        const SatelliteViewSettings& geometry);

// Whether the car width lies in 0 to 20 m and each GPS offset in -20 to 20 m, all finite.
bool vehicle_geometry_in_range(const SatelliteViewSettings& geometry);

// Checks the ranges, then writes the geometry through the settings entity; whether it changed.
std::expected<bool, application::ApplicationError> set_vehicle_geometry(
    kui::App& app, const SatelliteViewSettings& geometry);

// The change notice: one more revision, and one pending publication of "app_settings". Does
// nothing before the settings area is registered (no AppSettingsRevision global).
void note_app_settings_changed(kui::App& app);

// Makes the settings area count: installs the revision at 0 and runs the change notice on every
// notification of the settings entity from now on.
void register_app_settings_revision(kui::App& app);

}  // namespace kelvanor::desk
