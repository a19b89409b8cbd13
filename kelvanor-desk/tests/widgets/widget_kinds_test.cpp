/*
 * Pins the catalogue of widget kinds and the building of new widgets from partial JSON settings.
 * Most construction tests go through two helpers: one finds a kind's descriptor and runs its
 * construct function, the other folds the outcome into a string, so that tables of cases can
 * compare exact refusal messages. The order of the checks is fixed along with their wording: the
 * channel count comes before the settings, and script binding before the count of values or
 * columns. The closing test checks the same kind of overlay for a lone axis and a lone trace, with
 * no widget around them.
 */
#include "kelvanor-desk/widgets/widget_kinds.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "kelvanor-desk/widgets/settings_overlay.hpp"

namespace kelvanor::desk {
namespace {

using application::records::plot::PersistedTelemetryPlotChannel;

// The names differ only by index: a count of 2 gives "Channel 0" and "Channel 1". A count of 0
// gives an empty list, which the kinds with a minimum of zero accept.
WidgetChannels channels(std::size_t count) {
    WidgetChannels list;
    for (std::size_t i = 0; i < count; ++i) {
        PersistedTelemetryPlotChannel channel;
        channel.channel = telemetry::scripting::Channel(
            telemetry::ChannelName{"Logger", "Channel " + std::to_string(i)});
        list.push_back(channel);
    }
    return list;
}

// Goes through the shared list, as opposed to a freshly built one, and moves the channels into the
// descriptor's construct function. The kind must be one the catalogue holds, because the entry is
// dereferenced right after the lookup. The third argument is null for each widget built in these
// tests.
std::expected<Json, ApplicationError> construct(std::string_view kind, const Json& settings,
                                                WidgetChannels given) {
    const auto& kinds = widget_kinds();
    const WidgetKindDescriptor* entry = find_widget_kind(kinds, kind);
    EXPECT_NE(entry, nullptr) << kind;
    return entry->construct(settings, std::move(given), nullptr);
}

// For tests where only the number of channels matters. The overload above serves a test that has
// to give two widgets the very same channels.
std::expected<Json, ApplicationError> construct(std::string_view kind, const Json& settings,
                                                std::size_t count) {
    return construct(kind, settings, channels(count));
}

// Writes a default axis record through the application's own serializer, so a nested axis in a
// settings case is well formed and the refusal comes from what surrounds it.
Json axis_json() {
    return application::write_value<application::Record<application::records::plot::AxisSettings>>(
        {});
}

// Success becomes the word "built", so one string comparison covers both outcomes. A case that
// should be refused but is not then fails with "built" printed against the expected message.
std::string refusal(std::string_view kind, const Json& settings, std::size_t count) {
    auto built = construct(kind, settings, count);
    return built ? "built" : built.error().message;
}

TEST(WidgetKinds, TheCatalogueListsSevenKindsInOrderWithTheirEntries) {
    const Json answer = widget_kinds_answer(widget_kinds());
    const std::vector<std::string> expected = {"value",     "table", "histogram", "scatter",
                                               "track_map", "stint", "events"};
    ASSERT_EQ(answer["kinds"].size(), expected.size());
    // Compared as an ordered list further down, so the order of members counts too. It is not
    // alphabetical, which means the check holds only while Json keeps members in the order they
    // were written.
    const std::vector<std::string> members = {
        "kind",     "settings_feature", "description",     "settings_schema",
        "defaults", "minimum_channels", "maximum_channels"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& entry = answer["kinds"][i];
        EXPECT_EQ(entry["kind"], expected[i]);
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.items())
            keys.push_back(key);
        EXPECT_EQ(keys, members);
        // No setting may be marked as required: whatever a caller leaves out is filled from the
        // defaults.
        EXPECT_FALSE(entry["settings_schema"].contains("required")) << expected[i];
        EXPECT_EQ(entry["settings_feature"], "widget_" + expected[i]);
    }
    const Json& histogram = answer["kinds"][2]["defaults"];
    // JSON numbers compare by value, so 20.0 would pass the next check as well. The type is
    // therefore checked on its own.
    EXPECT_TRUE(histogram["buckets"].is_number_integer());
    EXPECT_EQ(histogram["buckets"], 20);
    EXPECT_EQ(histogram["value_max"].get<double>(), 1.0);
    EXPECT_EQ(answer["kinds"][0]["defaults"],
              Json({{"name", "Value"}, {"aggregation", "current"}}));
    // Lookup is case-sensitive, and "Value" is the default title of the widget, not its kind. A
    // miss gives null.
    EXPECT_EQ(find_widget_kind(widget_kinds(), "Value"), nullptr);
}

TEST(WidgetKinds, EachKindCarriesItsDescriptionBoundsWeightDataModeAndDefaults) {
    struct Row {
        std::string_view kind;
        std::string_view description;
        std::size_t minimum;
        std::size_t maximum;
        float width;
        std::uint8_t data_mode;
        // An empty string means the row does not pin the defaults, as for the histogram and the
        // scatter.
        std::string defaults;
    };
    // Rows stand in catalogue order, because row i is compared with kind i. The channel bounds
    // include both ends: a scatter's 2 to 5 is one X channel plus one to four Y channels.
    const std::vector<Row> rows = {
        {"value", "Value widget title and aggregation", 1, 1, 1.0F, 1,
         R"({"name":"Value","aggregation":"current"})"},
        {"table", "Table title, column labels, aggregations, performance direction and sorting", 0,
         8, 2.0F, 1, R"({"name":"Table","scope":"selected","sort":null,"columns":[]})"},
        {"histogram", "Histogram display, weighting, buckets and bounds", 1, 1, 2.0F, 1, ""},
        {"scatter", "Scatter display, X axis, Y axes, grid and point styling", 2, 5, 2.0F, 0, ""},
        {"track_map", "Track map display, coloring, bounds, imagery and following", 0, 1, 2.0F, 2,
         R"({"name":"Track Map","color_mode":"lap_colors","channel_layout":"multiple",)"
         R"("palette":"sequential","palette_inverted":false,"logarithmic":false,)"
         R"("value_min":0.0,"value_max":1.0,"value_min_auto":true,"value_max_auto":true,)"
         R"("following_car":false,"satellite_visible":false,"show_legend":true,)"
         R"("channel_line_width":6.0,"orientation":"track","lap_line_width":"car_width",)"
         R"("band_opacity":null,"offset_to_reference":false})"},
        {"stint", "Stint display, colors, axes and per-lap values of a whole-outing view", 1, 8,
         2.0F, 1, R"({"name":"Stint","show":"trace","color_by":"outing","axes":[]})"},
        {"events", "Telemetry event scope, source and value/type/text/unit filters", 0, 0, 1.0F, 0,
         R"({"scope":"SelectedOutings","source":"all","filters":[]})"},
    };
    const auto& kinds = widget_kinds();
    // Stops the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(kinds.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const WidgetKindDescriptor& kind = kinds[i];
        // Adds the kind to the message of a failure inside this round; the checks below do not
        // name it themselves.
        SCOPED_TRACE(std::string(row.kind));
        EXPECT_EQ(kind.kind, row.kind);
        EXPECT_EQ(kind.catalog_entry["description"], row.description);
        EXPECT_EQ(kind.catalog_entry["minimum_channels"], row.minimum);
        EXPECT_EQ(kind.catalog_entry["maximum_channels"], row.maximum);
        EXPECT_EQ(kind.default_width, row.width);
        EXPECT_EQ(kind.data_mode, row.data_mode);
        // The defaults are written in the settings record's member order.
        if (!row.defaults.empty()) {
            // Comparing the dumped text also pins how numbers are spelled: a default of 6.0 must
            // not turn into 6.
            EXPECT_EQ(kind.catalog_entry["defaults"].dump(), row.defaults);
        }
    }
}

// Every caller shares one list, whichever thread asks first, and it holds what a list built now
// holds: the same catalogue entries (schemas and defaults), slots, widths and data modes.
TEST(WidgetKinds, TheSharedListIsBuiltOnceAndEqualsAFreshlyBuiltOne) {
    // One slot for each of the four threads. The vector is not resized afterwards, so the
    // references captured by the threads stay valid, and no two threads write to the same slot.
    std::vector<const std::vector<WidgetKindDescriptor>*> seen(4, nullptr);
    {
        // A jthread joins when destroyed, so the end of this block waits for all four askers. Only
        // then are the slots read, which needs no further locking.
        std::vector<std::jthread> askers;
        for (auto& slot : seen)
            askers.emplace_back([&slot] { slot = &widget_kinds(); });
    }
    // Addresses are compared, not contents: equal copies made per thread would fail here.
    for (const auto* list : seen)
        EXPECT_EQ(list, &widget_kinds());

    const auto& shared = widget_kinds();
    // Built apart from the shared list, so the field checks below compare two separate objects and
    // would show a shared list that had been altered since it was built.
    const std::vector<WidgetKindDescriptor> fresh = build_widget_kinds();
    ASSERT_EQ(shared.size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(shared[i].kind, fresh[i].kind);
        EXPECT_EQ(shared[i].catalog_entry, fresh[i].catalog_entry) << fresh[i].kind;
        EXPECT_EQ(shared[i].slots.locate, fresh[i].slots.locate) << fresh[i].kind;
        EXPECT_EQ(shared[i].default_width, fresh[i].default_width) << fresh[i].kind;
        EXPECT_EQ(shared[i].data_mode, fresh[i].data_mode) << fresh[i].kind;
    }
    EXPECT_EQ(widget_kinds_answer(shared), widget_kinds_answer(fresh));
}

// The settings passed with each bad count are an array, which would itself be refused with
// "Settings must be an object." Getting the count message instead proves which check runs first.
TEST(WidgetKinds, ChannelCountsAreCheckedBeforeTheSettings) {
    struct Case {
        std::string_view kind;
        std::size_t channels;
        std::string message;
    };
    // Counts lie just outside the bounds. A scatter takes 2 to 5, so 1 and 6 are tried; a stint
    // and a table take up to 8, so 9 is tried.
    const std::vector<Case> cases = {
        {"value", 2, "value needs 1\u20131 channels, in the documented order."},
        {"events", 1, "events needs 0\u20130 channels, in the documented order."},
        {"scatter", 1, "scatter needs 2\u20135 channels, in the documented order."},
        {"scatter", 6, "scatter needs 2\u20135 channels, in the documented order."},
        {"stint", 9, "stint needs 1\u20138 channels, in the documented order."},
        {"table", 9, "table needs 0\u20138 channels, in the documented order."},
        {"histogram", 0, "histogram needs 1\u20131 channels, in the documented order."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.kind, Json::array(), c.channels), c.message) << c.kind;
    // These three have a minimum of zero, so no channels and an empty settings object are enough
    // to build them.
    for (std::string_view kind : {"table", "track_map", "events"})
        EXPECT_EQ(refusal(kind, Json::object(), 0), "built") << kind;
}

TEST(WidgetKinds, SettingsAreLaidOverTheDefaultsStrictly) {
    struct Case {
        std::string_view kind;
        Json settings;
        // Kept within the kind's bounds, because a wrong count would be refused first and hide the
        // settings message.
        std::size_t channels;
        std::string message;
    };
    // Several cases sit one step past a limit: 513 buckets against 512, a name of 257 bytes
    // against 256. The unknown 'colour' is tried before and after a known setting, so its position
    // must not matter. The manual bounds also switch off both automatic flags. Two y_axes for a
    // scatter of two channels is one too many, since the first channel is X. The five stint axes
    // carry five values for one channel, so the limit on axes must be reported before the count of
    // values.
    const std::vector<Case> cases = {
        {"value", Json::array(), 1, "Settings must be an object."},
        {"value", "text", 1, "Settings must be an object."},
        {"value", nullptr, 1, "Settings must be an object."},
        {"histogram",
         {{"name", "H"}, {"colour", 1}},
         1,
         "Unknown widget_histogram setting 'colour'."},
        {"histogram",
         {{"colour", 1}, {"name", "H"}},
         1,
         "Unknown widget_histogram setting 'colour'."},
        {"table", {{"title", "T"}}, 0, "Unknown widget_table setting 'title'."},
        {"histogram", {{"buckets", 513}}, 1, "Histogram buckets must be between 1 and 512."},
        {"histogram",
         {{"value_min", 2.0},
          {"value_max", 1.0},
          {"value_min_auto", false},
          {"value_max_auto", false}},
         1,
         "Manual bounds must be finite and increasing."},
        {"value",
         {{"name", std::string(257, 'a')}},
         1,
         "Widget labels must be at most 256 bytes without control characters."},
        {"scatter",
         {{"point_radius", 4.0}},
         2,
         "Point styling is outside the native control range."},
        {"scatter",
         {{"y_axes", Json::array({axis_json(), axis_json()})}},
         2,
         "Give y_axes one entry per Y channel, or leave it out for one Y axis per Y channel."},
        {"stint",
         {{"axes", Json::array({{{"axis", axis_json()}, {"values", {"current"}}}})}},
         1,
         "A lap's value aggregates the lap; current is not one."},
        {"stint",
         {{"axes", Json::array({{{"axis", axis_json()}, {"values", {"mean", "max"}}}})}},
         1,
         "Give each axis one value per channel it holds; channels belong to the axes in order."},
        // Settings that fail their checks and hold another number of values: the checks first.
        {"stint",
         {{"axes", Json::array({{{"axis", axis_json()}, {"values", {"current", "max"}}}})}},
         1,
         "A lap's value aggregates the lap; current is not one."},
        {"stint",
         {{"axes", Json::array({{{"axis", axis_json()}, {"values", {"mean"}}},
                                {{"axis", axis_json()}, {"values", {"mean"}}},
                                {{"axis", axis_json()}, {"values", {"mean"}}},
                                {{"axis", axis_json()}, {"values", {"mean"}}},
                                {{"axis", axis_json()}, {"values", {"mean"}}}})}},
         1,
         "A stint has at most four axes and eight channels."},
        {"events",
         {{"filters", Json::array({{{"types", Json::array()},
                                    {"text", ""},
                                    {"min_value", 2.0},
                                    {"max_value", 1.0}}})}},
         0,
         "The minimum event value cannot exceed the maximum."},
    };
    // The settings are printed with a failure because several cases share one kind.
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.kind, c.settings, c.channels), c.message) << c.settings.dump();
}

// A stint's aggregation scripts bind before its values are counted against its channels: a
// script the library does not hold is told as such whatever the count.
TEST(WidgetKinds, AStintsUnboundScriptIsToldBeforeItsValueCount) {
    const Json missing = {{"script", "aggregations/missing.luau"}};
    // Builds a single axis whose first value is the missing script and whose other values are
    // "mean". With one channel, settings(1) has the right count and settings(2) has one value too
    // many.
    const auto settings = [&](std::size_t values) {
        Json held = Json::array();
        for (std::size_t i = 0; i < values; ++i)
            held.push_back(i == 0 ? missing : Json("mean"));
        return Json{{"axes", Json::array({{{"axis", axis_json()}, {"values", held}}})}};
    };
    // Taken from the case with a matching count, so the script is its only fault. The message is
    // captured instead of spelled out, and the checks below first make sure it is neither a
    // success nor the count message; otherwise the last comparison could pass without showing any
    // order.
    const std::string unbound = refusal("stint", settings(1), 1);
    ASSERT_NE(unbound, "built");
    EXPECT_NE(
        unbound,
        "Give each axis one value per channel it holds; channels belong to the axes in order.");
    EXPECT_EQ(refusal("stint", settings(2), 1), unbound);
}

TEST(WidgetKinds, AConstructedWidgetIsTheSavedFormWithAFreshIdentityAndWidthOne) {
    // Both widgets get the same channels, so the identity is the only difference left between
    // them.
    const WidgetChannels one = channels(1);
    auto first = construct("value", Json::object(), one);
    auto second = construct("value", Json::object(), one);
    ASSERT_TRUE(first && second);
    // Relies on member order: the type has to be written ahead of the widget it describes.
    EXPECT_EQ(first->begin().key(), "type");
    EXPECT_EQ((*first)["type"], "value");
    EXPECT_EQ((*first)["widget"]["width"].get<double>(), 1.0);
    EXPECT_EQ((*first)["widget"]["name"], "Value");
    // The ids must differ. One is then copied over the other, so that comparing the whole
    // documents covers every remaining member without listing them.
    EXPECT_NE((*first)["widget"]["id"], (*second)["widget"]["id"]);
    (*second)["widget"]["id"] = (*first)["widget"]["id"];
    EXPECT_EQ(*first, *second);

    auto map = construct("track_map", Json::object(), 0);
    ASSERT_TRUE(map) << map.error().message;
    // The member is written even though the map was built with no channel.
    EXPECT_TRUE(map->at("widget").contains("channel"));
    auto scatter = construct("scatter", Json::object(), 3);
    ASSERT_TRUE(scatter) << scatter.error().message;
    // Three channels make one X and two Y channels, and with y_axes left out each Y channel gets
    // its own axis.
    EXPECT_EQ((*scatter)["widget"]["y_axes"].size(), 2U);
    auto stint = construct("stint", Json::object(), 2);
    ASSERT_TRUE(stint) << stint.error().message;
    // Unlike a scatter, a stint without given axes puts all its channels on one axis: two
    // channels, one axis holding both.
    ASSERT_EQ((*stint)["widget"]["axes"].size(), 1U);
    EXPECT_EQ((*stint)["widget"]["axes"][0]["channels"].size(), 2U);
}

// The flat range and value fields given to a new scatter land on its axes, as in a change.
TEST(WidgetKinds, AScatterCreatedWithFlatFieldsWritesThemIntoItsAxes) {
    const Json flat = {{"axis_values", true}, {"x_min", 10.0}, {"x_max", 20.0},
                       {"y_min", -2.0},       {"y_max", 5.0},  {"y_min_auto", false},
                       {"y_max_auto", false}};
    // Three channels give two Y axes, which is what lets the test tell fields meant for the first
    // Y axis from fields meant for all axes.
    auto scatter = construct("scatter", flat, 3);
    ASSERT_TRUE(scatter) << scatter.error().message;
    const Json& widget = (*scatter)["widget"];
    EXPECT_EQ(widget["x_axis"]["axis_values"], true);
    EXPECT_EQ(widget["x_axis"]["min"].get<double>(), 10.0);
    EXPECT_EQ(widget["x_axis"]["max"].get<double>(), 20.0);
    ASSERT_EQ(widget["y_axes"].size(), 2U);
    // The flat Y range and its automatic flags go to the first Y axis: -2 to 5, with both flags
    // off.
    const Json& first = widget["y_axes"][0]["axis"];
    EXPECT_EQ(first["min"].get<double>(), -2.0);
    EXPECT_EQ(first["max"].get<double>(), 5.0);
    EXPECT_EQ(first["min_auto"], false);
    EXPECT_EQ(first["max_auto"], false);
    for (const Json& axis : widget["y_axes"])
        EXPECT_EQ(axis["axis"]["axis_values"], true) << "values show on every axis";
    EXPECT_EQ(widget["y_axes"][1]["axis"]["min_auto"], true) << "the range is the first Y axis's";

    // The counterpart without flat fields: axis_values is false by default, so the true values
    // above can only come from the flat setting.
    auto plain = construct("scatter", Json::object(), 2);
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["widget"]["y_axes"][0]["axis"]["axis_values"], false);
}

TEST(WidgetKinds, TablesPairColumnsWithChannelsAndKeepOnlyASortTheyHold) {
    auto empty = construct("table", Json::object(), 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)["widget"]["name"], "Table");
    // An unset sort may be written as null or left out; both forms are accepted.
    EXPECT_TRUE((*empty)["widget"]["sort"].is_null() || !(*empty)["widget"].contains("sort"));

    auto three = construct("table", Json::object(), 3);
    ASSERT_TRUE(three);
    // With columns left out, each channel gets a column of its own that shows "current".
    ASSERT_EQ((*three)["widget"]["metrics"].size(), 3U);
    EXPECT_EQ((*three)["widget"]["metrics"][0]["aggregations"], Json::array({"current"}));

    const Json column = {{"aggregations", Json::array({"current"})}};
    const Json two_columns = {{"columns", Json::array({column, column})}};
    // Two descriptions for three channels: columns are paired with channels by position, so the
    // counts have to agree.
    EXPECT_EQ(refusal("table", two_columns, 3),
              "Provide one column description per channel and sort by an existing aggregation.");
    // A script the library cannot bind is what is reported, even with a column too few.
    const Json scripted = {{"aggregations", Json::array({{{"script", "aggregations/gone.luau"}}})}};
    EXPECT_EQ(refusal("table", {{"columns", Json::array({scripted, column})}}, 3),
              "The script library has not been published. Reload it and retry.");
    const Json repeated = {
        {"columns", Json::array({{{"aggregations", Json::array({"mean", "mean"})}}})}};
    EXPECT_EQ(refusal("table", repeated, 1),
              "Each column aggregation may appear only once, at most sixteen per column.");
    // The tab is the control character that makes the label invalid; the label is far below the
    // length limit.
    const Json tabbed = {
        {"columns", Json::array({{{"name", "a\tb"}, {"aggregations", Json::array()}}})}};
    EXPECT_EQ(refusal("table", tabbed, 1),
              "Column labels must be at most 256 bytes without control characters.");
    // Two columns for two channels pass the pairing check, so the sort is what fails: the indexes
    // are 0 and 1, and metric_index 2 is one past the end.
    const Json outside = {
        {"columns", Json::array({column, column})},
        {"sort",
         {{"column", {{"metric", {{"metric_index", 2}, {"aggregation", "current"}}}}},
          {"direction", "descending"}}}};
    EXPECT_EQ(refusal("table", outside, 2),
              "The sort column or aggregation is not present in this table.");
    // No columns are given, so both are default ones that hold just "current", and a sort by
    // "mean" finds nothing to sort by.
    Json by_mean = {{"sort",
                     {{"column", {{"metric", {{"metric_index", 1}, {"aggregation", "mean"}}}}},
                      {"direction", "descending"}}}};
    EXPECT_EQ(refusal("table", by_mean, 2),
              "Provide one column description per channel and sort by an existing aggregation.");
    // Changing only the aggregation makes the same settings build, which shows that the index and
    // direction were acceptable all along.
    by_mean["sort"]["column"]["metric"]["aggregation"] = "current";
    auto sorted = construct("table", by_mean, 2);
    ASSERT_TRUE(sorted) << sorted.error().message;
    EXPECT_EQ((*sorted)["widget"]["sort"]["column"]["metric"]["metric_index"], 1);
}

TEST(SettingsOverlay, AxisAndTraceSettingsAreCheckedAfterTheOverlay) {
    EXPECT_EQ(apply_partial_axis_settings(Json::array()).error().message,
              "Settings must be an object.");
    // A valid setting stands first, so the misspelt one must be found although the object begins
    // well.
    EXPECT_EQ(apply_partial_axis_settings({{"min", 1.0}, {"mni", 2.0}}).error().message,
              "Unknown plot_axis setting 'mni'.");
    auto axis = apply_partial_axis_settings(Json::object());
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->name, "Axis 1");
    // The limits of a lone trace are not those of a scatter: up to 8 is allowed here, while a
    // scatter refuses 4.0 above. The whole number 9 is refused for its size, not for its type.
    EXPECT_EQ(apply_partial_trace_settings({{"point_radius", 9}}).error().message,
              "Point radius must be between 0.5 and 8.");
}

}  // namespace
}  // namespace kelvanor::desk
