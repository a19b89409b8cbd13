#include "kelvanor-desk/settings/settings_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/components/settings_opener.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/settings/page_events_entry.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "settings/settings_window_fixture.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using testing::SettingsWindowFixture;

std::optional<std::string> undo_override() {
    const auto overrides = current_shortcut_overrides();
    const auto found = overrides.other.find("general.undo");
    if (found == overrides.other.end())
        return std::nullopt;
    return found->second.value_or("unbound");
}

TEST(SettingsWindow, ShowsThePagesOfEachGroupAndThePageRowsBySection) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    ASSERT_TRUE(view);
    for (const char* text : {"Application", "Workspace", "Pages", "General", "Keyboard shortcuts",
                             "AI assistants", "Units", "Vehicle", "Scripts", "Laps", "Appearance",
                             "Font size", "Color vision", "Updates", "Version", "Update channel"})
        EXPECT_TRUE(f.shown(text)) << text;
    EXPECT_FALSE(f.shown("Mouse wheel in plots")) << "a row of another page";

    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    EXPECT_EQ(view->page, SettingsPage::Shortcuts);
    EXPECT_EQ(open_settings_of(f.window(), f.app)->tab, SettingsTab::general);
    for (const char* text : {"Restore defaults", "Mouse in plots", "Mouse wheel in plots",
                             "Zoom at the pointer", "Undo", "Add a page", "Math editor"})
        EXPECT_TRUE(f.shown(text)) << text;
    EXPECT_FALSE(f.shown("Quit Kelvanor")) << "the Application group has no keys here";

    ASSERT_TRUE(f.click_text("Vehicle"));
    EXPECT_EQ(open_settings_of(f.window(), f.app)->tab, SettingsTab::satellite_view);
    EXPECT_TRUE(f.shown("0 uses the default track line width."));

    // Each assistant's setup card, with its Install button, under the page's Setup section.
    ASSERT_TRUE(f.click_text("AI assistants"));
    EXPECT_EQ(open_settings_of(f.window(), f.app)->tab, SettingsTab::assistants);
    for (const char* text :
         {"Setup", "Claude Code and Claude Desktop", "Codex and ChatGPT Desktop", "Install"})
        EXPECT_TRUE(f.shown(text)) << text;
}

// Claude's mark is drawn in its own orange; ChatGPT's takes the text colour.
TEST(SettingsWindow, TheAssistantRowsDrawClaudesMarkInItsOrange) {
    SettingsWindowFixture f;
    f.open();
    ASSERT_TRUE(f.click_text("AI assistants"));
    std::map<std::string, kui::Hsla> marks;
    for (const kui::SvgPrimitive* svg : f.window().scene().all<kui::SvgPrimitive>())
        if (svg->path.str().starts_with("images/assistants/"))
            marks[std::string(svg->path.str())] = svg->color;
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks.at("images/assistants/claude.svg"), kui::rgb(0xD97757));
    EXPECT_EQ(marks.at("images/assistants/chatgpt.svg"),
              orsolt::ui::design::design_color("foreground"));
}

// The header bar names the window and what it shows, "Settings / General", and its close tile
// (the window's only close control) closes the window.
TEST(SettingsWindow, TheHeaderBarNamesThePageShownAndItsCloseTileClosesTheWindow) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    ASSERT_TRUE(view);
    const auto texts = f.drawn_texts();
    const auto root = std::ranges::find(texts, std::string("Settings"));
    ASSERT_NE(root, texts.end());
    ASSERT_GE(texts.end() - root, 3);
    EXPECT_EQ(*(root + 1), "/");
    EXPECT_EQ(*(root + 2), "General");
    ASSERT_TRUE(f.click_text("Vehicle"));
    EXPECT_TRUE(f.shown("Vehicle"));
    // The close buttons within the dialog's frame: the header's tile alone.
    const auto& nodes = f.window().access_nodes();
    const auto in_dialog = [&](int at) {
        for (; at >= 0; at = nodes[static_cast<std::size_t>(at)].parent)
            if (nodes[static_cast<std::size_t>(at)].info.role == kui::AccessRole::dialog)
                return true;
        return false;
    };
    std::vector<kui::Point> closes;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].info.role == kui::AccessRole::button && nodes[i].info.label == "Close" &&
            in_dialog(static_cast<int>(i)))
            closes.push_back(nodes[i].bounds.center());
    ASSERT_EQ(closes.size(), 1U);
    f.test_app.simulate_mouse_move(f.handle, closes[0]);
    f.test_app.simulate_mouse_down(f.handle, closes[0]);
    f.test_app.simulate_mouse_up(f.handle, closes[0]);
    f.settle();
    EXPECT_EQ(f.dialog_count(), 0U);
}

// Each page's rows, controls and notes fit the dialog's width: a long note wraps rather than
// widen the page past the frame and cut off the controls at its right.
TEST(SettingsWindow, EveryPageKeepsItsControlsAndTextsInsideTheDialog) {
    SettingsWindowFixture f;
    f.open();
    for (const char* page :
         {"General", "Keyboard shortcuts", "AI assistants", "Units", "Vehicle", "Scripts"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(f.click_text(page));
        f.test_app.draw(f.handle);
        const auto& nodes = f.window().access_nodes();
        const auto dialog = std::ranges::find_if(
            nodes, [](const auto& node) { return node.info.role == kui::AccessRole::dialog; });
        ASSERT_NE(dialog, nodes.end());
        const kui::Bounds frame = dialog->bounds;
        constexpr float slack = 0.5F;
        std::size_t controls = 0;
        for (const auto& node : nodes) {
            const auto role = node.info.role;
            if (role != kui::AccessRole::button && role != kui::AccessRole::combo_box &&
                role != kui::AccessRole::text_input && role != kui::AccessRole::switch_button)
                continue;
            if (!frame.contains(node.bounds.origin))
                continue;
            ++controls;
            EXPECT_LE(node.bounds.right(), frame.right() + slack) << node.info.label.view();
        }
        EXPECT_GT(controls, 1U);
        for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>()) {
            if (frame.contains(text->origin)) {
                EXPECT_LE(text->origin.x + text->line.width(), frame.right() + slack)
                    << text->line.text();
            }
        }
    }
}

// The colour-vision names are written with an en dash, and the wheel's choices are the two
// words the settings store.
TEST(SettingsWindow, TheColourVisionAndWheelChoicesShowTheirOwnTexts) {
    SettingsWindowFixture f;
    ASSERT_TRUE(f.open());
    f.app.update(f.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& settings, kui::Context<AppSettings>& cx) {
                     set_color_vision(settings, cx, ColorVisionSetting::blue_yellow);
                     set_plot_wheel(settings, cx, PlotWheel::Scroll);
                 });
    f.settle();
    EXPECT_TRUE(f.shown("Blue\u2013yellow"));
    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    EXPECT_TRUE(f.shown("Scroll"));
    // The colour-vision mode holds for the whole process: the tests after this one draw in the
    // standard colours.
    f.app.update(f.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& settings, kui::Context<AppSettings>& cx) {
                     set_color_vision(settings, cx, ColorVisionSetting::standard);
                 });
}

TEST(SettingsWindow, ASectionRowTakesTheFocusOnAClickAndAnswersTheSpaceKeyAsAClick) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    ASSERT_TRUE(f.click_text("Units"));
    ASSERT_EQ(view->page, SettingsPage::Units);
    struct Case {
        const char* key;
        SettingsPage shown;
    };
    const Case cases[] = {
        {"space", SettingsPage::Units},
        {"shift-space", SettingsPage::Units},
        // Enter is the dialog's confirmation, not the row's.
        {"enter", SettingsPage::General},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        set_settings_page(*view, SettingsPage::General, f.window(), f.app);
        f.settle();
        f.key(c.key);
        EXPECT_EQ(view->page, c.shown);
    }
}

// Enter in a number field writes the field and keeps the window open, as it does in the search
// field with no query; Escape still closes it.
TEST(SettingsWindow, EnterInAFieldCommitsItAndTheWindowStaysOpen) {
    SettingsWindowFixture f;
    f.open(SettingsTab::satellite_view);
    ASSERT_EQ(f.dialog_count(), 1U);
    ASSERT_TRUE(f.click_text("0")) << "the car width field";
    f.key("secondary-a");
    f.type("1.5");
    f.key("enter");
    EXPECT_EQ(read_app_settings(f.app).satellite_view.car_width_m, 1.5);
    EXPECT_EQ(f.dialog_count(), 1U);
    EXPECT_TRUE(f.shown("Car width (m)"));

    f.key("tab");
    f.key("enter");
    EXPECT_EQ(f.dialog_count(), 1U);
    f.key("escape");
    EXPECT_EQ(f.dialog_count(), 0U);
}

TEST(SettingsWindow, TheGlobalScriptSettingsAreAddedAndRemovedInTheirEditor) {
    SettingsWindowFixture f;
    f.open();
    ASSERT_TRUE(f.click_text("Scripts"));
    EXPECT_TRUE(f.shown("No script settings yet. Add one below."));
    // The add line's name input: the leftmost text input of the lowest line of them.
    std::optional<kui::Bounds> name;
    for (const auto& node : f.window().access_nodes()) {
        if (node.info.role != kui::AccessRole::text_input)
            continue;
        const bool lower = !name || node.bounds.top() > name->bottom();
        const bool same_line_left = name && node.bounds.top() < name->bottom() &&
                                    node.bounds.bottom() > name->top() &&
                                    node.bounds.left() < name->left();
        if (lower || same_line_left)
            name = node.bounds;
    }
    ASSERT_TRUE(name);
    const kui::Point at{name->left() + 4, name->top() + name->size.height / 2};
    f.test_app.simulate_mouse_move(f.handle, at);
    f.test_app.simulate_mouse_down(f.handle, at);
    f.test_app.simulate_mouse_up(f.handle, at);
    f.type("gain");
    ASSERT_TRUE(f.click_text("Add setting"));
    EXPECT_TRUE(script_settings_snapshot(f.app)->contains("gain"));
    EXPECT_TRUE(f.shown("gain"));
    ASSERT_TRUE(f.click_text("Remove"));
    EXPECT_TRUE(script_settings_snapshot(f.app)->empty());
    EXPECT_TRUE(f.shown("No script settings yet. Add one below."));
}

// The search field is a plain field: no search glyph beside it, and no clear button once text
// is typed (Escape empties it).
TEST(SettingsWindow, TheSearchFieldHasNeitherASearchIconNorAClearButton) {
    SettingsWindowFixture f;
    (void)f.open();
    const auto icon_drawn = [&](orsolt::ui::IconName::Value icon) {
        const auto svgs = f.window().scene().all<kui::SvgPrimitive>();
        return std::ranges::any_of(svgs, [&](const kui::SvgPrimitive* svg) {
            return svg->path == orsolt::ui::IconName::path(icon);
        });
    };
    EXPECT_FALSE(icon_drawn(orsolt::ui::IconName::figma_search));
    f.type("zoom");
    ASSERT_TRUE(f.shown("Zoom at the pointer"));
    EXPECT_FALSE(icon_drawn(orsolt::ui::IconName::circle_x));
    EXPECT_FALSE(icon_drawn(orsolt::ui::IconName::figma_search));
}

TEST(SettingsWindow, SearchListsMatchesMovesTheSelectionWithinThemAndOpensTheChosenOne) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    f.type("   ");
    EXPECT_TRUE(f.shown("Font size")) << "white space alone is no search";
    EXPECT_FALSE(f.shown("Search"));
    f.key("backspace");
    f.key("backspace");
    f.key("backspace");

    f.type("zoom");
    EXPECT_TRUE(f.shown("Search"));
    EXPECT_TRUE(f.shown("Zoom at the pointer"));
    const std::size_t count = result_count(settings_results(*view, f.window(), f.app));
    ASSERT_GE(count, 3u);
    f.key("up");
    EXPECT_EQ(view->selected_result, 0u) << "up from the first stays on the first";
    for (std::size_t i = 0; i < count + 2; ++i)
        f.key("down");
    EXPECT_EQ(view->selected_result, count - 1) << "down from the last stays on the last";

    f.key("enter");
    EXPECT_FALSE(f.shown("Search")) << "opening a result leaves the search";
    ASSERT_TRUE(view->highlight);
    EXPECT_TRUE(view->reveal == view->highlight);
    f.test_app.advance_clock(std::chrono::milliseconds(1500));
    EXPECT_TRUE(view->highlight) << "the highlight lasts 1.6 s";
    f.test_app.advance_clock(std::chrono::milliseconds(200));
    EXPECT_FALSE(view->highlight);
}

TEST(SettingsWindow, AResultRowMovedOutOfViewIsScrolledBackJustEnough) {
    // A visible range from 100 to 300 and an offset of -40.
    const kui::Bounds visible{{0, 100}, {200, 200}};
    struct Case {
        const char* name;
        float row_top;
        std::optional<float> offset;
    };
    const Case cases[] = {
        {"inside", 150, std::nullopt},
        {"flush with the top", 100, std::nullopt},
        {"above: its top comes to the top", 70, -10.0F},
        {"below: its bottom comes to the bottom", 290, -70.0F},
    };
    for (const Case& c : cases) {
        const auto moved = keep_row_visible(visible, kui::Bounds{{0, c.row_top}, {200, 40}}, -40);
        EXPECT_EQ(moved, c.offset) << c.name;
    }
}

TEST(SettingsWindow, MovingThroughManyResultsKeepsTheSelectedOneInView) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    f.type("e");
    const std::size_t count = result_count(settings_results(*view, f.window(), f.app));
    ASSERT_GT(count, 20u);
    ASSERT_GT(view->results_scroll.max_offset().height, 0.0F) << "the results overflow";
    for (std::size_t i = 0; i < count; ++i)
        f.key("down");
    ASSERT_EQ(view->selected_result, count - 1);
    const float at_last = view->results_scroll.offset().y;
    EXPECT_LT(at_last, 0.0F) << "scrolled down to the last result";
    for (std::size_t i = 0; i < count; ++i)
        f.key("up");
    // The first row's top is at the top: at most the page's padding and its group's caption are
    // out of view.
    EXPECT_GT(view->results_scroll.offset().y, at_last);
    EXPECT_GE(view->results_scroll.offset().y, -60.0F);
}

// A result far down a page opens with its row in view, and the page lets the user scroll away.
TEST(SettingsWindow, OpeningAResultBelowThePagesFoldScrollsItsRowIntoViewOnce) {
    SettingsWindowFixture f(true);
    f.window().resize({1400, 500});
    const SettingsViewRef view = f.open();
    f.type("timeline");
    f.key("enter");
    ASSERT_EQ(view->page, SettingsPage::Page);
    const auto row_text = [&]() -> const kui::TextPrimitive* {
        f.test_app.draw(f.handle);
        for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == "Show timeline events")
                return text;
        return nullptr;
    };
    const kui::TextPrimitive* row = row_text();
    ASSERT_NE(row, nullptr);
    const kui::Bounds page = view->page_scroll.bounds();
    EXPECT_LT(view->page_scroll.offset().y, 0.0F) << "the page scrolled down to the row";
    EXPECT_GE(row->origin.y, page.top());
    EXPECT_LE(row->origin.y + row->line_height, page.bottom()) << "the row is in view";

    ASSERT_TRUE(f.scroll_at_text("Show timeline events", -2000));
    f.settle();
    EXPECT_EQ(view->page_scroll.offset().y, 0.0F) << "the user scrolls back to the top";
}

TEST(SettingsWindow, AQueryWithoutMatchesSaysSoAndEscapeClearsTheSearchBeforeClosing) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    f.type("qqqq");
    EXPECT_TRUE(f.shown("No matching settings"));
    f.key("enter");
    EXPECT_EQ(f.dialog_count(), 1u);
    f.key("escape");
    EXPECT_EQ(settings_search_text(*view, f.app), "");
    EXPECT_EQ(f.dialog_count(), 1u) << "the first Escape only empties the search";
    f.key("escape");
    EXPECT_EQ(f.dialog_count(), 0u);
}

TEST(SettingsWindow, PageRowsAreFoundForEveryWorkspacePageAndARemovedPageFallsBackToGeneral) {
    SettingsWindowFixture f;
    const kui::EntityId second = f.add_page("Tyres");
    const SettingsViewRef view = f.open();
    const std::string query = "sectors";
    (void)f.app.update(*view->search, [&](auto& input, auto& cx) {
        input.select_all(cx);
        input.replace_text_in_range(std::nullopt, query, f.window(), cx);
    });
    f.settle();
    const auto groups = settings_results(*view, f.window(), f.app);
    ASSERT_EQ(groups.size(), 2u) << "one group per workspace page";
    EXPECT_EQ(groups[0].title, "Laps");
    EXPECT_EQ(groups[1].title, "Tyres");
    open_settings_result(*view, groups[1].items.front(), f.window(), f.app);
    f.settle();
    EXPECT_EQ(view->page, SettingsPage::Page);
    EXPECT_EQ(view->workspace_page, second);
    EXPECT_EQ(open_settings_of(f.window(), f.app)->tab, SettingsTab::page);
    // The pages here have no settings of their own to show.
    EXPECT_TRUE(f.shown("This page has been removed."));

    f.remove_page(second);
    EXPECT_EQ(view->page, SettingsPage::General);
    EXPECT_TRUE(f.shown("Font size"));
}

// A page's menu opens the settings on no particular tab, with their Page tab configured for that
// page; a second open of the menu while they are open leaves them as they are.
TEST(SettingsWindow, APagesMenuOpensTheSettingsWithoutChoosingATab) {
    SettingsWindowFixture f;
    const kui::EntityId second = f.add_page("Tyres");
    f.settle();
    const auto right_click_tab = [&](std::string_view name) {
        for (const auto& node : f.window().access_nodes())
            if (node.info.role == kui::AccessRole::tab && node.info.label.view() == name) {
                kui::MouseDownEvent down;
                down.button = kui::MouseButton::right;
                down.position = node.bounds.center();
                f.window().dispatch_mouse_down(down);
                kui::MouseUpEvent up;
                up.button = kui::MouseButton::right;
                up.position = down.position;
                f.window().dispatch_mouse_up(up);
                f.settle();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(right_click_tab("Tyres"));
    ASSERT_TRUE(f.click_text("Settings"));
    const SettingsViewRef view = settings_view_of(f.window(), f.app);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->page, SettingsPage::General);
    EXPECT_EQ(view->workspace_page, second) << "the Page tab is the clicked tab's page";
    EXPECT_TRUE(f.shown("Font size"));
    ASSERT_TRUE(show_settings_tab(SettingsTab::page, f.window(), f.app));
    EXPECT_EQ(view->page, SettingsPage::Page);
    EXPECT_EQ(view->workspace_page, second);

    open_settings_window_for_page(kui::EntityId{1}, f.window(), f.app);
    EXPECT_EQ(settings_view_of(f.window(), f.app), view);
    EXPECT_EQ(view->page, SettingsPage::Page) << "an open dialog keeps its page";
    EXPECT_EQ(f.dialog_count(), 1U);
}

// A telemetry page's own settings on their Page tab: its script overrides, each
// removed with a click, its event markers, filters (edited in place) and detectors.
TEST(SettingsWindow, APagesOwnSettingsShowItsOverridesEventsAndDetectors) {
    SettingsWindowFixture f(true);
    const kui::EntityId page_id = f.add_page("Brakes");
    kui::Entity<TelemetryPage> page = [&] {
        const auto root = *root::root_of_window(f.window(), f.app);
        for (const root::PageEntry& entry : root.read(f.app).pages())
            if (entry.view.entity_id() == page_id)
                return *entry.view.downcast<TelemetryPage>();
        return *root.read(f.app).pages().front().view.downcast<TelemetryPage>();
    }();
    f.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        ScriptSettings overrides;
        overrides["brake_threshold"] = SettingValue{.value = 0.25, .unit = std::nullopt};
        overrides["kerb_height"] = SettingValue{.value = 12, .unit = "mm"};
        p.set_setting_overrides(std::make_shared<const ScriptSettings>(std::move(overrides)), false,
                                cx);
        p.events.marker_filter.push_back({.types = {"Lockup"}, .min_value = 2.5, .unit = "bar"});
        p.events.detectors.push_back(
            {.script_name = "Wheelspin", .arguments = {}, .script = std::nullopt, .enabled = true});
    });

    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    const auto open = open_settings_of(f.window(), f.app);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->tab, SettingsTab::page);
    for (const char* text :
         {"Script setting overrides", "brake_threshold", "kerb_height", "mm", "Not set globally",
          "Add override", "Events", "Lockup", "Match any filter", "Event detectors", "Wheelspin"})
        EXPECT_TRUE(f.shown(text)) << text;
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_page_overrides.png"));

    // The first Remove belongs to the first override in name order.
    ASSERT_TRUE(f.click_text("Remove"));
    EXPECT_FALSE(page.read(f.app).settings->contains("brake_threshold"));
    EXPECT_TRUE(page.read(f.app).settings->contains("kerb_height"));
    EXPECT_FALSE(f.shown("brake_threshold"));
}

// A library of event scripts written to a folder of the test's own, each declared from its
// source, published by the registry.
struct EventLibrary {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kelvanor-detectors-" + application::Uuid::random_v4().to_string());

    using Scripts = std::vector<std::pair<std::string, std::string>>;

    EventLibrary(SettingsWindowFixture& f, const Scripts& scripts) {
        std::filesystem::create_directories(folder);
        const auto registry = f.app.new_entity_with(MathChannelRegistry{});
        f.app.update(registry, [&](MathChannelRegistry& held, auto&) { held.root = folder; });
        f.app.set_global(MathChannelRegistryEntity{.entity = registry});
        publish(f, scripts);
    }
    // The registry's scan of the folder: a new library snapshot, even for the same scripts;
    // `freed` runs when the snapshot goes.
    void publish(SettingsWindowFixture& f, const Scripts& scripts,
                 std::function<void()> freed = {}) const {
        std::vector<std::shared_ptr<const LibraryScript>> entries;
        for (const auto& [file_name, source] : scripts) {
            std::ofstream(folder / file_name) << source;
            auto entry = std::make_shared<LibraryScript>();
            entry->file_name = file_name;
            entry->source = std::make_shared<const std::string>(source);
            auto meta = telemetry::scripting::parse_script_meta_cached(source, {});
            EXPECT_TRUE(meta) << file_name;
            if (meta)
                entry->meta = *meta;
            entry->kind = ScriptKind::Events;
            entries.push_back(std::move(entry));
        }
        f.app.update(f.app.global<MathChannelRegistryEntity>().entity,
                     [&](MathChannelRegistry& held, kui::Context<MathChannelRegistry>& cx) {
                         using Snapshot = std::vector<std::shared_ptr<const LibraryScript>>;
                         held.scripts = std::shared_ptr<const Snapshot>(
                             new Snapshot(std::move(entries)), [freed](const Snapshot* gone) {
                                 delete gone;
                                 if (freed)
                                     freed();
                             });
                         cx.notify();
                     });
    }
    ~EventLibrary() { std::filesystem::remove_all(folder); }
};

kui::Entity<TelemetryPage> telemetry_page(SettingsWindowFixture& f, kui::EntityId page_id) {
    const auto root = *root::root_of_window(f.window(), f.app);
    for (const root::PageEntry& entry : root.read(f.app).pages())
        if (entry.view.entity_id() == page_id)
            return *entry.view.downcast<TelemetryPage>();
    return *root.read(f.app).pages().front().view.downcast<TelemetryPage>();
}

// A user adds a detector to the page, gives it one of the library's event scripts, switches it
// off and removes it, all from the page's settings; each edit reaches the page's detectors.
// The name field of a new script setting, globally and as a page's override, shows its
// placeholder and what is typed in it.
TEST(SettingsWindow, TheNewSettingsNameFieldShowsItsPlaceholderAndTheTypedName) {
    SettingsWindowFixture f(true);
    const kui::EntityId page_id = f.add_page("Brakes");
    const auto name_field = [&]() -> std::optional<kui::Bounds> {
        f.test_app.draw(f.handle);
        const kui::TextPrimitive* placeholder = nullptr;
        for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == "Name, e.g. car_mass")
                placeholder = text;
        if (placeholder == nullptr)
            return std::nullopt;
        for (const auto& node : f.window().access_nodes())
            if (node.info.role == kui::AccessRole::text_input &&
                node.bounds.contains({placeholder->origin.x + 1,
                                      placeholder->origin.y + placeholder->line_height / 2})) {
                return node.bounds;
            }
        return std::nullopt;
    };
    for (const bool own_page : {false, true}) {
        SCOPED_TRACE(own_page ? "a page's overrides" : "the global settings");
        if (own_page) {
            open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
            f.settle();
        } else {
            f.open();
            ASSERT_TRUE(f.click_text("Scripts"));
        }
        const auto field = name_field();
        ASSERT_TRUE(field);
        const kui::Point at{field->left() + 4, field->top() + field->size.height / 2};
        f.test_app.simulate_mouse_move(f.handle, at);
        f.test_app.simulate_mouse_down(f.handle, at);
        f.test_app.simulate_mouse_up(f.handle, at);
        f.type("car_mass");
        const auto texts = f.drawn_texts();
        EXPECT_NE(std::ranges::find(texts, std::string("car_mass")), texts.end());
        f.key("escape");
        f.key("escape");
    }
}

// Under the global script settings, the names that library scripts read and no setting
// defines, sorted and each once; the add line's example name stays the same throughout.
TEST(SettingsWindow, TheScriptSettingsNameTheSettingsLibraryScriptsReadThatAreUnset) {
    SettingsWindowFixture f;
    const EventLibrary library(f, {{"mass.luau", R"luau(
return { kind = "events", name = "Mass",
    inputs = { { name = "m", kind = "number", default = 1, setting = "mass" },
               { name = "cd", kind = "number", default = 1, setting = "drag" } },
    on_sample = function(state, sample, emit) end })luau"},
                                   {"drag.luau", R"luau(
return { kind = "events", name = "Drag",
    inputs = { { name = "wheel", kind = "channel" },
               { name = "a", kind = "number", default = 1, setting = "area" },
               { name = "m", kind = "number", default = 1, setting = "mass" },
               { name = "k", kind = "number", default = 1 } },
    on_sample = function(state, sample, emit) end })luau"}});
    const auto define = [&](ScriptSettings values) {
        f.app.update(f.app.global<ScriptSettingsEntity>().entity,
                     [&](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                         ASSERT_TRUE(store.replace_values(std::move(values), cx));
                     });
        f.settle();
    };
    const auto also_read = [&] {
        std::vector<std::string> lines;
        for (const auto& text : f.drawn_texts())
            if (text.starts_with("Library scripts also read"))
                lines.push_back(text);
        return lines;
    };
    f.open(SettingsTab::script_settings);
    EXPECT_EQ(also_read(), std::vector<std::string>{"Library scripts also read: area, drag, mass"});
    EXPECT_TRUE(f.shown("Name, e.g. car_mass"));
    define({{"mass", SettingValue::make(700, "kg")}});
    EXPECT_EQ(also_read(), std::vector<std::string>{"Library scripts also read: area, drag"});
    EXPECT_TRUE(f.shown("Name, e.g. car_mass")) << "not the first name asked for";
    define({{"mass", SettingValue::make(700, "kg")},
            {"drag", SettingValue::make(0.3, std::nullopt)},
            {"area", SettingValue::make(1.8, std::nullopt)}});
    EXPECT_TRUE(also_read().empty()) << "every name asked for is defined";
    EXPECT_TRUE(f.shown("Name, e.g. car_mass"));
}

TEST(SettingsWindow, APagesDetectorsAreAddedGivenALibraryScriptAndRemovedInItsSettings) {
    SettingsWindowFixture f(true);
    const EventLibrary library(f, {{"wheelspin.luau",
                                    "return { kind = \"events\", name = \"Wheelspin\", on_sample = "
                                    "function(state, sample, emit) end }"}});
    const kui::EntityId page_id = f.add_page("Traction");
    const auto page = telemetry_page(f, page_id);
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    EXPECT_TRUE(f.shown("Add a library script to generate events for this page."));
    for (const kui::TextPrimitive* line : f.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Add a library script to generate events for this page.") {
            EXPECT_EQ(line->line.runs().front().color, orsolt::ui::design::design_color("muted"))
                << "the hint is drawn in the muted colour";
        }
    bool plus_drawn = false;
    for (const kui::SvgPrimitive* icon : f.window().scene().all<kui::SvgPrimitive>())
        plus_drawn = plus_drawn || icon->path.view() == "icons/figma-plus.svg";
    EXPECT_TRUE(plus_drawn) << "the add button carries its plus sign";

    ASSERT_TRUE(f.click_text("Add detector"));
    const auto detectors = [&] { return page.read(f.app).events.detectors; };
    ASSERT_EQ(detectors().size(), 1U);
    EXPECT_FALSE(detectors()[0].script_name);
    EXPECT_TRUE(detectors()[0].enabled);
    const application::Uuid added = detectors()[0].id;
    // A detector without a script only waits for one, and has no script to edit.
    EXPECT_TRUE(f.shown("Choose an event script."));
    const auto edited_path = [&]() -> std::optional<std::string> {
        const auto* shown = f.app.try_global<MathChannelManagerWindow>();
        if (!shown || !shown->manager)
            return std::nullopt;
        const auto manager = shown->manager->upgrade();
        return manager ? manager->read(f.app).editor_path : std::nullopt;
    };
    f.scroll_page_to_end();  // the new detector's card
    ASSERT_TRUE(f.click_button("Edit script")) << "the pencil is named by its tooltip";
    EXPECT_FALSE(edited_path()) << "a disabled pencil opens nothing";
    EXPECT_FALSE(f.shown("Edit")) << "the card's commands are icons, not labels";
    EXPECT_NE(f.button("Remove detector"), nullptr);

    // The script choice of the new detector offers the library's event script by its name.
    ASSERT_TRUE(f.click_text("Choose event script"));
    EXPECT_TRUE(f.shown("Search event scripts"));
    ASSERT_TRUE(f.key("down"));
    ASSERT_TRUE(f.key("enter"));
    f.settle();
    ASSERT_EQ(detectors().size(), 1U);
    EXPECT_EQ(detectors()[0].script_name, "wheelspin.luau");
    EXPECT_NE(detectors()[0].id, added) << "another script makes another detector";
    ASSERT_TRUE(detectors()[0].script) << "the detector keeps a copy of its script";
    EXPECT_EQ(detectors()[0].script->file_name_text(), "wheelspin.luau");
    EXPECT_TRUE(f.shown("Wheelspin"));
    EXPECT_FALSE(f.shown("Choose an event script."));
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_page_detectors.png"));

    // Switched off from its card, the detector stays, its record says so.
    ASSERT_TRUE(f.scroll_at_text("Wheelspin", 200));  // the card's switch into view
    for (const kui::TextPrimitive* line : f.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Enabled") {
            EXPECT_EQ(line->line.runs().front().color, orsolt::ui::design::design_color("support"))
                << "the switch's label is drawn in the support colour";
        }
    ASSERT_TRUE(f.click_text("Enabled"));
    ASSERT_EQ(detectors().size(), 1U);
    EXPECT_FALSE(detectors()[0].enabled);

    // Its script opens in the scripts window's editor.
    ASSERT_TRUE(f.click_button("Edit script"));
    for (int i = 0; i < 500 && !edited_path(); ++i) {
        f.test_app.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(edited_path(), "wheelspin.luau");

    ASSERT_TRUE(f.click_button("Remove detector"));
    EXPECT_TRUE(detectors().empty());
    EXPECT_TRUE(f.shown("Add a library script to generate events for this page."));
}

// A detector card's controls are named by the card's place: each card's are its own, and a
// detector replaced at the same place (another script makes another detector) keeps the
// controls a person or a screen reader was on.
TEST(SettingsWindow, ADetectorCardsControlsAreNamedByTheCardsPlace) {
    SettingsWindowFixture f(true);
    const EventLibrary library(f, {{"wheelspin.luau",
                                    "return { kind = \"events\", name = \"Wheelspin\", on_sample = "
                                    "function(state, sample, emit) end }"}});
    const kui::EntityId page_id = f.add_page("Traction");
    const auto page = telemetry_page(f, page_id);
    const auto set_detectors = [&](std::size_t count) {
        f.app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.events.detectors.clear();
            for (std::size_t i = 0; i < count; ++i) {
                application::records::script_settings::SavedDetector detector;
                detector.script_name = "wheelspin.luau";
                detector.enabled = true;
                p.events.detectors.push_back(detector);
            }
            cx.notify();
        });
        f.settle();
    };
    // The keys of the controls announced under `label`, in drawing order.
    const auto keys = [&](kui::AccessRole role, std::string_view label) {
        f.test_app.draw(f.handle);
        std::vector<std::uint64_t> found;
        for (const auto& node : f.window().access_nodes())
            if (node.info.role == role && node.info.label.view() == label)
                found.push_back(node.key);
        return found;
    };
    set_detectors(2);
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    f.scroll_page_to_end();
    const auto removes = keys(kui::AccessRole::button, "Remove detector");
    const auto edits = keys(kui::AccessRole::button, "Edit script");
    ASSERT_EQ(removes.size(), 2U);
    ASSERT_EQ(edits.size(), 2U);
    EXPECT_NE(removes[0], removes[1]) << "each card's controls are its own";
    EXPECT_NE(edits[0], edits[1]);

    set_detectors(1);  // a new detector, of another id, at the first place
    f.scroll_page_to_end();
    const auto replaced = keys(kui::AccessRole::button, "Remove detector");
    ASSERT_EQ(replaced.size(), 1U);
    EXPECT_EQ(replaced[0], removes[0]);
    EXPECT_EQ(keys(kui::AccessRole::button, "Edit script"), std::vector{edits[0]});
}

// A closed dialog keeps the Page tab's controls until the next one opens; then the rule editor
// it held is taken apart one handle a step, as a long rule list would stall one frame, and the
// page keeps its rules.
TEST(SettingsWindow, TheRulesEditorOfAClosedDialogIsTakenApartWhenTheNextOneOpens) {
    SettingsWindowFixture f(true);
    const kui::EntityId page_id = f.add_page("Brakes");
    const auto page = telemetry_page(f, page_id);
    f.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>&) {
        p.events.marker_filter = {{.types = {"Lockup"}, .min_value = 2.5, .unit = "bar"},
                                  {.types = {"Slide"}, .text = "late"}};
    });
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    ASSERT_TRUE(f.shown("Lockup"));
    const SettingsViewRef first = settings_view_of(f.window(), f.app);
    ASSERT_TRUE(first && first->page_controls);
    const kui::Entity<FilterEditor> rules = first->page_controls->rules;
    ASSERT_EQ(rules.read(f.app).rules.size(), 2U);

    ASSERT_TRUE(close_settings_window(f.window(), f.app));
    f.settle();
    EXPECT_EQ(rules.read(f.app).rules.size(), 2U) << "a closed dialog keeps them";
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    EXPECT_TRUE(rules.read(f.app).rules.empty()) << "the old editor was taken apart";
    EXPECT_TRUE(first->page_controls_cache.empty());
    EXPECT_EQ(page.read(f.app).events.marker_filter.size(), 2U) << "the page keeps its rules";
    EXPECT_TRUE(f.shown("Lockup")) << "the new dialog has controls of its own";
}

// A rescan gives a detector's card its choices again; the card lets go of the library it showed
// off the UI thread, as the last holder of a large library may free it.
TEST(SettingsWindow, ADetectorsCardLetsGoOfTheLibraryItShowedOffTheUiThread) {
    SettingsWindowFixture f(true);
    const EventLibrary::Scripts scripts = {
        {"wheelspin.luau",
         "return { kind = \"events\", name = \"Wheelspin\", on_sample = "
         "function(state, sample, emit) end }"}};
    const EventLibrary library(f, scripts);
    const kui::EntityId page_id = f.add_page("Traction");
    const auto page = telemetry_page(f, page_id);
    f.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        application::records::script_settings::SavedDetector detector;
        detector.script_name = "wheelspin.luau";
        detector.enabled = true;
        p.events.detectors.push_back(detector);
        cx.notify();
    });
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    f.scroll_page_to_end();
    ASSERT_TRUE(f.shown("Wheelspin"));

    auto freed_on = std::make_shared<std::atomic<std::thread::id>>();
    library.publish(f, scripts, [freed_on] { freed_on->store(std::this_thread::get_id()); });
    f.settle();  // the card shows the new snapshot
    library.publish(f, scripts);
    f.settle();  // and lets go of it for the next
    for (int i = 0; i < 2000 && freed_on->load() == std::thread::id(); ++i) {
        f.test_app.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(freed_on->load(), std::thread::id()) << "the old snapshot was freed";
    EXPECT_NE(freed_on->load(), std::this_thread::get_id()) << "not on the UI thread";
    EXPECT_TRUE(f.shown("Wheelspin"));
}

// A detector's card says what its script does and edits its arguments; an edit reaches the
// page's events state, so the page prepares its events again. A detector whose script the
// library lacks says so and offers no arguments.
TEST(SettingsWindow, ADetectorsCardDescribesItsScriptAndBindsItsArguments) {
    SettingsWindowFixture f(true);
    const EventLibrary library(f, {{"lockup.luau", R"luau(
return { kind = "events", name = "Lockups", description = "Marks every wheel lockup",
    inputs = {
        { name = "threshold", kind = "number", default = 5 },
        { name = "wheel", kind = "channel" },
    },
    on_sample = function(state, sample, emit) end })luau"}});
    const kui::EntityId page_id = f.add_page("Brakes");
    const auto page = telemetry_page(f, page_id);
    f.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        application::records::script_settings::SavedDetector missing;
        missing.script_name = "gone.luau";
        missing.enabled = true;
        p.events.detectors.push_back(missing);
        // The state the page makes when it is first drawn, which its events come from.
        p.events_state = create_page_events(cx.app());
        cx.notify();
    });
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    EXPECT_TRUE(f.shown("Script \"gone.luau\" is missing from the library."));
    EXPECT_TRUE(f.shown("gone.luau")) << "the choice lists the missing script by its name";

    ASSERT_TRUE(f.click_text("gone.luau"));
    ASSERT_TRUE(f.click_text("Lockups"));
    const auto detectors = [&] { return page.read(f.app).events.detectors; };
    ASSERT_EQ(detectors().size(), 1U);
    ASSERT_EQ(detectors()[0].script_name, "lockup.luau");
    for (int i = 0; i < 200 && !f.shown("threshold"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(f.shown("Marks every wheel lockup"));
    EXPECT_TRUE(f.shown("threshold"));
    EXPECT_TRUE(f.shown("Choose a channel")) << "the unbound channel input";
    EXPECT_FALSE(f.shown("Script \"gone.luau\" is missing from the library."));

    ASSERT_TRUE(page.read(f.app).events_state);
    const auto events = *page.read(f.app).events_state;
    const std::uint64_t generation = events.read(f.app).generation;
    ASSERT_TRUE(f.scroll_at_text("Event detectors", 400));
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_detector_card.png"));
    ASSERT_TRUE(f.click_text("5"));
    f.key("secondary-a");
    f.type("7");
    const auto arguments = detectors()[0].arguments;
    const auto threshold = arguments.find("threshold");
    ASSERT_NE(threshold, arguments.end());
    ASSERT_TRUE(threshold->second.number());
    EXPECT_EQ(*threshold->second.number(), 7.0);
    EXPECT_GT(events.read(f.app).generation, generation) << "the page prepares its events again";
    const auto& prepared = events.read(f.app).configuration->detectors;
    ASSERT_EQ(prepared.size(), 1U);
    EXPECT_EQ(prepared[0].arguments, arguments);

    // Its runs' errors follow, each once, whatever outing they came from; another detector's
    // never show.
    const application::Uuid id = detectors()[0].id;
    f.app.update(events, [&](PageEvents& state, kui::Context<PageEvents>& cx) {
        (*state.results)[{.outing = 1, .detector = id}].error = "no grip";
        (*state.results)[{.outing = 2, .detector = id}].error = "no grip";
        (*state.results)[{.outing = 1, .detector = application::Uuid::random_v4()}].error = "other";
        cx.notify();
    });
    f.settle();
    const auto texts = f.drawn_texts();
    EXPECT_EQ(std::ranges::count(texts, std::string("no grip")), 1);
    EXPECT_EQ(std::ranges::count(texts, std::string("other")), 0);

    // A rescan that loses the script keeps the card, its choice and its arguments' editor: the
    // detector's own copy still names and describes it.
    f.app.update(
        f.app.global<MathChannelRegistryEntity>().entity,
        [](MathChannelRegistry& held, kui::Context<MathChannelRegistry>& cx) {
            held.scripts =
                std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>();
            cx.notify();
        });
    f.settle();
    EXPECT_TRUE(f.shown("Lockups"));
    EXPECT_FALSE(f.shown("Choose event script"));
    EXPECT_TRUE(f.shown("threshold"));
    EXPECT_FALSE(f.shown("Script \"lockup.luau\" is missing from the library."));
}

std::string events_script(std::string_view name) {
    return "return { kind = \"events\", name = \"" + std::string(name) +
           "\", on_sample = function(state, sample, emit) end }";
}

// A rescan of the library while a detector's script list is open renews that very list: it stays
// open with the focus in its search, the typed search runs over the new scripts, and a script
// picked from it is taken from the new library.
TEST(SettingsWindow, ARescanRenewsAnOpenScriptListWithItsSearch) {
    SettingsWindowFixture f(true);
    const EventLibrary library(
        f, {{"lockup.luau", events_script("Lockups")}, {"slide.luau", events_script("Slides")}});
    const kui::EntityId page_id = f.add_page("Brakes");
    const auto page = telemetry_page(f, page_id);
    f.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        application::records::script_settings::SavedDetector detector;
        detector.script_name = "lockup.luau";
        detector.enabled = true;
        p.events.detectors.push_back(detector);
        cx.notify();
    });
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    ASSERT_TRUE(f.click_text("Lockups"));
    ASSERT_TRUE(f.shown("Search event scripts"));
    f.type("sli");
    EXPECT_TRUE(f.shown("sli"));
    EXPECT_TRUE(f.shown("Slides"));

    library.publish(f, {{"lockup.luau", events_script("Lockups")},
                        {"slide.luau", events_script("Slides")},
                        {"slip.luau", events_script("Slip angle")}});
    f.settle();
    EXPECT_TRUE(f.shown("sli")) << "the list stays open with its search";
    EXPECT_TRUE(f.shown("Slides"));
    EXPECT_TRUE(f.shown("Slip angle")) << "the search runs over the new scripts";
    f.type("p");  // still typed into the search
    EXPECT_TRUE(f.shown("Slip angle"));
    EXPECT_FALSE(f.shown("Slides"));
    ASSERT_TRUE(f.key("enter"));
    f.settle();
    const auto detectors = page.read(f.app).events.detectors;
    ASSERT_EQ(detectors.size(), 1U);
    EXPECT_EQ(detectors[0].script_name, "slip.luau");
    ASSERT_TRUE(detectors[0].script) << "resolved in the new library";
    EXPECT_EQ(detectors[0].script->file_name_text(), "slip.luau");
}

// The page's marker rules are edited in place: a bound switched off leaves the page's rule at
// once.
TEST(SettingsWindow, APagesMarkerRulesAreEditedInItsSettings) {
    SettingsWindowFixture f(true);
    const kui::EntityId page_id = f.add_page("Brakes");
    kui::Entity<TelemetryPage> page = [&] {
        const auto root = *root::root_of_window(f.window(), f.app);
        for (const root::PageEntry& entry : root.read(f.app).pages())
            if (entry.view.entity_id() == page_id)
                return *entry.view.downcast<TelemetryPage>();
        return *root.read(f.app).pages().front().view.downcast<TelemetryPage>();
    }();
    f.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.events.marker_filter.push_back({.types = {"Lockup"}, .min_value = 2.5, .unit = "bar"});
        cx.notify();
    });
    // The page is shown, so that it has made its events state.
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        auto root = *root::root_of_window(w, a);
        a.update(root, [&](root::Root& view, kui::Context<root::Root>& cx) {
            for (const root::PageEntry& entry : view.pages())
                if (entry.view.entity_id() == page_id)
                    view.select_page(entry.sequence, w, cx);
        });
    });
    f.settle();
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    EXPECT_TRUE(f.shown("Match any filter"));
    const std::optional<kui::Entity<PageEvents>> events = page.read(f.app).events_state;
    ASSERT_TRUE(events);
    // Another holder of the page's event configuration, as a running preparation holds it.
    const PageEventConfigHandle held = events->read(f.app).configuration;
    ASSERT_EQ(held->marker_filter.size(), 1U);
    // The page's own switches (sectors bar, timeline events) come first; the next one is the
    // rule's Min, in the last section.
    f.scroll_page_to_end();
    std::vector<kui::Window::AccessNode> switches;
    for (const auto& node : f.window().access_nodes())
        if (node.info.role == kui::AccessRole::switch_button)
            switches.push_back(node);
    ASSERT_GE(switches.size(), 3U);
    const kui::Point at = switches[2].bounds.center();
    f.test_app.simulate_mouse_down(f.handle, at);
    f.test_app.simulate_mouse_up(f.handle, at);
    f.settle();
    ASSERT_EQ(page.read(f.app).events.marker_filter.size(), 1U);
    EXPECT_FALSE(page.read(f.app).events.marker_filter[0].min_value);
    EXPECT_EQ(page.read(f.app).events.marker_filter[0].unit, "bar");
    EXPECT_EQ(page.read(f.app).events.marker_filter[0].types, std::vector<std::string>{"Lockup"});
    EXPECT_EQ(f.dialog_count(), 1U);
    const PageEventConfigHandle stored = events->read(f.app).configuration;
    ASSERT_EQ(stored->marker_filter.size(), 1U);
    EXPECT_FALSE(stored->marker_filter[0].min_value) << "the events state holds the edit";
    EXPECT_EQ(held->marker_filter[0].min_value, 2.5) << "the other holder's copy is unchanged";

    // Rules set once the page is gone still reach the page's events state, and nothing else.
    set_page_filter_rules(events, kui::WeakEntity<TelemetryPage>{}, {}, f.app);
    EXPECT_TRUE(events->read(f.app).configuration->marker_filter.empty());
    EXPECT_EQ(page.read(f.app).events.marker_filter.size(), 1U);
}

// The Page section's controls stay with the dialog per workspace page: coming back to a page
// finds its controls as they were left, and another page gets its own.
TEST(SettingsWindow, APagesControlsAreKeptWhileAnotherPageIsShown) {
    SettingsWindowFixture f(true);
    const kui::EntityId first = f.add_page("Brakes");
    const kui::EntityId second = f.add_page("Tyres");
    open_settings_window(SettingsTab::page, f.window(), f.app, first);
    f.settle();
    const SettingsViewRef view = settings_view_of(f.window(), f.app);
    ASSERT_TRUE(view && view->page_controls);
    const SharedPageEventsEntry controls = view->page_controls;
    EXPECT_EQ(controls->page.id(), first);

    ASSERT_TRUE(f.click_text("General"));
    EXPECT_EQ(view->page_controls, controls) << "the dialog still configures the same page";
    show_settings_workspace_page(*view, second, f.window(), f.app);
    f.settle();
    ASSERT_TRUE(view->page_controls);
    EXPECT_NE(view->page_controls, controls);
    EXPECT_EQ(view->page_controls->page.id(), second);
    show_settings_workspace_page(*view, first, f.window(), f.app);
    f.settle();
    EXPECT_EQ(view->page_controls, controls) << "the first page's controls came back";
}

// A page taller than the dialog scrolls inside it, with the scrollbar over the content's right
// edge: dragging its thumb moves the page, and the last section can be brought into view. In a
// short window the dialog ends above the window's foot and its content scrolls instead.
TEST(SettingsWindow, APageTallerThanTheDialogScrollsToItsLastRowWithAScrollbar) {
    for (const float height : {900.F, 500.F}) {
        SCOPED_TRACE(height);
        SettingsWindowFixture f(true);
        f.window().resize({1400, height});
        const kui::EntityId page_id = f.add_page("Brakes");
        open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
        f.settle();
        f.test_app.draw(f.handle);
        const SettingsViewRef view = settings_view_of(f.window(), f.app);
        ASSERT_TRUE(view);
        const kui::ScrollHandle& scroll = view->page_scroll;
        ASSERT_GT(scroll.max_offset().height, 0.0F) << "the page runs on below the dialog's foot";
        const auto& nodes = f.window().access_nodes();
        const auto dialog = std::ranges::find_if(
            nodes, [](const auto& node) { return node.info.role == kui::AccessRole::dialog; });
        ASSERT_NE(dialog, nodes.end());
        const kui::Bounds page = scroll.bounds();
        EXPECT_LE(dialog->bounds.bottom(), height) << "the dialog ends inside the window";
        EXPECT_LE(page.bottom(), dialog->bounds.bottom() + 0.5F);

        const kui::Point grab{page.right() - 6.0F, page.top() + 20.0F};
        f.test_app.simulate_mouse_move(f.handle, grab);
        f.test_app.draw(f.handle);
        f.test_app.simulate_mouse_down(f.handle, grab);
        f.test_app.advance_clock(std::chrono::milliseconds(20));  // past the drag's update interval
        f.test_app.simulate_mouse_move(f.handle, {grab.x, grab.y + 40.0F});
        f.test_app.simulate_mouse_up(f.handle, {grab.x, grab.y + 40.0F});
        f.test_app.draw(f.handle);
        EXPECT_LT(scroll.offset().y, -40.0F) << "the page moves further than the thumb";

        f.scroll_page_to_end();
        const auto texts = f.window().scene().all<kui::TextPrimitive>();
        const auto last = std::ranges::find_if(
            texts, [](const kui::TextPrimitive* t) { return t->line.text() == "Event detectors"; });
        ASSERT_NE(last, texts.end());
        EXPECT_GE((*last)->origin.y, page.top());
        EXPECT_LE((*last)->origin.y + (*last)->line_height, std::min(page.bottom(), height))
            << "the last section is in view";
    }
}

// A panel's actions stand in its section's header, beside the caption, above the panel itself.
TEST(SettingsWindow, AddingADetectorIsAnActionOfTheDetectorsSectionHeader) {
    SettingsWindowFixture f(true);
    const kui::EntityId page_id = f.add_page("Brakes");
    open_settings_window(SettingsTab::page, f.window(), f.app, page_id);
    f.settle();
    const auto* add = f.button("Add detector");
    ASSERT_NE(add, nullptr);
    std::vector<const kui::TextPrimitive*> captions;
    for (const kui::TextPrimitive* text : f.window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Event detectors")
            captions.push_back(text);
    ASSERT_FALSE(captions.empty());
    const kui::TextPrimitive* caption = captions.front();  // the section's, above its panel
    EXPECT_LT(add->bounds.top(), caption->origin.y + caption->line_height);
    EXPECT_GT(add->bounds.bottom(), caption->origin.y) << "on the caption's line";
    EXPECT_GT(add->bounds.left(), caption->origin.x) << "at its right";
}

// A key cap is its key's name padded by a compact tile on every side, inside its border.
TEST(ShortcutEditor, AKeyCapPadsItsKeyNameByACompactTileOnEverySide) {
    SettingsWindowFixture f;
    f.open();
    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    namespace design = orsolt::ui::design;
    const float rem = f.window().rem_size();
    const float inset =
        (design::design_geometry("border") + design::design_geometry("compact_tile")) * rem;
    const float radius = design::design_geometry("chip_radius") * rem;
    const auto is_cap = [&](const kui::QuadPrimitive& quad) {
        return quad.background == design::design_color("selected") &&
               quad.border_color == design::design_color("transparent") &&
               std::abs(quad.radii.top_left - radius) < 0.01F;
    };
    const auto texts = f.window().scene().all<kui::TextPrimitive>();
    std::size_t caps = 0;
    for (const kui::QuadPrimitive* quad : f.window().scene().all<kui::QuadPrimitive>()) {
        if (!is_cap(*quad))
            continue;
        for (const kui::TextPrimitive* text : texts) {
            if (!quad->bounds.contains(text->origin))
                continue;
            ++caps;
            const std::string name = text->line.text();
            EXPECT_NEAR(text->origin.x - quad->bounds.left(), inset, 0.5F) << name;
            EXPECT_NEAR(text->origin.y - quad->bounds.top(), inset, 0.5F) << name;
            EXPECT_NEAR(quad->bounds.right() - (text->origin.x + text->line.width()), inset, 0.5F)
                << name;
            EXPECT_NEAR(quad->bounds.bottom() - (text->origin.y + text->line_height), inset, 0.5F)
                << name;
        }
    }
    EXPECT_GT(caps, 0U) << "the shortcuts show their keys";
}

// Every stored change of the overrides is a new settings revision, so that the assistant sees the
// new shortcut table as the latest and a change prepared before it is refused.
TEST(ShortcutEditor, RecordsAKeystrokeRefusesOthersAndResetsToTheDefault) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    const auto revisions = [&, start = f.app.global<AppSettingsRevision>().counter->load()] {
        return f.app.global<AppSettingsRevision>().counter->load() - start;
    };
    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    start_shortcut_recording(*view, ShortcutId::GeneralUndo, f.window());
    f.settle();
    EXPECT_TRUE(f.shown("Press keys"));
    f.key("tab");
    EXPECT_TRUE(f.shown("Moves the keyboard focus"));
    EXPECT_TRUE(std::holds_alternative<shortcut_editor::Recording>(view->editor));
    f.key("ctrl-shift-u");
    EXPECT_TRUE(std::holds_alternative<shortcut_editor::Idle>(view->editor));
    EXPECT_EQ(undo_override(), "ctrl-shift-u");
    EXPECT_TRUE(f.shown("Reset"));
    EXPECT_EQ(revisions(), 1u);

    ASSERT_TRUE(f.click_text("Reset"));
    EXPECT_EQ(undo_override(), std::nullopt);
    EXPECT_FALSE(f.shown("Reset"));
    EXPECT_EQ(revisions(), 2u);

    start_shortcut_recording(*view, ShortcutId::GeneralUndo, f.window());
    f.settle();
    f.key("escape");
    EXPECT_TRUE(std::holds_alternative<shortcut_editor::Idle>(view->editor));
    EXPECT_EQ(f.dialog_count(), 1u) << "Escape while recording only stops the recording";
    EXPECT_EQ(undo_override(), std::nullopt);
    EXPECT_EQ(revisions(), 2u) << "nothing stored";

    start_shortcut_recording(*view, ShortcutId::GeneralUndo, f.window());
    f.settle();
    f.key("backspace");
    EXPECT_EQ(undo_override(), "unbound");
    ASSERT_TRUE(f.click_text("Restore defaults"));
    EXPECT_EQ(undo_override(), std::nullopt);
    EXPECT_EQ(revisions(), 4u);
}

TEST(ShortcutEditor, AKeystrokeOfAnotherShortcutAsksBeforeTakingIt) {
    SettingsWindowFixture f;
    const SettingsViewRef view = f.open();
    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    start_shortcut_recording(*view, ShortcutId::GeneralUndo, f.window());
    f.settle();
    f.key("ctrl-o");
    ASSERT_TRUE(std::holds_alternative<shortcut_editor::Conflict>(view->editor));
    EXPECT_TRUE(f.shown("Used by Load data"));
    EXPECT_EQ(undo_override(), std::nullopt) << "nothing changes before Replace";
    ASSERT_TRUE(f.click_text("Replace"));
    EXPECT_EQ(undo_override(), "ctrl-o");
    const auto overrides = current_shortcut_overrides();
    ASSERT_TRUE(overrides.other.contains("general.load_data"));
    EXPECT_EQ(overrides.other.at("general.load_data"), std::nullopt) << "Load data gave it up";
}

// Pictures of the General and shortcuts pages and of a search to look at.
TEST(SettingsWindow, DrawsItsPagesAndResults) {
    SettingsWindowFixture f;
    f.open();
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_general.png"));
    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_shortcuts.png"));
    ASSERT_TRUE(f.click_text("AI assistants"));
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_assistants.png"));
    ASSERT_TRUE(f.click_text("Keyboard shortcuts"));
    f.type("ctrl z");
    EXPECT_TRUE(f.shown("Undo"));
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_search.png"));
}

}  // namespace
}  // namespace kelvanor::desk
