#include "orsolt-ui/list/virtual_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orsolt::ui {
namespace {

ItemSizeLayout layout_of(std::size_t count, float height, float gap = 0) {
    auto sizes = std::make_shared<const std::vector<kui::Size>>(count, kui::Size{100, height});
    return ItemSizeLayout::measure({}, sizes, gap);
}

TEST(VirtualListLayout, GapFollowsEveryRowButTheLast) {
    ItemSizeLayout layout = layout_of(3, 20, 4);
    EXPECT_EQ(layout.extents, (std::vector<double>{24, 24, 20}));
    EXPECT_EQ(layout.origins, (std::vector<double>{0, 24, 48}));
    EXPECT_EQ(layout.content_height, 68);
}

// The range built each frame: the rows in view, the row that crosses the far edge and one row
// beyond it, and the rows lying within the start padding.
TEST(VirtualListLayout, VisibleRangeHoldsOneRowBeyondTheFarEdge) {
    struct Case {
        const char* what;
        std::size_t count;
        double viewport, offset, padding;
        std::size_t first, last;
    };
    const Case cases[] = {
        {"ten rows of 30 in 100", 10, 100, 0, 0, 0, 5},
        {"a viewport ending on a row's end", 10, 90, 0, 0, 0, 5},
        {"scrolled by a row and a half", 10, 100, -45, 0, 1, 6},
        {"scrolled near the end", 10, 100, -250, 0, 8, 10},
        {"fewer rows than fill the viewport", 3, 100, 0, 0, 0, 3},
        {"rows within the start padding", 10, 100, -60, 10, 1, 7},
        {"no rows", 0, 100, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VisibleRows range = visible_rows(layout_of(c.count, 30), c.viewport, c.offset, c.padding);
        EXPECT_EQ(range.first, c.first) << c.what;
        EXPECT_EQ(range.last, c.last) << c.what;
    }
}

}  // namespace
}  // namespace orsolt::ui
