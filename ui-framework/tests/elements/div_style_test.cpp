/*
 * Runs one table of style calls on a Div and on a plain StyleRefinement and checks that both end
 * with the same style, first as data and then as painted output. Each entry is a generic lambda
 * that calls() turns into one version per type, so a case added to the table is picked up by all
 * the tests here. For the painted check the table is drawn twice, once with divs that hold only
 * what was set and once with divs made to hold a whole refinement.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "elements/support.hpp"
#include "layout/layout_node.hpp"

using namespace kui;
using kui::testing::open;

namespace {

// The same style calls, made on a div and on a refinement.
struct Case {
    // Also used as the div's element id in paint_cases(), so keep it distinct from the other
    // names.
    std::string name;
    std::function<Div(Div)> on_div;
    std::function<StyleRefinement(StyleRefinement)> on_refinement;
};

// f is copied into both functions and instantiated once for each type, so it may only use calls
// that Div and StyleRefinement both have.
template <class F>
Case calls(std::string name, F f) {
    return {std::move(name), [f](Div d) -> Div { return f(std::move(d)); },
            [f](StyleRefinement r) -> StyleRefinement { return f(std::move(r)); }};
}

// Compares member by member so that a failure shows which one differs. A member added to
// TextStyleRefinement needs a line here, or a difference in it goes unseen.
void expect_same_text(const TextStyleRefinement& a, const TextStyleRefinement& b,
                      const std::string& name) {
    EXPECT_EQ(a.font_family, b.font_family) << name;
    EXPECT_EQ(a.font_weight, b.font_weight) << name;
    EXPECT_EQ(a.font_style, b.font_style) << name;
    EXPECT_EQ(a.font_size, b.font_size) << name;
    EXPECT_EQ(a.line_height, b.line_height) << name;
    EXPECT_EQ(a.color, b.color) << name;
    EXPECT_EQ(a.align, b.align) << name;
    EXPECT_EQ(a.white_space, b.white_space) << name;
    EXPECT_EQ(a.overflow, b.overflow) << name;
    EXPECT_EQ(a.underline, b.underline) << name;
    EXPECT_EQ(a.underline_color, b.underline_color) << name;
}

// Compares the layout members through the NodeStyle that layout makes of them, and the look
// directly. Both node styles start from their defaults and are set with the same 16, so a
// difference can only come from the refinements.
void expect_same(const StyleRefinement& a, const StyleRefinement& b, const std::string& name) {
    layout::NodeStyle from_a, from_b;
    layout::set_node_style(from_a, a, 16);
    layout::set_node_style(from_b, b, 16);
    EXPECT_TRUE(from_a == from_b) << name;
    EXPECT_EQ(a.display, b.display) << name;
    EXPECT_EQ(a.overflow_x, b.overflow_x) << name;
    EXPECT_EQ(a.overflow_y, b.overflow_y) << name;
    EXPECT_EQ(a.background, b.background) << name;
    EXPECT_EQ(a.border_color_value, b.border_color_value) << name;
    EXPECT_EQ(a.border_widths, b.border_widths) << name;
    EXPECT_EQ(a.corner_radii, b.corner_radii) << name;
    EXPECT_EQ(a.box_shadows, b.box_shadows) << name;
    EXPECT_EQ(a.opacity_value, b.opacity_value) << name;
    EXPECT_EQ(a.mouse_cursor, b.mouse_cursor) << name;
    expect_same_text(a.text, b.text, name);
}

// Lambdas that use red or shadow capture by copy, because the returned cases outlive these locals.
// Several cases depend on the order of calls: px(6) sets left and right, then pl(1) replaces the
// left alone, leaving 1 and 6.
std::vector<Case> style_cases() {
    const Hsla red = rgb(0xff0000);
    const std::vector<BoxShadow> shadow = {{rgb(0x000000), {1, 2}, 3, 1}};
    return {
        calls("nothing", [](auto s) { return s; }),
        calls("a row", [](auto s) { return s.flex_row().gap(px(4)).h(px(22)).px(px(6)); }),
        calls("one side after both", [](auto s) { return s.px(px(6)).pl(px(1)).pt(px(2)); }),
        calls("a later call wins",
              [](auto s) { return s.w(px(10)).w(px(20)).flex_1().flex_grow(2); }),
        calls("text in parts",
              [=](auto s) {
                  return s.text_color(red).font_weight(700).font_family("Noto Sans Mono").italic();
              }),
        calls("a look that owns storage",
              [=](auto s) { return s.shadow(shadow).bg(red).rounded(px(4)).border_1(); }),
        calls("more members than a first block holds",
              [=](auto s) {
                  return s.absolute()
                      .inset(px(1))
                      .m(px(2))
                      .p(px(3))
                      .size_full()
                      .min_w(px(4))
                      .max_h(px(50))
                      .gap(px(5))
                      .bg(red)
                      .border_color(red)
                      .rounded(px(2))
                      .shadow(shadow)
                      .opacity(0.5f)
                      .cursor_pointer()
                      .text_size(px(11))
                      .overflow_hidden()
                      .hidden();
              }),
        calls("a whole refinement on top",
              [=](auto s) {
                  // The refinement on top overlaps p() on the left side only and adds a weight
                  // beside the colour, so the merge meets members that are already set and others
                  // that are not.
                  return s.p(px(3)).text_color(red).refine_style(
                      StyleRefinement().pl(px(9)).font_weight(600).w(px(30)));
              }),
    };
}

TEST(DivStyle, AStyleCallOnADivSetsWhatItSetsOnARefinement) {
    for (const Case& c : style_cases()) {
        Div d = c.on_div(div());
        expect_same(d.style(), c.on_refinement(StyleRefinement()), c.name);
    }
}

// Each div lends the one blank refinement its calls work in: what a div sets must not reach
// the next one.
TEST(DivStyle, ADivBuiltAfterAnotherStartsWithNothingSet) {
    for (const Case& c : style_cases()) {
        Div styled = c.on_div(div());
        Div plain = div().w(px(1));
        expect_same(plain.style(), StyleRefinement().w(px(1)), c.name);
    }
}

struct Painted {
    std::vector<Bounds> quads;
    std::vector<std::optional<Hsla>> backgrounds;
    std::vector<Point> text_origins;
};

// Draws each case as a child of one column and copies out what the scene holds, in the scene's
// order, so that two runs can be compared entry by entry. Values are copied because the scene
// belongs to the test app, which ends with this call.
Painted paint_cases(bool whole) {
    TestApp t;
    auto h = open(t, {400, 600}, [whole](Window&, App&) {
        Div root = div().flex_col().size_full();
        for (const Case& c : style_cases()) {
            Div d = c.on_div(div().id(ElementId(c.name.c_str())));
            if (whole)
                d.style();  // from here the div holds its whole refinement
            // The text child makes padding show through the text's origin even in a case that
            // paints no quad.
            root.child(std::move(d).child("text"));
        }
        return into_any(std::move(root));
    });
    t.draw(h);
    Painted out;
    for (const QuadPrimitive* q : t.window(h).scene().all<QuadPrimitive>()) {
        out.quads.push_back(q->bounds);
        out.backgrounds.push_back(q->background);
    }
    for (const TextPrimitive* text : t.window(h).scene().all<TextPrimitive>())
        out.text_origins.push_back(text->origin);
    return out;
}

TEST(DivStyle, ADivHoldingOnlyWhatItSetIsLaidOutAndPaintedAsOneHoldingItAll) {
    Painted sparse = paint_cases(false);
    Painted whole = paint_cases(true);
    EXPECT_EQ(sparse.quads, whole.quads);
    EXPECT_EQ(sparse.backgrounds, whole.backgrounds);
    EXPECT_EQ(sparse.text_origins, whole.text_origins);
    // Two empty scenes would compare equal as well, so these make sure that something was painted.
    EXPECT_FALSE(sparse.quads.empty());
    EXPECT_FALSE(sparse.text_origins.empty());
}

}  // namespace
