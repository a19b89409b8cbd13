#include "orsolt-ui/styled/app_icon.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include <array>
#include <string_view>

namespace orsolt::ui {

namespace {

constexpr std::array<std::string_view, AppIcon::count> stems = {
    "figma-cloud",
    "cloud-download",
    "figma-cloud-upload",
    "figma-upload",
    "figma-download",
    "figma-track",
    "figma-trash",
    "figma-volume",
    "orsolt-volume-low",
    "orsolt-volume-high",
    "figma-volume-off",
    "figma-play",
    "figma-pause",
    "figma-step-forward",
    "figma-step-back",
    "figma-grip-vertical",
    "figma-crosshair",
    "figma-map",
    "folder-open",
    "plus",
    "figma-calculator",
    "figma-pencil",
    "figma-import-diagonal",
    "figma-export-diagonal",
    "layout-dashboard",
    "figma-timer",
    "figma-ruler-dimension-line",
    "figma-spot",
};

// The kit's icon element before its picture is chosen: a square of the compact glyph size.
kui::Svg default_icon_element() {
    const float side = design::design_geometry("compact_glyph");
    return kui::svg().flex_none().w(kui::rems(side)).h(kui::rems(side));
}

}  // namespace

std::string AppIcon::file_stem() const {
    const std::uint8_t index = value_ < count ? value_ : 0;
    return std::string(stems[index]);
}

kui::Svg icon_svg_element(AppIcon icon) {
    return default_icon_element().path(kui::SharedString(icon.asset_path()));
}

}  // namespace orsolt::ui
