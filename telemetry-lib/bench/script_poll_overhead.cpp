// The cost of the inserted polls on a tight numeric loop: the same loop run
// as plain Lua on a bare LuaJIT state and as a Luau script in the engine.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "telemetry-lib/scripting/script_engine.hpp"

namespace {

using namespace kelvanor::telemetry::scripting;

// This loop and the script's below must keep the same arithmetic; they differ only in how the
// addition is spelled, so that the gap between their times comes from how they are run.
constexpr const char* kPlainLoop = R"lua(
local n = ...
local s = 0
for i = 1, n do
    s = s + (i % 7) * 0.5
end
return s
)lua";

constexpr const char* kScriptLoop = R"luau(
local n = ...
local s = 0
for i = 1, n do
    s += (i % 7) * 0.5
end
return s
)luau";

// Held as a Lua number because it is pushed as the loop bound without a conversion. With this many
// turns, the cost of entering the chunk once per iteration disappears in the total.
constexpr lua_Number kIterations = 20'000'000;

void BM_PlainLuaJitLoop(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, kPlainLoop);
    // The loaded chunk moves from the stack to the registry, since each call consumes the function
    // it runs and the next iteration needs it again.
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pushnumber(L, kIterations);
        lua_call(L, 1, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK(BM_PlainLuaJitLoop)->Unit(benchmark::kMillisecond);

void BM_ScriptLoopWithPolls(benchmark::State& state) {
    // The hour is far more than the loop needs, so the time limit does not end it early.
    auto engine = create_engine({64ull << 20, std::chrono::hours(1)}, {});
    if (!engine) {
        state.SkipWithError(engine.error().fmt().c_str());
        return;
    }
    ScriptEngine& e = **engine;
    lua_State* L = e.state();
    // A successful load leaves the function on the stack for luaL_ref.
    if (!e.load_chunk(kScriptLoop, "loop")) {
        state.SkipWithError("load failed");
        return;
    }
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pushnumber(L, kIterations);
        if (!e.call(1, 1)) {
            state.SkipWithError("call failed");
            return;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_ScriptLoopWithPolls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
