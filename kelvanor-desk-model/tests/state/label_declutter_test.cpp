/*
 * Checks that labels are kept greedily in the order given, and that the result holds indices into
 * the candidates.
 */
#include "kelvanor-desk-model/state/label_declutter.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

kui::Bounds box(float x, float y, float w, float h) {
    return {{x, y}, {w, h}};
}

TEST(LabelDeclutter, LabelsAreKeptInOrderWhenInsideAndClearOfTheKeptOnes) {
    const kui::Bounds bounds = box(0, 0, 100, 20);
    struct Case {
        std::string name;
        std::vector<kui::Bounds> candidates;
        float margin;
        std::vector<std::size_t> kept;
    };
    // Boxes spanning 10 to 30 and 30 to 50 meet at 30: a margin of 0 keeps both, a margin of 1
    // drops the second. A dropped label blocks nothing: the box from 90 to 110 leaves the bounds,
    // so the one from 80 to 100 stays although the two overlap.
    const std::vector<Case> cases = {
        {"two identical labels keep the first", {box(10, 0, 20, 10), box(10, 0, 20, 10)}, 0, {0}},
        {"labels sharing an edge both stay", {box(10, 0, 20, 10), box(30, 0, 20, 10)}, 0, {0, 1}},
        {"a margin keeps them apart", {box(10, 0, 20, 10), box(30, 0, 20, 10)}, 1, {0}},
        {"touching the bounds is inside", {box(0, 0, 100, 20)}, 0, {0}},
        {"past the bounds is dropped, the next one kept",
         {box(90, 0, 20, 10), box(80, 0, 20, 10)},
         0,
         {1}},
        {"no candidates", {}, 0, {}},
        // -0 sorts below +0.
        {"a label at -0 is outside bounds at +0", {box(-0.0F, 0, 10, 10)}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(declutter_labels(c.candidates, bounds, c.margin), c.kept);
    }
    // A label starting at -0 overlaps one that ends at +0.
    const std::vector<kui::Bounds> meeting_at_zero = {box(-10, 0, 10, 10), box(-0.0F, 0, 10, 10)};
    // The bounds start at -20, so neither label is dropped for lying outside them.
    EXPECT_EQ(declutter_labels(meeting_at_zero, box(-20, 0, 120, 20), 0),
              std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace kelvanor::desk
