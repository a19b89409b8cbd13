#pragma once

#include <string_view>

namespace kui::detail {

// Registers the packaged CJK font as the fallback of the embedded families. Returns false when
// the font is not installed (CJK text then shows the system's fallback or empty boxes).
bool add_cjk_fallback();

// Asks for the CJK fallback once a text needs it, rather than at start: reading the CJK font
// collections costs more than every embedded font together and most sessions never show a glyph
// the embedded fonts lack.
void arm_cjk_fallback();

// Registers the armed fallback before `text` in `family` is shaped when one of its characters is
// missing from a face of that family among the embedded fonts (or the family is not embedded), so
// the text shapes exactly as if the fallback had been registered at start.
void add_cjk_fallback_if_needed(std::string_view family, std::string_view text);

}  // namespace kui::detail
