#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::script_modules {

// The literal paths of the source's `require` calls, each once, in the order
// of first appearance. Reads only strings, comments, long brackets and names;
// never runs or fails, and passes over anything it does not understand.
std::vector<std::string> scan_require_paths(std::string_view source);

// The position just after the long bracket that opens at `position` (which
// holds "["), or the end of the text when it is not closed; position + 1 when
// no long bracket opens there.
std::size_t skip_long_bracket(std::string_view text, std::size_t position);

}  // namespace kelvanor::script_modules
