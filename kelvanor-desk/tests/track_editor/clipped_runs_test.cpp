/*
 * Checks how clip_runs cuts lines of points to an area, comparing each result as text. A nullopt
 * separates runs in the input and closes each one in the output. A point outside the area is kept
 * where it is when its segment has its other end inside.
 */
#include "kelvanor-desk/track_editor/clipped_runs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor::desk {
namespace {

using Runs = std::vector<std::optional<kui::Point>>;

// The runs as text: "x,y" points, "|" between runs.
std::string text_of(const Runs& runs) {
    // Coordinates are cut to whole numbers, which the cases use throughout. A closing nullopt
    // leaves "| " at the end of the text.
    std::string text;
    for (const auto& point : runs)
        text += point ? std::to_string(static_cast<int>(point->x)) + "," +
                            std::to_string(static_cast<int>(point->y)) + " "
                      : std::string("| ");
    return text;
}

struct ClipCase {
    const char* what;
    Runs runs;
    std::string kept;
};

TEST(ClippedRuns, OnlySegmentsWithAnEndInsideTheAreaAreKept) {
    // The area takes in 0 but not 10 on both axes. In the second case 5,5 to 15,5 and 15,6 to 5,6
    // stay, while the segments between them have both ends outside and are dropped.
    const kui::Bounds clip{{0, 0}, {10, 10}};
    const ClipCase cases[] = {
        {"wholly inside", {kui::Point{1, 1}, kui::Point{2, 2}, kui::Point{3, 3}}, "1,1 2,2 3,3 | "},
        {"leaves and comes back: two runs with their crossings",
         {kui::Point{5, 5}, kui::Point{15, 5}, kui::Point{20, 5}, kui::Point{25, 5},
          kui::Point{15, 6}, kui::Point{5, 6}},
         "5,5 15,5 | 15,6 5,6 | "},
        {"wholly outside", {kui::Point{20, 20}, kui::Point{30, 30}, kui::Point{40, 40}}, ""},
        {"right and bottom edges lie outside",
         {kui::Point{10, 0}, kui::Point{12, 0}, kui::Point{0, 10}, kui::Point{0, 12}},
         ""},
        {"left and top edges lie inside", {kui::Point{0, 0}, kui::Point{-5, 0}}, "0,0 -5,0 | "},
        {"a gap keeps its runs apart",
         {kui::Point{1, 1}, kui::Point{2, 1}, std::nullopt, kui::Point{3, 3}, kui::Point{4, 4}},
         "1,1 2,1 | 3,3 4,4 | "},
        {"a single point is no line", {kui::Point{1, 1}, std::nullopt}, ""},
        {"a run that starts outside keeps its first segment in",
         {kui::Point{-5, 5}, kui::Point{5, 5}},
         "-5,5 5,5 | "},
    };
    for (const ClipCase& c : cases)
        EXPECT_EQ(text_of(clip_runs(c.runs, clip)), c.kept) << c.what;
}

}  // namespace
}  // namespace kelvanor::desk
