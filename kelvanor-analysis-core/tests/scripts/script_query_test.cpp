/*
 * Runs short Luau queries against a JSON value that the script sees as "data", and compares the
 * JSON they return or the exact error text. The helper fixes the memory and time budgets, so a
 * test chooses only the source, the input and the query limits. The cases go from conversions that
 * succeed, through values that cannot cross in either direction, to the bounds on nesting, source
 * size, time and memory.
 */
#include "kelvanor-analysis-core/scripts/script_query.hpp"

#include <gtest/gtest.h>

namespace kelvanor::analysis {
namespace {

using application::Json;

// The 500 ms budget is what ends the endless loop below, and the 32 MiB cap is what ends the
// growing table. Ordinary cases run under the same two bounds.
std::expected<Json, telemetry::scripting::ScriptError> run(std::string_view source,
                                                           const Json& input = nullptr,
                                                           QueryLimits limits = {}) {
    return run_query_script(
        source, input,
        {.memory_limit_bytes = 32 * 1024 * 1024, .time_budget = std::chrono::milliseconds(500)},
        limits);
}

TEST(ScriptQuery, ScriptsReadTheirInputAndReturnJson) {
    // The text among the lap times is deliberate: numeric.mean skips it, giving (90.5 + 91.25 +
    // 89) / 3 = 90.25.
    const Json input = {{"laps", Json::array({90.5, 91.25, "dnf", 89.0})},
                        {"name", "Spa"},
                        {"empty", Json::array()}};
    struct Case {
        const char* source;
        Json expected;
    };
    // A source may be a bare expression or statements ending in a return. A mean over nothing is
    // null rather than an error, and a nil inside a list keeps its place as null.
    const Case cases[] = {
        {"numeric.mean(data.laps)", 90.25},
        {"numeric.max({1, 'x', 3})", 3},
        {"numeric.mean(data.empty)", nullptr},
        {"local n = 0\nfor _, v in data.laps do n += 1 end\nreturn n", 4},
        {"data.name .. '!'", "Spa!"},
        {"{1, 2, nil, 4}", Json::array({1, 2, nullptr, 4})},
        {"{}", Json::object()},
        {"2.0", 2},
        // Integral numbers come back as integers, empty tables as objects.
        {"data.laps", Json::array({90.5, 91.25, "dnf", 89})},
        {"{data.empty, data.empty}", Json::array({Json::object(), Json::object()})},
    };
    for (const Case& c : cases) {
        auto result = run(c.source, input);
        ASSERT_TRUE(result) << c.source << ": " << result.error().fmt();
        EXPECT_EQ(*result, c.expected) << c.source;
    }
}

TEST(ScriptQuery, RefusalsNameWhatCannotCross) {
    struct Case {
        const char* source;
        Json input;
        const char* message;
    };
    // The last case never reads its input and still fails, so the input is converted whether or
    // not the script uses it.
    const Case cases[] = {
        {"0/0", nullptr, "runtime error: Return finite numbers; use nil for missing values"},
        {"{[1] = 1, x = 2}", nullptr,
         "runtime error: Mixed array/object output is unsupported; use separate fields"},
        {"{[0] = 1}", nullptr,
         "runtime error: Output keys must be strings or positive array indices"},
        {"{[1.5] = 1}", nullptr,
         "runtime error: Output keys must be strings or positive array indices"},
        {"local t = {}\nt.self = t\nreturn t", nullptr,
         "runtime error: Cyclic output is unsupported; return a summary"},
        {"math.floor", nullptr,
         "runtime error: Functions, userdata, threads, and buffers cannot be returned"},
        {"1", 9'007'199'254'740'993ull,
         "runtime error: Integer input exceeds Luau's exact range; use the raw query for exact "
         "integers or omit this field"},
    };
    for (const Case& c : cases) {
        auto result = run(c.source, c.input);
        ASSERT_FALSE(result) << c.source;
        EXPECT_EQ(result.error().fmt(), c.message) << c.source;
    }
    // Two to the 53rd is accepted with either sign; the refused 9007199254740993 is one more, the
    // first integer a double cannot represent.
    EXPECT_TRUE(run("data", 9'007'199'254'740'992ull));
    EXPECT_TRUE(run("data", -9'007'199'254'740'992ll));
}

TEST(ScriptQuery, DepthAndSourceSizeAreBoundedAtTheirLimit) {
    // The depth counts the arrays around the number: nested(2) is [[1]].
    auto nested = [](int depth) {
        Json value = 1;
        for (int i = 0; i < depth; ++i) {
            value = Json::array({value});
        }
        return value;
    };
    EXPECT_TRUE(run("data", nested(32)));
    auto deep = run("data", nested(33));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().fmt(),
              "runtime error: Query data limit exceeded; return a smaller summary or range");
    // The loop wraps the number in 33 tables, one level past the depth accepted for input, so the
    // output is bounded as well.
    auto deep_output = run("local t = 1\nfor i = 1, 33 do t = {t} end\nreturn t");
    ASSERT_FALSE(deep_output);
    QueryLimits small;
    // The limit is inclusive: eight characters pass and nine are refused.
    small.max_source_bytes = 8;
    EXPECT_TRUE(run("12345678", nullptr, small));
    auto long_source = run("123456789", nullptr, small);
    ASSERT_FALSE(long_source);
    EXPECT_EQ(long_source.error().fmt(), "script exceeded the source size limit");
}

TEST(ScriptQuery, EndlessLoopsMemoryBombsAndWritesToTheInputAreStopped) {
    struct Case {
        const char* source;
        const char* message;
    };
    // Appending #t makes each string distinct, so Luau's string interning cannot share them. At
    // over 4096 bytes apiece, fewer than 8192 of them fill the 32 MiB.
    const Case cases[] = {
        {"while true do end", "script exceeded the time limit"},
        {"local t = {}\nwhile true do t[#t + 1] = string.rep('x', 4096) .. #t end",
         "script exceeded the memory limit"},
    };
    for (const Case& c : cases) {
        auto result = run(c.source, Json::object());
        ASSERT_FALSE(result) << c.source;
        EXPECT_EQ(result.error().fmt(), c.message) << c.source;
    }
    auto write = run("data.x = 1\nreturn 1", Json{{"x", 0}});
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().line, 1u);
    auto removed = run("print('hi')");
    ASSERT_FALSE(removed);
}

}  // namespace
}  // namespace kelvanor::analysis
