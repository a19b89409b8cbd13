#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "telemetry-lib/scripting/luau/ast.hpp"
#include "telemetry-lib/scripting/luau/syntax_error.hpp"

namespace kelvanor::telemetry::scripting::luau {

// Names that the lowered text uses for its own locals start with this prefix;
// user identifiers that start with it are renamed.
inline constexpr std::string_view kInternalPrefix = "__k_";
// What such a user identifier becomes: this prefix followed by its own spelling.
inline constexpr std::string_view kRenamedPrefix = "__k_u_";

// Lowers a parsed chunk to Lua 5.1 source for LuaJIT. The result is a chunk
// that takes the runtime helper table as its first argument, followed by the
// user's own chunk arguments. Every statement stays on its source line.
std::string lower_chunk(const Chunk& chunk);

// Lexes, parses and lowers a Luau source.
std::expected<std::string, SyntaxError> lower_luau_source(std::string_view source);

}  // namespace kelvanor::telemetry::scripting::luau
