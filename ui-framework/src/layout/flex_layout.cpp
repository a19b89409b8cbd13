// Flexbox as the web defines it, for the properties our styles have: sizes are border-box,
// an item's automatic minimum main size is its min-content size unless it clips in that axis,
// and reversed directions mirror the placement along the main axis. This file holds the cache
// in front of every computation, leaves, and the order of a container's steps.

#include "layout/flex_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kui::layout {

FlexLayout::FlexLayout(std::vector<Node>& nodes) : nodes_(nodes) {}
FlexLayout::~FlexLayout() = default;

namespace {

float space_key(const AvailableSpace& a) {
    return a.is_definite() ? a.value : a.kind == AvailableSpace::Kind::min_content ? -1.f : -2.f;
}

// Where a key's inputs start: the known sizes, the space available, then the containing size
// and the axis whose size is ignored.
constexpr std::size_t known_at = 0;
constexpr std::size_t space_at = 2;
constexpr std::size_t parent_at = 4;

// Whether a leaf's earlier computation answers this one: the same inputs, or a size imposed in
// an axis where the earlier one found that very size by itself (a text measured at max-content
// and then given its own width, as a flex item is).
bool leaf_entry_answers(const CacheEntry& e, const CacheEntry& key) {
    for (std::size_t i = parent_at; i < key.inputs.size(); ++i)
        if (e.inputs[i] != key.inputs[i])
            return false;
    for (int axis = 0; axis < 2; ++axis) {
        float want = key.inputs[known_at + axis];
        float had = e.inputs[known_at + axis];
        if (want == had) {
            if (e.inputs[space_at + axis] != key.inputs[space_at + axis])
                return false;
            continue;
        }
        float result = axis == 0 ? e.result.width : e.result.height;
        bool natural = (e.natural >> axis) & 1;
        if (want == CacheEntry::none || had != CacheEntry::none || !natural || result != want)
            return false;
    }
    return true;
}

}  // namespace

Size FlexLayout::compute(LayoutId id, Known known, Avail available, Known parent, bool full,
                         int ignore_size_axis) {
    return compute_sized(id, known, available, parent, full, ignore_size_axis).size;
}

FlexLayout::LeafSize FlexLayout::compute_sized(LayoutId id, Known known, Avail available,
                                               Known parent, bool full, int ignore_size_axis) {
    // A node whose size is imposed in both axes needs no sizing; only a full layout places its
    // children.
    if (!full && known[0] && known[1])
        return {{*known[0], *known[1]}};
    Node& node = nodes_[id];
    // The containing size matters only to a node with fractions of its own.
    if (!node.style().uses_parent_size)
        parent = {};
    const bool leaf = node.children.empty();
    // A leaf given both sizes takes them as they are, never below its padding: nothing to
    // measure, nothing to cache.
    if (known[0] && known[1] && leaf && !node.style().display_none) {
        auto pb = padding_border(node.style(), parent[0]);
        Size result{std::max(*known[0], axis_sum(pb, 0)), std::max(*known[1], axis_sum(pb, 1))};
        if (full)
            node.size = result;
        return {result};
    }
    CacheEntry key{
        {known[0].value_or(CacheEntry::none), known[1].value_or(CacheEntry::none),
         space_key(available[0]), space_key(available[1]), parent[0].value_or(CacheEntry::none),
         parent[1].value_or(CacheEntry::none), static_cast<float>(ignore_size_axis)},
        {}};
    // A leaf never reads the space available in an axis whose size it is given, nor text the
    // height available.
    if (leaf) {
        for (int axis = 0; axis < 2; ++axis)
            if (known[axis])
                key.inputs[space_at + axis] = 0;
        if (!node.measure_reads_height)
            key.inputs[space_at + 1] = 0;
    }
    // Compared by their bits, in a few word compares: inputs equal as floats but not in bits
    // (zeros of two signs) only miss the cache.
    auto matches = [&](const CacheEntry& e) {
        return std::memcmp(e.inputs.data(), key.inputs.data(), sizeof key.inputs) == 0;
    };
    if (full) {
        if (node.has_laid_out && matches(node.laid_out))
            return {node.laid_out.result, node.laid_out.natural};
    } else {
        for (std::size_t i = 0; i < node.cache_size; ++i)
            if (const CacheEntry& e = node.cache[i]; matches(e))
                return {e.result, e.natural};
        if (leaf)
            for (std::size_t i = 0; i < node.cache_size; ++i)
                if (const CacheEntry& e = node.cache[i]; leaf_entry_answers(e, key))
                    return {e.result};
    }
    key.result =
        compute_uncached(node, known, available, parent, full, ignore_size_axis, key.natural);
    // `node` may have moved only if nodes_ grew, which never happens during a computation.
    if (full) {
        node.laid_out = key;
        node.has_laid_out = true;
        node.size = key.result;
    } else {
        // A small ring: the newest inputs replace the oldest.
        node.cache[node.cache_next] = key;
        node.cache_next = node.cache_next + 1u == node.cache.size()
                              ? 0
                              : static_cast<std::uint8_t>(node.cache_next + 1);
        if (node.cache_size < node.cache.size())
            ++node.cache_size;
    }
    return {key.result, key.natural};
}

Size FlexLayout::compute_uncached(Node& node, Known known, Avail available, Known parent, bool full,
                                  int ignore_size_axis, std::uint8_t& natural) {
    const NodeStyle& s = node.style();
    if (s.display_none) {
        for (LayoutId child : node.children) {
            nodes_[child].size = {};
            nodes_[child].location = {};
        }
        return {};
    }
    // The node's own size: imposed, else styled, limited by min and max.
    Known size;
    for (int axis = 0; axis < 2; ++axis) {
        if (known[axis] || axis == ignore_size_axis) {
            size[axis] = known[axis];  // imposed, or the content is measured alone
            continue;
        }
        auto [lo, hi] = limits(s, axis, parent[axis]);
        size[axis] = clamp_opt(size_dim(s, axis).resolve(parent[axis]), lo, hi);
    }
    if (s.aspect_ratio && *s.aspect_ratio > 0) {
        if (size[0] && !size[1])
            size[1] = *size[0] / *s.aspect_ratio;
        if (size[1] && !size[0])
            size[0] = *size[1] * *s.aspect_ratio;
    }
    if (node.children.empty()) {
        LeafSize leaf = compute_leaf(node, size, available, parent);
        natural = leaf.natural;
        return leaf.size;
    }
    // Sized in both axes, a container is as large as that (never below its padding) whatever its
    // content: only a full layout, which places the content, needs to look at it.
    if (!full && size[0] && size[1]) {
        auto pb = padding_border(s, parent[0]);
        float out[2];
        for (int axis = 0; axis < 2; ++axis)
            out[axis] = std::max(0.f, *size[axis] - axis_sum(pb, axis)) + axis_sum(pb, axis);
        return {out[0], out[1]};
    }
    return compute_flex(node, size, available, parent, full);
}

FlexLayout::LeafSize FlexLayout::compute_leaf(Node& node, Known size, Avail available,
                                              Known parent) {
    const NodeStyle& s = node.style();
    auto pb = padding_border(s, parent[0]);
    float pb_axis[2] = {axis_sum(pb, 0), axis_sum(pb, 1)};
    Size content{};
    if (node.has_measure && !(size[0] && size[1])) {
        SizeOf<std::optional<Pixels>> inner_known;
        if (size[0])
            inner_known.width = std::max(0.f, *size[0] - pb_axis[0]);
        if (size[1])
            inner_known.height = std::max(0.f, *size[1] - pb_axis[1]);
        SizeOf<AvailableSpace> inner_available{
            inner_known.width ? AvailableSpace::definite(*inner_known.width)
                              : shrink_available(available[0], pb_axis[0]),
            inner_known.height ? AvailableSpace::definite(*inner_known.height)
                               : shrink_available(available[1], pb_axis[1])};
        content = node.measure(inner_known, inner_available);
    }
    float out[2];
    float measured[2] = {content.width, content.height};
    std::uint8_t natural = 0;
    for (int axis = 0; axis < 2; ++axis) {
        if (size[axis]) {
            out[axis] = *size[axis];
        } else {
            out[axis] = limits(s, axis, parent[axis]).clamp(measured[axis] + pb_axis[axis]);
        }
        out[axis] = std::max(out[axis], pb_axis[axis]);
        // Content measured at max-content and left as it was is what it measures when given
        // that size; measured in less space (wrapped), it may not be.
        bool own_size = size[axis] || (available[axis].kind == AvailableSpace::Kind::max_content &&
                                       out[axis] == measured[axis] + pb_axis[axis]);
        if (own_size && !s.aspect_ratio)  // an imposed size would set the other by the ratio
            natural |= static_cast<std::uint8_t>(1 << axis);
    }
    return {{out[0], out[1]}, natural};
}

FlexLayout::Container FlexLayout::make_container(Node& node, Known size, Avail available,
                                                 Known parent) {
    std::vector<Item>& items = item_pool_[depth_ - 1];
    std::vector<Line>& lines = line_pool_[depth_ - 1];
    items.clear();
    lines.clear();
    const NodeStyle& s = node.style();
    Container c{.node = node, .style = s, .parent = parent, .items = items, .lines = lines};
    c.main = is_row(s.direction) ? 0 : 1;
    c.cross = 1 - c.main;
    c.pb = padding_border(s, parent[0]);
    c.pb_axis = {axis_sum(c.pb, 0), axis_sum(c.pb, 1)};
    for (int axis = 0; axis < 2; ++axis)
        if (size[axis])
            c.inner[axis] = std::max(0.f, *size[axis] - c.pb_axis[axis]);
    // Space for the content: the known size, else what is available, never more than the
    // node's maximum size.
    for (int axis = 0; axis < 2; ++axis) {
        if (c.inner[axis]) {
            c.inner_avail[axis] = AvailableSpace::definite(*c.inner[axis]);
            continue;
        }
        c.inner_avail[axis] = shrink_available(available[axis], c.pb_axis[axis]);
        if (auto hi = limits(s, axis, parent[axis]).hi) {
            float limit = std::max(0.f, *hi - c.pb_axis[axis]);
            if (!c.inner_avail[axis].is_definite() || c.inner_avail[axis].value > limit)
                c.inner_avail[axis] = AvailableSpace::definite(limit);
        }
    }
    float gap_axis[2] = {s.column_gap.resolve_or_zero(c.inner[0]),
                         s.row_gap.resolve_or_zero(c.inner[1])};
    c.main_gap = gap_axis[c.main];
    c.cross_gap = gap_axis[c.cross];
    c.single_line = s.wrap == FlexWrap::no_wrap;
    return c;
}

Size FlexLayout::compute_flex(Node& node, Known size, Avail available, Known parent, bool full) {
    // Each level of nesting has its own scratch lists.
    struct Depth {
        std::size_t& depth;
        ~Depth() { --depth; }
    } depth{++depth_};
    if (item_pool_.size() < depth_) {
        item_pool_.resize(depth_);
        line_pool_.resize(depth_);
    }
    Container c = make_container(node, size, available, parent);
    collect_items(c);
    break_lines(c);
    resolve_inner_main(c);
    for (const Line& line : c.lines)
        resolve_flexible_lengths(c, line);
    hypothetical_cross_sizes(c);
    if (!resolve_line_cross_sizes(c)) {
        // Lay the items out again in the cross size now known.
        Known fixed = size;
        fixed[c.cross] = c.inner_cross + c.pb_axis[c.cross];
        return compute_flex(node, fixed, available, parent, full);
    }
    align_lines(c);
    stretch_items(c);

    float out[2];
    out[c.main] = c.inner_main + c.pb_axis[c.main];
    out[c.cross] = c.inner_cross + c.pb_axis[c.cross];
    Size container{out[0], out[1]};
    if (!full)
        return container;
    for (const Line& line : c.lines)
        place_line(c, line);
    for (LayoutId child : node.children)
        if (nodes_[child].style().absolute && !nodes_[child].style().display_none)
            layout_absolute(c, child, container);
    return container;
}

}  // namespace kui::layout
