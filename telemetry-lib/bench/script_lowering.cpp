// Lowering a 5,000-line script (lexing, parsing and emitting Lua text).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "telemetry-lib/scripting/luau/lowering.hpp"

namespace {

// Twenty-five lines of typical script text, repeated to 5,000 lines.
constexpr const char* kBlock = R"luau(type Window = { values: {number}, size: number }
local function push_N(w: Window, v: number): number?
    w.values[#w.values + 1] = v
    if #w.values > w.size then
        table.remove(w.values, 1)
    end
    local sum = 0
    for _, x in w.values do
        if x ~= x then continue end
        sum += x
    end
    local mean = sum / #w.values
    local label = if mean > 100 then `fast {mean}` else "slow"
    local bucket = mean // 10
    return if #w.values < w.size then nil else mean
end
local state_N = { values = {}, size = 8 }
local function on_sample_N(sample)
    local speed = sample.speed :: number
    local smoothed = push_N(state_N, speed * 3.6)
    local text = "v=" .. tostring(smoothed)
    return smoothed
end
local _ = on_sample_N
)luau";

// Whole blocks are appended until the text holds at least the asked-for number of newlines, so the
// result can run over. Each block has 24 newlines: asking for 5,000 gives 209 blocks and 5,016
// lines.
std::string make_script(int lines) {
    std::string out;
    int block = 0;
    while (static_cast<int>(std::count(out.begin(), out.end(), '\n')) < lines) {
        std::string text = kBlock;
        std::string id = std::to_string(block++);
        // Each "_N" becomes "_" plus the block's number, so push_N in the third block turns into
        // push_2 and its functions and state do not clash with other blocks. The search resumes at
        // the replaced spot, which is enough because the digits put in cannot form a new "_N".
        for (std::size_t at = text.find("_N"); at != std::string::npos; at = text.find("_N", at)) {
            text.replace(at, 2, "_" + id);
        }
        out += text;
    }
    return out;
}

void BM_Lower5000Lines(benchmark::State& state) {
    std::string source = make_script(5000);
    for (auto _ : state) {
        auto lowered = kelvanor::telemetry::scripting::luau::lower_luau_source(source);
        if (!lowered) {
            state.SkipWithError(lowered.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(lowered->data());
    }
    // Throughput counts the bytes of source read, not the bytes of Lua text written.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_Lower5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
