/*
 * Puts the saved forms of plot channels, stint channels, histograms, tables and track maps through
 * the record codec. Case tables pair a JSON text with what is written back or with the refusal, so
 * they pin defaults, skipped keys and which missing field is reported. Rules that such a pair does
 * not show have tests of their own: copies that share a title, a track map without a channel
 * record, the choice between the bound switches, and newly drawn ids.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::widgets {
namespace {

using namespace kelvanor::application::testing;

// Already in written form, so it stands unchanged in inputs and expected outputs. It takes $2
// because the widget around it uses $1 for its own id.
const std::string trace =
    R"({"id":$2,"channel":{"Base":"Speed"},"display_unit_override":null,"fill_opacity":0.0,"smoothness":0.0,"line_style":"Solid","show_value":false})";

// A negative opacity reads as it stands, an absent channel is written as null, and an absent
// point_radius is left out while a null one is refused. In a length refusal for a short array, the
// number is the place of the first element that could not be filled, not the size of the array: []
// gives 1 here because place 0, the id, has a default.
const std::vector<RecordCase>& plot_channel_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"id":$1,"channel":null,"fill_opacity":0.2,"smoothness":0,"line_style":"Solid","show_value":false,"color":3})",
            R"({"id":$1,"channel":null,"display_unit_override":null,"fill_opacity":0.2,"smoothness":0.0,"line_style":"Solid","show_value":false})"),
        reads(
            R"({"id":$1,"fill_opacity":-1,"smoothness":0,"line_style":"Points","point_radius":3,"show_value":true})",
            R"({"id":$1,"channel":null,"display_unit_override":null,"fill_opacity":-1.0,"smoothness":0.0,"line_style":"Points","point_radius":3.0,"show_value":true})"),
        fails(R"({"fill_opacity":0.2,"smoothness":0,"line_style":"solid","show_value":false})",
              "unknown variant `solid`, expected one of `Solid`, `Dashed`, `Points`, `Invisible`"),
        fails(
            R"({"fill_opacity":0.2,"smoothness":0,"line_style":"Solid","point_radius":null,"show_value":false})",
            "invalid type: null, expected f32"),
        fails(R"({"fill_opacity":0.2,"line_style":"Solid"})", "missing field `smoothness`"),
        fails("[]",
              "invalid length 1, expected struct PersistedTelemetryPlotChannel with 8 elements"),
    };
    return cases;
}

TEST(PersistedWidgetRecords, PlotChannelsNeedTheirDrawingKeys) {
    expect_record_cases<Record<PersistedTelemetryPlotChannel>>(plot_channel_cases());
}

// An absent value becomes mean. The value is a name or an object with the key script; an unknown
// key in that object is refused, unlike the unknown keys of a record, which are skipped. An empty
// object fails for want of script, and {"kind":1} for its key.
const std::vector<RecordCase>& stint_channel_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"channel":)" + trace + "}", R"({"channel":)" + trace + R"(,"value":"mean"})"),
        reads(R"({"channel":)" + trace + R"(,"value":"median"})",
              R"({"channel":)" + trace + R"(,"value":"median"})"),
        reads("[" + trace + "]", R"({"channel":)" + trace + R"(,"value":"mean"})", positional_form),
        fails(R"({"channel":)" + trace + R"(,"value":"average"})",
              "unknown variant `average`, expected one of `current`, `first`, `last`, `change`, "
              "`mean`, `integral`, `median`, `min`, `max`"),
        fails(R"({"channel":)" + trace + R"(,"value":4})",
              R"(invalid type: integer `4`, expected an aggregation name or {"script": {...}})"),
        fails(R"({"channel":)" + trace + R"(,"value":{}})", "missing field `script`"),
        fails(R"({"channel":)" + trace + R"(,"value":{"kind":1}})",
              "unknown field `kind`, expected `script`"),
        fails(R"({"value":"mean"})", "missing field `channel`"),
        fails("[]", "invalid length 0, expected struct PersistedStintChannel with 2 elements"),
    };
    return cases;
}

TEST(PersistedWidgetRecords, StintChannelsTakeTheMeanWhenNoAggregationIsGiven) {
    expect_record_cases<Record<PersistedStintChannel>>(stint_channel_cases());
}

// A fragment without outer braces, id or buckets, so that each case can put its own start and end
// around it. The minimum 5 lies above the maximum 0, and both come back as given: the record does
// not order them.
const std::string histogram_keys =
    R"("width":1,"name":"H","channel":)" + trace +
    R"(,"mode":"multiple","weight":"sample_count","value_min":5,"value_max":0,"value_min_auto":false,"value_max_auto":true)";
const std::string histogram_written =
    R"({"id":$1,"width":1.0,"name":"H","channel":)" + trace +
    R"(,"mode":"multiple","weight":"sample_count","value_min":5.0,"value_max":0.0,"value_min_auto":false,"value_max_auto":true,"buckets":0,"show_x_axis_values":true,"logarithmic_count_axis":false})";

// An unknown laps or color_by name falls back to the default, so recent and Outing vanish from the
// output; mode is strict, and stacked is refused. The first substr drops the closing brace so that
// two keys can follow, the second keeps the fragment up to the comma before "mode". Buckets must
// be an integer from zero up: 0 reads, -5 is refused, and so is 12.0 although it is whole.
const std::vector<RecordCase>& histogram_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id":$1,)" + histogram_keys + R"(,"buckets":0})", histogram_written),
        reads(R"({"id":$1,)" + histogram_keys +
                  R"(,"buckets":0,"laps":"recent","color_by":"Outing"})",
              histogram_written),
        // The drawn laps and the colouring are written only when they are not the defaults.
        reads(R"({"id":$1,)" + histogram_keys + R"(,"buckets":0,"laps":"all","color_by":"outing"})",
              histogram_written.substr(0, histogram_written.size() - 1) +
                  R"(,"laps":"all","color_by":"outing"})"),
        fails(R"({)" + histogram_keys + R"(,"buckets":0,"show_x_axis_values":null})",
              "invalid type: null, expected a boolean"),
        fails(R"({)" + histogram_keys + R"(,"buckets":-5})",
              "invalid value: integer `-5`, expected usize"),
        fails(R"({)" + histogram_keys + R"(,"buckets":12.0})",
              "invalid type: floating point `12.0`, expected usize", whole_float),
        fails(R"({"name":"H"})", "missing field `width`"),
        fails(R"({"id":$1,)" + histogram_keys.substr(0, histogram_keys.find(R"("mode")")) +
                  R"("mode":"stacked"})",
              "unknown variant `stacked`, expected `multiple` or `interleaved`"),
        fails("[]", "invalid length 1, expected struct PersistedHistogramWidget with 15 elements"),
    };
    return cases;
}

TEST(PersistedWidgetRecords, HistogramsReadAnyLapNameAndCountTheirBucketsAsUsize) {
    expect_record_cases<Record<PersistedHistogramWidget>>(histogram_cases());
}

// Every undo step and every restored page holds its own copy of the widget; they hold one title.
TEST(PersistedWidgetRecords, CopiesOfAHistogramShareItsTitle) {
    const std::string text = with_ids(R"({"id":$1,)" + histogram_keys + R"(,"buckets":0})");
    // Reads the same text by both routes, from parsed JSON and straight from text, since the
    // sharing has to hold for each.
    for (const auto& read : {read_value<Record<PersistedHistogramWidget>>(parse_input(text)),
                             read_text_value<Record<PersistedHistogramWidget>>(text)}) {
        ASSERT_TRUE(read) << read.error();
        ASSERT_NE(read->name, nullptr);
        EXPECT_EQ(*read->name, "H");
        const PersistedHistogramWidget copy = *read;
        // Compares addresses, because two separate strings with the same text would pass a
        // comparison of values.
        EXPECT_EQ(copy.name.get(), read->name.get());
    }

    // A widget made in the program, not read, has an empty title rather than none.
    EXPECT_EQ(write_value<Record<PersistedHistogramWidget>>(PersistedHistogramWidget{})["name"],
              "");
    // The width is given so that the reading gets as far as the title, where null is refused and
    // does not become the empty title.
    const auto unnamed =
        read_value<Record<PersistedHistogramWidget>>(parse_input(R"({"width":1,"name":null})"));
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error(), "invalid type: null, expected a string");
}

// A missing id is drawn anew, so {} fails at width, the next field. An absent scope becomes
// selected, but a null one is refused. The sort column metric carries a record of index and
// aggregation, so the bare name fails and [2] lacks its second element. The array cases show the
// order id, width, name, scope, metrics, sort: two elements stop at the name, and seven are one
// too many.
const std::vector<RecordCase>& table_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id":$1,"width":2,"name":"Laps","sort":null,"height":3})",
              R"({"id":$1,"width":2.0,"name":"Laps","scope":"selected","metrics":[]})"),
        reads(
            R"({"id":$1,"width":1.5,"name":"Laps","sort":{"column":{"metric":{"metric_index":0,"aggregation":"max"}},"direction":"ascending"}})",
            R"({"id":$1,"width":1.5,"name":"Laps","scope":"selected","metrics":[],"sort":{"column":{"metric":{"metric_index":0,"aggregation":"max"}},"direction":"ascending"}})"),
        fails(R"({"width":"2","name":"Laps"})", R"(invalid type: string "2", expected f32)"),
        fails(R"({"name":"Laps"})", "missing field `width`"),
        fails("{}", "missing field `width`"),
        fails(R"({"width":1,"name":"Laps","sort":{"column":"lap"}})", "missing field `direction`"),
        fails(R"({"width":1,"name":"Laps","sort":{"column":"metric","direction":"ascending"}})",
              "invalid type: unit variant, expected struct variant"),
        // The metric column's record is read from its positional form like any record.
        reads(
            R"({"id":$1,"width":1,"name":"Laps","sort":{"column":{"metric":[2,"max"]},"direction":"descending"}})",
            R"({"id":$1,"width":1.0,"name":"Laps","scope":"selected","metrics":[],"sort":{"column":{"metric":{"metric_index":2,"aggregation":"max"}},"direction":"descending"}})"),
        fails(
            R"({"width":1,"name":"Laps","sort":{"column":{"metric":[2]},"direction":"descending"}})",
            "invalid length 1, expected struct variant TableSortColumn::Metric with 2 elements"),
        fails(
            R"({"width":1,"name":"Laps","sort":{"column":{"metric":5},"direction":"descending"}})",
            "invalid type: integer `5`, expected struct variant TableSortColumn::Metric"),
        fails(R"({"width":1,"name":"Laps","sort":{"column":"lap","direction":"up"}})",
              "unknown variant `up`, expected `descending` or `ascending`"),
        fails(R"({"width":1,"name":"Laps","scope":"visible"})",
              "unknown variant `visible`, expected `selected` or `all`"),
        fails(R"({"width":1,"name":"Laps","scope":null})",
              "invalid type: null, expected string or map"),
        fails(R"({"width":1,"name":null})", "invalid type: null, expected a string"),
        fails("[]", "invalid length 1, expected struct PersistedTableWidget with 6 elements"),
        fails(R"([null,1])", "invalid type: null, expected a formatted UUID string"),
        fails(R"([$1,1])",
              "invalid length 2, expected struct PersistedTableWidget with 6 elements"),
        fails(R"([$1,1,"n","all",[],null,7])",
              "invalid length 7, expected fewer elements in array"),
    };
    return cases;
}

TEST(PersistedWidgetRecords, TablesNeedOnlyWidthAndName) {
    expect_record_cases<Record<PersistedTableWidget>>(table_cases());
}

// A map's required keys, with the switches and tail keys of each case after them.
std::string track_map(const std::string& rest) {
    // The rest lands between show_legend and the closing brace, so it has to be empty or start
    // with a comma.
    return R"({"id":$1,"width":1,"name":"Map","color_mode":"channel","channel_layout":"nested","channel":)" +
           trace +
           R"(,"palette":"red_gray_green","value_min":2,"value_max":9,"following_car":false,"satellite_visible":true,"show_legend":true)" +
           rest + "}";
}

// What the program writes back of `track_map("")` around the switches it keeps.
std::string written_track_map(const std::string& switches,
                              const std::string& orientation = "track") {
    // The switches go between value_max and following_car, where the writer puts them however late
    // the input gave them. The palette read as red_gray_green is written as green_gray_red with
    // palette_inverted false. The line widths and offset_to_reference are defaults, as the input
    // does not hold them.
    return R"({"id":$1,"width":1.0,"name":"Map","color_mode":"channel","channel_layout":"nested","channel":)" +
           trace +
           R"(,"palette":"green_gray_red","palette_inverted":false,"logarithmic":false,"value_min":2.0,"value_max":9.0)" +
           switches +
           R"(,"following_car":false,"satellite_visible":true,"show_legend":true,"channel_line_width":6.0,"orientation":")" +
           orientation + R"(","lap_line_width":"car_width","offset_to_reference":false})";
}

// A bound switch is written only if it was given a value, so an absent or null value_auto does not
// come back as true or false. The orientation NorthUp is accepted and comes back as north_up. The
// text without color_mode lacks the channel as well, and the refusal names color_mode, the earlier
// field.
TEST(PersistedWidgetRecords, TrackMapsKeepTheBoundSwitchesTheyWereGivenAndNeedTheirDisplayKeys) {
    const std::vector<RecordCase> cases = {
        reads(track_map(""), written_track_map("")),
        reads(track_map(R"(,"value_auto":false)"), written_track_map(R"(,"value_auto":false)")),
        reads(track_map(R"(,"value_auto":null,"value_min_auto":false,"orientation":"NorthUp")"),
              written_track_map(R"(,"value_min_auto":false)", "north_up")),
        reads(track_map(R"(,"unknown":[1,{"a":null}])"), written_track_map("")),
        fails(
            R"({"width":1,"name":"Map","color_mode":"channel","channel_layout":"nested","channel":)" +
                trace +
                R"(,"palette":"viridis","value_min":0,"value_max":1,"following_car":false,"satellite_visible":false})",
            "missing field `show_legend`"),
        fails(
            R"({"width":1,"name":"Map","channel_layout":"nested","palette":"viridis","value_min":0,"value_max":1,"following_car":false,"satellite_visible":false,"show_legend":true})",
            "missing field `color_mode`"),
        fails(track_map(R"(,"value_min_auto":"yes")"),
              R"(invalid type: string "yes", expected a boolean)"),
    };
    expect_record_cases<Record<PersistedTrackMapWidget>>(cases);
}

// A map must carry its channel record, whose own channel is null while none is chosen.
TEST(PersistedWidgetRecords, ATrackMapMustCarryItsChannelRecord) {
    // Ends in a comma, and the tail begins with a key, so the two join into a valid object without
    // a channel or take the channel between them.
    const std::string head =
        R"({"width":1,"name":"Map","color_mode":"lap_colors","channel_layout":"nested",)";
    const std::string tail =
        R"("palette":"viridis","value_min":0,"value_max":1,"following_car":false,"satellite_visible":false,"show_legend":true})";
    // Five elements fill places 0 to 4 and place 5 is the channel, so the array fails with length
    // 5. Its id is written out because these texts do not pass through with_ids.
    const std::pair<std::string, std::string> refused[] = {
        {head + tail, "missing field `channel`"},
        {head + R"("channel":null,)" + tail,
         "invalid type: null, expected struct PersistedTelemetryPlotChannel"},
        {R"(["0b7e3c1a-5d2f-4e6a-9c8b-1a2b3c4d5e6f",1,"Map","lap_colors","nested"])",
         "invalid length 5, expected struct PersistedTrackMapWidget with 22 elements"},
    };
    for (const auto& [text, refusal] : refused) {
        const auto map = read_text_value<Record<PersistedTrackMapWidget>>(text);
        ASSERT_FALSE(map.has_value()) << text;
        // Checks the start of the message, so further text after the refusal is allowed.
        EXPECT_TRUE(map.error().starts_with(refusal)) << text << ": " << map.error();
    }
    // What the program holds without a channel record is written with the empty one, and reads
    // back.
    PersistedTrackMapWidget none;
    // Empties the optional itself, a state that no reading gives, since an absent and a null
    // channel are both refused. The writer therefore has to put an object here, or its own output
    // could not be read back.
    none.channel.reset();
    const Json written = Record<PersistedTrackMapWidget>::write(none);
    ASSERT_TRUE(written["channel"].is_object()) << written.dump();
    EXPECT_TRUE(written["channel"]["channel"].is_null());
    EXPECT_EQ(written["channel"]["line_style"], "Solid");
    EXPECT_EQ(written["channel"]["show_value"], true);
    const auto again = read_value<Record<PersistedTrackMapWidget>>(Json(written));
    ASSERT_TRUE(again.has_value()) << again.error();
    // The round trip does not restore the empty optional: it gives a channel record whose own
    // channel is unset.
    ASSERT_TRUE(again->channel.has_value());
    EXPECT_FALSE(again->channel->channel.has_value());
}

// Each bound has its own switch, value_min_auto or value_max_auto; without it the single
// value_auto decides, and without that the bound is automatic. With value_min_auto false and
// value_auto true, the minimum follows its own switch and is manual, while the maximum falls to
// the single one and is automatic.
TEST(PersistedWidgetRecords, ATrackMapBoundFollowsItsOwnSwitchThenTheSingleOneThenTheData) {
    struct Case {
        const char* name;
        std::string switches;
        bool min_automatic;
        bool max_automatic;
    };
    const std::vector<Case> cases = {
        {"no switch at all", "", true, true},
        {"only the single switch, off", R"(,"value_auto":false)", false, false},
        {"a manual minimum over an automatic single switch",
         R"(,"value_min_auto":false,"value_auto":true)", false, true},
        {"an automatic maximum over a manual single switch",
         R"(,"value_max_auto":true,"value_auto":false)", false, true},
        {"a null single switch counts as none", R"(,"value_auto":null)", true, true},
    };
    for (const Case& c : cases) {
        const auto map = read_value<Record<PersistedTrackMapWidget>>(
            parse_input(with_ids(track_map(c.switches))));
        ASSERT_TRUE(map.has_value()) << c.name << ": " << map.error();
        EXPECT_EQ(value_min_automatic(*map), c.min_automatic) << c.name;
        EXPECT_EQ(value_max_automatic(*map), c.max_automatic) << c.name;
    }
}

TEST(PersistedWidgetRecords, EveryReadWithoutAnIdentityDrawsANewOne) {
    const Json table = parse_input(R"({"width":1,"name":"Laps"})");
    // Both reads take a copy of the same JSON, so the ids can differ only because each read draws
    // its own.
    const auto first = read_value<Record<PersistedTableWidget>>(Json(table));
    const auto second = read_value<Record<PersistedTableWidget>>(Json(table));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_FALSE(first->id.is_nil());
}

}  // namespace
}  // namespace kelvanor::application::records::widgets
