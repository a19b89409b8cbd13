#pragma once
// The theme's colours by the names components read them with. Each name is an entry of the
// theme's colour set (entry n is position n + 1 of ThemeColors::at), filled by the design colour
// noted beside it.

#include "orsolt-ui/theme/theme.hpp"

#include <cstddef>

namespace orsolt::ui {

namespace theme_entry {
inline constexpr std::size_t hover = 0;         // "hover"
inline constexpr std::size_t foreground = 1;    // "foreground"
inline constexpr std::size_t border = 5;        // "border"
inline constexpr std::size_t caret = 36;        // "foreground"
inline constexpr std::size_t text = 52;         // "foreground"
inline constexpr std::size_t muted_text = 68;   // "muted"
inline constexpr std::size_t app = 69;          // "app"
inline constexpr std::size_t primary = 71;      // "primary"
inline constexpr std::size_t focus_ring = 76;   // "primary"
inline constexpr std::size_t support = 82;      // "support"
inline constexpr std::size_t theme_hover = 83;  // "hover"
inline constexpr std::size_t selection = 84;    // "accent", see-through by the "selection" opacity
}  // namespace theme_entry

inline kui::Hsla theme_entry_color(const Theme& theme, std::size_t entry) {
    return theme.colors.values.at(entry);
}

inline kui::Hsla theme_foreground(const Theme& t) {
    return theme_entry_color(t, theme_entry::foreground);
}
inline kui::Hsla theme_border(const Theme& t) {
    return theme_entry_color(t, theme_entry::border);
}
inline kui::Hsla theme_caret(const Theme& t) {
    return theme_entry_color(t, theme_entry::caret);
}
inline kui::Hsla theme_text(const Theme& t) {
    return theme_entry_color(t, theme_entry::text);
}
inline kui::Hsla theme_muted_text(const Theme& t) {
    return theme_entry_color(t, theme_entry::muted_text);
}
inline kui::Hsla theme_focus_ring(const Theme& t) {
    return theme_entry_color(t, theme_entry::focus_ring);
}
inline kui::Hsla theme_support(const Theme& t) {
    return theme_entry_color(t, theme_entry::support);
}
inline kui::Hsla theme_hover(const Theme& t) {
    return theme_entry_color(t, theme_entry::theme_hover);
}
inline kui::Hsla theme_selection(const Theme& t) {
    return theme_entry_color(t, theme_entry::selection);
}
// The solid background made of entry 0.
inline ThemeFill theme_hover_fill(const Theme& t) {
    return t.fills.at(theme_entry::hover);
}

}  // namespace orsolt::ui
