#pragma once
// The kit's theme: colours, fonts and sizes that components read while they render, installed
// once as a global of the app and refreshed in place from the design tokens.

#include "orsolt-ui/theme/highlight_theme.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/shared_string.hpp"

#include <array>
#include <cstddef>

namespace orsolt::ui {

inline constexpr std::size_t theme_color_count = 140;

// The theme's colours, by position; which token fills each position is fixed by
// theme_colors_from_tokens.
struct ThemeColors {
    std::array<kui::Hsla, theme_color_count> values{};
    // Position n counted from 1, as the colour table lists them.
    kui::Hsla at(std::size_t position) const { return values.at(position - 1); }
};

// A ready background for a component: a solid colour, no gradient.
struct ThemeFill {
    kui::Hsla color;
    friend bool operator==(const ThemeFill&, const ThemeFill&) = default;
};
using ThemeFills = std::array<ThemeFill, theme_color_count>;

// Where a window's notifications stack.
enum class NotificationPlacement {
    top_left = 0,
    top_right = 1,
    bottom_left = 2,
    bottom_right = 3,
    top_center = 4,
    bottom_center = 5,
};

struct NotificationLayout {
    // Margins in rems: top, right, bottom, left.
    float margin_top = 0;
    float margin_right = 0;
    float margin_bottom = 0;
    float margin_left = 0;
    std::size_t max_shown = 0;
    NotificationPlacement placement = NotificationPlacement::top_right;
};

// How scroll bars show when a component's own setting is "inherit".
enum class ScrollbarDisplay { scrolling, always };

struct Theme {
    ThemeColors colors;
    ThemeFills fills{};
    kui::SharedString font_family;
    kui::SharedString mono_font_family;
    std::shared_ptr<const HighlightTheme> highlight_theme;
    float font_size = 14;  // pixels
    float mono_font_size = 0;
    float radius = 0;
    float radius_lg = 0;
    float panel_gap = 0;
    bool first_display = true;
    bool small_shadow = false;
    NotificationLayout notification;
    ScrollbarDisplay scrollbar_display = ScrollbarDisplay::scrolling;
    bool switch_a = false;
    bool switch_b = true;
    std::array<float, 2> zero_pair{};
    float length_a = 0;   // rems
    float sheet_top = 0;  // rems; the kit's sheet takes it as its top offset

    static Theme from_design_tokens(const ThemeColors& colors);
    // Refreshes the installed theme from the active token set; the caller redraws.
    static void sync_design_tokens(kui::App& app);
    static const Theme& global(const kui::App& app) { return app.global<Theme>(); }
    static Theme& global_mut(kui::App& app) { return app.global_mut<Theme>(); }
};

ThemeColors theme_colors_from_tokens();
ThemeFills theme_fills(const ThemeColors& colors);

}  // namespace orsolt::ui
