/*
 * Tests Root through the calls an application makes: the dialog stack and its focus, the drawn
 * scrim, the copy key, and notifications. The RootTest fixture opens a window whose view adds the
 * root's layers, and NotificationTest extends it with access to the notification list. State is
 * changed inside Root::update and read back through Root::read. Timed behaviour runs on the test
 * clock, so a delay passes only when a test advances it. Two tests stand apart from the fixture,
 * one because it needs a text input in its view and one because it needs a window with no Root.
 */
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "support/chrome_window.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window_options.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

// A root view that is not a Root, for the death test.
struct Plain {
    kui::AnyElement render(kui::Window&, kui::Context<Plain>&) { return kui::into_any(kui::div()); }
};

// The members initialise in the order they are declared, and each needs the one before:
// open_root_window() uses `app`, and `window` is looked up by `handle`.
struct RootTest : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle = open_root_window();
    kui::Window& window = test_app.window(handle);

    // A window whose view appends the root's layers, as application windows do.
    kui::WindowHandle open_root_window() {
        // Runs before the window opens, so the kit is set up by the time the Root is made.
        init(app);
        kui::WindowOptions options;
        options.size = {640, 400};
        return *app.open_window(options, [](kui::Window& w, kui::App& a) {
            auto view = a.new_entity_with(testing::LayeredView{});
            return kui::to_any_view(Root::make(kui::to_any_view(view), w, a));
        });
    }
    // The builder keeps the pointer and not the text, so `title` has to outlive the dialog. The
    // string literals passed by the tests do.
    void open(const char* title) {
        Root::update(window, app, [title](Root& root, kui::Window& w, kui::Context<Root>& cx) {
            root.open_dialog(
                [title](Dialog d, kui::Window&, kui::App&) { return std::move(d).title(title); }, w,
                cx);
        });
    }
    const Root& root() { return Root::read(window, app); }
};

// Focus moves from field to First to Second and returns the same way, one step for each close.
TEST_F(RootTest, DialogsStackAndGiveFocusBack) {
    kui::FocusHandle field;
    window.focus(field);
    open("First");
    open("Second");
    ASSERT_EQ(root().dialogs().size(), 2u);
    EXPECT_TRUE(root().dialogs().back().focus_handle.is_focused(window));
    EXPECT_NE(root().dialogs()[0].id, root().dialogs()[1].id);

    close_top_dialog(window, app);
    ASSERT_EQ(root().dialogs().size(), 1u);
    EXPECT_TRUE(root().dialogs().back().focus_handle.is_focused(window));
    close_top_dialog(window, app);
    EXPECT_TRUE(root().dialogs().empty());
    EXPECT_TRUE(field.is_focused(window));

    // An empty stack closes nothing and keeps focus where it is.
    close_top_dialog(window, app);
    EXPECT_TRUE(field.is_focused(window));
}

// Both calls happen within one update. First and Second hold the ids first and first + 1, so the
// replacement gets first + 2 and the stack is back at two.
TEST_F(RootTest, ClosingThenOpeningReplacesTheTopDialog) {
    open("First");
    open("Second");
    std::uint64_t first = root().dialogs().front().id;
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.close_dialog(w, cx);
        root.open_dialog([](Dialog d, kui::Window&, kui::App&) { return d; }, w, cx);
    });
    EXPECT_EQ(root().dialogs().size(), 2u);
    EXPECT_EQ(root().dialogs().back().id, first + 2);
}

TEST_F(RootTest, AGoneFocusTargetLeavesFocusAlone) {
    kui::FocusHandle other;
    {
        // Its last handle goes away at the end of this block while the dialog still has it as
        // saved focus. Saving it does not keep the target alive.
        kui::FocusHandle doomed;
        window.focus(doomed);
        open("Dialog");
    }
    // Moves focus off the dialog, so the check after closing can tell "left alone" from "moved
    // somewhere".
    window.focus(other);
    close_top_dialog(window, app);
    EXPECT_TRUE(root().dialogs().empty());
    EXPECT_TRUE(other.is_focused(window));
}

TEST_F(RootTest, DialogOverWindowIsDrawnOnTheScrim) {
    open("Settings");
    test_app.draw(handle);
    ASSERT_TRUE(testing::save_screenshot(window, app, "dialog_over_window.png"));
    kui::FrameImage frame = window.capture_frame(app);
    // The scrim is the black app colour at 0.6 over the window's panel colour; the dialog panel
    // is `app` inside a `border` line, 448 px wide and centred, from a tenth of the height.
    kui::Rgba corner = frame.pixel(2, 2);
    // A scrim of 0.6 black lets 0.4 of the colour below through: 0x18 is about 0.094, so the
    // corner should read about 0.038. Comparing red is enough, as the expected colours are greys
    // with equal channels.
    kui::Rgba panel_colour = kui::to_rgba(design::parse_design_color("#181818").value());
    EXPECT_NEAR(corner.r, panel_colour.r * 0.4f, 0.01);
    kui::Rgba panel = frame.pixel(frame.width / 2, frame.height / 10 + 20);
    EXPECT_NEAR(panel.r, 0, 0.01);
    // x is (640 - 448) / 2 = 96, the panel's leftmost column, and y is 400 / 10 + 20 = 60, well
    // below the top edge and its corner.
    kui::Rgba border = frame.pixel((640 - 448) / 2, frame.height / 10 + 20);
    kui::Rgba border_colour = kui::to_rgba(design::parse_design_color("#484848").value());
    EXPECT_NEAR(border.r, border_colour.r, 0.02);
}

TEST(RootActions, CopyInAWindowIsTakenByItsFocusedTextInput) {
    // Declared before the window because the view's builder refers to it.
    std::optional<kui::Entity<InputState>> field;
    testing::ChromeWindow w{
        {400, 200}, [&](kui::Div& view, kui::Window& win, kui::App& app) {
            // Creating the input needs the window, so it happens inside the builder. The check
            // keeps a later build from replacing the entity and losing its selection and focus.
            if (!field)
                field = app.new_entity<InputState>([&](kui::Context<InputState>& cx) {
                    return InputState::make(win, cx).default_value("brake");
                });
            view.child(Input(*field).render(win, app));
        }};
    w.app.update(*field, [&](InputState& s, kui::Context<InputState>& cx) {
        s.select_all(cx);
        w.window().focus(s.focus_handle);
    });
    w.settle();
    // A true result means the key press was handled; the clipboard then shows that the focused
    // input was the one to take it.
    EXPECT_TRUE(w.key("secondary-c"));
    auto copied = w.app.read_from_clipboard();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text, "brake");
}

// Two entry points stop with different messages. Each EXPECT_DEATH runs its statement in a child
// process, so the window is still intact for the second.
TEST(RootDeathTest, AWindowWithoutARootStops) {
    kui::TestApp test_app;
    auto handle = test_app.open_window<Plain>(
        {100, 100}, [](kui::Window&, kui::Context<Plain>&) { return Plain{}; });
    kui::Window& window = test_app.window(handle);
    EXPECT_DEATH(close_top_dialog(window, test_app.app()),
                 "BUG: window first layer should be a orsolt_ui::Root.");
    EXPECT_DEATH(Root::read(window, test_app.app()),
                 "The window root view should be of type `ui::Root`.");
}

// Notifications, on the test clock.
struct NotificationTest : RootTest {
    void push(Notification n) {
        Root::update(window, app, [&](Root& root, kui::Window& w, kui::Context<Root>& cx) {
            root.push_notification(std::move(n), w, cx);
        });
    }
    // Counts notifications that are closing too, since these stay in the list until the removal
    // delay has passed.
    std::size_t listed() { return app.read(root().notification_list()).notifications().size(); }
    // Two reads, first the list and then the entity at i. The result is a reference into the app's
    // state, so use it before the next push or clock step.
    const Notification& at(std::size_t i) {
        return app.read(app.read(root().notification_list()).notifications().at(i));
    }
};

// Never instantiated; its typeid serves as a key.
struct SaveKey {};

// The newcomer goes to the end instead of taking the old place, so "other" moves up to index 0.
// Being replaced does not count as a dismissal, and the callback stays silent. A key made of the
// same type plus "op-1" is a different key, which brings the list to three.
TEST_F(NotificationTest, AnEqualKeyReplacesTheOlderNotification) {
    int older_dismissed = 0;
    push(
        Notification::make().with_key(typeid(SaveKey)).with_title("one").on_dismiss([&](kui::App&) {
            ++older_dismissed;
        }));
    push(Notification::make().with_title("other"));
    push(Notification::make().with_key(typeid(SaveKey)).with_title("two"));
    ASSERT_EQ(listed(), 2u);
    EXPECT_EQ(at(0).title->view(), "other");
    EXPECT_EQ(at(1).title->view(), "two");
    push(Notification::make().with_key(typeid(SaveKey), "op-1"));
    EXPECT_EQ(listed(), 3u);
    EXPECT_EQ(older_dismissed, 0);
}

TEST_F(NotificationTest, GeneratedKeysDiffer) {
    Notification a = Notification::make();
    Notification b = Notification::make();
    EXPECT_NE(a.key, b.key);
    ASSERT_TRUE(a.key.element_id);
    // The text form of a UUID has 36 characters in groups of 8-4-4-4-12. Index 14 follows 8 + 1 +
    // 4 + 1 characters and is the version digit, 4 for a random UUID.
    EXPECT_EQ(a.key.element_id->size(), 36u);
    EXPECT_EQ((*a.key.element_id)[14], '4');
}

TEST_F(NotificationTest, AutoHideAfterFiveSecondsRunsTheCallbackOnce) {
    int dismissed = 0;
    push(Notification::make().with_kind(NotificationKind::Success).on_dismiss([&](kui::App&) {
        ++dismissed;
    }));
    // The control: with auto-hide off it must outlast the other one and the further ten seconds.
    push(Notification::make().with_auto_hide(false));
    test_app.advance_clock(std::chrono::milliseconds(4999));
    EXPECT_EQ(listed(), 2u);
    EXPECT_FALSE(at(0).closing);
    test_app.advance_clock(std::chrono::milliseconds(1));
    EXPECT_TRUE(at(0).closing);
    // Hiding has two stages: at five seconds the notification is marked as closing, and after this
    // delay it leaves the list.
    test_app.advance_clock(notification_removal_delay);
    ASSERT_EQ(listed(), 1u);
    EXPECT_FALSE(at(0).auto_hide);
    EXPECT_EQ(dismissed, 1);
    test_app.advance_clock(std::chrono::seconds(10));
    EXPECT_EQ(listed(), 1u);
}

TEST_F(NotificationTest, ClosedByHandBeforeAutoHideIsDismissedOnce) {
    int dismissed = 0;
    push(Notification::make().on_dismiss([&](kui::App&) { ++dismissed; }));
    auto entity = app.read(root().notification_list()).notifications().front();
    // The second call finds the notification already closing and must not run the callback again.
    // The six seconds then take the clock past the five-second auto-hide, which must not run it
    // either.
    Notification::dismiss(entity, window, app);
    Notification::dismiss(entity, window, app);
    test_app.advance_clock(std::chrono::seconds(6));
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace orsolt::ui
