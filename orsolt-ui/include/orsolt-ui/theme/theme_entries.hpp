#pragma once
// Names for the positions of the theme's colour set that components read (counted from 0).

#include <cstddef>

namespace orsolt::ui::theme_entry {

inline constexpr std::size_t hover = 0;
inline constexpr std::size_t foreground = 1;
inline constexpr std::size_t border = 5;
inline constexpr std::size_t caret = 36;
inline constexpr std::size_t text = 52;
inline constexpr std::size_t muted_text = 68;
inline constexpr std::size_t app = 69;
inline constexpr std::size_t primary = 71;
inline constexpr std::size_t on_primary = 73;
inline constexpr std::size_t focus_ring = 76;
inline constexpr std::size_t support = 82;
inline constexpr std::size_t hover_text = 83;
inline constexpr std::size_t selection = 84;

}  // namespace orsolt::ui::theme_entry
