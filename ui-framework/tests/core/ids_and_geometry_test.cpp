/*
 * Checks small value types on their own, without a window: element ids and paths of ids, shared
 * strings, rectangles, and lengths resolved to pixels.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "ui-framework/element_id.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/shared_string.hpp"

using namespace kui;

TEST(ElementId, KindsAreDistinctAndHashable) {
    ElementId name("row");
    ElementId number(std::uint64_t{7});
    ElementId pair("row", 7);
    ElementId here = ElementId::at();
    std::unordered_set<ElementId> set{name, number, pair, here};
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(pair, ElementId("row", 7));
    EXPECT_NE(pair, ElementId("row", 8));
    EXPECT_EQ(pair.to_string(), "row-7");
    EXPECT_NE(here, ElementId::at());  // another line of source
}

TEST(ElementId, GlobalIdsComparePaths) {
    GlobalElementId a{{ElementId("root"), ElementId("list"), ElementId("row", 1)}};
    GlobalElementId b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // b owns a copy of the path, so this leaves a alone, and one differing last id must make the
    // paths unequal.
    b.path.back() = ElementId("row", 2);
    EXPECT_NE(a, b);
}

TEST(SharedString, CopiesShareStorageAndCompareByContent) {
    SharedString a("Speed");
    SharedString b = a;
    EXPECT_TRUE(a.shares_storage_with(b));
    EXPECT_EQ(a, SharedString(std::string("Speed")));
    EXPECT_FALSE(a.shares_storage_with(SharedString("Speed")));
    EXPECT_TRUE(SharedString().empty());
    EXPECT_EQ(SharedString().str(), "");
}

TEST(Geometry, BoundsContainmentIsHalfOpen) {
    Bounds b{{10, 10}, {20, 10}};
    EXPECT_TRUE(b.contains({10, 10}));
    EXPECT_TRUE(b.contains({29.9f, 19.9f}));
    // The far edges are 10 + 20 = 30 and 10 + 10 = 20 and count as outside, so boxes that only
    // touch never share a point.
    EXPECT_FALSE(b.contains({30, 15}));
    EXPECT_FALSE(b.contains({15, 20}));
    // Across, the overlap runs from 25 to min(30, 125) = 30; down, from 10 to min(20, 100) = 20.
    EXPECT_EQ(b.intersect({{25, 0}, {100, 100}}), (Bounds{{25, 10}, {5, 10}}));
    EXPECT_TRUE(b.intersect({{100, 100}, {1, 1}}).empty());
}

TEST(Length, ResolvesRemsAndFractions) {
    EXPECT_FLOAT_EQ(rems(0.5f).to_pixels(14), 7);
    EXPECT_FLOAT_EQ(px(3).to_pixels(14), 3);
    // The first argument is the rem size, the second the length a fraction is taken of: 0.25 * 200
    // = 50.
    EXPECT_FLOAT_EQ(relative(0.25f).resolve(16, 200), 50);
    EXPECT_FLOAT_EQ(percent(50).resolve(16, 80), 40);
    EXPECT_TRUE(auto_length().is_auto);
    EXPECT_FALSE(Length(px(1)).is_auto);
}
