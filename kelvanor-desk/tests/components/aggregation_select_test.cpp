/*
 * Drives the aggregation picker in a real test window by clicks and keystrokes and reads back what
 * was drawn. An Editor entity owns the sections and the value and renders the picker from them; a
 * choice travels through the picker's on_change into the Editor, which stores it and asks for a
 * new frame. EditorWindow opens the window and settles it after each input, so the scene a test
 * reads belongs to the state it has just made. The tests cover which rows show, how the search
 * matches, how a value without a row reads, and when changed sections reach the popup.
 */
#include "kelvanor-desk/components/aggregation_select/aggregation_select.hpp"

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

using telemetry::Aggregation;

// The picker's owner. It records each change as the value's name, an @ and the number of the frame
// whose handler heard it, such as "Max@3".
struct Editor {
    // Mean stands in two sections, so one value has two rows, and the middle section is empty, so
    // its header must not be drawn.
    std::vector<AggregationSection> sections = {
        {std::nullopt, {{Aggregation::Current}, {Aggregation::Mean}}},
        {kui::SharedString("Nothing here"), {}},
        {kui::SharedString("Extremes"), {{Aggregation::Max}, {Aggregation::Mean}}},
    };
    std::optional<AggregationValue> value = AggregationValue{Aggregation::Mean};
    std::vector<std::string> changes = {};
    int frame = 0;

    kui::AnyElement render(kui::Window&, kui::Context<Editor>& cx) {
        // Copied into this frame's handler, which tells the handlers of different frames apart.
        int made_in = ++frame;
        // The handler may outlive the frame that made it. A weak handle lets it reach the editor
        // without keeping it alive.
        auto weak = cx.weak_entity();
        AggregationSelect picker{
            .sections = sections,
            .value = value,
            .id = "metric-aggregation",
            .on_change = [weak, made_in](const AggregationValue& v, kui::App& app) {
                (void)app.update(weak, [&](Editor& e, kui::Context<Editor>& c) {
                    e.changes.push_back(v.name() + "@" + std::to_string(made_in));
                    e.value = v;
                    c.notify();
                });
            }};
        // The padding puts the field's top left corner at 10, 10, and it is 220 wide, so the click
        // at 30, 25 used in the tests lands on it.
        return kui::into_any(kui::div()
                                 .size_full()
                                 .p(kui::px(10))
                                 .child(kui::div().w(kui::px(220)).child(std::move(picker))));
    }
};

struct EditorWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    // Empty until the window's builder below makes the entity, which happens before the
    // constructor returns.
    std::optional<kui::Entity<Editor>> editor;

    EditorWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {400, 480};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            editor = a.new_entity_with(Editor{});
            return kui::to_any_view(*editor);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    const Editor& e() { return app.read(*editor); }
    // Runs two rounds because a draw can itself queue work; the second round carries that out and
    // draws its result.
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* k) {
        test_app.simulate_keystroke(handle, k);
        settle();
    }
    void click(kui::Point p) {
        test_app.simulate_mouse_down(handle, p);
        test_app.simulate_mouse_up(handle, p);
        settle();
    }
    // Gives the texts of the last drawn scene from top to bottom. The sort looks at the height
    // alone and is stable, so texts at one height keep the order in which they were painted. The
    // closed field lies highest, which is why the tests read it with front().
    std::vector<std::string> lines() {
        std::vector<std::pair<float, std::string>> drawn;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            drawn.emplace_back(line->origin.y, std::string(line->line.text()));
        std::stable_sort(drawn.begin(), drawn.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& [y, text] : drawn)
            out.push_back(text);
        return out;
    }
    // Changes the editor as its owner would: without the notify, the picker would not be rendered
    // again from the new state.
    void update(auto fn) {
        app.update(*editor, [&](Editor& ed, kui::Context<Editor>& cx) {
            fn(ed);
            cx.notify();
        });
        settle();
    }
};

TEST(AggregationSelect, ShowsTheSectionsWithValuesAndTheValuesFirstPlace) {
    EditorWindow w;
    EXPECT_EQ(w.lines().front(), "Mean");
    w.click({30, 25});
    std::vector<std::string> shown = w.lines();
    // The field, the search field's placeholder, then the rows under their headers.
    EXPECT_EQ(shown, (std::vector<std::string>{"Mean", "Search aggregations", "Current", "Mean",
                                               "Extremes", "Max", "Mean"}));
    w.key("down");  // from the first Mean to the Max below its header
    w.key("enter");
    ASSERT_EQ(w.e().changes.size(), 1u);
    EXPECT_TRUE(w.e().changes[0].starts_with("Max@"));
    // substr(4) skips the four characters of "Max@" and leaves the frame number.
    EXPECT_GT(std::stoi(w.e().changes[0].substr(4)), 1) << "a later frame's handler, not the first";
    EXPECT_EQ(w.lines().front(), "Max");
}

TEST(AggregationSelect, ATitleChangeAloneKeepsTheItemsAndAMissingValueShowsItsName) {
    EditorWindow w;
    // Only the third section's title changes; its values stay Max and Mean in the same order. The
    // header drawn below is therefore still the old one.
    w.update([](Editor& e) { e.sections[2].title = kui::SharedString("Renamed"); });
    w.click({30, 25});
    std::vector<std::string> shown = w.lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Extremes"), shown.end())
        << "the same values in the same order are not pushed again";
    w.key("escape");
    // No section holds Median, so there is no row whose title the field could show.
    w.update([](Editor& e) { e.value = AggregationValue{Aggregation::Median}; });
    EXPECT_EQ(w.lines().front(), "Median") << "shown through the placeholder";
    w.update([](Editor& e) { e.value.reset(); });
    EXPECT_EQ(w.lines().front(), "Select an aggregation") << "no value: the select's own text";
}

// A script value that no row holds shows its name with its arguments, not its row title.
TEST(AggregationSelect, AMissingScriptValueShowsItsNameWithItsArguments) {
    EditorWindow w;
    telemetry::scripting::ScriptedAggregation script;
    script.name = std::make_shared<const std::string>("peak");
    const AggregationValue plain{
        std::make_shared<const telemetry::scripting::ScriptedAggregation>(script)};
    w.update([&](Editor& e) { e.value = plain; });
    EXPECT_EQ(w.lines().front(), "peak") << "no arguments, no parentheses";
    // plain holds its own copy of the script, so the argument added here does not reach it.
    const AggregationValue argued{std::make_shared<const telemetry::scripting::ScriptedAggregation>(
        script.with_arg("window", 2.5))};
    w.update([&](Editor& e) { e.value = argued; });
    EXPECT_EQ(w.lines().front(), "peak (window=2.5)");
}

// The search finds a library script by its description or its file name as well as by its title.
TEST(AggregationSelect, TheSearchFindsAScriptByItsDescriptionOrFileName) {
    EditorWindow w;
    telemetry::scripting::ScriptedAggregation script;
    script.name = std::make_shared<const std::string>("peak");
    script.description = std::make_shared<const std::string>("Highest value over the lap");
    script.file_name = std::make_shared<const std::string>("aggregations/crest.luau");
    const AggregationValue scripted{
        std::make_shared<const telemetry::scripting::ScriptedAggregation>(script)};
    w.update([&](Editor& e) { e.sections.push_back({kui::SharedString("Scripts"), {scripted}}); });
    w.click({30, 25});
    // Needs the popup open with the search field taking the keys. The popup keeps its query
    // between calls, so each call first deletes it: 40 backspaces are far more than the longest
    // query here, the seven letters of "highest".
    const auto rows_for = [&](const char* query) {
        for (int i = 0; i < 40; ++i)
            w.key("backspace");
        // Types one character at a time; the temporary string lives until key() returns, so its
        // pointer stays valid for the call.
        for (const char* c = query; *c != '\0'; ++c)
            w.key(std::string(1, *c).c_str());
        std::vector<std::string> shown = w.lines();
        return std::vector<std::string>(shown.begin() + 2, shown.end());  // past the two fields
    };
    // A script's row shows its description beneath its title.
    const std::vector<std::string> row = {aggregation_title(scripted), *script.description};
    const auto section = [&](std::vector<std::string> rows) {
        rows.insert(rows.begin(), "Scripts");
        return rows;
    };
    // The lower-case query meets "Highest" in the description, so case does not count.
    EXPECT_EQ(rows_for("highest"), section(row)) << "description";
    // Neither the name "peak" nor the description contains "crest"; the file name alone can match.
    EXPECT_EQ(rows_for("crest"), section(row)) << "file name";
    EXPECT_EQ(rows_for("max"), (std::vector<std::string>{"Extremes", "Max"})) << "a built-in title";
    // Finds the row in the scene, as filtering has moved it. The text "Max" is drawn once: the
    // field still shows Mean and the query is typed in lower case.
    std::optional<kui::Point> max_row;
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Max")
            max_row = kui::Point{line->origin.x + 2, line->origin.y + 2};
    ASSERT_TRUE(max_row);
    w.click(*max_row);  // the one row found
    ASSERT_FALSE(w.e().changes.empty());
    EXPECT_TRUE(w.e().changes.back().starts_with("Max@")) << "the row found is the one chosen";
    w.update([&](Editor& e) { e.value = scripted; });
    EXPECT_EQ(w.lines().size(), 1u) << "the closed field shows one line, without the description";
}

// Builds a script value with a file name, by which same_aggregation tells library scripts apart.
AggregationValue library_script(const char* name, const char* description, const char* file) {
    telemetry::scripting::ScriptedAggregation script;
    script.name = std::make_shared<const std::string>(name);
    script.description = std::make_shared<const std::string>(description);
    script.file_name = std::make_shared<const std::string>(file);
    return AggregationValue{
        std::make_shared<const telemetry::scripting::ScriptedAggregation>(std::move(script))};
}

// Two library scripts of one name from two files are two choices: only the chosen one's row
// carries the check mark.
TEST(AggregationSelect, OnlyTheChosenOfTwoScriptsOfOneNameIsChecked) {
    EditorWindow w;
    const AggregationValue first = library_script("peak", "from the first file", "a/peak.luau");
    const AggregationValue second = library_script("peak", "from the second file", "b/peak.luau");
    w.update([&](Editor& e) {
        e.sections = {{kui::SharedString("Scripts"), {first, second}}};
        e.value = second;
    });
    w.click({30, 25});
    // These pointers lead into the current scene, so nothing may be drawn again before they are
    // read.
    std::vector<const kui::SvgPrimitive*> checks;
    for (const kui::SvgPrimitive* icon : w.window().scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/check.svg")
            checks.push_back(icon);
    // The titles are alike, so the rows are located by their descriptions.
    std::optional<float> first_row;
    std::optional<float> second_row;
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>()) {
        if (line->line.text() == "from the first file")
            first_row = line->origin.y;
        if (line->line.text() == "from the second file")
            second_row = line->origin.y;
    }
    ASSERT_TRUE(first_row && second_row);
    ASSERT_EQ(checks.size(), 1u) << "one mark, though both rows read the same title";
    const float mark = checks[0]->bounds.center().y;
    // The mark's centre and a description's origin are not at one height, even in the same row, so
    // the test asks which row is nearer.
    EXPECT_LT(std::abs(mark - *second_row), std::abs(mark - *first_row))
        << "on the second file's row";
}

// A library script read again from its file, with a new name and description, is the same
// aggregation but a new item: the popup shows it as it now reads and hands on the new record.
TEST(AggregationSelect, AScriptReadAgainFromItsFileShowsAndHandsOnItsNewRecord) {
    EditorWindow w;
    const AggregationValue before = library_script("peak", "Highest value", "aggregations/p.luau");
    w.update([&](Editor& e) {
        e.sections = {{std::nullopt, {{Aggregation::Mean}}},
                      {kui::SharedString("Scripts"), {before}}};
        e.value = AggregationValue{Aggregation::Mean};
    });
    const AggregationValue after = library_script("crest", "Top of the lap", "aggregations/p.luau");
    ASSERT_TRUE(same_aggregation(before, after)) << "one script, by its file";
    // The section keeps its title, its length and, by same_aggregation, its value. A check for
    // changes that relied on that alone would leave the old row standing.
    w.update([&](Editor& e) { e.sections[1].values = {after}; });
    w.click({30, 25});
    const std::vector<std::string> shown = w.lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Top of the lap"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "Highest value"), shown.end());
    w.key("down");  // from the chosen Mean to the script
    w.key("enter");
    ASSERT_EQ(w.e().changes.size(), 1u);
    // The name before the @ comes from the value handed over, so "crest" shows that the new record
    // arrived and not the old "peak".
    EXPECT_TRUE(w.e().changes[0].starts_with("crest@")) << w.e().changes[0];
}

}  // namespace
}  // namespace kelvanor::desk
