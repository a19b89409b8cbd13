/*
 * Tells whether a kept set of scripts is still the one the math channel registry holds; nothing
 * kept counts as current.
 */
#include "kelvanor-desk/root/script_library_identity.hpp"

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"

namespace kelvanor::desk::root {

bool kept_script_library_current(const LibraryScripts& kept, const kui::App& app) {
    if (!kept)
        return true;
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    // Without a registry, kept scripts cannot be confirmed and count as outdated.
    return registry != nullptr && registry->entity.read(app).scripts == kept;
}

}  // namespace kelvanor::desk::root
