// Window-manager facts a window reports and the requests it makes of the window manager.

#include "platform/window_platform.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_bounds.hpp"
#include "window/window_members.hpp"

#include <utility>

namespace kui {

// Records the state and asks the platform for nothing; toggle_fullscreen makes the request.
// Setting the value it already has returns without a new frame or a call to the bounds observers.
void Window::set_fullscreen(bool fullscreen) {
    if (m_->fullscreen_ != fullscreen) {
        m_->fullscreen_ = fullscreen;
        refresh();
        notify_window_bounds_changed(*this, app_);
    }
}

void Window::set_tiling(Tiling tiling) {
    if (m_->tiling_ != tiling) {
        m_->tiling_ = tiling;
        refresh();
    }
}

// A negative or unchanged inset is dropped before it reaches the platform, so repeating the same
// value costs no frame.
void Window::set_client_inset(Pixels inset) {
    if (inset >= 0 && inset != m_->client_inset_) {
        m_->client_inset_ = inset;
        m_->platform_->set_client_inset(inset);
        refresh();
    }
}

std::optional<DisplayId> Window::display() const {
    // Without a qwindow, the answer is the display noted in opened_on_, which may be empty.
    if (m_->platform_->qwindow)
        return m_->platform_->display();
    return m_->opened_on_;
}

std::optional<Bounds> Window::screen_bounds() const {
    return m_->platform_->screen_bounds();
}

void Window::run_close_handlers() {
    // Emptying the member first means each handler runs once, and one added meanwhile lands in the
    // new list without disturbing this loop.
    auto handlers = std::exchange(m_->close_handlers_, {});
    for (auto& handler : handlers)
        handler(*this, app_);
}

void Window::on_close_request(std::function<bool(Window&, App&)> cb) {
    m_->close_request_handlers_.push_back(std::move(cb));
}

// The first handler to return false keeps the window open, and those after it are not asked. True
// means the close has been posted.
bool Window::request_close() {
    App::UpdateScope scope(app_);
    // A copy: a handler may add another.
    auto handlers = m_->close_request_handlers_;
    for (auto& handler : handlers)
        if (!handler(*this, app_))
            return false;
    remove_window();
    return true;
}

void Window::set_titlebar_height(Pixels height) {
    // Reported every frame: a change of it alone needs no new frame.
    if (height >= 0)
        m_->titlebar_height_ = height;
}

void Window::start_window_move() {
    if (m_->movable_)
        m_->platform_->start_move();
}

void Window::start_window_resize(ResizeEdge edge) {
    if (m_->resizable_)
        m_->platform_->start_resize(edge);
}

void Window::minimize() {
    if (m_->minimizable_)
        m_->platform_->minimize();
}

void Window::zoom() {
    m_->platform_->set_maximized(!m_->maximized_);
    // With no qwindow, the new state is recorded here directly.
    if (!m_->platform_->qwindow)
        set_maximized(!m_->maximized_);
}

void Window::toggle_fullscreen() {
    m_->platform_->set_fullscreen(!m_->fullscreen_);
    if (!m_->platform_->qwindow)
        set_fullscreen(!m_->fullscreen_);
}

void Window::activate() {
    m_->platform_->activate();
}

void Window::remove_window() {
    // The task captures the app and the handle, not `this`, so it doesn't rely on this Window
    // still existing when it runs.
    App& app = app_;
    WindowHandle h = handle_;
    app_.foreground().post([&app, h] { app.close_window(h); });
}

}  // namespace kui
