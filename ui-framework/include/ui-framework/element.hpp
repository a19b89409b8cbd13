#pragma once
// Elements are built anew every frame and go through three phases:
//   request_layout: ask the layout engine for a node (and the children's nodes);
//   prepaint: with bounds known, insert hitboxes and prepare what paint needs;
//   paint: append primitives to the window's scene.
// An element that carries an id pushes it onto the window's id path in every phase, so keyed
// element state under it is found again next frame.

#include <memory>
#include <optional>

#include "ui-framework/element_id.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/layout.hpp"

namespace kui {

class Window;
class App;

class Element {
  public:
    virtual ~Element() = default;
    virtual std::optional<ElementId> element_id() const { return std::nullopt; }
    virtual LayoutId request_layout(Window& window, App& app) = 0;
    virtual void prepaint(Bounds bounds, Window& window, App& app) {
        (void)bounds, (void)window, (void)app;
    }
    virtual void paint(Bounds bounds, Window& window, App& app) = 0;
};

// An owned element of any kind, driven through its phases.
class AnyElement {
  public:
    AnyElement() = default;
    explicit AnyElement(std::unique_ptr<Element> element) : element_(std::move(element)) {}

    bool empty() const { return !element_; }
    LayoutId request_layout(Window& window, App& app);
    void prepaint(Window& window, App& app);
    void paint(Window& window, App& app);
    // Lays the element out on its own within `available` and places it at `origin`, in window
    // coordinates (the steps anchored overlays and measured list rows take).
    Size layout_as_root(SizeOf<AvailableSpace> available, Window& window, App& app);
    void prepaint_at(Point origin, Window& window, App& app);
    Bounds bounds() const { return bounds_; }
    LayoutId layout_id() const { return layout_id_; }
    Element* get() { return element_.get(); }

  private:
    std::unique_ptr<Element> element_;
    LayoutId layout_id_ = 0;
    Bounds bounds_;
};

}  // namespace kui
