// Flexbox as the web defines it, for the properties our styles have: sizes are border-box,
// an item's automatic minimum main size is its min-content size unless it clips in that axis,
// and reversed directions mirror the placement along the main axis.

#include "layout/flex_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kui::layout {

namespace {

bool is_row(FlexDirection d) {
    return d == FlexDirection::row || d == FlexDirection::row_reverse;
}
bool is_reverse(FlexDirection d) {
    return d == FlexDirection::row_reverse || d == FlexDirection::column_reverse;
}

const Dim& size_dim(const NodeStyle& s, int axis) {
    return axis == 0 ? s.width : s.height;
}
const Dim& min_dim(const NodeStyle& s, int axis) {
    return axis == 0 ? s.min_width : s.min_height;
}
const Dim& max_dim(const NodeStyle& s, int axis) {
    return axis == 0 ? s.max_width : s.max_height;
}

// The leading and trailing side of an axis.
int lead(int axis) {
    return axis == 0 ? left : top;
}
int trail(int axis) {
    return axis == 0 ? right : bottom;
}

float clamp_size(float v, std::optional<float> lo, std::optional<float> hi) {
    if (hi)
        v = std::min(v, *hi);
    if (lo)
        v = std::max(v, *lo);
    return v;
}

std::optional<float> clamp_opt(std::optional<float> v, std::optional<float> lo,
                               std::optional<float> hi) {
    if (!v)
        return v;
    return clamp_size(*v, lo, hi);
}

AvailableSpace shrink_available(AvailableSpace a, float by) {
    if (a.is_definite())
        return AvailableSpace::definite(std::max(0.f, a.value - by));
    return a;
}

// Padding (fractions of the containing width, as on the web) plus border, per side.
std::array<float, 4> padding_border(const NodeStyle& s, std::optional<float> parent_width) {
    std::array<float, 4> pb{};
    for (int i = 0; i < 4; ++i)
        pb[i] = s.padding[i].resolve_or_zero(parent_width) + s.border[i];
    return pb;
}

}  // namespace

struct FlexLayout::Item {
    LayoutId id;
    Node* node;
    std::array<float, 4> margin{};
    std::array<bool, 4> margin_auto{};
    float basis = 0;
    float hypothetical = 0;
    float target = 0;
    float cross = 0;
    std::optional<float> min_main;
    std::optional<float> max_main;
    bool min_is_auto = false;
    bool content_basis = false;
    bool frozen = false;
    float violation = 0;
    float main_pos = 0;
    float cross_pos = 0;
    AlignItems align = AlignItems::stretch;

    float main_margins(int main) const { return margin[lead(main)] + margin[trail(main)]; }
    float cross_margins(int cross) const { return margin[lead(cross)] + margin[trail(cross)]; }
};

struct FlexLayout::Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    float cross = 0;
    float cross_pos = 0;
};

FlexLayout::FlexLayout(std::vector<Node>& nodes) : nodes_(nodes) {}
FlexLayout::~FlexLayout() = default;

Size FlexLayout::compute(LayoutId id, Known known, Avail available, Known parent, bool full,
                         int ignore_size_axis) {
    // A node whose size is imposed in both axes needs no sizing; only a full layout places its
    // children.
    if (!full && known[0] && known[1])
        return {*known[0], *known[1]};
    Node& node = nodes_[id];
    // The containing size matters only to a node with fractions of its own.
    if (!node.style.uses_parent_size)
        parent = {};
    auto space = [](const AvailableSpace& a) {
        return a.is_definite()                               ? a.value
               : a.kind == AvailableSpace::Kind::min_content ? -1.f
                                                             : -2.f;
    };
    CacheEntry key{{known[0].value_or(CacheEntry::none), known[1].value_or(CacheEntry::none),
                    space(available[0]), space(available[1]), parent[0].value_or(CacheEntry::none),
                    parent[1].value_or(CacheEntry::none), static_cast<float>(ignore_size_axis)},
                   {}};
    auto matches = [&](const CacheEntry& e) { return e.inputs == key.inputs; };
    if (full) {
        if (node.has_laid_out && matches(node.laid_out))
            return node.laid_out.result;
    } else {
        for (std::size_t i = 0; i < node.cache_size; ++i)
            if (const CacheEntry& e = node.cache[i]; matches(e))
                return e.result;
    }
    Size result = compute_uncached(node, known, available, parent, full, ignore_size_axis);
    // `node` may have moved only if nodes_ grew, which never happens during a computation.
    key.result = result;
    if (full) {
        node.laid_out = key;
        node.has_laid_out = true;
        node.size = result;
    } else {
        // A small ring: the newest inputs replace the oldest.
        node.cache[node.cache_next] = key;
        node.cache_next = static_cast<std::uint8_t>((node.cache_next + 1) % node.cache.size());
        if (node.cache_size < node.cache.size())
            ++node.cache_size;
    }
    return result;
}

Size FlexLayout::compute_uncached(Node& node, Known known, Avail available, Known parent, bool full,
                                  int ignore_size_axis) {
    const NodeStyle& s = node.style;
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
        auto lo = min_dim(s, axis).resolve(parent[axis]);
        auto hi = max_dim(s, axis).resolve(parent[axis]);
        if (axis == ignore_size_axis) {
            size[axis] = known[axis];  // measuring the content alone
            continue;
        }
        size[axis] =
            known[axis] ? known[axis] : clamp_opt(size_dim(s, axis).resolve(parent[axis]), lo, hi);
    }
    if (s.aspect_ratio && *s.aspect_ratio > 0) {
        if (size[0] && !size[1])
            size[1] = *size[0] / *s.aspect_ratio;
        if (size[1] && !size[0])
            size[0] = *size[1] * *s.aspect_ratio;
    }
    if (node.children.empty())
        return compute_leaf(node, size, available, parent);
    return compute_flex(node, size, available, parent, full);
}

Size FlexLayout::compute_leaf(Node& node, Known size, Avail available, Known parent) {
    const NodeStyle& s = node.style;
    auto pb = padding_border(s, parent[0]);
    float pb_axis[2] = {pb[left] + pb[right], pb[top] + pb[bottom]};
    Size content{};
    if (node.measure && !(size[0] && size[1])) {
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
    for (int axis = 0; axis < 2; ++axis) {
        if (size[axis]) {
            out[axis] = *size[axis];
        } else {
            out[axis] =
                clamp_size(measured[axis] + pb_axis[axis], min_dim(s, axis).resolve(parent[axis]),
                           max_dim(s, axis).resolve(parent[axis]));
        }
        out[axis] = std::max(out[axis], pb_axis[axis]);
    }
    return {out[0], out[1]};
}

float FlexLayout::automatic_min_main(Item& item, int main, Known inner) {
    const NodeStyle& cs = item.node->style;
    Known known{};
    known[1 - main] = size_dim(cs, 1 - main).resolve(inner[1 - main]);
    Avail avail{AvailableSpace::max_content(), AvailableSpace::max_content()};
    avail[main] = AvailableSpace::min_content();
    Size s = compute(item.id, known, avail, inner, false, main);
    float content = main == 0 ? s.width : s.height;
    if (auto specified = size_dim(cs, main).resolve(inner[main]))
        content = std::min(content, *specified);
    return clamp_size(content, std::nullopt, item.max_main);
}

Size FlexLayout::compute_flex(Node& node, Known size, Avail available, Known parent, bool full) {
    const NodeStyle& s = node.style;
    const int main = is_row(s.direction) ? 0 : 1;
    const int cross = 1 - main;
    auto pb = padding_border(s, parent[0]);
    float pb_axis[2] = {pb[left] + pb[right], pb[top] + pb[bottom]};

    // Content-box sizes, where known.
    Known inner;
    for (int axis = 0; axis < 2; ++axis)
        if (size[axis])
            inner[axis] = std::max(0.f, *size[axis] - pb_axis[axis]);
    // Space for the content: the known size, else what is available, never more than the
    // node's maximum size.
    Avail inner_avail;
    for (int axis = 0; axis < 2; ++axis) {
        if (inner[axis]) {
            inner_avail[axis] = AvailableSpace::definite(*inner[axis]);
            continue;
        }
        inner_avail[axis] = shrink_available(available[axis], pb_axis[axis]);
        if (auto hi = max_dim(s, axis).resolve(parent[axis])) {
            float limit = std::max(0.f, *hi - pb_axis[axis]);
            if (!inner_avail[axis].is_definite() || inner_avail[axis].value > limit)
                inner_avail[axis] = AvailableSpace::definite(limit);
        }
    }
    float gap_axis[2] = {s.column_gap.resolve_or_zero(inner[0]),
                         s.row_gap.resolve_or_zero(inner[1])};
    const float main_gap = gap_axis[main];
    const float cross_gap = gap_axis[cross];

    // 1. Items and their hypothetical main sizes.
    struct Depth {
        std::size_t& depth;
        ~Depth() { --depth; }
    } depth{++depth_};
    if (item_pool_.size() < depth_) {
        item_pool_.resize(depth_);
        line_pool_.resize(depth_);
    }
    std::vector<Item>& items = item_pool_[depth_ - 1];
    items.clear();
    for (LayoutId child_id : node.children) {
        Node& child = nodes_[child_id];
        if (child.style.absolute || child.style.display_none)
            continue;
        const NodeStyle& cs = child.style;
        Item item{};
        item.id = child_id;
        item.node = &child;
        for (int i = 0; i < 4; ++i) {
            item.margin_auto[i] = cs.margin[i].is_auto();
            item.margin[i] = cs.margin[i].resolve_or_zero(inner[0]);
        }
        item.align = cs.align_self.value_or(s.align_items);
        item.min_main = min_dim(cs, main).resolve(inner[main]);
        item.max_main = max_dim(cs, main).resolve(inner[main]);
        item.min_is_auto = min_dim(cs, main).is_auto() && !(main == 0 ? cs.clips_x : cs.clips_y);

        auto styled_cross = size_dim(cs, cross).resolve(inner[cross]);
        // A stretched item in a container of known cross size is measured at that size, so text
        // in a column wraps at the column's width.
        bool stretches = item.align == AlignItems::stretch && !styled_cross &&
                         !item.margin_auto[lead(cross)] && !item.margin_auto[trail(cross)];
        Known child_known{};
        if (styled_cross) {
            child_known[cross] = styled_cross;
        } else if (stretches && inner[cross] && s.wrap == FlexWrap::no_wrap) {
            child_known[cross] = clamp_size(
                std::max(0.f, *inner[cross] - item.cross_margins(cross)),
                min_dim(cs, cross).resolve(inner[cross]), max_dim(cs, cross).resolve(inner[cross]));
        }

        if (auto b = cs.basis.resolve(inner[main])) {
            item.basis = *b;
        } else if (auto m = size_dim(cs, main).resolve(inner[main])) {
            item.basis = *m;
        } else if (cs.aspect_ratio && child_known[cross]) {
            item.basis = main == 0 ? *child_known[cross] * *cs.aspect_ratio
                                   : *child_known[cross] / *cs.aspect_ratio;
        } else {
            // The base size of content is its max-content size; when the container itself is
            // being sized to its min-content, its items' min-content sizes.
            Avail child_avail;
            child_avail[main] = inner_avail[main].kind == AvailableSpace::Kind::min_content
                                    ? AvailableSpace::min_content()
                                    : AvailableSpace::max_content();
            child_avail[cross] = shrink_available(inner_avail[cross], item.cross_margins(cross));
            Size content = compute(child_id, child_known, child_avail, inner, false);
            item.basis = main == 0 ? content.width : content.height;
            item.content_basis = true;
        }
        // The automatic minimum is never above a basis taken from the content or the specified
        // size, so for those it is found only if the item would shrink (see the freeze loop).
        // An explicit flex basis may lie below it: then it is needed now.
        bool explicit_basis = !cs.basis.is_auto();
        if (item.min_is_auto && explicit_basis) {
            item.min_main = automatic_min_main(item, main, inner);
            item.min_is_auto = false;
        }
        item.hypothetical = clamp_size(item.basis, item.min_main, item.max_main);
        items.push_back(item);
    }

    // 2. Lines.
    std::vector<Line>& lines = line_pool_[depth_ - 1];
    lines.clear();
    bool single_line = s.wrap == FlexWrap::no_wrap;
    float line_limit = inner[main] ? *inner[main]
                       : inner_avail[main].is_definite()
                           ? clamp_size(inner_avail[main].value, std::nullopt,
                                        max_dim(s, main).resolve(parent[main]))
                           : std::numeric_limits<float>::infinity();
    if (inner_avail[main].kind == AvailableSpace::Kind::min_content && !inner[main])
        line_limit = 0;  // every item on its own line
    {
        Line line;
        float used = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            float outer = items[i].hypothetical + items[i].main_margins(main);
            if (!single_line && i > line.begin && used + main_gap + outer > line_limit + 0.001f) {
                line.end = i;
                lines.push_back(line);
                line = Line{i, i, 0, 0};
                used = 0;
            }
            used += (i > line.begin ? main_gap : 0) + outer;
        }
        line.end = items.size();
        lines.push_back(line);
    }

    // 3. The container's inner main size.
    float inner_main;
    if (inner[main]) {
        inner_main = *inner[main];
    } else {
        float longest = 0;
        for (const Line& line : lines) {
            float sum = 0;
            for (std::size_t i = line.begin; i < line.end; ++i)
                sum += items[i].hypothetical + items[i].main_margins(main) +
                       (i > line.begin ? main_gap : 0);
            longest = std::max(longest, sum);
        }
        // Content that would overflow a definite available space is shrunk to it.
        if (inner_avail[main].is_definite())
            longest = std::min(longest, inner_avail[main].value);
        auto lo = min_dim(s, main).resolve(parent[main]);
        auto hi = max_dim(s, main).resolve(parent[main]);
        inner_main = std::max(0.f, clamp_size(longest + pb_axis[main], lo, hi) - pb_axis[main]);
    }

    // 4. Flexible lengths, line by line.
    for (const Line& line : lines) {
        float gaps = main_gap *
                     static_cast<float>(line.end - line.begin > 0 ? line.end - line.begin - 1 : 0);
        float sum_hyp = 0;
        for (std::size_t i = line.begin; i < line.end; ++i)
            sum_hyp += items[i].hypothetical + items[i].main_margins(main);
        bool growing = sum_hyp + gaps < inner_main;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            it.target = it.hypothetical;
            const NodeStyle& cs = it.node->style;
            it.frozen = (growing && (cs.grow == 0 || it.basis > it.hypothetical)) ||
                        (!growing && (cs.shrink == 0 || it.basis < it.hypothetical));
        }
        float initial_free = inner_main - gaps;
        for (std::size_t i = line.begin; i < line.end; ++i)
            initial_free -=
                (items[i].frozen ? items[i].target : items[i].basis) + items[i].main_margins(main);
        for (int round = 0; round < 64; ++round) {
            float free = inner_main - gaps;
            float sum_factor = 0;
            float sum_scaled = 0;
            bool any_unfrozen = false;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                free -= (it.frozen ? it.target : it.basis) + it.main_margins(main);
                if (it.frozen)
                    continue;
                any_unfrozen = true;
                sum_factor += growing ? it.node->style.grow : it.node->style.shrink;
                sum_scaled += it.node->style.shrink * it.basis;
            }
            if (!any_unfrozen)
                break;
            if (sum_factor < 1) {
                float scaled = initial_free * sum_factor;
                if (std::abs(scaled) < std::abs(free))
                    free = scaled;
            }
            float total_violation = 0;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen)
                    continue;
                float t = it.basis;
                if (growing && sum_factor > 0) {
                    t = it.basis + free * it.node->style.grow / sum_factor;
                } else if (!growing && sum_scaled > 0) {
                    t = it.basis + free * it.node->style.shrink * it.basis / sum_scaled;
                }
                if (it.min_is_auto && t < it.hypothetical) {
                    it.min_main = automatic_min_main(it, main, inner);
                    it.min_is_auto = false;
                }
                float clamped = std::max(0.f, clamp_size(t, it.min_main, it.max_main));
                it.violation = clamped - t;
                total_violation += it.violation;
                it.target = clamped;
            }
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                if (it.frozen)
                    continue;
                if (std::abs(total_violation) < 0.0001f ||
                    (total_violation > 0 && it.violation > 0) ||
                    (total_violation < 0 && it.violation < 0))
                    it.frozen = true;
            }
        }
    }

    // 5. Hypothetical cross sizes.
    for (Item& it : items) {
        const NodeStyle& cs = it.node->style;
        auto lo = min_dim(cs, cross).resolve(inner[cross]);
        auto hi = max_dim(cs, cross).resolve(inner[cross]);
        if (auto styled = size_dim(cs, cross).resolve(inner[cross])) {
            it.cross = clamp_size(*styled, lo, hi);
        } else if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
            it.cross = main == 0 ? it.target / *cs.aspect_ratio : it.target * *cs.aspect_ratio;
        } else {
            Known child_known{};
            child_known[main] = it.target;
            Avail child_avail;
            child_avail[main] = AvailableSpace::definite(it.target);
            child_avail[cross] = shrink_available(inner_avail[cross], it.cross_margins(cross));
            bool stretches = it.align == AlignItems::stretch && !it.margin_auto[lead(cross)] &&
                             !it.margin_auto[trail(cross)];
            if (stretches && single_line && inner[cross])
                child_known[cross] =
                    clamp_size(std::max(0.f, *inner[cross] - it.cross_margins(cross)), lo, hi);
            Size sz = compute(it.id, child_known, child_avail, inner, false);
            it.cross = main == 0 ? sz.height : sz.width;
        }
    }

    // 6. Line cross sizes and the container's inner cross size.
    for (Line& line : lines) {
        for (std::size_t i = line.begin; i < line.end; ++i)
            line.cross = std::max(line.cross, items[i].cross + items[i].cross_margins(cross));
    }
    if (single_line && inner[cross])
        lines[0].cross = *inner[cross];
    float lines_total = 0;
    for (const Line& line : lines)
        lines_total += line.cross;
    lines_total += cross_gap * static_cast<float>(lines.size() - 1);
    float inner_cross;
    if (inner[cross]) {
        inner_cross = *inner[cross];
    } else {
        auto lo = min_dim(s, cross).resolve(parent[cross]);
        auto hi = max_dim(s, cross).resolve(parent[cross]);
        inner_cross =
            std::max(0.f, clamp_size(lines_total + pb_axis[cross], lo, hi) - pb_axis[cross]);
        // A minimum or maximum changed the cross size the items were measured against: lay
        // them out again in the size now known.
        if (single_line && std::abs(inner_cross - lines_total) > 0.01f) {
            Known fixed = size;
            fixed[cross] = inner_cross + pb_axis[cross];
            return compute_flex(node, fixed, available, parent, full);
        }
        if (single_line)
            lines[0].cross = inner_cross;
    }

    // 7. align-content: spread the lines over the container's cross size.
    {
        float free = inner_cross - lines_total;
        float offset = 0;
        float between = cross_gap;
        std::size_t n = lines.size();
        if (!single_line) {
            switch (s.align_content) {
                case AlignContent::start:
                    break;
                case AlignContent::end:
                    offset = free;
                    break;
                case AlignContent::center:
                    offset = free / 2;
                    break;
                case AlignContent::stretch:
                    if (free > 0)
                        for (Line& line : lines)
                            line.cross += free / static_cast<float>(n);
                    break;
                case AlignContent::space_between:
                    if (n > 1 && free > 0)
                        between += free / static_cast<float>(n - 1);
                    break;
                case AlignContent::space_around:
                    if (free > 0) {
                        offset = free / static_cast<float>(2 * n);
                        between += free / static_cast<float>(n);
                    }
                    break;
                case AlignContent::space_evenly:
                    if (free > 0) {
                        offset = free / static_cast<float>(n + 1);
                        between += free / static_cast<float>(n + 1);
                    }
                    break;
            }
        }
        float pos = offset;
        for (Line& line : lines) {
            line.cross_pos = pos;
            pos += line.cross + between;
        }
        if (s.wrap == FlexWrap::wrap_reverse)
            for (Line& line : lines)
                line.cross_pos = inner_cross - line.cross_pos - line.cross;
    }

    // 8. Stretch.
    for (const Line& line : lines) {
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            const NodeStyle& cs = it.node->style;
            if (it.align == AlignItems::stretch && size_dim(cs, cross).is_auto() &&
                !it.margin_auto[lead(cross)] && !it.margin_auto[trail(cross)]) {
                it.cross = clamp_size(std::max(0.f, line.cross - it.cross_margins(cross)),
                                      min_dim(cs, cross).resolve(inner[cross]),
                                      max_dim(cs, cross).resolve(inner[cross]));
            }
        }
    }

    float out[2];
    out[main] = inner_main + pb_axis[main];
    out[cross] = inner_cross + pb_axis[cross];
    Size container{out[0], out[1]};
    if (!full)
        return container;

    // 9. Main-axis placement (justify and auto margins), then cross-axis alignment.
    Known final_inner{inner_main, inner_cross};
    if (main == 1)
        final_inner = {inner_cross, inner_main};
    for (const Line& line : lines) {
        std::size_t n = line.end - line.begin;
        float used = main_gap * static_cast<float>(n > 0 ? n - 1 : 0);
        int auto_margins = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            used += items[i].target + items[i].main_margins(main);
            auto_margins += items[i].margin_auto[lead(main)] + items[i].margin_auto[trail(main)];
        }
        float free = inner_main - used;
        float offset = 0;
        float between = main_gap;
        float per_auto = 0;
        if (auto_margins > 0) {
            per_auto = std::max(0.f, free) / static_cast<float>(auto_margins);
        } else {
            switch (s.justify) {
                case JustifyContent::start:
                    break;
                case JustifyContent::end:
                    offset = free;
                    break;
                case JustifyContent::center:
                    offset = free / 2;
                    break;
                case JustifyContent::space_between:
                    if (n > 1 && free > 0)
                        between += free / static_cast<float>(n - 1);
                    break;
                case JustifyContent::space_around:
                    if (free > 0) {
                        offset = free / static_cast<float>(2 * n);
                        between += free / static_cast<float>(n);
                    }
                    break;
                case JustifyContent::space_evenly:
                    if (free > 0) {
                        offset = free / static_cast<float>(n + 1);
                        between += free / static_cast<float>(n + 1);
                    }
                    break;
            }
        }
        float pos = offset;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            if (it.margin_auto[lead(main)])
                it.margin[lead(main)] = per_auto;
            if (it.margin_auto[trail(main)])
                it.margin[trail(main)] = per_auto;
            pos += it.margin[lead(main)];
            it.main_pos = pos;
            pos += it.target + it.margin[trail(main)] + between;
            if (is_reverse(s.direction))
                it.main_pos = inner_main - it.main_pos - it.target;

            float free_cross = line.cross - it.cross - it.cross_margins(cross);
            int cross_autos = it.margin_auto[lead(cross)] + it.margin_auto[trail(cross)];
            float cpos;
            if (cross_autos > 0) {
                float share = std::max(0.f, free_cross) / static_cast<float>(cross_autos);
                cpos = it.margin[lead(cross)] + (it.margin_auto[lead(cross)] ? share : 0);
            } else {
                switch (it.align) {
                    case AlignItems::end:
                        cpos = free_cross + it.margin[lead(cross)];
                        break;
                    case AlignItems::center:
                        cpos = free_cross / 2 + it.margin[lead(cross)];
                        break;
                    default:
                        cpos = it.margin[lead(cross)];
                        break;
                }
            }
            it.cross_pos = line.cross_pos + cpos;

            Known child_known{};
            child_known[main] = it.target;
            child_known[cross] = it.cross;
            Avail child_avail{AvailableSpace::definite(main == 0 ? it.target : it.cross),
                              AvailableSpace::definite(main == 0 ? it.cross : it.target)};
            compute(it.id, child_known, child_avail, final_inner, true);
            float p[2];
            p[main] = it.main_pos;
            p[cross] = it.cross_pos;
            it.node->location = {pb[left] + p[0], pb[top] + p[1]};
        }
    }

    for (LayoutId child : node.children)
        if (nodes_[child].style.absolute && !nodes_[child].style.display_none)
            layout_absolute(node, child, container);
    return container;
}

// An absolutely positioned child is placed against its parent's padding box by its insets; with
// no inset on an axis it stays at the start of the content box.
void FlexLayout::layout_absolute(Node& parent, LayoutId child_id, Size container) {
    Node& child = nodes_[child_id];
    const NodeStyle& cs = child.style;
    const NodeStyle& ps = parent.style;
    float box[2] = {container.width - ps.border[left] - ps.border[right],
                    container.height - ps.border[top] - ps.border[bottom]};
    Known box_known{box[0], box[1]};
    std::array<float, 4> margin{};
    for (int i = 0; i < 4; ++i)
        margin[i] = cs.margin[i].resolve_or_zero(box[0]);
    Known size{};
    for (int axis = 0; axis < 2; ++axis) {
        auto lo = min_dim(cs, axis).resolve(box[axis]);
        auto hi = max_dim(cs, axis).resolve(box[axis]);
        if (auto sz = size_dim(cs, axis).resolve(box[axis])) {
            size[axis] = clamp_size(*sz, lo, hi);
            continue;
        }
        auto a = cs.inset[lead(axis)].resolve(box[axis]);
        auto b = cs.inset[trail(axis)].resolve(box[axis]);
        if (a && b)
            size[axis] = clamp_size(
                std::max(0.f, box[axis] - *a - *b - margin[lead(axis)] - margin[trail(axis)]), lo,
                hi);
    }
    if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
        if (size[0] && !size[1])
            size[1] = *size[0] / *cs.aspect_ratio;
        if (size[1] && !size[0])
            size[0] = *size[1] * *cs.aspect_ratio;
    }
    Avail avail{AvailableSpace::definite(box[0]), AvailableSpace::definite(box[1])};
    if (!size[0] || !size[1]) {
        Size content = compute(child_id, size, avail, box_known, false);
        if (!size[0])
            size[0] = content.width;
        if (!size[1])
            size[1] = content.height;
    }
    compute(child_id, size,
            {AvailableSpace::definite(*size[0]), AvailableSpace::definite(*size[1])}, box_known,
            true);
    auto pb = padding_border(ps, std::nullopt);
    float pos[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto a = cs.inset[lead(axis)].resolve(box[axis]);
        auto b = cs.inset[trail(axis)].resolve(box[axis]);
        float border_lead = ps.border[lead(axis)];
        if (a) {
            pos[axis] = border_lead + *a + margin[lead(axis)];
        } else if (b) {
            pos[axis] = border_lead + box[axis] - *b - margin[trail(axis)] - *size[axis];
        } else {
            pos[axis] = pb[lead(axis)] + margin[lead(axis)];
        }
    }
    child.location = {pos[0], pos[1]};
}

}  // namespace kui::layout
