/*
 * Reads an event scope from JSON and works out the script declaration that an event detector uses.
 * A library entry is preferred and the declaration saved with the detector stands in when there is
 * none; the detector's setting overrides are then laid over a copy.
 */
#include "kelvanor-desk/state/event_scope.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace kelvanor::desk {
namespace {

using telemetry::scripting::ScriptMeta;
using telemetry::scripting::SharedScriptMeta;

// Names match exactly, case included. The error text in scope_named spells out the same four, so a
// new scope has to be added in both places.
constexpr std::array<std::pair<std::string_view, EventScope>, 4> scope_names = {{
    {"SelectedOutings", EventScope::SelectedOutings},
    {"SelectedLaps", EventScope::SelectedLaps},
    {"VisibleRange", EventScope::VisibleRange},
    {"All", EventScope::All},
}};

std::expected<EventScope, std::string> scope_named(const std::string& name) {
    for (const auto& [known, scope] : scope_names)
        if (known == name)
            return scope;
    return std::unexpected("unknown variant `" + name +
                           "`, expected one of `SelectedOutings`, `SelectedLaps`, "
                           "`VisibleRange`, `All`");
}

// Number inputs that read a setting take the detector's value for it as their default.
SharedScriptMeta with_overrides(const SharedScriptMeta& declaration,
                                const std::map<std::string, double, std::less<>>& overrides) {
    if (overrides.empty())
        return declaration;
    // The declaration is shared with other holders, so overrides go into a copy.
    auto applied = std::make_shared<ScriptMeta>(*declaration);
    for (const auto& [name, value] : overrides)
        for (auto& input : applied->inputs)
            if (auto* number = std::get_if<telemetry::scripting::NumberInputDecl>(&input.kind);
                number && number->setting == name) {
                number->default_value = value;
                // The override now supplies a value, so the input need not be given one.
                number->required = false;
            }
    return applied;
}

}  // namespace

std::expected<EventScope, std::string> read_event_scope(const application::Json& value) {
    if (value.is_string())
        return scope_named(value.get<std::string>());
    // Only the key counts: {"All": null} reads as All, whatever the value. An object with no key
    // or with two falls through to the error.
    if (value.is_object() && value.size() == 1)
        return scope_named(value.begin().key());
    return std::unexpected("invalid type: " + std::string(value.type_name()) +
                           ", expecting a string or map");
}

std::expected<SharedScriptMeta, std::string> resolve_detector_script(
    const DetectorScriptReference& detector, const std::optional<DetectorLibraryEntry>& entry) {
    SharedScriptMeta declaration;
    // The saved declaration is used only when the detector has no library path or the library has
    // no such entry. An entry that failed to load or is of another kind gives an error, not a
    // fallback.
    if (!detector.library_path || !entry) {
        if (!detector.saved_declaration)
            return std::unexpected(detector.library_path ? "Script \"" + *detector.library_path +
                                                               "\" is missing from the library."
                                                         : std::string(choose_event_script_text));
        declaration = detector.saved_declaration;
    } else if (!entry->declaration) {
        return std::unexpected(entry->load_error.value_or(script_not_loaded_text));
    } else if (entry->declaration->kind != telemetry::scripting::ScriptKind::Events) {
        return std::unexpected(std::string(choose_event_script_text));
    } else {
        declaration = entry->declaration;
    }
    return with_overrides(declaration, detector.overrides);
}

void set_setting_override(DetectorScriptReference& detector, const std::string& name,
                          std::optional<double> value) {
    // No value drops the override, so the declaration's own default applies again; dropping a name
    // that was not set does nothing.
    if (value)
        detector.overrides.insert_or_assign(name, *value);
    else
        detector.overrides.erase(name);
}

}  // namespace kelvanor::desk
