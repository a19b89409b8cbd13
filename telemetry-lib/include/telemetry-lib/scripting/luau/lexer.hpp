#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "telemetry-lib/scripting/luau/syntax_error.hpp"
#include "telemetry-lib/scripting/luau/token.hpp"

namespace kelvanor::telemetry::scripting::luau {

// Splits a Luau source into tokens; the last token is always Eof. Comments are
// dropped; string escapes are decoded.
std::expected<std::vector<Token>, SyntaxError> lex(std::string_view source);

}  // namespace kelvanor::telemetry::scripting::luau
