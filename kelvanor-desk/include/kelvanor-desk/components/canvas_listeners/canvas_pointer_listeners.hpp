#pragma once
// Views that draw part of their surface on a canvas register window-level pointer listeners
// while painting it; they last until the next frame. Each listener checks the event's kind, its
// button and its dispatch phase, then hands it to its view's handler and does nothing else: what
// a handler does belongs to its view. A view implements the handlers of its row below.

#include "ui-framework/geometry.hpp"
#include "ui-framework/input_events.hpp"

#include <memory>

namespace kui {
class Window;
}

namespace kelvanor::desk {

// A stint widget pans with the right button held; every phase.
class StintPointerHandlers {
  public:
    virtual ~StintPointerHandlers() = default;
    virtual void on_right_drag(const kui::MouseMoveEvent& event) = 0;
    virtual void on_right_release() = 0;
};

// The track editor's sector map places a sector where the left button is released; every phase.
class SectorMapPointerHandlers {
  public:
    virtual ~SectorMapPointerHandlers() = default;
    virtual void on_sector_map_release() = 0;
};

// The map of the finish point dialog places the line where the left button is released.
class FinishPointMapPointerHandlers {
  public:
    virtual ~FinishPointMapPointerHandlers() = default;
    virtual void on_map_release() = 0;
};

// The video panel follows presses, moves and the pointer leaving the window; bubble phase.
class VideoPointerHandlers {
  public:
    virtual ~VideoPointerHandlers() = default;
    virtual void on_pointer_down(const kui::MouseDownEvent& event) = 0;
    virtual void on_pointer_move(const kui::MouseMoveEvent& event) = 0;
    virtual void on_pointer_exit() = 0;
};

// A page's side column; each handler says whether the column changed (it is then redrawn).
// Bubble phase; the column is held weakly, so a column that is gone hears nothing.
class PageColumnPointerHandlers {
  public:
    virtual ~PageColumnPointerHandlers() = default;
    virtual bool on_pointer_move(const kui::MouseMoveEvent& event) = 0;
    virtual bool on_pointer_exit() = 0;
};

// A hover slider is told on every move whether the pointer lies over it; every phase.
class HoverSliderPointerHandlers {
  public:
    virtual ~HoverSliderPointerHandlers() = default;
    virtual void set_hovered(bool hovered) = 0;
};

void listen_stint_pointer(kui::Window& window, std::shared_ptr<StintPointerHandlers> view);
void listen_sector_map_pointer(kui::Window& window, std::shared_ptr<SectorMapPointerHandlers> view);
void listen_finish_point_map_pointer(kui::Window& window,
                                     std::shared_ptr<FinishPointMapPointerHandlers> view);
void listen_video_pointer(kui::Window& window, std::shared_ptr<VideoPointerHandlers> view);
void listen_page_column_pointer(kui::Window& window, std::weak_ptr<PageColumnPointerHandlers> view);
// `bounds` is the slider as painted: its left and top edges lie inside, its right and bottom
// edges outside.
void listen_hover_slider_pointer(kui::Window& window, kui::Bounds bounds,
                                 std::shared_ptr<HoverSliderPointerHandlers> view);

}  // namespace kelvanor::desk
