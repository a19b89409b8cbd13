#pragma once
// Letter case of UTF-8 text for the kit's labels and matching: Latin (Basic, Latin-1 and
// Extended-A), Greek and Cyrillic letters change case; the sharp s upper-cases to "SS"; every
// other character is kept.

#include <string>
#include <string_view>

namespace orsolt::ui {

std::string lower_text(std::string_view text);
std::string upper_text(std::string_view text);

}  // namespace orsolt::ui
