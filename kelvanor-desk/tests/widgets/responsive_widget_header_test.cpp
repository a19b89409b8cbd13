/*
 * Checks how a widget header chooses between action buttons, a menu and no actions, and how it is
 * sized, painted and revealed by the pointer. The width rule is tested first as a plain function;
 * the other tests open a window with a small host view and read the result from the accessibility
 * nodes and the drawn primitives. They share one order: asset source, widget kit, window, then
 * several frames before anything is looked at, because a width measured in one frame shapes the
 * next. `HeaderHost` shows its actions permanently, so width alone decides, while `HoverCardHost`
 * leaves them to the pointer.
 */
#include "kelvanor-desk/widgets/responsive_widget_header.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

// Widths in window pixels at a root size of 14 (design pixels) and of 16, where the same
// window width is fewer design pixels.
TEST(ResponsiveWidgetHeader, TheWidthDecidesBetweenButtonsAMenuAndNothing) {
    struct Case {
        float width;
        float root;
        std::size_t actions;
        HeaderWidthClass expected;
    };
    // The pairs sit on both sides of each limit. With three actions at a root of 14, full starts
    // at 204 and compact at 72; with no actions, full is reached at 96 already. At a root of 16
    // the same 204 window pixels are 204 * 14 / 16 = 178.5 design pixels, below 204 and so
    // compact. NaN, for which every ordering comparison is false, has to end as tiny.
    const std::vector<Case> cases = {
        {204, 14, 3, HeaderWidthClass::full},    {203.9F, 14, 3, HeaderWidthClass::compact},
        {72, 14, 3, HeaderWidthClass::compact},  {71.9F, 14, 3, HeaderWidthClass::tiny},
        {96, 14, 0, HeaderWidthClass::full},     {95, 14, 0, HeaderWidthClass::compact},
        {204, 16, 3, HeaderWidthClass::compact}, {NAN, 14, 1, HeaderWidthClass::tiny},
        {1e9F, 14, 5, HeaderWidthClass::full},
    };
    for (const Case& c : cases)
        EXPECT_EQ(header_width_class(c.width, c.root, c.actions), c.expected)
            << c.width << " px, root " << c.root << ", " << c.actions << " actions";
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Used both to build the headers and to work out the icon expected in a menu row, so the two can't
// drift apart. A label other than "Settings" and "Expand" gets the close icon.
std::string action_icon(std::string_view label) {
    if (label == "Settings")
        return "icons/figma-settings.svg";
    return label == "Expand" ? "icons/figma-plus.svg" : "icons/window-close.svg";
}

// A box of a given width holding a header with three actions.
struct HeaderHost {
    // In window pixels. The tests use 300 for buttons, 150 for the menu and 60 for neither.
    float width = 300;
    kui::AnyElement render(kui::Window& window, kui::Context<HeaderHost>& cx) {
        std::vector<HeaderAction> actions;
        // The label is a `const char*`, so it is turned into a `string_view` for the `first_group`
        // test; a bare `==` with the literal would compare addresses. The click handlers are null
        // because the tests look at what is drawn and never run an action.
        for (const char* label : {"Settings", "Expand", "Remove"})
            actions.push_back({.label = label,
                               .icon = kui::SharedString(action_icon(label)),
                               .on_click = nullptr,
                               .first_group = std::string_view(label) == "Settings"});
        auto box = kui::div();
        // The box fixes the width that the header gets to measure, and `always_show_actions` takes
        // the pointer out of the question.
        box.flex()
            .flex_col()
            .w(kui::px(width))
            .h(kui::px(60))
            .child(ResponsiveWidgetHeader{.id = kui::ElementId("header"),
                                          .title = kui::SharedString("Lap table"),
                                          .actions = std::move(actions),
                                          .always_show_actions = true}
                       .render(window, cx.app()));
        return kui::into_any(std::move(box));
    }
};

// Copies the labels into strings of its own, so the result stays valid when later frames replace
// the nodes. Repeated labels collapse into one, which suits tests that ask just whether a label is
// present.
std::set<std::string> labels(kui::Window& window) {
    std::set<std::string> found;
    for (const auto& node : window.access_nodes())
        found.emplace(node.info.label.view());
    return found;
}

TEST(ResponsiveWidgetHeader, ActionsFoldIntoAMenuAndVanishAsTheHeaderNarrows) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    // The entity exists only once the window builds its root view, so it is picked up inside that
    // callback and used later to change the width.
    std::optional<kui::Entity<HeaderHost>> host;
    const auto handle = test_app.open_window<HeaderHost>(
        {800, 200}, [&](kui::Window&, kui::Context<HeaderHost>& cx) {
            host = cx.entity();
            return HeaderHost{};
        });
    struct Case {
        float width;
        bool buttons;
        bool menu;
    };
    // Against the limits for three actions at a root of 14, 300 is above 204, 150 lies between 72
    // and 204, and 60 is under 72. The widths are applied in turn to one live window, so the
    // header must also give up what it showed before.
    const std::vector<Case> cases = {{300, true, false}, {150, false, true}, {60, false, false}};
    for (const Case& c : cases) {
        // The width is a plain field, so writing it tells the framework nothing; `notify` is what
        // reports the view as changed.
        app.update(*host, [&](HeaderHost& view, kui::Context<HeaderHost>& cx) {
            view.width = c.width;
            cx.notify();
        });
        // The first frame measures the new width; the next one lays the header out for it.
        for (int frame = 0; frame < 3; ++frame) {
            test_app.draw(handle);
            test_app.run_until_parked();
        }
        const auto shown = labels(test_app.window(handle));
        EXPECT_EQ(shown.contains("Settings") && shown.contains("Remove"), c.buttons) << c.width;
        EXPECT_EQ(shown.contains("Widget actions"), c.menu) << c.width;
    }
}

// The folded actions hang from the menu button's bottom-left corner, as every dropdown of the
// program does, each entry with its action's icon.
TEST(ResponsiveWidgetHeader, TheActionsMenuHangsFromTheButtonsBottomLeftCornerWithTheIcons) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    // 150 replaces the default width of 300, which would show buttons and leave no menu to open.
    const auto handle = test_app.open_window<HeaderHost>(
        {800, 300}, [&](kui::Window&, kui::Context<HeaderHost>&) { return HeaderHost{150}; });
    for (int frame = 0; frame < 3; ++frame) {
        test_app.draw(handle);
        test_app.run_until_parked();
    }
    kui::Window& window = test_app.window(handle);
    // Stays empty if no node has the label, and the assertion below stops the test before the
    // bounds are used for the click.
    std::optional<kui::Bounds> button;
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == "Widget actions")
            button = node.bounds;
    ASSERT_TRUE(button);
    // Press and release at the same point make a click. The menu is a result of it, so pending
    // work runs first and a further frame is drawn before the rows are collected.
    test_app.simulate_mouse_down(handle, button->center());
    test_app.simulate_mouse_up(handle, button->center());
    test_app.run_until_parked();
    test_app.draw(handle);
    std::vector<kui::Bounds> rows;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::menu_item) {
            rows.push_back(node.bounds);
            // The row's label is the text drawn in it.
            std::string label;
            // A text belongs to the row if its left edge, at half its line height, lies inside: a
            // line at y 40 with height 20 is tested at y 50. Testing the middle keeps a line that
            // merely touches a row's border from counting.
            for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
                if (node.bounds.contains({line->origin.x, line->origin.y + line->line_height / 2}))
                    label = std::string(line->line.text());
            const std::string icon = action_icon(label);
            bool drawn = false;
            // Path and place must match on the same primitive, so the right icon in another row
            // doesn't count.
            for (const kui::SvgPrimitive* svg : window.scene().all<kui::SvgPrimitive>())
                drawn = drawn ||
                        (svg->path.view() == icon && node.bounds.contains(svg->bounds.center()));
            EXPECT_TRUE(drawn) << label << " shows " << icon;
        }
    // Without an open menu the loop above has no rows to check and passes silently; this count
    // catches that.
    ASSERT_EQ(rows.size(), 3U) << "the menu opened";
    // The left edge may be up to 24 pixels right of the button's, the limit itself excluded: for a
    // button at 120, a row may start from 120 to just under 144.
    for (const kui::Bounds& row : rows) {
        EXPECT_GE(row.top(), button->bottom());
        EXPECT_GE(row.left(), button->left());
        EXPECT_LT(row.left(), button->left() + 24)
            << "within the popover's room and the menu's frame and padding";
    }
}

// The header's padding, height and menu button grow with the root size (the font-size setting),
// as its width classes do: at a root of 16 the row is 48 design px of 16/14 window px.
TEST(ResponsiveWidgetHeader, ItsLengthsFollowTheRootSize) {
    // Measures the header's height from outside. The header and a canvas share a column that
    // starts at the window's top, so the y at which the canvas begins is the height of the header.
    // The number leaves through a shared pointer, because the host itself is moved into the
    // window.
    struct SizedHost {
        std::shared_ptr<float> below_top = std::make_shared<float>(0.0F);
        kui::AnyElement render(kui::Window& window, kui::Context<SizedHost>& cx) {
            auto below = kui::canvas([top = below_top](kui::Bounds bounds, kui::Window&,
                                                       kui::App&) { *top = bounds.top(); },
                                     [](kui::Bounds, kui::Window&, kui::App&) {});
            // Takes the height left over in the column, so the canvas begins right where the
            // header ends.
            below.flex_1();
            auto box = kui::div();
            // Scaling the width with the root keeps it at 150 design pixels: 150 at a root of 14
            // and about 171.4 at 16. The header is thus compact in both runs and the menu button
            // is there to measure.
            box.flex()
                .flex_col()
                .w(kui::px(150 * window.rem_size() / 14))  // compact: the menu button shows
                .h(kui::px(200))
                .child(ResponsiveWidgetHeader{
                    .id = kui::ElementId("header"),
                    .title = kui::SharedString("Lap table"),
                    .actions = {{.label = "Remove",
                                 .icon = kui::SharedString("icons/figma-ellipsis.svg"),
                                 .on_click = nullptr},
                                {.label = "Expand",
                                 .icon = kui::SharedString("icons/figma-ellipsis.svg"),
                                 .on_click = nullptr}},
                    .always_show_actions = true}
                           .render(window, cx.app()))
                .child(std::move(below));
            return kui::into_any(std::move(box));
        }
    };
    // A new app for each root, so that no measured width or layout carries over from the run
    // before.
    for (const float root : {14.0F, 16.0F}) {
        SCOPED_TRACE(root);
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        SizedHost made;
        // Taken before the window opens, since the host is moved from there and its own pointer is
        // null afterwards. Both copies refer to the same float.
        const std::shared_ptr<float> below_top = made.below_top;
        const auto handle = test_app.open_window<SizedHost>(
            {800, 300}, [&](kui::Window&, kui::Context<SizedHost>&) { return std::move(made); });
        kui::Window& window = test_app.window(handle);
        // Set before the first draw, so no frame is laid out with another root.
        window.set_rem_size(root);
        for (int frame = 0; frame < 3; ++frame) {
            test_app.draw(handle);
            test_app.run_until_parked();
        }
        // Window pixels in a design pixel. At a root of 16 it is about 1.143, which makes the row
        // 48 * 1.143 = 54.86 high and the button 22.86 wide, with its top at 16. The 14 is half of
        // what a 20 px button leaves free in a 48 px row: (48 - 20) / 2.
        const float unit = root / 14;
        EXPECT_NEAR(*below_top, 48 * unit, 0.01F) << "the row's height";
        std::optional<kui::Bounds> button;
        for (const auto& node : window.access_nodes())
            if (node.info.label.view() == "Widget actions")
                button = node.bounds;
        ASSERT_TRUE(button);
        EXPECT_NEAR(button->size.width, 20 * unit, 0.01F);
        EXPECT_NEAR(button->top(), 14 * unit, 0.01F) << "centred in the padded row";
    }
}

// A floating header over a widget's content lies on the translucent floating panel: the
// `floating` colour at the `satellite_header` opacity, with the kit's corner radius.
TEST(ResponsiveWidgetHeader, AFloatingHeaderLiesOnTheFloatingPanelBackground) {
    // This header has no actions, so the panel behind it is the thing under test. The box is
    // taller than a header row, as a widget with content below would be.
    struct FloatingHost {
        kui::AnyElement render(kui::Window& window, kui::Context<FloatingHost>& cx) {
            auto box = kui::div();
            box.relative_position()
                .w(kui::px(300))
                .h(kui::px(120))
                .child(ResponsiveWidgetHeader{.id = kui::ElementId("header"),
                                              .title = kui::SharedString("Track map"),
                                              .floating = true,
                                              .always_show_actions = true}
                           .render(window, cx.app()));
            return kui::into_any(std::move(box));
        }
    };
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    const auto handle = test_app.open_window<FloatingHost>(
        {400, 200}, [](kui::Window&, kui::Context<FloatingHost>&) { return FloatingHost{}; });
    for (int frame = 0; frame < 3; ++frame) {
        test_app.draw(handle);
        test_app.run_until_parked();
    }
    kui::Window& window = test_app.window(handle);
    // The opacity is written out as a number while the colour comes from its token, so a change of
    // the token's opacity has to be repeated here.
    const kui::Hsla expected =
        orsolt::ui::design::design_color("floating").with_alpha(0.7F);  // the shipped token
    // The radius token is relative to the root size, hence the factor.
    const float radius = orsolt::ui::design::design_geometry("radius") * window.rem_size();
    bool found = false;
    // The scene may hold other quads, so one is searched for that has both the colour and the
    // radius. The colour must be equal exactly; the radius, a product of floats, gets a tolerance.
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->background && *quad->background == expected)
            found = found || std::abs(quad->radii.top_left - radius) < 0.01F;
    EXPECT_TRUE(found);
}

// A widget card as the page draws it: the hover group "telemetry-widget" on its root, the header
// showing its actions only while the pointer is over the card.
struct HoverCardHost {
    // Same meaning as in `HeaderHost`: 300 leads to three buttons and 150 to the menu button.
    float width = 300;
    kui::AnyElement render(kui::Window& window, kui::Context<HoverCardHost>& cx) {
        std::vector<HeaderAction> actions;
        for (const char* label : {"Settings", "Expand", "Remove"})
            actions.push_back({.label = label,
                               .icon = kui::SharedString(action_icon(label)),
                               .on_click = nullptr,
                               .first_group = std::string_view(label) == "Settings"});
        auto card = kui::div();
        // The card is 120 high, more than the header row, so the pointer can be over the card
        // without touching the header. `always_show_actions` is left out, which makes the hover
        // decide.
        card.id(kui::ElementId("card"))
            .flex()
            .flex_col()
            .w(kui::px(width))
            .h(kui::px(120))
            .group(kui::SharedString("telemetry-widget"))
            .child(ResponsiveWidgetHeader{.id = kui::ElementId("header"),
                                          .title = kui::SharedString("Lap table"),
                                          .actions = std::move(actions)}
                       .render(window, cx.app()));
        return kui::into_any(std::move(card));
    }
};

// Hidden actions are out of reach, not only out of sight: no node in the accessibility tree and
// no stop for Tab, until the pointer comes over the widget.
TEST(ResponsiveWidgetHeader, HiddenActionsAreNeitherAccessibleNorTabStopsUntilThePointerIsOver) {
    // The width settles what there is to reveal: the three buttons, or the single menu button that
    // stands for them.
    struct Case {
        float width;
        std::vector<std::string> shown;  // what the pointer over the card reveals
    };
    const std::vector<Case> cases = {{300, {"Settings", "Expand", "Remove"}},
                                     {150, {"Widget actions"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        const auto handle = test_app.open_window<HoverCardHost>(
            {800, 200},
            [&](kui::Window&, kui::Context<HoverCardHost>&) { return HoverCardHost{c.width}; });
        kui::Window& window = test_app.window(handle);
        // Several rounds of drawing and pending work, so that an effect of the pointer or the
        // focus that takes more than one frame has arrived before the check.
        const auto settle = [&] {
            for (int frame = 0; frame < 3; ++frame) {
                test_app.draw(handle);
                test_app.run_until_parked();
            }
        };
        // Gives an empty string when nothing has the focus. That is not among the expected labels,
        // so it counts as Tab reaching no action.
        const auto focused_label = [&]() -> std::string {
            for (const auto& node : window.access_nodes())
                if (node.info.state.focused)
                    return std::string(node.info.label.view());
            return {};
        };
        // Away, over, away again: the first pass covers the state at the start, the last one that
        // the actions go once the pointer has left.
        for (const bool over : {false, true, false}) {
            SCOPED_TRACE(over ? "pointer over the card" : "pointer away");
            // The point (40, 100) is inside the card at both widths and below its header row;
            // (600, 150) is outside the card but still in the window.
            test_app.simulate_mouse_move(handle, over ? kui::Point{40, 100} : kui::Point{600, 150});
            settle();
            const auto found = labels(window);
            for (const std::string& label : c.shown)
                EXPECT_EQ(found.contains(label), over) << label;
            // Moves the focus as Tab does. With the pointer over the card it must land on a
            // revealed action, otherwise on none of them.
            window.focus_next();
            settle();
            const std::string focused = focused_label();
            EXPECT_EQ(std::ranges::find(c.shown, focused) != c.shown.end(), over)
                << "Tab reaches \"" << focused << "\"";
            // Drops the focus, so the next pass starts from nothing and not from the action
            // reached in this one.
            window.blur();
        }
    }
}

// The folded actions' menu stays open while the pointer is on it, away from the widget's hover:
// the actions it hangs from stay shown as long as it is open.
TEST(ResponsiveWidgetHeader, TheActionsMenuStaysOpenWhileThePointerIsOnIt) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    // The card is 120 high in a window of 400, which leaves room below for the menu.
    const auto handle = test_app.open_window<HoverCardHost>(
        {800, 400}, [](kui::Window&, kui::Context<HoverCardHost>&) { return HoverCardHost{150}; });
    kui::Window& window = test_app.window(handle);
    const auto settle = [&] {
        for (int frame = 0; frame < 3; ++frame) {
            test_app.draw(handle);
            test_app.run_until_parked();
        }
    };
    // Reads the nodes anew at each call, so the second count reflects the menu after the pointer
    // has moved. The bounds are copies and stay usable as a target for the pointer.
    const auto menu_rows = [&] {
        std::vector<kui::Bounds> rows;
        for (const auto& node : window.access_nodes())
            if (node.info.role == kui::AccessRole::menu_item)
                rows.push_back(node.bounds);
        return rows;
    };
    // The pointer has to be over the card first: until then the menu button has no node to find.
    test_app.simulate_mouse_move(handle, {40, 100});
    settle();
    std::optional<kui::Bounds> button;
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == "Widget actions")
            button = node.bounds;
    ASSERT_TRUE(button);
    // Moves onto the button before pressing, as a real pointer would, so the hover and the click
    // agree on the place.
    test_app.simulate_mouse_move(handle, button->center());
    test_app.simulate_mouse_down(handle, button->center());
    test_app.simulate_mouse_up(handle, button->center());
    settle();
    const std::vector<kui::Bounds> rows = menu_rows();
    ASSERT_EQ(rows.size(), 3U) << "the menu opened";
    // Aims at the last row found, with the pointer leaving the button for the menu. The frames
    // drawn next give a menu tied to the card's hover the time to close, which the final count
    // would show.
    test_app.simulate_mouse_move(handle, rows.back().center());
    settle();
    EXPECT_EQ(menu_rows().size(), 3U);
}

}  // namespace
}  // namespace kelvanor::desk
