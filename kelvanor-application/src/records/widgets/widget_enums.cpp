/*
 * Gives each widget enum the table of names it has in JSON, through one overload of unit_enum_spec
 * per enum type. The argument selects the overload and its value is ignored; the spec is a static
 * built on the first call and returned by reference. A name is known by its position in `names`,
 * counted from 0, and `fallback`, `descriptions` and `accepted` count by the same positions, so a
 * name put in the middle shifts them all. Three enums set `schema` to a function that writes their
 * published form by hand, and that text has to be kept in step with the names.
 */
#include "kelvanor-application/records/widgets/widget_enums.hpp"

namespace kelvanor::application::records::widgets {
namespace {

// The assistant-facing schemas of the two lap choices list the usual choice first, each with
// its meaning, under definition names of their own.
Json string_choice(std::string_view name, std::string_view description) {
    // One branch of a `oneOf`. As each branch has a different `const`, a value can match only one
    // of them, which is what `oneOf` demands, and each choice can carry its own description.
    return Json{{"type", "string"}, {"const", name}, {"description", description}};
}

// The order here is for the reader of the schema and differs from the spec, where "all" is at
// position 0 and "selected" at 1. Reordering these branches is harmless; reordering the spec's
// names is not.
Json drawn_laps_schema() {
    return Json{
        {"oneOf",
         Json::array(
             {string_choice("selected", "The shown laps."),
              string_choice("all", "Every lap of the enabled outings, the shown laps on top.")})},
        {"description",
         "How an assistant-facing settings schema names [`DrawnLaps`]:\n"
         "`DrawnLapsSchema` is the schema that the declaration of `DrawnLaps` publishes."}};
}

// Both words are repeated by hand from unit_enum_spec(ColorBy). A name changed there has to be
// changed here too, or the schema goes on offering the old one.
Json color_by_schema() {
    return Json{
        {"oneOf",
         Json::array(
             {string_choice("lap", "Each shown lap in its own colour, laps not shown in grey."),
              string_choice("outing", "Every lap in the colour of its outing.")})},
        {"description",
         "How an assistant-facing settings schema names [`ColorBy`]:\n"
         "`ColorBySchema` is the schema that the declaration of `ColorBy` publishes."}};
}

// The palettes by their own names only: an older spelling is read, never offered.
Json track_map_palette_schema() {
    // Five names for the five palettes. The spec's `accepted` list has a sixth spelling,
    // red_gray_green, which is left out here on purpose.
    return Json{
        {"type", "string"},
        {"enum", Json::array({"sequential", "diverging", "green_gray_red", "viridis", "plasma"})}};
}

}  // namespace

const UnitEnumSpec& unit_enum_spec(HistogramMode) {
    static const UnitEnumSpec spec{.name = "HistogramMode",
                                   .identity = "kelvanor_desk::widgets::HistogramMode",
                                   .names = {"multiple", "interleaved"}};
    return spec;
}

const UnitEnumSpec& unit_enum_spec(HistogramWeight) {
    static const UnitEnumSpec spec{.name = "HistogramWeight",
                                   .identity = "kelvanor_desk::widgets::HistogramWeight",
                                   .names = {"sample_count", "time_occupancy"}};
    return spec;
}

// The spec's name is DrawnLapsSchema while the identity keeps the enum's own name. The fallback of
// 1 is "selected", so it has to move along if a name is ever put before that one.
const UnitEnumSpec& unit_enum_spec(DrawnLaps) {
    static const UnitEnumSpec spec{.name = "DrawnLapsSchema",
                                   .identity = "kelvanor_desk::widgets::DrawnLaps",
                                   .names = {"all", "selected"},
                                   .fallback = 1,
                                   .schema = drawn_laps_schema};
    return spec;
}

// The fallback of 1 is "lap". A stint starts from "outing" instead, which default_stint_settings
// sets itself.
const UnitEnumSpec& unit_enum_spec(ColorBy) {
    static const UnitEnumSpec spec{.name = "ColorBySchema",
                                   .identity = "kelvanor_desk::widgets::ColorBy",
                                   .names = {"outing", "lap"},
                                   .fallback = 1,
                                   .schema = color_by_schema};
    return spec;
}

// Descriptions belong to names by position: the text about sectors falls on best_sectors because
// it is third, so the two entries before it have to stay.
const UnitEnumSpec& unit_enum_spec(TrackMapColorMode) {
    static const UnitEnumSpec spec{.name = "TrackMapColorMode",
                                   .identity = "kelvanor_desk::widgets::TrackMapColorMode",
                                   .names = {"lap_colors", "channel", "best_sectors"},
                                   .descriptions = {"", "",
                                                    "The track once, each sector coloured by how "
                                                    "one side's best time in it\ncompares with "
                                                    "the other side's (`best_sectors`)."}};
    return spec;
}

const UnitEnumSpec& unit_enum_spec(TrackMapChannelLayout) {
    static const UnitEnumSpec spec{.name = "TrackMapChannelLayout",
                                   .identity = "kelvanor_desk::widgets::TrackMapChannelLayout",
                                   .names = {"highlighted", "reference", "nested", "multiple"}};
    return spec;
}

// `accepted` pairs a spelling with a position in `names`. A saved "red_gray_green" gives 2, the
// position of green_gray_red, so old settings keep their palette under its present name. The list
// repeats the five current names as well, and a new palette has to be added to `names`, to
// `accepted` and to track_map_palette_schema.
const UnitEnumSpec& unit_enum_spec(TrackMapPalette) {
    static const UnitEnumSpec spec{
        .name = "TrackMapPalette",
        .identity = "kelvanor_desk::widgets::TrackMapPalette",
        .names = {"sequential", "diverging", "green_gray_red", "viridis", "plasma"},
        .accepted = {{"sequential", 0},
                     {"diverging", 1},
                     {"green_gray_red", 2},
                     {"red_gray_green", 2},
                     {"viridis", 3},
                     {"plasma", 4}},
        .schema = track_map_palette_schema};
    return spec;
}

// Two spellings lead to each choice: "Track" and "track" give 0, "NorthUp" and "north_up" give 1.
// Only the lower-case ones are in `names`.
const UnitEnumSpec& unit_enum_spec(TrackMapOrientation) {
    static const UnitEnumSpec spec{
        .name = "TrackMapOrientation",
        .identity = "kelvanor_desk::widgets::TrackMapOrientation",
        .names = {"track", "north_up"},
        .descriptions = {"Turned by the track's own display rotation, as every map of that track.",
                         "North up, whatever the track's rotation."},
        .description = "Which way up a Track Map draws the track.",
        .accepted = {{"Track", 0}, {"track", 0}, {"NorthUp", 1}, {"north_up", 1}}};
    return spec;
}

// "fixed" refers to the track map's channel_line_width, the setting that Channel mode uses too.
const UnitEnumSpec& unit_enum_spec(TrackMapLineWidth) {
    static const UnitEnumSpec spec{.name = "TrackMapLineWidth",
                                   .identity = "kelvanor_desk::widgets::TrackMapLineWidth",
                                   .names = {"car_width", "fixed"},
                                   .descriptions = {"As wide as the car, from the Car width "
                                                    "setting.",
                                                    "The widget's line width."},
                                   .description = "How wide Lap colors mode draws a lap's band."};
    return spec;
}

const UnitEnumSpec& unit_enum_spec(ScatterAspectRatio) {
    static const UnitEnumSpec spec{.name = "ScatterAspectRatio",
                                   .identity = "kelvanor_desk::widgets::ScatterAspectRatio",
                                   .names = {"fill", "square", "four_three", "sixteen_nine"}};
    return spec;
}

// The stint axes' `values` matter for per_lap, where a lap has to be brought down to one number;
// trace draws the samples themselves.
const UnitEnumSpec& unit_enum_spec(StintShow) {
    static const UnitEnumSpec spec{.name = "StintShow",
                                   .identity = "kelvanor_desk::widgets::StintShow",
                                   .names = {"trace", "per_lap"},
                                   .descriptions = {"The channel across each outing, its laps "
                                                    "end to end.",
                                                    "One value per complete lap against the lap "
                                                    "number."},
                                   .description = "What a stint shows.",
                                   .held_index = true};
    return spec;
}

// These names are in capitals where the other enums here use lower case. They are the words found
// in JSON, so bringing them into line would change the format.
const UnitEnumSpec& unit_enum_spec(EventScope) {
    static const UnitEnumSpec spec{
        .name = "EventScope",
        .identity = "kelvanor_desk::widgets::EventScope",
        .names = {"SelectedOutings", "SelectedLaps", "VisibleRange", "All"}};
    return spec;
}

const UnitEnumSpec& unit_enum_spec(EventSource) {
    static const UnitEnumSpec spec{.name = "EventSource",
                                   .identity = "kelvanor_desk::widgets::EventSource",
                                   .names = {"all", "recorded", "scripts"}};
    return spec;
}

// The same two words as DrawnLaps in the opposite order: "selected" is 0 here and 1 there, so
// positions cannot be carried from one enum to the other.
const UnitEnumSpec& unit_enum_spec(TableLapScope) {
    static const UnitEnumSpec spec{.name = "TableLapScope",
                                   .identity = "kelvanor_desk::widgets::TableLapScope",
                                   .names = {"selected", "all"}};
    return spec;
}

const UnitEnumSpec& unit_enum_spec(SortDirection) {
    static const UnitEnumSpec spec{.name = "SortDirection",
                                   .identity = "kelvanor_desk::widgets::SortDirection",
                                   .names = {"descending", "ascending"}};
    return spec;
}

// BetterDirection::schema_type writes these two names out again by hand; change both places
// together.
const UnitEnumSpec& unit_enum_spec(PerformanceDirection) {
    static const UnitEnumSpec spec{.name = "PerformanceDirection",
                                   .identity = "kelvanor_desk::widgets::PerformanceDirection",
                                   .names = {"lower", "higher"}};
    return spec;
}

// The first name, "current", is the one a stint axis does not offer, since it gives no single
// value for a lap. The value widget starts from it.
const UnitEnumSpec& unit_enum_spec(AggregationKind) {
    static const UnitEnumSpec spec{.name = "AggregationKind",
                                   .identity = "kelvanor_desk::widgets::AggregationKind",
                                   .names = {"current", "first", "last", "change", "mean",
                                             "integral", "median", "min", "max"}};
    return spec;
}

}  // namespace kelvanor::application::records::widgets
