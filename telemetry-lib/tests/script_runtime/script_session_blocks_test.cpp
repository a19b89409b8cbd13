/*
 * Checks that pushing a whole block of samples through a script session gives the same emissions,
 * error and accepted row count as pushing the samples singly. one_by_one and as_block each open a
 * fresh session on the same Luau source, feed it the same rows and return a Pushed, so a test
 * compares the two runs with one equality. The main test runs its scripts over the rows of
 * stream(), which mix laps, absent values and an infinity. Further tests cover the output limit,
 * odd channel names and a session that goes on after a refused timestamp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// What a session did with a run of samples: its emissions and the error
// that stopped it, if any.
struct Pushed {
    // Kept in emission order, because the comparison goes element by element and must notice rows
    // whose outputs changed places.
    std::vector<EmittedValue> values;
    std::size_t events = 0;
    // Empty when the run reached its end, otherwise the formatted text of the failure that stopped
    // it.
    std::string error;
    // Rows accepted before the run ended, without the one that failed: if the row at index 26 is
    // the first to fail, this is 26.
    std::size_t rows = 0;
    // Covers all four members, so runs with equal emissions still differ if the error text or the
    // row count does.
    friend bool operator==(const Pushed&, const Pushed&) = default;
};

// Returns null after recording a failure when the script is refused. ASSERT macros cannot be used
// here, since they need a function returning void.
std::unique_ptr<ScriptSession> open_session(const std::string& source,
                                            std::uint64_t output_budget = kUnlimitedOutputBudget) {
    auto session = ScriptSession::open(source, {}, {}, "blocks", kStandardScriptLimits);
    EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().fmt());
    if (!session)
        return nullptr;
    (*session)->limit_native_output(output_budget);
    return std::move(*session);
}

// Pushes each sample and takes its outputs, as an owner does after every push.
Pushed one_by_one(const std::string& source, const std::vector<ScriptSample>& samples,
                  std::uint64_t output_budget = kUnlimitedOutputBudget) {
    Pushed out;
    auto session = open_session(source, output_budget);
    // Adds the outputs of the latest push to the totals, so that the run's result has the same
    // shape as one take after a whole block.
    auto take = [&] {
        ScriptOutputs taken = session->take_outputs();
        out.values.insert(out.values.end(), taken.values.begin(), taken.values.end());
        out.events += taken.events.size();
    };
    for (const auto& sample : samples) {
        auto pushed = session->push_sample(sample);
        // Taken before the result is checked, so anything a failing row left behind would show up
        // in the comparison.
        take();
        if (!pushed) {
            out.error = pushed.error().fmt();
            break;
        }
        ++out.rows;
    }
    return out;
}

// Sends all samples in a single push_samples call and takes the outputs once at the end. The
// samples must not be empty, because the first one supplies the channel names.
Pushed as_block(const std::string& source, const std::vector<ScriptSample>& samples,
                std::uint64_t output_budget = kUnlimitedOutputBudget) {
    Pushed out;
    auto session = open_session(source, output_budget);
    SampleBlock block;
    // Names come from the first row alone, so every row is expected to carry the same channels as
    // that one.
    for (const auto& [name, value] : samples.front().channels)
        block.channel_names.push_back(name);
    for (const auto& sample : samples)
        block.append(sample);
    // The row count is passed by pointer because it is needed on failure too, when the result
    // holds only the error.
    if (auto pushed = session->push_samples(block, &out.rows); !pushed)
        out.error = pushed.error().fmt();
    ScriptOutputs outputs = session->take_outputs();
    out.values = std::move(outputs.values);
    out.events = outputs.events.size();
    return out;
}

// Sixty rows over three laps with absent and non-finite values here and there.
std::vector<ScriptSample> stream() {
    std::vector<ScriptSample> samples;
    for (int i = 0; i < 60; ++i) {
        ScriptSample s;
        s.time = 0.1 * i;
        // Rows 0 to 4 have no lap. Integer division then gives lap 1 for rows 5 to 24, lap 2 for
        // rows 25 to 44 and lap 3 for rows 45 to 59. The on_lap of kEveryField packs both laps
        // into one number, so the change at row 25 emits 1 * 100 + 2 = 102.
        if (i >= 5)
            s.lap = static_cast<std::uint32_t>(1 + (i - 5) / 20);
        if (s.lap) {
            // Laps start at 0.5, 2.5 and 4.5, the times of rows 5, 25 and 45, so lap_time starts
            // again from about zero at each change.
            s.lap_start_time = 0.5 + 2.0 * (*s.lap - 1);
            s.lap_time = s.time - *s.lap_start_time;
            s.lap_boundary_verified = *s.lap > 1;
        }
        // The moduli 7, 11, 9 and 5 used for absent values share no factor, so the absences drift
        // against each other and rows occur with different sets of missing fields. Row 11, for
        // example, lacks both unix_time and rpm, while row 3 lacks only distance_traveled.
        if (i % 7 != 3)
            s.distance_traveled = 3.0 * i;
        s.track_distance = i % 11 == 4 ? std::nullopt : std::optional(1.5 * i);
        s.track_length = 2000.0;
        if (i % 9 != 2)
            s.unix_time = 1.7e9 + s.time;
        double oil = i == 13 ? std::numeric_limits<double>::infinity() : 90.0 + i;
        // An absent rpm is still listed with an empty value, which keeps the channel names and
        // their order the same in every row.
        s.channels = {{"oil", oil}, {"rpm", i % 5 == 1 ? std::nullopt : std::optional(4000.0 + i)}};
        samples.push_back(s);
    }
    return samples;
}

// Emits every field it sees, keeps the previous record and compares it.
constexpr const char* kEveryField = R"luau(
local function put(emit, t, v) emit({ timestamp = t, value = v }) end
return { name = "fields", kind = "math",
    on_lap = function(state, lap, emit)
        put(emit, lap.time, (lap.previous or -1) * 100 + (lap.lap or -1))
    end,
    on_sample = function(state, s, emit)
        local t = s.time
        put(emit, t, s.dt); put(emit, t, s.unix_time); put(emit, t, s.lap)
        put(emit, t, s.lap_time); put(emit, t, s.lap_start_time)
        put(emit, t, s.lap_boundary_verified and 1 or 0)
        put(emit, t, s.distance_traveled); put(emit, t, s.track_distance)
        put(emit, t, s.track_length); put(emit, t, s.channels.oil); put(emit, t, s.channels.rpm)
        put(emit, t, s.predefined.speed)
        if state.previous then put(emit, t, state.previous.time) end
        state.previous = s
    end }
)luau";

TEST(ScriptSessionBlocks, ABlockDoesWhatPushingEachSampleDoes) {
    struct Case {
        const char* name;
        // Whether the single-push run must end in an error. It is checked apart from the
        // comparison, because two runs that both failed, or both passed, by mistake would still be
        // equal.
        bool fails;
        std::string source;
        // Passed to both runs. Only the case that spends its budget sets it.
        std::uint64_t output_budget = kUnlimitedOutputBudget;
    };
    // Thresholds sit between row times, so rounding of 0.1 * i cannot move them: "s.time > 2.55"
    // first holds at row 26, whose two emissions are dropped while those of rows 0 to 25 stay. The
    // swapped callback is set to 5 during row 11 and so fails at row 12. The flood case asks for
    // 65537 values at row 30, one more than a row may leave. The spent budget pays for 101 values
    // at two a row, so it runs out within a row, and taking outputs between single pushes does not
    // refill it.
    const std::vector<Case> cases = {
        {"every field, laps and kept records", false, kEveryField},
        {"a callback failing mid-block drops only its own emissions", true, R"luau(
return { name = "fails", kind = "math", on_sample = function(state, s, emit)
    emit({ timestamp = s.time, value = 1 })
    if s.time > 2.55 then emit({ timestamp = s.time, value = 2 }) error("boom") end
end }
)luau"},
        {"an emission after the newest input is refused at its row", true, R"luau(
return { name = "late", kind = "math", on_sample = function(state, s, emit)
    emit({ timestamp = s.time < 3 and s.time or s.time + 1, value = 1 })
end }
)luau"},
        {"a callback replaced by a number mid-block", true, R"luau(
local decl
decl = { name = "swap", kind = "math", on_sample = function(state, s, emit)
    emit({ timestamp = s.time, value = s.time })
    if s.time > 1.05 then decl.on_sample = 5 end
end }
return decl
)luau"},
        {"records hide how they hold their values", true, R"luau(
return { name = "hidden", kind = "math", on_sample = function(state, s, emit)
    local kept = 0
    for _ in s do kept += 1 end
    local writes = pcall(function() s[1] = 5 end) or pcall(function() s.channels[1] = 5 end)
    emit({ timestamp = s.time, value = kept })
    if not (s[1] == nil and s.channels[1] == nil and #s == 0 and not writes) then
        error("storage leaked")
    end
    if s.time > 0.35 then error("seen " .. tostring(rawget(s, 1))) end
end }
)luau"},
        {"records read through the library as plain frozen tables", false, R"luau(
return { name = "library", kind = "math", on_sample = function(state, s, emit)
    local t = s.time
    local fields, channels = 0, 0
    for k, v in pairs(s) do fields += 1 end
    for k, v in next, s.channels do channels += v end
    local copy = table.clone(s)
    emit({ timestamp = t, value = fields * 1000 + (copy.lap or 0) + (copy.distance_traveled or 0) })
    emit({ timestamp = t, value = channels + (rawget(s.channels, "oil") or 0) })
    emit({ timestamp = t, value = (table.isfrozen(s) and 1 or 0) + (table.isfrozen(s.channels) and 2 or 0)
        + (getmetatable(s) == nil and 4 or 0) + (s.channels == s.channels and 8 or 0)
        + (pcall(setmetatable, s, {}) and 16 or 0) + (pcall(rawset, s.channels, "oil", 1) and 32 or 0)
        + (pcall(table.freeze, s) and 64 or 0) + (copy.channels == s.channels and 128 or 0) })
    emit({ timestamp = t, value = (rawget(s, "dt") or -1) + (s.predefined == state.p and 0 or 1) })
    state.p = s.predefined
end }
)luau"},
        {"channel records kept from earlier rows", false, R"luau(
return { name = "kept", kind = "math", on_sample = function(state, s, emit)
    local channels = s.channels
    if state.kept then
        emit({ timestamp = s.time, value = (state.kept.oil or -1) + (state.kept == channels and 1000 or 0) })
    end
    emit({ timestamp = s.time, value = (channels == s.channels and 1 or 0) + (s.channels.rpm or -1) })
    state.kept = channels
end }
)luau"},
        {"emissions that only the host may judge, each refused or taken as alone", true, R"luau(
local seen = {}
local function try(emit, output)
    local ok, message = pcall(emit, output)
    if not ok then table.insert(seen, message) end
end
return { name = "judged", kind = "math", on_sample = function(state, s, emit)
    local t = s.time
    try(emit, table.freeze({ timestamp = t, value = 1 }))
    try(emit, setmetatable({ timestamp = t }, { __index = { value = 5 } }))
    try(emit, { timestamp = t, value = math.huge })
    try(emit, { timestamp = t, value = 0 / 0 })
    try(emit, { timestamp = t, value = "7" })
    try(emit, { timestamp = 0 / 0, value = 1 })
    try(emit, { timestamp = -math.huge, value = 1 })
    try(emit, { timestamp = t + 1e-9, value = 1 })
    try(emit, 5)
    emit({ timestamp = t - 0.05 })
    if t > 4 then error(table.concat(seen, "|")) end
end }
)luau"},
        {"more emissions in a block than the script side holds at once", false, R"luau(
return { name = "many", kind = "math", on_sample = function(state, s, emit)
    for i = 1, 300 do emit({ timestamp = s.time - i * 1e-4, value = i }) end
end }
)luau"},
        {"the output limit reached by one row of a block", true, R"luau(
return { name = "flood", kind = "math", on_sample = function(state, s, emit)
    local count = if s.time > 2.95 then 65537 else 1200
    for i = 1, count do emit({ timestamp = s.time, value = i }) end
end }
)luau"},
        {"the output budget spent inside a block", true,
         R"luau(
return { name = "spent", kind = "math", on_sample = function(state, s, emit)
    emit({ timestamp = s.time, value = 1 })
    emit({ timestamp = s.time, value = 2 })
end }
)luau",
         kEmittedValueCost * 101},
        {"on_lap replaced, then a declaration given a metatable", false, R"luau(
local decl
decl = { name = "meta", kind = "math",
    on_lap = function(state, lap, emit)
        emit({ timestamp = lap.time, value = -1 })
        if lap.lap == 2 then decl.on_lap = nil; setmetatable(decl, {}) end
    end,
    on_sample = function(state, s, emit) emit({ timestamp = s.time, value = s.time }) end }
return decl
)luau"},
    };
    std::vector<ScriptSample> samples = stream();
    for (const Case& c : cases) {
        // The single-push run is the reference; the block run has to match it, whatever the script
        // does.
        Pushed expected = one_by_one(c.source, samples, c.output_budget);
        Pushed got = as_block(c.source, samples, c.output_budget);
        EXPECT_EQ(got, expected) << c.name << ": " << got.error << " / " << expected.error;
        // Guards against two empty results passing as equal. The failing scripts also emit in
        // accepted rows before they stop.
        EXPECT_FALSE(expected.values.empty()) << c.name;
        EXPECT_EQ(!expected.error.empty(), c.fails) << c.name << ": " << expected.error;
        // The script that probes its records is meant to end with its "seen" error. A "storage
        // leaked" error could come from both runs alike, and neither the equality nor the fails
        // flag would notice it.
        EXPECT_EQ(expected.error.find("leaked"), std::string::npos) << c.name;
    }
    // Shows that the reference run really goes through the whole stream and does not stop early.
    EXPECT_EQ(one_by_one(kEveryField, samples).rows, 60u);
}

// The owner takes the outputs after a block, so the output limit counts
// what each row leaves, not what the block's rows leave together.
TEST(ScriptSessionBlocks, TheOutputLimitCountsWhatOneRowLeaves) {
    struct Case {
        const char* name;
        std::string source;
        std::size_t values;
        std::size_t events;
    };
    // Both cases go past 65536 over the block but not within a row: 65 events times 2000 rows is
    // 130000. In the second, the row at time 1000 tries 65537 values and catches the last refusal,
    // so it leaves 65536 beside one value from each of the other 1999 rows. A limit counted over
    // the block would already have used 1000 of its places before that row.
    const std::vector<Case> cases = {
        {"65 events a row", R"luau(
return { name = "many", kind = "events", on_sample = function(state, s, emit)
    for i = 1, 65 do emit({ timestamp = s.time, type = "mark" }) end
end }
)luau",
         0, 130000},
        {"one row's refusal caught, after rows that emitted", R"luau(
return { name = "caught", kind = "math", on_sample = function(state, s, emit)
    if s.time ~= 1000 then emit({ timestamp = s.time, value = 1 }) return end
    local accepted = 0
    for i = 1, 65537 do
        if pcall(emit, { timestamp = s.time, value = i }) then accepted += 1 end
    end
    if accepted ~= 65536 then error("accepted " .. accepted) end
end }
)luau",
         1999 + 65536, 0},
    };
    std::vector<ScriptSample> samples(2000);
    // The time equals the row index, and whole numbers of this size are exact in a double, so the
    // script's test against 1000 matches exactly one row.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].time = static_cast<double>(i);
    for (const Case& c : cases) {
        Pushed got = as_block(c.source, samples);
        EXPECT_EQ(got.error, "") << c.name;
        EXPECT_EQ(got.rows, samples.size()) << c.name;
        EXPECT_EQ(got.values.size(), c.values) << c.name;
        EXPECT_EQ(got.events, c.events) << c.name;
        // The checks above fix the absolute numbers; this one ties them to the behaviour of single
        // pushes.
        EXPECT_EQ(got, one_by_one(c.source, samples)) << c.name;
    }
}

// The names hold a quote, closing brackets, a backslash and a newline, which would break a Luau
// string if pasted into source unescaped, and the keyword "if", which cannot follow a dot. The
// script therefore reads them by index.
TEST(ScriptSessionBlocks, ChannelsOfAnyNameReachTheScript) {
    std::vector<ScriptSample> samples;
    for (int i = 0; i < 40; ++i) {
        ScriptSample s;
        s.time = 0.5 * i;
        s.channels = {{"a\"b]]", 1.0 * i}, {"c\\d\nend", 2.0 * i}, {"if", 3.0 * i}};
        samples.push_back(s);
    }
    const std::string source = R"luau(
return { name = "names", kind = "math", on_sample = function(state, s, emit)
    local c = s.channels
    emit({ timestamp = s.time, value = c['a"b]]'] + c["c\\d\nend"] + c["if"] + (c.missing or 0) })
end }
)luau";
    Pushed expected = one_by_one(source, samples);
    EXPECT_EQ(expected.error, "");
    EXPECT_EQ(as_block(source, samples), expected);
    // Stops the test here on a wrong size, because the next line indexes the vector.
    ASSERT_EQ(expected.values.size(), 40u);
    // Row 3 holds 3, 6 and 9 in its three channels and the missing one counts as 0, which makes
    // 18.
    EXPECT_EQ(expected.values[3].value, 18.0);
}

TEST(ScriptSessionBlocks, ARefusedTimeStopsTheBlockAndKeepsTheSessionOpen) {
    std::vector<ScriptSample> samples = stream();
    // Row 20 repeats the time of row 19. Times must strictly increase, so an equal one is refused
    // just like an earlier one.
    samples[20].time = samples[19].time;
    auto session = open_session(kEveryField);
    SampleBlock block;
    block.channel_names = {"oil", "rpm"};
    for (const auto& sample : samples)
        block.append(sample);
    std::size_t rows = 0;
    auto pushed = session->push_samples(block, &rows);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().fmt(),
              "invalid script: sample timestamps must be finite and strictly increasing");
    // Rows 0 to 19 went in before the refusal and remain accepted.
    EXPECT_EQ(rows, 20u);
    EXPECT_FALSE(session->push_sample(samples[19])) << "the last accepted row is the 20th";
    // Time 2.1 is later than the last accepted 1.9, so the session goes on. A refused timestamp
    // does not close it, and single pushes may follow a block on the same session.
    EXPECT_TRUE(session->push_sample(samples[21]));
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
