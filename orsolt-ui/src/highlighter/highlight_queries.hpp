#pragma once
// The highlight, injection and locals queries of the built-in languages. The pattern order
// matters: of two captures of one node the first wins.

#include <string_view>

namespace orsolt::ui::queries {

extern const std::string_view json_highlights;
extern const std::string_view lua_highlights;
extern const std::string_view lua_injections;
extern const std::string_view lua_locals;

}  // namespace orsolt::ui::queries
