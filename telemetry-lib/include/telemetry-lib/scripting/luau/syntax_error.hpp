#pragma once

#include <cstdint>
#include <string>

namespace kelvanor::telemetry::scripting::luau {

// A compile failure of a Luau source at a line of the user's text.
struct SyntaxError {
    std::uint32_t line = 1;
    std::string message;

    // The compiler's form, ":LINE: message".
    std::string text() const { return ":" + std::to_string(line) + ": " + message; }
};

}  // namespace kelvanor::telemetry::scripting::luau
