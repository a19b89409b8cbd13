#pragma once

#include <cstdint>
#include <string>

namespace kelvanor::telemetry::scripting::luau {

enum class TokenKind : std::uint8_t {
    Eof,
    Name,
    Keyword,
    Symbol,
    Number,
    String,
    // Interpolated strings: `text` alone is InterpSimple; `a{x}b{y}c` lexes as
    // InterpBegin("a") ... InterpMid("b") ... InterpEnd("c").
    InterpSimple,
    InterpBegin,
    InterpMid,
    InterpEnd,
};

struct Token {
    TokenKind kind = TokenKind::Eof;
    // Name, keyword and symbol spelling; decoded bytes of strings and string segments.
    std::string text;
    double number = 0.0;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

}  // namespace kelvanor::telemetry::scripting::luau
