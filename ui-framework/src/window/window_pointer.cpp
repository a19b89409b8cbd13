// Pointer input of a window: hover, press and the mouse, wheel and pinch listeners of the last
// frame, run in a capture pass (back to front) and a bubble pass (front to back); in-app drags
// and files dragged in from the desktop; title-bar control areas.

#include <algorithm>
#include <cmath>

#include "platform/window_platform.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/window.hpp"
#include "window/window_input.hpp"
#include "window/window_members.hpp"

namespace kui {

namespace {

bool contains_id(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A wheel or a pinch goes to what lies under its own position. The platform sends no move to
// where the pointer already is, so a window opened under a still pointer, or one the pointer
// reached without moving, has not seen it arrive: the hover is taken at the event first.
// Returns whether that changed the hover.
template <class HoveredAt>
bool aim_at(detail::WindowMembers& m, Point position, HoveredAt hovered_at) {
    if (position == m.mouse_)
        return false;
    m.hovered_before_ = m.hovered_;
    m.mouse_ = position;
    m.hovered_ = hovered_at(position);
    return m.hovered_ != m.hovered_before_;
}

}  // namespace

template <class E>
void Window::run_mouse_listeners(std::vector<MouseListener<E>>& listeners, const E& event) {
    // Taken out while they run: a listener that draws a frame replaces them, and then the new
    // ones are kept.
    std::vector<MouseListener<E>> run = std::move(listeners);
    listeners.clear();
    m_->input_->stopped = false;
    m_->input_->stopped_in_capture = false;
    auto dispatch = [&] {
        for (auto& l : run) {
            l(event, DispatchPhase::capture, *this, app_);
            if (m_->input_->stopped) {
                m_->input_->stopped_in_capture = true;
                return;
            }
        }
        for (auto it = run.rbegin(); it != run.rend(); ++it) {
            (*it)(event, DispatchPhase::bubble, *this, app_);
            if (m_->input_->stopped)
                return;
        }
    };
    dispatch();
    if (listeners.empty())
        listeners = std::move(run);
}

bool Window::was_hovered(const Hitbox& h) const {
    return contains_id(m_->hovered_before_, h.id);
}

bool Window::is_active(const Hitbox& h) const {
    return m_->mouse_down_ && contains_id(m_->pressed_hitboxes_, h.id);
}

void Window::on_mouse_down(MouseListener<MouseDownEvent> l) {
    m_->input_->mouse_down.push_back(std::move(l));
}
void Window::on_mouse_up(MouseListener<MouseUpEvent> l) {
    m_->input_->mouse_up.push_back(std::move(l));
}
void Window::on_mouse_move(MouseListener<MouseMoveEvent> l) {
    m_->input_->mouse_move.push_back(std::move(l));
}
void Window::on_scroll_wheel(MouseListener<ScrollWheelEvent> l) {
    m_->input_->scroll_wheel.push_back(std::move(l));
}
void Window::on_pinch(MouseListener<PinchEvent> l) {
    m_->input_->pinch.push_back(std::move(l));
}
void Window::on_frame_hover(std::function<void(Window&, App&)> check) {
    m_->input_->hover_leaves.push_back(std::move(check));
}
void Window::report_frame_hover(App& app) {
    // Taken out while they run: a check that draws a frame leaves that frame's own in place.
    std::vector<std::function<void(Window&, App&)>> checks = std::move(m_->input_->hover_leaves);
    m_->input_->hover_leaves.clear();
    for (auto& check : checks)
        check(*this, app);
}
void Window::stop_propagation() {
    m_->input_->stopped = true;
}
void Window::take_press() {
    m_->input_->press_taken = true;
    m_->pressed_hitboxes_.clear();
}
void Window::propagate() {
    m_->input_->propagate_requested = true;
}

// ---- simple input ----

// ---- dispatch ----

void Window::dispatch_mouse_move(const MouseMoveEvent& e) {
    run_input_hook(app_);
    m_->hovered_before_ = m_->hovered_;
    m_->mouse_ = e.position;
    m_->hovered_ = hovered_at(e.position);
    if (m_->hovered_ != m_->hovered_before_)
        refresh();
    if (m_->input_->armed_drag && e.dragging()) {
        Point moved = e.position - m_->input_->armed_drag->press;
        if (std::hypot(moved.x, moved.y) >= detail::drag_threshold_px) {
            m_->input_->drag = std::move(m_->input_->armed_drag->drag);
            m_->input_->armed_drag.reset();
        }
    }
    if (m_->input_->drag)
        refresh();  // the dragged view follows the mouse
    run_mouse_listeners(m_->input_->mouse_move, e);
    m_->hovered_before_ = m_->hovered_;
}

void Window::dispatch_mouse_down(const MouseDownEvent& e) {
    run_input_hook(app_);
    m_->input_->last_input_was_keyboard = false;
    m_->hovered_before_ = m_->hovered_;
    m_->mouse_ = e.position;
    // The press's listeners see the hover of the press: what a press-blocking layer covers is
    // not under it. The hover itself goes on beneath such a layer once they have run.
    m_->hovered_ = pressed_at(e.position);
    m_->mouse_down_ = true;
    m_->press_position_ = e.position;
    m_->pressed_hitboxes_ = m_->hovered_;
    m_->input_->armed_drag.reset();
    m_->input_->press_taken = false;
    run_mouse_listeners(m_->input_->mouse_down, e);
    m_->hovered_ = hovered_at(e.position);
    m_->input_->press_taken = m_->input_->press_taken || m_->input_->stopped_in_capture;
    if (m_->input_->press_taken) {
        m_->pressed_hitboxes_.clear();
    }
    bool handled = m_->input_->stopped;
    if (!handled && e.button == MouseButton::left &&
        window_control_area_at(e.position) == WindowControlArea::drag)
        start_window_move();
    refresh();
}

void Window::dispatch_mouse_up(const MouseUpEvent& e) {
    run_input_hook(app_);
    m_->hovered_before_ = m_->hovered_;
    m_->mouse_ = e.position;
    m_->hovered_ = hovered_at(e.position);
    run_mouse_listeners(m_->input_->mouse_up, e);
    m_->mouse_down_ = false;
    m_->input_->press_taken = false;
    m_->pressed_hitboxes_.clear();
    m_->input_->armed_drag.reset();
    m_->input_->drag.reset();
    refresh();
}

void Window::dispatch_scroll_wheel(const ScrollWheelEvent& e) {
    run_input_hook(app_);
    if (aim_at(*m_, e.position, [this](Point p) { return hovered_at(p); }))
        refresh();
    run_mouse_listeners(m_->input_->scroll_wheel, e);
}

void Window::dispatch_pinch(const PinchEvent& e) {
    run_input_hook(app_);
    if (aim_at(*m_, e.position, [this](Point p) { return hovered_at(p); }))
        refresh();
    run_mouse_listeners(m_->input_->pinch, e);
}

// ---- drag and drop ----

void Window::arm_drag(ActiveDrag drag, Point press_position) {
    m_->input_->armed_drag = detail::ArmedDrag{std::move(drag), press_position};
}

const ActiveDrag* Window::active_drag() const {
    return m_->input_->drag ? &*m_->input_->drag : nullptr;
}

void Window::cancel_drag() {
    m_->input_->armed_drag.reset();
    if (m_->input_->drag) {
        m_->input_->drag.reset();
        refresh();
    }
}

void Window::dispatch_file_drag_enter(ExternalPaths paths, Point position) {
    ActiveDrag drag;
    drag.payload_type = std::type_index(typeid(ExternalPaths));
    drag.payload = std::make_shared<const ExternalPaths>(std::move(paths));
    m_->input_->drag = std::move(drag);
    // No button is down in this window: the drop arrives as a release that clicks nothing.
    dispatch_mouse_move(MouseMoveEvent{position, MouseButton::left, {}});
    refresh();
}

void Window::dispatch_file_drag_move(Point position) {
    if (m_->input_->drag)
        dispatch_mouse_move(MouseMoveEvent{position, MouseButton::left, {}});
}

void Window::dispatch_file_drop(Point position) {
    if (!m_->input_->drag)
        return;
    dispatch_mouse_up(MouseUpEvent{MouseButton::left, position, {}, 1});
}

void Window::dispatch_file_drag_leave() {
    cancel_drag();
    dispatch_mouse_move(MouseMoveEvent{pointer_outside_window, std::nullopt, {}});
}

// ---- title-bar control areas ----

void Window::insert_window_control_area(WindowControlArea area, const Hitbox& hitbox) {
    m_->input_->control_areas.emplace_back(area, hitbox);
}

std::optional<WindowControlArea> Window::window_control_area_at(Point p) const {
    for (auto it = m_->input_->control_areas.rbegin(); it != m_->input_->control_areas.rend(); ++it)
        if (it->second.bounds.contains(p) && contains_id(hovered_at(p), it->second.id))
            return it->first;
    return std::nullopt;
}

}  // namespace kui
