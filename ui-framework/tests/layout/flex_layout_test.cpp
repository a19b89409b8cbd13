/*
 * Lays out small flexbox trees and compares the bounds of each node with numbers worked out by
 * hand. A tree of N values goes through `build`, which asks the engine for the children's layouts
 * before their parent's and notes the ids root first. `check` then computes the layout from the
 * root and compares the results, in that same order, with the list in a Case. Positions are
 * measured from the root's corner, not from the parent's, so a nested box includes its parents'
 * offsets. Expected lists must therefore name the nodes in pre-order, hidden and absolute ones
 * included.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui-framework/layout.hpp"
#include "ui-framework/style.hpp"

using namespace kui;

namespace {

// A tree to lay out: styles built fluently, and optionally a leaf that measures itself.
struct N {
    StyleRefinement style;
    std::vector<N> children;
    // Empty for an ordinary node. When it is set, `build` requests a measured layout and passes on
    // no children.
    MeasureFn measure;
};

N node(StyleRefinement s, std::vector<N> children = {}) {
    return {std::move(s), std::move(children), {}};
}
N leaf(StyleRefinement s, MeasureFn m) {
    return {std::move(s), {}, std::move(m)};
}
// An empty refinement: whatever a case leaves unset keeps the value of a default Style, since
// `build` refines one.
StyleRefinement S() {
    return StyleRefinement();
}

// A text-like leaf: words of `word` px, one line of `line` px height; wraps at the width given.
MeasureFn words(int count, float word, float space, float line) {
    return [=](SizeOf<std::optional<Pixels>> known, SizeOf<AvailableSpace> avail) {
        // A width already decided by the engine wins over the available space. Min-content counts
        // as no room at all and max-content as practically endless room.
        float limit = known.width                                             ? *known.width
                      : avail.width.is_definite()                             ? avail.width.value
                      : avail.width.kind == AvailableSpace::Kind::min_content ? 0.f
                                                                              : 1e9f;
        // n words need n * word + (n - 1) * space, which turns into this division. With words of
        // 20, spaces of 5 and a limit of 100 it is 105 / 25, so 4 words. At least one word stays
        // on a line, even when it is too wide.
        int per_line = std::max(1, static_cast<int>((limit + space) / (word + space)));
        // Capped before the width is computed, or endless room would give a line longer than the
        // text.
        per_line = std::min(per_line, count);
        // Division rounded up: 10 words at 4 a line give 13 / 4 = 3 lines.
        int lines = (count + per_line - 1) / per_line;
        // The width is that of a full line, not the limit: 4 * 20 + 3 * 5 = 95 in a space of 100.
        float width = per_line * word + (per_line - 1) * space;
        return Size{width, lines * line};
    };
}

// Recursive: returns the node's id and adds one entry to `order` for it and for each node below
// it.
LayoutId build(LayoutEngine& engine, const N& n, std::vector<LayoutId>& order) {
    // The place is reserved before the children are visited, because the node's own id exists only
    // after theirs. This gives pre-order, although the ids are made bottom-up. An index is kept,
    // as the vector may grow in the recursion.
    std::size_t slot = order.size();
    order.push_back(0);
    std::vector<LayoutId> ids;
    for (const N& c : n.children)
        ids.push_back(build(engine, c, order));
    Style style = refined(Style{}, n.style);
    LayoutId id = n.measure ? engine.request_measured_layout(style, n.measure, 16)
                            : engine.request_layout(style, ids, 16);
    order[slot] = id;
    return id;
}

struct Case {
    std::string name;
    N tree;
    // Expected bounds of every node in pre-order (root first).
    std::vector<Bounds> expected;
    // Cases that say nothing get a definite 1000 x 1000, which is larger than the roots in the
    // tables that rely on it.
    SizeOf<AvailableSpace> available{AvailableSpace::definite(1000),
                                     AvailableSpace::definite(1000)};
};

Bounds B(float x, float y, float w, float h) {
    return {{x, y}, {w, h}};
}

// Runs one case with an engine of its own, so no size remembered from another tree can affect it.
void check(const Case& c) {
    LayoutEngine engine;
    std::vector<LayoutId> order;
    LayoutId root = build(engine, c.tree, order);
    engine.compute_layout(root, c.available);
    // A wrong count ends the case here, before the loop reads past the end of the expected list.
    ASSERT_EQ(order.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < order.size(); ++i) {
        Bounds got = engine.layout_bounds(order[i]);
        const Bounds& want = c.expected[i];
        // Prints the whole box that was found, so one failing coordinate can be judged together
        // with the other three.
        SCOPED_TRACE(c.name + " node " + std::to_string(i) + " got " +
                     std::to_string(got.origin.x) + "," + std::to_string(got.origin.y) + " " +
                     std::to_string(got.size.width) + "x" + std::to_string(got.size.height));
        // The tolerance absorbs float rounding, as in positions such as 40 / 6.
        EXPECT_NEAR(got.origin.x, want.origin.x, 0.01) << c.name << " node " << i;
        EXPECT_NEAR(got.origin.y, want.origin.y, 0.01) << c.name << " node " << i;
        EXPECT_NEAR(got.size.width, want.size.width, 0.01) << c.name << " node " << i;
        EXPECT_NEAR(got.size.height, want.size.height, 0.01) << c.name << " node " << i;
    }
}

}  // namespace

// How free or missing space along the row is shared out, and how the limits of an item change the
// shares of its siblings.
TEST(FlexLayout, MainAxisSizing) {
    // Shrinking: 400 pixels of items in 200 lose 200 in the ratio 100 to 300, so 50 and 150
    // remain. With a maximum, both items would get 150; the first is held at 50 and the other
    // takes 250. With a minimum, both would fall to 50; the first stops at 80 and leaves 20. The
    // auto-sized box is 20 + 30 wide plus 2 * (5 + 1) for padding and border, so 62.
    const Case cases[] = {
        {"fixed children, gap, stretched cross",
         node(S().w(px(300)).h(px(100)).gap(px(10)), {node(S().w(px(50))), node(S().w(px(70)))}),
         {B(0, 0, 300, 100), B(0, 0, 50, 100), B(60, 0, 70, 100)}},
        {"grow shares free space by factor",
         node(S().w(px(300)).h(px(10)),
              {node(S().flex_basis(px(0)).flex_grow(1)), node(S().flex_basis(px(0)).flex_grow(2))}),
         {B(0, 0, 300, 10), B(0, 0, 100, 10), B(100, 0, 200, 10)}},
        {"shrink is weighted by basis",
         node(S().w(px(200)).h(px(10)), {node(S().w(px(100))), node(S().w(px(300)))}),
         {B(0, 0, 200, 10), B(0, 0, 50, 10), B(50, 0, 150, 10)}},
        {"max width freezes an item; the rest goes to the other",
         node(S().w(px(300)).h(px(10)), {node(S().flex_1().max_w(px(50))), node(S().flex_1())}),
         {B(0, 0, 300, 10), B(0, 0, 50, 10), B(50, 0, 250, 10)}},
        {"min width stops shrinking",
         node(S().w(px(100)).h(px(10)), {node(S().w(px(100)).min_w(px(80))), node(S().w(px(100)))}),
         {B(0, 0, 100, 10), B(0, 0, 80, 10), B(80, 0, 20, 10)}},
        {"flex_none keeps its size and overflows",
         node(S().w(px(100)).h(px(10)),
              {node(S().w(px(80)).flex_none()), node(S().w(px(80)).flex_none())}),
         {B(0, 0, 100, 10), B(0, 0, 80, 10), B(80, 0, 80, 10)}},
        {"fractions of the parent",
         node(S().w(px(400)).h(px(200)), {node(S().w(relative(0.25f)).h(relative(0.5f)))}),
         {B(0, 0, 400, 200), B(0, 0, 100, 100)}},
        {"auto size wraps content with padding and border",
         node(S().p(px(5)).border(px(1)),
              {node(S().w(px(20)).h(px(10))), node(S().w(px(30)).h(px(12)))}),
         {B(0, 0, 62, 24), B(6, 6, 20, 10), B(26, 6, 30, 12)},
         {AvailableSpace::max_content(), AvailableSpace::max_content()}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexLayout, JustifyAlignAndDirection) {
    // Squares of 10, 20 and 30 take 60 of the 100 pixels along the main axis, so 40 are free.
    // Column cases pass a height of 100 to get the same numbers vertically.
    auto three = [](StyleRefinement s, float height = 50) {
        return node(s.w(px(100)).h(px(height)),
                    {node(S().w(px(10)).h(px(10))), node(S().w(px(20)).h(px(20))),
                     node(S().w(px(30)).h(px(30)))});
    };
    // The 40 free pixels become 20 before the first item for centre, two gaps of 20 for between,
    // and four of 10 for evenly. Around gives each item 40 / 3, half on either side, so the first
    // starts at 40 / 6 and the second at 30. Reversed directions place the first item at the far
    // end: 100 - 10 = 90. An auto margin takes the free space itself: (40 - 10) / 2 = 15 on both
    // sides, or 90 on the left alone.
    const Case cases[] = {
        {"justify center, items center",
         three(S().justify_center().items_center()),
         {B(0, 0, 100, 50), B(20, 20, 10, 10), B(30, 15, 20, 20), B(50, 10, 30, 30)}},
        {"justify between, items end",
         three(S().justify_between().items_end()),
         {B(0, 0, 100, 50), B(0, 40, 10, 10), B(30, 30, 20, 20), B(70, 20, 30, 30)}},
        {"justify evenly",
         three(S().justify_evenly().items_start()),
         {B(0, 0, 100, 50), B(10, 0, 10, 10), B(30, 0, 20, 20), B(60, 0, 30, 30)}},
        {"justify around",
         three(S().justify_around().items_start()),
         {B(0, 0, 100, 50), B(40.f / 6, 0, 10, 10), B(30, 0, 20, 20),
          B(100 - 30 - 40.f / 6, 0, 30, 30)}},
        {"row reverse starts at the right",
         three(S().flex_row_reverse().items_start()),
         {B(0, 0, 100, 50), B(90, 0, 10, 10), B(70, 0, 20, 20), B(40, 0, 30, 30)}},
        {"column with end justification",
         three(S().flex_col().justify_end().items_start(), 100),
         {B(0, 0, 100, 100), B(0, 40, 10, 10), B(0, 50, 20, 20), B(0, 70, 30, 30)}},
        {"column reverse",
         three(S().flex_col_reverse().items_start(), 100),
         {B(0, 0, 100, 100), B(0, 90, 10, 10), B(0, 70, 20, 20), B(0, 40, 30, 30)}},
        {"align self overrides align items",
         node(S().w(px(100)).h(px(50)).items_start(), {node(S().w(px(10)).h(px(10)).self_end())}),
         {B(0, 0, 100, 50), B(0, 40, 10, 10)}},
        {"auto margins push and centre",
         node(S().w(px(100)).h(px(40)), {node(S().w(px(10)).h(px(10)).my_auto()),
                                         node(S().w(px(10)).h(px(10)).ml(auto_length()))}),
         {B(0, 0, 100, 40), B(0, 15, 10, 10), B(90, 0, 10, 10)}},
        {"margins offset items and count in the content size",
         node(S().items_start(), {node(S().w(px(10)).h(px(10)).m(px(5)))}),
         {B(0, 0, 20, 20), B(5, 5, 10, 10)},
         {AvailableSpace::max_content(), AvailableSpace::max_content()}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexLayout, Wrapping) {
    const Case cases[] = {
        {"items move to a new line when the row is full",
         node(S().w(px(200)).flex_wrap().gap(px(10)).items_start(),
              {node(S().w(px(80)).h(px(20))), node(S().w(px(80)).h(px(30))),
               node(S().w(px(80)).h(px(10)))}),
         {B(0, 0, 200, 50), B(0, 0, 80, 20), B(90, 0, 80, 30), B(0, 40, 80, 10)}},
        {"lines stretch to share a fixed height",
         node(S().w(px(100)).h(px(100)).flex_wrap(),
              {node(S().w(px(60)).h(px(10))), node(S().w(px(60)))}),
         {B(0, 0, 100, 100), B(0, 0, 60, 10), B(0, 55, 60, 45)}},
        {"wrap reverse stacks lines from the bottom",
         node(S().w(px(100)).h(px(100)).flex_wrap_reverse().content_start().items_start(),
              {node(S().w(px(60)).h(px(10))), node(S().w(px(60)).h(px(20)))}),
         {B(0, 0, 100, 100), B(0, 90, 60, 10), B(0, 70, 60, 20)}},
        {"wrap reverse puts start-aligned items at their line's far side",
         node(S().w(px(100)).h(px(50)).flex_wrap_reverse().content_start().items_start(),
              {node(S().w(px(20)).h(px(10))), node(S().w(px(20)).h(px(30))),
               node(S().w(px(20)).h(px(10)).self_end())}),
         {B(0, 0, 100, 50), B(0, 40, 20, 10), B(20, 20, 20, 30), B(40, 20, 20, 10)}},
        {"content centre in a column",
         node(S().flex_col().flex_wrap().h(px(50)).w(px(100)).content_center().items_start(),
              {node(S().w(px(20)).h(px(30))), node(S().w(px(30)).h(px(30)))}),
         {B(0, 0, 100, 50), B(25, 0, 20, 30), B(45, 0, 30, 30)}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexLayout, AbsolutePositioning) {
    // Insets count from inside the border: with a border of 2, left 10 gives x = 12, and the width
    // is 196 - 10 - 20 = 166. From the right, x is 200 - 10 - 30 = 160. An absolute box with no
    // insets begins at the content corner, (4, 4) under a padding of 4, while its flex_1 sibling
    // still gets the full 92 x 12.
    const Case cases[] = {
        {"insets on both sides give the size",
         node(S().w(px(200)).h(px(100)).border(px(2)),
              {node(S().absolute().left(px(10)).right(px(20)).top(px(5)).bottom(px(5)))}),
         {B(0, 0, 200, 100), B(12, 7, 166, 86)}},
        {"right and bottom place a sized box",
         node(S().w(px(200)).h(px(100)),
              {node(S().absolute().right(px(10)).bottom(px(10)).size(px(30)))}),
         {B(0, 0, 200, 100), B(160, 60, 30, 30)}},
        {"a box hanging from a short row is as tall as its content",
         node(S().w(px(100)).h(px(20)),
              {node(S().absolute().top(px(0)).left(px(100)).flex_col(),
                    {node(S().w(px(50)).h(px(30))), node(S().w(px(50)).h(px(30)))})}),
         {B(0, 0, 100, 20), B(100, 0, 50, 60), B(100, 0, 50, 30), B(100, 30, 50, 30)}},
        {"absolute children take no space from their siblings",
         node(S().w(px(100)).h(px(20)).p(px(4)),
              {node(S().absolute().size(px(50))), node(S().flex_1())}),
         {B(0, 0, 100, 20), B(4, 4, 50, 50), B(4, 4, 92, 12)}},
        {"fractions resolve against the padding box",
         node(S().w(px(200)).h(px(100)),
              {node(S().absolute().w(relative(0.5f)).h(relative(0.5f)).left(relative(0.25f)))}),
         {B(0, 0, 200, 100), B(50, 0, 100, 50)}},
    };
    for (const Case& c : cases)
        check(c);
}

// A relatively positioned box moves by its insets from where the flow put it; its content
// moves with it and its siblings keep their places.
TEST(FlexLayout, RelativeInsetsShiftABoxFromItsPlace) {
    // The flow is settled first and the shift added afterwards, which is why siblings stay at 50
    // or 20. Right and bottom shift by the negative amount, and only where left or top is unset.
    // Fractions use the content box: with a padding of 10 it is 180 x 80, so half the width is 90
    // and x becomes 100. In the reversed column the item rests at 80 and moves up to 60.
    const Case cases[] = {
        {"left and top push it forward, with its content",
         node(S().w(px(200)).h(px(100)),
              {node(S().w(px(50)).h(px(20)).left(px(10)).top(px(5)), {node(S().size(px(4)))}),
               node(S().w(px(50)).h(px(20)))}),
         {B(0, 0, 200, 100), B(10, 5, 50, 20), B(10, 5, 4, 4), B(50, 0, 50, 20)}},
        {"right and bottom pull it back",
         node(S().w(px(200)).h(px(100)),
              {node(S().w(px(50)).h(px(20)).right(px(10)).bottom(px(5)))}),
         {B(0, 0, 200, 100), B(-10, -5, 50, 20)}},
        {"left and top win over right and bottom",
         node(S().w(px(200)).h(px(100)),
              {node(S().w(px(50)).h(px(20)).left(px(10)).right(px(30)).top(px(2)).bottom(px(9)))}),
         {B(0, 0, 200, 100), B(10, 2, 50, 20)}},
        {"fractions are of the containing content box",
         node(S().w(px(200)).h(px(100)).p(px(10)),
              {node(S().w(px(50)).h(px(20)).left(relative(0.5f)).top(relative(0.25f)))}),
         {B(0, 0, 200, 100), B(100, 30, 50, 20)}},
        {"in a reversed column",
         node(S().w(px(100)).h(px(100)).flex_col_reverse(), {node(S().h(px(20)).top(px(-20)))}),
         {B(0, 0, 100, 100), B(0, 60, 100, 20)}},
        {"top and left move it down and right",
         node(S().w(px(200)).h(px(100)).flex_col(),
              {node(S().h(px(20)).top(px(-15)).left(px(30))), node(S().h(px(20)))}),
         {B(0, 0, 200, 100), B(30, -15, 200, 20), B(0, 20, 200, 20)}},
        {"bottom and right move it back; top and left win",
         node(S().w(px(200)).h(px(100)).flex_col(),
              {node(S().h(px(20)).bottom(px(10)).right(relative(0.1f))),
               node(S().h(px(20)).top(px(4)).bottom(px(50)))}),
         {B(0, 0, 200, 100), B(-20, -10, 200, 20), B(0, 24, 200, 20)}},
    };
    for (const Case& c : cases)
        check(c);
}

// Leaves whose height depends on the width they are given, so the order in which the engine
// measures and sizes them shows in the result.
TEST(FlexLayout, MeasuredLeavesAndMinContent) {
    // Two words of 20 are 45 wide on one line. Beside a 30-pixel item in a 30-pixel row, 45 must
    // go, shared 45 to 30: the text would lose 27 and end at 18. Its longest word stops it at 20
    // and leaves 10 for the sibling; with min_w(0) the 18 and 12 stand. Under a maximum of 60, two
    // words fit a line, so the container shrinks to their 45.
    const Case cases[] = {
        {"a wrapping leaf in a column takes the column's width",
         node(S().flex_col().w(px(100)), {leaf(S(), words(10, 20, 5, 10))}),
         {B(0, 0, 100, 30), B(0, 0, 100, 30)},
         {AvailableSpace::definite(500), AvailableSpace::definite(500)}},
        {"wrapped text in a fixed-height column keeps the height of its lines",
         node(S().flex_col().w(px(100)).h(px(20)), {leaf(S(), words(10, 20, 5, 10))}),
         {B(0, 0, 100, 20), B(0, 0, 100, 30)},
         {AvailableSpace::definite(500), AvailableSpace::definite(500)}},
        {"min-content space wraps at every word",
         node(S().flex_col(), {leaf(S(), words(3, 20, 5, 10))}),
         {B(0, 0, 20, 30), B(0, 0, 20, 30)},
         {AvailableSpace::min_content(), AvailableSpace::max_content()}},
        {"an item does not shrink below its min-content width",
         node(S().w(px(30)).h(px(40)).items_start(),
              {leaf(S(), words(2, 20, 5, 10)), node(S().w(px(30)))}),
         {B(0, 0, 30, 40), B(0, 0, 20, 20), B(20, 0, 10, 0)}},
        {"min_w(0) lets it shrink by its max-content basis",
         node(S().w(px(30)).h(px(40)).items_start(),
              {leaf(S().min_w(px(0)), words(2, 20, 5, 10)), node(S().w(px(30)))}),
         {B(0, 0, 30, 40), B(0, 0, 18, 20), B(18, 0, 12, 0)}},
        {"flex_1 siblings share a row; text keeps its longest word",
         node(S().w(px(100)).items_start(),
              {leaf(S().flex_1(), words(1, 70, 5, 10)), node(S().flex_1().h(px(5)))}),
         {B(0, 0, 100, 10), B(0, 0, 70, 10), B(70, 0, 30, 5)}},
        {"max width limits the space an auto-sized container gives its content",
         node(S().max_w(px(60)).flex_col(), {leaf(S(), words(4, 20, 5, 10))}),
         {B(0, 0, 45, 20), B(0, 0, 45, 20)},
         {AvailableSpace::definite(500), AvailableSpace::definite(500)}},
        {"a min width widens an auto-sized column and its stretched content",
         node(S().min_w(px(90)).flex_col(), {leaf(S(), words(4, 20, 5, 10))}),
         {B(0, 0, 90, 20), B(0, 0, 90, 20)},
         {AvailableSpace::definite(60), AvailableSpace::definite(500)}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexLayout, ALeafSizedOnceIsSizedAgainWhereItsSizeWasNotItsOwn) {
    // A maximum of 30 cuts the 45-pixel line, so the leaf is measured again and wraps to two
    // lines, 20 tall. In the ratio case a basis of 16 fits one 8-pixel word a line, so six lines
    // of 9 make 54, and a ratio of 2 turns that into a width of 108.
    const Case cases[] = {
        {"text cut by its maximum width wraps when given that width",
         node(S().w(px(200)).items_start(), {leaf(S().max_w(px(30)), words(2, 20, 5, 10))}),
         {B(0, 0, 200, 20), B(0, 0, 30, 20)}},
        {"text given its own width keeps one line",
         node(S().w(px(200)).items_start(), {leaf(S(), words(2, 20, 5, 10))}),
         {B(0, 0, 200, 10), B(0, 0, 45, 10)}},
        {"text measured alone and then given its own height takes the width of its ratio",
         node(S().min_h(px(54)), {leaf(S().flex_basis(px(16)).aspect_ratio(2), words(6, 8, 1, 9))}),
         {B(0, 0, 108, 54), B(0, 0, 108, 54)},
         {AvailableSpace::min_content(), AvailableSpace::max_content()}},
    };
    for (const Case& c : cases)
        check(c);
}

// With one word a line the leaves are 30 x 30 and 10 x 20. The second starts after the gap at 34,
// and the row ends at 44.
TEST(FlexLayout, LayingOutAloneInMinContentSpace) {
    // A row of two wrapping leaves, laid out alone with min-content width: each takes its
    // longest word and the row is as tall as the taller.
    check({"min-content row",
           node(S().gap(px(4)).items_start(),
                {leaf(S(), words(3, 30, 5, 10)), leaf(S(), words(2, 10, 5, 10))}),
           {B(0, 0, 44, 30), B(0, 0, 30, 30), B(34, 0, 10, 20)},
           {AvailableSpace::min_content(), AvailableSpace::max_content()}});
}

// The hidden node still has an id, so it needs an entry in the list: an empty box at the origin.
// Its sibling starts at 0 as if it were alone.
TEST(FlexLayout, HiddenNodesTakeNoSpace) {
    check({"display none",
           node(S().w(px(100)).h(px(10)), {node(S().w(px(40)).hidden()), node(S().w(px(40)))}),
           {B(0, 0, 100, 10), B(0, 0, 0, 0), B(0, 0, 40, 10)}});
}

TEST(FlexLayout, ShrinkingWeighsTheContentBoxBase) {
    // Two items of 100 in 50 pixels must lose 150. The padded one weighs only its content, 100 -
    // 40 = 60, against 100 for the other, so it loses 150 * 60 / 160 = 56.25 and keeps 43.75. That
    // is still above its 40 of padding, so no lower limit interferes.
    const Case cases[] = {
        {"padding does not count in the shrink weight",
         node(S().w(px(50)).h(px(10)), {node(S().w(px(100)).px(px(20))), node(S().w(px(100)))}),
         {B(0, 0, 50, 10), B(0, 0, 43.75f, 10), B(43.75f, 0, 6.25f, 10)}},
        {"a border does not count either",
         node(S().w(px(50)).h(px(10)),
              {node(S().w(px(100)).border_l(px(20)).border_r(px(20))), node(S().w(px(100)))}),
         {B(0, 0, 50, 10), B(0, 0, 43.75f, 10), B(43.75f, 0, 6.25f, 10)}},
        {"in a column the vertical padding is left out",
         node(S().flex_col().w(px(10)).h(px(50)),
              {node(S().h(px(100)).py(px(20))), node(S().h(px(100)))}),
         {B(0, 0, 10, 50), B(0, 0, 10, 43.75f), B(0, 43.75f, 10, 6.25f)}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexLayout, BoxesAreNeverSmallerThanTheirPaddingAndBorder) {
    // Sizes include padding and border, so a 10-pixel box with 10 of padding on each side becomes
    // 20. That floor beats a given size, a basis of 0, a maximum of 5 and min_w(0). Siblings must
    // be placed after the raised size: the next item starts at 20, and a flex_1 sibling gets 100 -
    // 20 = 80. From the right edge, the absolute box starts at 100 - 20 = 80.
    const Case cases[] = {
        {"a narrow item is as wide as its padding and its sibling follows it",
         node(S().items_start(),
              {node(S().w(px(10)).h(px(10)).p(px(10))), node(S().w(px(30)).h(px(5)))}),
         {B(0, 0, 50, 20), B(0, 0, 20, 20), B(20, 0, 30, 5)},
         {AvailableSpace::max_content(), AvailableSpace::max_content()}},
        {"a border counts like padding",
         node(S().items_start(), {node(S().w(px(4)).h(px(4)).border(px(5))), node(S().w(px(30)))}),
         {B(0, 0, 40, 10), B(0, 0, 10, 10), B(10, 0, 30, 0)},
         {AvailableSpace::max_content(), AvailableSpace::max_content()}},
        {"a column places the next item below the padding",
         node(S().flex_col().items_start(),
              {node(S().w(px(10)).h(px(10)).p(px(10))), node(S().w(px(30)).h(px(5)))}),
         {B(0, 0, 30, 25), B(0, 0, 20, 20), B(0, 20, 30, 5)},
         {AvailableSpace::max_content(), AvailableSpace::max_content()}},
        {"a flex basis below the padding",
         node(S().w(px(100)).h(px(10)),
              {node(S().flex_basis(px(0)).px(px(15))), node(S().flex_basis(px(0)).flex_grow(1))}),
         {B(0, 0, 100, 10), B(0, 0, 30, 10), B(30, 0, 70, 10)}},
        {"shrinking stops at the padding",
         node(S().w(px(30)).h(px(10)),
              {node(S().w(px(100)).px(px(20)).min_w(px(0))), node(S().w(px(100)).min_w(px(0)))}),
         {B(0, 0, 30, 10), B(0, 0, 40, 10), B(40, 0, 0, 10)}},
        {"a maximum below the padding still leaves the padding",
         node(S().w(px(100)).h(px(10)),
              {node(S().flex_1().max_w(px(5)).px(px(10))), node(S().flex_1())}),
         {B(0, 0, 100, 10), B(0, 0, 20, 10), B(20, 0, 80, 10)}},
        {"a cross size below the padding",
         node(S().w(px(100)).items_start(), {node(S().w(px(10)).h(px(2)).py(px(6)))}),
         {B(0, 0, 100, 12), B(0, 0, 10, 12)},
         {AvailableSpace::definite(100), AvailableSpace::max_content()}},
        {"an absolute box placed from the right",
         node(S().w(px(100)).h(px(50)),
              {node(S().absolute().right(px(0)).bottom(px(0)).size(px(10)).p(px(10)))}),
         {B(0, 0, 100, 50), B(80, 30, 20, 20)}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexLayout, AbsoluteChildrenWithoutInsetsAlignLikeASoleItem) {
    // One absolute 10 x 10 child in a 100 x 50 container. The first style sets the container's
    // alignment, the second whatever the child brings itself.
    auto box = [](StyleRefinement s, StyleRefinement child = S()) {
        return node(s.w(px(100)).h(px(50)), {node(child.absolute().size(px(10)))});
    };
    // Centring leaves (100 - 10) / 2 = 45 and (50 - 10) / 2 = 20. A sole item has nothing to be
    // spaced from, so between puts it at the start, while around and evenly centre it. Padding and
    // margins reduce the room: 100 - 5 - 10 = 85, and 100 - 7 - 10 = 83. An inset replaces
    // alignment on its own axis only, so top 2 keeps x at 45.
    const Case cases[] = {
        {"centred",
         box(S().justify_center().items_center()),
         {B(0, 0, 100, 50), B(45, 20, 10, 10)}},
        {"at the end", box(S().justify_end().items_end()), {B(0, 0, 100, 50), B(90, 40, 10, 10)}},
        {"start and stretch stay at the start",
         box(S().p(px(5))),
         {B(0, 0, 100, 50), B(5, 5, 10, 10)}},
        {"space between acts as start",
         box(S().justify_between()),
         {B(0, 0, 100, 50), B(0, 0, 10, 10)}},
        {"space around centres", box(S().justify_around()), {B(0, 0, 100, 50), B(45, 0, 10, 10)}},
        {"space evenly centres", box(S().justify_evenly()), {B(0, 0, 100, 50), B(45, 0, 10, 10)}},
        {"inside the padding",
         box(S().p(px(5)).justify_end().items_center()),
         {B(0, 0, 100, 50), B(85, 20, 10, 10)}},
        {"a reversed row starts at the right",
         box(S().flex_row_reverse()),
         {B(0, 0, 100, 50), B(90, 0, 10, 10)}},
        {"wrap reverse starts the cross axis at its end",
         box(S().flex_wrap_reverse()),
         {B(0, 0, 100, 50), B(0, 40, 10, 10)}},
        {"a column swaps the axes",
         box(S().flex_col().justify_end().items_center()),
         {B(0, 0, 100, 50), B(45, 40, 10, 10)}},
        {"the child's own alignment wins",
         box(S().items_center(), S().self_end()),
         {B(0, 0, 100, 50), B(0, 40, 10, 10)}},
        {"margins move it",
         box(S().justify_end(), S().mr(px(7)).mt(px(3))),
         {B(0, 0, 100, 50), B(83, 3, 10, 10)}},
        {"an inset on one axis keeps the other aligned",
         box(S().justify_center().items_center(), S().top(px(2))),
         {B(0, 0, 100, 50), B(45, 2, 10, 10)}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexLayout, AutoMarginsCentreAnAbsoluteChildBetweenItsInsets) {
    // The container is 200 x 100 with neither padding nor border, so insets count from its outer
    // edges.
    auto box = [](StyleRefinement child) {
        return node(S().w(px(200)).h(px(100)), {node(child.absolute())});
    };
    // Left and right of 10 leave 180; a 50-pixel box has 130 free, half on each side, so x = 10 +
    // 65 = 75. When the box is too wide, the left margin stays 0 and it starts at its inset.
    // Vertically the shortage is shared: 100 in a room of 80 gives -10 on each side, so y = 10 -
    // 10 = 0. With an auto size nothing is free, and the box fills 180 x 80.
    const Case cases[] = {
        {"both axes",
         box(S().left(px(10)).right(px(10)).top(px(0)).bottom(px(0)).w(px(50)).h(px(20)).m_auto()),
         {B(0, 0, 200, 100), B(75, 40, 50, 20)}},
        {"one auto margin takes all the free space",
         box(S().left(px(10))
                 .right(px(10))
                 .top(px(0))
                 .bottom(px(10))
                 .size(px(20))
                 .ml(auto_length())
                 .mt(auto_length())),
         {B(0, 0, 200, 100), B(170, 70, 20, 20)}},
        {"a fixed margin beside an auto one",
         box(S().left(px(0)).right(px(0)).top(px(0)).w(px(100)).h(px(10)).mx_auto().mr(px(20))),
         {B(0, 0, 200, 100), B(80, 0, 100, 10)}},
        {"too wide: the left margin stays zero",
         box(S().left(px(10)).right(px(10)).top(px(0)).w(px(190)).h(px(10)).mx_auto()),
         {B(0, 0, 200, 100), B(10, 0, 190, 10)}},
        {"too tall: the vertical margins still share",
         box(S().left(px(0)).top(px(10)).bottom(px(10)).w(px(10)).h(px(100)).my_auto()),
         {B(0, 0, 200, 100), B(0, 0, 10, 100)}},
        {"an auto size fills the insets, auto margins as zero",
         box(S().left(px(10)).right(px(10)).top(px(10)).bottom(px(10)).m_auto()),
         {B(0, 0, 200, 100), B(10, 10, 180, 80)}},
    };
    for (const Case& c : cases)
        check(c);
}
