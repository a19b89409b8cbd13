#pragma once
// The QWindow of a platform window: it turns Qt's events into the window's input and frames.

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWindow>
#include <cstdint>

#include "platform/window_platform.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_bounds.hpp"

namespace kui::detail {

class PlatformWindow final : public QWindow {
  public:
    PlatformWindow(WindowPlatform& owner) : owner_(owner) {
        setSurfaceType(QSurface::RasterSurface);
        QObject::connect(this, &QWindow::screenChanged,
                         [this] { notify_window_bounds_changed(owner_.window, owner_.app); });
    }
    WindowPlatform& owner() { return owner_; }

  protected:
    bool event(QEvent* e) override {
        if (handle_input(e))
            return true;
        kui::Window& w = owner_.window;
        switch (e->type()) {
            case QEvent::Expose:
            case QEvent::UpdateRequest:
                w.set_scale_factor(static_cast<float>(devicePixelRatio()));
                w.refresh();
                owner_.app.draw_windows();
                return true;
            case QEvent::Resize: {
                auto* r = static_cast<QResizeEvent*>(e);
                w.resize({static_cast<Pixels>(r->size().width()),
                          static_cast<Pixels>(r->size().height())});
                w.set_scale_factor(static_cast<float>(devicePixelRatio()));
                owner_.app.draw_windows();
                return true;
            }
            case QEvent::Move:
                notify_window_bounds_changed(w, owner_.app);
                return QWindow::event(e);
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                w.set_active(e->type() == QEvent::FocusIn);
                owner_.app.draw_windows();
                return QWindow::event(e);
            case QEvent::WindowStateChange:
                w.set_maximized(windowStates().testFlag(Qt::WindowMaximized));
                w.set_fullscreen(windowStates().testFlag(Qt::WindowFullScreen));
                owner_.app.draw_windows();
                return QWindow::event(e);
            case QEvent::Close: {
                // Closed after this event returns: the QWindow may not be deleted inside it. A
                // quit closes every window as it ends (the program asked before it quit);
                // otherwise the person asked, and the window may keep itself open.
                App& app = owner_.app;
                if (app.quitting()) {
                    WindowHandle h = w.handle();
                    app.foreground().post([&app, h] { app.close_window(h); });
                    return true;
                }
                e->setAccepted(w.request_close());
                return true;
            }
            default:
                return QWindow::event(e);
        }
    }

  private:
    // Pointer, keyboard, input-method and drop events, each dispatched inside one update so the
    // effects of every listener flush together; then the frames they asked for are drawn.
    bool handle_input(QEvent* e) {
        App::UpdateScope scope(owner_.app);
        bool handled = dispatch_input(e);
        if (handled)
            owner_.app.defer([](App& app) { app.draw_windows(); });
        return handled;
    }
    bool dispatch_input(QEvent* e);
    int click_count_for(const QMouseEvent& m);

    WindowPlatform& owner_;
    std::uint64_t last_press_ms_ = 0;
    QPointF last_press_at_;
    Qt::MouseButton last_press_button_ = Qt::NoButton;
    int click_count_ = 0;
};

}  // namespace kui::detail
