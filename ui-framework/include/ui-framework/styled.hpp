/*
 * Gives an element type a chain of calls that write style properties, without virtual dispatch:
 * the base takes the final type D and casts itself to it. Each public call wraps its write in a
 * small lambda that reaches set(), or set_whole() for a full refinement, directly or by way of
 * another call. Those two choose where the lambda runs: in D's own edit function if it has one,
 * otherwise on what D's style() returns. Calls act in order, so a later write to the same field
 * wins. The enums and BoxShadow must be declared before this header is read; style.hpp declares
 * them and then includes it.
 */
#pragma once
// Fluent style calls shared by every styled element and by StyleRefinement itself:
//   div().flex().flex_col().gap(px(4)).p(rems(0.5)).bg(color)
// Each call sets one property of `style()` and hands the element back for the next call.

#include <utility>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/style_member.hpp"

namespace kui {

// D must be the class that derives from Styled<D>, or the casts in set() are undefined. D is still
// incomplete when this base is instantiated, which works because member bodies are compiled only
// when used. The calls return D&& to the same object, even when it has a name: `auto b = a.flex()`
// moves a into b, and a reference kept to a chain that began with a temporary dangles after the
// statement.
template <class D>
class Styled {
  public:
    // ---- display and flex ----
    D&& flex() {
        // The lambda takes auto& because StyleRefinement is only forward declared when style.hpp
        // includes this header, so its fields can be looked up only at instantiation.
        return set<StyleMember::display>([](auto& s) { s.display = Display::flex; });
    }
    // Writes `display`, not the `visibility` that invisible() writes: flex() undoes this call and
    // visible() does not.
    D&& hidden() {
        return set<StyleMember::display>([](auto& s) { s.display = Display::none; });
    }
    // Keeps the element's place but skips painting, hit-testing and focus for it and its
    // children. On a div, a state look that changes this needs the div to have an id, as the
    // choice is made before the frame's hitboxes exist.
    D&& invisible() {
        return set<StyleMember::visibility>([](auto& s) { s.visibility = Visibility::hidden; });
    }
    // Undoes an earlier invisible() on this style only. A hidden parent skips its whole subtree,
    // so calling this on a child does not bring the child back.
    D&& visible() {
        return set<StyleMember::visibility>([](auto& s) { s.visibility = Visibility::visible; });
    }
    // Row is already the default in Style; setting it matters when this refinement must override
    // an earlier one that chose another direction.
    D&& flex_row() {
        return set<StyleMember::flex_direction>(
            [](auto& s) { s.flex_direction = FlexDirection::row; });
    }
    D&& flex_col() {
        return set<StyleMember::flex_direction>(
            [](auto& s) { s.flex_direction = FlexDirection::column; });
    }
    D&& flex_row_reverse() {
        return set<StyleMember::flex_direction>(
            [](auto& s) { s.flex_direction = FlexDirection::row_reverse; });
    }
    D&& flex_col_reverse() {
        return set<StyleMember::flex_direction>(
            [](auto& s) { s.flex_direction = FlexDirection::column_reverse; });
    }
    // The field is `flex_wrap_value` because StyleRefinement inherits this call, and a field named
    // flex_wrap there would hide it. The other `_value` fields follow the same rule.
    D&& flex_wrap() {
        return set<StyleMember::flex_wrap_value>(
            [](auto& s) { s.flex_wrap_value = FlexWrap::wrap; });
    }
    D&& flex_wrap_reverse() {
        return set<StyleMember::flex_wrap_value>(
            [](auto& s) { s.flex_wrap_value = FlexWrap::wrap_reverse; });
    }
    D&& flex_nowrap() {
        return set<StyleMember::flex_wrap_value>(
            [](auto& s) { s.flex_wrap_value = FlexWrap::no_wrap; });
    }
    // With no argument the factor becomes 1, while an element that never calls this keeps Style's
    // default of 0 and does not grow.
    D&& flex_grow(float g = 1) {
        return set<StyleMember::flex_grow_value>([=](auto& s) { s.flex_grow_value = g; });
    }
    D&& flex_shrink(float f = 1) {
        return set<StyleMember::flex_shrink_value>([=](auto& s) { s.flex_shrink_value = f; });
    }
    // Style starts with a shrink factor of 1, so an element gives up space in a crowded line
    // unless this is set.
    D&& flex_shrink_0() { return flex_shrink(0); }
    D&& flex_basis(Length l) {
        return set<StyleMember::flex_basis_value>([=](auto& s) { s.flex_basis_value = l; });
    }
    // Grows and shrinks from a zero basis: siblings with flex_1 share the space equally.
    D&& flex_1() {
        // All three written members are named in the template list, as set() passes that list to
        // an element that stores members one by one.
        return set<StyleMember::flex_grow_value, StyleMember::flex_shrink_value,
                   StyleMember::flex_basis_value>([](auto& s) {
            // With 300 px to share and no size limits, flex_1() beside flex_1().flex_grow(2) gives
            // 100 and 200. The flex_grow() has to come second, as this line resets the factor to
            // 1.
            s.flex_grow_value = 1;
            s.flex_shrink_value = 1;
            s.flex_basis_value = Length(relative(0));
        });
    }
    // Leaves the basis alone: flex_1().flex_none() still has the zero basis that flex_1() wrote.
    D&& flex_none() {
        return set<StyleMember::flex_grow_value, StyleMember::flex_shrink_value>([](auto& s) {
            s.flex_grow_value = 0;
            s.flex_shrink_value = 0;
        });
    }
    // The items calls place children across the flex direction: vertically in a row, horizontally
    // in a column.
    D&& items_start() {
        return set<StyleMember::align_items>([](auto& s) { s.align_items = AlignItems::start; });
    }
    D&& items_end() {
        return set<StyleMember::align_items>([](auto& s) { s.align_items = AlignItems::end; });
    }
    D&& items_center() {
        return set<StyleMember::align_items>([](auto& s) { s.align_items = AlignItems::center; });
    }
    D&& items_baseline() {
        return set<StyleMember::align_items>([](auto& s) { s.align_items = AlignItems::baseline; });
    }
    D&& items_stretch() {
        return set<StyleMember::align_items>([](auto& s) { s.align_items = AlignItems::stretch; });
    }
    // The self calls override, for this element alone, the align_items of its parent.
    D&& self_start() {
        return set<StyleMember::align_self>([](auto& s) { s.align_self = AlignItems::start; });
    }
    D&& self_end() {
        return set<StyleMember::align_self>([](auto& s) { s.align_self = AlignItems::end; });
    }
    D&& self_center() {
        return set<StyleMember::align_self>([](auto& s) { s.align_self = AlignItems::center; });
    }
    D&& self_stretch() {
        return set<StyleMember::align_self>([](auto& s) { s.align_self = AlignItems::stretch; });
    }
    // The content calls spread whole lines of children, so they matter only where wrapping is on.
    D&& content_start() {
        return set<StyleMember::align_content>(
            [](auto& s) { s.align_content = AlignContent::start; });
    }
    D&& content_end() {
        return set<StyleMember::align_content>(
            [](auto& s) { s.align_content = AlignContent::end; });
    }
    D&& content_center() {
        return set<StyleMember::align_content>(
            [](auto& s) { s.align_content = AlignContent::center; });
    }
    D&& content_stretch() {
        return set<StyleMember::align_content>(
            [](auto& s) { s.align_content = AlignContent::stretch; });
    }
    D&& content_between() {
        return set<StyleMember::align_content>(
            [](auto& s) { s.align_content = AlignContent::space_between; });
    }
    D&& content_around() {
        return set<StyleMember::align_content>(
            [](auto& s) { s.align_content = AlignContent::space_around; });
    }
    // The justify calls place children along the flex direction, so changing the direction also
    // changes the axis they act on.
    D&& justify_start() {
        return set<StyleMember::justify_content>(
            [](auto& s) { s.justify_content = JustifyContent::start; });
    }
    D&& justify_end() {
        return set<StyleMember::justify_content>(
            [](auto& s) { s.justify_content = JustifyContent::end; });
    }
    D&& justify_center() {
        return set<StyleMember::justify_content>(
            [](auto& s) { s.justify_content = JustifyContent::center; });
    }
    // How 60 px of free space falls around three children: between gives 0, 30, 30, 0; around
    // gives 10, 20, 20, 10, half a share at each end; evenly gives 15, 15, 15, 15.
    D&& justify_between() {
        return set<StyleMember::justify_content>(
            [](auto& s) { s.justify_content = JustifyContent::space_between; });
    }
    D&& justify_around() {
        return set<StyleMember::justify_content>(
            [](auto& s) { s.justify_content = JustifyContent::space_around; });
    }
    D&& justify_evenly() {
        return set<StyleMember::justify_content>(
            [](auto& s) { s.justify_content = JustifyContent::space_evenly; });
    }
    D&& gap(DefiniteLength l) {
        // Width is the space between columns and height the space between rows, so gap_x() and
        // gap_y() can each replace one half afterwards.
        return set<StyleMember::gap_value>(
            [=](auto& s) { s.gap_value.width = s.gap_value.height = l; });
    }
    D&& gap_x(DefiniteLength l) {
        return set<StyleMember::gap_value>([=](auto& s) { s.gap_value.width = l; });
    }
    D&& gap_y(DefiniteLength l) {
        return set<StyleMember::gap_value>([=](auto& s) { s.gap_value.height = l; });
    }

    // ---- spacing ----
    D&& p(DefiniteLength l) {
        // Writes all four sides, so order matters: p(a).px(b) ends with b left and right and a
        // above and below, while px(b).p(a) ends with a everywhere.
        return set<StyleMember::padding>([=](auto& s) { s.padding = {l, l, l, l}; });
    }
    // Inside this class the name px means this padding call and hides the free function kui::px.
    D&& px(DefiniteLength l) {
        return set<StyleMember::padding>([=](auto& s) { s.padding.left = s.padding.right = l; });
    }
    D&& py(DefiniteLength l) {
        return set<StyleMember::padding>([=](auto& s) { s.padding.top = s.padding.bottom = l; });
    }
    // A one-side call leaves the other sides as they were; sides still unset in a refinement keep
    // the base style's value when it is applied.
    D&& pt(DefiniteLength l) {
        return set<StyleMember::padding>([=](auto& s) { s.padding.top = l; });
    }
    D&& pr(DefiniteLength l) {
        return set<StyleMember::padding>([=](auto& s) { s.padding.right = l; });
    }
    D&& pb(DefiniteLength l) {
        return set<StyleMember::padding>([=](auto& s) { s.padding.bottom = l; });
    }
    D&& pl(DefiniteLength l) {
        return set<StyleMember::padding>([=](auto& s) { s.padding.left = l; });
    }
    // Margins take a Length, which can be auto, whereas padding takes a DefiniteLength.
    D&& m(Length l) {
        return set<StyleMember::margin>([=](auto& s) { s.margin = {l, l, l, l}; });
    }
    D&& mx(Length l) {
        return set<StyleMember::margin>([=](auto& s) { s.margin.left = s.margin.right = l; });
    }
    D&& my(Length l) {
        return set<StyleMember::margin>([=](auto& s) { s.margin.top = s.margin.bottom = l; });
    }
    D&& mt(Length l) {
        return set<StyleMember::margin>([=](auto& s) { s.margin.top = l; });
    }
    D&& mr(Length l) {
        return set<StyleMember::margin>([=](auto& s) { s.margin.right = l; });
    }
    D&& mb(Length l) {
        return set<StyleMember::margin>([=](auto& s) { s.margin.bottom = l; });
    }
    D&& ml(Length l) {
        return set<StyleMember::margin>([=](auto& s) { s.margin.left = l; });
    }
    D&& m_auto() { return m(Length::auto_length()); }
    // Auto margins on both sides share the free width equally, which centres the element
    // horizontally.
    D&& mx_auto() { return mx(Length::auto_length()); }
    D&& my_auto() { return my(Length::auto_length()); }

    // ---- size ----
    D&& w(Length l) {
        return set<StyleMember::size_value>([=](auto& s) { s.size_value.width = l; });
    }
    D&& h(Length l) {
        return set<StyleMember::size_value>([=](auto& s) { s.size_value.height = l; });
    }
    // One value for both axes, overwriting earlier w() and h() calls; a later w() or h() changes
    // just its own axis.
    D&& size(Length l) {
        return set<StyleMember::size_value>(
            [=](auto& s) { s.size_value.width = s.size_value.height = l; });
    }
    // A shorthand over w(), so the last of the two wins: w(a).w_full() ends at relative(1).
    D&& w_full() { return w(Length(relative(1))); }
    D&& h_full() { return h(Length(relative(1))); }
    D&& size_full() { return size(Length(relative(1))); }
    // The limits live in members of their own, so they hold beside w() and h() in whatever order
    // the calls come.
    D&& min_w(Length l) {
        return set<StyleMember::min_size>([=](auto& s) { s.min_size.width = l; });
    }
    D&& min_h(Length l) {
        return set<StyleMember::min_size>([=](auto& s) { s.min_size.height = l; });
    }
    D&& max_w(Length l) {
        return set<StyleMember::max_size>([=](auto& s) { s.max_size.width = l; });
    }
    D&& max_h(Length l) {
        return set<StyleMember::max_size>([=](auto& s) { s.max_size.height = l; });
    }
    D&& aspect_ratio(float r) {
        return set<StyleMember::aspect_ratio_value>([=](auto& s) { s.aspect_ratio_value = r; });
    }

    // ---- position ----
    D&& relative_position() {
        // A member named plain `relative` would hide kui::relative, which flex_1() and the
        // full-size calls use unqualified.
        return set<StyleMember::position>([](auto& s) { s.position = Position::relative; });
    }
    D&& absolute() {
        return set<StyleMember::position>([](auto& s) { s.position = Position::absolute; });
    }
    // The four side calls and inset() share one member, so inset() after top() replaces the top
    // value too.
    D&& top(Length l) {
        return set<StyleMember::inset_value>([=](auto& s) { s.inset_value.top = l; });
    }
    D&& right(Length l) {
        return set<StyleMember::inset_value>([=](auto& s) { s.inset_value.right = l; });
    }
    D&& bottom(Length l) {
        return set<StyleMember::inset_value>([=](auto& s) { s.inset_value.bottom = l; });
    }
    D&& left(Length l) {
        return set<StyleMember::inset_value>([=](auto& s) { s.inset_value.left = l; });
    }
    D&& inset(Length l) {
        return set<StyleMember::inset_value>([=](auto& s) { s.inset_value = {l, l, l, l}; });
    }

    // ---- overflow ----
    D&& overflow_hidden() {
        // The axes are two separate members, so both are listed; the one-axis calls list and write
        // only theirs.
        return set<StyleMember::overflow_x, StyleMember::overflow_y>(
            [](auto& s) { s.overflow_x = s.overflow_y = Overflow::hidden; });
    }
    D&& overflow_x_hidden() {
        return set<StyleMember::overflow_x>([](auto& s) { s.overflow_x = Overflow::hidden; });
    }
    D&& overflow_y_hidden() {
        return set<StyleMember::overflow_y>([](auto& s) { s.overflow_y = Overflow::hidden; });
    }
    D&& overflow_scroll() {
        return set<StyleMember::overflow_x, StyleMember::overflow_y>(
            [](auto& s) { s.overflow_x = s.overflow_y = Overflow::scroll; });
    }
    D&& overflow_x_scroll() {
        return set<StyleMember::overflow_x>([](auto& s) { s.overflow_x = Overflow::scroll; });
    }
    D&& overflow_y_scroll() {
        return set<StyleMember::overflow_y>([](auto& s) { s.overflow_y = Overflow::scroll; });
    }

    // ---- box look ----
    D&& bg(Hsla c) {
        return set<StyleMember::background>([=](auto& s) { s.background = c; });
    }
    // Sets widths only; the colour is a separate property, set with border_color().
    D&& border(AbsoluteLength w) {
        return set<StyleMember::border_widths>([=](auto& s) { s.border_widths = {w, w, w, w}; });
    }
    // The kui:: is required: a bare px(1) would find the padding call above.
    D&& border_1() { return border(kui::px(1)); }
    D&& border_t(AbsoluteLength w) {
        return set<StyleMember::border_widths>([=](auto& s) { s.border_widths.top = w; });
    }
    D&& border_r(AbsoluteLength w) {
        return set<StyleMember::border_widths>([=](auto& s) { s.border_widths.right = w; });
    }
    D&& border_b(AbsoluteLength w) {
        return set<StyleMember::border_widths>([=](auto& s) { s.border_widths.bottom = w; });
    }
    D&& border_l(AbsoluteLength w) {
        return set<StyleMember::border_widths>([=](auto& s) { s.border_widths.left = w; });
    }
    D&& border_color(Hsla c) {
        return set<StyleMember::border_color_value>([=](auto& s) { s.border_color_value = c; });
    }
    // Writes all four corners, so a single-corner call has to follow it: rounded(r).rounded_tl(z)
    // keeps r on the other three.
    D&& rounded(AbsoluteLength r) {
        return set<StyleMember::corner_radii>([=](auto& s) { s.corner_radii = {r, r, r, r}; });
    }
    D&& rounded_tl(AbsoluteLength r) {
        return set<StyleMember::corner_radii>([=](auto& s) { s.corner_radii.top_left = r; });
    }
    D&& rounded_tr(AbsoluteLength r) {
        return set<StyleMember::corner_radii>([=](auto& s) { s.corner_radii.top_right = r; });
    }
    D&& rounded_br(AbsoluteLength r) {
        return set<StyleMember::corner_radii>([=](auto& s) { s.corner_radii.bottom_right = r; });
    }
    D&& rounded_bl(AbsoluteLength r) {
        return set<StyleMember::corner_radii>([=](auto& s) { s.corner_radii.bottom_left = r; });
    }
    // Replaces the whole list instead of adding to it. An empty vector still counts as set, so it
    // overrides shadows from an earlier refinement.
    D&& shadow(std::vector<BoxShadow> shadows) {
        // Captured by reference and moved from, so the lambda must run once, before this call
        // returns; a second run would find the vector already emptied.
        return set<StyleMember::box_shadows>([&](auto& s) { s.box_shadows = std::move(shadows); });
    }
    D&& opacity(float o) {
        return set<StyleMember::opacity_value>([=](auto& s) { s.opacity_value = o; });
    }
    D&& cursor(CursorStyle c) {
        return set<StyleMember::mouse_cursor>([=](auto& s) { s.mouse_cursor = c; });
    }
    // The name follows the CSS `pointer` cursor, which is the hand and not the arrow.
    D&& cursor_pointer() { return cursor(CursorStyle::pointing_hand); }

    // ---- text (inherited by descendants) ----
    D&& text_color(Hsla c) {
        // All text calls write fields inside the single `text` member, so they add up:
        // text_color() followed by text_size() keeps both.
        return set<StyleMember::text>([=](auto& s) { s.text.color = c; });
    }
    D&& text_size(AbsoluteLength l) {
        return set<StyleMember::text>([=](auto& s) { s.text.font_size = l; });
    }
    // Moved out of the parameter like the list in shadow(), with the same need for a single,
    // immediate run.
    D&& font_family(SharedString f) {
        return set<StyleMember::text>([&](auto& s) { s.text.font_family = std::move(f); });
    }
    // Takes a plain number and wraps it, so font_weight(600) stores FontWeight{600}.
    D&& font_weight(int w) {
        return set<StyleMember::text>([=](auto& s) { s.text.font_weight = FontWeight{w}; });
    }
    D&& line_height(DefiniteLength l) {
        return set<StyleMember::text>([=](auto& s) { s.text.line_height = l; });
    }
    D&& text_left() {
        return set<StyleMember::text>([](auto& s) { s.text.align = TextAlign::left; });
    }
    D&& text_center() {
        return set<StyleMember::text>([](auto& s) { s.text.align = TextAlign::center; });
    }
    D&& text_right() {
        return set<StyleMember::text>([](auto& s) { s.text.align = TextAlign::right; });
    }
    D&& whitespace_nowrap() {
        return set<StyleMember::text>([](auto& s) { s.text.white_space = WhiteSpace::nowrap; });
    }
    D&& whitespace_normal() {
        return set<StyleMember::text>([](auto& s) { s.text.white_space = WhiteSpace::normal; });
    }
    // Sets only the overflow mode; wrapping is a separate field, so a one-line label that ends in
    // an ellipsis also needs whitespace_nowrap().
    D&& text_ellipsis() {
        return set<StyleMember::text>([](auto& s) { s.text.overflow = TextOverflow::ellipsis; });
    }
    D&& italic() {
        return set<StyleMember::text>([](auto& s) { s.text.font_style = FontStyle::italic; });
    }
    D&& underline() {
        return set<StyleMember::text>([](auto& s) { s.text.underline = true; });
    }

    // Applies a whole refinement on top of the current style.
    template <class R>
    D&& refine_style(const R& r) {
        // Which members `r` sets is known only at run time, so no member list can be given and
        // set_whole() is used. Properties set in `r` win over earlier calls; calls chained after
        // this one win over `r`.
        return set_whole([&](auto& s) { s.refine(r); });
    }

  private:
    // `f` sets the members `M` of the style. An element that holds only the members set on it
    // (a Div) is told which; any other hands out its whole refinement.
    template <StyleMember... M, class F>
    D&& set(F&& f) {
        // Valid because this object is the Styled<D> base of a D.
        D& d = static_cast<D&>(*this);
        // The check is made at compile time, for this exact list and lambda. If the expression
        // does not compile, for instance because edit_style is not accessible here, the style()
        // branch is taken without an error. `f` is passed as an lvalue and lives only until this
        // call ends, so the edit function must run it at once and not store it. M must name every
        // member `f` writes, as it is all the element is told.
        if constexpr (requires { d.template edit_style<M...>(f); })
            d.template edit_style<M...>(f);
        else
            f(d.style());
        // `d` is a named lvalue, so the cast is needed to hand the same object back as an rvalue.
        return static_cast<D&&>(d);
    }
    // `f` may set any member.
    template <class F>
    D&& set_whole(F&& f) {
        // Same steps as set(), without a member list.
        D& d = static_cast<D&>(*this);
        // A type that offers edit_style but no edit_whole_style falls through to style() here, so
        // the two hooks are detected independently.
        if constexpr (requires { d.edit_whole_style(f); })
            d.edit_whole_style(f);
        else
            f(d.style());
        return static_cast<D&&>(d);
    }
};

}  // namespace kui
