#pragma once
// Drives the app on Qt's event loop: posted work and timers wake it, windows that asked for a
// frame are drawn at most once per display refresh.

#include <QTimer>
#include <memory>

namespace kui {
class App;
}

namespace kui::detail {

struct EventLoop {
    explicit EventLoop(App& app);
    ~EventLoop();
    void run();
    void pump();
    void wake();

    App& app;
    std::unique_ptr<QTimer> timer;
    bool any_window_opened = false;
};

}  // namespace kui::detail
