#pragma once
// The flexbox algorithm over the engine's nodes.

#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "layout/layout_node.hpp"

namespace kui::layout {

// Index 0 is the horizontal axis, 1 the vertical.
using Known = std::array<std::optional<float>, 2>;
using Avail = std::array<AvailableSpace, 2>;

class FlexLayout {
  public:
    explicit FlexLayout(std::vector<Node>& nodes);
    ~FlexLayout();

    // Returns the node's border-box size. `known`: sizes imposed by the parent (border box);
    // `available`: space for the border box; `parent`: the containing block's size, against
    // which the node's own fractions resolve. A full layout also places the node's children.
    Size compute(LayoutId id, Known known, Avail available, Known parent, bool full,
                 int ignore_size_axis = -1);

  private:
    struct Item;
    struct Line;

    Size compute_uncached(Node& node, Known known, Avail available, Known parent, bool full,
                          int ignore_size_axis);
    Size compute_leaf(Node& node, Known size, Avail available, Known parent);
    Size compute_flex(Node& node, Known size, Avail available, Known parent, bool full);
    void layout_absolute(Node& node, LayoutId child, Size container);
    // The automatic minimum main size: the content's min-content size, no larger than the
    // item's specified size, limited by its maximum.
    float automatic_min_main(Item& item, int main, Known inner);

    std::vector<Node>& nodes_;
    // Scratch lists per depth of nesting, kept across nodes to spare allocations. A deque, so
    // growing it for a deeper level leaves the lists of the levels above in place.
    std::deque<std::vector<Item>> item_pool_;
    std::deque<std::vector<Line>> line_pool_;
    std::size_t depth_ = 0;
};

}  // namespace kui::layout
