/*
 * Finds the up-to-date form of a saved math channel by matching it with the library and then
 * applying the script settings in effect for the page being built. It is installed as a global
 * hook, so trace code can ask for it without knowing about pages or the registry.
 */
#include "kelvanor-desk/page/script_reload/current_channel_definitions.hpp"

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/traces/current_channel_definition.hpp"
#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "kelvanor-desk/page/page_gate.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::Channel;

// The page whose rows are being built: the one whose gate holds the current mark.
std::optional<kui::EntityId> page_being_built() {
    const traces::PageGateMark current = traces::current_page_gate_mark();
    if (!current)
        return std::nullopt;
    for (const PageGateLookup& entry : page_gate_pages()) {
        const kui::EntityId id = entry.page.id();
        // Gates are told apart by their trace mark. An entity id of 0 is not accepted as a page.
        if (entry.gate && entry.gate->trace_mark() == current && id != 0)
            return id;
    }
    return std::nullopt;
}

}  // namespace

traces::MathChannelDefinitions library_definitions(const kui::App& app) {
    traces::MathChannelDefinitions definitions;
    // Without a registry the list stays empty, and channels are resolved against no definitions.
    if (const auto* registry = app.try_global<MathChannelRegistryEntity>())
        for (const MathChannelChoice& choice : registry->entity.read(app).math_channels)
            definitions.push_back(choice.channel);
    return definitions;
}

std::optional<Channel> current_channel_form(const Channel& saved, const kui::App& app) {
    if (!saved.math())
        return std::nullopt;
    const std::optional<Channel> resolved =
        traces::resolve_channel(saved, library_definitions(app));
    const ScriptSettingsSnapshot settings = effective_script_settings(app, page_being_built());
    // Normalizing starts from the library's version, or from the saved one if the library gave
    // none.
    std::optional<Channel> normalized =
        traces::normalize_channel(resolved.value_or(saved), *settings);
    // Empty when neither step produced a channel, which tells the caller that there is no newer
    // form.
    return normalized ? normalized : resolved;
}

void install_current_channel_definitions(kui::App& app) {
    app.set_global(traces::CurrentChannelDefinitions{.current = current_channel_form});
}

}  // namespace kelvanor::desk
