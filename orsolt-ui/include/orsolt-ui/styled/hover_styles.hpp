#pragma once
// Hover looks of the desktop program's interactive elements. Each builder replaces the element's
// hover look with a fresh one that sets only the properties it names; everything else of the
// element's look stays its base style.
//
// Token-based looks read the active design tokens when the element is built, so they follow a
// change of colour-vision mode at the next frame; Theme-based looks follow once the theme has
// been synchronised with the tokens again.

#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/interactivity.hpp"

namespace orsolt::ui {

// Background in the caller's colour.
kui::Div hover_bg_color(kui::Div element, kui::Hsla color);
// Border in token `border` (select and combobox triggers).
kui::Div hover_border_token(kui::Div element);
// Background in token `hover`.
kui::Div hover_bg_token_hover(kui::Div element);
// Background in token `hover`, text in token `foreground`.
kui::Div hover_bg_hover_text_foreground(kui::Div element);
// Background in one of the theme's two hover-panel colours (both `panel`).
enum class HoverPanel { first, second };
kui::Div hover_bg_theme_panel(kui::Div element, const Theme& theme,
                              HoverPanel field = HoverPanel::first);
kui::Div hover_bg_theme_panel(kui::Div element, const kui::App& app,
                              HoverPanel field = HoverPanel::first);
// Background in the caller's colour with its alpha replaced (not multiplied) by 0.16.
kui::Div hover_bg_faded(kui::Div element, kui::Hsla color);
// Text in the theme's foreground.
kui::Div hover_text_theme_foreground(kui::Div element, const Theme& theme);
// Border in the theme's border colour.
kui::Div hover_border_theme(kui::Div element, const Theme& theme);
// Background in token `border`.
kui::Div hover_bg_token_border(kui::Div element);

inline constexpr float faded_hover_alpha = 0.16f;

}  // namespace orsolt::ui
