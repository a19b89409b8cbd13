// Fuzzes the script front end on the input as script text: lexing, parsing
// and lowering to Lua source, each stage fed by the one before.
#include <cstdint>
#include <string_view>
#include <utility>

#include "telemetry-lib/scripting/luau/lexer.hpp"
#include "telemetry-lib/scripting/luau/lowering.hpp"
#include "telemetry-lib/scripting/luau/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace luau = kelvanor::telemetry::scripting::luau;
    std::string_view source(reinterpret_cast<const char*>(data), size);
    auto tokens = luau::lex(source);
    if (!tokens) {
        (void)tokens.error().text();
        return 0;
    }
    auto chunk = luau::parse(std::move(*tokens));
    if (!chunk) {
        (void)chunk.error().text();
        return 0;
    }
    (void)luau::lower_chunk(*chunk);
    return 0;
}
