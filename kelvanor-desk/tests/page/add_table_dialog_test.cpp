// The body of the add-table dialog on a real window: metrics added and removed by their
// buttons keep their keys, while their numbers follow their positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/channel_select/script_channel_inputs.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "kelvanor-desk/page/add_dialogs.hpp"
#include "kelvanor-desk/page/add_table_aggregation_args.hpp"
#include "kelvanor-desk/page/add_table_dialog.hpp"
#include "orsolt-ui/init.hpp"
#include "support/lap_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::MandatoryChannel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptedMathChannel;

// A window whose root view is the add-table dialog, with helpers that find what was drawn, click
// or type there, and read the dialog's state back. The test app is declared first because the app
// reference below is bound to it, and members are initialised in the order of their declaration.
struct DialogWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    // Empty until the window is opened, because making the dialog needs the window that the
    // callback receives. Reading the state relies on the constructor having filled it.
    std::optional<kui::Entity<AddTableDialogState>> dialog;
    kui::WindowHandle handle;

    DialogWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {600, 900};
        handle = *app.open_window(options, [&](kui::Window& window, kui::App& a) {
            dialog = AddTableDialogState::make(window, a);
            return kui::to_any_view(*dialog);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const AddTableDialogState& state() { return dialog->read(app); }
    // Runs the waiting work and draws, twice: the second round picks up work that the first
    // drawing may have queued, so the checks see its result on screen.
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    // Returns the buttons with exactly this label from the top down, so that at(1) of "Remove
    // Metric" is the button of the second metric. When there are too few, at() throws and the test
    // fails there.
    std::vector<kui::Bounds> buttons(std::string_view label) {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.top(); });
        return found;
    }
    // Presses and releases in the middle, then settles so that the next lookup sees the new frame.
    // The bounds must come from the latest frame, as an earlier click may have moved the button.
    void click(const kui::Bounds& b) {
        const kui::Point centre{b.left() + b.size.width / 2, b.top() + b.size.height / 2};
        test_app.simulate_mouse_down(handle, centre);
        test_app.simulate_mouse_up(handle, centre);
        settle();
    }
    std::vector<std::uint64_t> keys() {
        std::vector<std::uint64_t> out;
        for (const TableMetricEntry& entry : state().metrics)
            out.push_back(entry.key);
        return out;
    }
    // The drawn texts, top to bottom.
    std::vector<std::string> lines() {
        std::vector<std::pair<float, std::string>> drawn;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            drawn.emplace_back(line->origin.y, std::string(line->line.text()));
        // Compares the heights alone and is stable, so texts at the same height keep the order in
        // which the scene listed them instead of being sorted by their letters.
        std::ranges::stable_sort(drawn, {}, [](const auto& d) { return d.first; });
        std::vector<std::string> out;
        for (auto& [y, text] : drawn)
            out.push_back(text);
        return out;
    }
    // The lowest text drawn as `text` (a row of an open list lies below its field), clicked.
    void click_text(std::string_view text) {
        // Holds the click point, which is at half the line's height. A later match replaces it
        // when its top lies below that point: with a line of height 20 at y 100 the point is at
        // 110, so a match at 130 wins and one at 105 does not.
        std::optional<kui::Point> at;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text && (!at || line->origin.y > at->y))
                at = kui::Point{line->origin.x + 4, line->origin.y + line->line_height / 2};
        // A failed assertion leaves this helper but not the test that called it, which goes on to
        // its next line. The message names the text that was not found.
        ASSERT_TRUE(at) << text;
        test_app.simulate_mouse_down(handle, *at);
        test_app.simulate_mouse_up(handle, *at);
        settle();
    }
    // Sends the keys to whatever holds the focus, so the field or list must have been clicked or
    // opened before. The window settles once, after the last key.
    void type(std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            test_app.simulate_keystroke(handle, key);
        settle();
    }
    // Collects the numbered headings from top to bottom. The prefix with its trailing space leaves
    // out the "Add Metric" and "Remove Metric" buttons, which do not begin with it.
    std::vector<std::string> metric_labels() {
        std::vector<std::pair<float, std::string>> found;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (std::string text(line->line.text()); text.starts_with("Metric "))
                found.emplace_back(line->origin.y, text);
        std::ranges::sort(found);
        std::vector<std::string> out;
        for (auto& [y, text] : found)
            out.push_back(text);
        return out;
    }
};

TEST(AddTableDialog, MetricsKeepTheirKeysWhileTheirNumbersFollowTheirPlaces) {
    DialogWindow w;
    // The button is looked up again for each click, since every added metric can move it.
    for (int k = 0; k < 3; ++k)
        w.click(w.buttons("Add Metric").at(0));
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(w.metric_labels(), (std::vector<std::string>{"Metric 1", "Metric 2", "Metric 3"}));

    // Takes away the middle metric, key 1. The metric with key 2 keeps its key but moves up, so
    // its heading changes from "Metric 3" to "Metric 2".
    w.click(w.buttons("Remove Metric").at(1));
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(w.metric_labels(), (std::vector<std::string>{"Metric 1", "Metric 2"}));
    // Two metrics are left, so a key taken from their count would be 2 and collide with the one
    // still there. The new key must be 3.
    w.click(w.buttons("Add Metric").at(0));
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0, 2, 3})) << "a key is never reused";
    // A fresh metric begins with the Current aggregation and no channel, which is why it cannot be
    // added as it is.
    EXPECT_EQ(w.state().metrics.back().aggregation,
              AggregationValue{telemetry::Aggregation::Current});
    EXPECT_FALSE(w.state().metrics.back().channel);
}

// The name field is drawn as in the other add dialogs, its label beside its box, and the metric's
// remove button, like the add button, shows an icon before its text.
TEST(AddTableDialog, TheNameSitsBesideItsFieldAndTheMetricButtonsCarryIcons) {
    DialogWindow w;
    w.click(w.buttons("Add Metric").at(0));
    std::optional<kui::Bounds> field;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::text_input)
            field = node.bounds;
    ASSERT_TRUE(field);
    // Points into the drawn scene, so nothing should redraw the window between this search and the
    // checks on the label.
    const kui::TextPrimitive* name = nullptr;
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Name")
            name = line;
    ASSERT_NE(name, nullptr);
    // Compares the middle of the label's line with the box, so a difference in height between text
    // and box does not matter.
    const float middle = name->origin.y + name->line_height / 2;
    EXPECT_TRUE(middle > field->top() && middle < field->top() + field->size.height)
        << "the label on the field's line";
    EXPECT_LT(name->origin.x, field->left());

    for (const char* button : {"Remove Metric", "Add Metric"}) {
        const kui::Bounds bounds = w.buttons(button).at(0);
        const auto icons = w.window().scene().all<kui::SvgPrimitive>();
        // An icon belongs to the button when its centre lies within the button's bounds; the test
        // does not ask which icon it is.
        EXPECT_TRUE(std::ranges::any_of(icons, [&](const kui::SvgPrimitive* icon) {
            return bounds.contains(icon->bounds.center());
        })) << button;
    }
}

TEST(AddTableDialog, ChoicesThatChangeNothingDoNotNotify) {
    DialogWindow w;
    w.click(w.buttons("Add Metric").at(0));
    // Counts the dialog's notifications from here on. The metric was added before the observer, so
    // that change is not in the count.
    int notified = 0;
    auto watched = w.app.observe(*w.dialog, [&](const auto&, kui::App&) { ++notified; });
    // Calls the dialog's method directly instead of going through the menu, so that opening and
    // closing a list adds no notifications of its own.
    const auto choose = [&](std::optional<telemetry::scripting::Channel> channel) {
        w.app.update(*w.dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
            s.choose_channel(0, channel, cx);
        });
    };
    choose(BaseChannel::Speed);
    EXPECT_EQ(notified, 1);
    choose(BaseChannel::Speed);
    EXPECT_EQ(notified, 1) << "the channel it already holds";
    // Clearing the channel is a real change, from Speed to none, so the count goes from 1 to 2.
    choose(std::nullopt);
    EXPECT_FALSE(w.state().metrics[0].channel);
    EXPECT_EQ(notified, 2);

    // Unlike choosing a channel that is already held, removing an unknown key still notifies: the
    // count goes from 2 to 3 while the metrics stay as they were.
    w.app.update(*w.dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
        s.remove_metric(42, w.window(), cx);
    });
    EXPECT_EQ(w.keys(), (std::vector<std::uint64_t>{0})) << "no metric has key 42";
    EXPECT_EQ(notified, 3) << "but the dialog draws again";
}

TEST(AddTableDialog, TheLapScopeIsChosenWithItsRadio) {
    DialogWindow w;
    // The dialog starts on the selected laps, so the last check can pass only if the click took
    // effect. Were no such radio found, nothing would be clicked and that check would fail.
    EXPECT_EQ(w.state().lap_scope, application::records::widgets::TableLapScope::selected);
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::radio_button &&
            node.info.label.view() == "All Laps") {
            w.click(node.bounds);
            // The click has redrawn the window, so the nodes of the earlier frame are not walked
            // any further.
            break;
        }
    EXPECT_EQ(w.state().lap_scope, application::records::widgets::TableLapScope::all);
}

TEST(AddTableDialog, TheChannelSelectNarrowsAsTypedAndChoosesTheMetricsChannel) {
    DialogWindow w;
    w.click(w.buttons("Add Metric").at(0));
    w.click_text("Select a channel");
    // Holds the dialog's own texts as well as the rows of the open list. The dialog's part stays
    // much the same while typing, so a shorter result means fewer rows.
    const auto all = w.lines();
    EXPECT_NE(std::ranges::find(all, "Throttle"), all.end());
    w.type({"t", "h", "r"});
    const auto narrowed = w.lines();

    EXPECT_LT(narrowed.size(), all.size());
    EXPECT_NE(std::ranges::find(narrowed, "Throttle"), narrowed.end());
    EXPECT_EQ(std::ranges::find(narrowed, "Speed"), narrowed.end());
    // Picks the lowest match, which is the row in the list and not a field above it showing the
    // same text.
    w.click_text("Throttle");
    ASSERT_TRUE(w.state().metrics[0].channel);
    EXPECT_EQ(*w.state().metrics[0].channel,
              telemetry::scripting::Channel(MandatoryChannel::Throttle));
    const auto closed = w.lines();
    EXPECT_EQ(std::ranges::count(closed, "Throttle"), 1) << "the list closed on the choice";
}

// Builds a math channel with one required channel input, "v", which has no default. A metric that
// uses it therefore stays incomplete until something is bound to "v".
ScriptedMathChannel script_with_channel_input() {
    const std::string source =
        "return { name = 'boosted', inputs = { { name = 'v', kind = 'channel' } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    // An EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(meta);
    return ScriptedMathChannel::from_declaration(**meta, source, std::nullopt);
}

TEST(AddTableDialog, AMathChannelsInputMustBeBoundBeforeTheTableCanBeAdded) {
    DialogWindow w;
    MathChannelRegistry registry;
    registry.math_channels.push_back({.label = "boosted", .channel = script_with_channel_input()});
    // The registry is in place before the channel list is opened, so that the list has the math
    // channel to offer.
    w.app.set_global(
        MathChannelRegistryEntity{.entity = w.app.new_entity_with(std::move(registry))});
    w.click(w.buttons("Add Metric").at(0));
    EXPECT_TRUE(w.state().is_incomplete()) << "a metric without a channel";
    w.click_text("Select a channel");
    w.type({"b", "o", "o"});
    // A math channel is marked by the letter f with hook, in the menu and in the field.
    w.click_text("\u0192 boosted");
    // The channel is tested before it is asked for its math channel, so an empty choice fails here
    // instead of being dereferenced.
    ASSERT_TRUE(w.state().metrics[0].channel && w.state().metrics[0].channel->math());
    EXPECT_EQ(script_channel_inputs(*w.state().metrics[0].channel),
              (std::vector<std::string>{"v"}));
    const auto shown = w.lines();
    EXPECT_NE(std::ranges::find(shown, "\u0192 boosted"), shown.end());
    EXPECT_NE(std::ranges::find(shown, "Not bound"), shown.end());
    EXPECT_TRUE(w.state().is_incomplete()) << "its input is not bound";
    // The widget cannot be built from an incomplete dialog either: the result is empty, so the
    // rule does not rest on a disabled button alone.
    EXPECT_FALSE(table_widget_from_dialog(w.state(), w.app));

    // The text in the unbound input's field opens the channel list of "v", and the typed letters
    // narrow that list to RPM.
    w.click_text("Not bound");
    w.type({"r", "p"});
    w.click_text("RPM");
    EXPECT_FALSE(w.state().is_incomplete());
    const auto table = table_widget_from_dialog(w.state(), w.app);
    ASSERT_TRUE(table);
    const auto& widget =
        std::get<application::records::widgets::PersistedTableWidget>(table->value);
    ASSERT_EQ(widget.metrics.size(), 1u);
    // Follows the saved metric down to its script. The pointer leads into the table built above,
    // which lives to the end of the test.
    const auto* bound = widget.metrics[0].channel.channel->math()->scripted_channel();
    ASSERT_NE(bound, nullptr);
    ASSERT_TRUE(bound->argument("v"));
    EXPECT_EQ(*bound->argument("v")->channel(),
              telemetry::scripting::Channel(telemetry::scripting::MandatoryChannel::Rpm));
    EXPECT_EQ(widget.name, "") << "a blank name leaves the default title";
}

// A library math channel's row says what the channel is beneath its name; the field, once it is
// chosen, shows the name alone.
TEST(AddTableDialog, AMathChannelsRowShowsItsDescriptionBeneathItsName) {
    DialogWindow w;
    MathChannelRegistry registry;
    // The description is set on this test's own copy, so the other tests that use the helper get a
    // channel without one.
    ScriptedMathChannel boosted = script_with_channel_input();
    boosted.description = std::make_shared<const std::string>("Speed with the boost added");
    registry.math_channels.push_back({.label = "boosted", .channel = boosted});
    w.app.set_global(
        MathChannelRegistryEntity{.entity = w.app.new_entity_with(std::move(registry))});
    w.click(w.buttons("Add Metric").at(0));
    w.click_text("Select a channel");
    w.type({"b", "o", "o"});
    const auto open = w.lines();
    // The lowest "ƒ boosted" is the row's (the field above it follows the highlighted row); the
    // popup lies over the dialog, whose lines interleave with the row's by height.
    const auto row = std::find(open.rbegin(), open.rend(), "\u0192 boosted");
    // Must hold before the next search: without a match, base() would be the start of the list and
    // the description would be accepted at any height.
    ASSERT_NE(row, open.rend());
    // The base of a reverse iterator is the element after the one found, so the search covers just
    // the texts that follow the row's name.
    EXPECT_NE(std::find(row.base(), open.end(), "Speed with the boost added"), open.end())
        << "the description lies beneath the row's name";
    w.click_text("\u0192 boosted");
    const auto closed = w.lines();
    EXPECT_EQ(std::ranges::count(closed, "\u0192 boosted"), 1);
    EXPECT_EQ(std::ranges::count(closed, "Speed with the boost added"), 0)
        << "the field shows the name alone";
}

// An aggregation script with a number input in the channel's unit and a channel input, and one
// that declares no inputs, in a library folder of their own.
struct AggregationLibrary {
    // Declared as a member so that the folder exists before the constructor writes into it and
    // lasts as long as the library does.
    testing::TemporaryFolder folder;
    AggregationLibrary() {
        // The threshold takes its unit from the metric's channel. The reference is optional, so a
        // metric with this script can be added while it is unbound.
        write("peak.luau",
              "return { kind = 'aggregation', name = 'Peak', inputs = { "
              "{ name = 'threshold', kind = 'number', default = 10, unit = 'channel' }, "
              "{ name = 'reference', kind = 'channel', optional = true } }, "
              "on_sample = function() end, result = function() return 0 end }");
        write("plain.luau",
              "return { kind = 'aggregation', name = 'Plain', "
              "on_sample = function() end, result = function() return 0 end }");
    }
    // Adds a script to the folder or replaces one of the same name. The unnamed stream closes at
    // the end of its statement, so a scan that follows reads the whole text.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder.path() / name, std::ios::binary) << text;
    }
    // Scans the folder and makes what it found the app's registry. The scan takes place in this
    // call, so a test that needs another script writes it first.
    void install(kui::App& app) {
        auto scanned = scan_library(folder.path(), {});
        ASSERT_TRUE(scanned) << scanned.error();
        MathChannelRegistry registry;
        registry.scripts =
            std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
                scanned->scripts);
        registry.aggregations = scanned->aggregations;
        app.set_global(
            MathChannelRegistryEntity{.entity = app.new_entity_with(std::move(registry))});
    }
};

// Compares whole texts: a line "105" does not count as showing "10".
bool shows(const std::vector<std::string>& lines, std::string_view text) {
    return std::ranges::find(lines, text) != lines.end();
}

// A math channel's number input is set in the dialog beside its channel input: the number typed
// is bound to the metric's channel.
TEST(AddTableDialog, AMathChannelsNumberInputIsSetInItsArgumentFields) {
    DialogWindow w;
    // One required channel input and one number with a default, so the dialog has to show two
    // kinds of argument field for the same channel.
    const std::string source =
        "return { name = 'scaled', inputs = { { name = 'v', kind = 'channel' }, "
        "{ name = 'factor', kind = 'number', default = 4 } }, "
        "on_sample = function(s, sample, emit) emit({ timestamp = sample.time, value = s.v }) end "
        "}";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    MathChannelRegistry registry;
    registry.math_channels.push_back(
        {.label = "scaled",
         .channel = ScriptedMathChannel::from_declaration(**meta, source, std::nullopt)});
    w.app.set_global(
        MathChannelRegistryEntity{.entity = w.app.new_entity_with(std::move(registry))});
    w.click(w.buttons("Add Metric").at(0));
    w.click_text("Select a channel");
    w.type({"s", "c", "a"});
    w.click_text("\u0192 scaled");
    const auto shown = w.lines();
    EXPECT_TRUE(shows(shown, "v"));
    EXPECT_TRUE(shows(shown, "Not bound"));
    ASSERT_TRUE(shows(shown, "factor"));
    // The number field shows the declared default, 4, and that text serves as the place to click
    // for focus.
    w.click_text("4");
    // Selects the whole text first, so that the 7 replaces the 4 instead of joining it as 47 or
    // 74.
    w.type({"secondary-a", "7"});
    const auto* bound = w.state().metrics[0].channel->math()->scripted_channel();
    // The checks go one level at a time, script, argument, then number, because each later one
    // dereferences what the one before has established. The input "v" is still unbound: the number
    // is kept without it.
    ASSERT_NE(bound, nullptr);
    ASSERT_TRUE(bound->argument("factor"));
    ASSERT_TRUE(bound->argument("factor")->number());
    EXPECT_EQ(*bound->argument("factor")->number(), 7.0);
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "add_table_math_arguments.png"));
}

TEST(AddTableDialog, ALibraryAggregationScriptIsChosenWithItsArguments) {
    DialogWindow w;
    AggregationLibrary library;
    library.install(w.app);
    w.click(w.buttons("Add Metric").at(0));
    w.click_text("Select a channel");
    w.type({"s", "p", "e"});
    w.click_text("Speed");
    EXPECT_FALSE(shows(w.lines(), "threshold")) << "a built-in has no argument fields";

    // The aggregation field shows its value, so clicking "Current" opens the list of built-in
    // aggregations and library scripts.
    w.click_text("Current");
    const auto offered = w.lines();
    EXPECT_TRUE(shows(offered, "Max"));
    EXPECT_TRUE(shows(offered, "Aggregation Scripts"));
    EXPECT_TRUE(shows(offered, "\u0192 Peak"));
    w.type({"p", "l", "a"});
    EXPECT_TRUE(shows(w.lines(), "\u0192 Plain"));
    // Three backspaces remove the three letters of the last search, so that the list is narrowed
    // by "pea" and not by "plapea".
    w.type({"backspace", "backspace", "backspace", "p", "e", "a"});
    w.click_text("\u0192 Peak");
    const auto* chosen = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
        &w.state().metrics[0].aggregation.value);
    // Asks both that the value is a script aggregation and that its shared pointer is not null.
    ASSERT_TRUE(chosen && *chosen);
    const auto fields = w.lines();
    EXPECT_TRUE(shows(fields, "threshold"));
    EXPECT_TRUE(shows(fields, "10"));
    EXPECT_TRUE(shows(fields, "no unit")) << "no selected outing gives the channel a unit";
    EXPECT_TRUE(shows(fields, "reference"));
    EXPECT_TRUE(shows(fields, "Not bound"));

    // The field holds the default 10. With the caret moved to the end, the 5 is appended and the
    // number becomes 105.
    w.click_text("10");
    w.type({"end", "5"});
    const auto typed = std::get<telemetry::scripting::SharedScriptedAggregation>(
                           w.state().metrics[0].aggregation.value)
                           ->number_argument("threshold");
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, 105);
    // The field now reads as no number, and the bound value stays at 105 instead of falling back
    // to the default of 10.
    w.type({"x"});
    EXPECT_EQ(std::get<telemetry::scripting::SharedScriptedAggregation>(
                  w.state().metrics[0].aggregation.value)
                  ->number_argument("threshold"),
              typed)
        << "text that is not a number keeps the last number";

    w.click_text("Not bound");
    w.type({"t", "h", "r"});
    w.click_text("Throttle");
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "add_table_aggregation_args.png"));
    // The table can be built although the last text typed in the number field was not a number: it
    // takes the 105 that is bound.
    const auto table = table_widget_from_dialog(w.state(), w.app);
    ASSERT_TRUE(table);
    const auto& widget =
        std::get<application::records::widgets::PersistedTableWidget>(table->value);
    ASSERT_EQ(widget.metrics.size(), 1u);
    ASSERT_EQ(widget.metrics[0].aggregations.size(), 1u);
    const auto* held = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
        &widget.metrics[0].aggregations[0].value);
    ASSERT_NE(held, nullptr) << "the table holds the script aggregation";
    // The saved script carries its name, file name, bound arguments and source with it, so these
    // checks do not go back to the library.
    const auto& saved = **held;
    EXPECT_EQ(*saved.name, "Peak");
    ASSERT_TRUE(saved.file_name);
    EXPECT_EQ(**saved.file_name, "peak.luau");
    EXPECT_EQ(saved.args->at("threshold"), *typed);
    EXPECT_EQ(saved.channels->at("reference"),
              telemetry::scripting::Channel(MandatoryChannel::Throttle));
    EXPECT_NE(saved.source->find("Peak"), std::string::npos);

    w.click_text("\u0192 Peak");
    // The backspaces take away as many letters as the last search typed, so that a search text
    // still there would not run into the new one.
    w.type({"backspace", "backspace", "backspace", "p", "l", "a"});
    w.click_text("\u0192 Plain");
    EXPECT_FALSE(shows(w.lines(), "threshold")) << "a script without inputs shows none";
    EXPECT_FALSE(shows_aggregation_arguments(w.state().metrics[0].aggregation, w.app));
    w.click_text("\u0192 Plain");
    w.type({"backspace", "backspace", "backspace", "m", "a", "x"});
    w.click_text("Max");
    EXPECT_EQ(w.state().metrics[0].aggregation, AggregationValue{telemetry::Aggregation::Max});
    // Back on a built-in aggregation, the argument fields of the script must be gone too.
    EXPECT_FALSE(shows(w.lines(), "reference"));
}

// A number in the unit of the metric's channel reads in the unit that channel has on the selected
// lap's outing, in the display unit the user picks for that kind.
TEST(AddTableDialog, AnAggregationNumberInTheChannelsUnitReadsInItsKindOnTheSelectedOuting) {
    DialogWindow w;
    // The selection and the remembered units are app-wide state, so both are installed before the
    // lap is selected and the argument fields read them.
    install_selected_laps(w.app);
    install_script_argument_units(w.app);
    const telemetry::LapPtr recorded = testing::straight_lap(11);
    auto outing = w.app.new_entity_with(LoadedOuting{.name = "o", .telemetry = recorded->file});
    // The lap needs the id of its outing and the outing lists its lap, so the outing is made
    // first, then the lap, and the lap is entered into the outing last.
    auto lap = create_outing_lap(w.app, recorded, outing.id());
    w.app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = {lap}; });
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& s, SelectionContext& cx) {
                     select_lap(s, cx, LapHandle::of_lap(lap, outing), 0);
                 });
    AggregationLibrary library;
    library.install(w.app);
    w.click(w.buttons("Add Metric").at(0));
    w.click_text("Select a channel");
    w.type({"s", "p", "e"});
    w.click_text("Speed");
    w.click_text("Current");
    w.type({"p", "e", "a"});
    w.click_text("\u0192 Peak");
    // Reads the bound number from the current state at each call, as the dialog may replace its
    // script value when an argument changes. The value is in m/s whatever unit the field shows.
    const auto threshold = [&] {
        return std::get<telemetry::scripting::SharedScriptedAggregation>(
                   w.state().metrics[0].aggregation.value)
            ->number_argument("threshold");
    };
    // 10 m/s reads 36 km/h; 72 typed in km/h is held as 20 m/s.
    const auto fields = w.lines();
    EXPECT_TRUE(shows(fields, "km/h"));
    EXPECT_FALSE(shows(fields, "no unit"));
    // The default of 10 m/s times 3.6 is drawn as 36. Selecting the whole text lets 72 replace it,
    // and 72 / 3.6 is held as 20.
    w.click_text("36");
    w.type({"secondary-a", "7", "2"});
    ASSERT_TRUE(threshold());
    // The value has been through a unit conversion, so it is compared with a small tolerance.
    EXPECT_NEAR(*threshold(), 20.0, 1e-9);
    // The unit chosen is remembered for this input and this kind of channel.
    w.click_text("km/h");
    w.click_text("mph");
    const ArgumentUnits units = script_argument_units(w.app);
    // The key joins the script's file name with the input and the kind of channel, so a unit
    // chosen for a speed is stored apart from one chosen for another kind.
    const std::string key = argument_unit_key("peak.luau", "threshold@Speed");
    ASSERT_TRUE(units.units.contains(key));
    EXPECT_EQ(units.units.at(key), telemetry::ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    EXPECT_TRUE(shows(w.lines(), "mph"));
    EXPECT_NEAR(*threshold(), 20.0, 1e-9) << "a unit changes the reading, not the value";
}

// A number bounded on both sides is set with a slider, and "Reset" gives the script its declared
// default again.
TEST(AddTableDialog, ABoundedAggregationNumberHasASliderAndReset) {
    DialogWindow w;
    AggregationLibrary library;
    // Written before the install below, whose scan would otherwise miss it. Both a minimum and a
    // maximum are declared, which is what makes the field a slider.
    library.write("band.luau",
                  "return { kind = 'aggregation', name = 'Band', inputs = { "
                  "{ name = 'gain', kind = 'number', default = 0.5, min = 0, max = 1 } }, "
                  "on_sample = function() end, result = function() return 0 end }");
    library.install(w.app);
    w.click(w.buttons("Add Metric").at(0));
    w.click_text("Select a channel");
    w.type({"s", "p", "e"});
    w.click_text("Speed");
    w.click_text("Current");
    w.type({"b", "a", "n"});
    w.click_text("\u0192 Band");
    const auto gain = [&] {
        return std::get<telemetry::scripting::SharedScriptedAggregation>(
                   w.state().metrics[0].aggregation.value)
            ->number_argument("gain");
    };
    std::optional<kui::Bounds> slider;
    // The slider carries the input's name as its label, which tells it apart from other sliders in
    // the window.
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::slider && node.info.label.view() == "gain")
            slider = node.bounds;
    ASSERT_TRUE(slider) << "a slider for the bounded number";
    ASSERT_EQ(w.buttons("Reset").size(), 1u);
    // Presses at nine tenths of the width, clearly to the right of the default of 0.5. The checks
    // ask for a value above 0.5 and at most 1, not for exactly 0.9, so they do not depend on how
    // the track is inset.
    const kui::Point near_end{slider->left() + slider->size.width * 0.9F,
                              slider->top() + slider->size.height / 2};
    w.test_app.simulate_mouse_down(w.handle, near_end);
    w.test_app.simulate_mouse_up(w.handle, near_end);
    w.settle();
    ASSERT_TRUE(gain());
    EXPECT_GT(*gain(), 0.5);
    EXPECT_LE(*gain(), 1.0);
    w.click(w.buttons("Reset").at(0));
    // Empty rather than 0.5: the argument is bound only while a value was set explicitly, and the
    // default itself is not stored.
    EXPECT_EQ(gain(), std::nullopt) << "the explicit value is removed";
}

// A channel argument with a default takes it automatically; a channel chosen for it overrides
// the default until "Reset to automatic" unbinds it again.
TEST(AddTableDialog, AScriptsChannelArgumentIsAutomaticUntilChosenAndResetsToAutomatic) {
    DialogWindow w;
    AggregationLibrary library;
    // The reference is not marked optional but has a default, the predefined speed channel, so it
    // needs no choice from the user.
    library.write("lead.luau",
                  "return { kind = 'aggregation', name = 'Lead', inputs = { "
                  "{ name = 'reference', kind = 'channel', default = { predefined = 'speed' } } "
                  "}, on_sample = function() end, result = function() return 0 end }");
    library.install(w.app);
    w.click(w.buttons("Add Metric").at(0));
    w.click_text("Select a channel");
    w.type({"s", "p", "e"});
    w.click_text("Speed");
    w.click_text("Current");
    w.type({"l", "e", "a"});
    w.click_text("\u0192 Lead");
    const auto bound = [&] {
        return std::get<telemetry::scripting::SharedScriptedAggregation>(
                   w.state().metrics[0].aggregation.value)
            ->channel_argument("reference");
    };
    const auto automatic = w.lines();
    EXPECT_TRUE(shows(automatic, "Automatic: speed"));
    EXPECT_FALSE(shows(automatic, "Overridden"));
    EXPECT_FALSE(shows(automatic, "Reset to automatic"));

    // The field itself still reads "Not bound" while the automatic channel is in use, so this text
    // opens the list.
    w.click_text("Not bound");
    w.type({"t", "h", "r"});
    w.click_text("Throttle");
    EXPECT_EQ(bound(), telemetry::scripting::Channel(MandatoryChannel::Throttle));
    const auto overridden = w.lines();
    EXPECT_TRUE(shows(overridden, "Overridden"));
    EXPECT_FALSE(shows(overridden, "Automatic: speed"));
    ASSERT_TRUE(shows(overridden, "Reset to automatic"));

    w.click_text("Reset to automatic");
    EXPECT_EQ(bound(), std::nullopt);
    const auto reset = w.lines();
    EXPECT_TRUE(shows(reset, "Automatic: speed"));
    EXPECT_FALSE(shows(reset, "Reset to automatic"));
    // The reference is unbound again, yet the table can be built: an input with a default does not
    // make the metric incomplete.
    const auto table = table_widget_from_dialog(w.state(), w.app);
    ASSERT_TRUE(table);
    const auto& widget =
        std::get<application::records::widgets::PersistedTableWidget>(table->value);
    const auto* saved = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
        &widget.metrics[0].aggregations[0].value);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE((*saved)->channels->empty()) << "an automatic argument is saved unbound";
}

// A script the library no longer has shows the fields its own source declares, those its record
// binds no value for included, with no notice of its own.
TEST(AddTableDialog, AScriptTheLibraryLacksShowsTheArgumentsItsSourceDeclares) {
    DialogWindow w;
    AggregationLibrary library;
    library.install(w.app);
    w.click(w.buttons("Add Metric").at(0));
    // This script is parsed from text alone and never written to the library's folder, so the scan
    // above knows nothing of it.
    const std::string source =
        "return { kind = 'aggregation', name = 'Gone', inputs = { "
        "{ name = 'window', kind = 'number', default = 3 }, "
        "{ name = 'gain', kind = 'number', default = 2 } }, "
        "on_sample = function() end, result = function() return 0 end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    // Binds "window" and leaves "gain" unbound. The fields must therefore come from the
    // declaration in the source and not from the bound values.
    auto gone =
        telemetry::scripting::ScriptedAggregation::from_declaration(**meta, source, "gone.luau")
            .with_number("window", 3);
    // Set through the dialog's method, since a list filled from the library has no row for this
    // script.
    w.app.update(*w.dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
        s.choose_aggregation(
            0,
            AggregationValue{
                std::make_shared<const telemetry::scripting::ScriptedAggregation>(std::move(gone))},
            cx);
    });
    // A direct update does not settle as the click helpers do, so the window is drawn here before
    // its texts are read.
    w.settle();
    const auto shown = w.lines();
    EXPECT_FALSE(shows(shown, "This aggregation script is not in the script library."));
    EXPECT_TRUE(shows(shown, "window"));
    EXPECT_TRUE(shows(shown, "gain")) << "declared, though the record binds no value for it";
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "add_table_missing_script.png"));
    EXPECT_TRUE(shows(shown, "\u0192 Gone")) << "the select still names the stored script";

    // The metric's current value is passed in, so a script that the library lacks still appears
    // among the choices, after the built-in ones.
    const auto choices = aggregation_choices(false, w.state().metrics[0].aggregation, w.app);
    EXPECT_EQ(choices.front(), AggregationValue{telemetry::Aggregation::First});
    EXPECT_EQ(choices.back(), w.state().metrics[0].aggregation) << "listed last";
    const auto sections =
        aggregation_choice_sections(aggregation_choices(true, std::nullopt, kui::TestApp().app()));
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].values.size(), 9u);
    EXPECT_TRUE(sections[1].values.empty()) << "no library: the scripts section stays, empty";
    EXPECT_EQ(sections[1].title, kui::SharedString(aggregation_scripts_title));
}

TEST(AddTableDialog, AnAggregationScriptsRequiredChannelMustBeBoundBeforeAdding) {
    DialogWindow w;
    w.click(w.buttons("Add Metric").at(0));
    // The input is neither optional nor given a default, so the script cannot be used until a
    // channel is bound to it.
    const std::string source =
        "return { kind = 'aggregation', name = 'Versus', inputs = { "
        "{ name = 'against', kind = 'channel' } }, "
        "on_sample = function() end, result = function() return 0 end }";
    auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
    ASSERT_TRUE(meta);
    const auto versus =
        telemetry::scripting::ScriptedAggregation::from_declaration(**meta, source, "versus.luau");
    // Sets the metric's channel along with the script, so that a missing channel cannot be the
    // reason for an incomplete dialog. The state is read directly afterwards, so nothing needs to
    // be drawn.
    const auto choose = [&](telemetry::scripting::ScriptedAggregation script) {
        w.app.update(*w.dialog, [&](AddTableDialogState& s, kui::Context<AddTableDialogState>& cx) {
            s.choose_channel(0, telemetry::scripting::Channel(BaseChannel::Speed), cx);
            s.replace_aggregation(
                0,
                AggregationValue{std::make_shared<const telemetry::scripting::ScriptedAggregation>(
                    std::move(script))},
                cx);
        });
    };
    choose(versus);
    EXPECT_TRUE(w.state().is_incomplete()) << "nothing is bound to 'against'";
    // Makes a bound copy and leaves the first script as it was. The metric's own channel, Speed,
    // is accepted as the input too.
    choose(versus.with_channel("against", telemetry::scripting::Channel(BaseChannel::Speed)));
    EXPECT_FALSE(w.state().is_incomplete());
}

}  // namespace
}  // namespace kelvanor::desk
