/*
 * Checks how scripts load modules, mostly from the outside: a test builds a set of module texts in
 * memory, runs a short main script against it and compares the rendered result. Success gives "ok"
 * and failure gives the session's error text, so checks made inside a script with assert also
 * surface in that string. The last test works one level lower, calling the loading functions on a
 * bare engine and checking the Lua stack directly.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include "telemetry-lib/scripting/modules/module_loading.hpp"
#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using script_modules::ModuleSources;
using script_modules::ScriptModules;

// `main` is the path the main script goes by: it appears in "required by s.luau" and starts the
// chain in cycle errors. Keys in `files` carry the full path and extension, while scripts require
// them without the extension.
ScriptModules modules_of(std::optional<std::string> main,
                         std::vector<std::pair<std::string, std::string>> files) {
    ModuleSources sources;
    for (auto& [path, text] : files)
        sources[path] = std::make_shared<const std::string>(text);
    return ScriptModules(std::move(main), std::move(sources));
}

// Runs `body` as the main script's top level and renders its result.
std::string run_main(const std::string& body, const ScriptModules& modules) {
    // The appended return makes any body a complete script. A body must not end in its own return,
    // because Lua allows nothing after one in the same block.
    std::string source = body + "\nreturn { name = 'm', on_sample = function() end }";
    auto session = ScriptSession::open(source, modules, {}, "validation", kStandardScriptLimits);
    return session ? "ok" : session.error().fmt();
}

// Shows that the script itself can catch the failure: pcall traps it and the rethrow adds "caught:
// ". Level 0 keeps Lua from putting a second position in front of the message. An expression that
// succeeds gives "ok".
std::string error_of(const std::string& expression, const ScriptModules& modules) {
    return run_main("local ok, e = pcall(function() return " + expression +
                        " end)\nif not ok then error('caught: ' .. tostring(e), 0) end",
                    modules);
}

TEST(ScriptRequire, ArgumentsResolutionAndMissingModules) {
    ScriptModules modules = modules_of("s.luau", {{"lib/filters.luau", "return { k = 1 }"}});
    // An empty argument makes the call `require()`, reported as nil. The number matters because
    // Lua's usual string conversion would accept 5 as "5".
    for (auto [argument, type] :
         std::vector<std::pair<std::string, std::string>>{{"5", "number"},
                                                          {"", "nil"},
                                                          {"buffer.create(1)", "buffer"},
                                                          {"vector.one", "vector"}}) {
        EXPECT_EQ(error_of("require(" + argument + ")", modules),
                  "runtime error: caught: bad argument #1 to 'require' (string expected, got " +
                      type + ")");
    }
    std::string bare = error_of("require('filters')", modules);
    EXPECT_NE(bare.find("cannot require 'filters' (required by s.luau): "), std::string::npos)
        << bare;
    EXPECT_NE(bare.find("start the path with ./, ../, @lib/ or @self/"), std::string::npos) << bare;
    // The ":1:" expected below is the line of the require call, which error_of places on the first
    // line of the source.
    std::string missing = error_of("require('@lib/nothing')", modules);
    EXPECT_NE(missing.find(":1: module '@lib/nothing' not found in the script library "
                           "(required by s.luau)"),
              std::string::npos)
        << missing;
    EXPECT_EQ(run_main("assert(require('@lib/filters').k == 1)", modules), "ok");
}

TEST(ScriptRequire, AModuleRunsOncePerStateAndIsShared) {
    // Both routes, relative and @lib/, lead to lib/counter.luau. A second run would build a new
    // table, so `a == b` fails unless the first result is reused.
    ScriptModules modules = modules_of(
        "s.luau", {{"lib/counter.luau", "_G.loads = (_G.loads or 0) + 1 return { n = _G.loads }"},
                   {"lib/a.luau", "return require('./counter')"},
                   {"lib/b.luau", "return require('@lib/counter')"}});
    EXPECT_EQ(run_main("local a, b = require('@lib/a'), require('@lib/b')\n"
                       "assert(a == b, 'not shared') assert(a.n == 1, 'ran twice')",
                       modules),
              "ok");
}

TEST(ScriptRequire, CyclesNameTheirChain) {
    // From lib/m.luau, '../a' resolves to a.luau, the main script still running. It counts as a
    // cycle even though the set also holds a text for that path.
    ScriptModules back_to_main =
        modules_of("a.luau", {{"lib/m.luau", "return require('../a')"}, {"a.luau", "return {}"}});
    std::string main_cycle = error_of("require('@lib/m')", back_to_main);
    EXPECT_NE(main_cycle.find("require cycle: a.luau -> lib/m.luau -> a.luau"), std::string::npos)
        << main_cycle;
    // The chain starts at the main script although the loop is only between x and y.
    ScriptModules loop = modules_of("s.luau", {{"lib/x.luau", "return require('./y')"},
                                               {"lib/y.luau", "return require('./x')"}});
    std::string module_cycle = error_of("require('@lib/x')", loop);
    EXPECT_NE(module_cycle.find("require cycle: s.luau -> lib/x.luau -> lib/y.luau -> lib/x.luau"),
              std::string::npos)
        << module_cycle;
}

TEST(ScriptRequire, FailingModulesAreRetriedAndReportedInPlace) {
    // The count in _G outlives the failed load: the first require raises at tries 1, the second
    // runs the module again and returns 2. The uncompilable lib/broken.luau does not disturb this
    // script, which never requires it.
    ScriptModules modules = modules_of("s.luau", {{"lib/flaky.luau",
                                                   "_G.tries = (_G.tries or 0) + 1\n"
                                                   "if _G.tries == 1 then error('first try') end\n"
                                                   "return { tries = _G.tries }"},
                                                  {"lib/nil.luau", "return nil"},
                                                  {"lib/broken.luau", "local = 1"}});
    EXPECT_EQ(run_main("local ok, e = pcall(require, '@lib/flaky')\n"
                       "assert(not ok and string.find(e, 'first try'), tostring(e))\n"
                       "assert(require('@lib/flaky').tries == 2)",
                       modules),
              "ok");
    EXPECT_NE(error_of("require('@lib/nil')", modules)
                  .find("module 'lib/nil.luau' must return a value, such as a table of functions"),
              std::string::npos);
    std::string broken = error_of("require('@lib/broken')", modules);
    EXPECT_NE(broken.find("module 'lib/broken.luau' failed to compile: lib/broken.luau"),
              std::string::npos)
        << broken;
}

TEST(ModuleLoading, ReturnValuesAndTracebacks) {
    auto engine = create_engine(kStandardScriptLimits, {});
    ASSERT_TRUE(engine);
    lua_State* L = (*engine)->state();
    struct Case {
        const char* source;
        bool loads;
    };
    // Only nil or no value at all is refused; false is a valid module value.
    for (Case c : {Case{"return false", true}, Case{"return 5, 6", true}, Case{"return", false},
                   Case{"return nil", false}}) {
        int top = lua_gettop(L);
        EXPECT_EQ(load_module(**engine, "lib/m", c.source), c.loads) << c.source;
        // One value is left on the stack whether loading succeeds or not, even for "return 5, 6",
        // where the first value is kept.
        EXPECT_EQ(lua_gettop(L), top + 1) << c.source;
        lua_settop(L, top);
    }
    ASSERT_TRUE(load_module(**engine, "lib/m", "return 5, 6"));
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    // A message that already holds a traceback stays unchanged, while plain "boom" gets the
    // prefix. The result takes the message's place on top of the stack.
    lua_pushstring(L, "boom\nstack traceback:\n  here");
    add_require_context(L, "x:1: ");
    EXPECT_STREQ(lua_tostring(L, -1), "boom\nstack traceback:\n  here");
    lua_pushstring(L, "boom");
    add_require_context(L, "x:1: ");
    EXPECT_STREQ(lua_tostring(L, -1), "x:1: boom");
    lua_settop(L, 0);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
