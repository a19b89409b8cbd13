#pragma once
// A page's side column draws part of its surface on a canvas and registers a window-level
// pointer listener while painting it; it lasts until the next frame. The listener checks the
// event's kind and its dispatch phase, then hands it to the column's handler and does nothing
// else: what a handler does belongs to the column.

#include "ui-framework/input_events.hpp"

#include <memory>

namespace kui {
class Window;
}

namespace kelvanor::desk {

// A page's side column; each handler says whether the column changed (it is then redrawn).
// Bubble phase; the column is held weakly, so a column that is gone hears nothing.
class PageColumnPointerHandlers {
  public:
    virtual ~PageColumnPointerHandlers() = default;
    virtual bool on_pointer_move(const kui::MouseMoveEvent& event) = 0;
    virtual bool on_pointer_exit() = 0;
};

void listen_page_column_pointer(kui::Window& window, std::weak_ptr<PageColumnPointerHandlers> view);

}  // namespace kelvanor::desk
