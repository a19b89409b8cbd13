/*
 * Turns script source into a shared compiled script and keeps results for the whole process under
 * a key computed from the text. A request looks in the cache, lowers the Luau text, has a Lua
 * state parse the lowered form, then stores the result. The mutex covers the lookup and the store
 * but not the work between them, so a slow compile does not hold up other threads. Failures are
 * returned and not cached.
 */
#include <mutex>
#include <unordered_map>

#include <lua.hpp>

#include "kelvanor-script-modules/sip_hash.hpp"
#include "telemetry-lib/scripting/cancel_flag.hpp"
#include "telemetry-lib/scripting/error_conversion.hpp"
#include "telemetry-lib/scripting/luau/lowering.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::size_t kMaxCacheEntries = 64;

struct CompileCache {
    std::mutex lock;
    std::unordered_map<std::uint64_t, SharedBytecode> entries;
};

CompileCache& cache() {
    static CompileCache instance;
    return instance;
}

// A bare state per thread that only parses lowered text, so that limits of the
// VM's own parser (locals, upvalues, jumps) are reported as compile errors.
struct SyntaxChecker {
    lua_State* L = luaL_newstate();
    ~SyntaxChecker() {
        if (L)
            lua_close(L);
    }
};

std::optional<std::string> vm_syntax_error(const std::string& lowered) {
    thread_local SyntaxChecker checker;
    if (!checker.L)
        return std::string("cannot create the script compiler");
    // "=" as the chunk name makes the VM write ":LINE: message", the compiler's form.
    int status = luaL_loadbuffer(checker.L, lowered.data(), lowered.size(), "=");
    std::optional<std::string> message;
    if (status != 0) {
        const char* text = lua_tostring(checker.L, -1);
        message = text ? text : "syntax error";
    }
    // Drops the parsed chunk or the error text, which message has already copied, so the stack of
    // this reused per-thread state does not grow.
    lua_settop(checker.L, 0);
    return message;
}

}  // namespace

std::expected<SharedBytecode, ScriptError> compile_script(std::string_view source) {
    if (thread_cancel_requested())
        return std::unexpected(ScriptError::cancelled());
    std::uint64_t key = script_modules::text_key(source);
    {
        std::lock_guard guard(cache().lock);
        auto it = cache().entries.find(key);
        if (it != cache().entries.end())
            return it->second;
    }
    auto lowered = luau::lower_luau_source(source);
    if (!lowered) {
        return std::unexpected(
            to_script_error({VmFailure::Kind::Syntax, lowered.error().text(), {}, false}));
    }
    if (auto message = vm_syntax_error(*lowered)) {
        return std::unexpected(to_script_error({VmFailure::Kind::Syntax, *message, {}, false}));
    }
    auto compiled = std::make_shared<const CompiledScript>(CompiledScript{std::move(*lowered)});
    if (thread_cancel_requested())
        return std::unexpected(ScriptError::cancelled());
    std::lock_guard guard(cache().lock);
    // With 64 entries held, the next store empties the whole map first; scripts handed out earlier
    // live on through their shared pointers.
    if (cache().entries.size() >= kMaxCacheEntries)
        cache().entries.clear();
    // Two threads that missed together both compile the source, and the later one simply replaces
    // the entry.
    cache().entries[key] = compiled;
    return compiled;
}

}  // namespace kelvanor::telemetry::scripting
