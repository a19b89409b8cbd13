#pragma once
// Scroll areas with the kit's scrollbar laid over them. A Scrollable wraps one container and makes
// it scroll along one axis or both, keeping its scroll position in the window from frame to frame
// under the id of the place that built it. scrollbar_layer only adds the overlay to a container
// whose scrolling its caller already keeps in a handle.

#include "orsolt-ui/scroll/scrollbar.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"

#include <optional>
#include <source_location>

namespace orsolt::ui {

class Scrollable {
  public:
    Scrollable(kui::Div element, ScrollbarAxis axis,
               std::source_location where = std::source_location::current());
    Scrollable&& show(ScrollbarShow mode) {
        show_ = mode;
        return std::move(*this);
    }
    const kui::ElementId& id() const { return id_; }

    // The outer box (in the wrapped element's place and size), the scrolling area, the element as
    // its content, and the scrollbar over all of it.
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    kui::Div element_;
    kui::ElementId id_;
    ScrollbarAxis axis_;
    std::optional<ScrollbarShow> show_;
};

// Appends the overlay as the element's last child, so it paints above the other children.
kui::Div scrollbar_layer(kui::Div element, const kui::ScrollHandle& handle, ScrollbarAxis axis,
                         std::source_location where = std::source_location::current());

}  // namespace orsolt::ui
