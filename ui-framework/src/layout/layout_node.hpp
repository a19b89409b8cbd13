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

struct NodeStyle {
    bool display_none = false;
    bool absolute = false;
    Sides inset;
    Dim width, height, min_width, min_height, max_width, max_height;
    std::optional<float> aspect_ratio;
    Sides margin;
    Sides padding;
    std::array<float, 4> border{};
    Dim column_gap, row_gap;
    FlexDirection direction = FlexDirection::row;
    FlexWrap wrap = FlexWrap::no_wrap;
    AlignItems align_items = AlignItems::stretch;
    std::optional<AlignItems> align_self;
    AlignContent align_content = AlignContent::stretch;
    JustifyContent justify = JustifyContent::start;
    float grow = 0;
    float shrink = 1;
    Dim basis;
    // A scroll or clip container in an axis has no content-based minimum size in it.
    bool clips_x = false;
    bool clips_y = false;
    // Whether any of the node's own lengths is a fraction of its containing block.
    bool uses_parent_size = false;
    // Per axis, whether a minimum or a maximum size is set; and whether every margin is zero.
    // Most nodes have neither limits nor margins, and the steps ask for them for every item.
    std::array<bool, 2> has_limits{};
    bool no_margins = true;
    // Padding plus border per side, when no padding is a fraction (most nodes): the steps ask
    // for it many times per node.
    bool padding_is_fixed = true;
    std::array<float, 4> fixed_padding_border{};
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

struct Node {
    NodeStyle style;
    std::vector<LayoutId> children;
    MeasureFn measure;
    // Whether the measure reads the height available; text measures by width alone.
    bool measure_reads_height = true;
    // Results: relative to the parent's border box.
    Point location;
    Size size;
    // Size-only computations seen this frame, and the inputs of the last full layout.
    std::array<CacheEntry, 3> cache;
    std::uint8_t cache_size = 0;
    std::uint8_t cache_next = 0;
    bool has_laid_out = false;
    CacheEntry laid_out;
};

NodeStyle node_style_from(const Style& style, float rem_size);
NodeStyle node_style_from(const StyleRefinement& style, float rem_size);

}  // namespace kui::layout
