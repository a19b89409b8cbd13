#include "scripting/runtime/error_position.hpp"

#include <array>
#include <optional>

#include "scripting/runtime/library_functions.hpp"
#include "telemetry-lib/scripting/luau/lowering.hpp"
#include "telemetry-lib/util/ascii_digits.hpp"

namespace kelvanor::telemetry::scripting::runtime {
namespace {

// The runtime library's chunks, as the VM writes them in front of messages
// and as debug information names their source.
constexpr std::array<std::string_view, 2> kLibraryChunks = {"runtime", "record"};
// The words in front of a quoted variable name in the VM's messages, as in
// "attempt to index local 'x' (a nil value)".
// The VM's message when a call finds no stack left. Raised while entering a
// function, it carries no position at all.
constexpr std::string_view kStackOverflow = "stack overflow";
// Raised while entering a compiled function, it carries that function's
// entry, line 0, which is no line of the script.
constexpr std::string_view kStackOverflowAtEntry = ":0: stack overflow";
constexpr std::array<std::string_view, 6> kNameKinds = {"local",  "upvalue", "field",
                                                        "global", "method",  "constant"};

// The length of a leading "runtime:12: " or "record:1: ", or 0.
std::size_t library_prefix_length(std::string_view message) {
    for (std::string_view chunk : kLibraryChunks) {
        if (!message.starts_with(chunk) || message.size() <= chunk.size() ||
            message[chunk.size()] != ':') {
            continue;
        }
        const std::size_t digits_start = chunk.size() + 1;
        const std::size_t i =
            digits_start + leading_ascii_digits(message.substr(digits_start)).size();
        if (i == digits_start || !message.substr(i).starts_with(": "))
            continue;
        return i + 2;
    }
    return 0;
}

bool is_library_source(const char* source) {
    std::string_view s(source);
    if (!s.starts_with('='))
        return false;
    s.remove_prefix(1);
    for (std::string_view chunk : kLibraryChunks) {
        if (s == chunk)
            return true;
    }
    return false;
}

// One "kind 'name' (a type value)" at `at`, where text[at] starts the kind.
struct NamedValue {
    std::size_t end = 0;  // one past the closing parenthesis
    std::string_view name;
    std::string_view value;  // "a type value"
};

std::optional<NamedValue> named_value_at(std::string_view text, std::size_t at,
                                         std::string_view kind) {
    std::size_t open_quote = at + kind.size() + 1;
    if (text.substr(at, kind.size()) != kind || text.substr(at + kind.size(), 2) != " '")
        return std::nullopt;
    std::size_t close_quote = text.find('\'', open_quote + 1);
    if (close_quote == std::string_view::npos || text.substr(close_quote, 3) != "' (")
        return std::nullopt;
    std::size_t close_paren = text.find(')', close_quote);
    if (close_paren == std::string_view::npos)
        return std::nullopt;
    return NamedValue{close_paren + 1, text.substr(open_quote + 1, close_quote - open_quote - 1),
                      text.substr(close_quote + 3, close_paren - close_quote - 3)};
}

// Rewrites the variable names of a message: internal ones (every name when
// `all_internal`) are dropped with their kind, renamed script names are
// given back their spelling.
std::string without_internal_names(std::string_view text, bool all_internal) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::optional<NamedValue> found;
        if (i == 0 || text[i - 1] == ' ') {
            for (std::string_view kind : kNameKinds) {
                if ((found = named_value_at(text, i, kind)))
                    break;
            }
        }
        if (!found) {
            out += text[i++];
            continue;
        }
        std::string_view name = found->name;
        if (name.starts_with(luau::kRenamedPrefix) && !all_internal) {
            std::string piece(text.substr(i, found->end - i));
            piece.erase(static_cast<std::size_t>(name.data() - text.data()) - i,
                        luau::kRenamedPrefix.size());
            out += piece;
        } else if (all_internal || name.starts_with(luau::kInternalPrefix)) {
            out.append(found->value);
        } else {
            out.append(text.substr(i, found->end - i));
        }
        i = found->end;
    }
    return out;
}

// "[string \"chunk\"]:12: " of the innermost frame of a script chunk, or empty.
std::string script_frame_position(lua_State* L) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0 || is_library_source(ar.source))
            continue;
        return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    }
    return {};
}

bool is_stack_overflow(std::string_view message) {
    return message == kStackOverflow || message.ends_with(kStackOverflowAtEntry);
}

}  // namespace

std::string located_message(std::string_view message, std::string_view script_position) {
    if (is_stack_overflow(message))
        return std::string(script_position) + std::string(kStackOverflow);
    std::size_t prefix = library_prefix_length(message);
    if (prefix == 0)
        return without_internal_names(message, false);
    return std::string(script_position) + without_internal_names(message.substr(prefix), true);
}

int locate_library_error(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING)
        return 1;
    std::size_t len = 0;
    const char* text = lua_tolstring(L, 1, &len);
    std::string_view message(text, len);
    // Most errors need nothing; they pass without allocating, which matters
    // when the error is the memory limit's.
    if (!is_stack_overflow(message) && library_prefix_length(message) == 0 &&
        message.find(luau::kInternalPrefix) == std::string_view::npos) {
        return 1;
    }
    std::string located = located_message(message, script_frame_position(L));
    lua_pushlstring(L, located.data(), located.size());
    return 1;
}

void push_library_caller_position(lua_State* L) {
    // The library's frames, and a C function that called into its code (as
    // Series.map runs its loop), stand where Luau has one C function; an
    // operator handed on from an integer or a vector stands where it has none.
    lua_Debug ar;
    int level = 1;
    bool called_by_library = false;
    while (lua_getstack(L, level, &ar) && lua_getinfo(L, "Sf", &ar)) {
        bool hand_off = is_operator_hand_off(L, -1);
        lua_pop(L, 1);
        bool library = is_library_source(ar.source);
        bool c_function = std::string_view(ar.what) == "C";
        if (!library && !hand_off && !(c_function && called_by_library))
            break;
        called_by_library = library;
        ++level;
    }
    luaL_where(L, level);
}

}  // namespace kelvanor::telemetry::scripting::runtime
