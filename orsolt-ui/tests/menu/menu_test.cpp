// Menu rows, popup menu entry setters and the right-click context menu, in a window.

#include "menu/popup_menu_state.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/menu_item.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace orsolt::ui {
namespace {

struct Host {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> build;
    kui::AnyElement render(kui::Window& w, kui::Context<Host>& cx) { return build(w, cx); }
};

struct MenuWindow {
    kui::TestApp t;
    kui::App& app = t.app();
    kui::WindowHandle handle;
    void open(std::function<kui::AnyElement(kui::Window&, kui::App&)> build,
              kui::Size size = {300, 200}) {
        init(app);
        handle = t.open_window<Host>(
            size, [&](kui::Window&, kui::Context<Host>&) { return Host{std::move(build)}; });
        t.draw(handle);
    }
    kui::Window& window() { return t.window(handle); }
    kui::FrameImage frame() {
        t.draw(handle);
        return window().capture_frame(app);
    }
};

bool same_rgb(kui::Rgba a, kui::Hsla b) {
    kui::Rgba w = kui::to_rgba(b);
    return std::abs(a.r - w.r) < 0.02 && std::abs(a.g - w.g) < 0.02 && std::abs(a.b - w.b) < 0.02;
}

// Three rows 24 px apart from the top: the second selected, the third disabled.
kui::AnyElement three_rows(kui::Window& window, kui::App& app, int* clicks, bool third_selected) {
    auto column = kui::div();
    column.flex().flex_col().w(kui::px(200)).bg(design::design_color("floating"));
    for (std::uint64_t i = 0; i < 3; ++i) {
        MenuItemElement row = MenuItemElement::make(i, "menu:item-" + std::to_string(i));
        row.group = row.group_name;
        row.style.h(kui::px(24));
        row.selected = i == 1 || (i == 2 && third_selected);
        row.disabled = i == 2;
        row.on_click = [clicks](const kui::ClickEvent&, kui::Window&, kui::App&) { ++*clicks; };
        row.children.push_back(kui::into_any(kui::text("Row")));
        column.child(std::move(row).render(window, app));
    }
    return kui::into_any(std::move(column));
}

TEST(MenuItem, SelectedRowsLookHoveredAndDisabledRowsNeitherLookNorClick) {
    MenuWindow w;
    int clicks = 0;
    w.open([&](kui::Window& win, kui::App& a) { return three_rows(win, a, &clicks, true); });
    kui::Hsla hover = Theme::global(w.app).fills[theme_entry::hover].color;
    kui::Hsla floating = design::design_color("floating");
    kui::FrameImage f = w.frame();
    EXPECT_TRUE(same_rgb(f.pixel(190, 36), hover)) << "selected row";
    EXPECT_TRUE(same_rgb(f.pixel(190, 12), floating)) << "plain row";
    EXPECT_TRUE(same_rgb(f.pixel(190, 60), floating)) << "disabled row ignores selected";
    testing::save_screenshot(w.window(), w.app, "menu_rows.png");

    w.t.simulate_mouse_move(w.handle, {190, 12});
    f = w.frame();
    EXPECT_TRUE(same_rgb(f.pixel(190, 12), hover)) << "hovered row";
    w.t.simulate_mouse_down(w.handle, {190, 12});
    w.t.simulate_mouse_up(w.handle, {190, 12});
    EXPECT_EQ(clicks, 1);
    w.t.simulate_mouse_move(w.handle, {190, 60});
    f = w.frame();
    EXPECT_TRUE(same_rgb(f.pixel(190, 60), floating)) << "disabled row shows no hover";
    w.t.simulate_mouse_down(w.handle, {190, 60});
    w.t.simulate_mouse_up(w.handle, {190, 60});
    EXPECT_EQ(clicks, 1);
}

// A heading is a short line of muted text; a disabled command keeps a full row's height, so it
// still reads as an entry of the menu.
TEST(PopupMenuItems, AHeadingIsShorterThanADisabledEntry) {
    MenuWindow w;
    w.open([](kui::Window& win, kui::App& a) {
        return kui::into_any(PopupMenu()
                                 .label("Display")
                                 .item("Unavailable action", false, true)
                                 .item("Show lap times", true, false)
                                 .render(win, a));
    });
    std::vector<float> heights;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            heights.push_back(node.bounds.size.height);
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_LT(heights[0] + 4, heights[1]) << "heading against the disabled entry";
    EXPECT_EQ(heights[1], heights[2]) << "a disabled entry is as high as an enabled one";
    testing::save_screenshot(w.window(), w.app, "menu_heading.png");
}

// Where each row of a drawn menu puts its label and what follows it, relative to the row.
struct RowLayout {
    float label_left = 0;    // from the row's left edge
    float trailing_gap = 0;  // from the submenu arrow's right end to the row's right edge
    bool arrow_muted = false;
};

std::vector<RowLayout> row_layouts(kui::Window& window, const std::vector<std::string>& labels) {
    std::vector<kui::Bounds> rows;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            rows.push_back(node.bounds);
    std::vector<RowLayout> found(rows.size());
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const kui::Bounds& row = rows[i];
            const float middle = line->origin.y + line->line_height / 2;
            if (middle < row.top() || middle > row.bottom())
                continue;
            if (i < labels.size() && line->line.text() == labels[i])
                found[i].label_left = line->origin.x - row.left();
        }
    }
    for (const kui::SvgPrimitive* icon : window.scene().all<kui::SvgPrimitive>()) {
        if (icon->path.view() != "icons/figma-chevron-right.svg")
            continue;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const float middle = icon->bounds.origin.y + icon->bounds.size.height / 2;
            if (middle >= rows[i].top() && middle <= rows[i].bottom()) {
                found[i].trailing_gap = rows[i].right() - icon->bounds.right();
                found[i].arrow_muted = icon->color == design::design_color("muted");
            }
        }
    }
    return found;
}

// Each row reads from its left: the icon, then the label beside it, 12 px off in a command row
// and 4 px in a submenu row; the submenu arrow sits at the row's far end. A row without an icon
// keeps its room when other rows have one, so its label starts where theirs do.
TEST(PopupMenuItems, LabelsFollowTheirIconsAndTheArrowSitsAtTheRowsEnd) {
    MenuWindow w;
    w.open([](kui::Window& win, kui::App& a) {
        PopupMenu menu =
            PopupMenu()
                .item("Empty Page", false, false)
                .item("Import Page", false, false)
                .submenu("Preconfigured pages", [](PopupMenu sub, kui::Window&, kui::App&) {
                    return std::move(sub).item("Basic Telemetry", false, false);
                });
        menu.items()[0] =
            PopupMenuItem::icon_of(std::move(menu.items()[0]), Icon("icons/chart-line-plus.svg"));
        return kui::into_any(std::move(menu).render(win, a));
    });
    // The row's side padding is 8 px at 14 px per rem.
    const float rem = w.window().rem_size();
    const float padding = 8.F / 14 * rem;
    const float command_gap = 12.F / 14 * rem;
    const float submenu_gap = 4.F / 14 * rem;
    const float glyph = design::design_geometry("compact_glyph") * rem;
    std::vector<RowLayout> rows =
        row_layouts(w.window(), {"Empty Page", "Import Page", "Preconfigured pages"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[0].label_left, padding + glyph + command_gap, 0.5F) << "beside its icon";
    EXPECT_NEAR(rows[1].label_left, rows[0].label_left, 0.5F) << "a command without an icon";
    EXPECT_NEAR(rows[2].label_left, padding + glyph + submenu_gap, 0.5F) << "the submenu row";
    EXPECT_NEAR(rows[2].trailing_gap, padding, 0.5F) << "the arrow ends at the row's padding";
    EXPECT_TRUE(rows[2].arrow_muted) << "the submenu's chevron is drawn muted";
    testing::save_screenshot(w.window(), w.app, "menu_row_layout.png");

    MenuWindow plain;
    plain.open([](kui::Window& win, kui::App& a) {
        return kui::into_any(PopupMenu()
                                 .item("Basic Telemetry", false, false)
                                 .item("Lap Comparison", false, false)
                                 .render(win, a));
    });
    rows = row_layouts(plain.window(), {"Basic Telemetry", "Lap Comparison"});
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i].label_left, padding, 0.5F) << "without icons, row " << i;
}

// A menu is as wide as its longest row, between its minimum and maximum widths: a label longer
// than the minimum stays on one line beside its icon and the submenu's chevron.
TEST(PopupMenuItems, TheMenuWidensToItsLongestRow) {
    const std::string long_label = "Create Track Definition from the Fastest Lap";
    MenuWindow w;
    w.open(
        [&long_label](kui::Window& win, kui::App& a) {
            PopupMenu menu =
                PopupMenu()
                    .item("Export", false, false)
                    .submenu(kui::SharedString(long_label),
                             [](PopupMenu sub, kui::Window&, kui::App&) {
                                 return std::move(sub).item("Basic Telemetry", false, false);
                             });
            menu.items()[0] = PopupMenuItem::icon_of(std::move(menu.items()[0]),
                                                     Icon("icons/chart-line-plus.svg"));
            return kui::into_any(std::move(menu).render(win, a));
        },
        {600, 200});
    std::vector<kui::Bounds> rows;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            rows.push_back(node.bounds);
    ASSERT_EQ(rows.size(), 2u);
    const kui::TextPrimitive* label = nullptr;
    std::size_t lines = 0;
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>()) {
        if (line->line.text() == long_label)
            label = line;
        lines += line->line.text().find("Create") != std::string::npos ? 1 : 0;
    }
    ASSERT_NE(label, nullptr) << "the long label is drawn whole";
    EXPECT_EQ(lines, 1u) << "on one line";
    EXPECT_GT(rows[1].size.width, 160.F / 14 * w.window().rem_size());
    EXPECT_EQ(rows[0].size.width, rows[1].size.width) << "every row spans the menu";
    std::vector<RowLayout> layout = row_layouts(w.window(), {"Export", long_label});
    EXPECT_TRUE(layout[1].arrow_muted);
    EXPECT_GT(layout[1].trailing_gap, 0.F);
    EXPECT_LT(label->origin.x + label->line.width(), rows[1].right() - layout[1].trailing_gap)
        << "the label ends before the chevron";
    testing::save_screenshot(w.window(), w.app, "menu_long_label.png");
}

TEST(PopupMenuItems, IconsAndClickHandlersGoOnlyWhereTheyBelong) {
    using Kind = PopupMenuItem::Kind;
    MenuWindow w;  // what a click hands its handler
    w.open([](kui::Window&, kui::App&) { return kui::into_any(kui::div()); });
    int first = 0;
    int second = 0;
    auto count = [](int* n) {
        return [n](const kui::ClickEvent&, kui::Window&, kui::App&) { ++*n; };
    };
    struct Case {
        Kind kind;
        bool takes_icon;
        bool takes_handler;
    };
    for (Case c : {Case{Kind::separator, false, false}, Case{Kind::label, false, false},
                   Case{Kind::item, true, true}, Case{Kind::element_item, true, true},
                   Case{Kind::submenu, true, false}}) {
        PopupMenuItem item;
        item.kind = c.kind;
        item = PopupMenuItem::icon_of(std::move(item), Icon("icons/a.svg"));
        item = PopupMenuItem::icon_of(std::move(item), Icon("icons/b.svg"));
        item = PopupMenuItem::on_click(std::move(item), count(&first));
        item = PopupMenuItem::on_click(std::move(item), count(&second));
        EXPECT_EQ(item.icon.has_value(), c.takes_icon);
        if (c.takes_icon) {
            EXPECT_EQ(item.icon->path.view(), "icons/b.svg");
        }
        ASSERT_EQ(item.handler != nullptr, c.takes_handler);
        if (c.takes_handler) {
            EXPECT_EQ(item.handler.use_count(), 1) << "the first handler was released";
            (*item.handler)(kui::ClickEvent{}, w.window(), w.app);
        }
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
}

// An open menu and each of its submenus are entities of their own: their rows are grouped by
// the entity's id, whatever menu id the opener gave.
TEST(PopupMenuItems, AnOpenMenusRowsAreGroupedByItsEntity) {
    MenuWindow w;
    w.open([](kui::Window&, kui::App&) { return kui::into_any(kui::div()); });
    auto menu = PopupMenu::build(
        w.window(), w.app,
        [](PopupMenu m, kui::Window&, kui::App&) {
            return std::move(m)
                .item("A", false, false)
                .submenu("More", [](PopupMenu sub, kui::Window&, kui::App&) {
                    return std::move(sub).item("B", false, false);
                });
        },
        7);
    EXPECT_EQ(menu.read(w.app).group_name(1).view(), std::to_string(menu.id()) + ":item-1");
    const auto& sub = menu.read(w.app).items()[1].submenu_menu;
    ASSERT_TRUE(sub);
    EXPECT_NE(sub->id(), menu.id());
    EXPECT_EQ(sub->read(w.app).group_name(1).view(), std::to_string(sub->id()) + ":item-1");
}

TEST(PopupMenuItems, GroupNamesDifferByEntryAndByMenu) {
    PopupMenu a(7);
    PopupMenu b(8);
    EXPECT_EQ(a.group_name(0).view(), "7:item-0");
    EXPECT_NE(a.group_name(0), a.group_name(1));
    EXPECT_NE(a.group_name(1), b.group_name(1));
    MenuItemElement row = a.row(3);
    EXPECT_EQ(row.id, kui::ElementId(std::uint64_t{3}));
    EXPECT_EQ(row.group_name.view(), "7:item-3");
    EXPECT_FALSE(row.group || row.on_click || row.on_hover || row.disabled || row.danger ||
                 row.selected);
    // A separator only follows an entry that is not one.
    PopupMenu m = PopupMenu().separator().label("L").separator().separator();
    EXPECT_EQ(m.items().size(), 2u);
}

TEST(ContextMenu, IdsComeFromTheElementAndASecondBuilderReplacesTheFirst) {
    auto a = kui::into_any(kui::div().id("lap-table"));
    auto b = kui::into_any(kui::div().id("plot"));
    std::string ida = context_menu_id_text(a);
    EXPECT_EQ(ida.rfind("context-menu-", 0), 0u);
    EXPECT_NE(ida.find(kui::ElementId("lap-table").to_string()), std::string::npos);
    EXPECT_NE(ida, context_menu_id_text(b));
    auto plain = kui::into_any(kui::div());
    EXPECT_NE(context_menu_id_text(plain).find("0x"), std::string::npos);

    auto first = std::make_shared<int>(0);
    ContextMenu menu =
        context_menu(std::move(a), [first](PopupMenu m, kui::Window&, kui::App&) { return m; });
    std::weak_ptr<const PopupMenuBuilder> old = menu.builder();
    menu = std::move(menu).menu([](PopupMenu m, kui::Window&, kui::App&) { return m; });
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(menu.has_builder());
}

TEST(ContextMenu, ARightClickOpensTheMenuAndAnEntryRunsAndClosesIt) {
    MenuWindow w;
    std::vector<std::string> chosen;
    w.open([&](kui::Window&, kui::App&) {
        auto target = kui::into_any(
            kui::div().id("target").size(kui::px(100)).bg(design::design_color("panel")));
        return kui::into_any(
            context_menu(std::move(target), [&](PopupMenu m, kui::Window&, kui::App&) {
                return std::move(m)
                    .label("Laps")
                    .item("Show lap times", false, false,
                          [&](const kui::ClickEvent&, kui::Window&, kui::App&) {
                              chosen.push_back("Show lap times");
                          })
                    .separator()
                    .item("Disabled", false, true);
            }));
    });
    (void)w.app.update_window(w.handle, [](kui::Window& win, kui::App&) {
        kui::MouseDownEvent e;
        e.button = kui::MouseButton::right;
        e.position = {20, 20};
        win.dispatch_mouse_down(e);
    });
    kui::FrameImage f = w.frame();
    testing::save_screenshot(w.window(), w.app, "context_menu.png");
    EXPECT_TRUE(same_rgb(f.pixel(90, 24), design::design_color("app"))) << "menu drawn";
    // The second row ("Show lap times") sits below the label row, about 74 px down.
    w.t.simulate_mouse_move(w.handle, {60, 74});
    w.t.simulate_mouse_down(w.handle, {60, 74});
    w.t.simulate_mouse_up(w.handle, {60, 74});
    ASSERT_EQ(chosen.size(), 1u);
    f = w.frame();
    EXPECT_FALSE(same_rgb(f.pixel(150, 24), design::design_color("app"))) << "menu closed";
}

// The entries are built once per right click; a builder that gives none opens nothing: no
// surface, no layer over the window, and the focus stays where it was.
TEST(ContextMenu, EntriesAreBuiltOncePerRightClickAndNoEntriesOpenNothing) {
    MenuWindow w;
    int builds = 0;
    bool with_entries = false;
    int wheel_turns = 0;
    w.open([&](kui::Window&, kui::App&) {
        auto target = kui::div();
        target.id("target")
            .size(kui::px(100))
            .on_scroll_wheel(
                [&](const kui::ScrollWheelEvent&, kui::Window&, kui::App&) { ++wheel_turns; });
        return kui::into_any(context_menu(kui::into_any(std::move(target)),
                                          [&](PopupMenu m, kui::Window&, kui::App&) {
                                              ++builds;
                                              if (with_entries)
                                                  m = std::move(m).item("Hide", false, false);
                                              return m;
                                          }));
    });
    const auto right_press = [&] {
        (void)w.app.update_window(w.handle, [](kui::Window& win, kui::App&) {
            win.dispatch_mouse_down({kui::MouseButton::right, {20, 20}, {}, 1});
        });
        for (int i = 0; i < 3; ++i)
            w.t.draw(w.handle);
    };
    const auto entries = [&] {
        std::size_t n = 0;
        for (const auto& node : w.window().access_nodes())
            n += node.info.role == kui::AccessRole::menu_item;
        return n;
    };
    right_press();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(entries(), 0u);
    (void)w.app.update_window(w.handle, [](kui::Window& win, kui::App&) {
        kui::ScrollWheelEvent e;
        e.position = {20, 20};
        e.delta = kui::ScrollDelta::lines({0, 1});
        win.dispatch_scroll_wheel(e);
    });
    EXPECT_EQ(wheel_turns, 1) << "no layer shields the wheel";

    with_entries = true;
    right_press();
    EXPECT_EQ(builds, 2) << "built once for the click, not once per frame";
    EXPECT_EQ(entries(), 1u);
}

// A context menu over a target that counts its own right presses and the wheel turned over it.
struct MenuOverAWheelTarget : MenuWindow {
    int right_presses = 0;
    int wheel_turns = 0;
    void open_target(kui::Size size) {
        open(
            [this, size](kui::Window&, kui::App&) {
                auto target = kui::div();
                target.id("target")
                    .w(kui::px(size.width))
                    .h(kui::px(size.height))
                    .on_scroll_wheel([this](const kui::ScrollWheelEvent&, kui::Window&, kui::App&) {
                        ++wheel_turns;
                    });
                auto menu = context_menu(kui::into_any(std::move(target)),
                                         [](PopupMenu m, kui::Window&, kui::App&) {
                                             return std::move(m)
                                                 .item("Show lap times", false, false)
                                                 .item("Hide", false, false);
                                         });
                // The view around the menu's element hears the right press too.
                return kui::into_any(
                    kui::div()
                        .size_full()
                        .child(std::move(menu))
                        .on_mouse_down(kui::MouseButton::right,
                                       [this](const kui::MouseDownEvent&, kui::Window&, kui::App&) {
                                           ++right_presses;
                                       }));
            },
            size);
    }
    void right_press(kui::Point at) {
        (void)app.update_window(handle, [&](kui::Window& win, kui::App&) {
            win.dispatch_mouse_down({kui::MouseButton::right, at, {}, 1});
        });
        t.draw(handle);
        t.draw(handle);
    }
    std::vector<kui::Bounds> entries() {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::menu_item)
                found.push_back(node.bounds);
        return found;
    }
};

TEST(ContextMenu, TheMenuKeepsItsMarginFromTheWindowsEdgesAndTheWheelFromWhatLiesBeneath) {
    MenuOverAWheelTarget w;
    w.open_target({400, 300});
    w.right_press({398, 298});
    EXPECT_EQ(w.right_presses, 1) << "the press that opens the menu reaches the view around it";
    const std::vector<kui::Bounds> drawn = w.entries();
    ASSERT_EQ(drawn.size(), 2U);
    const float margin = 8.F;  // at the 14 px root size
    for (const kui::Bounds& b : drawn) {
        EXPECT_LE(b.right(), 400 - margin + 0.5F);
        EXPECT_LE(b.bottom(), 300 - margin + 0.5F);
    }
    w.window().dispatch_scroll_wheel({{20, 20}, kui::ScrollDelta::lines({0, 1}), {}});
    EXPECT_EQ(w.wheel_turns, 0) << "the wheel stops at the menu's layer";
}

// A context menu opened over a row of buttons: its rows lie over the buttons below the target.
struct MenuOverButtons : MenuWindow {
    int button_clicks = 0;
    int button_presses = 0;
    int entry_clicks = 0;
    kui::FocusHandle elsewhere;
    void open_menu_over_buttons() {
        open([this](kui::Window&, kui::App&) {
            auto target = kui::into_any(kui::div().id("target").size(kui::px(40)));
            auto menu = context_menu(std::move(target), [this](PopupMenu m, kui::Window&,
                                                               kui::App&) {
                return std::move(m)
                    .item(
                        "Show lap times", false, false,
                        [this](const kui::ClickEvent&, kui::Window&, kui::App&) { ++entry_clicks; })
                    .submenu("Channel", [](PopupMenu sub, kui::Window&, kui::App&) { return sub; })
                    .item("Hide", false, false);
            });
            auto button = kui::div();
            button.id("button")
                .w(kui::px(300))
                .h(kui::px(160))
                .track_focus(elsewhere)
                .on_mouse_down(kui::MouseButton::left,
                               [this](const kui::MouseDownEvent&, kui::Window&, kui::App&) {
                                   ++button_presses;
                               })
                .on_click(
                    [this](const kui::ClickEvent&, kui::Window&, kui::App&) { ++button_clicks; });
            return kui::into_any(
                kui::div().flex().flex_col().child(std::move(menu)).child(std::move(button)));
        });
        (void)app.update_window(handle, [](kui::Window& win, kui::App&) {
            kui::MouseDownEvent e;
            e.button = kui::MouseButton::right;
            e.position = {10, 10};
            win.dispatch_mouse_down(e);
        });
        t.draw(handle);
    }
    // On the third row, which neither the pointer nor the keys reach in these tests.
    bool menu_drawn() { return same_rgb(frame().pixel(100, 88), design::design_color("app")); }
    void click(kui::Point at) {
        t.simulate_mouse_move(handle, at);
        t.simulate_mouse_down(handle, at);
        t.simulate_mouse_up(handle, at);
        t.run_until_parked();
        t.draw(handle);
    }
};

TEST(ContextMenu, PressesOnTheMenuNeverReachWhatLiesBeneathIt) {
    MenuOverButtons w;
    w.open_menu_over_buttons();
    ASSERT_TRUE(w.menu_drawn());
    // The submenu's row (the second, over the button) runs nothing and keeps the menu open.
    w.click({60, 60});
    EXPECT_TRUE(w.menu_drawn());
    w.click({60, 35});
    EXPECT_EQ(w.entry_clicks, 1);
    EXPECT_EQ(w.button_presses, 0);
    EXPECT_EQ(w.button_clicks, 0);
    EXPECT_FALSE(w.menu_drawn());
    w.click({60, 60});
    EXPECT_EQ(w.button_clicks, 1) << "with the menu closed the button takes presses again";
}

// A dialog opening over an open menu takes the focus: the menu closes and leaves it there.
TEST(ContextMenu, AMenuClosesWhenTheFocusMovesAwayAndLeavesTheFocusWhereItWent) {
    MenuOverButtons w;
    w.open_menu_over_buttons();
    ASSERT_TRUE(w.menu_drawn());
    w.elsewhere.focus(w.window());
    w.t.draw(w.handle);
    w.t.run_until_parked();
    EXPECT_FALSE(w.menu_drawn());
    EXPECT_TRUE(w.elsewhere.is_focused(w.window()));
}

TEST(ContextMenu, TheKeysMoveOverEnabledEntriesAndEnterAndEscapeCloseTheMenu) {
    MenuWindow w;
    std::vector<std::string> chosen;
    kui::FocusHandle before;
    w.open([&](kui::Window&, kui::App&) {
        auto target = kui::into_any(kui::div().id("target").size(kui::px(100)).track_focus(before));
        return kui::into_any(kui::div().key_context("Host").child(
            context_menu(std::move(target), [&](PopupMenu m, kui::Window&, kui::App&) {
                auto pick = [&](std::string name) {
                    return [&chosen, name](const kui::ClickEvent&, kui::Window&, kui::App&) {
                        chosen.push_back(name);
                    };
                };
                return std::move(m)
                    .label("Laps")
                    .item("Throttle", false, false, pick("Throttle"))
                    .item("Disabled", false, true, pick("Disabled"))
                    .item("Speed", false, false, pick("Speed"));
            })));
    });
    before.focus(w.window());
    w.t.draw(w.handle);
    auto right_click = [&] {
        (void)w.app.update_window(w.handle, [](kui::Window& win, kui::App&) {
            kui::MouseDownEvent e;
            e.button = kui::MouseButton::right;
            e.position = {20, 20};
            win.dispatch_mouse_down(e);
        });
        w.t.draw(w.handle);
        w.t.draw(w.handle);
    };
    right_click();
    EXPECT_FALSE(before.is_focused(w.window())) << "the menu holds the keys";
    EXPECT_TRUE(w.t.simulate_keystroke(w.handle, "down"));  // the heading at the top
    w.t.simulate_keystroke(w.handle, "enter");              // runs nothing, the menu stays
    w.t.simulate_keystroke(w.handle, "down");               // Throttle
    w.t.simulate_keystroke(w.handle, "down");               // Speed: Disabled is skipped
    w.t.simulate_keystroke(w.handle, "down");               // back to the heading
    w.t.simulate_keystroke(w.handle, "up");                 // Speed
    EXPECT_TRUE(chosen.empty());
    w.t.simulate_keystroke(w.handle, "enter");
    EXPECT_EQ(chosen, (std::vector<std::string>{"Speed"}));
    w.t.draw(w.handle);
    EXPECT_TRUE(before.is_focused(w.window())) << "focus is given back";

    right_click();
    w.t.simulate_keystroke(w.handle, "escape");
    w.t.draw(w.handle);
    EXPECT_TRUE(before.is_focused(w.window()));
    EXPECT_EQ(chosen.size(), 1u);
}

// A scrolling menu follows the keys: the row they select is scrolled into view, at the end of
// the list as at its start again.
TEST(ContextMenu, TheKeysScrollTheRowTheySelectIntoViewInAScrollingMenu) {
    MenuWindow w;
    w.open([&](kui::Window&, kui::App&) {
        auto target = kui::into_any(kui::div().id("target").size(kui::px(100)));
        return kui::into_any(
            context_menu(std::move(target), [](PopupMenu m, kui::Window&, kui::App&) {
                for (int lap = 1; lap <= 30; ++lap)
                    m = std::move(m).item("Lap " + std::to_string(lap), false, false,
                                          [](const kui::ClickEvent&, kui::Window&, kui::App&) {});
                m.scrollable = true;
                return m;
            }));
    });
    (void)w.app.update_window(w.handle, [](kui::Window& win, kui::App&) {
        kui::MouseDownEvent e;
        e.button = kui::MouseButton::right;
        e.position = {20, 20};
        win.dispatch_mouse_down(e);
    });
    w.t.draw(w.handle);
    const auto row = [&](std::string_view label) -> std::optional<kui::Bounds> {
        w.t.draw(w.handle);
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == label)
                return kui::Bounds{line->origin, {line->line.width(), line->line_height}};
        return std::nullopt;
    };
    const float height = w.window().viewport_size().height;
    const auto inside = [&](const std::optional<kui::Bounds>& b) {
        return b && b->top() >= 0 && b->bottom() <= height;
    };
    ASSERT_TRUE(inside(row("Lap 1")));
    ASSERT_FALSE(inside(row("Lap 30"))) << "the menu is taller than its room";
    w.t.simulate_keystroke(w.handle, "up");  // the last row
    EXPECT_TRUE(inside(row("Lap 30")));
    EXPECT_FALSE(inside(row("Lap 1")));
    w.t.simulate_keystroke(w.handle, "down");  // round to the first
    EXPECT_TRUE(inside(row("Lap 1")));
}

// A menu with a "Channel" submenu of two entries, opened by a right click at the top left (or
// at `at`, over a target covering the window).
struct MenuWithSubmenu : MenuWindow {
    std::vector<std::string> chosen;
    int left_arrows_beside = 0;  // left arrows that reached the views around the menu
    void open_menu(std::optional<kui::Point> at = std::nullopt) {
        open(
            [this, at](kui::Window&, kui::App&) {
                auto target = kui::div();
                target.id("target").size(kui::px(40));
                auto pick = [this](std::string name) {
                    return [this, name](const kui::ClickEvent&, kui::Window&, kui::App&) {
                        chosen.push_back(name);
                    };
                };
                auto host = kui::div();
                host.key_context("Host").size_full().flex();
                host.on_action<ui::SelectLeft>([this](const ui::SelectLeft&, kui::Window&,
                                                      kui::App&) { ++left_arrows_beside; });
                if (at)  // the target in the window's bottom right corner
                    host.justify_end().items_end();
                return kui::into_any(std::move(host).child(context_menu(
                    kui::into_any(std::move(target)), [pick](PopupMenu m, kui::Window&, kui::App&) {
                        return std::move(m)
                            .item("Show lap times", false, false, pick("Show lap times"))
                            .submenu("Channel", [pick](PopupMenu sub, kui::Window&, kui::App&) {
                                return std::move(sub)
                                    .item("Speed", false, false, pick("Speed"))
                                    .item("Throttle", false, false, pick("Throttle"));
                            });
                    })));
            },
            {600, 300});
        (void)app.update_window(handle, [at](kui::Window& win, kui::App&) {
            kui::MouseDownEvent e;
            e.button = kui::MouseButton::right;
            e.position = at.value_or(kui::Point{10, 10});
            win.dispatch_mouse_down(e);
        });
        t.draw(handle);
        t.draw(handle);
    }
    // The menu rows drawn, of the menu and its open submenus.
    std::size_t drawn_entries() {
        t.draw(handle);
        std::size_t n = 0;
        for (const auto& node : window().access_nodes())
            n += node.info.role == kui::AccessRole::menu_item;
        return n;
    }
    // Whether the menu's surface (not a lit row) is drawn at the point: the submenu's second row
    // lies at about (260, 88).
    bool surface_at(int x, int y) {
        return same_rgb(frame().pixel(x, y), design::design_color("app"));
    }
};

// A submenu shows while its row is selected, by the keys as by the pointer; "right" moves the
// keys into it and "left" back. Choosing in it runs the entry and leaves the menu open while its
// row stays selected.
TEST(PopupMenuSubmenus, TheArrowKeysOpenASubmenuAndEnterChoosesInIt) {
    MenuWithSubmenu w;
    w.open_menu();
    EXPECT_FALSE(w.surface_at(260, 88)) << "the submenu is closed at first";
    for (const char* key : {"down", "down"})
        w.t.simulate_keystroke(w.handle, key);
    w.t.draw(w.handle);
    EXPECT_TRUE(w.surface_at(260, 88)) << "selecting its row shows the submenu beside it";
    for (const char* key : {"right", "left"})
        w.t.simulate_keystroke(w.handle, key);
    w.t.draw(w.handle);
    EXPECT_TRUE(w.surface_at(260, 88)) << "back in the parent, the row is still selected";
    w.t.simulate_keystroke(w.handle, "up");
    w.t.draw(w.handle);
    EXPECT_FALSE(w.surface_at(260, 88)) << "another row hides it";
    for (const char* key : {"down", "right", "down", "enter"})
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(w.chosen, (std::vector<std::string>{"Throttle"}));
    w.t.draw(w.handle);
    EXPECT_TRUE(w.surface_at(260, 88)) << "the parent keeps its submenu open";
    w.t.simulate_keystroke(w.handle, "left");
    w.t.simulate_keystroke(w.handle, "up");
    w.t.simulate_keystroke(w.handle, "escape");
    w.t.draw(w.handle);
    EXPECT_FALSE(w.surface_at(100, 30)) << "escape on a command closes the menu";
}

// A menu that opens its submenus to the left takes the left arrow to open one and the right
// arrow to come back; a root menu leaves an arrow it has no use for to the views around it.
TEST(PopupMenuSubmenus, TheArrowsFollowTheSideTheSubmenuOpensOn) {
    MenuWithSubmenu w;
    w.open_menu(kui::Point{595, 295});
    auto drawn_entries = [&w] {
        w.t.draw(w.handle);
        std::size_t n = 0;
        for (const auto& node : w.window().access_nodes())
            n += node.info.role == kui::AccessRole::menu_item;
        return n;
    };
    for (const char* key : {"down", "down", "right"})  // "Channel", then away from the side
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(drawn_entries(), 4u) << "the selected row shows its submenu";
    w.t.simulate_keystroke(w.handle, "up");
    EXPECT_EQ(drawn_entries(), 2u) << "right left the keys in a menu that opens leftwards";
    for (const char* key : {"down", "left", "down"})  // "Channel", into its submenu, "Throttle"
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(drawn_entries(), 4u) << "left moved the keys into the submenu";
    for (const char* key : {"right", "up"})
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(drawn_entries(), 2u) << "right came back from it to the parent";
    EXPECT_EQ(w.left_arrows_beside, 0);

    MenuWithSubmenu plain;
    plain.open_menu();
    plain.t.simulate_keystroke(plain.handle, "left");
    EXPECT_EQ(plain.left_arrows_beside, 1) << "nothing to close: the arrow goes on";
    for (const char* key : {"down", "down", "right", "left"})
        plain.t.simulate_keystroke(plain.handle, key);
    EXPECT_EQ(plain.left_arrows_beside, 1) << "closing the submenu uses the arrow";
}

TEST(PopupMenuSubmenus, EscapeOnASubmenuEntryLeavesTheMenuOpen) {
    MenuWithSubmenu w;
    w.open_menu();
    auto drawn_entries = [&w] {
        w.t.draw(w.handle);
        std::size_t n = 0;
        for (const auto& node : w.window().access_nodes())
            n += node.info.role == kui::AccessRole::menu_item;
        return n;
    };
    ASSERT_EQ(drawn_entries(), 2u);
    for (const char* key : {"down", "down", "escape"})  // Channel, then escape
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(drawn_entries(), 4u) << "the menu stays open, its submenu shown";
    for (const char* key : {"up", "escape"})  // Show lap times, then escape
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(drawn_entries(), 0u) << "escape on a command closes the menu";
    EXPECT_TRUE(w.chosen.empty());
}

// Enter chooses only commands: on a submenu entry it neither moves the keys into the submenu nor
// closes the menu. Escape in a submenu passes on to its parent, which stays open while the
// submenu's row is selected, and the keys stay in the submenu.
TEST(PopupMenuSubmenus, EnterOnASubmenuEntryDoesNothingAndEscapeInTheSubmenuKeepsTheMenuOpen) {
    MenuWithSubmenu w;
    w.open_menu();
    auto drawn_entries = [&w] {
        w.t.draw(w.handle);
        std::size_t n = 0;
        for (const auto& node : w.window().access_nodes())
            n += node.info.role == kui::AccessRole::menu_item;
        return n;
    };
    for (const char* key : {"down", "down", "enter"})  // "Channel", then enter
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(drawn_entries(), 4u) << "the menu stays open with the row's submenu";
    for (const char* key : {"right", "down", "escape"})  // into it, to "Throttle", escape
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(drawn_entries(), 4u) << "escape closed nothing";
    EXPECT_TRUE(w.chosen.empty());
    for (const char* key : {"left", "up", "enter"})  // back to the parent: "Show lap times"
        w.t.simulate_keystroke(w.handle, key);
    EXPECT_EQ(w.chosen, (std::vector<std::string>{"Show lap times"}));
    EXPECT_EQ(drawn_entries(), 0u);
}

// A context menu that `fill` fills, opened by a right click at `at` over a target covering the
// window, with the means to find its rows' labels and count its drawn entries.
struct FilledMenu : MenuWindow {
    void open_at(PopupMenuBuilder fill, kui::Point at, kui::Size size = {600, 300}) {
        open(
            [fill, size](kui::Window&, kui::App&) {
                auto target = kui::div();
                target.id("target").w(kui::px(size.width)).h(kui::px(size.height));
                return kui::into_any(context_menu(kui::into_any(std::move(target)), fill));
            },
            size);
        (void)app.update_window(handle, [at](kui::Window& win, kui::App&) {
            win.dispatch_mouse_down({kui::MouseButton::right, at, {}, 1});
        });
        t.draw(handle);
        t.draw(handle);
    }
    std::size_t drawn_entries() {
        t.draw(handle);
        std::size_t n = 0;
        for (const auto& node : window().access_nodes())
            n += node.info.role == kui::AccessRole::menu_item;
        return n;
    }
    // A point on the label's line, a little inside its start.
    std::optional<kui::Point> label(std::string_view text) {
        t.draw(handle);
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return kui::Point{line->origin.x + 4, line->origin.y + line->line_height / 2};
        return std::nullopt;
    }
    void move_to(kui::Point at) {
        t.simulate_mouse_move(handle, at);
        t.draw(handle);
    }
    void keys(std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            t.simulate_keystroke(handle, key);
        t.draw(handle);
    }
};

PopupMenu submenu_of(PopupMenu sub, kui::Window&, kui::App&) {
    return std::move(sub).item("Speed", false, false).item("Throttle", false, false);
}

// A disabled submenu entry is passed by the keys, but the pointer selects it like any row: its
// submenu shows, and it stays selected as the pointer leaves it for the submenu.
TEST(PopupMenuSubmenus, ThePointerShowsADisabledEntrysSubmenu) {
    FilledMenu w;
    w.open_at(
        [](PopupMenu m, kui::Window&, kui::App&) {
            m = std::move(m).item("Show lap times", false, false).submenu("Channel", submenu_of);
            m.items()[1].disabled = true;
            return m;
        },
        {10, 10});
    w.keys({"down", "down"});
    EXPECT_EQ(w.drawn_entries(), 2u) << "the keys pass the disabled entry by";
    const std::optional<kui::Point> channel = w.label("Channel");
    ASSERT_TRUE(channel);
    w.move_to(*channel);
    EXPECT_EQ(w.drawn_entries(), 4u) << "resting on the entry shows its submenu";
    const std::optional<kui::Point> speed = w.label("Speed");
    ASSERT_TRUE(speed);
    w.move_to(*speed);
    EXPECT_EQ(w.drawn_entries(), 4u) << "the entry stays selected on the way into the submenu";
}

// A click on a submenu row does nothing of its own: once the keys moved the selection away from
// it, the click leaves its submenu hidden.
TEST(PopupMenuSubmenus, AClickOnASubmenuRowIsNoChoice) {
    MenuWithSubmenu w;
    w.open_menu();
    w.t.simulate_mouse_move(w.handle, {60, 56});  // "Channel"
    ASSERT_EQ(w.drawn_entries(), 4u);
    w.t.simulate_keystroke(w.handle, "up");  // "Show lap times"
    ASSERT_EQ(w.drawn_entries(), 2u);
    w.t.simulate_mouse_down(w.handle, {60, 56});
    w.t.simulate_mouse_up(w.handle, {60, 56});
    EXPECT_EQ(w.drawn_entries(), 2u) << "the pointer did not move: nothing selects the row again";
    EXPECT_TRUE(w.chosen.empty());
}

// The lit fill of a selected row has the chip's round corners, over a row of the menu row's
// height.
TEST(PopupMenuItems, ALitRowHasTheChipsCorners) {
    MenuWithSubmenu w;
    w.open_menu();
    w.t.simulate_keystroke(w.handle, "down");  // "Show lap times"
    w.t.draw(w.handle);
    const kui::Hsla lit = Theme::global(w.app).fills[theme_entry::hover].color;
    std::optional<kui::QuadPrimitive> fill;
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->background == lit)
            fill = *quad;
    ASSERT_TRUE(fill) << "the selected row is lit";
    const float rem = w.window().rem_size();
    const float chip = design::design_geometry("chip_radius") * rem;
    EXPECT_EQ(fill->radii, kui::Corners<kui::Pixels>::all(chip));
    EXPECT_NEAR(fill->bounds.size.height, design::design_geometry("menu_row") * rem, 0.5F);
}

// A separator is a row of its own: its line stops 4 px inside the rows' edges, and the pointer
// crossing it selects it, which hides a submenu shown above it.
TEST(PopupMenuItems, ASeparatorIsARowThePointerSelects) {
    FilledMenu w;
    w.open_at(
        [](PopupMenu m, kui::Window&, kui::App&) {
            return std::move(m)
                .submenu("Channel", submenu_of)
                .separator()
                .item("Show lap times", false, false);
        },
        {10, 10});
    const std::optional<kui::Point> channel = w.label("Channel");
    const std::optional<kui::Point> show = w.label("Show lap times");
    ASSERT_TRUE(channel && show);
    std::vector<kui::Bounds> rows;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            rows.push_back(node.bounds);
    ASSERT_EQ(rows.size(), 2u) << "a separator is no entry to assistive technology";
    const kui::Hsla border = Theme::global(w.app).colors.values[theme_entry::border];
    const float rem = w.window().rem_size();
    std::optional<kui::Bounds> line;
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->background == border && quad->bounds.top() > rows[0].bottom() &&
            quad->bounds.bottom() < rows[1].top())
            line = quad->bounds;
    ASSERT_TRUE(line) << "the line between the two rows";
    EXPECT_NEAR(line->left(), rows[0].left() + 4.F / 14 * rem, 0.5F);
    EXPECT_NEAR(line->right(), rows[0].right() - 4.F / 14 * rem, 0.5F);

    w.move_to(*channel);
    ASSERT_EQ(w.drawn_entries(), 4u) << "the submenu shows";
    w.move_to({channel->x, (rows[0].bottom() + rows[1].top()) / 2});
    EXPECT_EQ(w.drawn_entries(), 2u) << "the separator took the selection";
}

// Where a submenu opens its own submenus to the other side than its parent does, the arrow
// pointing back at the parent returns the keys there, even from a row with a submenu.
TEST(PopupMenuSubmenus, TheArrowBackToTheParentReturnsThereFromASubmenuRow) {
    FilledMenu w;
    // Far enough right that the menu opens its submenus to the left, and its submenu, drawn
    // left of it, has room to open its own to the right.
    w.open_at(
        [](PopupMenu m, kui::Window&, kui::App&) {
            return std::move(m)
                .item("Show lap times", false, false)
                .submenu("Channel", [](PopupMenu sub, kui::Window&, kui::App&) {
                    return std::move(sub)
                        .item("Speed", false, false)
                        .submenu("More", [](PopupMenu more, kui::Window&, kui::App&) {
                            return std::move(more).item("Steering", false, false);
                        });
                });
        },
        {500, 10}, {1000, 300});
    // The sides, as the pointer shows them.
    const std::optional<kui::Point> channel = w.label("Channel");
    ASSERT_TRUE(channel);
    w.move_to(*channel);
    const std::optional<kui::Point> more = w.label("More");
    ASSERT_TRUE(more);
    EXPECT_LT(more->x, channel->x) << "the submenu opens to the left";
    w.move_to(*more);
    const std::optional<kui::Point> steering = w.label("Steering");
    ASSERT_TRUE(steering);
    ASSERT_GT(steering->x, more->x) << "its own submenu opens to the right";
    ASSERT_EQ(w.drawn_entries(), 5u);

    w.keys({"left", "down"});  // the keys into "Channel"'s submenu, on "More"
    ASSERT_EQ(w.drawn_entries(), 5u);
    w.keys({"right"});  // towards "More"'s submenu, and back at the parent
    EXPECT_EQ(w.drawn_entries(), 4u) << "the keys left the submenu for the parent";
    w.keys({"up"});
    EXPECT_EQ(w.drawn_entries(), 2u) << "the parent's selection moved";
}

TEST(PopupMenuSubmenus, ThePointerOpensASubmenuAndAClickInItChooses) {
    MenuWithSubmenu w;
    w.open_menu();
    // The second row, "Channel", sits below "Show lap times".
    w.t.simulate_mouse_move(w.handle, {60, 56});
    w.t.draw(w.handle);
    ASSERT_TRUE(w.surface_at(260, 88)) << "resting on the row opens its submenu";
    testing::save_screenshot(w.window(), w.app, "menu_submenu.png");
    std::optional<kui::Point> speed;
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Speed")
            speed = kui::Point{line->origin.x + 4, line->origin.y + line->line_height / 2};
    ASSERT_TRUE(speed) << "the submenu's first row";
    w.t.simulate_mouse_move(w.handle, *speed);
    w.t.simulate_mouse_down(w.handle, *speed);
    w.t.simulate_mouse_up(w.handle, *speed);
    EXPECT_EQ(w.chosen, (std::vector<std::string>{"Speed"}));
    EXPECT_EQ(w.drawn_entries(), 4u) << "the submenu's row stays selected: the menu stays open";
}

// The pointer and the keys move one selection: "enter" runs the row under the pointer, and
// nothing once the pointer has left the rows.
TEST(PopupMenuSubmenus, EnterRunsTheRowThePointerRestsOn) {
    MenuWithSubmenu w;
    w.open_menu();
    for (const char* key : {"down", "down"})  // the keyboard on "Channel"
        w.t.simulate_keystroke(w.handle, key);
    w.t.simulate_mouse_move(w.handle, {60, 30});  // "Show lap times"
    w.t.draw(w.handle);
    w.t.simulate_mouse_move(w.handle, {500, 250});  // off the menu
    w.t.draw(w.handle);
    w.t.simulate_keystroke(w.handle, "enter");
    EXPECT_TRUE(w.chosen.empty()) << "leaving a row clears the selection";
    w.t.draw(w.handle);
    std::size_t entries = 0;
    for (const auto& node : w.window().access_nodes())
        entries += node.info.role == kui::AccessRole::menu_item;
    EXPECT_EQ(entries, 2u) << "the menu stays open";
    w.t.simulate_mouse_move(w.handle, {60, 30});
    w.t.draw(w.handle);
    w.t.simulate_keystroke(w.handle, "enter");
    EXPECT_EQ(w.chosen, (std::vector<std::string>{"Show lap times"}));
}

// A menu opened in the window's bottom right corner opens its submenu to the left and upwards,
// where every entry can be reached.
TEST(PopupMenuSubmenus, ASubmenuAtTheWindowsCornerOpensInsideIt) {
    MenuWithSubmenu w;
    w.open_menu(kui::Point{595, 295});
    for (const char* key : {"down", "down", "left"})  // leftwards, towards its side
        w.t.simulate_keystroke(w.handle, key);
    w.t.draw(w.handle);
    testing::save_screenshot(w.window(), w.app, "menu_corner_submenu.png");
    const float keep = 2 * design::design_geometry("menu_padding") * w.window().rem_size() - 0.5F;
    std::size_t entries = 0;
    for (const auto& node : w.window().access_nodes()) {
        if (node.info.role != kui::AccessRole::menu_item)
            continue;
        ++entries;
        // Each level keeps the list's padding from the edges, and its rows that again inside it.
        EXPECT_GE(node.bounds.origin.x, keep) << "entry " << entries;
        EXPECT_GE(node.bounds.origin.y, keep) << "entry " << entries;
        EXPECT_LE(node.bounds.right(), 600.0F - keep) << "entry " << entries;
        EXPECT_LE(node.bounds.bottom(), 300.0F - keep) << "entry " << entries;
    }
    EXPECT_EQ(entries, 4u) << "the menu's two rows and the submenu's two";
}

// A press on the parent's box leaves an open submenu alone; a press outside both passes from the
// submenu to its parent, which stays open while the submenu's row is selected; once another row
// is selected, a press outside closes the menu.
TEST(PopupMenuSubmenus, APressOutsideClosesNothingWhileASubmenuRowIsSelected) {
    MenuWithSubmenu w;
    w.open_menu();
    auto press = [&w](kui::Point at) {
        (void)w.app.update_window(w.handle, [at](kui::Window& win, kui::App&) {
            kui::MouseDownEvent e;
            e.button = kui::MouseButton::left;
            e.position = at;
            win.dispatch_mouse_down(e);
        });
        w.t.draw(w.handle);
    };
    w.t.simulate_mouse_move(w.handle, {60, 56});  // "Channel"
    ASSERT_EQ(w.drawn_entries(), 4u);
    press({60, 56});
    EXPECT_EQ(w.drawn_entries(), 4u) << "a press on the parent";
    press({500, 250});
    EXPECT_EQ(w.drawn_entries(), 4u) << "a press outside both";
    EXPECT_TRUE(w.chosen.empty());
    w.t.simulate_mouse_move(w.handle, {60, 30});  // "Show lap times"
    ASSERT_EQ(w.drawn_entries(), 2u);
    press({500, 250});
    EXPECT_EQ(w.drawn_entries(), 0u) << "a press outside with a command selected";
    EXPECT_TRUE(w.chosen.empty());
}

// A submenu opens to the left where a menu of the widest size, 500 px unless the menu sets its
// own, would leave the window on the right: judged from where the menu starts, not its width.
TEST(PopupMenuSubmenus, TheSubmenuSideFollowsTheMenusWidestSize) {
    struct Case {
        const char* name;
        float x;
        std::optional<kui::Pixels> max_width;
        bool leftwards;
    };
    const Case cases[] = {
        {"room for 500 px", 40, std::nullopt, false},
        {"less than 500 px to the right", 300, std::nullopt, true},
        {"a narrower widest size fits", 300, 200.f, false},
        {"a narrower widest size that does not fit", 650, 200.f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuWindow w;
        w.open(
            [&c](kui::Window&, kui::App&) {
                auto target =
                    kui::into_any(kui::div().id("target").w(kui::px(800)).h(kui::px(300)));
                return kui::into_any(
                    context_menu(std::move(target), [&c](PopupMenu m, kui::Window&, kui::App&) {
                        m.max_width = c.max_width;
                        return std::move(m)
                            .item("Show lap times", false, false)
                            .submenu("Channel", [](PopupMenu sub, kui::Window&, kui::App&) {
                                return std::move(sub).item("Speed", false, false);
                            });
                    }));
            },
            {800, 300});
        (void)w.app.update_window(w.handle, [&c](kui::Window& win, kui::App&) {
            kui::MouseDownEvent e;
            e.button = kui::MouseButton::right;
            e.position = {c.x, 10};
            win.dispatch_mouse_down(e);
        });
        w.t.draw(w.handle);
        for (const char* key : {"down", "down"})  // "Channel"
            w.t.simulate_keystroke(w.handle, key);
        w.t.draw(w.handle);
        w.t.draw(w.handle);
        std::optional<float> channel;
        std::optional<float> speed;
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>()) {
            if (line->line.text() == "Channel")
                channel = line->origin.x;
            if (line->line.text() == "Speed")
                speed = line->origin.x;
        }
        ASSERT_TRUE(channel) << "the menu";
        ASSERT_TRUE(speed) << "its submenu";
        EXPECT_EQ(*speed < *channel, c.leftwards) << *speed << " beside " << *channel;
    }
}

// Where submenus open, from the menu's box of the frame before: leftwards past the right edge
// (a submenu then starts 16 px left of its row, else 8 px inside the menu's right edge), upwards
// where the menu already reaches below the window.
TEST(PopupMenuSubmenus, ThePlacementFollowsTheBoxOfTheFrameBefore) {
    MenuWindow w;
    w.open([](kui::Window&, kui::App&) { return kui::into_any(kui::div()); }, {600, 300});
    const float rem = w.window().rem_size() / 14;
    struct Case {
        kui::Bounds box;
        bool left;
        bool up;
        float offset;  // at the 14 px root size
    };
    const Case cases[] = {
        {{{0, 0}, {0, 0}}, false, false, -8},
        {{{20 * rem, 20}, {150, 100}}, false, false, 142},
        {{{30 * rem, 20}, {150, 100}}, true, false, -16},
        {{{20 * rem, 250}, {150, 60}}, false, true, 142},
        {{{200, 250}, {150, 60}}, true, true, -16},
    };
    for (const Case& c : cases) {
        PopupMenu menu;
        menu.bounds = c.box;
        place_submenus(menu, w.window());
        SCOPED_TRACE(::testing::Message() << c.box.origin.x << "," << c.box.origin.y);
        EXPECT_EQ(menu.submenu_placement.opens_left, c.left);
        EXPECT_EQ(menu.submenu_placement.opens_up, c.up);
        const float expected = c.offset > 0 ? 150 - 8 * rem : c.offset * rem;
        EXPECT_FLOAT_EQ(menu.submenu_offset, expected);
    }
}

// Every entry of an open menu lies inside the window, wherever the menu was opened and however
// many entries it and its open submenu hold.
TEST(PopupMenuSubmenus, MenusAndTheirSubmenusStayInsideTheWindow) {
    struct Case {
        const char* name;
        kui::Point at;
        std::size_t rows;
        std::size_t submenu_rows;
        std::size_t submenu_row;  // which row opens the submenu
    };
    const Case cases[] = {
        {"a short menu at the bottom edge, its last row's submenu", {20, 296}, 4, 3, 3},
        {"a long submenu low in the window", {20, 250}, 4, 8, 1},
        {"a long submenu high in the window", {20, 4}, 4, 9, 3},
        {"a menu taller than the window", {20, 150}, 14, 0, 0},
        {"a submenu taller than the window", {20, 100}, 3, 14, 1},
    };
    for (const Case& c : cases) {
        MenuWindow w;
        w.open(
            [&c](kui::Window&, kui::App&) {
                auto target = kui::div();
                target.id("target").w(kui::px(400)).h(kui::px(300));
                return kui::into_any(context_menu(
                    kui::into_any(std::move(target)), [&c](PopupMenu m, kui::Window&, kui::App&) {
                        for (std::size_t i = 0; i < c.rows; ++i) {
                            if (c.submenu_rows > 0 && i == c.submenu_row) {
                                m = std::move(m).submenu(
                                    kui::SharedString("More " + std::to_string(i)),
                                    [&c](PopupMenu sub, kui::Window&, kui::App&) {
                                        for (std::size_t j = 0; j < c.submenu_rows; ++j)
                                            sub = std::move(sub).item(
                                                kui::SharedString("Sub " + std::to_string(j)),
                                                false, false);
                                        return sub;
                                    });
                                continue;
                            }
                            m = std::move(m).item(kui::SharedString("Row " + std::to_string(i)),
                                                  false, false);
                        }
                        return m;
                    }));
            },
            {400, 300});
        (void)w.app.update_window(w.handle, [&c](kui::Window& win, kui::App&) {
            kui::MouseDownEvent e;
            e.button = kui::MouseButton::right;
            e.position = c.at;
            win.dispatch_mouse_down(e);
        });
        w.t.draw(w.handle);
        w.t.draw(w.handle);
        if (c.submenu_rows > 0) {
            for (std::size_t i = 0; i <= c.submenu_row; ++i)
                w.t.simulate_keystroke(w.handle, "down");
            w.t.simulate_keystroke(w.handle, "right");
            w.t.draw(w.handle);
            w.t.draw(w.handle);
        }
        auto entries = [&] {
            std::vector<kui::Bounds> found;
            for (const auto& node : w.window().access_nodes())
                if (node.info.role == kui::AccessRole::menu_item)
                    found.push_back(node.bounds);
            return found;
        };
        auto inside = [](const kui::Bounds& b) {
            return b.origin.x >= 0 && b.origin.y >= -0.5F && b.right() <= 400 &&
                   b.bottom() <= 300.5F;
        };
        const std::vector<kui::Bounds> drawn = entries();
        ASSERT_EQ(drawn.size(), c.rows + c.submenu_rows) << c.name;
        // A level taller than the window scrolls: its first rows show, the wheel brings the rest.
        const bool tall = c.rows > 8 || c.submenu_rows > 8;
        std::size_t shown = 0;
        for (const kui::Bounds& b : drawn) {
            shown += inside(b) ? 1 : 0;
            EXPECT_TRUE(tall || inside(b))
                << c.name << ": an entry at " << b.origin.x << "," << b.origin.y << " to "
                << b.right() << "," << b.bottom();
        }
        if (!tall)
            continue;
        EXPECT_GE(shown, 8U) << c.name << ": the window is full of entries";
        const kui::Bounds last = drawn.back();  // the tall level's last row
        const kui::Point over{last.origin.x + 10, 150};
        w.t.simulate_mouse_move(w.handle, over);
        w.window().dispatch_scroll_wheel({over, kui::ScrollDelta::pixels({0, -2000}), {}});
        w.t.draw(w.handle);
        EXPECT_TRUE(inside(entries().back())) << c.name << ": the wheel reaches the last entry";
    }
}

// The keys step over headings, separators and disabled entries, but coming down from nothing or
// past the last entry they land on the top row, whatever it holds.
TEST(PopupMenuItems, TheKeysStepOverEntriesThatCannotBeChosen) {
    const std::vector<PopupMenuItem> items = PopupMenu()
                                                 .label("L")
                                                 .item("a", false, false)
                                                 .separator()
                                                 .item("b", false, true)
                                                 .item("c", false, false)
                                                 .items();
    const std::vector<PopupMenuItem> headings = PopupMenu().label("only").items();
    struct Case {
        const char* what;
        const std::vector<PopupMenuItem>* items;
        std::optional<std::size_t> from;
        bool down;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"down from nothing takes the heading at the top", &items, std::nullopt, true, 0u},
        {"down from the heading", &items, 0u, true, 1u},
        {"down over a separator and a disabled entry", &items, 1u, true, 4u},
        {"down past the last entry comes back to the top", &items, 4u, true, 0u},
        {"up from nothing takes the last entry", &items, std::nullopt, false, 4u},
        {"up over the disabled entry", &items, 4u, false, 1u},
        {"up from the first entry goes round to the last", &items, 1u, false, 4u},
        {"up from the heading goes to the last entry", &items, 0u, false, 4u},
        {"down in a menu of headings only", &headings, std::nullopt, true, 0u},
        {"down from row 0 with nothing to reach stays", &headings, 0u, true, 0u},
        {"up in a menu of headings only", &headings, std::nullopt, false, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_selectable(*c.items, c.from, c.down), c.expected) << c.what;
    EXPECT_FALSE(next_selectable({}, std::nullopt, true));
}

}  // namespace
}  // namespace orsolt::ui
