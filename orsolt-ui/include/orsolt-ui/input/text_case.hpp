#pragma once
// Letter case of UTF-8 text for the kit's labels and matching, by the full Unicode mapping:
// upper-casing may turn one character into several (the sharp s into "SS", the ligature "fi"
// into "FI"). Characters without a case stay as they are.

#include <string>
#include <string_view>

namespace orsolt::ui {

std::string lower_text(std::string_view text);
std::string upper_text(std::string_view text);

// Whether the lower-cased `text` holds `lowered_needle` (already lower-cased) anywhere.
bool contains_lowered(std::string_view text, std::string_view lowered_needle);

}  // namespace orsolt::ui
