#include "kelvanor-desk/components/canvas_listeners/canvas_pointer_listeners.hpp"

#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

bool bubble(kui::DispatchPhase phase) {
    return phase == kui::DispatchPhase::bubble;
}

// A move of the pointer inside the window (the move that reports its leaving is not one).
bool moved_inside(const kui::MouseMoveEvent& event) {
    return !event.left_window();
}

}  // namespace

void listen_page_column_pointer(kui::Window& window,
                                std::weak_ptr<PageColumnPointerHandlers> view) {
    window.on_mouse_move([view](const kui::MouseMoveEvent& event, kui::DispatchPhase phase,
                                kui::Window& w, kui::App&) {
        if (!bubble(phase))
            return;
        const auto column = view.lock();
        if (!column)
            return;  // the column is gone
        const bool changed =
            moved_inside(event) ? column->on_pointer_move(event) : column->on_pointer_exit();
        if (changed)
            w.refresh();
    });
}

}  // namespace kelvanor::desk
