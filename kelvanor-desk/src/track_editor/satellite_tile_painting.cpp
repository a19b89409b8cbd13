#include "kelvanor-desk/track_editor/satellite_tile_painting.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kelvanor::desk {

namespace {

// Layer slots of tiles stay apart from the slots of the window's other layers.
constexpr std::uint64_t tile_slot_salt = 0x5a7e111e7113ULL;

std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

// A tile is one decoded image for as long as a layer holds it.
std::uint64_t tile_slot(const SatelliteLayer::DrawItem& item) {
    return mix(item.id ^ tile_slot_salt);
}

// The size on screen in whole device pixels: a pan keeps it, a zoom changes it.
std::uint64_t tile_size_key(kui::Bounds rect, float scale) {
    const auto width = static_cast<std::uint64_t>(std::lround(rect.size.width * scale));
    const auto height = static_cast<std::uint64_t>(std::lround(rect.size.height * scale));
    return mix((width << 32) ^ height);
}

// A turned tile's edges are smoothed: widened by half a pixel, neighbours overlap instead of
// letting the ground show through between them.
kui::Bounds overlapping(kui::Bounds rect) {
    constexpr float overlap_px = 0.5F;
    return {{rect.left() - overlap_px, rect.top() - overlap_px},
            {rect.size.width + 2 * overlap_px, rect.size.height + 2 * overlap_px}};
}

std::uint64_t float_bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What the turned tiles' image shows: every tile with its place, the turn and the bounds.
std::uint64_t turned_tiles_key(const std::vector<SatelliteLayer::DrawItem>& items,
                               kui::Bounds bounds, float degrees, kui::Point pivot) {
    std::uint64_t key = mix(tile_slot_salt + 1);
    const auto add = [&key](std::uint64_t value) {
        key = mix(key ^ value) + 0x9E3779B97F4A7C15ULL;
    };
    for (const float v : {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height,
                          degrees, pivot.x, pivot.y})
        add(float_bits(v));
    for (const SatelliteLayer::DrawItem& item : items) {
        if (!item.image)
            continue;
        add(item.id);
        for (const float v :
             {item.rect.origin.x, item.rect.origin.y, item.rect.size.width, item.rect.size.height})
            add(float_bits(v));
    }
    return key;
}

}  // namespace

void paint_turned_satellite_tiles(kui::Window& window,
                                  const std::vector<SatelliteLayer::DrawItem>& items,
                                  kui::Bounds bounds, float degrees, kui::Point pivot) {
    window.paint_layer(turned_tiles_key(items, bounds, degrees, pivot), bounds, [&] {
        for (const SatelliteLayer::DrawItem& item : items)
            if (item.image)
                window.paint_turned_image(item.image, overlapping(item.rect), degrees, pivot);
    });
}

void paint_satellite_tiles(kui::Window& window,
                           const std::vector<SatelliteLayer::DrawItem>& items) {
    const float scale = std::max(window.scale_factor(), 1.1920929e-7F);
    for (const SatelliteLayer::DrawItem& item : items) {
        if (!item.image)
            continue;
        // The layer placed the tile's edges on whole device pixels already.
        const kui::Bounds rect = item.rect;
        window.paint_layer_async(tile_slot(item), tile_size_key(rect, scale), rect,
                                 [&] { window.paint_image(item.image, rect); });
    }
}

}  // namespace kelvanor::desk
