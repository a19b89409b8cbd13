// The script toolkit: Series arithmetic and methods next to the same loops
// written in C++, the nine built-in aggregations and a scripted one over the
// laps of a one-hour outing, and the validation of a 200-line script.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <lua.hpp>

#include "telemetry-lib/aggregation/aggregate_samples.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"
#include "telemetry-lib/scripting/calculus/series_calculus.hpp"
#include "telemetry-lib/scripting/channels/derived_channels.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/scripting/series/series.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace {

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::scripting;
using series::SeriesCells;

// 3,600 seconds of 60 samples. The series script repeats this number as its own n, so the two must
// change together.
constexpr std::size_t kHourAt60Hz = 216'000;
// 2 GiB and one hour: hour-long series and their results need far more room than a single small
// script.
constexpr ScriptLimits kBenchLimits{1ull << 31, std::chrono::hours(1)};

// Each index divisible by 997 is left empty, index 0 included, which gives 217 gaps in the hour,
// so the operations also meet missing values.
SeriesCells wave(double scale) {
    SeriesCells cells(kHourAt60Hz);
    for (std::size_t i = 0; i < kHourAt60Hz; ++i) {
        if (i % 997 != 0)
            cells[i] = scale * std::sin(static_cast<double>(i) / 600.0);
    }
    return cells;
}

// No cell is left empty here, which is why the smoothing benchmark can read the times without
// checking them.
SeriesCells hour_times() {
    SeriesCells cells(kHourAt60Hz);
    for (std::size_t i = 0; i < kHourAt60Hz; ++i)
        cells[i] = static_cast<double>(i) / 60.0;
    return cells;
}

// An engine holding two series a and b over the hour, and one function per
// operation.
struct SeriesScript {
    // The engine is declared before the reference into its state: members are destroyed in reverse
    // order, so the reference goes first.
    std::unique_ptr<ScriptEngine> engine;
    LuaRef operations;

    SeriesScript() {
        auto made = create_engine(kBenchLimits, {});
        if (!made)
            throw std::runtime_error(made.error().fmt());
        engine = std::move(*made);
        // The script builds the data of wave(1), wave(2) and hour_times itself. Lua counts from 1,
        // so k = i - 1 puts the gaps and values on the same samples as in C++. The three source
        // tables are dropped at the end, leaving the returned functions to hold only the two
        // series.
        auto loaded = engine->load_chunk(R"luau(
local n = 216000
local va, vb, t = table.create(n), table.create(n), table.create(n)
for i = 1, n do
    local k = i - 1
    if k % 997 ~= 0 then
        va[i] = math.sin(k / 600)
        vb[i] = 2 * math.sin(k / 600)
    end
    t[i] = k / 60
end
local a, b = series(va, t), series(vb, t)
va, vb, t = nil, nil, nil
return {
    add = function() return a + b end,
    map = function() return a:map(function(v) return v and v * 2 end) end,
    smooth = function() return a:smooth(0.5) end,
    derivative = function() return a:derivative() end,
}
)luau",
                                         "bench");
        // Loading leaves the chunk on the stack, and calling it replaces it with the table of
        // operations that luaL_ref then takes.
        if (!loaded || !engine->call(0, 1))
            throw std::runtime_error("series bench script failed");
        operations = LuaRef(engine->state(), luaL_ref(engine->state(), LUA_REGISTRYINDEX));
    }

    void run(const char* name) {
        lua_State* L = engine->state();
        operations.push();
        lua_getfield(L, -1, name);
        // Removes the operations table from under the function, so that after the call only the
        // result is left and a single pop clears the stack. A name missing from the table would
        // yield nil, and calling that fails and throws.
        lua_remove(L, -2);
        if (!engine->call(0, 1))
            throw std::runtime_error(name);
        lua_pop(L, 1);
    }
};

// Built on first use and then shared by the four operations, so the setup cost is paid once.
SeriesScript& series_script() {
    static SeriesScript script;
    return script;
}

void BM_SeriesScript(benchmark::State& state, const char* operation) {
    // Fetched before the loop, which keeps building the engine and its series out of the timing.
    SeriesScript& script = series_script();
    for (auto _ : state)
        script.run(operation);
    // Each run leaves an hour-long result behind as garbage. The engine is shared, so a full
    // collection here, after the timed loop, keeps one operation's leftovers from weighing on the
    // next.
    lua_gc(script.engine->state(), LUA_GCCOLLECT, 0);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kHourAt60Hz));
}
BENCHMARK_CAPTURE(BM_SeriesScript, add, "add")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesScript, map, "map")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesScript, smooth, "smooth")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeriesScript, derivative, "derivative")->Unit(benchmark::kMillisecond);

// The same operations as direct C++ loops over the same vectors.
void BM_SeriesNative_add(benchmark::State& state) {
    SeriesCells a = wave(1), b = wave(2);
    for (auto _ : state) {
        // The output is allocated anew in each iteration, as the script also makes a new series
        // per call.
        SeriesCells out(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] && b[i])
                out[i] = series::finite_cell(*a[i] + *b[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SeriesNative_add)->Unit(benchmark::kMillisecond);

void BM_SeriesNative_map(benchmark::State& state) {
    SeriesCells a = wave(1);
    for (auto _ : state) {
        SeriesCells out(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Gaps stay empty, matching the script's "v and v * 2", which passes nil through.
            if (a[i])
                out[i] = series::finite_cell(*a[i] * 2);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SeriesNative_map)->Unit(benchmark::kMillisecond);

void BM_SeriesNative_smooth(benchmark::State& state) {
    SeriesCells a = wave(1), t = hour_times();
    for (auto _ : state) {
        // Smoothing takes points rather than cells, so the conversion is part of the measured
        // work. A gap leaves its point empty and thus keeps its place in the sequence.
        PointSequence points(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i])
                points[i] = CoordinatePoint{*t[i], *a[i]};
        }
        Column out = smooth_points(points, 0.5);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SeriesNative_smooth)->Unit(benchmark::kMillisecond);

void BM_SeriesNative_derivative(benchmark::State& state) {
    SeriesCells a = wave(1), t = hour_times();
    for (auto _ : state) {
        auto out = calculus::series_derivative(a, t, t);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SeriesNative_derivative)->Unit(benchmark::kMillisecond);

// Fifty laps of the hour, 4320 samples each.
std::vector<std::vector<TimedSample>> hour_laps() {
    std::vector<std::vector<TimedSample>> laps(50);
    for (std::size_t i = 0; i < kHourAt60Hz; ++i) {
        double t = static_cast<double>(i) / 60.0;
        // A gap still gets a sample with its time, only without a value, so every lap keeps its
        // 4,320 entries.
        std::optional<double> v;
        if (i % 997 != 0)
            v = 100.0 + 50.0 * std::sin(t / 10.0);
        // 216,000 / 50 is 4,320, so sample 4,319 ends lap 0, sample 4,320 opens lap 1 and the last
        // one, 215,999, falls in lap 49. Times run on through the hour instead of restarting: lap
        // 1 begins at 72 s.
        laps[i / (kHourAt60Hz / 50)].push_back({t, v});
    }
    return laps;
}

void BM_BuiltinAggregations(benchmark::State& state) {
    auto laps = hour_laps();
    for (auto _ : state) {
        for (const auto& lap : laps) {
            // The built-in aggregations are reached by casting 0 to 8, which relies on the
            // enumeration being numbered without gaps from zero. Adding one means raising this
            // bound.
            for (std::uint8_t k = 0; k < 9; ++k)
                benchmark::DoNotOptimize(aggregate_samples(lap, static_cast<Aggregation>(k)));
        }
    }
}
BENCHMARK(BM_BuiltinAggregations)->Unit(benchmark::kMillisecond);

// The mean alone, to set beside the scripted mean over the same laps.
void BM_BuiltinMean(benchmark::State& state) {
    auto laps = hour_laps();
    for (auto _ : state) {
        for (const auto& lap : laps)
            benchmark::DoNotOptimize(aggregate_samples(lap, Aggregation::Mean));
    }
}
BENCHMARK(BM_BuiltinMean)->Unit(benchmark::kMillisecond);

void BM_ScriptedMean(benchmark::State& state) {
    auto laps = hour_laps();
    // The mean is weighted by time with trapezoids: going from 10 to 20 in 0.5 s adds 7.5 to the
    // area and 0.5 to the duration, a mean of 15. Samples without a dt add nothing, and a lap with
    // no duration gives nil instead of a division by zero.
    auto script = AggregationScript::load(R"luau(
return { kind = "aggregation", name = "mean",
    init = function() return { area = 0, duration = 0 } end,
    on_sample = function(state, s)
        if s.dt then
            state.area += (s.previous + s.value) * 0.5 * s.dt
            state.duration += s.dt
        end
    end,
    result = function(state) if state.duration > 0 then return state.area / state.duration end return nil end }
)luau",
                                          {}, {}, kBenchLimits);
    if (!script)
        throw std::runtime_error(script.error().fmt());
    for (auto _ : state) {
        for (const auto& lap : laps)
            benchmark::DoNotOptimize(script->evaluate_range(lap, {}));
    }
}
BENCHMARK(BM_ScriptedMean)->Unit(benchmark::kMillisecond);

// The same laps with three declared channels, each recorded at 120 Hz over the hour: every
// sample reads them at its own time, so the cost per sample of finding a channel's value shows.
void BM_ScriptedWithChannels(benchmark::State& state) {
    auto laps = hour_laps();
    ChannelSamples channels;
    for (const char* name : {"brake", "throttle", "steer"}) {
        // The names used as keys here must be those the script declares as inputs.
        std::vector<TimedSample>& samples = channels[name];
        // Each channel holds 432,000 samples on the same clock as the laps. Lap sample i, at i /
        // 60 s, falls on channel sample 2i, so the script's reads step through every second one.
        for (std::size_t i = 0; i < 2 * kHourAt60Hz; ++i)
            samples.push_back({static_cast<double>(i) / 120.0, static_cast<double>(i % 101)});
    }
    // The script only adds the three values, keeping its own work small next to the cost of
    // looking them up; "or 0" keeps a missing value from breaking the sum.
    auto script = AggregationScript::load(R"luau(
return { kind = "aggregation", name = "pedals",
    inputs = { { name = "brake", kind = "channel" }, { name = "throttle", kind = "channel" },
               { name = "steer", kind = "channel" } },
    init = function() return { sum = 0 } end,
    on_sample = function(state, s)
        local c = s.channels
        state.sum += (c.brake or 0) + (c.throttle or 0) + (c.steer or 0)
    end,
    result = function(state) return state.sum end }
)luau",
                                          {}, {}, kBenchLimits);
    if (!script)
        throw std::runtime_error(script.error().fmt());
    for (auto _ : state) {
        for (const auto& lap : laps)
            benchmark::DoNotOptimize(script->evaluate_range(lap, channels));
    }
}
BENCHMARK(BM_ScriptedWithChannels)->Unit(benchmark::kMillisecond);

// A 200-line math script: helper functions and the callbacks.
std::string two_hundred_lines() {
    std::string source = "local helpers = {}\n";
    // 48 helpers of four lines, with the line before and the nine after them, make 202 lines. The
    // callback calls f47, the last helper, so the count cannot drop without changing that call.
    for (int i = 0; i < 48; ++i) {
        source += "function helpers.f" + std::to_string(i) + "(x: number): number\n";
        // The factor differs per helper, so no two bodies are the same: f47(3) computes 3 * 48 + 1
        // = 145 and, being over 100, returns 72.5, while f1(3) returns 7.
        source += "    local y = x * " + std::to_string(i + 1) + " + 1\n";
        source += "    return if y > 100 then y / 2 else y\n";
        source += "end\n";
    }
    source += R"luau(return {
    name = "long", description = "a long script", unit = "m",
    inputs = { { name = "x", kind = "channel" } },
    on_sample = function(state, sample, emit)
        local x = sample.channels.x
        if x == nil then return end
        emit({ timestamp = sample.time, value = helpers.f1(x) + helpers.f47(x) })
    end,
}
)luau";
    return source;
}

void BM_ValidateScript(benchmark::State& state) {
    std::string source = two_hundred_lines();
    for (auto _ : state) {
        ScriptValidation result = validate_script("long.luau", source, nullptr);
        // A script that failed validation might stop partway, so the benchmark throws the first
        // error rather than report that time.
        if (!result.valid)
            throw std::runtime_error(result.errors.front().message);
    }
}
BENCHMARK(BM_ValidateScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
