#include "orsolt-ui/button/button_icon.hpp"

#include "ui-framework/into_element.hpp"

namespace orsolt::ui {

kui::AnyElement render_button_icon_variant(ButtonIconVariant variant, kui::Window& window,
                                           kui::App& app) {
    if (auto* glyph = std::get_if<Icon>(&variant))
        return kui::into_any(std::move(*glyph).render(window, app));
    return std::move(std::get<Spinner>(variant)).render(window, app);
}

ButtonIconVariant ButtonIcon::shown() const {
    if (loading && std::holds_alternative<Icon>(icon)) {
        // The icon's own size is not carried over to the loader.
        Spinner spinner;
        if (loading_icon)
            spinner.icon = loading_icon->clone();
        spinner.size = size;
        if (color)
            spinner.color = color;
        return spinner;
    }
    if (const auto* glyph = std::get_if<Icon>(&icon)) {
        Icon adjusted = glyph->clone();
        if (!adjusted.has_own_size())
            adjusted.size_step = size;
        if (color)
            adjusted.text_color = color;
        return adjusted;
    }
    const Spinner& source = std::get<Spinner>(icon);
    Spinner spinner{source.icon.clone(), size, source.color};
    if (color)
        spinner.color = color;
    return spinner;
}

kui::AnyElement ButtonIcon::render(kui::Window& window, kui::App& app) && {
    return render_button_icon_variant(shown(), window, app);
}

}  // namespace orsolt::ui
