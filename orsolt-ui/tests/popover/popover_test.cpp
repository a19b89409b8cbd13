// Popovers: opening and closing with the focus they save and give back and the open-popup record,
// the content made once, and the floating surface on a real window.

#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/state/global_state.hpp"
#include "support/chrome_window.hpp"

#include "ui-framework/key_binding.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace orsolt::ui {
namespace {

using testing::ChromeWindow;

// A fixed 120 x 60 box, so that tests can work out the surface around it: with 12 px of padding
// and a 1 px border on each side it is 146 px wide. It has no background of its own, so the
// surface's colour shows through everywhere but under the text.
struct Content {
    kui::AnyElement render(kui::Window&, kui::Context<Content>&) {
        return kui::into_any(kui::div().w(kui::px(120)).h(kui::px(60)).child(kui::text("Laps")));
    }
};

// Drives PopoverState directly, with no Popover element in the window. The window only supplies
// the focus and the app, so these tests check the state's own bookkeeping apart from drawing,
// placement and mouse handling.
struct PopoverFixture : ::testing::Test {
    ChromeWindow w;
    kui::Entity<PopoverState> state = w.app.new_entity_with(PopoverState{});
    std::vector<std::pair<bool, bool>> changes;  // new open value, whether focus had moved

    void toggle() {
        // The state is an entity, so it is changed inside an update, which also hands over the
        // context that toggle_open needs.
        w.app.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
            s.toggle_open(w.window(), cx);
        });
    }
    void dismiss() {
        w.app.update(state, [&](PopoverState& s, kui::Context<PopoverState>& cx) {
            s.dismiss(w.window(), cx);
        });
    }
    const PopoverState& s() { return w.app.read(state); }
    // The record of open popups is keyed by the popover's own focus handle, so this asks about
    // this popover and not about whether any popup is open.
    bool registered() {
        return GlobalState::global(w.app).open_popups.contains(
            GlobalState::popup_key(s().focus_handle));
    }
};

TEST_F(PopoverFixture, OpeningSavesFocusAndClosingGivesItBackFromInside) {
    kui::FocusHandle field;
    // Something must hold the focus before opening, or there would be nothing to save.
    w.window().focus(field);
    w.app.update(state, [&](PopoverState& st, kui::Context<PopoverState>&) {
        // The callback refers to the test's local handle and to the fixture's list, so every
        // toggle that reaches it has to happen within this test's body.
        st.on_open_change =
            std::make_shared<const PopoverOpenChange>([&](bool open, kui::Window& win, kui::App&) {
                // The second value is true when the field does not hold the focus at the moment of
                // the call. It shows the order of steps: on opening, the focus has already moved
                // to the popover when the owner is told.
                changes.push_back({open, !field.is_focused(win)});
            });
    });
    toggle();
    EXPECT_TRUE(s().open);
    // Opening leaves four marks that closing has to undo: the popup record, the focus on the
    // popover's handle, the saved handle and the subscription. The checks after the second toggle
    // look for leftovers of these.
    EXPECT_TRUE(registered());
    EXPECT_TRUE(s().focus_handle.is_focused(w.window()));
    EXPECT_EQ(s().saved_focus, field);
    EXPECT_TRUE(s().open_subscription);
    // The state's own element is the surface; focus inside it comes back out on closing.
    w.draw();
    toggle();
    EXPECT_FALSE(s().open);
    EXPECT_FALSE(registered());
    EXPECT_FALSE(s().saved_focus);
    EXPECT_FALSE(s().open_subscription);
    // The pair for closing is also {false, true}: the owner is told while the field is still
    // without the focus, so a callback must not count on the old focus being back already.
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}}));
}

// A content focus set on the state takes the place of the popover's own handle as the target on
// opening. It is set before the toggle because the target is chosen at that moment.
TEST_F(PopoverFixture, AContentFocusTakesTheFocusOnOpening) {
    kui::FocusHandle content;
    w.app.update(
        state, [&](PopoverState& st, kui::Context<PopoverState>&) { st.content_focus = content; });
    toggle();
    EXPECT_TRUE(content.is_focused(w.window()));
}

TEST_F(PopoverFixture, FocusThatMovedOutsideStaysWhereItWent) {
    kui::FocusHandle field, elsewhere;
    w.window().focus(field);
    toggle();
    // The focus leaves the popover while it is open. The second toggle must then notice that the
    // focus is no longer inside and drop the saved field, or it would pull the user back from
    // where they went.
    w.window().focus(elsewhere);
    toggle();
    EXPECT_TRUE(elsewhere.is_focused(w.window()));
}

// With no focus in the window the saved handle stays empty, and closing has to cope with having
// nothing to give back.
TEST_F(PopoverFixture, NothingFocusedSavesNothing) {
    toggle();
    EXPECT_FALSE(s().saved_focus);
    toggle();
    EXPECT_FALSE(s().open);
}

TEST_F(PopoverFixture, DismissingAClosedPopoverChangesNothing) {
    int calls = 0;
    w.app.update(state, [&](PopoverState& st, kui::Context<PopoverState>&) {
        st.on_open_change = std::make_shared<const PopoverOpenChange>(
            [&](bool, kui::Window&, kui::App&) { ++calls; });
    });
    // The popover has never been opened here, so a dismiss must return without telling the owner.
    // A plain toggle in its place would open it.
    dismiss();
    EXPECT_EQ(calls, 0);
    toggle();
    dismiss();
    EXPECT_FALSE(s().open);
    // One call comes from the toggle that opened it and one from the dismiss that closed it. The
    // dismiss before them added none.
    EXPECT_EQ(calls, 2);
}

TEST_F(PopoverFixture, ADismissRequestClosesAnOpenPopover) {
    toggle();
    // The request is an event emitted from the state's own context, not a call to dismiss. It
    // closes the popover through the subscription that opening made, which is why the popover is
    // opened first.
    w.app.update(state, [](PopoverState&, kui::Context<PopoverState>& cx) {
        cx.emit(PopoverDismissRequested{});
    });
    // Lets the pending work run to its end, so that the event has been delivered before the state
    // is read.
    w.test_app.run_until_parked();
    EXPECT_FALSE(s().open);
}

TEST(PopoverElement, TheTriggerOpensTheSurfaceAndTheContentIsMadeOnce) {
    // Counts calls of the content factory. It is declared before the window, as is the factory
    // that refers to it, so both outlive the window that uses them.
    int made = 0;
    auto content = [&made](kui::Window&, kui::App& app) {
        ++made;
        return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
    };
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .p(kui::px(20))
                    .child(Popover("laps")
                               .trigger(kui::into_any(kui::div()
                                                          .w(kui::px(60))
                                                          .h(kui::px(24))
                                                          .bg(design::design_color("primary"))))
                               .content(content)));
        }};
    // The 20 px padding puts the 60 x 24 trigger at x 20 to 80 and y 20 to 44, so (40, 30) lies on
    // it. Other tests with the same layout click the same point.
    w.click({40, 30});
    kui::FrameImage frame = w.shoot("popover.png");
    EXPECT_EQ(made, 1);
    // The surface: 1 px border and the app colour, 4 px below the 24 px trigger.
    EXPECT_TRUE(testing::pixel_is(frame, 50, 20 + 24 + 4, testing::token_rgba("border")));
    // The surface starts at y 48, so y 88 is 40 px into it: past the 1 px border and the 12 px
    // padding, within the content's box but below its line of text.
    EXPECT_TRUE(testing::pixel_is(frame, 40, 20 + 24 + 4 + 40, testing::token_rgba("app")));
    w.click({40, 30});  // closes
    w.click({40, 30});  // opens again, with the same content view
    // The Popover element is built anew whenever the view is, yet the count stays at 1 through
    // closing and opening again. The content view therefore has to be kept outside the element.
    EXPECT_EQ(made, 1);
}

// A surface that would cross the window's right edge is moved back to end 8 px inside it; it
// stays 4 px below the trigger.
TEST(PopoverElement, ASurfaceNearTheWindowsEdgeIsMovedInsideIt) {
    auto content = [](kui::Window&, kui::App& app) {
        return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
    };
    ChromeWindow w{{400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
                       view.child(kui::div().w_full().flex().flex_row().justify_end().child(
                           Popover("laps")
                               .trigger(kui::into_any(kui::div().w(kui::px(30)).h(kui::px(24))))
                               .content(content)));
                   }};
    // The trigger is pushed against the right edge, at x 370 to 400 and y 0 to 24, so this is its
    // centre.
    w.click({385, 12});
    kui::FrameImage frame = w.shoot("popover_at_the_edge.png");
    // A row 30 px below the surface's top edge at y 28. It crosses the left and right borders well
    // away from the rounded corners, where the border would not lie in the outermost column.
    const int y = 24 + 4 + 30;
    // The scan runs from left to right and keeps the last match, which is the right border. With
    // no surface drawn it stays at -1 and the check fails instead of passing by chance.
    int right = -1;
    for (int x = 0; x < 400; ++x)
        if (testing::pixel_is(frame, x, y, testing::token_rgba("border")))
            right = x;
    // The surface's right edge lies at 400 - 8 = 392, and the last pixel column inside that edge
    // is 391. Being 146 px wide, it starts at 246, so the column x = 300 checked next crosses its
    // top border.
    EXPECT_EQ(right, 400 - 8 - 1) << "the surface's right border, 8 px inside the window";
    EXPECT_TRUE(testing::pixel_is(frame, 300, 24 + 4, testing::token_rgba("border")))
        << "its top border 4 px below the trigger";
}

TEST(PopoverElement, ATriggerBuiltEachFrameIsDrawnPressedWhileOpen) {
    // Gets one entry for each call of the trigger's builder. Only the last entry is checked, so
    // the test does not depend on how many frames are drawn.
    std::vector<bool> drawn_open;
    auto content = [](kui::Window&, kui::App& app) {
        return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
    };
    ChromeWindow w{{400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
                       view.child(kui::div()
                                      .p(kui::px(20))
                                      .child(Popover("laps")
                                                 .trigger([&](bool open) {
                                                     drawn_open.push_back(open);
                                                     return kui::into_any(
                                                         kui::div()
                                                             .w(kui::px(60))
                                                             .h(kui::px(24))
                                                             .bg(design::design_color(
                                                                 open ? "primary" : "border")));
                                                 })
                                                 .content(content)));
                   }};
    // The builder must have run by the time the window is made. This is asserted first because
    // back() on an empty vector is undefined.
    ASSERT_FALSE(drawn_open.empty());
    EXPECT_FALSE(drawn_open.back());
    EXPECT_TRUE(testing::pixel_is(w.shoot("popover-trigger-closed.png"), 40, 30,
                                  testing::token_rgba("border")));
    w.click({40, 30});
    EXPECT_TRUE(drawn_open.back()) << "the open popover's trigger is drawn pressed";
    EXPECT_TRUE(testing::pixel_is(w.shoot("popover-trigger-open.png"), 40, 30,
                                  testing::token_rgba("primary")));
    w.click({40, 30});
    // Closing has to build the trigger once more with false, or it would go on looking pressed
    // after its surface has gone.
    EXPECT_FALSE(drawn_open.back());
}

TEST(PopoverElement, AButtonTriggerIsDrawnSelectedWhileOpen) {
    auto content = [](kui::Window&, kui::App& app) {
        return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
    };
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(kui::div()
                           .p(kui::px(20))
                           .child(Popover("laps")
                                      .trigger(Button("laps-button")
                                                   .label("Laps")
                                                   .variant({design::ButtonKind::secondary, {}})
                                                   .style(kui::StyleRefinement().w(kui::px(80))))
                                      .content(content)));
        }};
    // A pixel of the button's ground, left of its label, with the pointer away from it.
    auto ground = [&](const char* shot) {
        // After a click the pointer still rests on the button, and a hover look could then pass
        // for the selected one. Moving it away leaves open or closed as the only difference
        // between the shots.
        w.test_app.simulate_mouse_move(w.handle, {300, 250});
        w.settle();
        // The button spans x 20 to 100, so x 24 is 4 px inside its left edge.
        return w.shoot(shot).pixel(24, 30);
    };
    // The shots are compared with each other and not with a named colour, so the test holds
    // whatever colour the selected look has, as long as it differs from the closed one.
    const kui::Rgba closed = ground("popover-button-closed.png");
    w.click({60, 30});
    EXPECT_NE(ground("popover-button-open.png"), closed)
        << "the open popover's button is drawn selected";
    w.click({60, 30});
    EXPECT_EQ(ground("popover-button-closed-again.png"), closed);
}

// Whatever kinds of trigger were given, the last one is the one drawn and pressed.
TEST(PopoverElement, TheLastTriggerGivenIsTheOneDrawn) {
    enum class Kind { element, builder, button };
    // Each trigger fills the same 60 x 24 box in a colour of its own.
    auto give = [](Popover p, Kind kind) {
        switch (kind) {
            case Kind::element:
                return std::move(p).trigger(kui::into_any(
                    kui::div().w(kui::px(60)).h(kui::px(24)).bg(design::design_color("primary"))));
            case Kind::builder:
                return std::move(p).trigger([](bool) {
                    return kui::into_any(kui::div()
                                             .w(kui::px(60))
                                             .h(kui::px(24))
                                             .bg(design::design_color("danger")));
                });
            case Kind::button:
                return std::move(p).trigger(Button("laps-button")
                                                .variant({design::ButtonKind::secondary, {}})
                                                .style(kui::StyleRefinement()
                                                           .w(kui::px(60))
                                                           .h(kui::px(24))
                                                           .bg(design::design_color("warning"))));
        }
        // Each Kind returns from the switch, so this line only gives the function a result on the
        // path after it.
        return p;
    };
    auto colour = [](Kind kind) {
        return testing::token_rgba(kind == Kind::element   ? "primary"
                                   : kind == Kind::builder ? "danger"
                                                           : "warning");
    };
    auto content = [](kui::Window&, kui::App& app) {
        return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
    };
    // The six ordered pairs of two different kinds out of three, 3 x 2. Each kind comes last after
    // each of the others, so a trigger that failed to clear an earlier one of another kind would
    // show up.
    const std::pair<Kind, Kind> orders[] = {
        {Kind::button, Kind::element},  {Kind::builder, Kind::element},
        {Kind::element, Kind::builder}, {Kind::button, Kind::builder},
        {Kind::element, Kind::button},  {Kind::builder, Kind::button},
    };
    for (auto [first, last] : orders) {
        // Indexed by the value of Kind, so the names must stay in the order of the enum: element
        // 0, builder 1, button 2.
        const char* names[] = {"element", "builder", "button"};
        SCOPED_TRACE(std::string(names[static_cast<int>(first)]) + " then " +
                     names[static_cast<int>(last)]);
        bool open = false;
        // A new window for each pair, so that no popover state carries over from one round to the
        // next under the shared id "laps".
        ChromeWindow w{
            {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
                Popover p = give(give(Popover("laps"), first), last);
                view.child(kui::div()
                               .p(kui::px(20))
                               .child(std::move(p).content(content).on_open_change(
                                   [&](bool now, kui::Window&, kui::App&) { open = now; })));
            }};
        EXPECT_TRUE(testing::pixel_is(w.shoot("popover-last-trigger.png"), 40, 30, colour(last)));
        // The colour alone shows which trigger is drawn. The click shows that the same one is also
        // wired to open the popover.
        w.click({40, 30});
        EXPECT_TRUE(open) << "the drawn trigger opens the popover";
    }
}

TEST(PopoverElement, EscapeClosesItAndNoOtherActionIsTaken) {
    bool open = false;
    auto content = [](kui::Window&, kui::App& app) {
        return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
    };
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .p(kui::px(20))
                    .child(Popover("laps")
                               .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                               .content(content)
                               .on_open_change(
                                   [&](bool now, kui::Window&, kui::App&) { open = now; })));
        }};
    // Binds enter to Confirm within the popover's key context. Without it the key would stand for
    // no action here, and the check that the popover leaves a confirm alone would prove nothing.
    w.app.bind_keys({kui::key_binding("enter", ui::Confirm{}, "Popover")});
    kui::FocusHandle outside;
    // Focused before the popover opens, so that there is a handle to save and to compare with
    // after escape.
    w.window().focus(outside);
    w.click({40, 30});
    ASSERT_TRUE(open);
    w.settle();
    EXPECT_FALSE(w.key("enter")) << "a confirm is left to others";
    EXPECT_TRUE(open);
    EXPECT_TRUE(w.key("escape"));
    EXPECT_FALSE(open);
    EXPECT_EQ(w.window().focused(), outside) << "focus went back where it was";
}

TEST(PopoverElement, APressOutsideTheSurfaceClosesItAndStillReachesWhatItFellOn) {
    bool open = false;
    int presses_below = 0;
    auto content = [](kui::Window&, kui::App& app) {
        return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
    };
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                    kui::div()
                        .p(kui::px(20))
                        .child(Popover("laps")
                                   .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                                   .content(content)
                                   .on_open_change(
                                       [&](bool now, kui::Window&, kui::App&) { open = now; })))
                .child(kui::div()
                           .id("below")
                           .absolute()
                           .top(kui::px(0))
                           .right(kui::px(0))
                           .w(kui::px(100))
                           .h(kui::px(40))
                           .on_mouse_down(kui::MouseButton::left,
                                          [&](const kui::MouseDownEvent&, kui::Window&, kui::App&) {
                                              ++presses_below;
                                          }));
        }};
    w.click({40, 30});
    ASSERT_TRUE(open);
    w.settle();
    // The surface starts at y 48, so y 78 lies 30 px inside it.
    w.click({40, 20 + 24 + 4 + 30});
    EXPECT_TRUE(open) << "a press on the surface leaves it open";
    // The surface covers about x 20 to 166 and y 48 to 134, and the element called "below" ends at
    // y 40, so this point misses both.
    w.click({300, 250});
    EXPECT_FALSE(open) << "a press elsewhere in the window closes it";
    w.click({40, 30});
    ASSERT_TRUE(open);
    w.settle();
    // The press counts as one outside the surface and closes the popover, while the click is also
    // on the trigger, which toggles. The two must not cancel out, and the state is read again
    // after settling in case a late step opens it.
    w.click({40, 30});
    EXPECT_FALSE(open) << "the trigger's press closes it and its click does not open it again";
    w.settle();
    EXPECT_FALSE(open);

    // The element under the press still receives it.
    w.click({40, 30});
    ASSERT_TRUE(open);
    w.settle();
    const int before = presses_below;
    // This point is outside the surface but on the element at x 300 to 400 and y 0 to 40. One
    // press has to do both: close the popover and reach that element's handler.
    w.click({350, 20});
    EXPECT_FALSE(open);
    EXPECT_EQ(presses_below, before + 1);
}

// The drawn surface: the one quad filled with the app colour and edged in the border colour that
// is as large as the content with its padding.
std::optional<kui::Bounds> drawn_surface(kui::Window& window) {
    // The width limit keeps out small quads in the same colours: the 146 px surface passes, a 60
    // px box does not. Content drawn less than about 75 px wide would make a surface this search
    // misses.
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->background && *quad->background == design::design_color("app") &&
            quad->border_color == design::design_color("border") && quad->bounds.size.width > 100)
            return quad->bounds;
    // An empty result means that no surface is drawn, and tests use it as their check that a
    // popover is closed.
    return std::nullopt;
}

PopoverContent laps_content(kui::Window&, kui::App& app) {
    return PopoverContent{kui::to_any_view(app.new_entity_with(Content{})), std::nullopt};
}

// A trigger nearer the window's left edge than the margin has its surface start under it: the
// surface is moved only where it would leave the window.
TEST(PopoverElement, ASurfaceNearTheWindowsLeftEdgeStaysUnderItsTrigger) {
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .pl(kui::px(3))
                    .child(Popover("laps")
                               .trigger(kui::into_any(kui::div().w(kui::px(30)).h(kui::px(24))))
                               .content(laps_content)));
        }};
    w.click({15, 12});
    const auto surface = drawn_surface(w.window());
    ASSERT_TRUE(surface);
    // The trigger starts at x 3, nearer the edge than the 8 px margin. Forcing the margin on this
    // side too would put the surface at 8, which the tolerance of 0.5 tells apart.
    EXPECT_NEAR(surface->left(), 3, 0.5);
}

// A button as wide as its column stays so as the popover's trigger, and the surface hangs from
// the corner of that width.
TEST(PopoverElement, AButtonSizedByItsSpaceKeepsThatSizeAsTrigger) {
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .p(kui::px(20))
                    .child(kui::div()
                               .w(kui::px(200))
                               .flex()
                               .flex_col()
                               .child(Popover("laps")
                                          .anchor(kui::Corner::top_right)
                                          .trigger(Button("laps-button")
                                                       .label("Laps")
                                                       .style(kui::StyleRefinement().w_full()))
                                          .content(laps_content))));
        }};
    // The column runs from x 20 to 220. A button shrunk to its short label would end far left of x
    // 180, so this press opens the popover only if the full width was kept.
    w.click({180, 30});
    const auto surface = drawn_surface(w.window());
    ASSERT_TRUE(surface) << "a press at the far end of the column is on the trigger";
    // Anchored by its top right corner, the surface ends where the trigger ends. A wrapper
    // narrower than the column would move this edge to the left.
    EXPECT_NEAR(surface->right(), 20 + 200, 0.5);
}

// Each corner of the surface hangs from the trigger's corner of that side, 4 px off the
// trigger's edge, and a centred surface from the middle of that edge; the floating look adds 12 px
// of room around the content.
TEST(PopoverElement, TheSurfaceHangsByItsAnchorCornerAndPadsItsContent) {
    struct Case {
        kui::Corner anchor;
        float x, y;  // where the surface's anchor corner lies
    };
    // The trigger: 60 x 24 at (200, 150).
    const Case cases[] = {
        {kui::Corner::top_left, 200, 150 + 24 + 4},   {kui::Corner::top_right, 260, 150 + 24 + 4},
        {kui::Corner::bottom_left, 200, 150 - 4},     {kui::Corner::bottom_right, 260, 150 - 4},
        {kui::Corner::top_center, 230, 150 + 24 + 4}, {kui::Corner::bottom_center, 230, 150 - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        // The window leaves room on all sides, so the surface is not moved back inside. Its height
        // is 60 + 24 + 2 = 86 px: above the trigger it reaches up to y 60, below it down to y 264,
        // and sideways it stays between x 114 and 346.
        ChromeWindow w{
            {500, 400}, [&](kui::Div& view, kui::Window&, kui::App&) {
                view.child(
                    kui::div()
                        .absolute()
                        .left(kui::px(200))
                        .top(kui::px(150))
                        .child(Popover("laps")
                                   .anchor(c.anchor)
                                   .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                                   .content(laps_content)));
            }};
        w.click({230, 162});
        const auto surface = drawn_surface(w.window());
        ASSERT_TRUE(surface);
        const float border = 1;
        // 120 px of content, 12 px of padding and 1 px of border on both sides make 146.
        EXPECT_NEAR(surface->size.width, 120 + 2 * 12 + 2 * border, 0.5);
        const bool right =
            c.anchor == kui::Corner::top_right || c.anchor == kui::Corner::bottom_right;
        const bool centred =
            c.anchor == kui::Corner::top_center || c.anchor == kui::Corner::bottom_center;
        const bool top = c.anchor == kui::Corner::top_left || c.anchor == kui::Corner::top_right ||
                         c.anchor == kui::Corner::top_center;
        // Picks the part of the surface that the anchor names. For bottom_center that is the
        // middle, 200 + 30 = 230, and the next check takes the bottom edge, 150 - 4 = 146. A top
        // anchor hangs the surface below the trigger, a bottom anchor puts it above.
        const float x = centred ? surface->center().x : right ? surface->right() : surface->left();
        EXPECT_NEAR(x, c.x, 0.5);
        EXPECT_NEAR(top ? surface->top() : surface->bottom(), c.y, 0.5);
    }
}

// The surface is placed where the trigger lay in the frame before: a popover open from its
// first frame measures its trigger then and shows its surface from the second, and a surface
// whose trigger moved follows it in the next frame.
TEST(PopoverElement, TheSurfaceIsPlacedFromTheTriggerMeasuredTheFrameBefore) {
    // Read by the view each time it is built, so changing it moves the trigger in the next frame.
    float left = 20;
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .absolute()
                    .left(kui::px(left))
                    .top(kui::px(20))
                    .child(Popover("laps")
                               .default_open(true)
                               .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                               .content(laps_content)));
        }};
    EXPECT_FALSE(drawn_surface(w.window())) << "the first frame measures the trigger";
    EXPECT_TRUE(w.window().needs_draw()) << "and asks for the next";
    w.draw();
    auto surface = drawn_surface(w.window());
    ASSERT_TRUE(surface);
    EXPECT_NEAR(surface->left(), 20, 0.5);
    EXPECT_NEAR(surface->top(), 20 + 24 + 4, 0.5);

    left = 100;
    // Changing the variable does not tell the window anything, so a redraw is asked for. The first
    // draw measures the trigger at x 100, and the second one places the surface there.
    w.window().refresh();
    w.draw();
    ASSERT_TRUE(w.window().needs_draw()) << "the trigger moved under the open surface";
    w.draw();
    surface = drawn_surface(w.window());
    ASSERT_TRUE(surface);
    EXPECT_NEAR(surface->left(), 100, 0.5);
}

// A popover without a trigger draws nothing, even when told it is open.
TEST(PopoverElement, APopoverWithoutATriggerShowsNothing) {
    ChromeWindow w{{400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
                       view.child(Popover("no-trigger").open(true).content(laps_content));
                   }};
    // An open popover with a trigger shows its surface only from its second frame. Settling gives
    // it that chance, so the empty result is not just the first frame's.
    w.settle();
    EXPECT_FALSE(drawn_surface(w.window()));
}

// The press on the trigger opens the panel while the button is still down, so a press dragged
// off the trigger and released elsewhere has opened it all the same.
TEST(PopoverElement, TheTriggerOpensOnThePressNotOnTheRelease) {
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .p(kui::px(20))
                    .child(Popover("laps")
                               .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                               .content(laps_content)));
        }};
    w.test_app.simulate_mouse_move(w.handle, {40, 30});
    // Press and release are sent apart, unlike in click, so that the state between them can be
    // seen.
    w.test_app.simulate_mouse_down(w.handle, {40, 30});
    w.settle();
    EXPECT_TRUE(drawn_surface(w.window())) << "open while the button is down";
    w.test_app.simulate_mouse_move(w.handle, {300, 250});
    // A release far from the surface is not a press outside it, so it must not close the popover.
    w.test_app.simulate_mouse_up(w.handle, {300, 250});
    w.settle();
    EXPECT_TRUE(drawn_surface(w.window())) << "the release elsewhere leaves it open";
    w.test_app.simulate_mouse_move(w.handle, {40, 30});
    w.test_app.simulate_mouse_down(w.handle, {40, 30});
    w.settle();
    EXPECT_FALSE(drawn_surface(w.window())) << "the next press on the trigger closes it";
    w.test_app.simulate_mouse_up(w.handle, {40, 30});
    w.settle();
    EXPECT_FALSE(drawn_surface(w.window())) << "and its release does not open it again";
}

// The panel's element is "content": the keyed state of what it holds lives under that id.
TEST(PopoverElement, ThePanelIsTheContentElement) {
    // Stores the id path under which it is rendered. The path is shared, since the view belongs to
    // the window and the test reads the result from outside it.
    struct PathKeeper {
        std::shared_ptr<kui::GlobalElementId> path;
        kui::AnyElement render(kui::Window& window, kui::Context<PathKeeper>&) {
            *path = window.current_global_id();
            return kui::into_any(kui::div().w(kui::px(120)).h(kui::px(60)));
        }
    };
    auto path = std::make_shared<kui::GlobalElementId>();
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .p(kui::px(20))
                    .child(Popover("laps")
                               .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                               .content([path](kui::Window&, kui::App& app) {
                                   return PopoverContent{
                                       kui::to_any_view(app.new_entity_with(PathKeeper{path})),
                                       std::nullopt};
                               })));
        }};
    w.click({40, 30});
    ASSERT_TRUE(drawn_surface(w.window()));
    const auto holds = [&](const char* name) {
        return std::ranges::find(path->path, kui::ElementId(name)) != path->path.end();
    };
    EXPECT_TRUE(holds("content"));
    // The panel's keyed state depends on the ids in this path, so an extra "surface" level would
    // move that state to another key.
    EXPECT_FALSE(holds("surface"));
}

// Opened by the right button, and kept open by presses elsewhere when it says so: then only its
// trigger and Escape close it.
TEST(PopoverElement, ItsButtonAndItsOutsidePressesAreTheOwnersChoice) {
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .p(kui::px(20))
                    .child(Popover("laps")
                               .mouse_button(kui::MouseButton::right)
                               .close_on_outside_press(false)
                               .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                               .content(laps_content)));
        }};
    w.click({40, 30});
    EXPECT_FALSE(drawn_surface(w.window())) << "the left button opens nothing";
    // The same point as the left click before it, so only the button makes the difference.
    w.press({40, 30}, kui::MouseButton::right);
    ASSERT_TRUE(drawn_surface(w.window()));
    w.click({300, 250});
    EXPECT_TRUE(drawn_surface(w.window())) << "a press elsewhere leaves it open";
    // Turning off closing by outside presses leaves the keyboard's way out in place.
    w.key("escape");
    EXPECT_FALSE(drawn_surface(w.window()));
}

// The owner hears every toggle: a press on the trigger of an open popover closes it twice, once
// as a press outside the surface and once as the trigger's own press, and it stays closed. A
// popover drawn without a callback leaves none behind for a later toggle.
TEST(PopoverElement, TheOwnerHearsEachToggleOfTheFrameItDrewTheCallbackIn) {
    std::vector<bool> told;
    bool with_callback = true;
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            // The setters change this object in place. That is why their results can be dropped,
            // the callback added only on some frames, and the popover still handed to the view
            // afterwards.
            Popover popover("laps");
            (void)std::move(popover)
                .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                .content(laps_content);
            if (with_callback)
                (void)std::move(popover).on_open_change(
                    [&told](bool open, kui::Window&, kui::App&) { told.push_back(open); });
            view.child(kui::div().p(kui::px(20)).child(std::move(popover)));
        }};
    w.click({40, 30});
    ASSERT_TRUE(drawn_surface(w.window()));
    w.click({40, 30});
    EXPECT_FALSE(drawn_surface(w.window())) << "the second press closed it";
    // The first click tells true. The second tells false for the press outside the surface and
    // false again for the trigger's own press. The trigger therefore must not simply flip the
    // state, which would give true as the third value.
    EXPECT_EQ(told, (std::vector<bool>{true, false, false}));
    // The two closings in a row must still leave no open popup on record.
    EXPECT_FALSE(GlobalState::global(w.app).has_open_popup());

    // The flag is read while the view is built, so it acts on the next popover made and not on the
    // one already drawn.
    with_callback = false;
    w.settle();
    const std::size_t before = told.size();
    w.click({40, 30});
    ASSERT_TRUE(drawn_surface(w.window()));
    EXPECT_EQ(told.size(), before) << "the popover of this frame has no callback";
}

// Elements given to the popover are drawn in the surface after the content view.
TEST(PopoverElement, ItsChildrenFollowTheContentInTheSurface) {
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            view.child(
                kui::div()
                    .p(kui::px(20))
                    .child(Popover("laps")
                               .trigger(kui::into_any(kui::div().w(kui::px(60)).h(kui::px(24))))
                               .content(laps_content)
                               .child(kui::into_any(kui::text("Fastest lap")))));
        }};
    w.click({40, 30});
    const std::optional<kui::Bounds> surface = drawn_surface(w.window());
    ASSERT_TRUE(surface);
    std::optional<kui::Point> laps;
    std::optional<kui::Point> fastest;
    // The trigger holds no text, so both lines can only come from the popover's surface.
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>()) {
        if (line->line.text() == "Laps")
            laps = line->origin;
        if (line->line.text() == "Fastest lap")
            fastest = line->origin;
    }
    ASSERT_TRUE(laps && fastest);
    // "Laps" sits at the top of the 60 px content, so a line placed after the content starts about
    // 60 px lower. The limit of 50 leaves some slack for how each line sits in its box.
    EXPECT_GT(fastest->y, laps->y + 50) << "below the 60 px content";
    EXPECT_TRUE(surface->contains(*fastest)) << "inside the surface";
}

// Reads the style that floating_surface sets, without drawing it. The window is there only for its
// app.
TEST(FloatingSurface, HasTheFloatingLook) {
    ChromeWindow w;
    kui::Div surface = floating_surface(kui::div(), w.app);
    const kui::StyleRefinement& s = surface.style();
    EXPECT_EQ(s.background, design::design_color("app"));
    EXPECT_EQ(s.border_color_value, design::design_color("border"));
    // The optional values are asserted before they are read, since reading an empty one is
    // undefined.
    ASSERT_TRUE(s.border_widths.top);
    // The width is given in rems: at 14 px to the rem it comes to the 1 px border that the drawing
    // tests measure.
    EXPECT_EQ(*s.border_widths.top, kui::rems(1.f / 14));
    ASSERT_TRUE(s.box_shadows);
    EXPECT_EQ(*s.box_shadows, design::design_floating_shadow(14));
    EXPECT_EQ(s.corner_radii.top_left, kui::px(8));
}

}  // namespace
}  // namespace orsolt::ui
