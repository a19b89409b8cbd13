#pragma once
// The element an owner puts into its tree each frame to show a ListState<D>: it carries style
// overrides and display options and hands the options to the state when it renders. Paddings and
// a maximum height set through its style go to the rows, not to its outer box.

#include "orsolt-ui/list/list_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace orsolt::ui {

template <class D>
class List : public kui::Styled<List<D>> {
  public:
    explicit List(kui::Entity<ListState<D>> state) : state_(std::move(state)) {}

    kui::StyleRefinement& style() { return style_; }
    ListOptions& options() { return options_; }
    List&& size(ComponentSize size) {
        options_.size = size;
        return std::move(*this);
    }
    List&& search_placeholder(kui::SharedString text) {
        options_.search_placeholder = std::move(text);
        return std::move(*this);
    }
    List&& scrollbar_visible(bool visible) {
        options_.scrollbar_visible = visible;
        return std::move(*this);
    }

    kui::AnyElement render(kui::Window&, kui::App& app) && {
        auto& pad = style_.padding;
        options_.paddings = {
            std::exchange(pad.top, std::nullopt), std::exchange(pad.right, std::nullopt),
            std::exchange(pad.bottom, std::nullopt), std::exchange(pad.left, std::nullopt)};
        options_.max_height = std::exchange(style_.max_size.height, std::nullopt);
        app.update(state_, [&](ListState<D>& s, kui::Context<ListState<D>>&) {
            s.options = std::move(options_);
        });
        auto outer = kui::div();
        outer.id("list").size_full().refine_style(style_).child(state_);
        return kui::into_any(std::move(outer));
    }

  private:
    kui::StyleRefinement style_;
    ListOptions options_;
    kui::Entity<ListState<D>> state_;
};

}  // namespace orsolt::ui
