// A flex container's cross axis and the final placement: the items' cross sizes, the lines'
// cross sizes and their spread over the container, stretching, then each item's position
// along both axes (justify-content, auto margins, alignment) and its own layout.

#include <cmath>

#include "layout/flex_layout.hpp"

namespace kui::layout {

namespace {

// A container's cross size that differs from its lines' by less than this is the same size.
constexpr float same_size_px = 0.01f;

// The offset of the first line or item and the extra space between them, for a distribution
// of `free` space over `count` of them.
struct Spread {
    float offset = 0;
    float between = 0;
};

Spread spread(JustifyContent how, float free, std::size_t count) {
    auto n = static_cast<float>(count);
    switch (how) {
        case JustifyContent::start:
            return {};
        case JustifyContent::end:
            return {free, 0};
        case JustifyContent::center:
            return {free / 2, 0};
        case JustifyContent::space_between:
            return count > 1 && free > 0 ? Spread{0, free / (n - 1)} : Spread{};
        case JustifyContent::space_around:
            return free > 0 ? Spread{free / (2 * n), free / n} : Spread{};
        case JustifyContent::space_evenly:
            return free > 0 ? Spread{free / (n + 1), free / (n + 1)} : Spread{};
    }
    return {};
}

// Lines spread over the cross axis as items do over the main axis; stretch is handled apart.
JustifyContent as_justify(AlignContent a) {
    switch (a) {
        case AlignContent::end:
            return JustifyContent::end;
        case AlignContent::center:
            return JustifyContent::center;
        case AlignContent::space_between:
            return JustifyContent::space_between;
        case AlignContent::space_around:
            return JustifyContent::space_around;
        case AlignContent::space_evenly:
            return JustifyContent::space_evenly;
        case AlignContent::start:
        case AlignContent::stretch:
            break;
    }
    return JustifyContent::start;
}

}  // namespace

void FlexLayout::hypothetical_cross_sizes(Container& c) {
    const int main = c.main;
    const int cross = c.cross;
    for (Item& it : c.items) {
        const NodeStyle& cs = it.node->style();
        auto [lo, hi] = limits(cs, cross, c.inner[cross]);
        if (auto styled = size_dim(cs, cross).resolve(c.inner[cross])) {
            it.cross = it.floor_cross(clamp_size(*styled, lo, hi));
        } else if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
            it.cross = it.floor_cross(main == 0 ? it.target / *cs.aspect_ratio
                                                : it.target * *cs.aspect_ratio);
        } else if (it.align == AlignItems::stretch && !it.has_auto_cross_margin(cross) &&
                   c.single_line && c.inner[cross]) {
            // Stretched to a known size in a known main size: it is as large as it is given.
            it.cross = it.floor_cross(
                clamp_size(std::max(0.f, *c.inner[cross] - it.cross_margins(cross)), lo, hi));
        } else if (it.cross_from_content && it.target == it.content_main) {
            // A leaf given the main size it found by itself measures as it did for its basis.
            it.cross = it.content_cross;
        } else {
            Known child_known{};
            child_known[main] = it.target;
            Avail child_avail;
            child_avail[main] = AvailableSpace::definite(it.target);
            child_avail[cross] = shrink_available(c.inner_avail[cross], it.cross_margins(cross));
            Size sz = compute(it.id, child_known, child_avail, c.inner, false);
            it.cross = main == 0 ? sz.height : sz.width;
        }
    }
}

bool FlexLayout::resolve_line_cross_sizes(Container& c) {
    const int cross = c.cross;
    for (Line& line : c.lines) {
        for (std::size_t i = line.begin; i < line.end; ++i)
            line.cross = std::max(line.cross, c.items[i].cross + c.items[i].cross_margins(cross));
    }
    if (c.single_line && c.inner[cross])
        c.lines[0].cross = *c.inner[cross];
    float lines_total = 0;
    for (const Line& line : c.lines)
        lines_total += line.cross;
    lines_total += c.cross_gap * static_cast<float>(c.lines.size() - 1);
    if (c.inner[cross]) {
        c.inner_cross = *c.inner[cross];
        return true;
    }
    Limits own = limits(c.style, cross, c.parent[cross]);
    c.inner_cross = std::max(0.f, own.clamp(lines_total + c.pb_axis[cross]) - c.pb_axis[cross]);
    if (c.single_line && std::abs(c.inner_cross - lines_total) > same_size_px)
        return false;
    if (c.single_line)
        c.lines[0].cross = c.inner_cross;
    return true;
}

// align-content: spreads the lines over the container's cross size.
void FlexLayout::align_lines(Container& c) {
    float lines_total = c.cross_gap * static_cast<float>(c.lines.size() - 1);
    for (const Line& line : c.lines)
        lines_total += line.cross;
    float free = c.inner_cross - lines_total;
    Spread lines_spread;
    if (!c.single_line) {
        if (c.style.align_content == AlignContent::stretch) {
            if (free > 0)
                for (Line& line : c.lines)
                    line.cross += free / static_cast<float>(c.lines.size());
        } else {
            lines_spread = spread(as_justify(c.style.align_content), free, c.lines.size());
        }
    }
    float pos = lines_spread.offset;
    for (Line& line : c.lines) {
        line.cross_pos = pos;
        pos += line.cross + c.cross_gap + lines_spread.between;
    }
    if (c.style.wrap == FlexWrap::wrap_reverse)
        for (Line& line : c.lines)
            line.cross_pos = c.inner_cross - line.cross_pos - line.cross;
}

void FlexLayout::stretch_items(Container& c) {
    const int cross = c.cross;
    for (const Line& line : c.lines) {
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = c.items[i];
            const NodeStyle& cs = it.node->style();
            if (it.align == AlignItems::stretch && size_dim(cs, cross).is_auto() &&
                !it.has_auto_cross_margin(cross)) {
                it.cross =
                    it.floor_cross(limits(cs, cross, c.inner[cross])
                                       .clamp(std::max(0.f, line.cross - it.cross_margins(cross))));
            }
        }
    }
}

// Places a line's items along the main axis (justify-content and auto margins) and the cross
// axis, and lays each out at its final size.
void FlexLayout::place_line(Container& c, const Line& line) {
    const int main = c.main;
    const int cross = c.cross;
    Known final_inner{c.inner_main, c.inner_cross};
    if (main == 1)
        final_inner = {c.inner_cross, c.inner_main};
    std::size_t n = line.end - line.begin;
    float used = c.main_gap * static_cast<float>(n > 0 ? n - 1 : 0);
    int auto_margins = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        used += c.items[i].target + c.items[i].main_margins(main);
        auto_margins += c.items[i].margin_auto[lead(main)] + c.items[i].margin_auto[trail(main)];
    }
    float free = c.inner_main - used;
    float per_auto = 0;
    Spread items_spread;
    if (auto_margins > 0)
        per_auto = std::max(0.f, free) / static_cast<float>(auto_margins);
    else
        items_spread = spread(c.style.justify, free, n);
    float pos = items_spread.offset;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        Item& it = c.items[i];
        if (it.margin_auto[lead(main)])
            it.margin[lead(main)] = per_auto;
        if (it.margin_auto[trail(main)])
            it.margin[trail(main)] = per_auto;
        pos += it.margin[lead(main)];
        it.main_pos = pos;
        pos += it.target + it.margin[trail(main)] + c.main_gap + items_spread.between;
        if (is_reverse(c.style.direction))
            it.main_pos = c.inner_main - it.main_pos - it.target;
        it.cross_pos = line.cross_pos + cross_offset(it, line, cross, c.style.wrap);

        Known child_known{};
        child_known[main] = it.target;
        child_known[cross] = it.cross;
        Avail child_avail{AvailableSpace::definite(main == 0 ? it.target : it.cross),
                          AvailableSpace::definite(main == 0 ? it.cross : it.target)};
        compute(it.id, child_known, child_avail, final_inner, true);
        float p[2];
        p[main] = it.main_pos;
        p[cross] = it.cross_pos;
        Point shift = relative_offset(it.node->style(), final_inner);
        it.node->location = {c.pb[left] + p[0] + shift.x, c.pb[top] + p[1] + shift.y};
    }
}

// The item's margin-box offset within its line: auto margins share the free space, else
// align-self places it.
float FlexLayout::cross_offset(const Item& it, const Line& line, int cross, FlexWrap wrap) {
    float free_cross = line.cross - it.cross - it.cross_margins(cross);
    int cross_autos = it.margin_auto[lead(cross)] + it.margin_auto[trail(cross)];
    if (cross_autos > 0) {
        float share = std::max(0.f, free_cross) / static_cast<float>(cross_autos);
        return it.margin[lead(cross)] + (it.margin_auto[lead(cross)] ? share : 0);
    }
    float from_start = 0;  // the free space before the item, counted from the line's start side
    if (it.align == AlignItems::end)
        from_start = free_cross;
    else if (it.align == AlignItems::center)
        from_start = free_cross / 2;
    // Wrap-reverse swaps the line's start and end sides: start-aligned items sit at its far side.
    if (wrap == FlexWrap::wrap_reverse)
        return free_cross - from_start + it.margin[lead(cross)];
    return from_start + it.margin[lead(cross)];
}

}  // namespace kui::layout
