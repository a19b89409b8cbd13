/*
 * Fills a theme from the design tokens, either whole from colours the caller passes in, or by
 * refreshing the global theme in place with colours read from the tokens. Both routes turn lengths
 * in rems into pixels by a font size: the full build uses the design root size, the refresh the
 * font size the theme already has.
 */
#include "orsolt-ui/theme/theme.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/fatal.hpp"

namespace orsolt::ui {

namespace {

constexpr const char* sans_family = "Noto Sans";
constexpr const char* mono_family = "Noto Sans Mono";

// The result is in rems, the entry's pixels over design_px_per_rem, so callers multiply it by a
// font size. A missing "Code" entry is fatal.
float code_size_rems() {
    const auto& typography = design::design_tokens().typography;
    auto it = typography.find("Code");
    if (it == typography.end())
        kui::fatal("no entry found for key");
    return it->second.size_px / design::design_px_per_rem;
}

}  // namespace

Theme Theme::from_design_tokens(const ThemeColors& colors) {
    Theme theme;
    const float f = design::design_tokens().root_size_px;
    theme.colors = colors;
    theme.fills = theme_fills(colors);
    theme.font_family = sans_family;
    theme.mono_font_family = mono_family;
    theme.font_size = f;
    theme.highlight_theme = registry_highlight_theme();
    theme.mono_font_size = code_size_rems() * f;
    theme.radius = design::design_geometry("radius") * f;
    theme.radius_lg = theme.radius;
    theme.panel_gap = design::design_geometry("panel_gap") * f;
    theme.first_display = true;
    theme.small_shadow = false;
    theme.notification = {66.f / 14, 16.f / 14, 16.f / 14,
                          16.f / 14, 10,        NotificationPlacement::top_right};
    theme.scrollbar_display = ScrollbarDisplay::scrolling;
    theme.switch_a = false;
    theme.switch_b = true;
    theme.zero_pair = {0, 0};
    theme.length_a = 0;
    theme.sheet_top = 50.f / 14;
    return theme;
}

// font_size is read here and not reset, so a changed text size survives and scales the lengths
// below.
void Theme::sync_design_tokens(kui::App& app) {
    Theme& theme = global_mut(app);
    theme.first_display = true;
    theme.font_family = sans_family;
    theme.mono_font_family = mono_family;
    theme.mono_font_size = code_size_rems() * theme.font_size;
    theme.radius = design::design_geometry("radius") * theme.font_size;
    theme.radius_lg = theme.radius;
    theme.small_shadow = false;
    theme.colors = theme_colors_from_tokens();
    // The fills are made from the colours just assigned, so this has to come after them.
    theme.fills = theme_fills(theme.colors);
}

}  // namespace orsolt::ui
