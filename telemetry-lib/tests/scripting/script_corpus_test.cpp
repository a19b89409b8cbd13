// Realistic math-channel, event and aggregation scripts, written the way users
// write them (types, compound assignment, if-expressions, interpolation), run
// sample by sample through read-only host records.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// A moving mean over the last five speeds, kept in a ring buffer: next_slot runs 1, 2, 3, 4, 5 and
// then 1 again. count grows up to 5, so early results average only what has arrived; pushes of 10
// and 20 give 10 and 15. The buffer lives in locals of the chunk and lasts between calls. A nil
// speed returns before push, so a gap neither enters the window nor moves the slot.
constexpr const char* kSmoothedSpeed = R"luau(
--!strict
type Sample = { time: number, speed: number? }

local WINDOW = 5
local values: {number} = table.create(WINDOW, 0)
local count, next_slot = 0, 1

local function push(v: number): number
    values[next_slot] = v
    next_slot = next_slot % WINDOW + 1
    count = math.min(count + 1, WINDOW)
    local sum = 0
    for i = 1, count do
        sum += values[i]
    end
    return sum / count
end

return {
    name = "Smoothed speed",
    kind = "math",
    unit = "km/h",
    on_sample = function(sample: Sample): number?
        local speed = sample.speed
        if speed == nil then
            return nil
        end
        return push(speed * 3.6)
    end,
}
)luau";

// A zone opens at the first sample that is more than 2 slower than the one before and closes at
// the first sample that is not. last_speed starts at 0, so a first sample with positive speed
// cannot open one. Zones shorter than 0.05 s are dropped without using up a number, because the
// label counts the stored events before the new one is added. A zone still open at the last sample
// does not appear in the summary.
constexpr const char* kBrakingEvents = R"luau(
type Sample = { time: number, speed: number }
type Event = { start: number, stop: number, label: string }

local events: {Event} = {}
local braking_since: number? = nil
local last_speed = 0

local function on_sample(sample: Sample)
    local decel = last_speed - sample.speed
    last_speed = sample.speed
    local braking = decel > 2
    if braking and braking_since == nil then
        braking_since = sample.time
    elseif not braking and braking_since ~= nil then
        local length = sample.time - braking_since
        if length < 0.05 then
            braking_since = nil
            return
        end
        events[#events + 1] = {
            start = braking_since,
            stop = sample.time,
            label = `brake {#events + 1} ({string.format("%.2f", length)} s)`,
        }
        braking_since = nil
    end
end

local function summary(): string
    local parts = {}
    for i, e in events do
        parts[#parts + 1] = e.label
    end
    return table.concat(parts, "; ")
end

return { name = "Braking zones", kind = "events", on_sample = on_sample, summary = summary }
)luau";

// The host holds the state and passes it to each function, so the script keeps nothing between
// calls. Each speed is weighted by the time since the previous sample, which gives the first one
// no weight, though it still counts for the peak. A last_time of 0 counts as present, since 0 is
// true in Lua. Without any elapsed time the result is nil, which avoids dividing by zero.
constexpr const char* kAggregation = R"luau(
type State = { sum: number, weight: number, peak: number, last_time: number? }

local function init(): State
    return { sum = 0, weight = 0, peak = -math.huge, last_time = nil }
end

local function on_sample(state: State, sample: { time: number, speed: number })
    local dt = if state.last_time then sample.time - state.last_time else 0
    state.last_time = sample.time
    state.sum += sample.speed * dt
    state.weight += dt
    state.peak = math.max(state.peak, sample.speed)
end

local function result(state: State): number?
    return if state.weight > 0 then state.sum / state.weight else nil
end

return {
    name = "Time-weighted mean speed",
    kind = "aggregation",
    init = init,
    on_sample = on_sample,
    result = result,
    peak = function(state: State) return state.peak end,
}
)luau";

// The order of the members matters: they are destroyed in reverse, so the reference into the Lua
// state is released before the engine that owns that state.
struct Loaded {
    std::unique_ptr<ScriptEngine> engine;
    LuaRef declaration;
};

Loaded load(const char* source) {
    auto engine = create_engine(kStandardScriptLimits, {});
    EXPECT_TRUE(engine.has_value());
    auto declaration = (*engine)->run_declaration_chunk(source, "math-channel");
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(declaration.has_value()) << declaration.error().fmt();
    return {std::move(*engine), std::move(*declaration)};
}

// Pushes declaration[name].
void push_member(const Loaded& s, const char* name) {
    // Three steps with a net effect of one new stack value: the table goes on, the member lands
    // above it, and the table is removed from underneath.
    s.declaration.push();
    lua_getfield(s.engine->state(), -1, name);
    lua_remove(s.engine->state(), -2);
}

// Swings between 60 and 140 with a period of about 126 rows, so 200 rows include both rising and
// falling speeds.
double speed_at(int row) {
    return 100 + 40 * std::sin(row * 0.05);
}

TEST(ScriptCorpus, SmoothedSpeedMathChannel) {
    Loaded s = load(kSmoothedSpeed);
    lua_State* L = s.engine->state();
    auto shape = s.engine->make_record_shape({"time", "speed"});
    ASSERT_TRUE(shape.has_value());
    std::vector<double> window;
    for (int row = 0; row < 200; ++row) {
        // Rows 7, 57, 107 and 157 have no speed. The first falls soon after the window has filled,
        // and the later ones check that it carries on unchanged across a gap.
        bool gap = row % 50 == 7;
        // shape->call is the function being called. Its arguments are the script's callback and
        // then one value per field, in the order given to make_record_shape, which is why the
        // count below is 3. A gap still pushes nil to keep that count.
        shape->call.push();
        push_member(s, "on_sample");
        lua_pushnumber(L, row * 0.01);
        if (gap) {
            lua_pushnil(L);
        } else {
            lua_pushnumber(L, speed_at(row));
        }
        ASSERT_TRUE(s.engine->call(3, 1).has_value()) << row;
        if (gap) {
            EXPECT_TRUE(lua_isnil(L, -1));
        } else {
            // The expected mean comes from a plain list that drops its oldest entry, not from a
            // ring buffer. The two may add the same numbers in a different order, hence the small
            // tolerance.
            window.push_back(speed_at(row) * 3.6);
            if (window.size() > 5)
                window.erase(window.begin());
            double mean = 0;
            for (double v : window)
                mean += v;
            mean /= static_cast<double>(window.size());
            EXPECT_NEAR(lua_tonumber(L, -1), mean, 1e-9) << row;
        }
        // Removing the single result keeps the stack at the same height from row to row.
        lua_pop(L, 1);
    }
}

TEST(ScriptCorpus, BrakingZoneEvents) {
    Loaded s = load(kBrakingEvents);
    lua_State* L = s.engine->state();
    auto shape = s.engine->make_record_shape({"time", "speed"});
    ASSERT_TRUE(shape.has_value());
    // Two braking zones: rows 20-30 and 60-64 lose 3 km/h per row; a 1-row dip is ignored.
    double speed = 200;
    for (int row = 0; row < 100; ++row) {
        // The first zone runs from 0.20 to 0.30 s, closed by row 30. The second runs from 0.60 to
        // 0.65 s, right at the minimum length, and is kept because only shorter ones are dropped.
        // The dip at row 80 lasts 0.01 s and disappears. The gain of 0.5 on other rows gives a
        // negative loss, which closes an open zone.
        bool braking = (row >= 20 && row < 30) || (row >= 60 && row < 65) || row == 80;
        speed += braking ? -3 : 0.5;
        shape->call.push();
        push_member(s, "on_sample");
        lua_pushnumber(L, row * 0.01);
        lua_pushnumber(L, speed);
        ASSERT_TRUE(s.engine->call(3, 0).has_value()) << row;
    }
    push_member(s, "summary");
    ASSERT_TRUE(s.engine->call(0, 1).has_value());
    // The text returned by lua_tostring belongs to the string on the stack, so it is compared
    // before the pop.
    EXPECT_STREQ(lua_tostring(L, -1), "brake 1 (0.10 s); brake 2 (0.05 s)");
    lua_pop(L, 1);
}

TEST(ScriptCorpus, TimeWeightedAggregation) {
    Loaded s = load(kAggregation);
    lua_State* L = s.engine->state();
    auto shape = s.engine->make_record_shape({"time", "speed"});
    ASSERT_TRUE(shape.has_value());
    push_member(s, "init");
    ASSERT_TRUE(s.engine->call(0, 1).has_value());
    // luaL_ref takes the state table off the stack and keeps it in the registry, so the same table
    // can be pushed for each later call. It stays alive until luaL_unref at the end.
    int state = luaL_ref(L, LUA_REGISTRYINDEX);
    // The steps are 0, 1, 2 and 1, so the first speed has no weight. The uneven step separates the
    // weighted mean, 32.5, from the plain mean of 27.5.
    const double times[] = {0, 1, 3, 4};
    const double speeds[] = {10, 20, 30, 50};
    for (int i = 0; i < 4; ++i) {
        push_member(s, "on_sample");
        lua_rawgeti(L, LUA_REGISTRYINDEX, state);
        // Two calls are stacked here. The first uses up build and its two values and leaves one
        // record above on_sample and the state; the second then finds its function and two
        // arguments in place.
        shape->build.push();
        lua_pushnumber(L, times[i]);
        lua_pushnumber(L, speeds[i]);
        ASSERT_TRUE(s.engine->call(2, 1).has_value());
        ASSERT_TRUE(s.engine->call(2, 0).has_value());
    }
    push_member(s, "result");
    lua_rawgeti(L, LUA_REGISTRYINDEX, state);
    ASSERT_TRUE(s.engine->call(1, 1).has_value());
    // (20*1 + 30*2 + 50*1) / 4
    EXPECT_DOUBLE_EQ(lua_tonumber(L, -1), 32.5);
    lua_pop(L, 1);
    push_member(s, "peak");
    lua_rawgeti(L, LUA_REGISTRYINDEX, state);
    ASSERT_TRUE(s.engine->call(1, 1).has_value());
    EXPECT_DOUBLE_EQ(lua_tonumber(L, -1), 50);
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, state);
}

TEST(ScriptCorpus, CallbackErrorsNameTheScriptLine) {
    Loaded s = load(R"luau(
return {
    kind = "math",
    on_sample = function(sample)
        local ratio = sample.speed / sample.rpm
        return ratio * sample.missing.value
    end,
}
)luau");
    lua_State* L = s.engine->state();
    auto shape = s.engine->make_record_shape({"speed", "rpm"});
    ASSERT_TRUE(shape.has_value());
    shape->call.push();
    push_member(s, "on_sample");
    lua_pushnumber(L, 10);
    lua_pushnumber(L, 2);
    auto failed = s.engine->call(3, 1);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, ScriptErrorKind::Runtime);
    EXPECT_EQ(failed.error().line, 6u);
    EXPECT_NE(failed.error().message.find("attempt to index field 'missing'"), std::string::npos);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
