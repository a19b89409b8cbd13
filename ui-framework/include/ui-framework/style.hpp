#pragma once
// Element style: `Style` is the resolved set of properties, `StyleRefinement` a partial one where
// every set property overrides; refinements apply in order, so a later one wins.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/text_style.hpp"

namespace kui {

template <class T>
struct SizeOf {
    T width{};
    T height{};
    friend bool operator==(const SizeOf&, const SizeOf&) = default;
};

enum class Display : std::uint8_t { flex, none };
enum class Position : std::uint8_t { relative, absolute };
enum class Overflow : std::uint8_t { visible, hidden, scroll };
// A hidden element keeps its place in the layout but is neither painted nor hit-tested, and
// nothing in it takes focus or shows in the accessibility tree: its whole subtree is skipped.
enum class Visibility : std::uint8_t { visible, hidden };
enum class FlexDirection : std::uint8_t { row, column, row_reverse, column_reverse };
enum class FlexWrap : std::uint8_t { no_wrap, wrap, wrap_reverse };
enum class AlignItems : std::uint8_t { start, end, center, baseline, stretch };
enum class AlignContent : std::uint8_t {
    start,
    end,
    center,
    stretch,
    space_between,
    space_around,
    space_evenly
};
enum class JustifyContent : std::uint8_t {
    start,
    end,
    center,
    space_between,
    space_around,
    space_evenly
};

enum class CursorStyle : std::uint8_t {
    arrow,
    ibeam,
    pointing_hand,
    closed_hand,
    open_hand,
    crosshair,
    resize_left_right,
    resize_up_down,
    resize_column,
    resize_row,
    resize_up_left_down_right,
    resize_up_right_down_left,
    not_allowed,
    drag_copy,
};

struct BoxShadow {
    Hsla color;
    Point offset;
    Pixels blur_radius = 0;
    Pixels spread_radius = 0;
    friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

struct Style {
    Display display = Display::flex;
    Axes<Overflow> overflow{Overflow::visible, Overflow::visible};
    Position position = Position::relative;
    Visibility visibility = Visibility::visible;
    Edges<Length> inset;
    SizeOf<Length> size;
    SizeOf<Length> min_size;
    SizeOf<Length> max_size;
    std::optional<float> aspect_ratio;
    Edges<Length> margin = Edges<Length>::all(Length(px(0)));
    Edges<DefiniteLength> padding;
    Edges<AbsoluteLength> border_widths;
    // width: the gap between columns; height: between rows.
    SizeOf<DefiniteLength> gap;
    FlexDirection flex_direction = FlexDirection::row;
    FlexWrap flex_wrap = FlexWrap::no_wrap;
    std::optional<AlignItems> align_items;
    std::optional<AlignItems> align_self;
    std::optional<AlignContent> align_content;
    std::optional<JustifyContent> justify_content;
    float flex_grow = 0;
    float flex_shrink = 1;
    Length flex_basis;

    std::optional<Hsla> background;
    std::optional<Hsla> border_color;
    Corners<AbsoluteLength> corner_radii;
    std::vector<BoxShadow> box_shadows;
    std::optional<float> opacity;
    std::optional<CursorStyle> mouse_cursor;
    TextStyleRefinement text;
};

struct StyleRefinement;

}  // namespace kui

#include "ui-framework/styled.hpp"

namespace kui {

// Built with the same fluent calls as an element: StyleRefinement().bg(c).border_1().
// A property whose name is also a builder call is held in `<name>_value`.
struct StyleRefinement : Styled<StyleRefinement> {
    std::optional<Display> display;
    std::optional<Overflow> overflow_x;
    std::optional<Overflow> overflow_y;
    std::optional<Position> position;
    std::optional<Visibility> visibility;
    Edges<std::optional<Length>> inset_value;
    SizeOf<std::optional<Length>> size_value;
    SizeOf<std::optional<Length>> min_size;
    SizeOf<std::optional<Length>> max_size;
    std::optional<float> aspect_ratio_value;
    Edges<std::optional<Length>> margin;
    Edges<std::optional<DefiniteLength>> padding;
    Edges<std::optional<AbsoluteLength>> border_widths;
    SizeOf<std::optional<DefiniteLength>> gap_value;
    std::optional<FlexDirection> flex_direction;
    std::optional<FlexWrap> flex_wrap_value;
    std::optional<AlignItems> align_items;
    std::optional<AlignItems> align_self;
    std::optional<AlignContent> align_content;
    std::optional<JustifyContent> justify_content;
    std::optional<float> flex_grow_value;
    std::optional<float> flex_shrink_value;
    std::optional<Length> flex_basis_value;
    std::optional<Hsla> background;
    std::optional<Hsla> border_color_value;
    Corners<std::optional<AbsoluteLength>> corner_radii;
    std::optional<std::vector<BoxShadow>> box_shadows;
    std::optional<float> opacity_value;
    std::optional<CursorStyle> mouse_cursor;
    TextStyleRefinement text;

    // Every property `later` sets overrides this one's.
    void refine(const StyleRefinement& later);
    StyleRefinement& style() { return *this; }
};

// `base` with the refinement applied.
Style refined(Style base, const StyleRefinement& r);

}  // namespace kui
