#pragma once
// What a button draws in its icon's place: the icon itself, or a turning loader while the button
// is busy, at the button icon's size and colour.

#include "orsolt-ui/button/kit_icon.hpp"

#include <optional>
#include <variant>

namespace orsolt::ui {

using ButtonIconVariant = std::variant<KitIcon, KitSpinner>;

kui::AnyElement render_button_icon_variant(const ButtonIconVariant& variant, kui::Window& window,
                                           kui::App& app);

struct ButtonIcon {
    ButtonIconVariant icon;
    // Turned by the loader instead of its own icon while loading.
    std::optional<KitIcon> loading_icon;
    ComponentSize size;
    std::optional<kui::Hsla> color;
    bool loading = false;

    // The element drawn, and the variant it was drawn from (for tests).
    ButtonIconVariant shown() const;
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace orsolt::ui
