#pragma once
// A vertical list of rows of varying heights, of any length: only the rows in view are built,
// laid out and painted each frame. The row heights come in as one shared list, so the list knows
// every row's place without building it; a scroll request made between frames is carried out at
// the next layout.

#include "ui-framework/element.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/small_vector.hpp"
#include "ui-framework/style.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

// Strategy 1 centres the row; any other value scrolls only as far as needed to show it whole.
inline constexpr std::uint8_t scroll_strategy_nearest = 0;
inline constexpr std::uint8_t scroll_strategy_center = 1;

struct VirtualListScrollRequest {
    std::size_t row = 0;
    std::size_t offset = 0;
    std::uint8_t strategy = scroll_strategy_nearest;
    bool strict = false;
};

struct VirtualListScrollState {
    std::optional<VirtualListScrollRequest> pending;
};

// Copies share one scroll state and one base scroll handle.
struct VirtualListScrollHandle {
    std::shared_ptr<VirtualListScrollState> state = std::make_shared<VirtualListScrollState>();
    kui::ScrollHandle base;
};

VirtualListScrollHandle virtual_list_scroll_handle_new();
// Replaces any earlier pending request; the list carries it out at its next layout.
void virtual_list_scroll_to_item(const VirtualListScrollHandle& handle, std::size_t row,
                                 std::uint8_t strategy);

// The rows' vertical extents: each row's height (with the gap after every row but the last),
// its top, and the content height; and the content's width, the first row's at its narrowest.
// All of it is reused while the sizes list stays the same, the width too: it is measured again
// only with new sizes.
struct ItemSizeLayout {
    std::vector<double> extents;
    std::vector<double> origins;
    std::shared_ptr<const std::vector<kui::Size>> sizes;
    double content_height = 0;
    kui::Pixels content_width = 0;

    // `first_row_width` is asked only when the sizes differ from the previous ones and hold a
    // row.
    static ItemSizeLayout measure(const ItemSizeLayout& previous,
                                  const std::shared_ptr<const std::vector<kui::Size>>& sizes,
                                  kui::Pixels gap,
                                  const std::function<kui::Pixels()>& first_row_width = {});
};

// The rows [first, last) in view for a scroll offset (zero or negative).
struct VisibleRows {
    std::size_t first = 0;
    std::size_t last = 0;
};
VisibleRows visible_rows(const ItemSizeLayout& layout, double viewport, double offset,
                         double start_padding);

// The offset that shows `row` (nearest edge, or centred), clamped into the scroll range.
double scroll_offset_for_row(const ItemSizeLayout& layout, std::size_t row, std::uint8_t strategy,
                             double viewport, double offset);

enum class VirtualListSizing { automatic, infer };

// The rows built for a range, one per index in order. A typical range in view fits inside the
// list itself, so building the rows allocates no vector storage; a longer one moves to the heap.
inline constexpr std::size_t rows_kept_inline = 64;
using ElementRows = kui::SmallVector<kui::AnyElement, rows_kept_inline>;

using RowBuilder =
    std::function<ElementRows(std::size_t first, std::size_t last, kui::Window&, kui::App&)>;

class VirtualList final : public kui::Element, public kui::Styled<VirtualList> {
  public:
    VirtualList(kui::ElementId id, std::shared_ptr<const std::vector<kui::Size>> sizes,
                RowBuilder build);
    kui::StyleRefinement& style() { return style_; }
    VirtualList&& track_scroll(const VirtualListScrollHandle& handle) {
        handle_ = handle;
        return std::move(*this);
    }
    VirtualList&& sizing(VirtualListSizing sizing) {
        sizing_ = sizing;
        return std::move(*this);
    }

    std::optional<kui::ElementId> element_id() const override { return id_; }
    kui::LayoutId request_layout(kui::Window& window, kui::App& app) override;
    void prepaint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;
    void paint(kui::Bounds bounds, kui::Window& window, kui::App& app) override;

    // For tests: the rows built this frame.
    VisibleRows built() const { return built_; }
    const VirtualListScrollHandle& handle() const { return handle_; }

  private:
    // The first row's width laid out at its narrowest; 0 when it builds nothing.
    kui::Pixels first_row_min_width(kui::Window& window, kui::App& app) const;

    kui::ElementId id_;
    std::shared_ptr<const std::vector<kui::Size>> sizes_;
    RowBuilder build_;
    kui::StyleRefinement style_;
    VirtualListScrollHandle handle_;
    VirtualListSizing sizing_ = VirtualListSizing::automatic;
    std::shared_ptr<const ItemSizeLayout> layout_ = std::make_shared<const ItemSizeLayout>();
    kui::Edges<kui::Pixels> padding_;
    ElementRows rows_;
    VisibleRows built_;
    std::optional<kui::Hitbox> hitbox_;
};

// The list of rows the list views use: full size, scrolling, with a fresh scroll handle.
VirtualList vertical_virtual_list(kui::ElementId id,
                                  std::shared_ptr<const std::vector<kui::Size>> sizes,
                                  RowBuilder build);

}  // namespace orsolt::ui
