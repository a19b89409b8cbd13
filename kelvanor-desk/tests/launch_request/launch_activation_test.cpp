#include "kelvanor-desk/launch_request/launch_activation.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

// Last, and without Qt's keywords, which would clash with the program's names (here and in the
// sources compiled with this one).
#ifndef QT_NO_KEYWORDS
#define QT_NO_KEYWORDS
#endif
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

namespace kelvanor::desk {
namespace {

struct LaunchTestView {
    kui::AnyElement render(kui::Window&, kui::Context<LaunchTestView>&) {
        return kui::into_any(kui::div().size_full());
    }
};

// A later start of the program (an empty request among them) brings the main window in front of
// the program's other windows, on real (offscreen) windows.
TEST(LaunchActivation, ALaterStartBringsTheMainWindowToTheFront) {
    kui::TestApp test_app(kui::TestAppOptions{.platform_windows = true});
    kui::App& app = test_app.app();
    const auto open = [&](const char* title) {
        kui::WindowOptions options;
        options.title = kui::SharedString(title);
        options.size = {300, 200};
        return *app.open_window(options, [](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(LaunchTestView{}));
        });
    };
    const kui::WindowHandle main = open("Main"), other = open("Other");
    app.draw_windows();
    const auto titled = [](const char* title) -> QWindow* {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->title() == QString::fromUtf8(title))
                return window;
        return nullptr;
    };
    test_app.window(other).activate();
    QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), titled("Other"));

    activate_main_window_for_launch(LaunchRequest{}, main, app);
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), titled("Main"));
    EXPECT_TRUE(test_app.window(main).is_active());
}

}  // namespace
}  // namespace kelvanor::desk
