/*
 * Supplies the titles and choice lists for select controls. An enum's title is found by position,
 * so a table must follow the declaration order of its enum, while the choice functions return
 * values in the order to offer them, which can differ. Fixed titles are views of string literals;
 * those that may include a unit symbol or the derived mark are returned as strings of their own.
 */
#include "kelvanor-desk-model/state/select_item_titles.hpp"

#include <array>

namespace kelvanor::desk {

namespace {

using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

// The text at the value's place; the tables below list every value in declaration order.
template <class E, std::size_t N>
std::string_view at(const std::array<std::string_view, N>& texts, E value) {
    // The index is not checked, so an enum value added without a table entry would read past the
    // end. Raising only the array's size compiles too, but leaves the new title blank. Returning a
    // view is fine although the callers pass a temporary array, because the view points at a
    // literal and not into the array.
    return texts[static_cast<std::size_t>(value)];
}

}  // namespace

std::string_view select_title(widget_records::HistogramWeight value) {
    return at(std::array<std::string_view, 2>{"Sample Count", "Time Occupancy"}, value);
}
std::string_view select_title(widget_records::HistogramMode value) {
    return at(std::array<std::string_view, 2>{"Multiple", "Interleaved"}, value);
}
std::string_view select_title(widget_records::DrawnLaps value) {
    return at(std::array<std::string_view, 2>{"All", "Selected"}, value);
}
std::string_view select_title(widget_records::ColorBy value) {
    return at(std::array<std::string_view, 2>{"Outing", "Lap"}, value);
}
std::string_view select_title(widget_records::StintShow value) {
    return at(std::array<std::string_view, 2>{"Trace", "Per lap"}, value);
}
std::string_view select_title(PlotLineStyle value) {
    return at(std::array<std::string_view, 4>{"Solid", "Dashed", "Points", "Invisible"}, value);
}
std::string_view select_title(AxisGrid value) {
    return at(std::array<std::string_view, 2>{"Zero Line", "Full Grid"}, value);
}
std::string_view select_title(widget_records::PerformanceDirection value) {
    return at(std::array<std::string_view, 2>{"Lower is better", "Higher is better"}, value);
}
// The selected laps come first here, while DrawnLaps has "All" first, so the two tables cannot be
// swapped.
std::string_view select_title(widget_records::TableLapScope value) {
    return at(std::array<std::string_view, 2>{"Selected Laps", "All Laps"}, value);
}
std::string_view select_title(widget_records::ScatterAspectRatio value) {
    return at(std::array<std::string_view, 4>{"Fill", "Square", "4:3", "16:9"}, value);
}
std::string_view select_title(widget_records::TrackMapColorMode value) {
    return at(std::array<std::string_view, 3>{"Lap colors", "Channel", "Best sectors"}, value);
}
std::string_view select_title(widget_records::TrackMapChannelLayout value) {
    return at(
        std::array<std::string_view, 4>{"Highlighted lap", "Reference lap", "Nested", "Multiple"},
        value);
}
std::string_view select_title(widget_records::TrackMapOrientation value) {
    return at(std::array<std::string_view, 2>{"Track", "North up"}, value);
}
std::string_view select_title(widget_records::TrackMapLineWidth value) {
    return at(std::array<std::string_view, 2>{"Car width", "Fixed"}, value);
}
std::string_view select_title(IntegralScope value) {
    return at(std::array<std::string_view, 2>{"Reset each lap", "Entire outing"}, value);
}
std::string_view select_title(BuilderAxis value) {
    return at(
        std::array<std::string_view, 3>{"Time (s)", "Distance traveled (m)", "Track distance (m)"},
        value);
}
std::string_view select_title(BuilderOperation value) {
    return at(
        std::array<std::string_view, 9>{"Differentiate", "Integrate", "Smooth", "Absolute Value",
                                        "Scale + Offset", "Add (a + b)", "Subtract (a - b)",
                                        "Multiply (a \u00d7 b)", "Divide (a \u00f7 b)"},
        value);
}
std::string_view select_title(ExportOptions value) {
    // Two spaces before the combined format's parenthesis, as the dialog has always shown it.
    return at(std::array<std::string_view, 3>{"Data Only (.kln)", "Data and Video  (.xkln)",
                                              "Video Only (.mp4)"},
              value);
}

std::string_view palette_title(widget_records::TrackMapPalette palette,
                               unsigned color_vision_index) {
    constexpr unsigned red_green = 1;
    if (palette == widget_records::TrackMapPalette::green_gray_red &&
        color_vision_index == red_green)
        palette = widget_records::TrackMapPalette::diverging;
    return at(std::array<std::string_view, 5>{"Blue \u2013 yellow", "Blue \u2013 gray \u2013 red",
                                              "Green \u2013 gray \u2013 red", "Viridis", "Plasma"},
              palette);
}

// Differs from display_unit_title in two ways: Count units keep their symbol here, and "fraction"
// is in lower case.
std::string unit_select_title(ConcreteUnit unit) {
    if (unit == ConcreteUnit::custom())
        return "Custom";
    if (unit == ConcreteUnit::none())
        return "None";
    if (unit == ConcreteUnit(telemetry::PercentageUnit::UnitFraction))
        return "Unit fraction";
    return std::string(unit.symbol());
}

std::string display_unit_title(ConcreteUnit unit) {
    // Tests the kind and not one unit, so every Count unit reads "Count" whatever its sub-unit is.
    if (unit.kind() == CanonicalUnit::Count)
        return "Count";
    if (unit == ConcreteUnit(telemetry::PercentageUnit::UnitFraction))
        return "Unit Fraction";
    if (unit == ConcreteUnit::none())
        return "None";
    if (unit == ConcreteUnit::custom())
        return "Custom";
    return std::string(unit.symbol());
}

std::vector<ConcreteUnit> display_unit_options(CanonicalUnit kind) {
    std::vector<ConcreteUnit> units;
    // None and Custom have exactly one option each and return before the walk over sub-units.
    if (kind == CanonicalUnit::None)
        return {ConcreteUnit::none()};
    if (kind == CanonicalUnit::Custom)
        return {ConcreteUnit::custom()};
    std::uint8_t count = telemetry::sub_unit_count(kind);
    // An index that gives no unit is skipped, so the list can be shorter than the count.
    for (std::uint8_t i = 0; i < count; ++i)
        if (auto unit = ConcreteUnit::from_indices(static_cast<std::uint64_t>(kind), i))
            units.push_back(*unit);
    return units;
}

// A scripted aggregation gets the same mark in front of its name that channel_title puts before a
// math channel, so both are recognisable as derived.
std::string aggregation_title(const telemetry::scripting::AggregationChoice& choice) {
    bool script =
        std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(choice.value);
    return script ? std::string(derived_mark) + choice.name() : choice.name();
}

std::string channel_title(std::string_view display_name, bool math_channel) {
    return math_channel ? std::string(derived_mark) + std::string(display_name)
                        : std::string(display_name);
}

// Offers lap before outing, the reverse of the title table's order. A position in this list must
// therefore not be used as the enum's number.
std::vector<widget_records::ColorBy> color_by_choices() {
    return {widget_records::ColorBy::lap, widget_records::ColorBy::outing};
}

// This order also differs from the title table, where the highlighted lap comes first and
// "Multiple" last.
std::vector<widget_records::TrackMapChannelLayout> channel_layout_choices() {
    using L = widget_records::TrackMapChannelLayout;
    return {L::multiple, L::nested, L::highlighted, L::reference};
}

// Without video only the data export makes sense, so it is the single choice. With video the
// combined export leads the list.
std::vector<ExportOptions> export_choices(bool has_video) {
    if (!has_video)
        return {ExportOptions::DataOnly};
    return {ExportOptions::DataAndVideo, ExportOptions::DataOnly, ExportOptions::VideoOnly};
}

}  // namespace kelvanor::desk
