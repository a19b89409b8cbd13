/*
 * Checks how a saved scatter widget is brought to its current axis form. Where a test starts from
 * JSON text, the record reader already folds older range keys and a single Y channel into axes,
 * and upgrade_saved_scatter then yields the form whose axes are inspected. Writing a saved record
 * and reading it again must change neither its keys nor the identities drawn at the first read.
 * saved_from supplies required members a test does not care about; the test of required members
 * calls the reader directly, so nothing is filled in for it.
 */
#include <string>

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::application::records::widgets {
namespace {

// A complete channel record whose channel is null: the horizontal trace is present, as the reader
// requires, but nothing is picked for it.
constexpr const char* unchosen_channel =
    R"({"channel":null,"display_unit_override":null,"fill_opacity":0.0,)"
    R"("smoothness":0.0,"line_style":"Solid","show_value":true})";

// A saved scatter of the given members beside the required width, name, horizontal trace and
// point sizes.
SavedScatterWidget saved_from(std::string members) {
    // Position 1 is just past the opening brace and each inserted piece ends in a comma, so the
    // text needs at least one member of its own: {"y_axes":[]} works, while {} would be left with
    // a trailing comma.
    if (!members.contains("\"x_channel\""))
        members.insert(1, std::string(R"("x_channel":)") + unchosen_channel + ",");
    // The width key stands for name as well: a text that gives one must give both, or the read
    // fails. In the same way a text with point_opacity must bring its radii.
    if (!members.contains("\"width\""))
        members.insert(1, R"("width":1.0,"name":"",)");
    if (!members.contains("\"point_opacity\""))
        members.insert(1, R"("point_opacity":1.0,"point_radius":1.5,"current_radius":3.0,)");
    auto read = read_text_value<Record<SavedScatterWidget>>(members);
    // GoogleTest's fatal assertions need a function returning void, so a refused text is recorded
    // as a failure here and the caller goes on with a default record.
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error());
    return read ? std::move(*read) : SavedScatterWidget{};
}

constexpr const char* speed_channel =
    R"({"channel":{"Mandatory":"Throttle"},"display_unit_override":null,"fill_opacity":0.0,)"
    R"("smoothness":0.5,"line_style":"Solid","show_value":true})";
constexpr const char* rpm_channel =
    R"({"channel":{"Mandatory":"Rpm"},"display_unit_override":null,"fill_opacity":0.0,)"
    R"("smoothness":0.5,"line_style":"Solid","show_value":true})";

std::string channel_text(const PersistedTelemetryPlotChannel& channel) {
    return write_value<Record<PersistedTelemetryPlotChannel>>(channel).dump();
}

// The older members are set to conflict with the current ones: x_min is 7.0 against an x_axis
// minimum of -3.0, and a y_channel stands beside one entry in y_axes. The axes must win unchanged,
// and the older channel must not add a second Y axis.
TEST(ScatterUpgrade, CurrentAxesAreKeptAndAnOlderYChannelBesideThemIsDropped) {
    SavedScatterWidget saved{.width = 0.5F, .name = "S"};
    saved.x_channel = PersistedTelemetryPlotChannel{};
    saved.x_axis = plot::AxisSettings{.name = "X", .min = -3.0, .min_auto = false, .max = 4.0};
    saved.y_axes.push_back({.axis = plot::AxisSettings{.name = "Y", .logarithmic = true},
                            .channel = PersistedTelemetryPlotChannel{}});
    saved.y_channel = PersistedTelemetryPlotChannel{};
    saved.x_min = 7.0;
    saved.x_auto = true;
    const auto upgraded = upgrade_saved_scatter(saved);
    EXPECT_EQ(upgraded.x_axis, *saved.x_axis);
    ASSERT_EQ(upgraded.y_axes.size(), 1u);
    EXPECT_EQ(upgraded.y_axes[0].axis, saved.y_axes[0].axis);
    EXPECT_EQ(upgraded.y_axes[0].channel.id, saved.y_axes[0].channel.id);
    EXPECT_EQ(upgraded.x_channel->id, saved.x_channel->id);
    EXPECT_EQ(upgraded.id, saved.id);
    EXPECT_EQ(upgraded.name, "S");
    EXPECT_FLOAT_EQ(upgraded.width, 0.5F);
}

struct RangeCase {
    const char* name;
    // Members pasted directly after the opening brace, so a text that is not empty has to end in a
    // comma.
    const char* keys;
    double min;
    double max;
    // Each flag comes from its own key, else from x_auto, else it is true. With x_min_auto true
    // and x_auto false, the minimum stays automatic and the maximum does not.
    bool min_auto;
    bool max_auto;
};

TEST(ScatterUpgrade, OlderRangeKeysBuildTheAxisWithTheirFallbacks) {
    const RangeCase cases[] = {
        {"no range keys", "", 0.0, 1.0, true, true},
        {"axis-wide auto off", R"("x_auto":false,)", 0.0, 1.0, false, false},
        {"min auto beats the axis-wide flag", R"("x_min_auto":true,"x_auto":false,)", 0.0, 1.0,
         true, false},
        {"bounds taken over", R"("x_min":-2.5,"x_max":2.5,"x_min_auto":false,)", -2.5, 2.5, false,
         true},
    };
    for (const auto& c : cases) {
        // show_grid and axis_values stand at widget level in this layout and must turn up on the
        // built X axis, while y_channel must become the only Y axis. No Y range key is given, so
        // that axis gets 0 to 1, automatic.
        const std::string text = std::string("{") + c.keys +
                                 R"("show_grid":"ShowGrid","axis_values":true,"x_channel":)" +
                                 speed_channel + R"(,"y_channel":)" + rpm_channel + "}";
        const auto saved = saved_from(text);
        const auto upgraded = upgrade_saved_scatter(saved);
        const plot::AxisSettings& x = upgraded.x_axis;
        EXPECT_EQ(x.min, c.min) << c.name;
        EXPECT_EQ(x.max, c.max) << c.name;
        EXPECT_EQ(x.min_auto, c.min_auto) << c.name;
        EXPECT_EQ(x.max_auto, c.max_auto) << c.name;
        EXPECT_EQ(x.name, "") << c.name;
        EXPECT_FALSE(x.logarithmic) << c.name;
        EXPECT_TRUE(x.axis_values) << c.name;
        EXPECT_EQ(x.show_grid, plot::ShowAxisGrid::ShowGrid) << c.name;
        ASSERT_EQ(upgraded.y_axes.size(), 1u) << c.name;
        EXPECT_TRUE(channel_text(upgraded.y_axes[0].channel).contains("Rpm")) << c.name;
        EXPECT_EQ(upgraded.y_axes[0].axis.min, 0.0) << c.name;
        EXPECT_EQ(upgraded.y_axes[0].axis.max, 1.0) << c.name;
        EXPECT_TRUE(upgraded.y_axes[0].axis.min_auto) << c.name;
    }
}

TEST(ScatterUpgrade, YRangeKeysFallBackToTheYAxisFlag) {
    // y_max_auto keeps the maximum automatic, while the minimum has no key of its own and takes
    // false from y_auto. The empty y_axes list does not stop an axis from being built out of the
    // range keys.
    const auto saved =
        saved_from(R"({"y_min":-1.0,"y_max":3.0,"y_auto":false,"y_max_auto":true,"y_axes":[]})");
    const auto upgraded = upgrade_saved_scatter(saved);
    ASSERT_EQ(upgraded.y_axes.size(), 1u);
    const plot::AxisSettings& y = upgraded.y_axes[0].axis;
    EXPECT_EQ(y.min, -1.0);
    EXPECT_EQ(y.max, 3.0);
    EXPECT_FALSE(y.min_auto);
    EXPECT_TRUE(y.max_auto);
}

TEST(ScatterUpgrade, AScatterWithoutAnyYChannelGetsOneFreshEmptyChannelKeptOnceWritten) {
    // The same text is read twice to show that absent identities are drawn anew at each read.
    const auto first = saved_from(R"({"y_axes":[]})");
    const auto second = saved_from(R"({"y_axes":[]})");
    ASSERT_EQ(first.y_axes.size(), 1u);
    const PersistedTelemetryPlotChannel& channel = first.y_axes[0].channel;
    EXPECT_FALSE(channel.channel.has_value());
    EXPECT_FALSE(channel.display_unit_override.has_value());
    EXPECT_EQ(channel.fill_opacity, 0.0);
    EXPECT_EQ(channel.smoothness, 0.0);
    EXPECT_EQ(channel.line_style, plot::LineStyle::Solid);
    EXPECT_FLOAT_EQ(channel.point_radius, 1.5F);
    EXPECT_TRUE(channel.show_value);
    EXPECT_NE(channel.id, second.y_axes[0].channel.id);
    EXPECT_NE(first.id, second.id);
    ASSERT_TRUE(first.x_channel.has_value());
    EXPECT_FALSE(first.x_channel->channel.has_value());
    // Every later read and save keeps the identities drawn at the first read.
    const auto again =
        read_value<Record<SavedScatterWidget>>(write_value<Record<SavedScatterWidget>>(first));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->y_axes.at(0).channel.id, channel.id);
    EXPECT_EQ(again->id, first.id);
    EXPECT_EQ(upgrade_saved_scatter(*again).y_axes.at(0).channel.id, channel.id);
}

// Keeps the order in which the object yields its keys, so a key written in a different place fails
// the comparison just as a missing one does.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(ScatterUpgrade, AScatterIsWrittenInItsAxisFormWhateverLayoutItWasReadIn) {
    // laps and color_by are written only for the case that sets them; the texts without them give
    // these ten keys.
    const std::vector<std::string> ten = {
        "id",     "width",        "name",          "x_channel",    "x_axis",
        "y_axes", "aspect_ratio", "point_opacity", "point_radius", "current_radius"};
    std::vector<std::string> twelve = ten;
    twelve.push_back("laps");
    twelve.push_back("color_by");
    const std::string older = std::string(R"({"x_min":-2.5,"x_max":2.5,"x_auto":false,)") +
                              R"("y_min":-2.5,"y_max":1.5,"y_auto":false,"show_grid":"ShowGrid",)" +
                              R"("axis_values":true,"aspect_ratio":"square","x_channel":)" +
                              speed_channel + R"(,"y_channel":)" + rpm_channel + "}";
    struct Case {
        const char* name;
        std::string members;
        std::vector<std::string> written_keys;
    };
    const Case cases[] = {
        {"only the required keys", std::string(R"({"x_channel":)") + speed_channel + "}", ten},
        {"the older layout", older, ten},
        {"all laps coloured by outing",
         std::string(R"({"laps":"all","color_by":"outing","x_channel":)") + speed_channel + "}",
         twelve},
    };
    for (const Case& c : cases) {
        // The first write settles the form. Reading that output and writing it again must give the
        // same text, identities included.
        const Json written = write_value<Record<SavedScatterWidget>>(saved_from(c.members));
        EXPECT_EQ(keys_of(written), c.written_keys) << c.name;
        const auto again = read_value<Record<SavedScatterWidget>>(Json(written));
        ASSERT_TRUE(again.has_value()) << c.name << ": " << again.error();
        EXPECT_EQ(write_value<Record<SavedScatterWidget>>(*again).dump(), written.dump()) << c.name;
    }
    // The older keys are carried by the axes they built.
    const auto folded = saved_from(older);
    ASSERT_TRUE(folded.x_axis.has_value());
    EXPECT_EQ(folded.x_axis->min, -2.5);
    EXPECT_FALSE(folded.x_axis->min_auto);
    EXPECT_FALSE(folded.x_axis->max_auto);
    EXPECT_TRUE(folded.x_axis->axis_values);
    EXPECT_EQ(folded.x_axis->show_grid, plot::ShowAxisGrid::ShowGrid);
    ASSERT_EQ(folded.y_axes.size(), 1u);
    EXPECT_EQ(folded.y_axes[0].axis.max, 1.5);
    EXPECT_TRUE(channel_text(folded.y_axes[0].channel).contains("Rpm"));
}

TEST(ScatterUpgrade, TheHorizontalTraceAndThePointSizesAreRequired) {
    const std::string sizes = R"("point_opacity":1.0,"point_radius":1.0,"current_radius":1.0)";
    const std::string trace = std::string(R"("x_channel":)") + speed_channel + ",";
    const std::string id = R"("0b7e3c1a-5d2f-4e6a-9c8b-1a2b3c4d5e6f")";
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;
    };
    // When two members are missing, the earlier one in the record is named, so name is reported
    // before x_channel. In the array texts the length is the zero-based place of the first
    // required element not found: the last case holds four elements, yet is refused at 19, because
    // the places between can be left out.
    const Case cases[] = {
        {"no horizontal trace", R"({"width":1.0,"name":"",)" + sizes + "}",
         "missing field `x_channel`"},
        {"a null horizontal trace", R"({"width":1.0,"name":"","x_channel":null,)" + sizes + "}",
         "invalid type: null, expected struct PersistedTelemetryPlotChannel"},
        {"neither name nor horizontal trace", R"({"width":1.0,)" + sizes + "}",
         "missing field `name`"},
        {"no point opacity",
         R"({"width":1.0,"name":"",)" + trace + R"("point_radius":1.0,"current_radius":1.0})",
         "missing field `point_opacity`"},
        {"no current radius",
         R"({"width":1.0,"name":"",)" + trace + R"("point_opacity":1.0,"point_radius":1.0})",
         "missing field `current_radius`"},
        {"array form up to the name", "[" + id + R"(,1.0,""])",
         "invalid length 3, expected struct SavedScatterWidget with 25 elements"},
        {"array form up to the horizontal trace", "[" + id + R"(,1.0,"",)" + speed_channel + "]",
         "invalid length 19, expected struct SavedScatterWidget with 25 elements"},
    };
    for (const Case& c : cases) {
        const auto read = read_text_value<Record<SavedScatterWidget>>(c.text);
        ASSERT_FALSE(read.has_value()) << c.name;
        // Only the start is compared, so the message may go on after the expected words.
        EXPECT_TRUE(read.error().starts_with(c.refusal)) << c.name << ": " << read.error();
    }
    // What the program holds without a horizontal trace is written with the empty one, and
    // reads back.
    SavedScatterWidget held{.width = 1.0F, .name = "S"};
    // held has no x_channel, and leaving the key out would make the text unreadable, so the writer
    // has to put an object with a null channel in its place.
    const Json written = write_value<Record<SavedScatterWidget>>(held);
    ASSERT_TRUE(written["x_channel"].is_object()) << written.dump();
    EXPECT_TRUE(written["x_channel"]["channel"].is_null());
    const auto again = read_value<Record<SavedScatterWidget>>(Json(written));
    ASSERT_TRUE(again.has_value()) << again.error();
    ASSERT_TRUE(again->x_channel.has_value());
    EXPECT_FALSE(again->x_channel->channel.has_value());
}

}  // namespace
}  // namespace kelvanor::application::records::widgets
