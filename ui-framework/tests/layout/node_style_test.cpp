/*
 * Compares two routes from a StyleRefinement to a layout::NodeStyle. One refines a default Style
 * and converts the result with node_style_from; the other writes the refinement onto a default
 * node with set_node_style. The two nodes must be equal for each case, at two rem sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/layout_node.hpp"
#include "ui-framework/style.hpp"

using namespace kui;

namespace {

struct Case {
    std::string name;
    StyleRefinement style;
};

// Divs hand their refinement to the layout straight away; other elements resolve a style
// first. Both must give the layout the same node.
TEST(NodeStyle, ARefinementGivesTheNodeItsResolvedStyleGives) {
    std::vector<Case> cases = {
        {"nothing set", StyleRefinement()},
        {"row with gap and padding", StyleRefinement().flex_row().gap(px(4)).h(px(22)).px(px(6))},
        {"fixed cell", StyleRefinement().w(px(80)).p(rems(0.5f)).items_center()},
        {"flexible cell", StyleRefinement().flex_1().min_w(px(0))},
        {"fractions", StyleRefinement().size_full().max_w(relative(0.5f)).p(percent(10))},
        {"absolute with insets",
         StyleRefinement().absolute().top(px(3)).left(rems(1)).right(auto_length())},
        {"margins and borders", StyleRefinement().mx_auto().mt(px(2)).border_1().border_t(px(3))},
        {"wrapping and alignment",
         StyleRefinement().flex_wrap_reverse().content_between().justify_evenly().self_end()},
        {"hidden and clipped", StyleRefinement().hidden().overflow_y_scroll().overflow_x_hidden()},
        {"shrink, basis and ratio",
         StyleRefinement().flex_shrink_0().flex_basis(px(30)).aspect_ratio(1.5f).flex_grow(2)},
        {"reversed column",
         StyleRefinement().flex_col_reverse().gap_y(px(7)).gap_x(relative(0.1f))},
    };
    for (const Case& c : cases) {
        // Two sizes show that both routes scale by the rem they are given: rems(0.5f) is 8 px at
        // 16 but 5 px at 10.
        for (float rem : {16.f, 10.f}) {
            layout::NodeStyle from_style = layout::node_style_from(refined(Style{}, c.style), rem);
            // A new node each round, so nothing carries over from the case before; with nothing
            // set, this compares an untouched node with the one Style{} gives.
            layout::NodeStyle from_refinement;
            layout::set_node_style(from_refinement, c.style, rem);
            EXPECT_TRUE(from_style == from_refinement) << c.name << " at rem " << rem;
        }
    }
}

}  // namespace
