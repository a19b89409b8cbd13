/*
 * Works out how large a group of video tiles, or one full-screen tile, is drawn in a given area.
 * Aspects are width divided by height. The grid picks a row or a stack by whichever shape is
 * nearer to the area's, then shrinks the tiles until they fit with their gaps and padding.
 */
#include "kelvanor-desk/video/video_tile_layout.hpp"

#include <algorithm>
#include <cmath>

#include "ui-framework/entity_id_text.hpp"

namespace kelvanor::desk {

namespace {

constexpr float gap_units = 8.0F;
constexpr float padding_units = 4.0F;
constexpr float unknown_aspect = 16.0F / 9.0F;

// The aspect of the tiles stacked: the reciprocal of the sum of their reciprocals.
float stacked_aspect(std::span<const float> aspects) {
    // Two 16:9 tiles give 1 / (0.5625 + 0.5625), about 0.89. A single aspect that is zero,
    // negative or NaN makes the whole stack count as 16:9.
    float sum = 0.0F;
    for (const float a : aspects) {
        if (!(a > 0.0F))
            return unknown_aspect;
        sum += 1.0F / a;
    }
    return 1.0F / sum;
}

// NaN is tested apart because std::max(NaN, 0) returns NaN.
float not_negative(float length) {
    return std::isnan(length) ? 0.0F : std::max(length, 0.0F);
}

}  // namespace

VideoTileBox grid_tile_box(std::span<const float> aspects, float area_width, float area_height,
                           float unit) {
    if (aspects.empty())
        return {.width = area_width, .height = area_height, .row = false};
    float side_by_side = 0.0F;
    for (const float a : aspects)
        side_by_side += a;
    // Two 16:9 tiles are about 0.89 stacked and 3.56 in a row. A 1600 by 900 area (1.78) is nearer
    // to the stack; 1600 by 400 (4.0) is nearer to the row.
    const float area = area_width / area_height;
    // One tile, or a tie, stacks.
    const bool row = std::abs(stacked_aspect(aspects) - area) > std::abs(side_by_side - area);
    const float spacing = (static_cast<float>(aspects.size()) - 1.0F) * gap_units * unit +
                          2.0F * padding_units * unit;
    const float padding = 2.0F * padding_units * unit;
    // Tiles that would overrun the area along the arrangement are made smaller, all alike,
    // until they fit: every tile is seen whole.
    if (row) {
        float tile_height = std::max(area_height - padding, 0.0F);
        if (side_by_side > 0.0F && spacing + tile_height * side_by_side > area_width)
            tile_height = std::max((area_width - spacing) / side_by_side, 0.0F);
        const float wanted = std::ceil(spacing + tile_height * side_by_side);
        const float width = std::isnan(wanted) ? area_width : std::min(area_width, wanted);
        return {.width = not_negative(width),
                .height = not_negative(std::min(area_height, tile_height + padding)),
                .row = true};
    }
    float reciprocals = 0.0F;
    for (const float a : aspects)
        if (a > 0.0F)
            reciprocals += 1.0F / a;
    float tile_width = std::max(area_width - padding, 0.0F);
    // Two 16:9 tiles in 1600 by 900 at unit 1: width 1592 would need about 1807 in height, so it
    // drops to (900 - 16) / 1.125, about 786.
    if (reciprocals > 0.0F && spacing + tile_width * reciprocals > area_height)
        tile_width = std::max((area_height - spacing) / reciprocals, 0.0F);
    const float wanted = std::ceil(spacing + tile_width * reciprocals);
    const float height = std::isnan(wanted) ? area_height : std::min(area_height, wanted);
    return {.width = not_negative(std::min(area_width, tile_width + padding)),
            .height = not_negative(height),
            .row = false};
}

// Fits the tile into an area one device pixel larger each way, so the result may exceed the real
// area by that pixel. An unknown aspect fills it all.
VideoTileBox full_screen_tile_box(float aspect, float area_width, float area_height,
                                  float device_pixel) {
    const float width = area_width + device_pixel;
    const float height = area_height + device_pixel;
    if (!(aspect > 0.0F))
        return {.width = width, .height = height, .row = false};
    if (aspect > width / height)
        return {.width = width, .height = width / aspect, .row = false};
    return {.width = height * aspect, .height = height, .row = false};
}

kui::ElementId video_tile_id(kui::EntityId lap) {
    return kui::ElementId(kui::SharedString("video-" + kui::entity_id_debug_text(lap)));
}

}  // namespace kelvanor::desk
