#pragma once
// The layout engine's view of a node: the style with rems turned into pixels, its children, and
// the results of the last computations.

#include <array>
#include <optional>
#include <vector>

#include "ui-framework/layout.hpp"

namespace kui::layout {

// A style length after rems are resolved: auto, pixels, or a fraction of the containing size.
struct Dim {
    enum class Kind { automatic, points, fraction } kind = Kind::automatic;
    float value = 0;

    bool is_auto() const { return kind == Kind::automatic; }
    std::optional<float> resolve(std::optional<float> containing) const {
        if (kind == Kind::points)
            return value;
        if (kind == Kind::fraction && containing)
            return value * *containing;
        return std::nullopt;
    }
    float resolve_or_zero(std::optional<float> containing) const {
        return resolve(containing).value_or(0.f);
    }
    friend bool operator==(const Dim&, const Dim&) = default;
};

// Sides in the order top, right, bottom, left.
using Sides = std::array<Dim, 4>;
enum Side { top = 0, right = 1, bottom = 2, left = 3 };

// Laid out so that what the layout steps read of every node comes first: a frame's nodes do not
// fit in the processor's cache, and the fewer lines each step touches the less it waits. The rest
// is read while the node is requested, and later only for the nodes that have it.
struct NodeStyle {
    bool display_none = false;
    bool absolute = false;
    // A scroll or clip container in an axis has no content-based minimum size in it.
    bool clips_x = false;
    bool clips_y = false;
    // Whether any of the node's own lengths is a fraction of its containing block.
    bool uses_parent_size = false;
    // Per axis, whether a minimum or a maximum size is set; whether every margin is zero; and
    // whether any inset is set. Most nodes have none of them, and the steps ask for every item.
    std::array<bool, 2> has_limits{};
    bool no_margins = true;
    bool has_insets = false;
    // Padding plus border per side, when no padding is a fraction (most nodes): the steps ask
    // for it many times per node.
    bool padding_is_fixed = true;
    FlexDirection direction = FlexDirection::row;
    FlexWrap wrap = FlexWrap::no_wrap;
    AlignItems align_items = AlignItems::stretch;
    std::optional<AlignItems> align_self;
    AlignContent align_content = AlignContent::stretch;
    JustifyContent justify = JustifyContent::start;
    float grow = 0;
    float shrink = 1;
    std::optional<float> aspect_ratio;
    std::array<float, 4> fixed_padding_border{};
    Dim basis;
    Dim width, height, min_width, min_height;
    Dim column_gap, row_gap;
    // Read only where the flags above say the node has them.
    Dim max_width, max_height;
    Sides inset;
    Sides margin;
    Sides padding;
    std::array<float, 4> border{};
    friend bool operator==(const NodeStyle&, const NodeStyle&) = default;
};

// The inputs of one computation, packed so that comparing two is a few float compares: an
// absent size is `none`, min- and max-content space are -1 and -2.
struct CacheEntry {
    static constexpr float none = -1e30f;
    std::array<float, 7> inputs{};
    Size result;
    // Per axis (bit 0 horizontal, bit 1 vertical), for a leaf: its size in that axis came from
    // its style or from measuring at max-content unclamped, so imposing that very size on it
    // gives the same result.
    std::uint8_t natural = 0;
};

// Laid out by what a step touches: the first line is read for every node, the measure and the
// size-only results by leaves and by containers sized apart from their layout, the last layout's
// inputs by containers, and the node's own style only by nodes that have one.
struct Node {
    // Set for an unstyled leaf (a text): it then reads the style they all share, and neither
    // writes nor reads one of its own.
    const NodeStyle* shared_style = nullptr;
    std::vector<LayoutId> children;
    // Whether the node measures itself, and whether the measure reads the height available;
    // text measures by width alone.
    bool has_measure = false;
    bool measure_reads_height = true;
    std::uint8_t cache_size = 0;
    std::uint8_t cache_next = 0;
    bool has_laid_out = false;
    // Results: relative to the parent's border box.
    Point location;
    Size size;
    MeasureFn measure;
    // Size-only computations seen this frame, and the inputs of the last full layout.
    std::array<CacheEntry, 3> cache;
    CacheEntry laid_out;
    NodeStyle own_style;

    const NodeStyle& style() const { return shared_style ? *shared_style : own_style; }
};

NodeStyle node_style_from(const Style& style, float rem_size);
// The properties the refinement sets, over those of the default style: the same as resolving
// the refinement into a style first, without building one. Written into a node's style in place.
void set_node_style(NodeStyle& into, const StyleRefinement& style, float rem_size);

}  // namespace kui::layout
