// The stint widget's settings panel on a real (offscreen) window: one tab per axis whose
// actions follow the widget's axis count, a tab's remove tile takes its own axis and leaves the
// axis shown in view, and two panels open at once keep their own selects.

#include "kelvanor-desk/widgets/stint/stint_settings_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "orsolt-ui/design/token_lookups.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "support/tab_list_probe.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk::widgets {
namespace {

namespace wr = application::records::widgets;

wr::PersistedStintWidget stint_with_axes(std::size_t axes) {
    wr::PersistedStintWidget stint;
    stint.name = "Stint";
    for (std::size_t i = 0; i < axes; ++i) {
        wr::PersistedStintAxis axis;
        axis.axis.name = std::string(1, static_cast<char>('A' + i));
        axis.channels.emplace_back();
        stint.axes.push_back(axis);
    }
    return stint;
}

struct Host {
    std::vector<kui::Entity<StintSettingsView>> panels;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        auto column = kui::div();
        column.flex().flex_col().size_full();
        for (const auto& panel : panels)
            column.child(kui::div().w(kui::px(600)).child(kui::to_any_view(panel)));
        return kui::into_any(std::move(column));
    }
};

struct PanelsWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    std::vector<kui::Entity<StintView>> stints;
    std::optional<kui::Entity<Host>> host;
    kui::WindowHandle handle;

    explicit PanelsWindow(std::vector<std::size_t> axis_counts) {
        ::kelvanor::desk::testing::install_plot_state(app);
        for (std::size_t axes : axis_counts)
            stints.push_back(StintView::create(app, stint_with_axes(axes)));
        kui::WindowOptions options;
        options.size = {700, 2400};
        handle = *app.open_window(options, [&](kui::Window& window, kui::App& a) {
            Host shown;
            for (const auto& stint : stints)
                shown.panels.push_back(StintSettingsView::create(stint, window, a));
            host = a.new_entity_with(std::move(shown));
            return kui::to_any_view(*host);
        });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    std::vector<kui::Window::AccessNode> buttons(std::string_view label) {
        std::vector<kui::Window::AccessNode> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node);
        return found;
    }
    std::vector<kui::Window::AccessNode> tabs() {
        return ::kelvanor::desk::testing::tabs_left_to_right(window());
    }
    // A point on the tab's left padding, clear of its remove tile.
    static kui::Point on_tab(const kui::Window::AccessNode& tab) {
        return {tab.bounds.left() + 6, tab.bounds.center().y};
    }
    std::string shown_tab() { return ::kelvanor::desk::testing::selected_tab_label(window()); }
    // The close tile drawn on a tab, once the pointer rests on the tab.
    std::optional<kui::Point> remove_tile(const kui::Window::AccessNode& tab) {
        test_app.simulate_mouse_move(handle, tab.bounds.center());
        settle();
        return ::kelvanor::desk::testing::remove_tile_on(window(), tab);
    }
    void click(kui::Point at) {
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    std::vector<kui::Point> texts(std::string_view text) {
        std::vector<kui::Point> found;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                found.push_back({line->origin.x + 4, line->origin.y + line->line_height / 2});
        std::ranges::sort(found, {}, [](const kui::Point& p) { return p.y; });
        return found;
    }
    // The control drawn in the row of `label` with the role `role`.
    std::optional<kui::Bounds> beside(std::string_view label, kui::AccessRole role) {
        std::optional<kui::Bounds> found;
        const auto at = texts(label);
        for (const auto& node : window().access_nodes())
            if (!at.empty() && node.info.role == role &&
                std::abs(node.bounds.center().y - at[0].y) < 16.0F)
                found = node.bounds;
        return found;
    }
    // Types `keys` into the text input of the row of `label`.
    void type(std::string_view label, std::initializer_list<const char*> keys) {
        const auto input = beside(label, kui::AccessRole::text_input);
        ASSERT_TRUE(input) << label;
        click(input->center());
        for (const char* key : keys)
            test_app.simulate_keystroke(handle, key);
        settle();
    }
    const StintSettingsView& panel(std::size_t i) { return host->read(app).panels.at(i).read(app); }
    void edit_widget(std::size_t i, EditedStint (*edit)(const StintSaved&)) {
        app.update(stints.at(i), [&](StintView& view, kui::Context<StintView>& cx) {
            const EditedStint edited = edit(view.saved());
            ASSERT_TRUE(edited.has_value());
            ASSERT_TRUE(view.apply_edit(*edited, false, cx.app()));
            cx.notify();
        });
        settle();
    }
};

TEST(StintSettingsView, TheAxisTabsAndTheirActionsFollowTheWidgetsAxisCount) {
    struct Case {
        std::size_t axes;
        bool remove_shown;
        bool add_disabled;  // at the most axes a stint has
    };
    for (const Case c : {Case{1, false, false}, Case{2, true, false}, Case{4, true, true}}) {
        SCOPED_TRACE(c.axes);
        PanelsWindow w({c.axes});
        const auto tabs = w.tabs();
        ASSERT_EQ(tabs.size(), c.axes) << "one tab per axis";
        EXPECT_EQ(tabs.at(0).info.label.view(), "A");
        EXPECT_EQ(w.shown_tab(), "A") << "a new panel starts on the first axis";
        EXPECT_EQ(w.remove_tile(tabs.at(0)).has_value(), c.remove_shown);
        const auto add = w.buttons("Add axis");
        ASSERT_EQ(add.size(), 1U) << "Add axis is always shown";
        w.click(add[0].bounds.center());
        EXPECT_EQ(w.stints[0].read(w.app).saved().axes.size(),
                  c.add_disabled ? c.axes : c.axes + 1);
    }
}

// A stint without axes still draws the tab group, with no tab and "Add axis" alone.
TEST(StintSettingsView, AStintWithoutAxesOffersAddAxis) {
    PanelsWindow w({0});
    EXPECT_TRUE(w.tabs().empty());
    const auto add = w.buttons("Add axis");
    ASSERT_EQ(add.size(), 1U);
    w.click(add[0].bounds.center());
    ASSERT_EQ(w.stints[0].read(w.app).saved().axes.size(), 1U);
    ASSERT_EQ(w.tabs().size(), 1U);
    EXPECT_EQ(w.shown_tab(), "Axis 1") << "the new axis, unnamed, is selected as the only one";
}

// The selected tab is the index the user chose, limited to the last axis: adding or removing an
// axis does not move it.
TEST(StintSettingsView, AddingOrRemovingAnAxisKeepsTheSelectedIndex) {
    PanelsWindow w({3});
    w.click(PanelsWindow::on_tab(w.tabs().at(1)));
    ASSERT_EQ(w.shown_tab(), "B");
    w.click(w.buttons("Add axis").at(0).bounds.center());
    ASSERT_EQ(w.tabs().size(), 4U);
    EXPECT_EQ(w.shown_tab(), "B") << "the new axis is not selected";
    const auto tile = w.remove_tile(w.tabs().at(0));
    ASSERT_TRUE(tile);
    w.click(*tile);
    ASSERT_EQ(w.tabs().size(), 3U);
    EXPECT_EQ(w.shown_tab(), "C") << "the second tab stays selected";
}

// A tab's remove tile takes that tab's axis, not the one shown, and the axis shown stays shown.
TEST(StintSettingsView, ARemoveTileTakesItsOwnAxisAndKeepsTheShownOne) {
    PanelsWindow w({3});
    w.click(PanelsWindow::on_tab(w.tabs().at(2)));
    ASSERT_EQ(w.shown_tab(), "C");
    const auto tile = w.remove_tile(w.tabs().at(0));
    ASSERT_TRUE(tile) << "a hovered tab shows its tile";
    w.click(*tile);
    const StintSaved& saved = w.stints[0].read(w.app).saved();
    ASSERT_EQ(saved.axes.size(), 2U);
    EXPECT_EQ(saved.axes[0].axis.name, "B");
    EXPECT_EQ(saved.axes[1].axis.name, "C");
    EXPECT_EQ(w.shown_tab(), "C");
}

// Each channel's row holds, without labels, its channel select, its display unit select and, last,
// its remove button at the row's right end; the button removes that channel.
TEST(StintSettingsView, AChannelRowHoldsItsSelectsAndEndsInItsRemoveButton) {
    PanelsWindow w({1});
    w.edit_widget(0, [](const StintSaved& s) -> EditedStint {
        StintSaved two = s;
        two.axes[0].channels.emplace_back();
        return two;
    });
    EXPECT_TRUE(w.texts("Channel").empty());
    EXPECT_TRUE(w.texts("Display unit").empty());
    const auto remove = w.buttons("Remove channel");
    const auto channels = w.texts("Select a channel");
    const auto units = w.texts("Use global");
    ASSERT_EQ(remove.size(), 2U);
    ASSERT_EQ(channels.size(), 2U);
    ASSERT_EQ(units.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LT(channels[i].x, 60.0F) << "the channel opens the row";
        EXPECT_GT(units[i].x, channels[i].x + 100.0F);
        EXPECT_LT(units[i].x, remove[i].bounds.left());
        EXPECT_GT(remove[i].bounds.origin.x, 500.0F) << "the button closes the 600 wide row";
        for (const kui::Point at : {channels[i], units[i]})
            EXPECT_NEAR(at.y, remove[i].bounds.center().y, 12.0F) << "on the button's line";
    }
    w.click(remove[1].bounds.center());
    EXPECT_EQ(w.stints[0].read(w.app).saved().axes[0].channels.size(), 1U);
}

// The axis fields follow the widget's axis when it changes elsewhere (the assistant, an undo),
// and an edit in the panel changes only its own field: a change the axis took elsewhere since
// the panel was drawn stays.
TEST(StintSettingsView, TheAxisFieldsFollowTheWidgetAndEditOnlyTheirOwnField) {
    PanelsWindow w({1});
    const auto rename = [](const char* name) {
        return [name](StintView& view, kui::Context<StintView>& cx) {
            StintSaved renamed = view.saved();
            renamed.axes[0].axis.name = name;
            ASSERT_TRUE(view.apply_edit(renamed, false, cx.app()));
            cx.notify();
        };
    };
    const auto in_field = [&](std::string_view text) {
        const auto found = w.texts(text);
        return std::any_of(found.begin(), found.end(),
                           [](const kui::Point& at) { return at.x > 300.0F; });
    };
    ASSERT_TRUE(in_field("A"));
    w.app.update(w.stints[0], rename("Renamed"));
    w.settle();
    EXPECT_TRUE(in_field("Renamed")) << "the name field shows the widget's axis name";

    // Renamed again, then the logarithmic switch clicked before the panel drew the new name.
    const auto label = w.texts("Logarithmic");
    ASSERT_EQ(label.size(), 1U);
    std::optional<kui::Point> toggle;
    for (const auto& node : w.window().access_nodes())
        if ((node.info.role == kui::AccessRole::checkbox ||
             node.info.role == kui::AccessRole::switch_button) &&
            std::abs(node.bounds.center().y - label[0].y) < 16.0F)
            toggle = node.bounds.center();
    ASSERT_TRUE(toggle);
    w.app.update(w.stints[0], rename("Again"));
    w.click(*toggle);
    const auto& axis = w.stints[0].read(w.app).saved().axes[0].axis;
    EXPECT_TRUE(axis.logarithmic);
    EXPECT_EQ(axis.name, "Again") << "the click changed the scale only";
}

TEST(StintSettingsView, AfterAxesRemovedElsewhereRemoveTakesTheTabShown) {
    PanelsWindow w({4});
    w.app.update(w.host->read(w.app).panels[0],
                 [](StintSettingsView& v, auto& cx) { v.select_axis(3, cx); });
    w.settle();
    // Two axes go through the widget itself, not through the panel.
    w.edit_widget(0, [](const StintSaved& s) { return with_stint_axis_removed(s, 3); });
    w.edit_widget(0, [](const StintSaved& s) { return with_stint_axis_removed(s, 2); });
    // The panel shows the last remaining tab, and its tile removes that one.
    ASSERT_EQ(w.shown_tab(), "B");
    const auto tile = w.remove_tile(w.tabs().at(1));
    ASSERT_TRUE(tile);
    w.click(*tile);
    const StintSaved& saved = w.stints[0].read(w.app).saved();
    ASSERT_EQ(saved.axes.size(), 1U);
    EXPECT_EQ(saved.axes[0].axis.name, "A") << "the second axis went, the first stayed";
}

// The stint's inputs mark a text that cannot stand with the danger border, and its on-off axis
// rows are check boxes.
TEST(StintSettingsView, TextsThatCannotStandTakeTheDangerBorderAndTheScaleRowsAreCheckBoxes) {
    PanelsWindow w({1});
    w.edit_widget(0, [](const StintSaved& s) -> EditedStint {
        StintSaved gridded = s;
        gridded.axes[0].axis.show_grid = application::records::plot::ShowAxisGrid::ShowGrid;
        return gridded;
    });
    const auto beside = [&](std::string_view label, kui::AccessRole role) {
        return w.beside(label, role);
    };
    EXPECT_TRUE(beside("Logarithmic", kui::AccessRole::checkbox));
    EXPECT_TRUE(beside("Grid values", kui::AccessRole::checkbox));
    EXPECT_FALSE(beside("Logarithmic", kui::AccessRole::switch_button));

    const auto type = [&](std::string_view label, std::initializer_list<const char*> keys) {
        w.type(label, keys);
    };
    const auto marked = [&] {
        const kui::Hsla danger = orsolt::ui::design::design_color("danger");
        std::size_t count = 0;
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
            count += quad->border_color == danger ? 1 : 0;
        return count;
    };
    ASSERT_EQ(marked(), 0U);
    type("Min", {"5"});
    type("Max", {"2"});
    EXPECT_EQ(marked(), 2U) << "Min not below Max marks both";
    const auto& axis = w.stints[0].read(w.app).saved().axes[0].axis;
    EXPECT_EQ(axis.min, 5.0);
    EXPECT_TRUE(axis.max_auto) << "the widget keeps its limits";
    type("Min", {"backspace", "x"});
    EXPECT_EQ(marked(), 1U) << "letters in Min mark Min only";
    type("Grid step", {"0"});
    EXPECT_EQ(marked(), 2U) << "a step that is not positive";
}

// Confirming the show the widget already has applies its settings again and announces them.
TEST(StintSettingsView, ConfirmingTheShowItHasAnnouncesTheSettingsAgain) {
    PanelsWindow w({1});
    ASSERT_EQ(w.stints[0].read(w.app).saved().show, wr::StintShow::trace);
    int announced = 0;
    w.app.update(w.stints[0], [&](StintView& v, kui::Context<StintView>&) {
        v.set_on_saved_change([&](const wr::PersistedStintWidget&, kui::App&) { ++announced; });
    });
    const auto field = w.texts("Trace");
    ASSERT_EQ(field.size(), 1U) << "the show select, showing its value";
    w.click(field[0]);
    const auto rows = w.texts("Trace");
    const auto row = std::ranges::find_if(
        rows, [&](const kui::Point& p) { return std::abs(p.y - field[0].y) > 1.0F; });
    ASSERT_NE(row, rows.end()) << "the menu's row of the same show";
    w.click(*row);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(w.stints[0].read(w.app).saved().show, wr::StintShow::trace);
}

// The per-lap value select offers every built-in aggregation, `current` too; choosing `current`
// is refused by the widget, whose lap value stays as it was.
TEST(StintSettingsView, TheLapValueSelectOffersCurrentAndTheWidgetDropsIt) {
    PanelsWindow w({1});
    w.edit_widget(0,
                  [](const StintSaved& s) { return with_stint_show(s, wr::StintShow::per_lap); });
    const auto shown = w.texts("Mean");
    ASSERT_EQ(shown.size(), 1U) << "the channel's lap value";
    w.click(shown[0]);
    const auto current = w.texts("Current");
    ASSERT_EQ(current.size(), 1U) << "offered among the built-ins";
    w.click(current[0]);
    const auto& value = w.stints[0].read(w.app).saved().axes[0].channels[0].value.value;
    ASSERT_TRUE(std::holds_alternative<wr::AggregationKind>(value));
    EXPECT_EQ(std::get<wr::AggregationKind>(value), wr::AggregationKind::mean);
}

// Removing a reference line starts the axis fields again from the widget's axis: a limit typed
// but refused shows the stored, automatic one again.
TEST(StintSettingsView, RemovingAReferenceLineStartsTheAxisFieldsAfresh) {
    PanelsWindow w({1});
    w.edit_widget(0, [](const StintSaved& s) -> EditedStint {
        StintSaved lined = s;
        for (double value : {1.0, 2.0})
            lined.axes[0].axis.reference_lines.push_back(
                {.value = value, .unit = std::nullopt, .label = "", .color_index = std::nullopt});
        return lined;
    });
    w.type("Min", {"x"});
    ASSERT_EQ(w.texts("x").size(), 1U) << "typed, not taken";
    ASSERT_TRUE(w.stints[0].read(w.app).saved().axes[0].axis.min_auto);
    w.click(w.buttons("Remove line").at(0).bounds.center());
    ASSERT_EQ(w.stints[0].read(w.app).saved().axes[0].axis.reference_lines.size(), 1U);
    EXPECT_TRUE(w.texts("x").empty());
}

// The widget's observers hear of every edit of the panel, also of one the widget refused.
TEST(StintSettingsView, AnEditTheWidgetRefusesStillSignalsAChangeOfTheWidget) {
    PanelsWindow w({1});
    int changes = 0;
    const auto counting = w.app.observe(w.stints[0], [&](const auto&, kui::App&) { ++changes; });
    w.type("Name", {"secondary-a", "x"});
    ASSERT_EQ(w.stints[0].read(w.app).saved().name, "x");
    const int taken = changes;
    ASSERT_GT(taken, 0);
    // A widget label holds at most 256 bytes.
    w.app.write_to_clipboard(kui::ClipboardItem{std::string(300, 'y')});
    w.type("Name", {"secondary-a", "secondary-v"});
    ASSERT_EQ(w.stints[0].read(w.app).saved().name, "x") << "the long name is refused";
    EXPECT_GT(changes, taken);
}

TEST(StintSettingsView, TwoPanelsOpenAtOnceKeepTheirOwnSelects) {
    PanelsWindow w({1, 1});
    // Open the first panel's "Show" select and choose "Per lap": only its widget changes.
    const auto shown = w.texts("Trace");
    ASSERT_EQ(shown.size(), 2U);
    w.click(shown[0]);
    const auto per_lap = w.texts("Per lap");
    ASSERT_EQ(per_lap.size(), 1U) << "only the first panel's select is open";
    w.click(per_lap[0]);
    EXPECT_EQ(w.stints[0].read(w.app).saved().show, wr::StintShow::per_lap);
    EXPECT_EQ(w.stints[1].read(w.app).saved().show, wr::StintShow::trace);
    EXPECT_TRUE(::kelvanor::desk::testing::save_screenshot(w.window(), w.app,
                                                           "stint_settings_two_panels.png"));
}

}  // namespace
}  // namespace kelvanor::desk::widgets
