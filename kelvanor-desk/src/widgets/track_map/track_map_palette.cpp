/*
 * Turns an index out of a count into a colour on one of five palettes. The index becomes a
 * position t from 0 to 1, is flipped when inverted, and then either sets hue, saturation and
 * lightness directly or blends neighbouring hex stops. The caller passes the colour vision in, so
 * palette_color itself reads no global state.
 */
#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"

#include "orsolt-ui/design/token_sets.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvanor::desk::widgets {

namespace {

kui::Rgba hex_rgba(std::uint32_t hex) {
    return {static_cast<float>((hex >> 16) & 0xFF) / 255.0F,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0F, static_cast<float>(hex & 0xFF) / 255.0F,
            1.0F};
}

// Channel by channel on the stops as written in sRGB, without gamma conversion.
kui::Hsla mix(std::uint32_t from, std::uint32_t to, float f) {
    const kui::Rgba a = hex_rgba(from);
    const kui::Rgba b = hex_rgba(to);
    const auto lerp = [f](float x, float y) { return x + (y - x) * f; };
    return kui::to_hsla({lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)});
}

kui::Hsla three_stops(const std::array<std::uint32_t, 3>& stops, float t) {
    // Both halves meet at the middle stop: t = 0.25 lies halfway between the first two stops, and
    // t = 0.5 is exactly the second.
    if (t <= 0.5F)
        return mix(stops[0], stops[1], std::clamp(2.0F * t, 0.0F, 1.0F));
    return mix(stops[1], stops[2], std::clamp(2.0F * (t - 0.5F), 0.0F, 1.0F));
}

kui::Hsla four_stops(const std::array<std::uint32_t, 4>& stops, float t) {
    const float o = std::clamp(t, 0.0F, 1.0F) * 3.0F;
    // Capped at 2 so that t = 1 (o = 3) blends the last pair with f = 1 instead of reading past
    // the fourth stop.
    const int s = std::min(static_cast<int>(std::floor(o)), 2);
    const float f = std::clamp(o - static_cast<float>(s), 0.0F, 1.0F);
    return mix(stops[static_cast<std::size_t>(s)], stops[static_cast<std::size_t>(s) + 1], f);
}

}  // namespace

ColourVision active_colour_vision() {
    return static_cast<ColourVision>(orsolt::ui::design::color_vision_index());
}

kui::Hsla palette_color(TrackMapPalette palette, bool inverted, std::size_t index,
                        std::size_t count, ColourVision vision) {
    // A count below 2 takes the middle, as count - 1 would give a zero or wrapped divisor.
    float t = count < 2 ? 0.5F : static_cast<float>(index) / static_cast<float>(count - 1);
    if (inverted)
        t = 1.0F - t;
    // Distance from the middle, 0 at the centre and 1 at both ends. At t = 0.75, m is 0.5, so
    // diverging gets saturation 0.41 and lightness 0.60.
    const float m = std::clamp(2.0F * std::abs(t - 0.5F), 0.0F, 1.0F);
    switch (palette) {
        case TrackMapPalette::sequential:
            if (vision == ColourVision::standard)
                return kui::hsla(0.68F - 0.55F * t, 0.82F, 0.5F, 1.0F);
            return four_stops({0x3D5BD9, 0x7C88B5, 0xBDB089, 0xF7DE4A}, t);
        case TrackMapPalette::diverging:
            return kui::hsla(t < 0.5F ? 0.62F : 0.01F, 0.82F * m, 0.72F - 0.24F * m, 1.0F);
        case TrackMapPalette::green_gray_red: {
            const bool red_green = vision == ColourVision::red_green;
            const float low_hue = red_green ? 0.58F : 0.36F;
            const float high_hue = red_green ? 0.02F : 0.01F;
            return kui::hsla(t < 0.5F ? low_hue : high_hue, 0.78F * m, 0.70F - 0.25F * m, 1.0F);
        }
        case TrackMapPalette::viridis:
            return three_stops({0x440154, 0x21918C, 0xFDE725}, t);
        case TrackMapPalette::plasma:
            return three_stops({0x0D0887, 0xCC4778, 0xF0F921}, t);
    }
    return kui::hsla(0.0F, 0.0F, 0.5F, 1.0F);
}

}  // namespace kelvanor::desk::widgets
