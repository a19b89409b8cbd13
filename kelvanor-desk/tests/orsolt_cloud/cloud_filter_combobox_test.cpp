// The cloud browser's driver and tag filters: options chosen by value and read back, through the
// option each choice names, as the options' values; several choices only where the tab allows.

#include "kelvanor-desk/orsolt_cloud/cloud_filter_combobox.hpp"

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/list/searchable_list_item.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

const std::vector<CloudSelectOption> drivers = {
    {.value = "d1", .label = "Alex Moreau"},
    {.value = "d2", .label = "Sam Okafor"},
    {.value = "d3", .label = "Alex Moreau"},
};

struct Browser {
    kui::Entity<kit::ComboboxState> filter;
    CloudFilterLook look;
    std::optional<std::vector<CloudSelectOption>> token_options;
    kui::AnyElement render(kui::Window&, kui::Context<Browser>&) {
        auto box = cloud_filter_combobox(filter, look);
        if (token_options)
            box = with_filter_tokens(std::move(box), *token_options);
        return kui::into_any(kui::div()
                                 .size_full()
                                 .p(kui::px(10))
                                 .child(kui::div().w(kui::px(300)).child(std::move(box))));
    }
};

struct BrowserWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<kit::ComboboxState>> filter;

    std::vector<CloudSelectOption> choices = drivers;

    // With `tokens`, the field shows the chosen options of `options` as tokens.
    BrowserWindow(bool multiple, std::vector<std::string> chosen, CloudFilterLook look,
                  std::optional<std::vector<CloudSelectOption>> tokens = std::nullopt) {
        kit::init(app);
        if (tokens)
            choices = *tokens;
        kui::WindowOptions options;
        options.size = {480, 400};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            filter = make_cloud_filter_combobox(choices, multiple, chosen, w, a);
            return kui::to_any_view(a.new_entity_with(Browser{*filter, look, tokens}));
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 2; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    void key(const char* keystroke) {
        test_app.simulate_keystroke(handle, keystroke);
        settle();
    }
    const kit::ComboboxState& state() { return app.read(*filter); }
    std::vector<std::string> values() { return chosen_cloud_filter_values(state(), choices); }
    bool drawn(std::string_view text) {
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return true;
        return false;
    }
    std::optional<kui::Point> text_at(std::string_view text) {
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return kui::Point{line->origin.x + 2, line->origin.y + line->line_height / 2};
        return std::nullopt;
    }
    void click(kui::Point at) {
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    void open() {
        test_app.simulate_mouse_down(handle, state().bounds.center());
        test_app.simulate_mouse_up(handle, state().bounds.center());
        settle();
    }
    // The open list's search field now reads `text`, as if typed over what it held.
    void search(const char* text) {
        const auto input = app.read(state().list).query_input;
        (void)app.update_window(handle, [&](kui::Window& win, kui::App& a) {
            a.update(input, [&](kit::InputState& q, kui::Context<kit::InputState>& qcx) {
                q.select_all(qcx);
                q.replace_text_in_range(std::nullopt, text, win, qcx);
            });
        });
        settle();
    }
};

TEST(CloudFilterCombobox, OptionsStartChosenByValueAndAreReadBackByPosition) {
    BrowserWindow several(true, {"d3", "d2"}, drivers_filter_look);
    EXPECT_EQ(several.values(), (std::vector<std::string>{"d2", "d3"})) << "in the options' order";
    BrowserWindow one(false, {"d3", "d2"}, drivers_filter_look);
    EXPECT_EQ(one.values(), (std::vector<std::string>{"d2"})) << "a single choice keeps the first";
    BrowserWindow none(true, {"gone"}, drivers_filter_look);
    EXPECT_TRUE(none.values().empty());
}

// Two drivers share a name: the row of the chosen driver is checked, not every row of that name;
// and two options of one value are checked together.
TEST(CloudFilterCombobox, RowsAreCheckedByTheirOptionsValues) {
    const auto checked_rows = [](BrowserWindow& w) {
        w.open();
        std::vector<float> rows;
        for (const kui::SvgPrimitive* glyph :
             w.test_app.window(w.handle).scene().all<kui::SvgPrimitive>())
            if (glyph->path == kit::IconName::path(kit::list_item_check_icon))
                rows.push_back(glyph->bounds.center().y);
        return rows;
    };
    BrowserWindow named(false, {"d3"}, drivers_filter_look);
    const auto one = checked_rows(named);
    ASSERT_EQ(one.size(), 1U);
    const auto second = named.text_at("Sam Okafor");
    ASSERT_TRUE(second);
    EXPECT_GT(one[0], second->y) << "the third row, below the second";

    const std::vector<CloudSelectOption> twice = {{.value = "t1", .label = "Team One"},
                                                  {.value = "t2", .label = "Team Two"},
                                                  {.value = "t1", .label = "Team 1"}};
    BrowserWindow same(false, {"t1"}, drivers_filter_look, twice);
    EXPECT_EQ(checked_rows(same).size(), 2U);
}

TEST(CloudFilterCombobox, TheDriversFilterShowsItsTextsAndTakesSeveralDrivers) {
    BrowserWindow w(true, {}, drivers_filter_look);
    EXPECT_TRUE(w.drawn("All drivers"));
    w.open();
    ASSERT_TRUE(w.state().open);
    EXPECT_TRUE(w.drawn("Filter drivers"));
    // The popup opens with no row highlighted: Down reaches the first.
    for (const char* key : {"down", "enter", "down", "enter"})
        w.key(key);
    EXPECT_EQ(w.values(), (std::vector<std::string>{"d1", "d2"}));
}

// Options are chosen by their values: a driver who shares another's name is a choice of its own,
// and an option of a value already chosen under another label takes that choice out again.
TEST(CloudFilterCombobox, OptionsAreChosenAndRemovedByTheirValues) {
    BrowserWindow named(true, {}, drivers_filter_look);
    named.open();
    for (const char* key : {"down", "enter", "down", "down", "enter"})
        named.key(key);
    EXPECT_EQ(named.values(), (std::vector<std::string>{"d1", "d3"}));

    const std::vector<CloudSelectOption> twice = {{.value = "t1", .label = "Team One"},
                                                  {.value = "t2", .label = "Team Two"},
                                                  {.value = "t1", .label = "Team 1"}};
    BrowserWindow same(true, {}, drivers_filter_look, twice);
    std::vector<kit::ComboboxEvent> events;
    auto listening = same.app.subscribe<kit::ComboboxEvent>(
        *same.filter, [&](const kui::Entity<kit::ComboboxState>&, const kit::ComboboxEvent& event,
                          kui::App&) { events.push_back(event); });
    same.open();
    for (const char* key : {"down", "enter"})
        same.key(key);
    ASSERT_EQ(same.values(), (std::vector<std::string>{"t1"}));
    for (const char* key : {"down", "down", "enter"})
        same.key(key);
    EXPECT_TRUE(same.values().empty()) << "the third option took the first out";
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1], (kit::ComboboxEvent{kit::ComboboxEvent::Kind::change, {}}));
    EXPECT_TRUE(same.state().open) << "several may be chosen: the list stays open";
}

TEST(CloudFilterCombobox, TheTagsFilterShowsItsTexts) {
    BrowserWindow w(false, {}, tags_filter_look);
    EXPECT_TRUE(w.drawn("All tags"));
    w.open();
    EXPECT_TRUE(w.drawn("Filter tags"));
}

const std::vector<CloudSelectOption> tags = {{.value = "wet", .label = "wet"},
                                             {.value = "dry", .label = "dry"},
                                             {.value = "race", .label = "race"},
                                             {.value = "test", .label = "test"},
                                             {.value = "qual", .label = "qual"}};

// A filter of several choices shows the first two chosen as tokens and counts the others; with
// none chosen it shows its placeholder.
TEST(CloudFilterTokens, TheFirstTwoChosenAreTokensAndTheRestACount) {
    struct Case {
        std::vector<std::string> chosen;
        std::vector<const char*> drawn;
        std::vector<const char*> not_drawn;
    };
    const Case cases[] = {
        {{}, {"All tags"}, {"wet", "+1"}},
        {{"dry"}, {"dry"}, {"All tags", "wet", "+1"}},
        {{"wet", "dry"}, {"wet", "dry"}, {"+1", "race"}},
        {{"wet", "dry", "race", "test", "qual"}, {"wet", "dry", "+3"}, {"race", "test", "qual"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.size());
        BrowserWindow w(true, c.chosen, tags_filter_look, tags);
        for (const char* text : c.drawn)
            EXPECT_TRUE(w.drawn(text)) << text;
        for (const char* text : c.not_drawn)
            EXPECT_FALSE(w.drawn(text)) << text;
    }
}

// A click on a token takes its option out of the choice, tells the filter as a change, and does
// not open the list; the count goes once two are left.
TEST(CloudFilterTokens, AClickedTokenIsNoLongerChosen) {
    BrowserWindow w(true, {"wet", "dry", "race"}, tags_filter_look, tags);
    std::vector<kit::ComboboxEvent> events;
    auto listening = w.app.subscribe<kit::ComboboxEvent>(
        *w.filter, [&](const kui::Entity<kit::ComboboxState>&, const kit::ComboboxEvent& event,
                       kui::App&) { events.push_back(event); });
    ASSERT_TRUE(w.drawn("+1"));
    const auto wet = w.text_at("wet");
    ASSERT_TRUE(wet);
    w.click(*wet);
    EXPECT_EQ(w.values(), (std::vector<std::string>{"dry", "race"}));
    EXPECT_FALSE(w.state().open);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, kit::ComboboxEvent::Kind::change);
    EXPECT_TRUE(w.drawn("dry") && w.drawn("race"));
    EXPECT_FALSE(w.drawn("wet") || w.drawn("+1"));
}

// Two tags found by two searches were both taken at the first row: each is read back as its own
// option, and a click on the second token takes out that one alone.
TEST(CloudFilterTokens, TagsTakenAtOneRowUnderTwoSearchesStayTwoChoices) {
    BrowserWindow w(true, {}, tags_filter_look, tags);
    w.open();
    for (const char* query : {"rac", "qu"}) {
        w.search(query);
        w.key("enter");
    }
    EXPECT_EQ(w.values(), (std::vector<std::string>{"race", "qual"}));
    w.key("escape");
    ASSERT_FALSE(w.state().open);
    const auto qual = w.text_at("qual");
    ASSERT_TRUE(qual);
    w.click(*qual);
    EXPECT_EQ(w.values(), (std::vector<std::string>{"race"}));
}

}  // namespace
}  // namespace kelvanor::desk
