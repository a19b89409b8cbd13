/*
 * Keeps one run's module sources behind shared pointers and reduces them to a cache key. A null
 * `sources_` means no modules; readers go through `sources()`, which then gives a static empty
 * map.
 */
#include "kelvanor-script-modules/script_modules.hpp"

namespace kelvanor::script_modules {
namespace {

const ModuleSources& empty_sources() {
    static const ModuleSources empty;
    return empty;
}

}  // namespace

ScriptModules::ScriptModules(std::optional<std::string> main, ModuleSources sources) {
    // Both pointers stay null, so the result hashes like a default instance whatever `main` was.
    if (sources.empty())
        return;
    if (main)
        main_ = std::make_shared<const std::string>(std::move(*main));
    sources_ = std::make_shared<const ModuleSources>(std::move(sources));
}

const ModuleSources& ScriptModules::sources() const {
    return sources_ ? *sources_ : empty_sources();
}

SharedText ScriptModules::source(std::string_view path) const {
    const ModuleSources& all = sources();
    auto it = all.find(path);
    // Null can also mean a path stored with a null source; `contains` tells the two apart.
    return it == all.end() ? nullptr : it->second;
}

bool ScriptModules::contains(std::string_view path) const {
    return sources().find(path) != sources().end();
}

std::uint64_t ScriptModules::total_source_len() const {
    std::uint64_t total = 0;
    for (const auto& [path, text] : sources())
        total += text ? text->size() : 0;
    return total;
}

void ScriptModules::write_hash_form(SipHasher13& hasher) const {
    hasher.write_u64_le(main_ ? 1 : 0);
    if (main_)
        hasher.write_text(*main_);
    hasher.write_u64_le(sources().size());
    for (const auto& [path, text] : sources()) {
        hasher.write_text(path);
        hasher.write_text(text ? std::string_view(*text) : std::string_view());
    }
}

std::uint64_t ScriptModules::cache_key(std::string_view source) const {
    SipHasher13 hasher;
    hasher.write_text(source);
    // Hashing the empty form would add its flag and count, and the key would no longer equal
    // `text_key(source)`.
    if (!sources().empty())
        write_hash_form(hasher);
    return hasher.finish();
}

}  // namespace kelvanor::script_modules
