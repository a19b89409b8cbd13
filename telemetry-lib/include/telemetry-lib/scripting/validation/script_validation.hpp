#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/cancel_flag.hpp"
#include "telemetry-lib/scripting/script_error.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::telemetry::scripting {

struct ValidationOptions {
    std::vector<std::size_t> fixture_sizes{500, 1237};
    ScriptLimits limits{64ull * 1024 * 1024, std::chrono::seconds(2)};
    script_modules::ScriptModules modules;
};

// One problem found, with the stage that found it: "compile", "meta",
// "callbacks" or "module", and the library file it is about: the validated
// file itself, or a module it requires when the problem lies in that
// module (its line is then the module's).
struct ScriptDiagnostic {
    std::string stage;
    std::string message;
    std::optional<std::uint32_t> line;
    std::string source{};

    static ScriptDiagnostic from_error(std::string stage, const ScriptError& error);
    static ScriptDiagnostic from_text(std::string stage, std::string message);
    friend bool operator==(const ScriptDiagnostic&, const ScriptDiagnostic&) = default;
};

struct DeclarationSummary {
    std::string name;
    std::string description;
    std::string unit;
    std::vector<ScriptInputDecl> inputs;
    ScriptKind kind = ScriptKind::Math;
    CanonicalUnit unit_kind = CanonicalUnit::None;
};

// What the editor's Validate command shows for a script or a module.
struct ScriptValidation {
    std::vector<ScriptDiagnostic> errors;
    std::vector<ScriptDiagnostic> warnings;
    std::optional<DeclarationSummary> summary;
    bool valid = true;
    bool module = false;
};

// Compiles a library file and runs it against synthetic telemetry (or loads
// it once, for a module). Never fails: every problem is a diagnostic. The
// flag, when given, cancels the run from another thread.
ScriptValidation validate_script(std::string_view library_path, std::string_view source,
                                 CancelFlag cancel, const ValidationOptions& options = {});

// Compiles a module and loads it once under its library path.
ScriptValidation validate_module(std::string_view module_name, std::string_view source,
                                 const ValidationOptions& options = {});

// Names the file each diagnostic of the report is about, for a reader that
// shows problems by file: a module among `modules` whose name and a line
// follow in the message ("lib/a.luau:12: …") takes the diagnostic, with
// that line; every other diagnostic is about `library_path`.
ScriptValidation with_diagnostic_sources(ScriptValidation report, std::string_view library_path,
                                         const script_modules::ScriptModules& modules);

// The line after "{module name}:" in a message, when it is a plain number.
std::optional<std::uint32_t> line_after_module_name(std::string_view message,
                                                    std::string_view module_name);

}  // namespace kelvanor::telemetry::scripting
