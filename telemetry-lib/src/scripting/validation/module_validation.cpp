/*
 * Validates library modules and works out which line and source a diagnostic belongs to. A module
 * is compiled, then loaded in a newly created engine, and the first failure becomes the only error
 * of its report. A line comes from the error itself if it carries one and is otherwise searched
 * for in the message text. The same text search later assigns diagnostics to the library file they
 * mention.
 */
#include <charconv>
#include <limits>

#include <lua.hpp>

#include "telemetry-lib/scripting/error_conversion.hpp"
#include "telemetry-lib/scripting/modules/module_loading.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

ScriptValidation with_error(ScriptDiagnostic diagnostic) {
    ScriptValidation result;
    result.module = true;
    result.errors.push_back(std::move(diagnostic));
    result.valid = false;
    return result;
}

// The text search is only a fallback; a line carried by the error wins.
ScriptDiagnostic module_diagnostic(const ScriptError& error, std::string_view module_name) {
    ScriptDiagnostic diagnostic = ScriptDiagnostic::from_error("module", error);
    if (!diagnostic.line)
        diagnostic.line = line_after_module_name(diagnostic.message, module_name);
    return diagnostic;
}

}  // namespace

// Only compile and runtime errors keep their line. For other kinds it is dropped even if the error
// has one set.
ScriptDiagnostic ScriptDiagnostic::from_error(std::string stage, const ScriptError& error) {
    bool carries_line =
        error.kind == ScriptErrorKind::Compile || error.kind == ScriptErrorKind::Runtime;
    return {std::move(stage), error.fmt(), carries_line ? error.line : std::nullopt};
}

ScriptDiagnostic ScriptDiagnostic::from_text(std::string stage, std::string message) {
    return {std::move(stage), std::move(message), std::nullopt};
}

// Reads the number between the first "name:" and the colon after it: for the name "lib/a", the
// message "lib/a:12: bad" gives 12. Later mentions of the name are not tried if the first one has
// no number.
std::optional<std::uint32_t> line_after_module_name(std::string_view message,
                                                    std::string_view module_name) {
    // With the colon in the key, "lib/a" does not match inside "lib/ab:12:".
    std::string key = std::string(module_name) + ":";
    std::size_t at = message.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = message.substr(at + key.size());
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = rest.substr(0, colon);
    // from_chars does not accept a leading plus sign, so one is removed: "+3" is read as 3.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint32_t line = 0;
    auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), line);
    // Only digits are left by now, so what can still fail is a number above 4294967295.
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size())
        return std::nullopt;
    return line;
}

ScriptValidation with_diagnostic_sources(ScriptValidation report, std::string_view library_path,
                                         const script_modules::ScriptModules& modules) {
    for (auto* diagnostics : {&report.errors, &report.warnings})
        for (ScriptDiagnostic& diagnostic : *diagnostics) {
            // The library file is the default source. The first other module mentioned with a line
            // in the message replaces both source and line.
            diagnostic.source = std::string(library_path);
            for (const auto& [name, text] : modules.sources()) {
                if (name == library_path)
                    continue;
                if (auto line = line_after_module_name(diagnostic.message, name)) {
                    diagnostic.source = name;
                    diagnostic.line = line;
                    break;
                }
            }
        }
    return report;
}

ScriptValidation validate_module(std::string_view module_name, std::string_view source,
                                 const ValidationOptions& options) {
    if (auto compiled = compile_script(source); !compiled)
        return with_error(ScriptDiagnostic::from_error("compile", compiled.error()));
    auto engine = create_engine(options.limits, options.modules);
    if (!engine)
        return with_error(module_diagnostic(engine.error(), module_name));
    lua_State* L = (*engine)->state();
    // Either outcome leaves one value on top of the Lua stack, and each path pops it.
    if (!load_module(**engine, module_name, source)) {
        // An error value need not be a string, hence the type test. The text is copied before the
        // pop because the pointer belongs to Lua.
        std::string message =
            lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "module failed";
        lua_pop(L, 1);
        ScriptError error =
            to_script_error({VmFailure::Kind::Runtime, message, (*engine)->interrupt(), false});
        return with_error(module_diagnostic(error, module_name));
    }
    lua_pop(L, 1);
    ScriptValidation result;
    result.module = true;
    return result;
}

}  // namespace kelvanor::telemetry::scripting
