// The scripts window on real (offscreen) windows, closed and quit as a person does it, through
// Qt's own close and mouse events: unsaved edits are never dropped without asking, a quit waits
// for the answer, and opening the window again brings it to the front.

#include <gtest/gtest.h>

#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "scripts_window/library_window.hpp"
#include "ui-framework/window.hpp"

// Last, and without Qt's keywords, which would clash with the program's names (here and in the
// sources compiled with this one).
#ifndef QT_NO_KEYWORDS
#define QT_NO_KEYWORDS
#endif
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace kelvanor::desk {
namespace {

const std::string speed_edited = "return { kind = 'math' } -- edited\n";

struct ClosingWindow : LibraryWindow {
    ClosingWindow() : LibraryWindow(kui::TestAppOptions{.platform_windows = true}) {}

    QWindow* qwindow_titled(std::string_view title) {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->title() ==
                    QString::fromUtf8(title.data(), static_cast<int>(title.size())) &&
                window->isVisible())
                return window;
        return nullptr;
    }
    QWindow* scripts_qwindow() { return qwindow_titled("Kelvanor - Scripts"); }
    bool scripts_window_open() { return app.find_window(handle) != nullptr; }
    // Opens speed.luau and types over it, so that the editor holds unsaved edits.
    void edit_speed() {
        ASSERT_TRUE(click("speed.luau"));
        ASSERT_TRUE(run_until([&] { return editor().has_value(); }));
        app.update(app.read(*editor()).input,
                   [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                       input.select_all(cx);
                       input.replace_text_in_range(std::nullopt, speed_edited, window(), cx);
                   });
        draw();
        ASSERT_TRUE(app.read(*editor()).dirty);
    }
    // The close a window manager sends; whether the window took it.
    bool send_close(QWindow* target) {
        QCloseEvent event;
        QCoreApplication::sendEvent(target, &event);
        test_app.run_until_parked();
        return event.isAccepted();
    }
    // Clicks the last text drawn so (a prompt's button lies over the toolbar's) with Qt's mouse.
    bool press_text(std::string_view wanted) {
        draw();
        const kui::TextPrimitive* found = nullptr;
        for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                found = text;
        if (found == nullptr)
            return false;
        const QPoint at(static_cast<int>(found->origin.x + 2),
                        static_cast<int>(found->origin.y + found->line_height / 2));
        QTest::mouseClick(scripts_qwindow(), Qt::LeftButton, {}, at);
        test_app.run_until_parked();
        if (scripts_window_open())
            draw();
        return true;
    }
};

// A close of the window while its editor holds unsaved edits keeps it open and asks; each answer
// does what it says, and a clean editor closes at once.
TEST(ScriptsWindowClosing, ClosingWithUnsavedEditsAsksAndEachAnswerIsKept) {
    const struct {
        const char* answer;  // none: no edits
        bool closes;
        bool saved;
    } cases[] = {{nullptr, true, false},
                 {"Cancel", false, false},
                 {"Discard", true, false},
                 {"Save", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "no edits");
        ClosingWindow w;
        const std::string original = read_file(w.library / "speed.luau");
        if (c.answer == nullptr) {
            ASSERT_TRUE(w.click("speed.luau"));
            ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
            EXPECT_TRUE(w.send_close(w.scripts_qwindow()));
            EXPECT_FALSE(w.scripts_window_open());
            continue;
        }
        w.edit_speed();
        EXPECT_FALSE(w.send_close(w.scripts_qwindow())) << "the window keeps itself open";
        ASSERT_TRUE(w.scripts_window_open());
        ASSERT_TRUE(w.shown("Save changes to this script?"));
        EXPECT_TRUE(w.shown("Cancel")) << "closing the window alone may be taken back";
        ASSERT_TRUE(w.press_text(c.answer));
        EXPECT_TRUE(w.run_until([&] { return w.scripts_window_open() != c.closes; }));
        EXPECT_EQ(read_file(w.library / "speed.luau"), c.saved ? speed_edited : original);
        if (!c.closes) {
            EXPECT_TRUE(w.app.read(*w.editor()).dirty) << "the edits stay in the editor";
            EXPECT_FALSE(w.shown("Save changes to this script?"));
        }
        EXPECT_FALSE(w.app.quitting()) << "closing the scripts window ends nothing else";
    }
}

// Closing the main window quits, but the scripts window's unsaved edits are asked about first:
// the scripts window comes to the front with Save and Discard (a quit has no way back), the
// other windows close, and the program ends once the edits are saved or dropped. A save that is
// refused keeps the window, the edits and the program.
TEST(ScriptsWindowClosing, AQuitWithUnsavedEditsWaitsForSaveOrDiscard) {
    const struct {
        const char* answer;
        bool changed_on_disk;
        bool quits;
    } cases[] = {{"Discard", false, true}, {"Save", false, true}, {"Save", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.changed_on_disk ? ", file changed on disk" : ""));
        ClosingWindow w;
        const auto main = open_main_window(w.app);
        ASSERT_TRUE(main.has_value()) << main.error().message;
        w.test_app.draw(*main);
        const std::string original = read_file(w.library / "speed.luau");
        w.edit_speed();
        const std::string theirs = "return { kind = 'math' } -- theirs\n";
        if (c.changed_on_disk)
            write_file(w.library / "speed.luau", theirs);
        QWindow* main_qwindow = w.qwindow_titled(main_window_title);
        ASSERT_NE(main_qwindow, nullptr);
        w.test_app.window(*main).activate();
        QCoreApplication::processEvents();

        EXPECT_TRUE(w.send_close(main_qwindow));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.app.find_window(*main), nullptr) << "the main window closes";
        ASSERT_TRUE(w.scripts_window_open()) << "the scripts window waits for the answer";
        EXPECT_FALSE(w.app.quitting());
        EXPECT_EQ(QGuiApplication::focusWindow(), w.scripts_qwindow()) << "in front, to be seen";
        ASSERT_TRUE(w.shown("Save changes to this script?"));
        EXPECT_TRUE(w.shown("Discard"));
        EXPECT_FALSE(w.shown("Cancel"));
        w.test_app.simulate_keystroke(w.handle, "escape");
        EXPECT_TRUE(w.shown("Save changes to this script?")) << "Escape is no answer to a quit";

        ASSERT_TRUE(w.press_text(c.answer));
        EXPECT_TRUE(w.run_until([&] { return w.app.quitting() == c.quits; }));
        EXPECT_EQ(w.scripts_window_open(), !c.quits);
        if (c.changed_on_disk) {
            EXPECT_TRUE(w.noted(
                "The script changed on disk. Reload it before saving, deleting, or restoring it."));
            EXPECT_EQ(read_file(w.library / "speed.luau"), theirs);
            EXPECT_TRUE(w.app.read(*w.editor()).dirty) << "the edits are still there";
        } else {
            EXPECT_EQ(read_file(w.library / "speed.luau"),
                      c.answer[0] == 'S' ? speed_edited : original);
        }
    }
}

// The Scripts button of the main window (its action) brings the open scripts window in front
// of the main window rather than opening another one.
TEST(ScriptsWindowClosing, TheScriptsActionBringsTheOpenWindowToTheFront) {
    ClosingWindow w;
    const auto main = open_main_window(w.app);
    ASSERT_TRUE(main.has_value()) << main.error().message;
    w.test_app.draw(*main);
    kui::Window& main_window = w.test_app.window(*main);
    main_window.activate();
    QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), w.qwindow_titled(main_window_title));

    EXPECT_TRUE(main_window.dispatch_action(ManageMathChannels{}));
    w.test_app.run_until_parked();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), w.scripts_qwindow());
    EXPECT_EQ(w.app.windows().size(), 2U) << "no second scripts window";
}

}  // namespace
}  // namespace kelvanor::desk
