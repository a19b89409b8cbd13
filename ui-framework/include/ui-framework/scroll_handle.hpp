#pragma once
// Scroll handles: the shared scroll state of a container, read and moved by its owner. Offsets are
// zero or negative: an offset of (0, -40) shows the content 40 pixels further down.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "ui-framework/geometry.hpp"

namespace kui {

namespace detail {
struct ScrollState {
    Point offset;
    Bounds bounds;
    Size max_offset;
    std::vector<Bounds> child_bounds;
};
}  // namespace detail

class ScrollHandle {
  public:
    ScrollHandle() : state_(std::make_shared<detail::ScrollState>()) {}
    Point offset() const { return state_->offset; }
    // Kept within (-max_offset, 0) when the container next paints.
    void set_offset(Point offset) const { state_->offset = offset; }
    // The container's bounds as last painted (window pixels).
    Bounds bounds() const { return state_->bounds; }
    // How far the content can scroll, per axis (positive numbers).
    Size max_offset() const { return state_->max_offset; }
    // The bounds of the container's children as last painted, in window pixels (scrolled).
    std::optional<Bounds> bounds_for_item(std::size_t index) const {
        if (index >= state_->child_bounds.size())
            return std::nullopt;
        return state_->child_bounds[index];
    }
    std::size_t child_count() const { return state_->child_bounds.size(); }
    // Scrolls so the child lies inside the container's bounds, as little as needed.
    void scroll_to_item(std::size_t index) const;

    detail::ScrollState& state() const { return *state_; }
    friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) {
        return a.state_ == b.state_;
    }

  private:
    std::shared_ptr<detail::ScrollState> state_;
};

// Clamps an offset into the range a container allows.
Point clamp_scroll_offset(Point offset, Size max_offset);

}  // namespace kui
