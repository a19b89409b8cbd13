/*
 * Turns an icon value into a file stem by table lookup, and into an svg by giving its asset path
 * to the shared icon element.
 */
#include "orsolt-ui/styled/app_icon.hpp"

#include "orsolt-ui/styled/icon_element.hpp"

#include <array>
#include <string_view>

namespace orsolt::ui {

namespace {

// The position in this table is the icon's value, so entries must keep their order. Too few
// entries would still compile and leave empty stems at the end.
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

}  // namespace

std::string AppIcon::file_stem() const {
    // A value past the table falls back to the first stem instead of reading out of bounds.
    const std::uint8_t index = value_ < count ? value_ : 0;
    return std::string(stems[index]);
}

kui::Svg icon_svg_element(AppIcon icon) {
    return kit_icon_element().path(kui::SharedString(icon.asset_path()));
}

}  // namespace orsolt::ui
