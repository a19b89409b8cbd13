#pragma once

// The JSON form of every file the assistant plugin folders hold: two spaces of
// indentation per level, one member or element per line, ": " after a key,
// keys in insertion order, non-ASCII characters as UTF-8, no trailing newline.
// The same value always gives the same bytes, which the package digest needs.

#include <string>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

std::string pretty_plugin_json(const Json& value);

}  // namespace kelvanor::application
