#pragma once
// Whether a plain text item of a list or select matches what the user typed.

#include <string>
#include <string_view>

namespace orsolt::ui {

// The text in lower case, letter by letter: Latin (with Latin-1 and Latin Extended-A), Greek and
// Cyrillic capitals are lowered, everything else is kept.
std::string lower_text(std::string_view text);

// True when the lower-cased item holds the lower-cased query; an empty query matches every item.
bool text_item_matches(std::string_view item, std::string_view query);

}  // namespace orsolt::ui
