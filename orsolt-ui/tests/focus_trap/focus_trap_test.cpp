// Focus traps: the registry of trapped containers, and Tab and Shift-Tab in a window, which keep
// focus inside the trap that holds it.

#include "orsolt-ui/focus_trap/focus_trap.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/chrome_window.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orsolt::ui {
namespace {

using testing::ChromeWindow;

// Gives a fresh handle that Tab may land on. Tests keep the handle, since it is how they move
// focus and later ask where focus went.
kui::FocusHandle tab_stop() {
    return kui::FocusHandle().tab_stop(true);
}

kui::Div focusable(const char* id, const kui::FocusHandle& handle) {
    return kui::div().id(id).w(kui::px(40)).h(kui::px(20)).track_focus(handle);
}

// A window with stops A, B, C in its content and a dialog holding `inside`.
struct TrapWindow {
    kui::FocusHandle a = tab_stop(), b = tab_stop(), c = tab_stop();
    // The content callback captures `this` and reads a, b and c on drawing, so a TrapWindow must
    // stay where it was built. The handles are declared before the window so that they exist first
    // and outlive it.
    ChromeWindow w{
        {800, 600}, [this](kui::Div& view, kui::Window&, kui::App&) {
            view.child(focusable("a", a)).child(focusable("b", b)).child(focusable("c", c));
        }};

    void open_dialog_with(std::vector<kui::FocusHandle> inside) {
        w.with_root([inside](Root& r, kui::Window& win, kui::Context<Root>& cx) {
            // The builder holds its own copy of the handles, so it does not depend on this call's
            // argument once the call has returned. A copy names the same focus as the test's
            // handle.
            r.open_dialog(
                [inside](Dialog d, kui::Window&, kui::App&) {
                    // Counting restarts on each build, so a stop keeps its id from one build to
                    // the next: inside-0, inside-1.
                    int n = 0;
                    for (const auto& h : inside) {
                        std::string id = "inside-" + std::to_string(n++);
                        d.children.push_back(kui::into_any(
                            kui::div().id(kui::SharedString(id)).h(kui::px(20)).track_focus(h)));
                    }
                    return d;
                },
                win, cx);
        });
        w.draw();
    }
    kui::Window& window() { return w.window(); }
};

TEST(FocusTrap, WithoutATrapTabFollowsTheWindowsOrder) {
    TrapWindow t;
    t.window().focus(t.a);
    t.w.key("tab");
    EXPECT_TRUE(t.b.is_focused(t.window()));
    t.w.key("shift-tab");
    // The first shift-tab goes back from B to A; this one wraps from A to C, the last stop.
    t.w.key("shift-tab");
    EXPECT_TRUE(t.c.is_focused(t.window()));
    EXPECT_FALSE(FocusTrapManager::active_trap(t.window(), t.w.app));
}

TEST(FocusTrap, TabAndShiftTabStayInsideTheDialog) {
    TrapWindow t;
    kui::FocusHandle one = tab_stop(), two = tab_stop();
    t.open_dialog_with({one, two});
    t.window().focus(one);
    t.w.draw();
    auto trap = FocusTrapManager::active_trap(t.window(), t.w.app);
    ASSERT_TRUE(trap);
    EXPECT_EQ(*trap, t.w.root().dialogs()[0].focus_handle);
    struct Step {
        const char* key;
        kui::FocusHandle* want;
    };
    // From `one`, the second tab wraps from the last stop to the first, and the last shift-tab
    // wraps the other way. A move that escaped to A, B or C would fail its step.
    for (Step s : std::vector<Step>{{"tab", &two},
                                    {"tab", &one},
                                    {"tab", &two},
                                    {"shift-tab", &one},
                                    {"shift-tab", &two}}) {
        t.w.key(s.key);
        EXPECT_TRUE(s.want->is_focused(t.window())) << s.key;
    }
}

TEST(FocusTrap, TabStaysInsideAnOpenSheet) {
    TrapWindow t;
    kui::FocusHandle one = tab_stop(), two = tab_stop();
    t.w.with_root([&](Root& r, kui::Window& win, kui::Context<Root>& cx) {
        r.open_sheet(
            [one, two](Sheet s, kui::Window&, kui::App&) {
                return std::move(s).child(focusable("one", one)).child(focusable("two", two));
            },
            SheetPlacement::Right, win, cx);
    });
    t.w.draw();
    t.window().focus(one);
    t.w.draw();
    EXPECT_EQ(*FocusTrapManager::active_trap(t.window(), t.w.app),
              t.w.root().sheet()->focus_handle);
    // Starting on `one`, the middle step is the wrap from the sheet's last stop to its first.
    for (kui::FocusHandle* want : {&two, &one, &two}) {
        t.w.key("tab");
        EXPECT_TRUE(want->is_focused(t.window()));
    }
}

TEST(FocusTrap, TabGivesUpAfter101MovesWhenTheTrapHasNoStops) {
    TrapWindow t;
    t.open_dialog_with({});
    // Focus is on the dialog's panel, which is no tab stop: the moves cycle A, B, C outside it,
    // and the 101st ends on B.
    ASSERT_TRUE(FocusTrapManager::active_trap(t.window(), t.w.app));
    // Three stops repeat every three moves: the 99th ends on C, the 100th on A and the 101st on B.
    t.w.key("tab");
    EXPECT_TRUE(t.b.is_focused(t.window()));
}

TEST(FocusTrap, OnlyTheTrapHoldingFocusIsActive) {
    TrapWindow t;
    kui::FocusHandle lower = tab_stop(), upper = tab_stop();
    t.open_dialog_with({lower});
    t.open_dialog_with({upper});
    t.window().focus(lower);
    t.w.draw();
    // The second dialog is open above this one, yet the first one's trap is found: the position of
    // focus decides, not the order of opening.
    EXPECT_EQ(*FocusTrapManager::active_trap(t.window(), t.w.app),
              t.w.root().dialogs()[0].focus_handle);
    t.window().focus(upper);
    t.w.draw();
    EXPECT_EQ(*FocusTrapManager::active_trap(t.window(), t.w.app),
              t.w.root().dialogs()[1].focus_handle);
    // Focus behind the dialogs is in no trap.
    t.window().focus(t.a);
    EXPECT_FALSE(FocusTrapManager::active_trap(t.window(), t.w.app));
}

TEST(FocusTrap, AClosedDialogsTrapIsForgottenAtTheNextRegistration) {
    TrapWindow t;
    t.open_dialog_with({});
    t.open_dialog_with({});
    EXPECT_EQ(t.w.app.global<FocusTrapManager>().size(), 2u);
    close_top_dialog(t.window(), t.w.app);
    // Closing alone is not what the test counts on: this draw registers the remaining dialog's
    // trap again, and that registration drops the closed one's entry.
    t.w.draw();
    EXPECT_EQ(t.w.app.global<FocusTrapManager>().size(), 1u);
}

TEST(FocusTrap, TheSameTrapDrawnWithANewHandleLeadsToIt) {
    FocusTrapManager manager;
    kui::GlobalElementId id{{kui::ElementId("root"), kui::ElementId("dialog-0")}};
    // This handle stays alive to the end of the test, so neither count below can be explained by
    // its expiry.
    kui::FocusHandle old_handle;
    manager.register_trap(id, old_handle);
    {
        kui::FocusHandle replacement;
        manager.register_trap(id, replacement);
        // Registering a known id replaces its entry, so the count stays at one.
        EXPECT_EQ(manager.size(), 1u);
    }
    // The replacement is gone: the next registration drops its entry as well.
    kui::GlobalElementId other{{kui::ElementId("root"), kui::ElementId("sheet")}};
    kui::FocusHandle sheet;
    manager.register_trap(other, sheet);
    // Only the sheet is left. Had the entry still led to `old_handle`, which is alive, the count
    // would be 2. It also shows that the manager does not keep a registered handle alive.
    EXPECT_EQ(manager.size(), 1u);
}

TEST(FocusTrap, NoTrapEverRegisteredFindsNone) {
    ChromeWindow w;
    kui::FocusHandle h;
    // The focused handle belongs to no drawn element, and the answer is an empty result, unlike
    // the missing manager below, which ends the process.
    w.window().focus(h);
    EXPECT_FALSE(FocusTrapManager::active_trap(w.window(), w.app));
}

// A window of its own, drawn by nobody: the kit is never initialised for it.
struct BareView {
    kui::AnyElement render(kui::Window&, kui::Context<BareView>&) {
        return kui::into_any(kui::div());
    }
};

TEST(FocusTrapDeathTest, TabBeforeTheKitIsInitialisedStops) {
    kui::TestApp test_app;
    const kui::WindowHandle handle = test_app.open_window<BareView>(
        {200, 100}, [](kui::Window&, kui::Context<BareView>&) { return BareView{}; });
    // The call runs in a child process, which must die with this text on its error output; the
    // test process carries on.
    EXPECT_DEATH((void)FocusTrapManager::active_trap(test_app.window(handle), test_app.app()),
                 "focus trap manager is missing");
}

}  // namespace
}  // namespace orsolt::ui
