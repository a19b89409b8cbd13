#pragma once

#include <expected>
#include <vector>

#include "telemetry-lib/scripting/luau/ast.hpp"
#include "telemetry-lib/scripting/luau/syntax_error.hpp"
#include "telemetry-lib/scripting/luau/token.hpp"

namespace kelvanor::telemetry::scripting::luau {

// Parses the tokens of a whole chunk. Type annotations, type aliases, casts and
// attributes are checked for syntax and dropped from the tree.
std::expected<Chunk, SyntaxError> parse(std::vector<Token> tokens);

}  // namespace kelvanor::telemetry::scripting::luau
