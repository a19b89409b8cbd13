/*
 * Reads an event scope from JSON and settles which script declaration a detector uses. The
 * declaration comes from the library entry when the detector names a library path and an entry is
 * supplied, and otherwise from the copy saved with the detector. The detector's setting overrides
 * are then laid over it as input defaults. Failures come back as text.
 */
#include "kelvanor-desk-model/state/event_scope.hpp"

#include "kelvanor-application/records/external_enums.hpp"

#include <array>
#include <string_view>

namespace kelvanor::desk {
namespace {

using telemetry::scripting::ScriptMeta;
using telemetry::scripting::SharedScriptMeta;

// In the order of the scope's variants.
constexpr std::array<std::string_view, 4> scope_names = {"SelectedOutings", "SelectedLaps",
                                                         "VisibleRange", "All"};

// Number inputs that read a setting take the detector's value for it as their default.
SharedScriptMeta with_overrides(const SharedScriptMeta& declaration,
                                const std::map<std::string, double, std::less<>>& overrides) {
    if (overrides.empty())
        return declaration;
    // The declaration is shared, so overrides go into a copy and other holders keep the original
    // defaults. An override of 3.5 for a setting gives 3.5 to every number input that reads it; a
    // name that no number input reads has no effect.
    auto applied = std::make_shared<ScriptMeta>(*declaration);
    for (const auto& [name, value] : overrides)
        for (auto& input : applied->inputs)
            if (auto* number = std::get_if<telemetry::scripting::NumberInputDecl>(&input.kind);
                number && number->setting == name) {
                number->default_value = value;
                // The override now supplies a value, so the input no longer has to be filled in.
                number->required = false;
            }
    return applied;
}

}  // namespace

std::expected<EventScope, std::string> read_event_scope(const application::Json& value) {
    auto variant = application::read_external_variant(value, scope_names);
    if (!variant)
        return std::unexpected(std::move(variant.error()));
    // The position in scope_names is cast straight to the enum, so reordering either one alone
    // would change what saved scopes mean.
    return static_cast<EventScope>(variant->index);
}

std::expected<SharedScriptMeta, std::string> resolve_detector_script(
    const DetectorScriptReference& detector, const std::optional<DetectorLibraryEntry>& entry) {
    SharedScriptMeta declaration;
    // An entry without a library path is ignored. A path without an entry can still succeed
    // through the saved declaration; the missing script is reported only when there is none.
    if (!detector.library_path || !entry) {
        if (!detector.saved_declaration)
            return std::unexpected(detector.library_path ? "Script \"" + *detector.library_path +
                                                               "\" is missing from the library."
                                                         : std::string(choose_event_script_text));
        declaration = detector.saved_declaration;
    } else if (!entry->declaration) {
        // An entry that is present but has no declaration is an error even if the detector has a
        // saved one.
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
    // No value removes the override, so the script's own default applies again; removing an absent
    // name does nothing.
    if (value)
        detector.overrides.insert_or_assign(name, *value);
    else
        detector.overrides.erase(name);
}

}  // namespace kelvanor::desk
