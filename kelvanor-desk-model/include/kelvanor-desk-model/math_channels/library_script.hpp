#pragma once
// One file of the user's script library as the math channel registry knows it: its source, the
// library modules it requires (directly or through other modules), its parsed declaration, and
// why the last attempt to read or run it failed. Immutable once built; a scan reuses the entry
// of every file whose source and modules did not change.
//
// Kept across runs under "math-channels" as an array of
// {"file_name", "source", "meta", "kind", "error", "read_failed", "module"}, the declaration in
// its stored form: the scripts and their choices are there at launch, before the folder is read
// again. The modules are computed again from the restored sources.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view math_channels_key = "math-channels";

using telemetry::scripting::ScriptKind;
using telemetry::scripting::SharedScriptMeta;

struct LibraryScript {
    std::string file_name;  // relative to the library root, "/" between folders
    std::optional<std::string> error{};
    std::shared_ptr<const std::string> source = std::make_shared<const std::string>();
    script_modules::ScriptModules modules{};
    SharedScriptMeta meta{};
    bool read_failed = false;
    bool module = false;
    ScriptKind kind = ScriptKind::Math;
    // Restored from the stored list without a declaration that reads back: the first scan
    // parses the file again.
    bool restored = false;
};

using LibraryScripts = std::shared_ptr<const std::vector<std::shared_ptr<const LibraryScript>>>;

// A file of this name is a module by its name alone: it begins with the four bytes "lib/".
bool is_module_file_name(std::string_view file_name);

// Every script of the library by its library path: a script may require any of them, module or
// not, as the library scan resolves them.
script_modules::ModuleSources library_module_sources(const LibraryScripts& library);

application::Json write_library_scripts(
    const std::vector<std::shared_ptr<const LibraryScript>>& scripts);
// The error names the first record that does not have the stored form.
std::expected<std::vector<std::shared_ptr<const LibraryScript>>, std::string> read_library_scripts(
    const application::Json& stored);

}  // namespace kelvanor::desk
