// The dropdown menu wrapper: its ids and style, and a button that opens its menu on a real
// window, driven by pointer presses and keys.

#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/element_id_text.hpp"
#include "orsolt-ui/state/global_state.hpp"

#include "support/kit_screen.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {
namespace {

PopupMenu no_entries(PopupMenu m, kui::Window&, kui::App&) {
    return m;
}

TEST(DropdownMenu, TheWrapperIsNamedAfterTheTriggersIdWithItsKind) {
    struct Case {
        kui::ElementId id;
        const char* expected;
    };
    const Case cases[] = {
        {kui::ElementId("preview-lap"), "dropdown-menu:Name(\"preview-lap\")"},
        {kui::ElementId(std::uint64_t{0}), "dropdown-menu:Integer(0)"},
        {kui::ElementId("row", 3), "dropdown-menu:NamedInteger(\"row\", 3)"},
    };
    for (const Case& c : cases) {
        auto wrapper =
            DropdownMenuPopover::make(c.id, kui::Corner::top_left, Button("b"), no_entries);
        EXPECT_EQ(wrapper.id().to_string(), c.expected);
    }
    auto a = Button("preview-lap").dropdown_menu(kui::Corner::top_left, no_entries);
    auto b = Button("preview-lap")
                 .dropdown_menu(kui::Corner::top_left, [](PopupMenu m, kui::Window&, kui::App&) {
                     return std::move(m).label("Other");
                 });
    EXPECT_EQ(a.id(), b.id()) << "the builder does not change the id";
    EXPECT_EQ(a.popover_id().view(), "popover:dropdown-menu:Name(\"preview-lap\")");
}

TEST(DropdownMenu, TheWrapperCarriesACopyOfTheButtonsStyle) {
    auto wrapper = Button("sized")
                       .style(kui::StyleRefinement().w(kui::px(120)))
                       .dropdown_menu(kui::Corner::top_left, no_entries);
    EXPECT_EQ(wrapper.style().size_value.width,
              kui::StyleRefinement().w(kui::px(120)).size_value.width);
    EXPECT_EQ(wrapper.trigger().style_refinement().size_value.width,
              wrapper.style().size_value.width)
        << "the button keeps its own";
    wrapper = std::move(wrapper).set_style(kui::StyleRefinement());
    EXPECT_FALSE(wrapper.style().size_value.width.has_value())
        << "nothing of the old style is left";
}

TEST(ContextMenu, IdsOfDifferentKindsNeverMeet) {
    auto named = kui::into_any(kui::div().id(kui::ElementId("x-0")));
    auto numbered = kui::into_any(kui::div().id(kui::ElementId("x", 0)));
    EXPECT_NE(context_menu_id_text(named), context_menu_id_text(numbered));
    EXPECT_EQ(context_menu_id_text(named), "context-menu-Name(\"x-0\")");
}

struct Host {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> build;
    kui::AnyElement render(kui::Window& w, kui::Context<Host>& cx) { return build(w, cx); }
};

// The trigger's tooltip: one box of a colour nothing else in the window has.
kui::Hsla tooltip_color() {
    return kui::rgb(0xff00ff);
}
struct Swatch {
    kui::AnyElement render(kui::Window&, kui::Context<Swatch>&) {
        return kui::into_any(kui::div().size(kui::px(24)).bg(tooltip_color()));
    }
};

// A window with a dropdown button at its top-left over a menu of two entries, and a focusable
// field beside it that holds the focus before the menu opens.
// An entry longer than the menu's smallest width.
constexpr const char* long_label = "Create Track Definition from Lap";

struct DropdownWindow {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = t.app();
    kui::WindowHandle handle;
    std::vector<std::string> chosen;
    std::optional<kui::FocusHandle> field = kui::FocusHandle();
    // Where the button and the field lie.
    enum class Place { top_left, top_right, bottom_left };
    Place place = Place::top_left;

    explicit DropdownWindow(Place at = Place::top_left) : place(at) {
        init(app);
        handle = t.open_window<Host>({400, 300}, [&](kui::Window&, kui::Context<Host>&) {
            return Host{[this](kui::Window& w, kui::App& a) { return build(w, a); }};
        });
        draw();
    }
    kui::AnyElement build(kui::Window& window, kui::App& a) {
        auto pick = [this](const char* what) {
            return [this, what](const kui::ClickEvent&, kui::Window&, kui::App&) {
                chosen.push_back(what);
            };
        };
        // At the bottom the menu ends with an entry that can be chosen.
        auto menu = [pick, bottom = place == Place::bottom_left](PopupMenu m, kui::Window&,
                                                                 kui::App&) {
            m = std::move(m)
                    .item("Export", false, false, pick("Export"))
                    .item("Close", false, false, pick("Close"));
            if (bottom)
                return m;
            return std::move(m).submenu(long_label, [](PopupMenu sub, kui::Window&, kui::App&) {
                return std::move(sub).item("Fastest", false, false);
            });
        };
        auto row = kui::div();
        row.flex().flex_row().gap(kui::px(20)).p(kui::px(10));
        if (place == Place::top_right)
            row.w_full().justify_end();

        row.child(Button("file-actions")
                      .label("Actions")
                      .tooltip_builder([](kui::Window&, kui::App& app) {
                          return kui::to_any_view(app.new_entity_with(Swatch{}));
                      })
                      .dropdown_menu(kui::Corner::top_left, menu)
                      .render(window, a));
        row.child(kui::div().id("field").size(kui::px(40)).track_focus(*field));
        if (place == Place::bottom_left)
            return kui::into_any(
                kui::div().size_full().flex().flex_col().justify_end().child(std::move(row)));
        return kui::into_any(std::move(row));
    }
    kui::Window& window() { return t.window(handle); }
    void draw() {
        t.run_until_parked();
        t.draw(handle);
    }
    bool open() { return GlobalState::global(app).has_open_popup(); }
    // Waits past the hover delay and says whether the trigger's tooltip is drawn.
    bool tooltip_after_delay() {
        t.advance_clock(std::chrono::milliseconds(600));
        draw();
        for (const kui::QuadPrimitive* quad : window().scene().all<kui::QuadPrimitive>())
            if (quad->background == tooltip_color())
                return true;
        return false;
    }
    kui::Point button() { return {30, 20}; }
    void click(kui::Point at) {
        t.simulate_mouse_move(handle, at);
        t.simulate_mouse_down(handle, at);
        t.simulate_mouse_up(handle, at);
        draw();
    }
    void key(const char* k) {
        t.simulate_keystroke(handle, k);
        draw();
    }
};

TEST(DropdownMenu, AClickOpensTheMenuAndTheKeysChooseAnEntry) {
    DropdownWindow w;
    w.window().focus(*w.field);
    w.click(w.button());
    ASSERT_TRUE(w.open());
    EXPECT_FALSE(w.field->is_focused(w.window())) << "the menu takes the keys";
    w.key("down");
    w.key("down");
    w.key("enter");
    EXPECT_EQ(w.chosen, (std::vector<std::string>{"Close"}));
    EXPECT_FALSE(w.open());
}

// The drawn text `label`, found as the user sees it.
std::optional<kui::Point> text_at(kui::Window& window, std::string_view label) {
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>())
        if (text->line.text() == label)
            return kui::Point{text->origin.x + 2, text->origin.y + text->line_height / 2};
    return std::nullopt;
}

// A click on an entry chooses it, in the menu and in a submenu shown beside it.
TEST(DropdownMenu, AClickOnAnEntryChoosesIt) {
    DropdownWindow w;
    w.click(w.button());
    ASSERT_TRUE(w.open());
    const std::optional<kui::Point> close = text_at(w.window(), "Close");
    ASSERT_TRUE(close);
    w.click(*close);
    EXPECT_EQ(w.chosen, (std::vector<std::string>{"Close"}));
    EXPECT_FALSE(w.open());

    w.click(w.button());
    const std::optional<kui::Point> row = text_at(w.window(), long_label);
    ASSERT_TRUE(row);
    w.t.simulate_mouse_move(w.handle, *row);
    w.draw();
    const std::optional<kui::Point> fastest = text_at(w.window(), "Fastest");
    ASSERT_TRUE(fastest) << "the pointer on the row shows its submenu";
    w.click(*fastest);
    EXPECT_TRUE(w.open()) << "a press on the submenu is no press outside the menu";
}

// Enter on the focused trigger opens the menu; once an entry is chosen the keys are back on the
// trigger, so Enter opens it again.
TEST(DropdownMenu, EnterOnTheFocusedTriggerOpensTheMenu) {
    DropdownWindow w;
    w.window().focus_next();  // the button is the window's one tab stop
    w.key("enter");
    ASSERT_TRUE(w.open());
    w.key("down");
    w.key("enter");
    EXPECT_EQ(w.chosen, (std::vector<std::string>{"Export"}));
    ASSERT_FALSE(w.open());
    w.key("enter");
    EXPECT_TRUE(w.open());
    w.key("escape");
    EXPECT_FALSE(w.open());
}

// The floating surfaces drawn, largest first: the popover's panel, then the menu inside it.
std::vector<kui::Bounds> floating_surfaces(kui::Window& window) {
    std::vector<kui::Bounds> found;
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->background == design::design_color("app") &&
            quad->border_color == design::design_color("border") && quad->border_widths.top > 0)
            found.push_back(quad->bounds);
    std::ranges::sort(found, std::ranges::greater{},
                      [](const kui::Bounds& b) { return b.size.width * b.size.height; });
    return found;
}

// The menu is shown in a popover: a panel 4 px below the trigger with 12 px of room around the
// menu, kept 8 px inside the window's edges (each at the 14 px root size).
TEST(DropdownMenu, TheMenuIsShownInAPopoverPanelBelowItsTrigger) {
    DropdownWindow w;
    w.click(w.button());
    ASSERT_TRUE(w.open());
    testing::save_screenshot(w.window(), w.app, "dropdown_menu_open.png");
    const float px = w.window().rem_size() / 14;
    const float trigger_bottom = 10 + design::design_geometry("control") * 14 * px;
    const std::vector<kui::Bounds> surfaces = floating_surfaces(w.window());
    ASSERT_GE(surfaces.size(), 2u) << "a panel and the menu in it";
    const kui::Bounds& panel = surfaces[0];
    const kui::Bounds& menu = surfaces[1];
    EXPECT_NEAR(panel.left(), 10, 0.5);
    EXPECT_NEAR(panel.top(), trigger_bottom + 4 * px, 0.5);
    const float room = (1 + 12) * px;  // the panel's border and padding
    EXPECT_NEAR(menu.left(), panel.left() + room, 0.5);
    EXPECT_NEAR(menu.top(), panel.top() + room, 0.5);
    EXPECT_NEAR(panel.right(), menu.right() + room, 0.5);

    DropdownWindow right(DropdownWindow::Place::top_right);
    right.click({325, 20});
    ASSERT_TRUE(right.open());
    const std::vector<kui::Bounds> moved = floating_surfaces(right.window());
    ASSERT_FALSE(moved.empty());
    EXPECT_NEAR(moved[0].right(), 400 - 8 * px, 0.5) << "moved back to end inside the window";
}

// A press on a trigger at the window's bottom opens a menu moved up over it; the release then
// lands on an entry, which it does not choose.
TEST(DropdownMenu, TheReleaseOfTheOpeningPressChoosesNothing) {
    DropdownWindow w(DropdownWindow::Place::bottom_left);
    // The top of the trigger, where the menu's last entry comes to lie.
    const float top = 300 - 10 - design::design_geometry("control") * w.window().rem_size();
    const kui::Point button{60, top + 6};
    w.t.simulate_mouse_move(w.handle, button);
    w.t.simulate_mouse_down(w.handle, button);
    w.draw();
    ASSERT_TRUE(w.open());
    const std::optional<kui::Point> close = text_at(w.window(), "Close");
    ASSERT_TRUE(close);
    ASSERT_NEAR(close->y, button.y, 8) << "the entry lies under the pointer";
    w.t.simulate_mouse_up(w.handle, button);
    w.draw();
    EXPECT_TRUE(w.chosen.empty());
    EXPECT_TRUE(w.open());
}

// A menu hung from its trigger is as wide as its longest row: the long entry stays on one line
// beside its chevron.
TEST(DropdownMenu, TheMenuIsAsWideAsItsLongestRow) {
    DropdownWindow w;
    w.click(w.button());
    ASSERT_TRUE(w.open());
    std::size_t pieces = 0;
    const kui::TextPrimitive* whole = nullptr;
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>()) {
        if (line->line.text() == long_label)
            whole = line;
        pieces += line->line.text().find("Definition") != std::string::npos ? 1 : 0;
    }
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pieces, 1u);
    // The submenu's chevron follows the whole label: the menu is not cut to the width of a
    // narrow trigger.
    const auto svgs = w.window().scene().all<kui::SvgPrimitive>();
    const auto chevron = std::ranges::find_if(svgs, [](const kui::SvgPrimitive* svg) {
        return svg->path.view().find("chevron") != std::string_view::npos;
    });
    ASSERT_NE(chevron, svgs.end());
    EXPECT_GT((*chevron)->bounds.left(), whole->origin.x + whole->line.width());
}

TEST(DropdownMenu, TheOwnerIsToldWhenTheMenuOpensAndCloses) {
    std::vector<bool> told;
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    init(t.app());
    const kui::WindowHandle handle = t.open_window<Host>({400, 300}, [&](kui::Window&,
                                                                         kui::Context<Host>&) {
        return Host{[&told](kui::Window& w, kui::App& a) {
            return kui::into_any(Button("add")
                                     .label("Add")
                                     .dropdown_menu(kui::Corner::top_left, no_entries)
                                     .on_open_change([&told](bool open) { told.push_back(open); })
                                     .render(w, a));
        }};
    });
    auto click = [&](kui::Point at) {
        t.simulate_mouse_down(handle, at);
        t.simulate_mouse_up(handle, at);
        t.run_until_parked();
        t.draw(handle);
    };
    t.draw(handle);
    click({10, 10});
    EXPECT_EQ(told, (std::vector<bool>{true}));
    click({10, 10});
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST(DropdownMenu, ASecondPressEscapeOrAPressOutsideClosesIt) {
    struct Case {
        const char* name;
        std::function<void(DropdownWindow&)> close;
    };
    const Case cases[] = {
        {"the trigger again", [](DropdownWindow& w) { w.click(w.button()); }},
        {"escape", [](DropdownWindow& w) { w.key("escape"); }},
        {"a press outside",
         [](DropdownWindow& w) {
             w.click({380, 280});
         }},
    };
    for (const Case& c : cases) {
        DropdownWindow w;
        w.window().focus(*w.field);
        w.draw();
        w.click(w.button());
        ASSERT_TRUE(w.open()) << c.name;
        c.close(w);
        EXPECT_FALSE(w.open()) << c.name;
        EXPECT_TRUE(w.chosen.empty()) << c.name;
        if (std::string(c.name) != "a press outside") {
            EXPECT_TRUE(w.field->is_focused(w.window())) << c.name << ": the focus comes back";
        }
    }
}

// The trigger's tooltip follows a resting pointer whether or not its menu is open.
TEST(DropdownMenu, TheTriggersTooltipShowsWhileItsMenuIsOpenToo) {
    DropdownWindow w;
    w.t.simulate_mouse_move(w.handle, w.button());
    w.draw();
    ASSERT_TRUE(w.tooltip_after_delay()) << "a resting pointer shows the tooltip";
    w.click(w.button());
    ASSERT_TRUE(w.open());
    EXPECT_TRUE(w.tooltip_after_delay()) << "a pointer resting on the open menu's trigger";
}

}  // namespace
}  // namespace orsolt::ui
