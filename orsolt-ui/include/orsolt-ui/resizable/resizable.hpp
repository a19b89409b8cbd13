#pragma once
// A row or a column of resizable panels with a draggable divider between neighbours. The group's
// state (its own, kept by the window under the group's id, or one the caller gives) keeps the
// lengths between frames; every finished drag calls the group's resize callback once.
//
//   ResizablePanelGroup("editor-split")
//       .child(ResizablePanel().initial_size(300).child(tree))
//       .child(ResizablePanel().child(editor))

#include "orsolt-ui/resizable/panel.hpp"
#include "orsolt-ui/resizable/resizable_state.hpp"

#include "ui-framework/element_id.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

using ResizeCallback =
    std::function<void(const kui::Entity<ResizableState>&, kui::Window&, kui::App&)>;

// The smallest length of a panel that was given no range: 100 px at 14 px per rem.
inline constexpr float default_min_panel_rems = 100.f / 14;

class ResizablePanelGroup {
  public:
    explicit ResizablePanelGroup(kui::SharedString name) : id_(std::move(name)) {}
    ResizablePanelGroup&& axis(kui::Axis axis) {
        axis_ = axis;
        return std::move(*this);
    }
    ResizablePanelGroup&& state(kui::Entity<ResizableState> state) {
        state_ = std::move(state);
        return std::move(*this);
    }
    ResizablePanelGroup&& on_resize(ResizeCallback callback) {
        on_resize_ = std::make_shared<ResizeCallback>(std::move(callback));
        return std::move(*this);
    }
    ResizablePanelGroup&& show_dividers(bool show) {
        show_dividers_ = show;
        return std::move(*this);
    }
    ResizablePanelGroup&& child(ResizablePanel panel) {
        panels_.push_back(std::move(panel));
        return std::move(*this);
    }

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    std::vector<ResizablePanel> panels_;
    kui::ElementId id_;
    std::shared_ptr<ResizeCallback> on_resize_ = std::make_shared<ResizeCallback>(
        [](const kui::Entity<ResizableState>&, kui::Window&, kui::App&) {});
    std::optional<kui::Entity<ResizableState>> state_;
    kui::Axis axis_ = kui::Axis::horizontal;
    bool show_dividers_ = true;
};

}  // namespace orsolt::ui
