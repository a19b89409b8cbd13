#pragma once
// The theme colours that components read by role rather than by position. Each is a position of
// the theme's colour record; which token fills it is fixed where the record is filled.

#include "orsolt-ui/theme/theme.hpp"

namespace orsolt::ui {

inline kui::Hsla theme_foreground(const Theme& theme) {
    return theme.colors.at(2);  // foreground
}
// The two hover-panel colours, both filled from `panel`.
inline kui::Hsla theme_hover_panel(const Theme& theme) {
    return theme.colors.at(3);
}
inline kui::Hsla theme_hover_panel_alt(const Theme& theme) {
    return theme.colors.at(4);
}
inline kui::Hsla theme_border(const Theme& theme) {
    return theme.colors.at(6);  // border
}
inline kui::Hsla theme_muted(const Theme& theme) {
    return theme.colors.at(69);  // muted
}
// Where a dragged item will land: `primary` at the `range_fill` opacity, edged in `border`.
inline kui::Hsla theme_drop_fill(const Theme& theme) {
    return theme.colors.at(52);
}
inline kui::Hsla theme_drop_border(const Theme& theme) {
    return theme.colors.at(78);
}

}  // namespace orsolt::ui
