#pragma once
// Focus handles: the identity of something that can hold keyboard focus in a window. An element
// tracks a handle while it paints (Div::track_focus), which places the handle in the window's
// focus tree; keystrokes go to the focused element and its ancestors. A handle lives while a
// strong copy exists; weak handles do not keep it alive.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kui {

class Window;

struct FocusId {
    std::uint64_t value = 0;
    friend bool operator==(const FocusId&, const FocusId&) = default;
};

namespace detail {
struct FocusCell {
    FocusId id;
    // Tab order: lower first; equal indices keep paint order.
    int tab_index = 0;
    bool tab_stop = false;
};
}  // namespace detail

class WeakFocusHandle;

class FocusHandle {
  public:
    // A new handle, distinct from every other.
    FocusHandle();
    FocusId id() const { return cell_->id; }
    // The handle takes part in tab order (with the given index).
    FocusHandle tab_stop(bool stop) const {
        cell_->tab_stop = stop;
        return *this;
    }
    FocusHandle tab_index(int index) const {
        cell_->tab_index = index;
        return *this;
    }
    bool is_tab_stop() const { return cell_->tab_stop; }
    int tab_index_value() const { return cell_->tab_index; }

    void focus(Window& window) const;
    // The window's focused element is this handle.
    bool is_focused(const Window& window) const;
    // The window's focused element is this handle or lies inside the element tracking it.
    bool contains_focused(const Window& window) const;
    WeakFocusHandle downgrade() const;

    friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

  private:
    friend class WeakFocusHandle;
    explicit FocusHandle(std::shared_ptr<detail::FocusCell> cell) : cell_(std::move(cell)) {}
    std::shared_ptr<detail::FocusCell> cell_;
};

class WeakFocusHandle {
  public:
    WeakFocusHandle() = default;
    std::optional<FocusHandle> upgrade() const;
    FocusId id() const { return id_; }

  private:
    friend class FocusHandle;
    std::weak_ptr<detail::FocusCell> cell_;
    FocusId id_;
};

// Sent to focus-out listeners: the handle that lost focus.
struct FocusOutEvent {
    WeakFocusHandle blurred;
};

}  // namespace kui
