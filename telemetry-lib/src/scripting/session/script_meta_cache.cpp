// The process-wide cache of parsed declarations, keyed by source and modules.
#include <mutex>
#include <unordered_map>

#include <lua.hpp>

#include "kelvanor-script-modules/module_paths.hpp"
#include "scripting/session/lua_values.hpp"
#include "telemetry-lib/scripting/error_conversion.hpp"
#include "telemetry-lib/scripting/modules/module_loading.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::size_t kMaxDeclarations = 64;

// `lock` guards `entries` alone. The cached declarations are shared and const, so a pointer taken
// under the lock can be used after it is released.
struct DeclarationCache {
    std::mutex lock;
    std::unordered_map<std::uint64_t, SharedScriptMeta> entries;
};

// A function-local static is built on first use, and the language makes that first call safe when
// several threads arrive together.
DeclarationCache& declarations() {
    static DeclarationCache cache;
    return cache;
}

// Runs the chunk in a fresh engine that lives only for this call. Nothing is cached here; that is
// left to the caller.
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
    // Both holders are declared before the guard, so they are destroyed after it has released the
    // lock. Freeing old declarations, up to a whole map of them, then does not keep other threads
    // waiting.
    SharedScriptMeta replaced;
    std::unordered_map<std::uint64_t, SharedScriptMeta> dropped;
    std::lock_guard guard(declarations().lock);
    auto& entries = declarations().entries;
    // A full cache is emptied as a whole instead of evicting single entries. With 64 entries
    // present, the next store swaps them all out and leaves just the new one, even if its key was
    // already there.
    if (entries.size() >= kMaxDeclarations)
        dropped.swap(entries);
    // `meta` is copied here, not moved, because it is still needed below when the key exists.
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
        // The lock covers the lookup only and is released before the script runs. Two threads that
        // miss on the same key may both parse it; the later store replaces the earlier entry, and
        // both callers hold a valid result.
        std::lock_guard guard(declarations().lock);
        auto it = declarations().entries.find(key);
        if (it != declarations().entries.end())
            return it->second;
    }
    auto meta = read_declaration(source, modules, limits);
    // Failures are not stored, so a faulty script is run again on every call.
    if (!meta)
        return std::unexpected(meta.error());
    auto shared = std::make_shared<const ScriptMeta>(std::move(*meta));
    store(key, shared);
    return shared;
}

SharedScriptMeta cached_script_meta(std::string_view source,
                                    const script_modules::ScriptModules& modules) {
    std::uint64_t key = modules.cache_key(source);
    // Does not wait for the lock and does not parse. A null result means either that the
    // declaration is not cached or that another thread held the lock, so callers must not read it
    // as "not a script".
    std::unique_lock guard(declarations().lock, std::try_to_lock);
    if (!guard.owns_lock())
        return nullptr;
    auto it = declarations().entries.find(key);
    return it == declarations().entries.end() ? nullptr : it->second;
}

namespace {

using FileKind = LibraryFileKind::Kind;

LibraryFileKind with_error(FileKind kind, ScriptError error) {
    return {kind, nullptr, std::move(error)};
}

// The error value on the stack top as a ScriptError; pops it.
ScriptError take_module_error(ScriptEngine& engine) {
    lua_State* L = engine.state();
    // The type is tested first because `lua_tostring` would convert a number in place. The text is
    // copied into a std::string before the pop, after which Lua may collect the original.
    std::string message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "module failed";
    lua_pop(L, 1);
    return to_script_error({VmFailure::Kind::Runtime, message, engine.interrupt(), false});
}

// Loads the source only to learn whether it works as a module. `load_module` leaves one value on
// the stack either way: the module on success, popped here, or the error, popped by
// `take_module_error`.
LibraryFileKind load_as_module(std::string_view path, std::string_view source,
                               const script_modules::ScriptModules& modules,
                               const ScriptLimits& limits) {
    auto engine = create_engine(limits, modules);
    if (!engine)
        return with_error(FileKind::Failed, engine.error());
    lua_State* L = (*engine)->state();
    if (!load_module(**engine, path, source))
        return with_error(FileKind::ModuleFailed, take_module_error(**engine));
    lua_pop(L, 1);
    return {FileKind::Module, nullptr, std::nullopt};
}

// A table reads as a declaration when its on_sample is set (or cannot be
// read) or its kind is a string.
bool looks_like_declaration(ScriptEngine& engine) {
    lua_State* L = engine.state();
    // An unreadable `on_sample` counts as a declaration so that `from_table` meets the same key
    // and can report it. An unreadable `kind` below gives false, and the file is taken as a
    // module.
    if (!session_detail::protected_get(engine, -1, "on_sample"))
        return true;
    // Any value but nil counts, even of the wrong type: `{on_sample = 5}` goes on to `from_table`
    // and is reported as a faulty script, while a plain table of functions without these keys is a
    // module.
    bool on_sample = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (on_sample)
        return true;
    if (!session_detail::protected_get(engine, -1, "kind"))
        return false;
    bool kind = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    return kind;
}

}  // namespace

// Decides in order of cost: the library prefix settles it by path alone, a cached declaration
// settles it without running anything, and only then is the chunk run and its return value
// examined.
LibraryFileKind read_declaration_or_module(std::string_view library_path, std::string_view source,
                                           const script_modules::ScriptModules& modules,
                                           const ScriptLimits& limits) {
    if (script_modules::starts_with_lib_prefix(library_path))
        return load_as_module(library_path, source, modules, limits);
    if (auto cached = cached_script_meta(source, modules))
        return {FileKind::Script, cached, std::nullopt};
    auto engine = create_engine(limits, modules);
    if (!engine)
        return with_error(FileKind::Failed, engine.error());
    lua_State* L = (*engine)->state();
    int base = lua_gettop(L);
    auto loaded = (*engine)->load_chunk(source, "math-channel");
    if (!loaded)
        return with_error(FileKind::Failed, loaded.error());
    // One result is requested, so a chunk that returns nothing yields nil and reaches the nil test
    // below.
    if (auto called = (*engine)->call(0, 1); !called)
        return with_error(FileKind::Failed, called.error());
    // Declared after the engine, so it resets the stack before the engine is destroyed, whichever
    // return is taken.
    struct Restore {
        lua_State* L;
        int top;
        ~Restore() { lua_settop(L, top); }
    } restore{L, base};
    if (lua_isnil(L, -1)) {
        return with_error(FileKind::ModuleFailed,
                          ScriptError::invalid_script(
                              "a module must return a value, such as a table of functions; a "
                              "script returns its declaration table"));
    }
    if (!lua_istable(L, -1) || !looks_like_declaration(**engine))
        return {FileKind::Module, nullptr, std::nullopt};
    auto meta = ScriptMeta::from_table(**engine, -1);
    if (!meta)
        return with_error(FileKind::InvalidScript, meta.error());
    auto shared = std::make_shared<const ScriptMeta>(std::move(*meta));
    // Uses the same key as `parse_script_meta_cached`, so a later parse of this source with these
    // modules finds the entry and does not run the script again.
    store(modules.cache_key(source), shared);
    return {FileKind::Script, shared, std::nullopt};
}

}  // namespace kelvanor::telemetry::scripting
