#pragma once
// The least of the kit's icon element that buttons and list rows draw with: an embedded SVG path,
// a size setting, an optional width or height from styling and an optional colour (the text
// colour when none), and the rotating loader built on it.

#include "orsolt-ui/component_size.hpp"

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/shared_string.hpp"

#include <chrono>
#include <optional>

namespace orsolt::ui {

struct KitIcon {
    kui::SharedString path;
    std::optional<ComponentSize> size;
    std::optional<kui::Length> width;
    std::optional<kui::Length> height;
    std::optional<kui::Hsla> color;
    // Keeps its place in the layout without being drawn.
    bool invisible = false;

    static KitIcon of(kui::SharedString path) {
        KitIcon icon;
        icon.path = std::move(path);
        return icon;
    }
    bool has_own_size() const { return size || width || height; }
    // The square SVG element: "compact_glyph" wide and high unless styled or sized otherwise;
    // the small steps use "compact_glyph", the larger ones "icon_glyph".
    kui::AnyElement render(kui::Window& window, kui::App& app) const;
};

inline constexpr std::chrono::milliseconds spinner_turn{800};
inline constexpr const char* spinner_default_icon = "icons/loader.svg";

struct KitSpinner {
    KitIcon icon = KitIcon::of(kui::SharedString(spinner_default_icon));
    ComponentSize size{ComponentSize::Kind::medium, 0};
    std::optional<kui::Hsla> color;

    // The icon at the spinner's size and colour, one full turn every 0.8 s.
    kui::AnyElement render(kui::Window& window, kui::App& app) const;
};

}  // namespace orsolt::ui
