/*
 * Exercises the script engine from the host side, from error values and their display text through
 * compile caching to calls, read-only data, row blocks and time limits. The engine tests share one
 * pattern: a chunk or function goes on the Lua stack, its arguments follow, `call` replaces them
 * with a fixed number of results, and these are read at negative indices and popped. The pops have
 * to match, because later steps of a test find their values relative to the top. Failures are
 * mostly compared as complete `fmt()` text, so a change of wording anywhere in the error path
 * shows up here.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "snippet_runner.hpp"
#include "telemetry-lib/scripting/error_conversion.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Moves the engine out of the result, so the caller is its sole owner and everything on its stack
// ends with the test. Tests that need a short deadline call `create_engine` themselves.
std::unique_ptr<ScriptEngine> make_engine() {
    auto engine = create_engine(kStandardScriptLimits, {});
    EXPECT_TRUE(engine.has_value());
    return std::move(*engine);
}

TEST(ScriptErrorText, DisplayForms) {
    EXPECT_EQ(ScriptError::compile(7, ":7: x").fmt(), "compile error (line 7): :7: x");
    EXPECT_EQ(ScriptError::runtime(std::nullopt, "boom").fmt(), "runtime error: boom");
    EXPECT_EQ(ScriptError::runtime(12, "m").fmt(), "runtime error (line 12): m");
    EXPECT_EQ(ScriptError::invalid_script("bad").fmt(), "invalid script: bad");
    // No factory is used for this kind, so the order of the fields matters: the 3 is the expected
    // count and the 2 is what the script returned, the reverse of their order in the text.
    EXPECT_EQ((ScriptError{ScriptErrorKind::SampleCount, std::nullopt, {}, 3, 2, {}}).fmt(),
              "script returned 2 samples, expected 3");
    EXPECT_EQ(ScriptError::memory_limit().fmt(), "script exceeded the memory limit");
    EXPECT_EQ(ScriptError::time_limit().fmt(), "script exceeded the time limit");
    EXPECT_EQ(ScriptError::cancelled().fmt(), "script validation cancelled");
}

TEST(ErrorLine, ReadsTheLineAfterTheChunkPrefix) {
    struct Case {
        const char* message;
        std::optional<std::uint32_t> line;
    };
    // A line number counts only when a colon directly follows its digits and it fits 32 bits. "12
    // no colon" fails the first condition and 99999999999 the second, since the largest value is
    // 4294967295. In the nested case neither chunk name holds such a number, so the 9 after both
    // of them is found.
    const std::vector<Case> cases = {
        {":3: x", 3},
        {"3: x", 3},
        {"[string \"math-channel\"]:14: attempt", 14},
        {"[string \"a\"]: [string \"b\"]:9: nested", 9},
        {"no digits: here", std::nullopt},
        {"12 no colon", std::nullopt},
        {":99999999999: too big", std::nullopt},
        {"", std::nullopt},
        {"[string \"x\"]:", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_line(c.message), c.line) << c.message;
}

// The failure's kind and interrupt flag pick the error, never its words. "not enough memory"
// becomes the memory limit under `Kind::Memory` but stays an ordinary runtime error under
// `Kind::Runtime`, so a script that raises that text itself cannot pass for one that hit the
// limit.
TEST(ToScriptError, ClassifiesByKindAndFlagOnly) {
    EXPECT_EQ(to_script_error({VmFailure::Kind::Syntax, ":7: bad", {}, false}),
              ScriptError::compile(7, ":7: bad"));
    EXPECT_EQ(to_script_error({VmFailure::Kind::Memory, "not enough memory", {}, true}),
              ScriptError::memory_limit());
    // An interrupt arrives as a runtime failure, so the flag has to win over the kind; the message
    // "x" is dropped in both interrupt cases.
    EXPECT_EQ(to_script_error({VmFailure::Kind::Runtime, "x", EngineInterrupt::TimeLimit, false}),
              ScriptError::time_limit());
    EXPECT_EQ(to_script_error({VmFailure::Kind::Runtime, "x", EngineInterrupt::Cancelled, false}),
              ScriptError::cancelled());
    EXPECT_EQ(to_script_error(
                  {VmFailure::Kind::Runtime, "runtime error: [string \"c\"]:4: m", {}, false}),
              ScriptError::runtime(4, "[string \"c\"]:4: m"));
    EXPECT_EQ(to_script_error({VmFailure::Kind::Runtime, "not enough memory", {}, false}),
              ScriptError::runtime(std::nullopt, "not enough memory"));
}

// A compile error keeps the compiler's message whole, its own ":LINE:" included, whether the
// parser or the VM found it; the line is read from that message as well.
TEST(ToScriptError, ACompileErrorKeepsTheCompilersMessageWhole) {
    auto parsed = compile_script("local a = 1\nlocal b = = 2\n");
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().line, 2U);
    EXPECT_TRUE(parsed.error().message.starts_with(":2: ")) << parsed.error().message;
    EXPECT_TRUE(parsed.error().fmt().starts_with("compile error (line 2): :2: "))
        << parsed.error().fmt();
    struct Case {
        const char* message;
        std::optional<std::uint32_t> line;
        const char* shown;
    };
    // The shown text repeats the line on purpose, once from the `line` field and once from the
    // untouched message. In the last case the number is too large to be a line, so the field stays
    // empty and the message is still kept whole.
    const std::vector<Case> cases = {
        {":3: Expected identifier", 3, "compile error (line 3): :3: Expected identifier"},
        {"[string \"a\"]:9: nested", 9, "compile error (line 9): [string \"a\"]:9: nested"},
        {"no line: here", std::nullopt, "compile error: no line: here"},
        {":99999999999: too big", std::nullopt, "compile error: :99999999999: too big"},
    };
    for (const auto& c : cases) {
        const ScriptError error = to_script_error({VmFailure::Kind::Syntax, c.message, {}, false});
        EXPECT_EQ(error, ScriptError::compile(c.line, c.message)) << c.message;
        EXPECT_EQ(error.fmt(), c.shown) << c.message;
    }
}

// Equal pointers show that both calls got the same compiled object. After the cache has been
// emptied, the pointer differs although the lowered text is equal, so the source was compiled
// again. `first` still holds the old object at that point, which keeps its address from being
// reused and makes the pointer comparison meaningful.
TEST(CompileCache, SharesBytecodeAndEmptiesWhenFull) {
    auto first = compile_script("return {'cache-first'}");
    ASSERT_TRUE(first.has_value());
    auto again = compile_script("return {'cache-first'}");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(first->get(), again->get());

    // The sources run from `return {0}` to `return {63}` and have to differ from each other,
    // because a repeated text would be served from the cache and add no entry.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(compile_script("return {" + std::to_string(i) + "}").has_value());
    }
    auto recompiled = compile_script("return {'cache-first'}");
    ASSERT_TRUE(recompiled.has_value());
    EXPECT_NE(first->get(), recompiled->get());
    EXPECT_EQ((*first)->lowered, (*recompiled)->lowered);
}

TEST(CompileCache, CompileErrorsAreNotCached) {
    auto failed = compile_script("local x = ");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, ScriptErrorKind::Compile);
    EXPECT_EQ(failed.error().line, 1u);
    EXPECT_EQ(compile_script("local x = ").error().message, failed.error().message)
        << "the same source fails again the same way";
}

// Lua allows 200 local variables in one function, so 250 declarations go over the limit although
// each statement is valid on its own. Such a refusal must look like any other compile error,
// including a line.
TEST(CompileCache, LimitsOfTheVmParserAreCompileErrors) {
    std::string source;
    for (int i = 0; i < 250; ++i)
        source += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    auto failed = compile_script(source);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, ScriptErrorKind::Compile);
    EXPECT_TRUE(failed.error().line.has_value());
}

// Each iteration has its own engine, so threads can only meet in state that lives outside the
// engines. A thread uses ten different sources four times each, and `t` makes the texts differ
// between threads, which gives 40 distinct sources in 160 runs.
TEST(CompileCache, ThreadsCompileAndRunAtTheSameTime) {
    std::vector<std::thread> threads;
    // The workers only count failures; the check itself runs on the main thread after every join,
    // so `failures` is final when it is read.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 40; ++i) {
                std::string source =
                    "return {value = " + std::to_string(i % 10) + " + " + std::to_string(t) + "}";
                auto engine = create_engine(kStandardScriptLimits, {});
                if (!engine || !(*engine)->run_declaration_chunk(source, "math-channel")) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(RunDeclarationChunk, ReturnsTheTableOrNamesWhatCameBack) {
    auto engine = make_engine();
    auto table = engine->run_declaration_chunk("return {name = 'speed'}", "math-channel");
    ASSERT_TRUE(table.has_value());
    lua_State* L = engine->state();
    table->push();
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "speed");
    // Takes off the string and the table under it, leaving the stack as it was before `push`.
    lua_pop(L, 2);

    struct Case {
        const char* source;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"return nil", "invalid script: script must return a table, got nil"},
        {"", "invalid script: script must return a table, got nil"},
        {"return 1", "invalid script: script must return a table, got number"},
        {"return 'x'", "invalid script: script must return a table, got string"},
        {"return print", "invalid script: script must return a table, got function"},
        {"return buffer.create(1)", "invalid script: script must return a table, got buffer"},
        {"return vector.one", "invalid script: script must return a table, got vector"},
        {"return coroutine.create(print)",
         "invalid script: script must return a table, got thread"},
        {"local x = nil\nreturn x.y",
         "runtime error (line 2): [string \"math-channel\"]:2: attempt to index local 'x' (a nil "
         "value)"},
        {"return {\n",
         "compile error (line 2): :2: Expected identifier when parsing expression, got <eof>"},
    };
    for (const auto& c : cases) {
        auto result = engine->run_declaration_chunk(c.source, "math-channel");
        ASSERT_FALSE(result.has_value()) << c.source;
        EXPECT_EQ(result.error().fmt(), c.text) << c.source;
    }
}

TEST(ScriptErrors, NameTheScriptsLineNeverTheLibrarysOwn) {
    struct Case {
        const char* source;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"local t = setmetatable({}, {__len = function(t) return #t end})\nreturn #t",
         "runtime error (line 1): [string \"snippet\"]:1: stack overflow"},
        {"local mt = {}\nmt.__concat = function(a, b) return a .. b end\n"
         "return setmetatable({}, mt) .. 'x'",
         "runtime error (line 2): [string \"snippet\"]:2: stack overflow"},
        {"local t = setmetatable({}, {__len = 5})\nreturn #t",
         "runtime error (line 2): [string \"snippet\"]:2: attempt to call a number value"},
        {"for k in setmetatable({}, {__iter = 1}) do end",
         "runtime error (line 1): [string \"snippet\"]:1: attempt to call a number value"},
        {"local a = {}\na.b.c += 1",
         "runtime error (line 2): [string \"snippet\"]:2: attempt to index a nil value"},
        {"local goto = nil\nreturn goto.x",
         "runtime error (line 2): [string \"snippet\"]:2: attempt to index local 'goto' (a nil "
         "value)"},
        {"\nmath.clamp('x', 1, 2)",
         "runtime error (line 2): [string \"snippet\"]:2: invalid argument #1 to 'clamp' (number "
         "expected, got string)"},
        {"return pcall(bit32.extract, 1, -1)",
         "false, invalid argument #2 to 'extract' (field cannot be negative)"},
        {"return pcall(table.freeze, table.freeze({}))",
         "false, invalid argument #1 to 'freeze' (table is already frozen)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing::run_snippet(c.source), c.text) << c.source;
    // Deep enough that even the handler that finds the line may be out of
    // stack: whether the line is named then depends on how the stack happens
    // to be laid out, but an internal chunk's name never shows.
    const std::string deep = testing::run_snippet(
        "local mt = {}\nmt.__idiv = function(a, b) return a // b end\n"
        "return setmetatable({}, mt) // 1");
    EXPECT_TRUE(deep == "runtime error: stack overflow" ||
                deep == "runtime error (line 2): [string \"snippet\"]:2: stack overflow")
        << deep;
}

TEST(ScriptEngine, GlobalsLandInTheScriptsOwnTable) {
    auto engine = make_engine();
    ASSERT_TRUE(
        engine->run_declaration_chunk("require = 'mine' shared = 1 return {}", "a").has_value());
    auto table = engine->run_declaration_chunk("return {require, shared}", "b");
    ASSERT_TRUE(table.has_value());
    // A fresh engine still has its own require.
    EXPECT_EQ(testing::run_snippet("return typeof(require)"), "function");
    // `run_snippet` creates its own engine, so the `require = 'mine'` assigned above cannot reach
    // it, and the call gets as far as looking up the module.
    EXPECT_EQ(testing::run_snippet("return pcall(require, './x')"),
              "false, module './x' not found in the script library");
}

TEST(ScriptEngine, HostFunctionsRaiseScriptErrors) {
    auto engine = make_engine();
    lua_State* L = engine->state();
    // A host function reports success as the number of results it pushed and failure as a string.
    // The engine raises that string as a script error, which the script can catch with `pcall`.
    engine->push_host_function([](lua_State* state) -> std::expected<int, std::string> {
        double v = lua_tonumber(state, 1);
        if (v < 0)
            return std::unexpected(std::string("value must not be negative"));
        lua_pushnumber(state, v * 2);
        return 1;
    });
    lua_setglobal(L, "unused");  // the raw global table is not the scripts' table
    // `load_chunk` leaves the compiled function on the stack, so the host function pushed next
    // becomes its only argument, the `...` in the source.
    ASSERT_TRUE(engine->load_chunk("local f = ... return f(4), pcall(f, -1)", "host").has_value());
    engine->push_host_function([](lua_State* state) -> std::expected<int, std::string> {
        double v = lua_tonumber(state, 1);
        if (v < 0)
            return std::unexpected(std::string("value must not be negative"));
        lua_pushnumber(state, v * 2);
        return 1;
    });
    // `f(4)` is not last in the return list and gives one value, while `pcall` gives two, hence
    // three results: 8, false and the message. The message arrives exactly as the host wrote it,
    // without a chunk name or line.
    ASSERT_TRUE(engine->call(1, 3).has_value());
    EXPECT_EQ(lua_tonumber(L, -3), 8);
    EXPECT_FALSE(lua_toboolean(L, -2));
    EXPECT_STREQ(lua_tostring(L, -1), "value must not be negative");
    lua_pop(L, 3);
}

TEST(ScriptEngine, HostBuiltReadOnlyTables) {
    auto engine = make_engine();
    lua_State* L = engine->state();
    // Both ways of protecting a table, in place or through a wrapper, have to look the same to a
    // script, so one chunk and one set of checks serve both.
    for (bool wrapped : {false, true}) {
        ASSERT_TRUE(
            engine
                ->load_chunk("local s = ... local ok = pcall(function() s.speed = 1 end) "
                             "local n = 0 for k, v in s do n += 1 end "
                             "return s.speed * 3.6, ok, table.isfrozen(s), s.speed, n, "
                             "rawget(s, 'speed'), getmetatable(s), pcall(rawset, s, 'x', 1)",
                             "sample")
                .has_value());
        lua_newtable(L);
        lua_pushnumber(L, 10);
        lua_setfield(L, -2, "speed");
        // Either branch must leave exactly one value above the loaded chunk, because the call
        // below passes one argument.
        if (wrapped) {
            engine->wrap_read_only();
        } else {
            engine->make_read_only(-1);
        }
        // The chunk returns nine values, since the closing `pcall` gives false and a message.
        // Asking for eight cuts off the message, so index -1 is that false and index -8 is 10 *
        // 3.6 = 36.
        ASSERT_TRUE(engine->call(1, 8).has_value());
        EXPECT_DOUBLE_EQ(lua_tonumber(L, -8), 36);
        EXPECT_FALSE(lua_toboolean(L, -7));
        EXPECT_TRUE(lua_toboolean(L, -6));
        EXPECT_DOUBLE_EQ(lua_tonumber(L, -5), 10);
        EXPECT_DOUBLE_EQ(lua_tonumber(L, -4), 1);
        EXPECT_DOUBLE_EQ(lua_tonumber(L, -3), 10);
        // Scripts must see no metatable, even if the wrapper works through one.
        EXPECT_TRUE(lua_isnil(L, -2));
        EXPECT_FALSE(lua_toboolean(L, -1));
        lua_pop(L, 8);
    }
}

TEST(ScriptEngine, HostBuiltRecordsAreReadOnly) {
    auto engine = make_engine();
    lua_State* L = engine->state();
    // Field names can be any text. The third one holds spaces and `]]`, which would close a Lua
    // long string, and it must still work as a key.
    auto shape = engine->make_record_shape({"speed", "time", "odd name]] .. x"});
    ASSERT_TRUE(shape.has_value());
    ASSERT_TRUE(engine
                    ->load_chunk("local r = ... return `{r.speed} {r.time} {r['odd name]] .. x']}`",
                                 "records")
                    .has_value());
    // `call` takes the function to run first and the field values after it, but the chunk is
    // already on the stack. Copying it above `call` and removing the original turns chunk, call
    // into call, chunk; the three values then follow in the order of the shape's fields, four
    // arguments in all.
    shape->call.push();
    lua_pushvalue(L, -2);
    lua_remove(L, -3);
    lua_pushnumber(L, 10);
    lua_pushnumber(L, 0.5);
    lua_pushliteral(L, "odd");
    ASSERT_TRUE(engine->call(4, 1).has_value());
    // `call` passed the record to the chunk and returned its result.
    EXPECT_STREQ(lua_tostring(L, -1), "10 0.5 odd");
    lua_pop(L, 1);

    ASSERT_TRUE(
        engine->load_chunk("local build, f = ... return f(build(1, 2, 'x'))", "again").has_value());
    // The chunk "again" waits on the stack while its arguments are pushed: `build` first, then the
    // "inspect" chunk that `load_chunk` leaves on top. It builds a record from 1, 2 and 'x' and
    // hands it to "inspect".
    shape->build.push();
    ASSERT_TRUE(engine
                    ->load_chunk(R"(local r = ...
local ok1 = pcall(function() r.speed = 1 end)
local n = 0 for k in pairs(r) do n += 1 end
return tostring(r.speed) .. ',' .. tostring(r.time) .. ',' .. tostring(r.unknown) .. ',' ..
  tostring(ok1) .. ',' .. tostring(pcall(rawset, r, 'speed', 1)) .. ',' .. n .. ',' ..
  tostring(table.isfrozen(r)) .. ',' .. tostring(rawget(r, 'time')) .. ',' ..
  tostring(getmetatable(r)) .. ',' .. tostring(#r) .. ',' .. tostring(table.clone(r).speed) .. ',' ..
  tostring(pcall(table.freeze, r)))",
                                 "inspect")
                    .has_value());
    ASSERT_TRUE(engine->call(2, 1).has_value());
    // In order: speed, time, an unknown field as nil, the refused assignment, the refused
    // `rawset`, three keys counted by `pairs`, frozen, a raw read of time, no metatable, length 0,
    // the speed read from a clone, and a refused second freeze. `tostring` looks only at its first
    // argument, so each `pcall` shows just its flag.
    EXPECT_STREQ(lua_tostring(L, -1), "1,2,nil,false,false,3,true,2,nil,0,1,false");
    lua_pop(L, 1);
}

// A block of rows gives what the shape's `call` gives row by row.
TEST(ScriptEngine, RowsRunTheFunctionOncePerRowWithItsOwnRecord) {
    auto engine = make_engine();
    lua_State* L = engine->state();
    auto shape = engine->make_record_shape({"speed", "time"});
    ASSERT_TRUE(shape.has_value());
    // `on_sample` keeps every record in `seen`, so `check` can later tell whether the rows got
    // separate records and whether the old ones kept their values. If one record were reused,
    // `seen[1]` would equal `seen[2]` and show the last row's speed.
    auto declaration = engine->run_declaration_chunk(R"(
local seen = {}
local function on_sample(s)
    seen[#seen + 1] = s
    if s.speed < 0 then error("negative speed at " .. s.time) end
    if s.speed == 0 then return nil end
    return s.speed * 2, 'ignored'
end
local function check()
    local fresh = seen[1] ~= seen[2]
    local frozen = not pcall(function() seen[1].speed = 5 end)
    return #seen, fresh, frozen, seen[1].speed, seen[3].time
end
return {on_sample = on_sample, check = check}
)",
                                                     "rows");
    ASSERT_TRUE(declaration.has_value());
    declaration->push();
    lua_getfield(L, -1, "on_sample");
    // `luaL_ref` pops the function and stores it in the registry, so it can be passed to
    // `call_rows` repeatedly. The declaration table stays on the stack until the end of the test.
    LuaRef on_sample(L, luaL_ref(L, LUA_REGISTRYINDEX));

    std::vector<double> speed = {10, 0, 30, -1, 50};
    std::vector<double> time = {0.0, 0.5, 1.0, 1.5, 2.0};
    std::vector<std::span<const double>> columns = {speed, time};
    // The columns hold five values but only three rows are asked for, so row 4 with its negative
    // speed is not reached.
    auto ran = engine->call_rows(*shape, on_sample, columns, 3);
    EXPECT_FALSE(ran.error.has_value());
    EXPECT_EQ(ran.rows_done, 3u);
    // `call_rows` leaves a table of results on top, indexed from 1. Each value read pushes it one
    // place down, hence the indices -1, -2 and -3. Row 2 returned nil, and the second return value
    // 'ignored' does not show up.
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -2, 2);
    lua_rawgeti(L, -3, 3);
    EXPECT_EQ(lua_tonumber(L, -3), 20);
    EXPECT_TRUE(lua_isnil(L, -2));
    EXPECT_EQ(lua_tonumber(L, -1), 60);
    // Removes the three values and the results table, which brings the declaration back to the top
    // for the next field read.
    lua_pop(L, 4);

    lua_getfield(L, -1, "check");
    ASSERT_TRUE(engine->call(0, 5).has_value());
    EXPECT_EQ(lua_tonumber(L, -5), 3);
    EXPECT_TRUE(lua_toboolean(L, -4));
    EXPECT_TRUE(lua_toboolean(L, -3));
    EXPECT_EQ(lua_tonumber(L, -2), 10);
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_pop(L, 5);

    // An error stops the block at its row; the rows before it have results.
    auto failed = engine->call_rows(*shape, on_sample, columns, 5);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(failed.error->fmt(),
              "runtime error (line 5): [string \"rows\"]:5: negative speed at 1.5");
    EXPECT_EQ(failed.rows_done, 3u);
    lua_rawgeti(L, -1, 3);
    EXPECT_EQ(lua_tonumber(L, -1), 60);
    lua_pop(L, 2);

    struct Refusal {
        std::vector<std::span<const double>> columns;
        std::size_t rows;
        const char* text;
    };
    // The shape has two fields, so a single column is refused, and so is a time column of two
    // values for three rows. In both cases `rows_done` is 0: the columns are checked before a row
    // runs.
    const std::vector<Refusal> refusals = {
        {{speed}, 1, "invalid script: rows need one column per record field"},
        {{speed, std::span<const double>(time).first(2)},
         3,
         "invalid script: a column holds fewer values than the rows"},
    };
    for (const auto& r : refusals) {
        auto refused = engine->call_rows(*shape, on_sample, r.columns, r.rows);
        ASSERT_TRUE(refused.error.has_value());
        EXPECT_EQ(refused.error->fmt(), r.text);
        EXPECT_EQ(refused.rows_done, 0u);
        // A refused block also leaves one value on the stack; without this pop the declaration
        // would no longer be on top afterwards.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);  // the declaration
}

TEST(ScriptEngine, RowsStopAtTheTimeLimit) {
    auto engine = create_engine({64ull << 20, std::chrono::milliseconds(30)}, {});
    ASSERT_TRUE(engine.has_value());
    lua_State* L = (*engine)->state();
    auto shape = (*engine)->make_record_shape({"x"});
    auto declaration = (*engine)->run_declaration_chunk(
        "return {f = function(s) if s.x == 2 then while true do end end return s.x end}", "t");
    ASSERT_TRUE(shape.has_value() && declaration.has_value());
    declaration->push();
    lua_getfield(L, -1, "f");
    LuaRef f(L, luaL_ref(L, LUA_REGISTRYINDEX));
    std::vector<double> x = {1, 2, 3};
    // Row 1 returns at once and row 2 loops forever, so the deadline of 30 milliseconds ends the
    // block with one row done, and row 3 never starts.
    auto outcome = (*engine)->call_rows(*shape, f, {x}, 3);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(*outcome.error, ScriptError::time_limit());
    EXPECT_EQ(outcome.rows_done, 1u);
    lua_pop(L, 2);
}

TEST(ScriptEngine, FreshDeadlinePerCall) {
    auto engine = create_engine({64ull << 20, std::chrono::milliseconds(30)}, {});
    ASSERT_TRUE(engine.has_value());
    ScriptEngine& e = **engine;
    auto looped = e.run_declaration_chunk("while true do end", "loop");
    ASSERT_FALSE(looped.has_value());
    EXPECT_EQ(looped.error(), ScriptError::time_limit());
    EXPECT_EQ(e.interrupt(), EngineInterrupt::TimeLimit);
    // Still interrupted: even a trivial call is refused.
    EXPECT_FALSE(e.run_declaration_chunk("return {}", "again").has_value());
    // An engine that ran out of time stays interrupted until it gets a new deadline, so a host
    // that reuses one has to set the deadline before the next call.
    e.set_deadline(execution_clock_tick(std::chrono::steady_clock::now()) +
                   std::chrono::seconds(5));
    EXPECT_TRUE(e.run_declaration_chunk("return {}", "again").has_value());
    EXPECT_GT(e.memory_in_use(), 0u);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
