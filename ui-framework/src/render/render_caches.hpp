#pragma once
// Images kept between frames by the renderer: blurred shadow masks, tinted icons and cached layers.

#include <QImage>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kui::detail {

struct CachedLayer {
    QImage image;
    std::uint64_t frame = 0;
};

struct RenderCaches {
    std::unordered_map<std::string, QImage> shadows;
    std::unordered_map<std::uint64_t, CachedLayer> layers;
    std::uint64_t frame = 0;
    // Scratch images for opacity groups, one per nesting depth, reused between frames.
    std::vector<QImage> group_layers;
    std::size_t group_depth = 0;
    // Off the UI thread only shapes and images are painted: text and icons use objects that
    // belong to the UI thread.
    bool ui_thread = true;

    // Drops layers that the last frame did not use, and bounds the shadow cache.
    void end_frame();
};

}  // namespace kui::detail
