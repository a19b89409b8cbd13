#pragma once
// One panel of a resizable group: a styleable container with children, an optional starting
// length and a range of lengths. The group gives it its index, axis, divider option and state when
// it renders; a panel after the first carries the divider on its leading edge, which resizes the
// panel in front of it.

#include "orsolt-ui/resizable/resizable_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/into_element.hpp"

#include <optional>
#include <vector>

namespace orsolt::ui {

class ResizablePanel : public kui::Styled<ResizablePanel> {
  public:
    ResizablePanel() = default;
    kui::StyleRefinement& style() { return style_; }
    const kui::StyleRefinement& style() const { return style_; }

    ResizablePanel&& initial_size(float length) {
        initial_size_ = length;
        return std::move(*this);
    }
    ResizablePanel&& size_range(float min, float max) {
        range_ = {min, max};
        default_range_ = false;
        return std::move(*this);
    }
    ResizablePanel&& visible(bool visible) {
        visible_ = visible;
        return std::move(*this);
    }
    template <class C>
    ResizablePanel&& child(C&& c) {
        children_.push_back(kui::into_any(std::forward<C>(c)));
        return std::move(*this);
    }

    bool has_default_range() const { return default_range_; }
    PanelSetup setup() const;

    // Set by the group when it renders.
    void place(std::size_t index, kui::Axis axis, bool show_divider,
               kui::Entity<ResizableState> state, PanelSizeRange default_range);

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    kui::StyleRefinement style_;
    std::vector<kui::AnyElement> children_;
    std::optional<float> initial_size_;
    PanelSizeRange range_;
    bool default_range_ = true;
    bool visible_ = true;
    std::size_t index_ = 0;
    std::optional<kui::Entity<ResizableState>> state_;
    kui::Axis axis_ = kui::Axis::horizontal;
    bool show_divider_ = true;
};

}  // namespace orsolt::ui
