/*
 * Counts the registry's scripts that belong to one tab, reading the registry afresh at each call
 * so that a test can repeat it until the scripts arrive.
 */
#include "support/library_scripts.hpp"

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"

namespace kelvanor::desk::testing {

std::size_t library_scripts_on_tab(LibraryTab tab, const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    if (registry == nullptr)
        return 0;
    std::size_t count = 0;
    for (const auto& script : *registry->entity.read(app).scripts)
        count += script_on_tab(*script, tab) ? 1 : 0;
    return count;
}

}  // namespace kelvanor::desk::testing
