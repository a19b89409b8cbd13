// The dropdown menu wrapper: its ids and style, and a button that opens its menu on a real
// window, driven by pointer presses and keys.

#include "orsolt-ui/menu/dropdown_menu.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/element_id_text.hpp"
#include "orsolt-ui/state/global_state.hpp"

#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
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

    DropdownWindow() {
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
        auto menu = [pick](PopupMenu m, kui::Window&, kui::App&) {
            return std::move(m)
                .item("Export", false, false, pick("Export"))
                .item("Close", false, false, pick("Close"))
                .submenu(long_label, [](PopupMenu sub, kui::Window&, kui::App&) {
                    return std::move(sub).item("Fastest", false, false);
                });
        };
        auto row = kui::div();
        row.flex().flex_row().gap(kui::px(20)).p(kui::px(10));
        row.child(Button("file-actions")
                      .label("Actions")
                      .tooltip_builder([](kui::Window&, kui::App& app) {
                          return kui::to_any_view(app.new_entity_with(Swatch{}));
                      })
                      .dropdown_menu(kui::Corner::top_left, menu)
                      .render(window, a));
        row.child(kui::div().id("field").size(kui::px(40)).track_focus(*field));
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

TEST(DropdownMenu, TheTriggersTooltipNeverShowsWhileItsMenuIsOpen) {
    DropdownWindow w;
    w.t.simulate_mouse_move(w.handle, w.button());
    w.draw();
    ASSERT_TRUE(w.tooltip_after_delay()) << "a resting pointer shows the tooltip";
    w.click(w.button());
    ASSERT_TRUE(w.open());
    EXPECT_FALSE(w.tooltip_after_delay()) << "opening the menu takes a shown tooltip away";
    w.key("escape");
    ASSERT_FALSE(w.open());
    EXPECT_TRUE(w.tooltip_after_delay()) << "with the menu closed the tooltip comes back";

    DropdownWindow quick;
    quick.click(quick.button());
    ASSERT_TRUE(quick.open());
    EXPECT_FALSE(quick.tooltip_after_delay()) << "a pointer resting on the open menu's trigger";
}

}  // namespace
}  // namespace orsolt::ui
