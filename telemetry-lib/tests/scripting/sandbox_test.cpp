// What a script must not reach or do, and how budgets and cancellation stop it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "snippet_runner.hpp"
#include "telemetry-lib/scripting/cancel_flag.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::run_snippet;

// The first value is the memory budget, 64 MiB, and the second the time budget. At 50 ms a loop
// that does not end by itself is cut off quickly, so a whole table of them stays cheap to run.
constexpr ScriptLimits kShortLimits{64ull * 1024 * 1024, std::chrono::milliseconds(50)};

// One script and the exact text run_snippet should give back for it. Returned values come back
// joined by ", ", so "return jit, ffi" gives "nil, nil"; a failing script gives its error text
// instead.
struct Case {
    const char* source;
    const char* expected;
};

// The rows fix three rules. Names that must be absent read as nil, where "~= nil" applies only to
// require in the first row. Library tables and the string metatable refuse changes, whether by
// plain assignment, rawset or setmetatable. The script's own globals stay writable: rawset on _G
// works and require can be replaced by 5, yet after "math = nil" the name still finds the library,
// so a script can shadow a library but not remove it.
TEST(ScriptSandbox, EscapeRoutesAreClosed) {
    const std::vector<Case> cases = {
        {"return getfenv, setfenv, load, loadfile, dofile, module, require ~= nil",
         "nil, nil, nil, nil, nil, nil, true"},
        {"return jit, ffi, package, io, bit", "nil, nil, nil, nil, nil"},
        {"return string.dump, debug.getinfo, debug.setmetatable, os.execute", "nil, nil, nil, nil"},
        {"return loadstring(string.char(27) .. 'LJ\\2')",
         "nil, loadstring accepts source text only"},
        {"return loadstring('return jit')()", "nil"},
        {"local mt = getmetatable('') return mt.__index == string, pcall(function() mt.__index = "
         "{} end)",
         "true, false, [string \"snippet\"]:1: attempt to modify a readonly table"},
        {"return pcall(rawset, math, 'floor', print)", "false, attempt to modify a readonly table"},
        {"local ok = pcall(rawset, _G, 'x', 1) return ok, x", "true, 1"},
        {"return pcall(rawset, getmetatable(_G), 'x', 1)",
         "false, bad argument #1 to '?' (table expected, got boolean)"},
        {"local ok, e = pcall(function() string.upper = nil end) return ok, e, string.upper('a')",
         "false, [string \"snippet\"]:1: attempt to modify a readonly table, A"},
        {"return pcall(function() table.insert = nil end)",
         "false, [string \"snippet\"]:1: attempt to modify a readonly table"},
        {"return pcall(setmetatable, math, {})", "false, attempt to modify a readonly table"},
        {"return pcall(collectgarbage, 'collect')",
         "false, collectgarbage called with invalid option"},
        {"return pcall(collectgarbage)", "false, collectgarbage called with invalid option"},
        {"return pcall(collectgarbage, 'stop')",
         "false, collectgarbage called with invalid option"},
        {"require = 5 return require", "5"},
        {"math = nil return typeof(math), typeof(math.floor)", "table, function"},
        {"return (function() local getfenv = getfenv return getfenv end)()", "nil"},
        {"return __k_h, __k_enter", "nil, nil"},
        {"return debug.info(1, 'f') ~= nil, debug.getupvalue", "true, nil"},
    };
    for (const auto& c : cases) {
        std::string result = run_snippet(c.source);
        std::string expected = c.expected;
        // Addresses vary: compare up to them.
        auto address = expected.find("table: ");
        if (address != std::string::npos) {
            EXPECT_EQ(result.substr(0, address + 7), expected.substr(0, address + 7)) << c.source;
            EXPECT_EQ(result.substr(result.size() - (expected.size() - address - 7)),
                      expected.substr(address + 7))
                << c.source;
        } else {
            EXPECT_EQ(result, expected) << c.source;
        }
    }
}

// A native value's metatable is hidden from scripts, so its finalizer cannot be called on a
// value the script still holds: the attempt is a plain error and the value stays whole.
TEST(ScriptSandbox, ANativeValuesFinalizerIsOutOfReach) {
    // getmetatable answers false here, so reading __gc from it is an attempt to index a boolean,
    // and pcall turns that into the expected text. The code after the attempt then uses the value:
    // the series still has length 2 and second element 2, and the integral still accepts pushes
    // and returns a table.
    const std::vector<Case> cases = {
        {"local s = series({1, 2}) "
         "local ok, e = pcall(function() return getmetatable(s).__gc(s) end) "
         "return getmetatable(s), ok, e, #s, s[2]",
         "false, false, [string \"snippet\"]:1: attempt to index a boolean value, 2, 2"},
        {"local h = calculus.integral() "
         "local ok, e = pcall(function() return getmetatable(h).__gc(h) end) "
         "h:push({time = 0, dt = 1}, 3) "
         "return getmetatable(h), ok, e, typeof(h:push({time = 1, dt = 1}, 3))",
         "false, false, [string \"snippet\"]:1: attempt to index a boolean value, table"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_snippet(c.source), c.expected) << c.source;
}

// A stop has to pass through whatever the script puts in its way: pcall, a coroutine, or an xpcall
// handler that loops as well. If pcall could catch it, the row that raises "caught: " would report
// a runtime error, and the rows ending in "return 1" would succeed. The pattern rows spend their
// time backtracking inside one library call, so checking the clock only between script
// instructions would not stop them in time.
TEST(ScriptSandbox, RunawayLoopsStopAtTheTimeLimitEvenInsidePcall) {
    const std::vector<const char*> loops = {
        "while true do end",
        "local i = 0 repeat i += 1 until false",
        "for i = 1, math.huge do end",
        "local function f() return f() end f()",
        "local function f(n) if n > 0 then return f(n - 1) + 1 end return 0 end "
        "while true do f(10) end",
        "pcall(function() while true do end end) return 1",
        "local ok, e = pcall(function() while true do end end) error('caught: ' .. tostring(e))",
        "for i = 1, 100 do pcall(function() while true do end end) end",
        "local co = coroutine.wrap(function() while true do end end) pcall(co)",
        "local s = string.rep('a', 40) pcall(string.match, s, string.rep('a*', 30) .. 'b')",
        "while true do pcall(error, 'x') end",
        "for k, v in function() return 1 end do end",
        "xpcall(function() while true do end end, function(e) while true do end end) return 1",
        "table.sort({3, 2, 1}, function(a, b) while true do end end)",
        "string.gsub(string.rep('a', 100), 'a', function() while true do end end)",
        "local s = string.rep('a', 5000) for i = 1, 1e9 do s:find('a*a*a*a*b') end",
    };
    for (const char* loop : loops) {
        // The whole text is compared. A stop turned into an ordinary script error would carry the
        // "runtime error" prefix and fail here.
        EXPECT_EQ(run_snippet(loop, kShortLimits), "script exceeded the time limit") << loop;
    }
}

TEST(ScriptSandbox, RunawayRecursionIsAnErrorNotACrash) {
    EXPECT_EQ(run_snippet("local function f(n) return 1 + f(n + 1) end return f(1)").substr(0, 23),
              "runtime error (line 1):");
    // The 14 characters include the space after "error", so a message starting "runtime error:"
    // would not match. A chain of __index calls has to fail with more detail after the space,
    // unlike the native stack overflow tested below.
    EXPECT_EQ(run_snippet("local t = setmetatable({}, {__index = function(t, k) return t[k] end}) "
                          "return t.x")
                  .substr(0, 14),
              "runtime error ");
    // Each level calls the next through pcall, so the overflow is caught near the bottom and the
    // outer levels return normally. The count kept in depth shows that more than 100 levels were
    // entered before that happened.
    EXPECT_EQ(
        run_snippet("local depth = 0 local function f() depth += 1 local ok = pcall(f) return ok "
                    "end f() return depth > 100"),
        "true");
}

TEST(ScriptSandbox, RecursionThroughLibraryCallbacksStopsBeforeTheNativeStackRunsOut) {
    // Every row recurses through a library function that calls back into the script, such as gsub,
    // sort, tostring or a coroutine resume, so nesting can use native stack as well as script
    // stack. In the row using coroutine.resume, error(e, 0) passes the inner message up through
    // the levels without adding a position, which keeps the final text exact.
    const std::vector<const char*> recursions = {
        "local function f() return (string.gsub('a', 'a', f)) end f()",
        "local t t = setmetatable({}, {__index = function() return (string.gsub('a', 'a', t)) "
        "end}) string.gsub('a', 'a', t)",
        "local function f() coroutine.wrap(f)() end f()",
        "local function f() local ok, e = coroutine.resume(coroutine.create(f)) "
        "if not ok then error(e, 0) end end f()",
        "local function f() table.sort({2, 1}, function(a, b) f() return a < b end) end f()",
        "local mt = {} mt.__lt = function(a, b) table.sort({setmetatable({}, mt), "
        "setmetatable({}, mt)}) return false end "
        "table.sort({setmetatable({}, mt), setmetatable({}, mt)})",
        "local mt = {} mt.__tostring = function() return tostring(setmetatable({}, mt)) end "
        "tostring(setmetatable({}, mt))",
        "local mt = {} mt.__tostring = function() return string.format('%*', "
        "setmetatable({}, mt)) end print(setmetatable({}, mt))",
    };
    for (const char* recursion : recursions) {
        EXPECT_EQ(run_snippet(recursion), "runtime error: C stack overflow") << recursion;
    }
    // Errors that leave a callback early give their nesting back, and nesting
    // below the limit runs.
    EXPECT_EQ(run_snippet("for i = 1, 500 do pcall(table.sort, {2, 1}, function() error('x') end) "
                          "pcall(string.gsub, 'a', 'a', function() error('y') end) end "
                          "local function f(d) if d > 0 then string.gsub('a', 'a', function() "
                          "f(d - 1) end) end end f(150) return 'ok'"),
              "ok");
}

TEST(ScriptSandbox, FinalizersCannotHoldTheEngineAtClose) {
    // The finalizer loops forever and the time budget is an hour, so waiting for the time limit
    // would hang the test. Getting "1" back promptly means that closing the engine does not wait
    // for that loop.
    EXPECT_EQ(
        run_snippet("local p = newproxy(true) getmetatable(p).__gc = function() while true do end "
                    "end return 1",
                    {64ull << 20, std::chrono::hours(1)}),
        "1");
}

TEST(ScriptSandbox, ForgedInterruptTextsStayRuntimeErrors) {
    // Level 0 makes error add no position, so the script raises precisely the engine's own
    // wording. The prefix in the result shows that a real stop is told apart by something other
    // than its text.
    EXPECT_EQ(run_snippet("error('script exceeded the time limit', 0)"),
              "runtime error: script exceeded the time limit");
    EXPECT_EQ(run_snippet("error('script validation cancelled', 0)"),
              "runtime error: script validation cancelled");
    // A message that already starts with the prefix does not get a second one. In the next check
    // the same words stand in the middle, so the prefix is added in front.
    EXPECT_EQ(run_snippet("error('runtime error: inner', 0)"), "runtime error: inner");
    EXPECT_EQ(run_snippet("error('x runtime error: y', 0)"), "runtime error: x runtime error: y");
}

TEST(ScriptSandbox, MemoryLimitStopsRunawayAllocation) {
    EXPECT_EQ(run_snippet("local t = {} for i = 1, 1e9 do t[i] = i end"),
              "script exceeded the memory limit");
    // Here a single request for 2^30 bytes, 1 GiB, has to be refused, where the loop above reaches
    // the limit through many small steps.
    EXPECT_EQ(run_snippet("local s = string.rep('x', 2^30)"), "script exceeded the memory limit");
    // Catching the failure and raising it again must not turn it into a runtime error: e still
    // comes out as the memory limit.
    EXPECT_EQ(run_snippet("local ok, e = pcall(function() local t = {} for i = 1, 1e9 do t[i] = "
                          "{} end end) error(e, 0)"),
              "script exceeded the memory limit");
    // A limit below what the libraries already hold refuses the first chunk.
    EXPECT_EQ(run_snippet("return 1", {0, std::chrono::seconds(2)}),
              "script exceeded the memory limit");
    // A script that catches the refusal and carries on is fine.
    EXPECT_EQ(run_snippet("local ok = pcall(string.rep, 'x', 2^30) return ok"), "false");
    // A buffer of 2^29 bytes, 512 MiB, has to fail as an error that pcall can catch, so the script
    // goes on and returns false.
    EXPECT_EQ(run_snippet("local b = pcall(buffer.create, 2^29) return b"), "false");
}

TEST(ScriptSandbox, EngineRunsAgainAfterAMemoryLimitError) {
    constexpr std::uint64_t kLimit = 16ull << 20;
    // The bombs fill memory with different kinds of object: plain tables, coroutines, and tables
    // mixed with strings. The last one catches its first failure and keeps appending to the table
    // that already holds everything, so the limit has to hold a second time.
    const std::vector<const char*> bombs = {
        "local t = {} for i = 1, 1e9 do t[i] = {} end",
        "local t = {} for i = 1, 1e9 do t[i] = coroutine.create(print) end",
        "local t = {} for i = 1, 1e9 do t[i] = {{}, {}, 'x' .. i} end",
        "local t = {} pcall(function() for i = 1, 1e9 do t[i] = {} end end) "
        "for i = 1, 1e9 do t[#t + 1] = {} end",
    };
    for (const char* bomb : bombs) {
        // The 20 second time budget leaves room for the 16 MiB memory limit to be reached first. A
        // new engine per bomb keeps one row's leftovers out of the next.
        auto engine = create_engine({kLimit, std::chrono::seconds(20)}, {});
        ASSERT_TRUE(engine.has_value());
        auto bombed = (*engine)->run_declaration_chunk(bomb, "bomb");
        ASSERT_FALSE(bombed.has_value()) << bomb;
        EXPECT_EQ(bombed.error(), ScriptError::memory_limit()) << bomb;
        // The test does not ask for a collection, so the engine must have released the bomb's
        // objects by itself: usage has to be below 8 MiB, half the limit. The next check then runs
        // a chunk on that same engine.
        EXPECT_LT((*engine)->memory_in_use(), kLimit / 2) << bomb;
        EXPECT_TRUE((*engine)->run_declaration_chunk("return {x = {1, 2, 3}}", "after").has_value())
            << bomb;
    }
}

TEST(ScriptSandbox, CancellationFlagStopsARunningScript) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // The flag is installed on the thread that runs the script, and the earlier one is kept so
    // that it can be put back at the end. The canceller thread only shares ownership of the
    // atomic.
    CancelFlag previous = swap_thread_cancel_flag(flag);
    // With 30 seconds allowed, the loop should end through the flag, set after about 20 ms, and
    // not through the time limit.
    auto engine = create_engine({64ull << 20, std::chrono::seconds(30)}, {});
    ASSERT_TRUE(engine.has_value());
    std::thread canceller([flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag->store(true);
    });
    auto result = (*engine)->run_declaration_chunk(
        "pcall(function() while true do end end) return {}", "cancel-me");
    // The join comes before the assertions because a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the process.
    canceller.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ScriptError::cancelled());

    // With the flag already set, nothing compiles or starts.
    EXPECT_EQ(compile_script("return {1}").error(), ScriptError::cancelled());
    EXPECT_EQ(create_engine(kStandardScriptLimits, {}).error(), ScriptError::cancelled());
    swap_thread_cancel_flag(previous);
    // The source refused a moment ago compiles once the earlier flag is back, so the refusal came
    // from the flag and not from the script.
    EXPECT_TRUE(compile_script("return {1}").has_value());
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
