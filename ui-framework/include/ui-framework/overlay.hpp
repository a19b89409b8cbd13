#pragma once
// Overlays: `deferred` paints its child after the rest of the window (above it); `anchored`
// places its children at a point, shifted so they stay inside the window.

#include <optional>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/into_element.hpp"

namespace kui {

class Deferred final : public Element {
  public:
    explicit Deferred(AnyElement child) : child_(std::move(child)) {}
    Deferred&& priority(int p) {
        priority_ = p;
        return std::move(*this);
    }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    // Paints nothing in place: it tells the window where the child belongs among the elements
    // that take keys, so the child, painted later, still lies within them.
    void paint(Bounds bounds, Window& window, App& app) override;

  private:
    AnyElement child_;
    int priority_ = 0;
};

template <class C>
Deferred deferred(C&& child) {
    return Deferred(into_any(std::forward<C>(child)));
}

// A point of a box: one of its corners, or the middle of its top or bottom edge.
enum class Corner { top_left, top_right, bottom_left, bottom_right, top_center, bottom_center };

class Anchored final : public Element {
  public:
    // The point to place at (window coordinates); without one, the element's own position.
    Anchored&& position(Point p) {
        position_ = p;
        return std::move(*this);
    }
    // Which corner (or edge middle) of the children's box lies at the point.
    Anchored&& anchor(Corner c) {
        anchor_ = c;
        return std::move(*this);
    }
    // The least distance kept from the window's edges.
    Anchored&& margin(Pixels m) {
        margin_ = m;
        return std::move(*this);
    }
    // Kept inside the window as a snap rather than by the margin all round: moved back from the
    // right (bottom) edge until the margin is free there, then placed the margin from the left
    // (top) edge only when it would start outside the window. A box that starts nearer the left
    // or top edge than the margin, but inside the window, stays where it is.
    Anchored&& snap_to_window() {
        snap_ = true;
        return std::move(*this);
    }
    template <class C>
    Anchored&& child(C&& c) {
        children_.push_back(into_any(std::forward<C>(c)));
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;
    Point placed_origin() const { return placed_; }

  private:
    std::optional<Point> position_;
    Corner anchor_ = Corner::top_left;
    Pixels margin_ = 0;
    bool snap_ = false;
    std::vector<AnyElement> children_;
    Point shift_;
    Point placed_;
};

inline Anchored anchored() {
    return Anchored();
}

}  // namespace kui
