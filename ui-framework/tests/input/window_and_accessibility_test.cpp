// Windows as the window manager sees them (options, several windows, state, title-bar areas,
// tasks bound to a window) and the accessibility tree assistive technology reads.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleValueInterface>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "input/qt_window_fixture.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;
using testing::Root;

TEST(Windows, OptionsReachTheQtWindow) {
    // With platform_windows the app opens real Qt windows; the tests that leave it out run
    // headless.
    TestApp t{TestAppOptions{.platform_windows = true}};
    WindowOptions options;
    options.title = "Outing";
    options.size = {640, 480};
    options.minimum_size = Size{320, 200};
    options.decorations = WindowDecorations::client;
    options.app_id = "kelvanor-test";
    auto handle = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(
            app.new_entity_with(Root{[](Window&, App&) { return into_any(div()); }}));
    });
    // Stops the test here, since the handle is dereferenced on the next line.
    ASSERT_TRUE(handle);
    Window& w = t.window(*handle);
    QWindow* q = detail::WindowPlatform::qwindow_of(w);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->minimumSize(), QSize(320, 200));
    // Client decorations mean the program draws its own frame, so Qt is told to leave out the
    // system's.
    EXPECT_TRUE(q->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(q->title(), "Outing");
    // Qt keeps the desktop file name for the whole application, not for a window, so it is read
    // from QGuiApplication.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "kelvanor-test");
    EXPECT_EQ(w.decorations(), WindowDecorations::client);
    EXPECT_EQ(w.viewport_size(), (Size{640, 480}));
}

// Opens a window whose root is an empty div, so that only the options differ between cases. The
// caller turns the handle into a window through the same TestApp.
WindowHandle open_with(TestApp& t, const WindowOptions& options) {
    auto handle = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(
            app.new_entity_with(Root{[](Window&, App&) { return into_any(div()); }}));
    });
    EXPECT_TRUE(handle);
    return *handle;
}

// What the user may do to a window, whether it shows, takes focus or opens maximised: each
// reaches the Qt window's flags, sizes or state, and the window's own facts.
TEST(Windows, BehaviourFlagsReachTheQtWindow) {
    // One behaviour: `set` changes the options and `check` looks at the result. Both are plain
    // function pointers, so the lambdas in the table may not capture anything.
    struct Case {
        const char* name;
        void (*set)(WindowOptions&);
        void (*check)(const QWindow&, const Window&);
    };
    const Case cases[] = {
        {"defaults", [](WindowOptions&) {},
         [](const QWindow& q, const Window& w) {
             EXPECT_TRUE(q.isVisible());
             EXPECT_FALSE(q.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
             EXPECT_FALSE(q.flags().testFlag(Qt::CustomizeWindowHint));
             // Equal limits would pin the size, as in the fixed size case below; a default window
             // must leave room between them.
             EXPECT_NE(q.minimumSize(), q.maximumSize());
             EXPECT_FALSE(q.windowStates().testFlag(Qt::WindowMaximized));
             EXPECT_FALSE(w.is_maximized());
         }},
        {"fixed size", [](WindowOptions& o) { o.resizable = false; },
         [](const QWindow& q, const Window&) {
             // A window that cannot be resized has both limits set to the size it was opened with,
             // 300 x 200.
             EXPECT_EQ(q.minimumSize(), QSize(300, 200));
             EXPECT_EQ(q.maximumSize(), QSize(300, 200));
         }},
        {"no minimise button", [](WindowOptions& o) { o.minimizable = false; },
         [](const QWindow& q, const Window&) {
             // CustomizeWindowHint switches off Qt's default title-bar hints, so the buttons that
             // remain have to be named one by one. That is why maximise and close are checked
             // along with the missing minimise.
             EXPECT_TRUE(q.flags().testFlag(Qt::CustomizeWindowHint));
             EXPECT_FALSE(q.flags().testFlag(Qt::WindowMinimizeButtonHint));
             EXPECT_TRUE(q.flags().testFlag(Qt::WindowMaximizeButtonHint));
             EXPECT_TRUE(q.flags().testFlag(Qt::WindowCloseButtonHint));
         }},
        {"no focus", [](WindowOptions& o) { o.focus = false; },
         [](const QWindow& q, const Window&) {
             EXPECT_TRUE(q.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
         }},
        {"hidden", [](WindowOptions& o) { o.show = false; },
         [](const QWindow& q, const Window&) { EXPECT_FALSE(q.isVisible()); }},
        {"maximised", [](WindowOptions& o) { o.maximized = true; },
         [](const QWindow& q, const Window& w) {
             EXPECT_TRUE(q.windowStates().testFlag(Qt::WindowMaximized));
             // Qt's state and the window's own record are compared separately, as one could change
             // without the other.
             EXPECT_TRUE(w.is_maximized());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case keeps the windows and flags of one case out of the next.
        TestApp t{TestAppOptions{.platform_windows = true}};
        WindowOptions options;
        options.size = {300, 200};
        c.set(options);
        Window& w = t.window(open_with(t, options));
        // Showing and changing state reach the window as Qt events, so they are processed before
        // anything is checked.
        QCoreApplication::processEvents();
        QWindow* q = detail::WindowPlatform::qwindow_of(w);
        ASSERT_NE(q, nullptr);
        c.check(*q, w);
    }
}

// The request goes through the window's own minimize, not through Qt, and has to be dropped when
// the option forbids it. The expected state is therefore simply the value of the option.
TEST(Windows, AWindowTheUserMayNotMinimiseRefusesTheRequest) {
    for (bool minimizable : {true, false}) {
        TestApp t{TestAppOptions{.platform_windows = true}};
        WindowOptions options;
        options.minimizable = minimizable;
        Window& w = t.window(open_with(t, options));
        w.minimize();
        QCoreApplication::processEvents();
        EXPECT_EQ(
            detail::WindowPlatform::qwindow_of(w)->windowStates().testFlag(Qt::WindowMinimized),
            minimizable);
    }
}

TEST(Windows, DisplaysAreListedWithTheirBoundsAndOneIsPrimary) {
    TestApp t{TestAppOptions{.platform_windows = true}};
    std::vector<DisplayInfo> displays = t.app().displays();
    ASSERT_FALSE(displays.empty());
    int primaries = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        // A display's id is its position in the list: the first is 0, the second 1, and so on.
        EXPECT_EQ(displays[i].id, DisplayId{static_cast<std::uint32_t>(i)});
        EXPECT_FALSE(displays[i].bounds.empty());
        // Adds 1 for a primary display and 0 for another, so the sum must come to exactly 1.
        primaries += displays[i].primary;
    }
    EXPECT_EQ(primaries, 1);
    std::optional<DisplayInfo> primary = t.app().primary_display();
    ASSERT_TRUE(primary);
    EXPECT_TRUE(primary->primary);
    // Qt's own primary screen is the reference, its integer geometry converted to the bounds type
    // used here.
    QRect g = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(primary->bounds,
              (Bounds{{static_cast<Pixels>(g.x()), static_cast<Pixels>(g.y())},
                      {static_cast<Pixels>(g.width()), static_cast<Pixels>(g.height())}}));
    // A window opened on a display is on it; a headless one reports the display it was given.
    WindowOptions on_first;
    on_first.display = displays[0].id;
    EXPECT_EQ(t.window(open_with(t, on_first)).display(), displays[0].id);
    // The headless app is given an id taken from the real one. It reports that id back, and
    // nullopt when the options name no display.
    TestApp headless;
    Window& h = headless.window(open_with(headless, on_first));
    EXPECT_EQ(h.display(), displays[0].id);
    EXPECT_EQ(headless.window(open_with(headless, WindowOptions{})).display(), std::nullopt);
}

TEST(Windows, SeveralWindowsEachDrawAndCloseAlone) {
    TestApp t{TestAppOptions{.platform_windows = true}};
    // Both closures copy the text pointer, because the inner one runs at each render, after this
    // call has returned.
    auto make = [&](const char* text) {
        return t.open_window<Root>({200, 100}, [text](Window&, Context<Root>&) {
            return Root{[text](Window&, App&) { return into_any(div().child(text)); }};
        });
    };
    WindowHandle a = make("first"), b = make("second");
    EXPECT_EQ(t.app().windows().size(), 2u);
    t.app().draw_windows();
    // Drawing clears the need to draw; refresh_windows then sets it again for both windows, which
    // the next checks rely on.
    EXPECT_FALSE(t.window(a).needs_draw());
    t.app().refresh_windows();
    EXPECT_TRUE(t.window(a).needs_draw());
    EXPECT_TRUE(t.window(b).needs_draw());
    t.window(a).remove_window();
    // Removal is finished by running the pending work; after that only the second handle is
    // listed.
    t.run_until_parked();
    EXPECT_EQ(t.app().windows(), (std::vector<WindowHandle>{b}));
}

// The close a window manager sends asks the window first: a window that keeps itself open (to
// ask about unsaved work, say) refuses the event and stays; a quit closes it without asking.
TEST(Windows, AClosePersonAsksForWaitsForTheWindowsAnswer) {
    // `allow` is the handler's answer and `quitting` whether the app quits first; `asked` and
    // `closed` are what must follow. The quitting case answers no and must close all the same,
    // without the handler being called.
    const struct {
        const char* name;
        bool allow;
        bool quitting;
        bool asked;
        bool closed;
    } cases[] = {{"kept open", false, false, true, false},
                 {"allowed", true, false, true, true},
                 {"quitting", false, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtWindowTest f;
        f.open({200, 100}, [](Window&, App&) { return into_any(div()); });
        int asked = 0;
        // The handler refers to `asked` and `c`, which both outlive the window's use in this turn
        // of the loop.
        f.window().on_close_request([&](Window&, App&) {
            ++asked;
            return c.allow;
        });
        // The quit comes before the close event, so the event finds the app already quitting.
        if (c.quitting)
            f.t.app().quit();
        QCloseEvent event;
        QCoreApplication::sendEvent(f.qwindow(), &event);
        f.t.run_until_parked();
        EXPECT_EQ(asked > 0, c.asked);
        // Refusing is expressed by ignoring the event: Qt takes an accepted close event as leave
        // to close the window.
        EXPECT_EQ(event.isAccepted(), c.closed);
        // find_window gives null once the window is gone, so this holds exactly when the window
        // was closed.
        EXPECT_EQ(f.t.app().find_window(f.handle) == nullptr, c.closed);
    }
    // The program's own close button asks the same.
    QtWindowTest f;
    f.open({200, 100}, [](Window&, App&) { return into_any(div()); });
    // Captured by reference, so the same handler first refuses and then, once this turns true,
    // agrees.
    bool allow = false;
    f.window().on_close_request([&](Window&, App&) { return allow; });
    // The return value tells the caller the answer, and the lookup after the pending work confirms
    // that the window is still there.
    EXPECT_FALSE(f.window().request_close());
    f.t.run_until_parked();
    ASSERT_NE(f.t.app().find_window(f.handle), nullptr);
    allow = true;
    EXPECT_TRUE(f.window().request_close());
    f.t.run_until_parked();
    EXPECT_EQ(f.t.app().find_window(f.handle), nullptr);
}

// Activating a window brings it in front of the program's other windows with the keyboard, and a
// minimised one comes back first.
TEST(Windows, ActivatingAWindowBringsItForwardWithTheKeyboard) {
    TestApp t{TestAppOptions{.platform_windows = true}};
    auto make = [&] {
        return t.open_window<Root>({200, 100}, [](Window&, Context<Root>&) {
            return Root{[](Window&, App&) { return into_any(div()); }};
        });
    };
    const WindowHandle a = make(), b = make();
    t.app().draw_windows();
    QWindow* qa = detail::WindowPlatform::qwindow_of(t.window(a));
    QWindow* qb = detail::WindowPlatform::qwindow_of(t.window(b));
    // Each step moves the focus to the other window. Ending on b leaves a behind it, ready for the
    // minimised case below.
    for (const WindowHandle front : {b, a, b}) {
        t.window(front).activate();
        QCoreApplication::processEvents();
        EXPECT_EQ(QGuiApplication::focusWindow(), front == a ? qa : qb);
        EXPECT_TRUE(t.window(front).is_active());
        // Only one window may be active, so the other must have given it up.
        EXPECT_FALSE(t.window(front == a ? b : a).is_active());
    }
    // Minimised directly through Qt, so that activate has to notice a state it did not set itself.
    qa->showMinimized();
    QCoreApplication::processEvents();
    t.window(a).activate();
    QCoreApplication::processEvents();
    EXPECT_FALSE(qa->windowStates().testFlag(Qt::WindowMinimized));
    EXPECT_EQ(QGuiApplication::focusWindow(), qa);
}

TEST(Windows, ZoomAndFullScreenAreReportedBack) {
    QtWindowTest f;
    f.open({200, 100}, [](Window&, App&) { return into_any(div()); });
    // zoom is a toggle: the first call maximises and the second restores. The events are processed
    // in between, because the window reports the state that comes back from the platform.
    f.window().zoom();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.window().is_maximized());
    f.window().zoom();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.window().is_maximized());
    f.window().toggle_fullscreen();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.window().is_fullscreen());
    f.window().set_client_inset(10);
    // Two tiled edges are enough for is_tiled to hold.
    f.window().set_tiling({.top = true, .left = true});
    EXPECT_EQ(f.window().client_inset(), 10);
    EXPECT_TRUE(f.window().tiling().is_tiled());
}

// A client-drawn title bar reports its height as it renders; the window keeps the last one.
TEST(Windows, TheTitleBarHeightIsWhatTheBarLastReported) {
    TestApp t;
    // The render closure refers to this variable, so changing it changes what the next frame
    // reports.
    Pixels reported = 50;
    auto h = t.open_window<Root>({300, 100}, [&](Window&, Context<Root>&) {
        return Root{[&](Window& w, App&) {
            w.set_titlebar_height(reported);
            return into_any(div().w_full().h(px(reported)));
        }};
    });
    // The height is reported from the root's render, so there is none before the first draw.
    EXPECT_EQ(t.window(h).titlebar_height(), std::nullopt);
    t.draw(h);
    EXPECT_EQ(t.window(h).titlebar_height(), 50);
    reported = 64;
    // The new height of 64 is seen only when the root renders again, which takes a refresh and a
    // draw.
    t.window(h).refresh();
    t.draw(h);
    EXPECT_EQ(t.window(h).titlebar_height(), 64);
    t.window(h).set_titlebar_height(-1);  // no height: the last one stands
    EXPECT_EQ(t.window(h).titlebar_height(), 64);
}

TEST(Windows, TitleBarAreasAnswerThePlatformHitTest) {
    QtWindowTest f;
    f.open({300, 100}, [](Window&, App&) {
        return into_any(
            div()
                .flex()
                .w_full()
                .h(px(30))
                .window_control_area(WindowControlArea::drag)
                .child(div().size(px(30)).window_control_area(WindowControlArea::minimize))
                .child(div().size(px(30)).window_control_area(WindowControlArea::close)));
    });
    Window& w = f.window();
    // The button lies inside the bar, which is itself a drag area; the inner area wins. The first
    // button covers x 0 to 30, the second 30 to 60.
    EXPECT_EQ(w.window_control_area_at({10, 10}), WindowControlArea::minimize);
    EXPECT_EQ(w.window_control_area_at({40, 10}), WindowControlArea::close);
    // Right of the buttons only the bar is left, so the answer is drag.
    EXPECT_EQ(w.window_control_area_at({200, 10}), WindowControlArea::drag);
    // y = 60 is below the 30-pixel bar, where no area is declared.
    EXPECT_EQ(w.window_control_area_at({200, 60}), std::nullopt);
}

// Waits on the foreground timer, then tries to reach the window and counts which way it went. The
// AsyncWindow is held by value, but the executor and both counters are references and must outlive
// the task.
Task<void> touch_window_later(AsyncWindow w, ForegroundExecutor& fg, int& reached, int& failed) {
    co_await fg.timer(std::chrono::milliseconds(10));
    // The update runs its closure only while the window is open; otherwise the result is false and
    // nothing is touched.
    auto r = w.update([&](Window&, App&) { ++reached; });
    if (!r)
        ++failed;
}

TEST(Windows, TasksReachTheirWindowOnlyWhileItIsOpen) {
    QtWindowTest f;
    f.open({100, 100}, [](Window&, App&) { return into_any(div()); });
    int reached = 0, failed = 0;
    ForegroundExecutor& fg = f.t.app().foreground();
    auto first =
        f.window().spawn([&](AsyncWindow w) { return touch_window_later(w, fg, reached, failed); });
    // 20 ms takes the test clock past the 10 ms timer, so the first task finishes while the window
    // is open.
    f.t.advance_clock(std::chrono::milliseconds(20));
    EXPECT_EQ(reached, 1);
    auto second =
        f.window().spawn([&](AsyncWindow w) { return touch_window_later(w, fg, reached, failed); });
    // The second task is still waiting on its timer here. When it wakes the window is gone, so
    // `failed` goes up and `reached` stays at 1.
    f.window().remove_window();
    f.t.advance_clock(std::chrono::milliseconds(20));
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(failed, 1);
}

// Carries no data; it exists only to emit integers for the listener below.
struct Source {};
// Sums the numbers it hears. It holds its own subscription, so the two live and end together.
struct Listener {
    int heard = 0;
    Subscription sub;
};

TEST(Windows, SubscriptionsWithinAWindowSeeItAndEndWithIt) {
    QtWindowTest f;
    f.open({100, 100}, [](Window&, App&) { return into_any(div()); });
    App& app = f.t.app();
    Entity<Source> source = app.new_entity_with(Source{});
    WindowHandle seen{};
    Entity<Listener> listener = app.new_entity<Listener>([&](Context<Listener>& cx) {
        Listener l;
        // subscribe_in binds the handler to a window as well as to the source, which is how the
        // handler comes by a Window&.
        l.sub = cx.subscribe_in<int>(source, f.window(),
                                     [&](Listener& self, const Entity<Source>&, const int& n,
                                         Window& w, Context<Listener>&) {
                                         self.heard += n;
                                         seen = w.handle();
                                     });
        return l;
    });
    app.update(source, [](Source&, Context<Source>& cx) { cx.emit(3); });
    EXPECT_EQ(app.read(listener).heard, 3);
    EXPECT_EQ(seen, f.handle);
    f.window().remove_window();
    f.t.run_until_parked();
    // Listener, subscription and source all still exist, so only the closed window can keep this 4
    // out: the sum stays 3 and does not become 7.
    app.update(source, [](Source&, Context<Source>& cx) { cx.emit(4); });
    EXPECT_EQ(app.read(listener).heard, 3) << "the window has closed";
}

// ---- accessibility ----

TEST(Accessibility, RolesStatesValuesAndLabelsReachQtsInterfaces) {
    QtWindowTest f;
    // Declared outside the render closure so that it is the same handle in each frame and can be
    // focused from the test.
    FocusHandle ok_focus;
    f.open({300, 200}, [&](Window&, App&) {
        Div list = div().id("laps").role(AccessRole::list).aria_label("Laps");
        for (int i = 1; i <= 3; ++i)
            list.child(div()
                           .id(ElementId("lap", static_cast<std::uint64_t>(i)))
                           .h(px(20))
                           .role(AccessRole::list_item)
                           .aria_label(SharedString("Lap " + std::to_string(i)))
                           .aria_selected(i == 2)
                           .aria_disabled(i == 3)
                           .aria_position_in_set(i, 3));
        return into_any(div()
                            .flex_col()
                            .child(div()
                                       .size(px(40))
                                       .role(AccessRole::button)
                                       .aria_label("OK")
                                       .track_focus(ok_focus))
                            .child(div()
                                       .h(px(20))
                                       .role(AccessRole::slider)
                                       .aria_label("Zoom")
                                       .aria_numeric_value(2.5)
                                       .aria_value_range(1, 10))
                            .child(std::move(list)));
    });
    // Focus is set after opening, so another frame is drawn before the accessible tree is read.
    ok_focus.focus(f.window());
    f.draw();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(f.qwindow());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Window);
    // Button, slider and list. The column around them has no role and does not appear as a level
    // of its own.
    ASSERT_EQ(root->childCount(), 3);

    QAccessibleInterface* ok = root->child(0);
    EXPECT_EQ(ok->role(), QAccessible::Button);
    EXPECT_EQ(ok->text(QAccessible::Name), "OK");
    EXPECT_TRUE(ok->state().focused);
    EXPECT_EQ(ok->parent(), root);

    QAccessibleInterface* zoom = root->child(1);
    EXPECT_EQ(zoom->role(), QAccessible::Slider);
    // Qt exposes numbers through a separate interface that may be null, so it is checked before
    // use.
    ASSERT_NE(zoom->valueInterface(), nullptr);
    EXPECT_DOUBLE_EQ(zoom->valueInterface()->currentValue().toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(zoom->valueInterface()->maximumValue().toDouble(), 10);

    QAccessibleInterface* laps = root->child(2);
    EXPECT_EQ(laps->role(), QAccessible::List);
    ASSERT_EQ(laps->childCount(), 3);
    QAccessibleInterface* second = laps->child(1);
    EXPECT_EQ(second->text(QAccessible::Name), "Lap 2");
    EXPECT_TRUE(second->state().selected);
    EXPECT_FALSE(laps->child(0)->state().selected);
    EXPECT_TRUE(laps->child(2)->state().disabled) << "an unavailable item says so";
    EXPECT_FALSE(second->state().disabled);
    // The position 2 in a set of 3 reaches Qt as the item's description text.
    EXPECT_EQ(second->text(QAccessible::Description), "2 of 3");
    EXPECT_EQ(laps->indexOfChild(second), 1);

    // The same element keeps its interface from frame to frame.
    f.window().refresh();
    f.draw();
    // Compares pointers: a redraw builds the elements again, but a client that holds this
    // interface must still find the same item.
    EXPECT_EQ(root->child(2)->child(1), second);
}

// Qt tells a text area from a one-line field by the multi-line state of an editable text.
TEST(Accessibility, AMultiLineTextInputIsEditableTextWithTheMultiLineState) {
    QtWindowTest f;
    f.open({300, 200}, [&](Window&, App&) {
        return into_any(
            div()
                .flex_col()
                .child(div().h(px(20)).role(AccessRole::text_input).aria_label("Name"))
                .child(
                    div().h(px(60)).role(AccessRole::multi_line_text_input).aria_label("Script")));
    });
    f.draw();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(f.qwindow());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    // `child` is the field's index under the root, in the order the inputs were added.
    struct Case {
        int child;
        bool multi_line;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        QAccessibleInterface* field = root->child(c.child);
        EXPECT_EQ(field->role(), QAccessible::EditableText) << c.child;
        // multiLine is a one-bit integer field in Qt's state, so it is converted before being
        // compared with a bool.
        EXPECT_EQ(static_cast<bool>(field->state().multiLine), c.multi_line) << c.child;
    }
}

}  // namespace
}  // namespace kui
