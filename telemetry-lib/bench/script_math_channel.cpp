// A per-sample math channel: one callback per row with a read-only sample
// table built by the host. Three ways to run the rows: one protected call per
// row, as a streaming session feeds a script; blocks of rows in one protected
// call each; and the loop written in the script itself, the floor for both.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <span>
#include <vector>

#include "telemetry-lib/scripting/script_engine.hpp"

namespace {

using namespace kelvanor::telemetry::scripting;

// on_sample returns its value instead of emitting it, so the host can read one number per row
// straight from the stack.
constexpr const char* kScript = R"luau(
local function on_sample(sample: {speed: number, time: number}): number?
    return sample.speed * 3.6
end
return { name = "Speed (km/h)", kind = "math", on_sample = on_sample }
)luau";

void BM_MathChannelPerRow(benchmark::State& state) {
    // The limits are 256 MiB of memory and one hour of running time, wide enough that a timed run
    // is not cut short by them.
    auto engine = create_engine({256ull << 20, std::chrono::hours(1)}, {});
    if (!engine) {
        state.SkipWithError(engine.error().fmt().c_str());
        return;
    }
    // The first star opens the result, the second the pointer in it; e stays valid only as long as
    // engine lives.
    ScriptEngine& e = **engine;
    lua_State* L = e.state();
    auto declaration = e.run_declaration_chunk(kScript, "telemetry-script");
    if (!declaration) {
        state.SkipWithError(declaration.error().fmt().c_str());
        return;
    }
    // The declaration table is pushed just to fetch its callback. luaL_ref takes the function off
    // the stack and keeps it in the registry, and the pop then removes the table, so the loop
    // starts with nothing left over.
    declaration->push();
    lua_getfield(L, -1, "on_sample");
    int on_sample = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);

    // One read-only record per row, built and passed by the record shape's caller.
    auto shape = e.make_record_shape({"speed", "time"});
    if (!shape) {
        state.SkipWithError(shape.error().fmt().c_str());
        return;
    }
    shape->call.push();
    // The registry index lets each row fetch the caller with one raw lookup.
    int call = luaL_ref(L, LUA_REGISTRYINDEX);

    const std::int64_t rows = state.range(0);
    double checksum = 0;
    for (auto _ : state) {
        for (std::int64_t row = 0; row < rows; ++row) {
            // The stack order matters: first the shape's caller, then its three arguments, which
            // are the script's function, the speed and the time. The two numbers follow the order
            // of the field names given to make_record_shape; swapping them would feed the time in
            // as speed.
            lua_rawgeti(L, LUA_REGISTRYINDEX, call);
            lua_rawgeti(L, LUA_REGISTRYINDEX, on_sample);
            lua_pushnumber(L, static_cast<double>(row % 300));
            lua_pushnumber(L, static_cast<double>(row) * 0.01);
            if (!e.call(3, 1)) {
                state.SkipWithError("callback failed");
                return;
            }
            // Row 299 passes in a speed of 299 and adds 1076.4; row 300 starts again at zero. The
            // result must be popped on each row, or a million rows would pile up on the Lua stack.
            checksum += lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * rows);
    // A rate divides the rows by the elapsed time and the inversion turns that into seconds per
    // row, which the console prints with an SI prefix. A million rows in 50 ms come out as 50n.
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MathChannelPerRow)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same rows in blocks: one protected call per block runs the script's
// function for every row of it, each with its own read-only record.
void BM_MathChannelBlocks(benchmark::State& state) {
    // One protected call covers this many rows, so its fixed cost is spread over them.
    constexpr std::size_t kBlockRows = 1024;
    auto engine = create_engine({256ull << 20, std::chrono::hours(1)}, {});
    if (!engine) {
        state.SkipWithError(engine.error().fmt().c_str());
        return;
    }
    ScriptEngine& e = **engine;
    lua_State* L = e.state();
    auto declaration = e.run_declaration_chunk(kScript, "telemetry-script");
    auto shape = e.make_record_shape({"speed", "time"});
    if (!declaration || !shape) {
        state.SkipWithError("setup failed");
        return;
    }
    declaration->push();
    lua_getfield(L, -1, "on_sample");
    // The handle is declared after engine and so is destroyed before it.
    LuaRef on_sample(L, luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pop(L, 1);

    const auto rows = static_cast<std::size_t>(state.range(0));
    std::vector<double> speed(rows);
    std::vector<double> time(rows);
    // The columns hold the same values the per-row benchmark computes, so both feed the script the
    // same rows. They are filled before the timed loop and must outlive it, because the blocks
    // only view them.
    for (std::size_t row = 0; row < rows; ++row) {
        speed[row] = static_cast<double>(row % 300);
        time[row] = static_cast<double>(row) * 0.01;
    }
    double checksum = 0;
    for (auto _ : state) {
        for (std::size_t first = 0; first < rows; first += kBlockRows) {
            // The last block may be short: 1,000,000 rows make 976 full blocks and one of 576.
            // Without the minimum, subspan would reach past the end of the columns.
            std::size_t count = std::min(kBlockRows, rows - first);
            // One span per field, in the order the shape names its fields; the spans refer to the
            // vectors and copy no samples.
            std::vector<std::span<const double>> columns = {
                std::span<const double>(speed).subspan(first, count),
                std::span<const double>(time).subspan(first, count)};
            // On success the block's results are left on the stack as one table, with the first
            // row at index 1.
            auto outcome = e.call_rows(*shape, on_sample, columns, count);
            if (outcome.error) {
                state.SkipWithError(outcome.error->fmt().c_str());
                return;
            }
            for (std::size_t row = 0; row < count; ++row) {
                // Each result is pushed above the table and popped again, so the table is back at
                // -1 for the next row. Reading the results is part of the measured time, as it is
                // in the per-row benchmark.
                lua_rawgeti(L, -1, static_cast<int>(row + 1));
                checksum += lua_tonumber(L, -1);
                lua_pop(L, 1);
            }
            // Drops the block's result table before the next block pushes its own.
            lua_pop(L, 1);
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MathChannelBlocks)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The floor that blocks approach: the loop written in the script itself,
// with the same read-only record per row.
void BM_MathChannelPlainScript(benchmark::State& state) {
    auto engine = create_engine({256ull << 20, std::chrono::hours(1)}, {});
    if (!engine) {
        state.SkipWithError(engine.error().fmt().c_str());
        return;
    }
    ScriptEngine& e = **engine;
    lua_State* L = e.state();
    // The shape is made before the chunk is loaded, so that the loaded function is on top of the
    // stack when luaL_ref takes it below.
    auto shape = e.make_record_shape({"speed", "time"});
    auto loaded = e.load_chunk(R"luau(
local build, rows = ...
local function on_sample(sample: {speed: number, time: number}): number?
    return sample.speed * 3.6
end
local sum = 0
for row = 0, rows - 1 do
    sum += on_sample(build(row % 300, row * 0.01))
end
return sum
)luau",
                               "plain");
    if (!shape || !loaded) {
        state.SkipWithError("setup failed");
        return;
    }
    // Taken only after both setups are known to have worked, since luaL_ref would otherwise store
    // whatever happened to be on top.
    LuaRef chunk(L, luaL_ref(L, LUA_REGISTRYINDEX));
    const std::int64_t rows = state.range(0);
    double checksum = 0;
    for (auto _ : state) {
        // The chunk receives the record builder and the row count through its "..." and loops by
        // itself, so one protected call spans all rows. It uses shape->build, which hands the
        // record back to the script, where the per-row benchmark uses shape->call, which passes it
        // on to a function.
        chunk.push();
        shape->build.push();
        lua_pushnumber(L, static_cast<double>(rows));
        if (!e.call(2, 1)) {
            state.SkipWithError("script failed");
            return;
        }
        // The script has already summed its rows, so this adds one number per iteration rather
        // than one per row.
        checksum += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MathChannelPlainScript)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
