// The process-wide cache of parsed declarations, keyed by source and modules.
#include <mutex>
#include <unordered_map>

#include <lua.hpp>

#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::size_t kMaxDeclarations = 64;

struct DeclarationCache {
    std::mutex lock;
    std::unordered_map<std::uint64_t, SharedScriptMeta> entries;
};

DeclarationCache& declarations() {
    static DeclarationCache cache;
    return cache;
}

std::expected<ScriptMeta, ScriptError> read_declaration(
    std::string_view source, const script_modules::ScriptModules& modules,
    const ScriptLimits& limits) {
    auto engine = create_engine(limits, modules);
    if (!engine)
        return std::unexpected(engine.error());
    auto table = (*engine)->run_declaration_chunk(source, "math-channel");
    if (!table)
        return std::unexpected(table.error());
    lua_State* L = (*engine)->state();
    table->push();
    auto meta = ScriptMeta::from_table(**engine, -1);
    lua_pop(L, 1);
    return meta;
}

void store(std::uint64_t key, SharedScriptMeta meta) {
    SharedScriptMeta replaced;
    std::unordered_map<std::uint64_t, SharedScriptMeta> dropped;
    std::lock_guard guard(declarations().lock);
    auto& entries = declarations().entries;
    if (entries.size() >= kMaxDeclarations)
        dropped.swap(entries);
    auto [it, inserted] = entries.try_emplace(key, meta);
    if (!inserted) {
        replaced = std::move(it->second);
        it->second = std::move(meta);
    }
}

}  // namespace

std::expected<SharedScriptMeta, ScriptError> parse_script_meta_cached(
    std::string_view source, const script_modules::ScriptModules& modules,
    const ScriptLimits& limits) {
    std::uint64_t key = modules.cache_key(source);
    {
        std::lock_guard guard(declarations().lock);
        auto it = declarations().entries.find(key);
        if (it != declarations().entries.end())
            return it->second;
    }
    auto meta = read_declaration(source, modules, limits);
    if (!meta)
        return std::unexpected(meta.error());
    auto shared = std::make_shared<const ScriptMeta>(std::move(*meta));
    store(key, shared);
    return shared;
}

SharedScriptMeta cached_script_meta(std::string_view source,
                                    const script_modules::ScriptModules& modules) {
    std::uint64_t key = modules.cache_key(source);
    std::unique_lock guard(declarations().lock, std::try_to_lock);
    if (!guard.owns_lock())
        return nullptr;
    auto it = declarations().entries.find(key);
    return it == declarations().entries.end() ? nullptr : it->second;
}

std::size_t script_meta_cache_size() {
    std::lock_guard guard(declarations().lock);
    return declarations().entries.size();
}

}  // namespace kelvanor::telemetry::scripting
