/*
 * Holds the user's application settings: how they are saved, how they are changed, and how a
 * change reaches the rest of the app. A setter compares first and returns false without any signal
 * when the value is the same; otherwise it stores the value, applies or redraws where the setting
 * affects drawing, and announces the change. Vehicle geometry from outside goes through a range
 * check before its setter. An observer on the settings entity raises a revision counter and asks
 * for the settings area to be published again.
 */
#include "kelvanor-desk-model/state/app_settings.hpp"

#include <array>
#include <cmath>

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/theme/theme.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
namespace kinds = application::kinds;

// These limits repeat the bounds given to MetresKind in the SatelliteViewSettings spec. Change
// both together, or the schema will state a range other than the one enforced.
constexpr double max_car_width_m = 20;
constexpr double max_gps_offset_m = 20;

struct FontSizeRow {
    std::string_view name;
    std::string_view label;
    float base_text_size;
};

// Rows are looked up by the numeric value of FontSizeVariant, so their order must follow the enum
// and the names in its spec.
constexpr std::array<FontSizeRow, 5> font_sizes{{
    {"ExtraSmall", "Extra small", 10.0F},
    {"Small", "Small", 12.0F},
    {"Medium", "Medium", 14.0F},
    {"Large", "Large", 16.0F},
    {"ExtraLarge", "Extra large", 18.0F},
}};

// A metre value whose schema states its range.
template <int Min, int Max>
struct MetresKind : kinds::F64 {
    static application::SchemaType schema_type() {
        return {"double", "double", true, [](application::SchemaGenerator&) {
                    Json schema = kinds::scalar_schema("number", "double");
                    schema["minimum"] = static_cast<double>(Min);
                    schema["maximum"] = static_cast<double>(Max);
                    return schema;
                }};
    }
};

constexpr const char* update_channel_description =
    "The release channel the production app follows; `None` keeps the channel it was installed "
    "from.";
constexpr const char* plot_wheel_description =
    "Preferences saved before this setting existed keep the wheel zooming.";
constexpr const char* color_vision_description =
    "How colors are rendered for the user's color vision. It is this user's alone: it changes\n"
    "how colors look, never a saved color, and no workspace or page carries it. Preferences\n"
    "saved before it existed render standard colors.";

// Both ends are included, and NaN or an infinity is refused.
bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// A car width of 0 passes, as do offsets of exactly -20 and 20.
bool geometry_in_range(const SatelliteViewSettings& geometry) {
    return within(geometry.car_width_m, 0, max_car_width_m) &&
           within(geometry.gps_sensor_offset_x_m, -max_gps_offset_m, max_gps_offset_m) &&
           within(geometry.gps_sensor_offset_y_m, -max_gps_offset_m, max_gps_offset_m);
}

// The theme follows the record: colour-vision mode to the design tokens, base text size to the
// theme, then every window redraws.
void apply_appearance(const AppSettings& settings, kui::App& app) {
    // The mode is set before the theme syncs its design tokens, so the sync runs with the new mode
    // in force.
    orsolt::ui::design::set_active_color_vision(design_color_vision(settings.color_vision));
    // Without a theme installed the mode is still set and the windows still redraw; only the font
    // size and the token sync are left out.
    if (app.has_global<orsolt::ui::Theme>()) {
        orsolt::ui::Theme::global_mut(app).font_size = base_text_size(settings.font_size);
        orsolt::ui::Theme::sync_design_tokens(app);
    }
    app.refresh_windows();
}

// Call this after the new value is stored: listeners may read the settings as soon as they hear of
// the change. The typed event says what changed, SavedValueChanged carries no detail, and notify
// marks the entity itself as changed.
void announce(kui::Context<AppSettings>& cx, AppSettingsChange::Kind kind) {
    cx.emit(AppSettingsChange{kind});
    cx.emit(SavedValueChanged{});
    cx.notify();
}

// Returns whether the slot was written. The setters rely on false to stop before announcing, so
// setting the same value twice signals once.
template <class V>
bool replace(V& slot, const V& value) {
    if (slot == value)
        return false;
    slot = value;
    return true;
}

}  // namespace

const application::UnitEnumSpec& unit_enum_spec(FontSizeVariant) {
    // Built on first use and kept for the life of the program, so the returned reference stays
    // valid.
    static const application::UnitEnumSpec spec{
        .name = "FontSizeVariant",
        .identity = "kelvanor_desk::globals::settings::FontSizeVariant",
        .names = {"ExtraSmall", "Small", "Medium", "Large", "ExtraLarge"}};
    return spec;
}

// The value indexes the table without a range check, so it must be one of the five sizes.
std::string_view font_size_label(FontSizeVariant size) {
    return font_sizes[static_cast<std::size_t>(size)].label;
}

// Index 2, the Medium row, gives 14.
float base_text_size(FontSizeVariant size) {
    return font_sizes[static_cast<std::size_t>(size)].base_text_size;
}

// Matches the displayed label exactly, including case: "Extra large" gives index 4, while the
// saved name "ExtraLarge" gives nothing.
std::optional<FontSizeVariant> font_size_from_label(std::string_view label) {
    for (std::size_t i = 0; i < font_sizes.size(); ++i) {
        if (font_sizes[i].label == label)
            return static_cast<FontSizeVariant>(i);
    }
    return std::nullopt;
}

const application::UnitEnumSpec& unit_enum_spec(UpdateChannel) {
    static const application::UnitEnumSpec spec{.name = "UpdateChannel",
                                                .identity = "kelvanor_desk::updates::UpdateChannel",
                                                .names = {"stable", "beta"},
                                                .description =
                                                    "The release channel the production app "
                                                    "follows."};
    return spec;
}

const application::UnitEnumSpec& unit_enum_spec(PlotWheel) {
    static const application::UnitEnumSpec spec{
        .name = "PlotWheel",
        .identity = "kelvanor_desk::globals::settings::PlotWheel",
        .names = {"Zoom", "Scroll"},
        .descriptions = {"Zooms at the pointer.", "Moves the plot sideways."},
        .description =
            "What a notch of the mouse wheel does in a time or distance plot. With the command "
            "modifier\n(Ctrl, ⌘ on macOS) the wheel zooms and with Shift it moves the plot "
            "sideways, whichever is\nchosen. Trackpads are not affected."};
    return spec;
}

// The kit's own schema of the mode, with its descriptions of each kind of color vision.
application::Json color_vision_schema() {
    return orsolt::ui::design::ColorVision::json_schema();
}

const application::UnitEnumSpec& unit_enum_spec(ColorVisionSetting) {
    static const application::UnitEnumSpec spec{.name = "ColorVision",
                                                .identity = "orsolt_ui::design::ColorVision",
                                                .names = {"standard", "red_green", "blue_yellow"},
                                                .schema = color_vision_schema};
    return spec;
}

// The cast carries the number across, so both enums must list their modes in the same order.
// Reordering one would silently select another mode.
orsolt::ui::design::ColorVision design_color_vision(ColorVisionSetting setting) {
    return static_cast<orsolt::ui::design::ColorVision::Value>(setting);
}

// All three fields are marked defaulted, and each range is given in metres as template arguments.
const application::RecordSpec<SatelliteViewSettings>& SatelliteViewSettings::spec() {
    using S = SatelliteViewSettings;
    static const auto spec = application::declare_record<S>(
        {.name = "SatelliteViewSettings",
         .identity = "kelvanor_desk::globals::settings::SatelliteViewSettings"},
        {field<&S::car_width_m, MetresKind<0, 20>>("car_width_m", {.defaulted = true}),
         field<&S::gps_sensor_offset_x_m, MetresKind<-20, 20>>("gps_sensor_offset_x_m",
                                                               {.defaulted = true}),
         field<&S::gps_sensor_offset_y_m, MetresKind<-20, 20>>("gps_sensor_offset_y_m",
                                                               {.defaulted = true})});
    return spec;
}

// Keys the spec does not know are skipped. Of the fields, font_size and unit_set are the ones not
// marked defaulted.
const application::RecordSpec<AppSettings>& AppSettings::spec() {
    using S = AppSettings;
    using application::UnitEnum;
    static const auto spec = application::declare_record<S>(
        {.name = "AppSettings",
         .identity = "kelvanor_desk::globals::settings::AppSettings",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&S::assistant_access, kinds::Bool>("assistant_access", {.defaulted = true}),
         field<&S::font_size, UnitEnum<FontSizeVariant>>("font_size"),
         field<&S::unit_set, UnitEnum<UnitSet>>("unit_set"),
         field<&S::satellite_view, application::Record<SatelliteViewSettings>>("satellite_view",
                                                                               {.defaulted = true}),
         field<&S::update_channel, kinds::Optional<UnitEnum<UpdateChannel>>>(
             "update_channel", {.defaulted = true, .description = update_channel_description}),
         field<&S::plot_wheel, UnitEnum<PlotWheel>>(
             "plot_wheel", {.defaulted = true, .description = plot_wheel_description}),
         field<&S::color_vision, UnitEnum<ColorVisionSetting>>(
             "color_vision", {.defaulted = true, .description = color_vision_description})});
    return spec;
}

// Returns a copy, so editing the result changes nothing in the app; changes go through the
// setters.
AppSettings read_app_settings(const kui::App& app) {
    return app.global<AppSettingsEntity>().entity.read(app);
}

// Applies the stored settings without announcing anything, since no value has changed.
void apply_appearance_settings(kui::App& app) {
    const kui::Entity<AppSettings> entity = app.global<AppSettingsEntity>().entity;
    app.update(entity, [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
        apply_appearance(settings, cx);
    });
}

bool set_font_size(AppSettings& settings, kui::Context<AppSettings>& cx, FontSizeVariant size) {
    if (!replace(settings.font_size, size))
        return false;
    // Runs after the value is stored, because apply_appearance reads the size from the record.
    apply_appearance(settings, cx);
    announce(cx, AppSettingsChange::appearance);
    return true;
}

bool set_color_vision(AppSettings& settings, kui::Context<AppSettings>& cx,
                      ColorVisionSetting mode) {
    if (!replace(settings.color_vision, mode))
        return false;
    apply_appearance(settings, cx);
    announce(cx, AppSettingsChange::appearance);
    return true;
}

// Nothing is redrawn from here; the units event is what tells listeners to convert again.
bool set_unit_set(AppSettings& settings, kui::Context<AppSettings>& cx, UnitSet units) {
    if (!replace(settings.unit_set, units))
        return false;
    announce(cx, AppSettingsChange::units);
    return true;
}

bool set_plot_wheel(AppSettings& settings, kui::Context<AppSettings>& cx, PlotWheel wheel) {
    if (!replace(settings.plot_wheel, wheel))
        return false;
    // The wheel setting has no kind of its own and is announced as appearance, though neither the
    // theme nor the tokens are touched.
    announce(cx, AppSettingsChange::appearance);
    cx.app().refresh_windows();  // the plots read it when they draw
    return true;
}

bool set_assistant_access(AppSettings& settings, kui::Context<AppSettings>& cx, bool allowed) {
    if (!replace(settings.assistant_access, allowed))
        return false;
    // Also announced as appearance, so a listener for that kind hears of changes that alter
    // nothing on screen.
    announce(cx, AppSettingsChange::appearance);
    return true;
}

// Stores the geometry as given; set_vehicle_geometry is the route that checks the range first.
bool set_satellite_view(AppSettings& settings, kui::Context<AppSettings>& cx,
                        const SatelliteViewSettings& geometry) {
    // Copied before replace overwrites it, so that the offsets can still be compared.
    const auto before = settings.satellite_view;
    if (!replace(settings.satellite_view, geometry))
        return false;
    const bool offset_moved = before.gps_sensor_offset_x_m != geometry.gps_sensor_offset_x_m ||
                              before.gps_sensor_offset_y_m != geometry.gps_sensor_offset_y_m;
    // One kind is sent per change and the offset wins: going from width 1.8 to 2.0 while an offset
    // also moves is announced as offset, and as width only when both offsets stay put.
    announce(cx, offset_moved ? AppSettingsChange::offset : AppSettingsChange::width);
    cx.app().refresh_windows();  // the satellite map draws the car with it
    return true;
}

bool vehicle_geometry_in_range(const SatelliteViewSettings& geometry) {
    return geometry_in_range(geometry);
}

// There are three outcomes: an error when a value is out of range, with nothing stored; false when
// the geometry equals the current one; true when it was changed.
std::expected<bool, application::ApplicationError> set_vehicle_geometry(
    kui::App& app, const SatelliteViewSettings& geometry) {
    if (!vehicle_geometry_in_range(geometry))
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::invalid_arguments, vehicle_geometry_range_message));
    return app.update(app.global<AppSettingsEntity>().entity,
                      [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                          return set_satellite_view(settings, cx, geometry);
                      });
}

// Does nothing until register_app_settings_revision has set the counter. The count goes up before
// the request, so a publication that follows it finds the new number.
void note_app_settings_changed(kui::App& app) {
    const auto* revision = app.try_global<AppSettingsRevision>();
    if (revision == nullptr)
        return;
    // The global is read as const, but the counter is reached through a pointer and can still be
    // raised.
    revision->counter->fetch_add(1);
    request_area_publication(app, app_settings_area);
}

// The settings entity must already be a global here. The revision is set before the observer is
// added, so the first change observed finds its counter, and detach lets the observer outlive this
// call.
void register_app_settings_revision(kui::App& app) {
    app.set_global(AppSettingsRevision{});
    app.observe(
           app.global<AppSettingsEntity>().entity,
           [](const kui::Entity<AppSettings>&, kui::App& app) { note_app_settings_changed(app); })
        .detach();
}

}  // namespace kelvanor::desk
