/*
 * Holds ready-made telemetry layouts as JSON text and turns them into typed records for the rest
 * of the page code. The public functions pick a document and pass it to read_builtin, which parses
 * it on that call and goes to kui::fatal when the text can't be read. Nothing is cached, so
 * callers get a fresh value each time. The codec named in a call has to match the shape of its
 * document: a whole page is a plain record, whereas a single row or widget is wrapped in an object
 * with a type tag beside its content.
 */
#include "kelvanor-desk/page/preconfigured_pages.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "ui-framework/fatal.hpp"

namespace kelvanor::desk {

namespace {

namespace rec = application::records;

// One plot row with two axes, each holding a single channel. The "type" tag selects the variant
// and "row" carries its content, which is the form AdjacentEnum reads. All limits are marked
// automatic, with 0 and 1 stored beside the flags. Both traces use color index 0 and a solid line;
// the fill of about 0.15 on the brake channel is the one drawing setting in which they differ.
constexpr std::string_view brake_throttle_document = R"({
  "type": "plot",
  "row": {
    "height": 0.2,
    "axes": [
      {
        "name": "Throttle", "color_index": 0, "show_grid": null, "show_value": true,
        "min": 0.0, "min_auto": true, "max": 1.0, "max_auto": true,
        "channels": [
          {"channel": {"Mandatory": "Throttle"}, "display_unit_override": null,
           "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid", "show_value": true}
        ]
      },
      {
        "name": "Brake", "color_index": 0, "show_grid": null, "show_value": true,
        "min": 0.0, "min_auto": true, "max": 1.0, "max_auto": true,
        "channels": [
          {"channel": {"Mandatory": "Brake"}, "display_unit_override": null,
           "fill_opacity": 0.14999999105930328, "smoothness": 0.0, "line_style": "Solid",
           "show_value": true}
        ]
      }
    ]
  }
})";

// Widgets put their content under "widget" where a plot row uses "row". Lateral G goes on x and
// longitudinal G on y. All four limits are marked automatic here, unlike the scatter widget inside
// the basic page, which has fixed ones.
constexpr std::string_view g_forces_document = R"({
  "type": "scatter",
  "widget": {
    "width": 0.5, "name": "G-Forces",
    "x_channel": {"channel": {"Mandatory": "LateralG"}, "display_unit_override": null,
                  "fill_opacity": 0.0, "smoothness": 0.5, "line_style": "Solid", "show_value": true},
    "y_channel": {"channel": {"Mandatory": "LongitudinalG"}, "display_unit_override": null,
                  "fill_opacity": 0.0, "smoothness": 0.5, "line_style": "Solid", "show_value": true},
    "x_min": 0.0, "x_max": 1.0, "x_min_auto": true, "x_max_auto": true,
    "y_min": 0.0, "y_max": 1.0, "y_min_auto": true, "y_max_auto": true,
    "aspect_ratio": "square", "show_grid": "ShowGrid",
    "point_opacity": 0.089999996, "point_radius": 1.0, "current_radius": 5.0
  }
})";

// With color_mode set to "channel", the map names a channel to color by, here the computed
// TimeGain, together with a palette and value limits. The limits are marked automatic, so 0 and 1
// are just the stored numbers beside the flags.
constexpr std::string_view time_gain_map_document = R"({
  "type": "track_map",
  "widget": {
    "width": 0.5, "name": "Time-Gain Map", "color_mode": "channel", "channel_layout": "multiple",
    "channel": {"channel": {"Computed": "TimeGain"}, "display_unit_override": null,
                "fill_opacity": 0.0, "smoothness": 1.0, "line_style": "Solid", "show_value": true},
    "palette": "green_gray_red", "palette_inverted": false,
    "value_min": 0.0, "value_max": 1.0, "value_min_auto": true, "value_max_auto": true,
    "following_car": false, "satellite_visible": false, "show_legend": false,
    "channel_line_width": 6.0
  }
})";

// This map is colored by sector instead of by a channel, so the inner "channel" is null. The outer
// "channel" object is still written in full, as in the other track maps, because the line settings
// live at that level.
constexpr std::string_view best_sectors_document = R"({
  "type": "track_map",
  "widget": {
    "width": 0.5, "name": "Best sectors", "color_mode": "best_sectors", "channel_layout": "multiple",
    "channel": {"channel": null, "display_unit_override": null,
                "fill_opacity": 0.0, "smoothness": 0.0, "line_style": "Solid", "show_value": true},
    "palette": "sequential", "palette_inverted": false,
    "value_min": 0.0, "value_max": 1.0, "value_min_auto": true, "value_max_auto": true,
    "following_car": false, "satellite_visible": false, "show_legend": false,
    "channel_line_width": 6.0
  }
})";

// A complete page: seven plot rows, then one row of three widgets. The sizes are shares of a
// whole. The eight row heights add up to about 1 (0.778 for the plots plus 0.222 for the widget
// row), and the three widget widths do too (0.348 + 0.276 + 0.376). When a row or widget is added
// or resized, adjust its neighbors so that these sums hold. Gear (0 to 6) and the G-force scatter
// have fixed limits; Brake and Throttle fix just the lower one at 0.
constexpr std::string_view basic_telemetry_document = R"({
  "name": "Basic Telemetry",
  "layout": {"column_widths_rems": [36.693874, 58.214287, 55.285717],
             "files_collapsed": false, "video_collapsed": false},
  "rows": [
    {"type": "plot", "row": {"height": 0.13057609, "axes": [{
      "name": "Delta T", "color_index": 0, "show_grid": null, "logarithmic": false,
      "min": 0.1, "min_auto": true, "max": 1.0, "max_auto": true,
      "channels": [{"channel": {"Computed": "DeltaT"}, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.4899999797344208, "line_style": "Solid", "show_value": true}]}]}},
    {"type": "plot", "row": {"height": 0.12854181, "axes": [{
      "name": "Speed", "color_index": 0, "show_grid": null, "logarithmic": false,
      "min": 0.1, "min_auto": true, "max": 1.0, "max_auto": true,
      "channels": [{"channel": {"Base": "Speed"}, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.0, "line_style": "Solid", "show_value": true}]}]}},
    {"type": "plot", "row": {"height": 0.12589717, "axes": [{
      "name": "Brake", "color_index": 0, "show_grid": null, "logarithmic": false,
      "min": 0.0, "min_auto": false, "max": 1.0, "max_auto": true,
      "channels": [{"channel": {"Mandatory": "Brake"}, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.0, "line_style": "Solid", "show_value": true}]}]}},
    {"type": "plot", "row": {"height": 0.12193248, "axes": [{
      "name": "Throttle", "color_index": 0, "show_grid": null, "logarithmic": false,
      "min": 0.0, "min_auto": false, "max": 100.0, "max_auto": true,
      "channels": [{"channel": {"Mandatory": "Throttle"}, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.0, "line_style": "Solid", "show_value": true}]}]}},
    {"type": "plot", "row": {"height": 0.08721996, "axes": [{
      "name": "Steering Angle", "color_index": 0, "show_grid": "ShowZeroline", "logarithmic": false,
      "min": 0.0, "min_auto": true, "max": 1.0, "max_auto": true,
      "channels": [{"channel": {"Mandatory": "SteeringAngle"}, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.0, "line_style": "Solid", "show_value": true}]}]}},
    {"type": "plot", "row": {"height": 0.088609725, "axes": [{
      "name": "Lateral Offset", "color_index": 0, "show_grid": "ShowZeroline", "logarithmic": false,
      "min": 0.0, "min_auto": true, "max": 1.0, "max_auto": true,
      "channels": [{"channel": {"Computed": "LateralOffset"}, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.0, "line_style": "Solid", "show_value": true, "point_radius": 2.25}]}]}},
    {"type": "plot", "row": {"height": 0.09541073, "axes": [{
      "name": "Gear", "color_index": 0, "show_grid": "ShowGrid", "logarithmic": false,
      "min": 0.0, "min_auto": false, "max": 6.0, "max_auto": false,
      "channels": [{"channel": {"Mandatory": "Gear"}, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.0, "line_style": "Solid", "show_value": true}]}]}},
    {"type": "widgets", "row": {"height": 0.22181177, "widgets": [
      {"type": "track_map", "widget": {
        "width": 0.34776682, "name": "", "color_mode": "lap_colors", "channel_layout": "multiple",
        "channel": {"channel": null, "display_unit_override": null, "fill_opacity": 0.0,
                    "smoothness": 0.0, "line_style": "Solid", "show_value": true},
        "palette": "sequential", "palette_inverted": false, "logarithmic": false,
        "value_min": 0.0, "value_max": 1.0, "value_min_auto": true, "value_max_auto": true,
        "following_car": true, "satellite_visible": true, "show_legend": true,
        "channel_line_width": 6.0}},
      {"type": "scatter", "widget": {
        "width": 0.27592114, "name": "G-Forces",
        "x_channel": {"channel": {"Mandatory": "LateralG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.25, "line_style": "Solid",
                      "show_value": true},
        "y_channel": {"channel": {"Mandatory": "LongitudinalG"}, "display_unit_override": null,
                      "fill_opacity": 0.0, "smoothness": 0.25, "line_style": "Solid",
                      "show_value": true},
        "x_min": -2.5, "x_max": 2.5, "x_min_auto": false, "x_max_auto": false,
        "y_min": -2.5, "y_max": 1.5, "y_min_auto": false, "y_max_auto": false,
        "aspect_ratio": "square", "show_grid": "ShowGrid",
        "point_opacity": 0.22, "point_radius": 1.0, "current_radius": 5.0}},
      {"type": "track_map", "widget": {
        "width": 0.3763121, "name": "Time-Gain", "color_mode": "channel",
        "channel_layout": "multiple",
        "channel": {"channel": {"Computed": "TimeGain"}, "display_unit_override": null,
                    "fill_opacity": 0.0, "smoothness": 1.0, "line_style": "Solid",
                    "show_value": true},
        "palette": "green_gray_red", "palette_inverted": false, "logarithmic": false,
        "value_min": 0.1, "value_max": 1.0, "value_min_auto": true, "value_max_auto": true,
        "following_car": false, "satellite_visible": false, "show_legend": false,
        "channel_line_width": 3.5}}
    ]}}
  ]
})";

// K is the codec, not the record: it drives the parsing and names the result type through
// K::Value. The documents are compile-time constants, but they are parsed at run time. A typo in
// the JSON or an incompatible change to a record type therefore still builds, and shows up when
// the affected preset is requested.
template <class K>
typename K::Value read_builtin(std::string_view document) {
    auto read = application::read_text_value<K>(document);
    // There is no fallback layout. The text is part of the program, so a failed read means that
    // document and record type disagree, and the codec's message is appended to say where.
    if (!read)
        kui::fatal("built-in telemetry configuration must be valid: " + read.error());
    // The local is a wrapper around the value, not the returned type itself, so the explicit move
    // is what takes the record out without copying it.
    return std::move(*read);
}

}  // namespace

rec::pages::PersistedTelemetryPage basic_telemetry_page_record() {
    // Read with Record because the page object has no type tag at its top level; the tags appear
    // further in, on the rows and widgets.
    return read_builtin<application::Record<rec::pages::PersistedTelemetryPage>>(
        basic_telemetry_document);
}

saved_docs::PersistedTelemetryRow brake_throttle_row_record() {
    // A row can be a plot or a group of widgets, so the tagged codec is needed here to choose the
    // variant from "type".
    return read_builtin<application::AdjacentEnum<saved_docs::PersistedTelemetryRow>>(
        brake_throttle_document);
}

saved_docs::PersistedTelemetryWidget preconfigured_widget(int preset) {
    using Widget = application::AdjacentEnum<saved_docs::PersistedTelemetryWidget>;
    switch (preset) {
        case g_forces_preset:
            return read_builtin<Widget>(g_forces_document);
        case time_gain_map_preset:
            return read_builtin<Widget>(time_gain_map_document);
        // Every number other than the two presets above ends up here, including negative ones. A
        // new preset needs its own case, or it silently yields the best sectors map.
        default:
            return read_builtin<Widget>(best_sectors_document);
    }
}

}  // namespace kelvanor::desk
