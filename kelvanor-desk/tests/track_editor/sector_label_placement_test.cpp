#include "kelvanor-desk/track_editor/sector_label_placement.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk {
namespace {

struct PlacementCase {
    const char* name;
    kui::Point anchor;
    kui::Point direction;
    kui::Size area;
    kui::Point corner;
};

// A 60 x 26 label kept 10 px off the track and 4 px inside the map.
TEST(SectorLabelPlacement, TheLabelSitsOnTheUpperSideAndFlipsOrStaysInsideTheMap) {
    const std::vector<PlacementCase> cases = {
        // Left to right: the bottom edge 10 px above the point, centred on it.
        {"above a track running right", {200, 100}, {1, 0}, {400, 300}, {170, 64}},
        // Right to left: the normal is turned so that the label still sits above.
        {"above a track running left", {200, 100}, {-1, 0}, {400, 300}, {170, 64}},
        {"above without a direction", {200, 100}, {0, 0}, {400, 300}, {170, 64}},
        // Up or down the screen: on the right of the track, 10 px off it.
        {"right of a track running down", {200, 100}, {0, 1}, {400, 300}, {210, 87}},
        {"right of a track running up", {200, 100}, {0, -1}, {400, 300}, {210, 87}},
        // Too near the top: below the track instead.
        {"below near the top edge", {200, 20}, {1, 0}, {400, 300}, {170, 30}},
        // Neither side fits: the upper side, pushed inside the map.
        {"kept inside a shallow map", {200, 20}, {1, 0}, {400, 40}, {170, 4}},
        // A map smaller than the label: its top left corner at the margin.
        {"a map smaller than the label", {20, 10}, {1, 0}, {40, 20}, {4, 4}},
        // Near the right edge above the track: pushed left, as the other side fares no better.
        {"pushed in from the right edge", {390, 100}, {1, 0}, {400, 300}, {336, 64}},
    };
    for (const PlacementCase& c : cases) {
        const kui::Point corner = place_sector_label({.anchor = c.anchor,
                                                      .direction = c.direction,
                                                      .offset = 10,
                                                      .box = {60, 26},
                                                      .area = c.area,
                                                      .margin = 4});
        EXPECT_FLOAT_EQ(corner.x, c.corner.x) << c.name;
        EXPECT_FLOAT_EQ(corner.y, c.corner.y) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
