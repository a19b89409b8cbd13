#include "kelvanor-desk/track_editor/satellite_tile_painting.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The tile's place widened to whole device pixels, so that neighbouring tiles overlap by less
// than a pixel rather than leave a seam between them.
kui::Bounds device_aligned(kui::Bounds rect, float scale) {
    const float left = std::floor(rect.left() * scale) / scale;
    const float top = std::floor(rect.top() * scale) / scale;
    const float right = std::ceil(rect.right() * scale) / scale;
    const float bottom = std::ceil(rect.bottom() * scale) / scale;
    return {{left, top}, {right - left, bottom - top}};
}

// The size on screen in whole device pixels: a pan keeps it, a zoom changes it.
std::uint64_t tile_size_key(kui::Bounds rect, float scale) {
    const auto width = static_cast<std::uint64_t>(std::lround(rect.size.width * scale));
    const auto height = static_cast<std::uint64_t>(std::lround(rect.size.height * scale));
    return mix((width << 32) ^ height);
}

}  // namespace

void paint_satellite_tiles(kui::Window& window,
                           const std::vector<SatelliteLayer::DrawItem>& items) {
    const float scale = std::max(window.scale_factor(), 1.1920929e-7F);
    for (const SatelliteLayer::DrawItem& item : items) {
        if (!item.image)
            continue;
        const kui::Bounds rect = device_aligned(item.rect, scale);
        window.paint_layer_async(tile_slot(item), tile_size_key(rect, scale), rect,
                                 [&] { window.paint_image(item.image, rect); });
    }
}

}  // namespace kelvanor::desk
