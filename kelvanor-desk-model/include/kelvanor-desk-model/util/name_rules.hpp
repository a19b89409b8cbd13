#pragma once
// Character rules of the file names the program makes from display names.

#include <string>
#include <string_view>

namespace kelvanor::desk {

// Control characters (U+0000-U+001F, U+007F-U+009F) and < > : " / \ | ? * become "_"; every
// other character is kept. Trimming is the file-name helper's next step. Invalid UTF-8 is
// replaced first.
std::string file_name_chars(std::string_view display_name);

}  // namespace kelvanor::desk
