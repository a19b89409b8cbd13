#pragma once
// The theme's colours by the names components read them with (the entries of theme_entries.hpp:
// entry n is position n + 1 of ThemeColors::at).

#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include <cstddef>

namespace orsolt::ui {

namespace theme_entry {
// The other names are those of theme_entries.hpp; "hover" is also read under this one.
inline constexpr std::size_t theme_hover = hover_text;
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
