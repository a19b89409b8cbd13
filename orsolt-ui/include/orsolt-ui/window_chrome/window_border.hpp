#pragma once
// The frame around a window's content. Under decorations drawn by the window manager it is a plain
// full-size container. When the program draws its own frame it adds what the manager's frame
// would give: a 1 px border, a shadow with the margin kept for it, resize cursors along the edges
// and corners, and resizing by a press on an edge. Tiled sides get none of these.

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window_options.hpp"

#include <optional>
#include <vector>

namespace orsolt::ui {

// Half the width of the strip along an edge that grabs a resize, in rems (4 px at 14 px).
inline constexpr float resize_grab_rems = 4.f / 14;
// The room kept for the window's shadow, in rems: none.
inline constexpr float window_shadow_rems = 0;

// The insets of the window's content area: the margin kept for the shadow on each side that is not
// tiled (the window's client inset when one is set), nothing under the manager's decorations.
kui::Edges<kui::Pixels> client_insets(const kui::Window& window);

// The edge a press at (x, y) grabs, for a window of `width` x `height` with the content inset by
// `insets`; none when it lies near no edge that may be dragged.
std::optional<kui::ResizeEdge> resize_edge(kui::Point position, kui::Pixels width,
                                           kui::Pixels height,
                                           const kui::Edges<kui::Pixels>& insets,
                                           const kui::Tiling& tiling, kui::Pixels grab);

class WindowBorder {
  public:
    template <class C>
    WindowBorder&& child(C&& c) {
        children_.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    std::vector<kui::AnyElement> children_;
};

}  // namespace orsolt::ui
