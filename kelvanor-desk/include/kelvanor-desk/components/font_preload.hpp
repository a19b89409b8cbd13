#pragma once
// Loads fonts a view is about to measure or draw text in, each on a turn of the loop of its own
// after the current one. A font's first use at a size costs the text system a font-configuration
// lookup of a few milliseconds, which the frame that first shows such text (a live stream's first
// values) would otherwise pay. Loading draws nothing; a font already loaded costs a cache lookup.

#include <vector>

#include "ui-framework/app.hpp"
#include "ui-framework/text_style.hpp"

namespace kelvanor::desk {

struct FontAtSize {
    kui::Font font;
    float size_px = 0.0F;
};

void preload_fonts(kui::App& app, const std::vector<FontAtSize>& fonts);

}  // namespace kelvanor::desk
