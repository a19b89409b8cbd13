#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Library paths are relative to the root of the user's script library, with
// "/" between folders and the extension kept ("lib/helpers.luau"). They are
// compared as exact bytes.
namespace kelvanor::script_modules {

// True when the path begins with "lib/" (exact case): files there are modules.
bool starts_with_lib_prefix(std::string_view path);

// The path without a trailing ".luau" or ".lua" (any letter case); always a
// prefix of the argument.
std::string_view strip_script_extension(std::string_view path);

// The library paths that may hold the module a script names in `require`, in
// the order to try them, or the message that says why the path is refused.
// Checks nothing against the library itself.
std::expected<std::vector<std::string>, std::string> resolve_require_path(
    std::optional<std::string_view> requiring_script, std::string_view path);

}  // namespace kelvanor::script_modules
