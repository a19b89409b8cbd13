/*
 * Checks how a request to compose a page is read, checked and turned into a page document. Small
 * builders make the JSON for traces, rows and arguments; `compose` decodes it into a `ComposePage`
 * and passes that to `compose_page_configuration`, and `refusal` reduces the outcome to one
 * string. Faults therefore show up at two stages: `read_value` refuses a wrong shape, while
 * composing refuses counts, sizes, names and settings. Tests of the first stage call `read_value`
 * themselves, as `compose` expects input that decodes.
 */
#include "kelvanor-desk/root/page_composition.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "records/schema_check.hpp"

namespace kelvanor::desk::root {
namespace {

// The request names a channel by `predefined` and a lower-case name; in the composed document the
// same channel reads `{"Base":"Speed"}`.
Json speed_trace() {
    return {{"channel", {{"predefined", "speed"}}}};
}

// `traces` counts per axis, so the plot holds `axes` times `traces` of them: `plot_row(0.25, 3,
// 3)` has nine.
Json plot_row(double height = 0.25, std::size_t axes = 1, std::size_t traces = 1) {
    Json axis_list = Json::array();
    for (std::size_t a = 0; a < axes; ++a) {
        Json channels = Json::array();
        for (std::size_t t = 0; t < traces; ++t)
            channels.push_back(speed_trace());
        axis_list.push_back({{"channels", channels}});
    }
    return {{"kind", "plot"}, {"height", height}, {"axes", axis_list}};
}

// One widget is made for each width. The `kind` argument is that of the widgets inside, not of the
// row, which stays `widgets`; the default `events` composes without channels or settings.
Json widget_row(std::vector<double> widths, double height = 0.25, std::string kind = "events") {
    Json widgets = Json::array();
    for (double width : widths)
        widgets.push_back({{"kind", kind}, {"width", width}});
    return {{"kind", "widgets"}, {"height", height}, {"widgets", widgets}};
}

// Holds just the three required keys. Settings, events, index and activate are left out, so a test
// that does not set them also runs through their defaults.
Json arguments(Json rows) {
    return {{"expected_revision", 1}, {"name", "Composed"}, {"rows", std::move(rows)}};
}

// Give it only arguments that decode, because the record is used right after the check. The check
// is an EXPECT since the ASSERT macros return without a value and cannot stand in a function that
// returns one. The null argument means composing without a script library, which works as long as
// no script is named.
std::expected<Composition, ApplicationError> compose(const Json& json) {
    auto decoded = application::read_value<application::Record<ComposePage>>(Json(json));
    EXPECT_TRUE(decoded) << decoded.error();
    return compose_page_configuration(*decoded, nullptr);
}

// Success becomes the word "composed", so a single string comparison covers both outcomes and a
// failing test prints the message it got.
std::string refusal(const Json& json) {
    auto composed = compose(json);
    return composed ? "composed" : composed.error().message;
}

// In the document the height sits one level deeper than in the request, under the `row` member of
// each row.
std::vector<double> heights(const Json& document) {
    std::vector<double> out;
    for (const Json& row : document["rows"])
        out.push_back(row["row"]["height"].get<double>());
    return out;
}

Json rows_of(std::size_t count, const Json& row) {
    Json rows = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back(row);
    return rows;
}

// In the positional form the settings and events take their defaults when
// the array ends before them, but the rows and the optional index need an element.
TEST(PageComposition, ThePositionalFormNeedsAnElementForTheIndex) {
    using application::read_value;
    using application::Record;
    // The order is revision, name, settings, rows, events, index, activate. Six elements are
    // enough: null leaves the index empty and the missing seventh makes `activate` true. With
    // five, the index has no element and the error says 5. With two, the settings at position 2
    // are filled in and the rows at position 3 are missing, so the error says 3 although two
    // elements were given.
    const Json rows = Json::array({plot_row()});
    const auto read = read_value<Record<ComposePage>>(
        Json::array({1, "P", Json::object(), rows, Json::object(), nullptr}));
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->index.has_value());
    EXPECT_TRUE(read->activate);
    EXPECT_EQ(
        read_value<Record<ComposePage>>(Json::array({1, "P", Json::object(), rows, Json::object()}))
            .error(),
        "invalid length 5, expected struct Compose with 7 elements");
    EXPECT_EQ(read_value<Record<ComposePage>>(Json::array({1, "P"})).error(),
              "invalid length 3, expected struct Compose with 7 elements");
}

// The object form: defaults for what may be left out, and a refusal naming the first fault.
TEST(PageComposition, TheObjectFormDefaultsTheOptionalKeysAndRefusesOthersByName) {
    using application::read_value;
    using application::Record;
    const auto minimal = read_value<Record<ComposePage>>(arguments(Json::array()));
    ASSERT_TRUE(minimal) << minimal.error();
    EXPECT_TRUE(minimal->rows.empty());
    // Reading leaves the settings unset rather than filling in values. The defaults, such as shown
    // sectors and an open files column, appear only in the composed document.
    EXPECT_FALSE(minimal->settings.column_widths_rems || minimal->settings.files_collapsed ||
                 minimal->settings.video_collapsed || minimal->settings.show_sectors);
    EXPECT_FALSE(minimal->events.show_markers);
    EXPECT_TRUE(minimal->events.filters.empty() && minimal->events.detectors.empty());
    EXPECT_FALSE(minimal->index.has_value());
    EXPECT_TRUE(minimal->activate);

    // Zero is a real position and must not be mistaken for an index that was left out.
    Json placed = arguments(Json::array());
    placed["index"] = 0;
    placed["activate"] = false;
    const auto first = read_value<Record<ComposePage>>(Json(placed));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->index, std::optional<std::size_t>(0));
    EXPECT_FALSE(first->activate);

    // Changes one key of otherwise valid arguments, so the message can only be about that key.
    const auto with = [](const char* key, Json value) {
        Json json = arguments(Json::array());
        json[key] = std::move(value);
        return json;
    };
    // Missing fields are reported in the order of the record: the first case lacks both the
    // revision and the name, and the revision is named. Leaving a key out is not the same as
    // giving null: `settings` and `activate` may be absent, but null is refused for both.
    const std::pair<Json, std::string> refusals[] = {
        {Json{{"rows", Json::array()}}, "missing field `expected_revision`"},
        {Json{{"expected_revision", 1}}, "missing field `name`"},
        {Json{{"expected_revision", 1}, {"name", "P"}}, "missing field `rows`"},
        {with("index", -1), "invalid value: integer `-1`, expected usize"},
        {with("settings", nullptr), "invalid type: null, expected struct PageSettingsPatch"},
        {with("activate", nullptr), "invalid type: null, expected a boolean"},
        {with("page", 1),
         "unknown field `page`, expected one of `expected_revision`, `name`, `settings`, `rows`, "
         "`events`, `index`, `activate`"},
    };
    for (const auto& [json, message] : refusals) {
        const auto read = read_value<Record<ComposePage>>(Json(json));
        ASSERT_FALSE(read) << json.dump();
        EXPECT_EQ(read.error(), message) << json.dump();
    }
}

// A composition row is chosen by its `kind` and takes only its variant's two keys.
TEST(PageComposition, ARowReadsByItsKindWithOnlyItsOwnKeys) {
    using application::read_value;
    using application::TaggedEnum;
    struct Case {
        const char* name;
        Json row;
        std::string refusal;
    };
    const Json axis = {{"channels", Json::array({speed_trace()})}};
    // In the array form the first element is the kind and is not counted among the fields.
    // `["plot", 0.5]` therefore has length 1 of 2: the height is there, the axes are not. Unlike
    // the height, the axes and the widgets have no default.
    const std::vector<Case> cases = {
        {"no kind", {{"axes", Json::array()}}, "missing field `kind`"},
        {"unknown kind",
         {{"kind", "video"}},
         "unknown variant `video`, expected `plot` or `widgets`"},
        {"plot row without axes", {{"kind", "plot"}}, "missing field `axes`"},
        {"widgets row carrying axes",
         {{"kind", "widgets"}, {"widgets", Json::array()}, {"axes", Json::array()}},
         "unknown field `axes`, expected `height` or `widgets`"},
        {"array form without the axes", Json::array({"plot", 0.5}),
         "invalid length 1, expected struct variant Row::Plot with 2 elements"},
        {"array form without the widgets", Json::array({"widgets", 0.5}),
         "invalid length 1, expected struct variant Row::Widgets with 2 elements"},
    };
    for (const Case& c : cases) {
        const auto read = read_value<TaggedEnum<ComposedRow>>(Json(c.row));
        ASSERT_FALSE(read) << c.name;
        EXPECT_TRUE(read.error().starts_with(c.refusal)) << c.name << ": " << read.error();
    }
    // Left out, the height is a quarter of the page; an integer height reads as a float.
    const auto plot =
        read_value<TaggedEnum<ComposedRow>>(Json{{"kind", "plot"}, {"axes", Json::array({axis})}});
    ASSERT_TRUE(plot) << plot.error();
    EXPECT_FLOAT_EQ(std::get<ComposedPlotRow>(plot->value).height, 0.25F);
    // An empty widget list is accepted at this stage, because the number of widgets is checked
    // when the page is composed.
    const auto widgets =
        read_value<TaggedEnum<ComposedRow>>(Json::array({"widgets", 1, Json::array()}));
    ASSERT_TRUE(widgets) << widgets.error();
    EXPECT_FLOAT_EQ(std::get<ComposedWidgetRow>(widgets->value).height, 1.0F);
}

TEST(PageComposition, CountsAreRefusedBeforeAnyMemberIsConverted) {
    // The 3 in place of a settings object passes decoding and is refused only when the axis is
    // converted. That makes this row a marker for how far composing got.
    const Json bad_axis = {{"kind", "plot"},
                           {"axes", {{{"settings", 3}, {"channels", {speed_trace()}}}}}};
    struct Case {
        std::string name;
        Json rows;
        std::string message;
    };
    // Each case goes over one limit while staying within those checked before it. Nine traces are
    // 3 axes of 3, with the axes still allowed. Seventeen views are 4 rows of 4 widgets and one
    // plot, which counts as one view. Eighty channels are 10 rows of 4 axes with 2 traces, where
    // each plot is just at its limit of 8. "Value" is unknown because kinds are compared with
    // regard to case; the last test uses `value`.
    const std::vector<Case> cases = {
        {"no rows", Json::array(), "Compose 1\u201310 rows and at most sixteen detectors."},
        {"eleven rows", rows_of(11, plot_row(0.05)),
         "Compose 1\u201310 rows and at most sixteen detectors."},
        {"an empty axis",
         {{{"kind", "plot"},
           {"axes", {{{"channels", {speed_trace()}}}, {{"channels", Json::array()}}}}}},
         "Use 1\u20134 nonempty axes and at most 8 traces per plot."},
        {"five axes",
         {plot_row(0.25, 5)},
         "Use 1\u20134 nonempty axes and at most 8 traces per plot."},
        {"nine traces",
         {plot_row(0.25, 3, 3)},
         "Use 1\u20134 nonempty axes and at most 8 traces per plot."},
        {"six widgets", {widget_row({1, 1, 1, 1, 1, 1})}, "Use 1\u20135 widgets per row."},
        {"seventeen views",
         {widget_row({1, 1, 1, 1}), widget_row({1, 1, 1, 1}), widget_row({1, 1, 1, 1}),
          widget_row({1, 1, 1, 1}), plot_row()},
         "Compose at most sixteen views and thirty-two channels per page."},
        {"eighty channels", rows_of(10, plot_row(0.1, 4, 2)),
         "Compose at most sixteen views and thirty-two channels per page."},
        {"unknown kind before a bad axis",
         {widget_row({1}, 0.25, "Value"), bad_axis},
         "Unknown widget kind. Inspect widgets.kinds."},
        {"axis settings not an object", {bad_axis}, "Axis settings must be an object."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(arguments(c.rows)), c.message) << c.name;

    // Seventeen detectors are one too many and share the message of the row count. They name a
    // script while no library is given, so getting this message shows that the count is checked
    // before scripts are looked up.
    Json detectors = arguments({plot_row()});
    for (int i = 0; i < 17; ++i)
        detectors["events"]["detectors"].push_back(
            {{"script", {{"script", "a.luau"}, {"script_revision", "0"}}}});
    EXPECT_EQ(refusal(detectors), "Compose 1\u201310 rows and at most sixteen detectors.");
}

TEST(PageComposition, RowHeightsAreScaledOnlyOnPagesOfPlots) {
    struct Case {
        std::string name;
        Json rows;
        std::vector<double> heights;
    };
    // Four plots of 0.25 add up to 1 and stay as they are. Five add up to 1.25, so each becomes
    // 0.25 / 1.25 = 0.2. With a widget row on the page the heights are kept, even though they add
    // up to only 0.5.
    const std::vector<Case> cases = {
        {"four plots fill the page", rows_of(4, plot_row()), {0.25, 0.25, 0.25, 0.25}},
        {"five plots are scaled", rows_of(5, plot_row()), {0.2, 0.2, 0.2, 0.2, 0.2}},
        {"a widget row keeps the heights", {plot_row(), widget_row({1})}, {0.25, 0.25}},
    };
    for (const Case& c : cases) {
        auto composed = compose(arguments(c.rows));
        ASSERT_TRUE(composed) << c.name << ": " << composed.error().message;
        const auto got = heights(composed->document);
        ASSERT_EQ(got.size(), c.heights.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.heights[i], 1e-6) << c.name;
    }
    const std::string sizes =
        "Layout sizes must be finite, positive and within native minimums (rows 0.05, "
        "normalized widget widths 0.1).";
    // Scaled to one page, the second plot would get 0.05 / 100.05, about 0.0005, far under the
    // minimum of 0.05. The lone plot of 0.04 in the next check is refused as well: it is not
    // stretched to fill the page and so saved.
    EXPECT_EQ(refusal(arguments({plot_row(100), plot_row(0.05)})), sizes);
    EXPECT_EQ(refusal(arguments({plot_row(0.04)})), sizes);
}

TEST(PageComposition, WidgetWidthsAreNormalizedBeforeTheirMinimum) {
    const std::string sizes =
        "Layout sizes must be finite, positive and within native minimums (rows 0.05, "
        "normalized widget widths 0.1).";
    struct Case {
        std::vector<double> widths;
        std::vector<double> normalized;  // empty: refused
    };
    // Widths are shares of their sum. 9 and 1 become 0.9 and 0.1, which just meets the minimum; 19
    // and 1 become 0.95 and 0.05, which does not. A single 101 would also come to 1.0 but is
    // refused, so the width as given has an upper bound of its own.
    const std::vector<Case> cases = {
        {{7}, {1.0}}, {{9, 1}, {0.9, 0.1}}, {{19, 1}, {}}, {{0}, {}}, {{-1}, {}}, {{101}, {}},
    };
    for (const Case& c : cases) {
        auto composed = compose(arguments({widget_row(c.widths)}));
        if (c.normalized.empty()) {
            ASSERT_FALSE(composed);
            EXPECT_EQ(composed.error().message, sizes);
            continue;
        }
        ASSERT_TRUE(composed) << composed.error().message;
        const Json& widgets = composed->document["rows"][0]["row"]["widgets"];
        for (std::size_t i = 0; i < c.normalized.size(); ++i)
            EXPECT_NEAR(widgets[i]["widget"]["width"].get<double>(), c.normalized[i], 1e-6);
    }
}

TEST(PageComposition, TheDocumentCarriesTheNameSettingsAxesAndEvents) {
    // Only the middle of the three axes sets a colour, to tell a default taken from the axis
    // position apart from one that counts on from the axis before.
    Json json = arguments({{{"kind", "plot"},
                            {"axes",
                             {{{"channels", {speed_trace()}}},
                              {{"settings", {{"color_index", 7}}}, {"channels", {speed_trace()}}},
                              {{"channels", {speed_trace()}}}}}}});
    json["name"] = "  Spaced  ";
    auto composed = compose(json);
    ASSERT_TRUE(composed) << composed.error().message;
    const Json& document = composed->document;
    // The spaces around the name are kept. A name of nothing but spaces is still refused below, so
    // blankness is tested without trimming what is stored.
    EXPECT_EQ(document["name"], "  Spaced  ");
    // Of the settings, this one is stored at the top of the document and not in `layout`, where
    // `files_collapsed` goes.
    EXPECT_EQ(document["show_sectors"], true);
    EXPECT_FALSE(document["layout"].contains("show_sectors"));
    EXPECT_EQ(document["layout"]["files_collapsed"], false);
    EXPECT_EQ(document["events"], Json({{"show_markers", false},
                                        {"marker_filter", Json::array()},
                                        {"detectors", Json::array()}}));
    const Json& axes = document["rows"][0]["row"]["axes"];
    EXPECT_EQ(axes[0]["color_index"], 0);
    EXPECT_EQ(axes[1]["color_index"], 7);
    // The third axis gets 2, its own position; the 7 of the second does not shift it.
    EXPECT_EQ(axes[2]["color_index"], 2);
    EXPECT_EQ(axes[0]["channels"][0]["channel"], Json({{"Base", "Speed"}}));
    EXPECT_FALSE(composed->uses_library_scripts);

    for (const char* name : {"   ", "a\tb"}) {
        json["name"] = name;
        EXPECT_EQ(refusal(json),
                  "Use a nonempty page name of at most 256 bytes without control characters.");
    }
    // The loop left a refused name behind. It has to be replaced first, or the width checks below
    // would run on arguments that already fail.
    json["name"] = "Widths";
    // 4096 itself is allowed, while 4096.5 and 0 are not. One bad width among the three is enough
    // to refuse the page.
    json["settings"] = {{"column_widths_rems", {4096, 1, 1}}};
    EXPECT_EQ(refusal(json), "composed");
    json["settings"] = {{"column_widths_rems", {0, 10, 10}}};
    EXPECT_EQ(refusal(json), "Column widths must be finite, positive and at most 4096 rem.");
    json["settings"] = {{"column_widths_rems", {4096.5, 1, 1}}};
    EXPECT_EQ(refusal(json), "Column widths must be finite, positive and at most 4096 rem.");
}

// The compose operation publishes its axis and trace settings as the settings records with every
// member optional: what a composition may leave out the schema lets it leave out, and a member
// of the wrong type (or a reference line without its value) both refuse.
TEST(PageComposition, ThePublishedSchemaTakesPartialAxisAndTraceSettingsOfTheRightTypes) {
    const application::FeatureDescriptor descriptor =
        structural::PageCommandsFeature().descriptor();
    const auto compose_operation = std::ranges::find(descriptor.operations, std::string("compose"),
                                                     &application::OperationDescriptor::name);
    // The iterator is used below, so a missing operation has to end the test here.
    ASSERT_NE(compose_operation, descriptor.operations.end());
    // Builds a page of one plot with one axis and one trace, so the two arguments are all that
    // differs between the cases.
    const auto composition = [](Json axis_settings, Json presentation) {
        Json trace = speed_trace();
        trace["presentation"] = std::move(presentation);
        return arguments(
            {{{"kind", "plot"},
              {"axes",
               {{{"settings", std::move(axis_settings)}, {"channels", {std::move(trace)}}}}}}});
    };
    struct Case {
        const char* what;
        Json value;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"a name and a dash only", composition({{"name", "Speed"}}, {{"line_style", "Dashed"}}),
         true},
        {"nothing at all", composition(Json::object(), Json::object()), true},
        {"a minimum as text", composition({{"min", "low"}}, Json::object()), false},
        {"an opacity as text", composition(Json::object(), {{"fill_opacity", "half"}}), false},
        {"a reference line without its value",
         composition({{"reference_lines", {{{"label", "Limit"}}}}}, Json::object()), false},
    };
    // The cases are gathered into one check, so the schema is handed to the validator once and the
    // answers come back in the order of the values.
    application::testing::SchemaCase check{compose_operation->input_schema, {}};
    for (const Case& c : cases)
        check.values.push_back(c.value);
    const auto verdicts = application::testing::check_with_validator({check});
    ASSERT_EQ(verdicts.size(), 1U);
    EXPECT_TRUE(verdicts[0].schema_valid) << verdicts[0].errors;
    // Guards the indexing in the loop, which pairs answers and cases by position.
    ASSERT_EQ(verdicts[0].accepted.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(verdicts[0].accepted[i], cases[i].accepted);
        // The command itself agrees with what its schema publishes.
        EXPECT_EQ(refusal(cases[i].value) == "composed", cases[i].accepted)
            << refusal(cases[i].value);
    }
}

TEST(PageComposition, ScriptsAnywhereInWidgetSettingsUseTheLibrary) {
    // The script sits two levels down, in the `aggregation` of a widget's settings, and must be
    // noticed there too. The message proves it, as `compose` gives no library and pages without
    // scripts compose all the same.
    Json value_row = {
        {"kind", "widgets"},
        {"widgets",
         {{{"kind", "value"},
           {"channels", {speed_trace()}},
           {"settings",
            {{"aggregation", {{"script", "max.luau"}, {"arguments", Json::object()}}}}}}}}};
    auto composed = compose(arguments({value_row}));
    ASSERT_FALSE(composed);
    EXPECT_EQ(composed.error().message,
              "The script library has not been published. Reload it and retry.");
}

}  // namespace
}  // namespace kelvanor::desk::root
