/*
 * Settles what a button's icon slot should show and draws it. The slot holds either a KitIcon or a
 * KitSpinner; a copy is first adjusted to the button's size, colour and loading flag, then drawn
 * by whichever type it holds, so the stored icon stays unchanged.
 */
#include "orsolt-ui/button/button_icon.hpp"

namespace orsolt::ui {

kui::AnyElement render_button_icon_variant(const ButtonIconVariant& variant, kui::Window& window,
                                           kui::App& app) {
    return std::visit([&](const auto& v) { return v.render(window, app); }, variant);
}

ButtonIconVariant ButtonIcon::shown() const {
    // A slot that already holds a KitSpinner skips this branch even while loading, so loading_icon
    // only ever stands in for a KitIcon.
    if (loading && std::holds_alternative<KitIcon>(icon)) {
        // The icon's own size is not carried over to the loader.
        KitSpinner spinner;
        if (loading_icon)
            spinner.icon = *loading_icon;
        spinner.size = size;
        if (color)
            spinner.color = color;
        return spinner;
    }
    if (const auto* glyph = std::get_if<KitIcon>(&icon)) {
        KitIcon adjusted = *glyph;
        // An icon's own size wins over the button's, while the button's colour, when set, replaces
        // the icon's own.
        if (!adjusted.has_own_size())
            adjusted.size = size;
        if (color)
            adjusted.color = color;
        return adjusted;
    }
    KitSpinner spinner = std::get<KitSpinner>(icon);
    spinner.size = size;
    if (color)
        spinner.color = color;
    return spinner;
}

kui::AnyElement ButtonIcon::render(kui::Window& window, kui::App& app) && {
    return render_button_icon_variant(shown(), window, app);
}

}  // namespace orsolt::ui
