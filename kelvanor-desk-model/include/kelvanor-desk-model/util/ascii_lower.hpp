#pragma once

#include <string>
#include <string_view>

namespace kelvanor::desk {

// The text with the ASCII letters A-Z lower-cased and every other byte kept: for keys, file
// extensions and words compared without regard to case (no Unicode mapping).
std::string ascii_lower(std::string_view text);

}  // namespace kelvanor::desk
