#pragma once
// Letter case of UTF-8 text for the kit's labels and matching. Lower-casing follows the full
// Unicode mapping; upper-casing changes Latin (Basic, Latin-1 and Extended-A), Greek and
// Cyrillic letters, with the sharp s upper-cased to "SS", and keeps every other character.

#include <string>
#include <string_view>

namespace orsolt::ui {

std::string lower_text(std::string_view text);
std::string upper_text(std::string_view text);

// Whether the lower-cased `text` holds `lowered_needle` (already lower-cased) anywhere.
bool contains_lowered(std::string_view text, std::string_view lowered_needle);

}  // namespace orsolt::ui
