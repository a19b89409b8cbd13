#pragma once
// The initials an avatar shows for a name.

#include <string>
#include <string_view>

namespace orsolt::ui {

// The first letters of the name's first two words, upper-cased; a one-word name gives its first
// two characters instead. Words are split at spaces, and empty ones skipped.
std::string avatar_initials(std::string_view name);

}  // namespace orsolt::ui
