// A flex container's main axis: its items and their base sizes, the lines they fall into, the
// container's main size, and the flexible lengths that grow or shrink items to fill each line.

#include <cmath>
#include <limits>

#include "layout/flex_layout.hpp"

namespace kui::layout {

namespace {

// Rounds of freezing before the flexible lengths are taken as they stand; each round freezes at
// least one item, so only a line of more items than this could need more.
constexpr int max_flex_rounds = 64;
// Free space below this is no space: float sums leave such rests.
constexpr float negligible_px = 0.0001f;

}  // namespace

void FlexLayout::collect_items(Container& c) {
    for (LayoutId child_id : c.node.children) {
        const NodeStyle& cs = nodes_[child_id].style();
        if (cs.absolute || cs.display_none)
            continue;
        // Filled in place: an item is large, and this runs for every child of every container.
        init_item(c, c.items.emplace_back(), child_id);
    }
}

void FlexLayout::init_item(Container& c, Item& item, LayoutId child_id) {
    const int main = c.main;
    const int cross = c.cross;
    Node& child = nodes_[child_id];
    const NodeStyle& cs = child.style();
    item.id = child_id;
    item.node = &child;
    if (!cs.no_margins) {
        for (int i = 0; i < 4; ++i) {
            item.margin_auto[i] = cs.margin[i].is_auto();
            item.margin[i] = cs.margin[i].resolve_or_zero(c.inner[0]);
        }
    }
    item.align = cs.align_self.value_or(c.style.align_items);
    Limits main_limits = limits(cs, main, c.inner[main]);
    item.min_main = main_limits.lo;
    item.max_main = main_limits.hi;
    item.min_is_auto = min_dim(cs, main).is_auto() && !(main == 0 ? cs.clips_x : cs.clips_y);
    auto pb = padding_border(cs, c.inner[0]);
    item.pb_main = axis_sum(pb, main);
    item.pb_cross = axis_sum(pb, cross);

    auto styled_cross = size_dim(cs, cross).resolve(c.inner[cross]);
    // A stretched item in a container of known cross size is measured at that size, so text
    // in a column wraps at the column's width.
    bool stretches =
        item.align == AlignItems::stretch && !styled_cross && !item.has_auto_cross_margin(cross);
    Known child_known{};
    if (styled_cross) {
        child_known[cross] = item.floor_cross(*styled_cross);
    } else if (stretches && c.inner[cross] && c.single_line) {
        child_known[cross] = item.floor_cross(
            limits(cs, cross, c.inner[cross])
                .clamp(std::max(0.f, *c.inner[cross] - item.cross_margins(cross))));
    }
    item.measured_cross = child_known[cross];
    // A basis below the padding leaves an empty content box: the box keeps its padding.
    item.basis = std::max(item.pb_main, flex_basis(c, item, child_known));
    // The automatic minimum is never above a basis taken from the content or the specified
    // size, so for those it is found only if the item would shrink (see the freeze loop).
    // An explicit flex basis may lie below it: then it is needed now.
    if (item.min_is_auto && !cs.basis.is_auto()) {
        item.min_main = automatic_min_main(item, main, c.inner);
        item.min_is_auto = false;
    }
    item.hypothetical = item.clamp_main(item.basis);
}

// The flex basis, else the specified main size, else one from the aspect ratio, else the
// content's size.
float FlexLayout::flex_basis(Container& c, Item& item, Known child_known) {
    const int main = c.main;
    const int cross = c.cross;
    const NodeStyle& cs = item.node->style();
    if (auto b = cs.basis.resolve(c.inner[main]))
        return *b;
    if (auto m = size_dim(cs, main).resolve(c.inner[main]))
        return *m;
    if (cs.aspect_ratio && child_known[cross])
        return main == 0 ? *child_known[cross] * *cs.aspect_ratio
                         : *child_known[cross] / *cs.aspect_ratio;
    // The base size of content is its max-content size; when the container itself is being
    // sized to its min-content, its items' min-content sizes.
    Avail child_avail;
    child_avail[main] = c.inner_avail[main].kind == AvailableSpace::Kind::min_content
                            ? AvailableSpace::min_content()
                            : AvailableSpace::max_content();
    child_avail[cross] = shrink_available(c.inner_avail[cross], item.cross_margins(cross));
    LeafSize content = compute_sized(item.id, child_known, child_avail, c.inner, false);
    float content_main = main == 0 ? content.size.width : content.size.height;
    if (item.node->children.empty() && ((content.natural >> main) & 1)) {
        item.cross_from_content = true;
        item.content_main = content_main;
        item.content_cross = main == 0 ? content.size.height : content.size.width;
    }
    return content_main;
}

float FlexLayout::automatic_min_main(Item& item, int main, Known inner) {
    const NodeStyle& cs = item.node->style();
    Known known{};
    // Measured across at the size its basis was: wrapped text in a column is as tall as its
    // lines at the column's width, not as one unwrapped line.
    known[1 - main] = item.measured_cross;
    Avail avail{AvailableSpace::max_content(), AvailableSpace::max_content()};
    avail[main] = AvailableSpace::min_content();
    Size s = compute(item.id, known, avail, inner, false, main);
    float content = main == 0 ? s.width : s.height;
    if (auto specified = size_dim(cs, main).resolve(inner[main]))
        content = std::min(content, *specified);
    return clamp_size(content, std::nullopt, item.max_main);
}

void FlexLayout::break_lines(Container& c) {
    const int main = c.main;
    float line_limit = c.inner[main] ? *c.inner[main]
                       : c.inner_avail[main].is_definite()
                           ? clamp_size(c.inner_avail[main].value, std::nullopt,
                                        limits(c.style, main, c.parent[main]).hi)
                           : std::numeric_limits<float>::infinity();
    if (c.inner_avail[main].kind == AvailableSpace::Kind::min_content && !c.inner[main])
        line_limit = 0;  // every item on its own line
    Line line;
    float used = 0;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        float outer = c.items[i].hypothetical + c.items[i].main_margins(main);
        if (!c.single_line && i > line.begin && used + c.main_gap + outer > line_limit + 0.001f) {
            line.end = i;
            c.lines.push_back(line);
            line = Line{i, i, 0, 0};
            used = 0;
        }
        used += (i > line.begin ? c.main_gap : 0) + outer;
    }
    line.end = c.items.size();
    c.lines.push_back(line);
}

void FlexLayout::resolve_inner_main(Container& c) {
    const int main = c.main;
    if (c.inner[main]) {
        c.inner_main = *c.inner[main];
        return;
    }
    float longest = 0;
    for (const Line& line : c.lines) {
        float sum = 0;
        for (std::size_t i = line.begin; i < line.end; ++i)
            sum += c.items[i].hypothetical + c.items[i].main_margins(main) +
                   (i > line.begin ? c.main_gap : 0);
        longest = std::max(longest, sum);
    }
    // Content that would overflow a definite available space is shrunk to it.
    if (c.inner_avail[main].is_definite())
        longest = std::min(longest, c.inner_avail[main].value);
    Limits own = limits(c.style, main, c.parent[main]);
    c.inner_main = std::max(0.f, own.clamp(longest + c.pb_axis[main]) - c.pb_axis[main]);
}

void FlexLayout::resolve_flexible_lengths(Container& c, const Line& line) {
    const int main = c.main;
    std::vector<Item>& items = c.items;
    float gaps =
        c.main_gap * static_cast<float>(line.end - line.begin > 0 ? line.end - line.begin - 1 : 0);
    float sum_hyp = 0;
    for (std::size_t i = line.begin; i < line.end; ++i)
        sum_hyp += items[i].hypothetical + items[i].main_margins(main);
    bool growing = sum_hyp + gaps < c.inner_main;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& it = items[i];
        it.target = it.hypothetical;
        const NodeStyle& cs = it.node->style();
        it.frozen = (growing && (cs.grow == 0 || it.basis > it.hypothetical)) ||
                    (!growing && (cs.shrink == 0 || it.basis < it.hypothetical));
    }
    float initial_free = c.inner_main - gaps;
    for (std::size_t i = line.begin; i < line.end; ++i)
        initial_free -=
            (items[i].frozen ? items[i].target : items[i].basis) + items[i].main_margins(main);
    for (int round = 0; round < max_flex_rounds; ++round) {
        float free = c.inner_main - gaps;
        float sum_factor = 0;
        float sum_scaled = 0;
        bool any_unfrozen = false;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            free -= (it.frozen ? it.target : it.basis) + it.main_margins(main);
            if (it.frozen)
                continue;
            any_unfrozen = true;
            sum_factor += growing ? it.node->style().grow : it.node->style().shrink;
            sum_scaled += it.node->style().shrink * it.inner_basis();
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
                t = it.basis + free * it.node->style().grow / sum_factor;
            } else if (!growing && sum_scaled > 0) {
                t = it.basis + free * it.node->style().shrink * it.inner_basis() / sum_scaled;
            }
            if (it.min_is_auto && t < it.hypothetical) {
                it.min_main = automatic_min_main(it, main, c.inner);
                it.min_is_auto = false;
            }
            float clamped = it.clamp_main(t);
            it.violation = clamped - t;
            total_violation += it.violation;
            it.target = clamped;
        }
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            if (it.frozen)
                continue;
            if (std::abs(total_violation) < negligible_px ||
                (total_violation > 0 && it.violation > 0) ||
                (total_violation < 0 && it.violation < 0))
                it.frozen = true;
        }
    }
}

}  // namespace kui::layout
