#pragma once
// The flexbox algorithm over the engine's nodes. Its steps live in sibling files by topic:
// items, lines and flexible lengths in flex_main_axis.cpp, cross sizes and placement in
// flex_cross_axis.cpp, absolutely positioned children in absolute_layout.cpp.

#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "layout/box_axes.hpp"
#include "layout/layout_node.hpp"

namespace kui::layout {

// Index 0 is the horizontal axis, 1 the vertical.
using Known = std::array<std::optional<float>, 2>;
using Avail = std::array<AvailableSpace, 2>;

// An absolutely positioned box's margins as styled, auto ones as zero until solved for.
struct AbsoluteMargins {
    std::array<float, 4> value{};
    std::array<bool, 4> is_auto{};
};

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
    // A size, and per axis (bit 0 horizontal, bit 1 vertical) whether a leaf found it by itself,
    // so that imposing that very size gives the same result (see CacheEntry::natural); a leaf
    // answered from an entry made for other inputs says none.
    struct LeafSize {
        Size size;
        std::uint8_t natural = 0;
    };

    // One in-flow child while its container is laid out. Main sizes are border-box sizes, and
    // no size is below the item's padding plus border in its axis.
    struct Item {
        // Provided, so that making an item in its list sets each member once rather than
        // zeroing the whole item first.
        Item() {}
        LayoutId id = 0;
        Node* node = nullptr;
        std::array<float, 4> margin{};
        std::array<bool, 4> margin_auto{};
        float basis = 0;
        float hypothetical = 0;
        float target = 0;
        float cross = 0;
        // The cross size the item is measured at before its line is known: its own, or the
        // container's when it stretches in a single line.
        std::optional<float> measured_cross;
        std::optional<float> min_main;
        std::optional<float> max_main;
        bool min_is_auto = false;
        bool frozen = false;
        float violation = 0;
        float main_pos = 0;
        float cross_pos = 0;
        AlignItems align = AlignItems::stretch;
        float pb_main = 0;   // padding plus border along the main axis
        float pb_cross = 0;  // and across it
        // A leaf measured for its basis, and whether that measure answers for the leaf given the
        // main size it found: then its cross size is the one measured with it.
        bool cross_from_content = false;
        float content_main = 0;
        float content_cross = 0;

        float main_margins(int main) const { return margin[lead(main)] + margin[trail(main)]; }
        float cross_margins(int cross) const { return margin[lead(cross)] + margin[trail(cross)]; }
        // A main size within the item's minimum and maximum, and never below its padding.
        float clamp_main(float v) const {
            return std::max(pb_main, clamp_size(v, min_main, max_main));
        }
        float floor_cross(float v) const { return std::max(pb_cross, v); }
        // Shrinking weighs an item by its content-box basis: padding and border do not
        // shrink, so they add no weight.
        float inner_basis() const { return basis - pb_main; }
        bool has_auto_cross_margin(int cross) const {
            return margin_auto[lead(cross)] || margin_auto[trail(cross)];
        }
    };

    struct Line {
        std::size_t begin = 0;
        std::size_t end = 0;
        float cross = 0;
        float cross_pos = 0;
    };

    // The node being laid out as a flex container, and what its steps share.
    struct Container {
        Node& node;
        const NodeStyle& style;
        Known parent;
        int main = 0;
        int cross = 1;
        std::array<float, 4> pb{};  // padding plus border per side
        std::array<float, 2> pb_axis{};
        Known inner{};  // content-box sizes, where known
        Avail inner_avail{};
        float main_gap = 0;
        float cross_gap = 0;
        bool single_line = true;
        // Found by the steps.
        float inner_main = 0;
        float inner_cross = 0;
        std::vector<Item>& items;
        std::vector<Line>& lines;
    };

    LeafSize compute_sized(LayoutId id, Known known, Avail available, Known parent, bool full,
                           int ignore_size_axis = -1);
    Size compute_uncached(Node& node, Known known, Avail available, Known parent, bool full,
                          int ignore_size_axis, std::uint8_t& natural);
    LeafSize compute_leaf(Node& node, Known size, Avail available, Known parent);
    Size compute_flex(Node& node, Known size, Avail available, Known parent, bool full);
    Container make_container(Node& node, Known size, Avail available, Known parent);

    // Main axis (flex_main_axis.cpp).
    void collect_items(Container& c);
    // Fills a new item (value-initialised) for the child.
    void init_item(Container& c, Item& item, LayoutId child_id);
    float flex_basis(Container& c, Item& item, Known child_known);
    void break_lines(Container& c);
    void resolve_inner_main(Container& c);
    void resolve_flexible_lengths(Container& c, const Line& line);
    // The automatic minimum main size: the content's min-content size, no larger than the
    // item's specified size, limited by its maximum.
    float automatic_min_main(Item& item, int main, Known inner);

    // Cross axis and placement (flex_cross_axis.cpp).
    void hypothetical_cross_sizes(Container& c);
    // False when a minimum or maximum changed the cross size the items were measured against.
    bool resolve_line_cross_sizes(Container& c);
    void align_lines(Container& c);
    void stretch_items(Container& c);
    void place_line(Container& c, const Line& line);
    float cross_offset(const Item& item, const Line& line, int cross, FlexWrap wrap);

    // Absolutely positioned children (absolute_layout.cpp).
    void layout_absolute(const Container& c, LayoutId child, Size container);
    Size layout_absolute_size(LayoutId child, std::array<float, 2> box,
                              const AbsoluteMargins& margin);

    std::vector<Node>& nodes_;
    // Scratch lists per depth of nesting, kept across nodes to spare allocations. A deque, so
    // growing it for a deeper level leaves the lists of the levels above in place.
    std::deque<std::vector<Item>> item_pool_;
    std::deque<std::vector<Line>> line_pool_;
    std::size_t depth_ = 0;
};

}  // namespace kui::layout
