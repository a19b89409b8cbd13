// Window-manager facts a window reports and the requests it makes of the window manager.

#include "platform/window_platform.hpp"
#include "ui-framework/window.hpp"

#include <utility>

namespace kui {

void Window::set_fullscreen(bool fullscreen) {
    if (fullscreen_ != fullscreen) {
        fullscreen_ = fullscreen;
        refresh();
    }
}

void Window::set_tiling(Tiling tiling) {
    if (tiling_ != tiling) {
        tiling_ = tiling;
        refresh();
    }
}

void Window::set_client_inset(Pixels inset) {
    if (inset >= 0 && inset != client_inset_) {
        client_inset_ = inset;
        platform_->set_client_inset(inset);
        refresh();
    }
}

std::optional<DisplayId> Window::display() const {
    if (platform_->qwindow)
        return platform_->display();
    return opened_on_;
}

std::optional<Bounds> Window::screen_bounds() const {
    return platform_->screen_bounds();
}

void Window::run_close_handlers() {
    auto handlers = std::exchange(close_handlers_, {});
    for (auto& handler : handlers)
        handler(*this, app_);
}

void Window::set_titlebar_height(Pixels height) {
    // Reported every frame: a change of it alone needs no new frame.
    if (height >= 0)
        titlebar_height_ = height;
}

void Window::start_window_move() {
    if (movable_)
        platform_->start_move();
}

void Window::start_window_resize(ResizeEdge edge) {
    if (resizable_)
        platform_->start_resize(edge);
}

void Window::minimize() {
    if (minimizable_)
        platform_->minimize();
}

void Window::zoom() {
    platform_->set_maximized(!maximized_);
    if (!platform_->qwindow)
        set_maximized(!maximized_);
}

void Window::toggle_fullscreen() {
    platform_->set_fullscreen(!fullscreen_);
    if (!platform_->qwindow)
        set_fullscreen(!fullscreen_);
}

void Window::remove_window() {
    App& app = app_;
    WindowHandle h = handle_;
    app_.foreground().post([&app, h] { app.close_window(h); });
}

}  // namespace kui
