/*
 * Looks up script declarations without parsing during the lookup: unknown scripts are collected in
 * a list, which read_reload_declarations parses afterwards as a separate step. Results that are
 * then placed in read are found by the next lookup.
 */
#include "kelvanor-desk/page/script_reload/reload_declarations.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

using telemetry::scripting::ScriptedMathChannel;
using telemetry::scripting::SharedScriptMeta;

bool same_script(const ReloadDeclaration& entry, std::uint64_t key, const std::string& source) {
    // The source is compared as well as the key, so two scripts with equal keys aren't confused.
    return entry.key == key && *entry.source == source;
}

const ReloadDeclaration* find_script(const ReloadDeclarationList& list, std::uint64_t key,
                                     const std::string& source) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const ReloadDeclaration& e) {
        return same_script(e, key, source);
    });
    return found == list.end() ? nullptr : &*found;
}

}  // namespace

traces::DeclarationLookup ReloadDeclarations::lookup() {
    // Captures this, so the ReloadDeclarations object must outlive the returned function and stay
    // in place.
    return [this](const ScriptedMathChannel& channel) -> SharedScriptMeta {
        if (SharedScriptMeta cached = traces::cached_declaration(channel))
            return cached;
        const std::uint64_t key = channel.modules.cache_key(*channel.source);
        if (const ReloadDeclaration* known = find_script(read, key, *channel.source))
            return known->declaration;
        // Several channels can share one script; it is queued once.
        if (!find_script(missing, key, *channel.source))
            missing.push_back({.key = key,
                               .source = channel.source,
                               .modules = channel.modules,
                               .declaration = nullptr});
        return nullptr;
    };
}

ReloadDeclarationList read_reload_declarations(ReloadDeclarationList missing) {
    for (ReloadDeclaration& script : missing) {
        auto parsed =
            telemetry::scripting::parse_script_meta_cached(*script.source, script.modules);
        // A parse failure leaves the channel's declaration as it was: none here.
        script.declaration = parsed ? *parsed : nullptr;
    }
    return missing;
}

}  // namespace kelvanor::desk
