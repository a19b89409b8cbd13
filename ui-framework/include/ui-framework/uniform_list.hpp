#pragma once
// A list of rows of one height, of any length: only the rows in view are built, laid out and
// painted each frame. The first row is measured to learn the height of all of them.
//
//   uniform_list("rows", 1'000'000, [](std::size_t start, std::size_t end, Window&, App&) {
//       std::vector<AnyElement> rows; ... one element per index in [start, end) ...
//   }).track_scroll(handle).h_full()

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/style.hpp"

namespace kui {

enum class ScrollStrategy { top, center, bottom };

// The list's scroll handle: its offset and bounds, and scrolling to a row.
class UniformListScrollHandle {
  public:
    UniformListScrollHandle() : state_(std::make_shared<State>()) {}
    const ScrollHandle& base() const { return state_->base; }
    // Scrolls at the next frame so that the row lies in view, placed by the strategy.
    void scroll_to_item(std::size_t index, ScrollStrategy strategy = ScrollStrategy::top) const {
        state_->pending = Pending{index, strategy};
    }
    // The first row in view as of the last frame.
    std::size_t logical_scroll_top_index() const { return state_->first_visible; }
    Pixels item_height() const { return state_->item_height; }
    std::size_t item_count() const { return state_->item_count; }

  private:
    friend class UniformList;
    struct Pending {
        std::size_t index;
        ScrollStrategy strategy;
    };
    struct State {
        ScrollHandle base;
        std::optional<Pending> pending;
        std::size_t first_visible = 0;
        Pixels item_height = 0;
        std::size_t item_count = 0;
    };
    std::shared_ptr<State> state_;
};

using RenderRows =
    std::function<std::vector<AnyElement>(std::size_t start, std::size_t end, Window&, App&)>;

class UniformList final : public Element, public Styled<UniformList> {
  public:
    UniformList(ElementId id, std::size_t count, RenderRows render)
        : id_(std::move(id)), count_(count), render_(std::move(render)) {}
    StyleRefinement& style() { return style_; }
    UniformList&& track_scroll(const UniformListScrollHandle& handle) {
        handle_ = handle;
        return std::move(*this);
    }

    std::optional<ElementId> element_id() const override { return id_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;
    // The rows built this frame, for tests: [first, first + rows).
    std::size_t first_built() const { return first_; }
    std::size_t rows_built() const { return rows_.size(); }

  private:
    UniformListScrollHandle state_handle(Window& window);
    void apply_pending_scroll(UniformListScrollHandle& handle, Bounds bounds);

    ElementId id_;
    std::size_t count_;
    RenderRows render_;
    StyleRefinement style_;
    std::optional<UniformListScrollHandle> handle_;
    Pixels item_height_ = 0;
    Pixels item_width_ = 0;
    std::vector<AnyElement> rows_;
    std::size_t first_ = 0;
    std::optional<Hitbox> hitbox_;
    std::optional<UniformListScrollHandle> used_;
};

template <class F>
UniformList uniform_list(ElementId id, std::size_t count, F&& render) {
    return UniformList(std::move(id), count, RenderRows(std::forward<F>(render)));
}

}  // namespace kui
