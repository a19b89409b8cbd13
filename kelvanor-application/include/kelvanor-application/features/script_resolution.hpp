#pragma once

// How telemetry queries reach the script library: the worker never reads it,
// so every script a request runs travels inside it as text with the modules
// it requires. These are blocking reads; callers run them off the service's
// threads.

#include <filesystem>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/scripts/library_paths.hpp"
#include "kelvanor-script-modules/script_modules.hpp"

namespace kelvanor::application {

inline constexpr std::size_t bundle_module_limit = 256;
inline constexpr std::size_t bundle_source_limit = 4'194'304;

// A module's text, or nothing when it is not a plain file inside the library
// under exactly that name (letter case counts) or is not UTF-8 text. Paths
// are checked by the script library's `resolve_library_script_path`.
std::optional<std::string> read_library_module(const std::filesystem::path& library_root,
                                               std::string_view path);

// Every module the script requires, directly or through other modules, within
// 256 modules and 4 MiB of module text. Never fails: what cannot be found,
// read or fitted is left out.
script_modules::ScriptModules build_script_modules(const std::optional<std::string>& main_path,
                                                   std::string_view main_source,
                                                   const std::filesystem::path& library_root);

struct LoadedScript {
    std::string source;
    script_modules::ScriptModules modules;
};

// One library script with its modules, checked against the expected source
// revision (lower-case SHA-256 hex, compared byte for byte).
std::expected<LoadedScript, ApplicationError> load_library_script(
    const std::filesystem::path& library_root, std::string_view path,
    const std::optional<std::string>& expected_revision);

}  // namespace kelvanor::application
