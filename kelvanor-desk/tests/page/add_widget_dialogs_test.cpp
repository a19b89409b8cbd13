// The add-widget dialogs of a page on a real window, opened from the page's add-row menu: each
// kind's dialog has its title and an "Add" button that refuses until the dialog is ready, and
// once filled its "Add" places a widget of that kind, named as the dialog suggests.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/page/add_dialogs.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"
#include "page/page_window.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace saved = application::records::workspace_document;
namespace wr = application::records::widgets;

// A page with the add dialogs installed, driven as a user would drive it: the helpers find menus,
// fields and buttons by what the last draw shows, then click or type. Results are read back in
// their saved form through widgets(). A test that runs several cases makes one of these for each,
// so a widget added in one case is not counted in the next.
struct DialogPage {
    testing::PageWindow w{testing::page_record(1)};

    DialogPage() { install_page_add_dialogs(w.app); }
    // Runs the queued work and draws, three times over, because what one draw sets off reaches the
    // scene only in a later round. The click and type helpers end with this, so a check after them
    // sees the new frame.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            w.test_app.run_until_parked();
            w.draw();
        }
    }
    // Finds the lines in the last drawn scene whose whole text matches, from top to bottom:
    // "Speed" does not find "Speed (Max)". The pointers lead into the scene, so use them before
    // the next click or keystroke draws again.
    std::vector<const kui::TextPrimitive*> texts(std::string_view text) {
        std::vector<const kui::TextPrimitive*> found;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                found.push_back(line);
        std::ranges::sort(found, {}, [](const auto* line) { return line->origin.y; });
        return found;
    }
    bool shows(std::string_view text) { return !texts(text).empty(); }
    // The pointer comes to rest where it presses, as a user's does: a menu's submenu row shows
    // its submenu under it.
    void click(kui::Point at) {
        w.test_app.simulate_mouse_move(w.handle, at);
        w.test_app.simulate_mouse_down(w.handle, at);
        w.test_app.simulate_mouse_up(w.handle, at);
        settle();
    }
    // The topmost text, or with `lowest` the one lowest down (a row of an open list lies below
    // its field).
    bool click_text(std::string_view text, bool lowest = false) {
        const auto found = texts(text);
        if (found.empty())
            return false;
        const auto* line = lowest ? found.back() : found.front();
        // Presses just inside the start of the line, halfway down its height: a line at (100, 40)
        // that is 20 high is pressed at (104, 50).
        click({line->origin.x + 4, line->origin.y + line->line_height / 2});
        return true;
    }
    // Searches the accessibility nodes for a button with exactly this label, so a title such as
    // "Add Value" is not taken for "Add". True means that the button was found and pressed, not
    // that it did anything: a disabled one gives true as well, and the tests then check that no
    // widget was added.
    bool click_button(std::string_view label) {
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label) {
                // The click draws again, so the walk over the nodes ends here and does not go on
                // with the old ones.
                click(node.bounds.center());
                return true;
            }
        return false;
    }
    // Goes from the page's add-row menu through its "Widget row" submenu to the entry, taking the
    // lowest match in case the same words stand higher up. A failed ASSERT leaves only this
    // helper; the calling test runs on with the failure recorded.
    void open_entry(std::string_view entry) {
        ASSERT_TRUE(w.open_add_row_menu());
        settle();
        ASSERT_TRUE(click_text("Widget row"));
        ASSERT_TRUE(click_text(entry, true)) << entry;
    }
    // Opens the first unset channel picker and chooses the channel from its list.
    bool choose_channel(std::string_view channel) {
        // A filled picker shows its channel in place of this text, so repeated calls fill the
        // pickers from top to bottom: for a scatter plot, "Speed" goes to the horizontal channel
        // and then "Throttle" to the vertical one.
        if (!click_text("Select a channel"))
            return false;
        return click_text(channel, true);
    }
    // Sends the keys to whatever has the focus, so a field or list has to be clicked first. The
    // page settles once, after the last key.
    void type(std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            w.test_app.simulate_keystroke(w.handle, key);
        settle();
    }
    // Reads the page as it would be saved and joins the widgets of its widget rows in order; rows
    // of another kind are passed over.
    std::vector<saved::PersistedTelemetryWidget> widgets() {
        std::vector<saved::PersistedTelemetryWidget> out;
        for (const auto& row : w.read().to_persisted(w.app).rows)
            if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value))
                out.insert(out.end(), widgets->widgets.begin(), widgets->widgets.end());
        return out;
    }
};

// The page's one widget, of kind T; a default one (and a failure) otherwise.
template <class T>
T only_widget(DialogPage& page) {
    const auto all = page.widgets();
    EXPECT_EQ(all.size(), 1u);
    // EXPECT_EQ above does not stop the function, so the size is tested again before the first
    // element is read. Returning a default widget lets the caller's own checks run on without
    // std::get throwing.
    if (all.size() != 1 || !std::holds_alternative<T>(all[0].value)) {
        ADD_FAILURE() << "not the one widget of its kind";
        return T{};
    }
    return std::get<T>(all[0].value);
}

// The saved aggregation is a variant; when it holds something other than a built-in kind, get_if
// gives null and the answer is false.
bool is_kind(const application::records::script_settings::SavedAggregation& aggregation,
             wr::AggregationKind kind) {
    const auto* built_in = std::get_if<wr::AggregationKind>(&aggregation.value);
    return built_in != nullptr && *built_in == kind;
}

// One dialog kind to go through: what to click, what to expect on screen and how to check the
// saved widget. The stint trace and the lap trend save the same widget type, so their checks tell
// them apart by its show field.
struct KindCase {
    const char* entry;
    const char* title;
    std::vector<const char*> channels;  // chosen in the pickers, top to bottom
    const char* suggested_name;         // the placeholder once the channels are chosen
    std::function<void(DialogPage&)> check;
};

// Takes each kind along one path: open the dialog, press "Add" too early, choose the channels, see
// the suggested name appear, press "Add" again and check what was saved.
TEST(AddWidgetDialogs, EveryKindRefusesUntilReadyThenAddsItsWidget) {
    const std::vector<KindCase> cases = {
        {"Value",
         "Add Value",
         {"Speed"},
         "Speed",
         [](DialogPage& p) {
             const auto value = only_widget<wr::PersistedValueWidget>(p);
             EXPECT_EQ(value.name, "Speed");
             EXPECT_TRUE(is_kind(value.aggregation, wr::AggregationKind::current));
         }},
        {"Scatter plot",
         "Add Scatter Plot",
         {"Speed", "Throttle"},
         "Throttle vs Speed",
         [](DialogPage& p) {
             const auto scatter = only_widget<wr::SavedScatterWidget>(p);
             EXPECT_EQ(scatter.name, "Throttle vs Speed");
             // The saved channel is an optional inside an optional, and both must be set before
             // the comparison below reads through them. An ASSERT in this lambda ends the lambda,
             // not the whole test.
             ASSERT_TRUE(scatter.x_channel && scatter.x_channel->channel);
             EXPECT_EQ(*scatter.x_channel->channel,
                       telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed));
             ASSERT_EQ(scatter.y_axes.size(), 1u);
             EXPECT_EQ(
                 *scatter.y_axes[0].channel.channel,
                 telemetry::scripting::Channel(telemetry::scripting::MandatoryChannel::Throttle));
             // Both axes draw the default grid; the cursor marker has the new scatter's size.
             ASSERT_TRUE(scatter.x_axis);
             EXPECT_EQ(scatter.x_axis->show_grid,
                       application::records::plot::ShowAxisGrid::ShowGrid);
             EXPECT_EQ(scatter.y_axes[0].axis.show_grid,
                       application::records::plot::ShowAxisGrid::ShowGrid);
             EXPECT_FLOAT_EQ(scatter.current_radius, 5.0F);
         }},
        {"Histogram",
         "Add Histogram",
         {"Speed"},
         "Speed Histogram",
         [](DialogPage& p) {
             const auto histogram = only_widget<wr::PersistedHistogramWidget>(p);
             EXPECT_EQ(*histogram.name, "Speed Histogram");
             EXPECT_EQ(histogram.buckets, 20u);
             // Both bounds follow the data over a manual range of 0 to 1.
             EXPECT_EQ(histogram.value_min, 0.0);
             EXPECT_EQ(histogram.value_max, 1.0);
             EXPECT_TRUE(histogram.value_min_auto && histogram.value_max_auto);
         }},
        {"Stint trace",
         "Add stint trace",
         {"Speed"},
         "Speed",
         [](DialogPage& p) {
             const auto stint = only_widget<wr::PersistedStintWidget>(p);
             EXPECT_EQ(stint.show, wr::StintShow::trace);
             EXPECT_FLOAT_EQ(stint.width, 1.0F);
             EXPECT_EQ(stint.color_by, wr::ColorBy::outing);
             ASSERT_EQ(stint.axes.size(), 1u);
             // The first axis of a widget built for one channel is named after the channel and
             // shows its values over a grid.
             const auto& axis = stint.axes[0].axis;
             EXPECT_EQ(axis.name, "Speed");
             EXPECT_TRUE(axis.axis_values);
             EXPECT_EQ(axis.show_grid, application::records::plot::ShowAxisGrid::ShowGrid);
             EXPECT_TRUE(axis.min_auto && axis.max_auto);
             ASSERT_EQ(stint.axes[0].channels.size(), 1u);
             EXPECT_TRUE(std::holds_alternative<wr::AggregationKind>(
                 stint.axes[0].channels[0].value.value));
         }},
        {"Lap trend",
         "Add lap trend",
         {"Speed"},
         "Speed",
         [](DialogPage& p) {
             // The same saved type as the stint trace above, with per_lap in place of trace.
             const auto stint = only_widget<wr::PersistedStintWidget>(p);
             EXPECT_EQ(stint.show, wr::StintShow::per_lap);
             EXPECT_EQ(stint.name, "Speed");
         }},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new page for each case, since only_widget expects exactly one widget on it.
        DialogPage p;
        p.open_entry(c.entry);
        ASSERT_TRUE(p.shows(c.title)) << "the dialog's title";
        EXPECT_TRUE(p.w.read().add_dialog_open);
        // The press itself succeeds on the disabled button; the empty page and the title still
        // showing are what prove the refusal.
        ASSERT_TRUE(p.click_button("Add"));
        EXPECT_TRUE(p.widgets().empty()) << "Add is disabled without a channel";
        EXPECT_TRUE(p.shows(c.title)) << "and the dialog stays";
        for (const char* channel : c.channels) {
            // Checked before each picker is opened, because an open list would show "Speed"
            // itself. For the scatter plot it runs twice, and "Throttle vs Speed" must still be
            // absent once only the first channel is chosen.
            EXPECT_FALSE(p.shows(c.suggested_name)) << "no suggestion before every channel";
            ASSERT_TRUE(p.choose_channel(channel)) << channel;
        }
        EXPECT_TRUE(p.shows(c.suggested_name)) << "the name input's placeholder";
        ASSERT_TRUE(p.click_button("Add"));
        EXPECT_FALSE(p.shows(c.title)) << "the dialog closed";
        EXPECT_FALSE(p.w.read().add_dialog_open);
        c.check(p);
    }
}

// The suggested name leaves out the aggregation while it is Current, as in "Speed", and adds
// another one in brackets, as in "Speed (Max)".
TEST(AddWidgetDialogs, AValueNamesItsAggregationAndATypedNameWins) {
    DialogPage p;
    p.open_entry("Value");
    ASSERT_TRUE(p.choose_channel("Speed"));
    // The aggregation field is found by its present value; the lowest "Max" is then the row in the
    // list it opens.
    ASSERT_TRUE(p.click_text("Current"));
    ASSERT_TRUE(p.click_text("Max", true));
    EXPECT_TRUE(p.shows("Speed (Max)"));
    ASSERT_TRUE(p.click_text("Speed (Max)")) << "the name input, showing its placeholder";
    // The suggestion is a placeholder and not text in the input, so typing gives "top" and not
    // "Speed (Max)top".
    p.type({"t", "o", "p"});
    EXPECT_TRUE(p.shows("top"));
    ASSERT_TRUE(p.click_button("Add"));
    const auto value = only_widget<wr::PersistedValueWidget>(p);
    EXPECT_EQ(value.name, "top");
    EXPECT_TRUE(is_kind(value.aggregation, wr::AggregationKind::max));
}

// Both of the value dialog's selects run their own search: a person types into each open list
// and presses Enter, and the first row found is the one taken.
TEST(AddWidgetDialogs, AChannelAndAnAggregationTypedAndTakenWithEnterMakeTheValue) {
    DialogPage p;
    p.open_entry("Value");
    ASSERT_TRUE(p.click_text("Select a channel"));
    // "shift-s" types a capital S and "enter" takes the first row. All the keys go in one call, so
    // the helper does not settle between the search and the choice.
    p.type({"shift-s", "p", "e", "e", "d", "enter"});
    ASSERT_TRUE(p.click_text("Current"));
    p.type({"m", "a", "x", "enter"});
    EXPECT_TRUE(p.shows("Speed (Max)")) << "the name the two choices suggest";
    ASSERT_TRUE(p.click_button("Add"));
    const auto value = only_widget<wr::PersistedValueWidget>(p);
    EXPECT_EQ(value.name, "Speed (Max)");
    EXPECT_TRUE(is_kind(value.aggregation, wr::AggregationKind::max));
}

TEST(AddWidgetDialogs, AHistogramShowsAndRefusesABucketCountOutOfRange) {
    DialogPage p;
    p.open_entry("Histogram");
    ASSERT_TRUE(p.choose_channel("Speed"));
    EXPECT_FALSE(p.shows("Buckets must be between 1 and 512"));
    // 20 is the bucket count that the dialog starts with, and it is the text by which its field is
    // found.
    ASSERT_TRUE(p.click_text("20"));
    // Both digits are deleted from the end and a 0 is typed, so the field goes from "20" to "0",
    // one below the smallest count allowed.
    p.type({"end", "backspace", "backspace", "0"});
    EXPECT_TRUE(p.shows("Buckets must be between 1 and 512"));
    ASSERT_TRUE(p.click_button("Add"));
    EXPECT_TRUE(p.widgets().empty());
    // The field still has the focus after the refused press. The backspace removes the 0 and the
    // keys leave "+64", so a leading plus sign is accepted and the saved count is 64.
    p.type({"backspace", "+", "6", "4"});
    EXPECT_FALSE(p.shows("Buckets must be between 1 and 512"));
    ASSERT_TRUE(p.click_button("Add"));
    EXPECT_EQ(only_widget<wr::PersistedHistogramWidget>(p).buckets, 64u);
}

TEST(AddWidgetDialogs, ATrackMapNeedsAChannelOnlyInTheChannelColourMode) {
    {
        // This page lives in its own block, so it is gone before the second one is made.
        DialogPage p;
        p.open_entry("Track map");
        ASSERT_TRUE(p.shows("Add Track Map"));
        EXPECT_TRUE(p.shows("Color"));
        EXPECT_FALSE(p.shows("Lap Layout")) << "lap colours: the one row";
        ASSERT_TRUE(p.click_button("Add"));
        const auto map = only_widget<wr::PersistedTrackMapWidget>(p);
        EXPECT_EQ(map.color_mode, wr::TrackMapColorMode::lap_colors);
        ASSERT_TRUE(map.channel) << "the empty channel, saved as an object";
        EXPECT_FALSE(map.channel->channel);
    }
    DialogPage p;
    p.open_entry("Track map");
    // The colour mode's field shows its present mode, "Lap colors"; clicking that opens the list,
    // where the lowest "Channel" is the mode to take.
    ASSERT_TRUE(p.click_text("Lap colors"));
    ASSERT_TRUE(p.click_text("Channel", true));
    for (const char* row : {"Channel", "Lap Layout", "Palette"})
        EXPECT_TRUE(p.shows(row)) << row;
    EXPECT_TRUE(p.shows("Multiple")) << "the first lap layout";
    ASSERT_TRUE(p.click_button("Add"));
    EXPECT_TRUE(p.widgets().empty()) << "the channel mode needs its channel";
    // The refused "Add" leaves the dialog and its choices as they were, so the test goes on in the
    // same one.
    ASSERT_TRUE(p.choose_channel("Speed"));
    // "Multiple" is the layout field's value here, and the click opens its list.
    ASSERT_TRUE(p.click_text("Multiple"));
    ASSERT_TRUE(p.click_text("Reference lap", true));
    ASSERT_TRUE(p.click_button("Add"));
    const auto map = only_widget<wr::PersistedTrackMapWidget>(p);
    EXPECT_EQ(map.color_mode, wr::TrackMapColorMode::channel);
    EXPECT_EQ(map.channel_layout, wr::TrackMapChannelLayout::reference);
    ASSERT_TRUE(map.channel && map.channel->channel);
}

// A channel chosen in the channel mode stays the map's when another colour mode is chosen after
// it: the map is named for it and saves it.
TEST(AddWidgetDialogs, AChannelChosenBeforeAnotherColourModeStaysTheMaps) {
    DialogPage p;
    p.open_entry("Track map");
    ASSERT_TRUE(p.click_text("Lap colors"));
    ASSERT_TRUE(p.click_text("Channel", true));
    ASSERT_TRUE(p.choose_channel("Speed"));
    // "Channel" now stands on screen both as the mode's value and as the label of a row further
    // down. The topmost match is the mode's field, so this click relies on that field lying above
    // the channel row.
    ASSERT_TRUE(p.click_text("Channel")) << "the colour mode's field";
    ASSERT_TRUE(p.click_text("Best sectors", true));
    EXPECT_FALSE(p.shows("Lap Layout")) << "the channel's rows are gone";
    ASSERT_TRUE(p.click_button("Add"));
    const auto map = only_widget<wr::PersistedTrackMapWidget>(p);
    EXPECT_EQ(map.color_mode, wr::TrackMapColorMode::best_sectors);
    // The name still comes from Speed although the channel's row is no longer shown: hiding the
    // row does not clear the choice.
    EXPECT_EQ(map.name, "Speed Track Map");
    ASSERT_TRUE(map.channel && map.channel->channel);
    EXPECT_EQ(*map.channel->channel,
              telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed));
}

// The palette chosen in its select stays chosen when the palette is inverted (the inverted
// palettes are a select of their own), and both reach the added map.
TEST(AddWidgetDialogs, AChosenPaletteStaysChosenWhenThePaletteIsInverted) {
    DialogPage p;
    p.open_entry("Track map");
    ASSERT_TRUE(p.click_text("Lap colors"));
    ASSERT_TRUE(p.click_text("Channel", true));
    ASSERT_TRUE(p.choose_channel("Speed"));
    // The palette field is found by the name of the palette it starts with, written with an en
    // dash; a plain hyphen would not match.
    ASSERT_TRUE(p.click_text("Blue \u2013 yellow"));
    ASSERT_TRUE(p.click_text("Viridis", true));
    bool inverted = false;
    for (const auto& node : p.w.window.access_nodes())
        if (node.info.role == kui::AccessRole::switch_button) {
            // The first switch found is taken to be the invert switch, so another switch placed
            // before it in the dialog would be pressed instead. The loop stops after the click
            // because the click draws the nodes anew.
            p.click(node.bounds.center());
            inverted = true;
            break;
        }
    ASSERT_TRUE(inverted) << "the invert switch";
    EXPECT_TRUE(p.shows("Viridis")) << "the new select shows the chosen palette";
    ASSERT_TRUE(p.click_button("Add"));
    const auto map = only_widget<wr::PersistedTrackMapWidget>(p);
    EXPECT_EQ(map.palette, wr::TrackMapPalette::viridis);
    EXPECT_TRUE(map.palette_inverted);
}

// The palette select shows each palette by a strip of its colours beside its name, in its field
// and in its open list; once inverted, the strips run the other way.
TEST(AddWidgetDialogs, ThePaletteSelectShowsEachPaletteByItsColours) {
    DialogPage p;
    p.open_entry("Track map");
    ASSERT_TRUE(p.click_text("Lap colors"));
    ASSERT_TRUE(p.click_text("Channel", true));
    ASSERT_TRUE(p.choose_channel("Speed"));
    // The quads painted in the first colour of the palette's strip.
    const auto strips = [&](wr::TrackMapPalette palette, bool inverted) {
        // Only the strip's first colour is matched, and exactly, so a strip counts once however
        // many quads it is drawn with. Inverting the palette changes which colour comes first,
        // which is how the direction is told.
        const kui::Hsla first = widgets::palette_color(palette, inverted, 0, 16);
        std::size_t found = 0;
        for (const kui::QuadPrimitive* quad : p.w.window.scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == first)
                ++found;
        return found;
    };
    EXPECT_EQ(strips(wr::TrackMapPalette::sequential, false), 1u) << "the field's strip";
    // No Viridis strip while the list is closed, so the one counted after the click comes from the
    // list.
    EXPECT_EQ(strips(wr::TrackMapPalette::viridis, false), 0u);
    ASSERT_TRUE(p.click_text("Blue \u2013 yellow"));
    EXPECT_EQ(strips(wr::TrackMapPalette::viridis, false), 1u) << "the open list's Viridis row";
    // Escape closes the open list and leaves the dialog, so its invert switch can still be found
    // below.
    p.type({"escape"});
    for (const auto& node : p.w.window.access_nodes())
        if (node.info.role == kui::AccessRole::switch_button) {
            p.click(node.bounds.center());
            break;
        }
    EXPECT_EQ(strips(wr::TrackMapPalette::sequential, true), 1u) << "the inverted strip";
}

// A script whose single input, v, is a channel with no default. Chosen in a dialog, it starts out
// unbound, which the tests below use to keep "Add" disabled.
telemetry::scripting::ScriptedMathChannel script_with_channel_input() {
    const std::string source =
        "return { name = 'boosted', inputs = { { name = 'v', kind = 'channel' } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    EXPECT_TRUE(meta);
    return telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                       std::nullopt);
}

TEST(AddWidgetDialogs, AMathChannelsInputMustBeBoundBeforeTheWidgetCanBeAdded) {
    for (const char* entry : {"Value", "Stint trace"}) {
        SCOPED_TRACE(entry);
        DialogPage p;
        MathChannelRegistry registry;
        registry.math_channels.push_back(
            {.label = "boosted", .channel = script_with_channel_input()});
        // The registry is made the app's global before the dialog opens, so that the channel list
        // has the script to offer.
        p.w.app.set_global(
            MathChannelRegistryEntity{.entity = p.w.app.new_entity_with(std::move(registry))});
        p.open_entry(entry);
        ASSERT_TRUE(p.click_text("Select a channel"));
        p.type({"b", "o", "o"});
        ASSERT_TRUE(p.click_text("\u0192 boosted", true));
        EXPECT_TRUE(p.shows("Not bound")) << "the argument's field";
        ASSERT_TRUE(p.click_button("Add"));
        EXPECT_TRUE(p.widgets().empty()) << "its input is not bound";

        // The same dialog goes on from the refusal: binding the input to Speed is the only change
        // before "Add" is pressed again.
        ASSERT_TRUE(p.click_text("Not bound"));
        p.type({"s", "p", "e"});
        ASSERT_TRUE(p.click_text("Speed", true));
        ASSERT_TRUE(p.click_button("Add"));
        const auto widgets = p.widgets();
        ASSERT_EQ(widgets.size(), 1u);
        const auto* value = std::get_if<wr::PersistedValueWidget>(&widgets[0].value);
        // A stint trace is saved as another type, so the pointer is null for it and its case ends
        // with the count of one widget above. The checks below read the binding out of the value
        // widget's saved channel.
        if (value == nullptr)
            continue;
        const auto* bound = value->channel.channel->math()->scripted_channel();
        ASSERT_NE(bound, nullptr);
        ASSERT_TRUE(bound->argument("v"));
        EXPECT_EQ(*bound->argument("v")->channel(),
                  telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed));
    }
}

// A histogram is not added of a script channel that asks for inputs: the dialog shows the
// script's argument fields under the Channel row, as the other dialogs do, and binding them
// leaves "Add" disabled.
TEST(AddWidgetDialogs, AHistogramOfAScriptChannelWithInputsIsNotAdded) {
    DialogPage p;
    MathChannelRegistry registry;
    registry.math_channels.push_back({.label = "boosted", .channel = script_with_channel_input()});
    p.w.app.set_global(
        MathChannelRegistryEntity{.entity = p.w.app.new_entity_with(std::move(registry))});
    p.open_entry("Histogram");
    ASSERT_TRUE(p.click_text("Select a channel"));
    p.type({"b", "o", "o"});
    ASSERT_TRUE(p.click_text("\u0192 boosted", true));
    const auto fields = p.texts("Not bound");
    ASSERT_EQ(fields.size(), 1u) << "the argument's field";
    const auto mode = p.texts("Mode");
    ASSERT_FALSE(mode.empty());
    // y grows downwards, so the smaller one is the higher on screen.
    EXPECT_LT(fields[0]->origin.y, mode[0]->origin.y) << "under the Channel row, above Mode";
    ASSERT_TRUE(p.click_button("Add"));
    EXPECT_TRUE(p.widgets().empty()) << "its input is not bound";

    ASSERT_TRUE(p.click_text("Not bound"));
    p.type({"s", "p", "e"});
    ASSERT_TRUE(p.click_text("Speed", true));
    // Makes sure that the binding took hold, so the refusal that follows cannot be put down to an
    // unbound input.
    EXPECT_FALSE(p.shows("Not bound")) << "the input is bound to Speed";
    ASSERT_TRUE(p.click_button("Add"));
    EXPECT_TRUE(p.widgets().empty()) << "bound or not, the script asks for inputs";
}

// Each argument's select answers with the channel as the form holds it now: binding the second
// input keeps the binding of the first, made after the second select was first drawn.
TEST(AddWidgetDialogs, BindingASecondInputKeepsTheFirstInputsBinding) {
    DialogPage p;
    // Two channel inputs, v and w, so that there is a first binding to lose. The script emits only
    // v, but w has to be bound as well before the value can be added.
    const std::string source =
        "return { name = 'paired', inputs = { { name = 'v', kind = 'channel' }, "
        "{ name = 'w', kind = 'channel' } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    MathChannelRegistry registry;
    registry.math_channels.push_back(
        {.label = "paired",
         .channel = telemetry::scripting::ScriptedMathChannel::from_declaration(**meta, source,
                                                                                std::nullopt)});
    p.w.app.set_global(
        MathChannelRegistryEntity{.entity = p.w.app.new_entity_with(std::move(registry))});
    p.open_entry("Value");
    ASSERT_TRUE(p.click_text("Select a channel"));
    p.type({"p", "a", "i"});
    ASSERT_TRUE(p.click_text("\u0192 paired", true));
    // Each round takes the topmost field that is still unbound: first v, then w, because v shows
    // "Speed" by then. If the second binding dropped the first, "Not bound" would be back on
    // screen after the loop.
    for (int input = 0; input < 2; ++input) {
        SCOPED_TRACE(input);
        ASSERT_TRUE(p.click_text("Not bound"));
        p.type({"s", "p", "e"});
        ASSERT_TRUE(p.click_text("Speed", true));
    }
    EXPECT_FALSE(p.shows("Not bound"));
    ASSERT_TRUE(p.click_button("Add"));
    const auto widgets = p.widgets();
    ASSERT_EQ(widgets.size(), 1u) << "both inputs are bound";
    const auto* value = std::get_if<wr::PersistedValueWidget>(&widgets[0].value);
    ASSERT_NE(value, nullptr);
    const auto* bound = value->channel.channel->math()->scripted_channel();
    ASSERT_NE(bound, nullptr);
    // Both inputs are read from the one saved channel, which shows that the two bindings ended up
    // together in it.
    for (const char* input : {"v", "w"}) {
        ASSERT_TRUE(bound->argument(input)) << input;
        EXPECT_EQ(*bound->argument(input)->channel(),
                  telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed))
            << input;
    }
}

// The channel search finds a library math channel by its description or its file name as well
// as by its marked title, whatever the case typed.
TEST(AddWidgetDialogs, TheChannelSearchFindsAMathChannelByItsDescriptionOrFileName) {
    DialogPage p;
    MathChannelRegistry registry;
    auto channel = script_with_channel_input();
    // The description and the file name are pointers to constant strings, so new strings are put
    // in their place. This is done before the channel goes into the registry, which gets its own
    // copy.
    channel.description = std::make_shared<const std::string>("Wheel uplift estimate");
    channel.file_name = std::make_shared<const std::string>("math/Surge.luau");
    registry.math_channels.push_back({.label = "boosted", .channel = channel});
    p.w.app.set_global(
        MathChannelRegistryEntity{.entity = p.w.app.new_entity_with(std::move(registry))});
    p.open_entry("Value");
    ASSERT_TRUE(p.click_text("Select a channel"));
    struct Case {
        std::initializer_list<const char*> keys;
        bool found;
    };
    // "UPl" is found in the description's "uplift" and "surg" in the file name's "Surge", both in
    // another case; "fri" occurs in none of the three texts, and "boo" begins the label.
    for (const Case& c : {Case{{"shift-u", "shift-p", "l"}, true}, Case{{"s", "u", "r", "g"}, true},
                          Case{{"f", "r", "i"}, false}, Case{{"b", "o", "o"}, true}}) {
        // Clears the search left by the case before. Four backspaces cover the longest one,
        // "surg", and the spare ones do nothing to a shorter or empty search; a longer case would
        // need more of them.
        p.type({"backspace", "backspace", "backspace", "backspace"});
        p.type(c.keys);
        EXPECT_EQ(!p.texts("\u0192 boosted").empty(), c.found) << *c.keys.begin();
    }
    // The search still reads "boo" from the last case, and the list is still open for the click
    // below.
    EXPECT_FALSE(p.shows("Speed")) << "a built-in channel is found by its title only";
    ASSERT_TRUE(p.click_text("\u0192 boosted", true));
    EXPECT_TRUE(p.shows("Not bound")) << "the row found is the one chosen";
}

TEST(AddWidgetDialogs, TheTrackMapListsItsLapLayoutsInTheirOrder) {
    DialogPage p;
    p.open_entry("Track map");
    ASSERT_TRUE(p.click_text("Lap colors"));
    ASSERT_TRUE(p.click_text("Channel", true));
    ASSERT_TRUE(p.click_text("Multiple"));
    // Pairs compare by height first and by name only when the heights are equal, so the sorted
    // check is on the positions. The names are not in alphabetical order, so rows at one height
    // would fail it.
    std::vector<std::pair<float, std::string>> listed;
    for (const char* layout : {"Multiple", "Nested", "Highlighted lap", "Reference lap"}) {
        const auto found = p.texts(layout);
        ASSERT_FALSE(found.empty()) << layout;
        // The chosen layout is shown in the field as well as in the list; the lowest match is the
        // list's row.
        listed.emplace_back(found.back()->origin.y, layout);
    }
    EXPECT_TRUE(std::ranges::is_sorted(listed)) << "top to bottom in the dialog's order";
}

// The scatter dialog's four fields line up under each other: the longest label,
// "Horizontal Channel", leaves its field the same width as the others.
TEST(AddWidgetDialogs, TheScatterDialogsFieldsStartInOneColumn) {
    DialogPage p;
    p.open_entry("Scatter plot");
    ASSERT_TRUE(p.shows("Add Scatter Plot"));
    // Both pickers are still unset and show the same text; texts() gives them from top to bottom,
    // the horizontal channel first.
    const auto pickers = p.texts("Select a channel");
    ASSERT_EQ(pickers.size(), 2u) << "the horizontal and the vertical channel";
    const auto ratio = p.texts("Fill");
    ASSERT_EQ(ratio.size(), 1u) << "the aspect ratio";
    // The start of each field's text stands for its column: equal x means that the label before it
    // took the same width.
    EXPECT_FLOAT_EQ(pickers[0]->origin.x, pickers[1]->origin.x) << "Horizontal beside Vertical";
    EXPECT_FLOAT_EQ(ratio[0]->origin.x, pickers[1]->origin.x) << "Aspect Ratio beside Vertical";
}

// The footer holds "Add" alone; Escape cancels any of the dialogs.
TEST(AddWidgetDialogs, CancellingAnyDialogAddsNothingAndFreesThePage) {
    for (const char* entry :
         {"Value", "Table", "Histogram", "Scatter plot", "Track map", "Stint trace", "Lap trend"}) {
        SCOPED_TRACE(entry);
        DialogPage p;
        p.open_entry(entry);
        EXPECT_TRUE(p.w.read().add_dialog_open);
        // False here means that no button has this label at all, unlike a disabled button, which
        // click_button would find and press.
        EXPECT_FALSE(p.click_button("Cancel")) << "no Cancel button";
        p.type({"escape"});
        // The page's flag has to be cleared on this way out too, as it is after a successful
        // "Add".
        EXPECT_FALSE(p.w.read().add_dialog_open);
        EXPECT_TRUE(p.widgets().empty());
    }
}

}  // namespace
}  // namespace kelvanor::desk
