// The worker's script evaluation, driven over its pipes.
#include <gtest/gtest.h>

#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
using testing::WorkerProcess;

const Json workspace_context = {
    {"snapshot_revision", 7},
    {"workspace", {{"pages", Json::array({{{"title", "Basic"}}, {{"title", "Brakes"}}})}}}};

TEST(ScriptEvaluation, AScriptReadsThePublishedWorkspaceAndReturnsASummary) {
    WorkerProcess worker;
    Json reply = worker.request("evaluate", workspace_context,
                                "local titles = {}\nfor _, page in data.workspace.pages do "
                                "table.insert(titles, page.title) "
                                "end\nreturn {revision = data.snapshot_revision, titles = titles}");
    ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
    EXPECT_EQ(reply["value"]["revision"], 7);
    EXPECT_EQ(reply["value"]["titles"], Json::array({"Basic", "Brakes"}));
}

// A query reads its input and returns a summary: the globals for printing,
// modules, the clock and the collector are gone, also through _G; the input
// and the numeric helpers are globals like any other.
TEST(ScriptEvaluation, RemovedGlobalsAreNilEvenThroughTheGlobalTable) {
    WorkerProcess worker;
    const Json reply = worker.request(
        "evaluate", workspace_context,
        "local names = {'print', 'warn', 'require', 'collectgarbage', 'os', 'io', 'debug'}\n"
        "local present = {}\n"
        "for _, name in names do\n"
        "  if _G[name] ~= nil or rawget(_G, name) ~= nil then table.insert(present, name) end\n"
        "end\n"
        "return {present = present, revision = _G.data.snapshot_revision,\n"
        "  mean = _G.numeric.mean({1, 2}), typed = typeof(os) .. typeof(print),\n"
        "  kept = type(string.format) .. type(math.floor) .. type(table.freeze)}");
    ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
    EXPECT_EQ(reply["value"]["present"], Json::object()) << "an empty table is an object";
    EXPECT_EQ(reply["value"]["revision"], 7);
    EXPECT_EQ(reply["value"]["mean"], 1.5);
    EXPECT_EQ(reply["value"]["typed"], "nilnil");
    EXPECT_EQ(reply["value"]["kept"], "functionfunctionfunction");
    for (const char* call : {"_G.os.time()", "_G.print('x')", "os.clock()", "require('m')"}) {
        const Json refused = worker.request("evaluate", workspace_context, call);
        EXPECT_EQ(refused["error"]["code"], "invalid_arguments") << call << refused.dump();
    }
    // The helpers stay read-only.
    const Json write =
        worker.request("evaluate", workspace_context, "numeric.mean = nil\nreturn 1");
    EXPECT_EQ(write["error"]["code"], "invalid_arguments") << write.dump();
}

// Replies are not const: reading a member a reply lacks through a const document's [] is
// undefined (it crashed a loaded run); here it reads as null and the expectation fails.
TEST(ScriptEvaluation, RunawayAndFaultyScriptsAreRefusedAndTheWorkerServesOn) {
    WorkerProcess worker;
    struct Case {
        const char* source;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"while true do end", "limit_exceeded", "script exceeded the time limit"},
        {"local t = {}\nwhile true do t[#t + 1] = string.rep('x', 65536) .. #t end",
         "limit_exceeded", "script exceeded the memory limit"},
        {"data.workspace.pages = nil\nreturn 1", "invalid_arguments", nullptr},
        {"return (", "invalid_arguments", nullptr},
    };
    // The time limit counts the worker's CPU time, so on a busy machine the reply to a script that
    // never ends comes long after ten seconds of wall time.
    constexpr auto past_the_limits = std::chrono::minutes(3);
    for (const Case& c : cases) {
        Json reply = worker.request("evaluate", workspace_context, c.source, past_the_limits);
        ASSERT_TRUE(reply["error"].is_object()) << c.source << reply.dump();
        EXPECT_EQ(reply["error"]["code"], c.code) << c.source;
        if (c.message != nullptr) {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.source;
        }
        EXPECT_EQ(worker.request("evaluate", workspace_context, "#data.workspace.pages")["value"],
                  2)
            << "after " << c.source;
    }
    Json faulty = worker.request("evaluate", workspace_context, "local x = 1\nerror('no')");
    EXPECT_EQ(faulty["error"]["details"]["line"], 2) << faulty.dump();
}

// A reply is JSON text, so a returned string or key of other bytes fails the query rather than
// reaching the caller repaired; well-formed text of several bytes a character crosses whole.
TEST(ScriptEvaluation, ReturnedStringsAndKeysMustBeUtf8) {
    WorkerProcess worker;
    for (const char* source : {"'a\\xff'", "{name = string.char(0xC0, 0xAF)}",
                               "{'ok', '\\xed\\xa0\\x80'}", "{['k\\xff'] = 1}"}) {
        const Json reply = worker.request("evaluate", workspace_context, source);
        ASSERT_TRUE(reply["error"].is_object()) << source << reply.dump();
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << source;
        EXPECT_EQ(reply["error"]["message"], "runtime error: Returned strings must be valid UTF-8")
            << source;
    }
    const Json kept = worker.request("evaluate", workspace_context, "{['Zürich'] = 'Straße ✓'}");
    ASSERT_TRUE(kept["error"].is_null()) << kept.dump();
    EXPECT_EQ(kept["value"], Json({{"Zürich", "Straße ✓"}}));
}

TEST(ScriptValidation, LibraryScriptsAreCheckedAgainstSyntheticTelemetry) {
    WorkerProcess worker;
    Json good = worker.request(
        "validate", nullptr,
        "return { name = \"m\", description = \"d\", unit = \"m\",\n"
        "  on_sample = function(state, sample, emit) emit({ timestamp = sample.time, value = 1 }) "
        "end }");
    ASSERT_TRUE(good["error"].is_null()) << good.dump();
    EXPECT_EQ(good["value"]["ok"], true);
    EXPECT_EQ(good["value"]["meta"]["name"], "m");
    EXPECT_EQ(good["value"]["errors"], Json::array());
    EXPECT_FALSE(good["value"].contains("module"));
    Json broken = worker.request("validate", {{"path", "lib/x.luau"}, {"modules", Json::object()}},
                                 "local x = \nreturn {");
    ASSERT_TRUE(broken["error"].is_null()) << broken.dump();
    EXPECT_EQ(broken["value"]["ok"], false);
    EXPECT_TRUE(broken["value"]["meta"].is_null());
    EXPECT_EQ(broken["value"]["errors"][0]["stage"], "compile");
    EXPECT_EQ(broken["value"]["errors"][0]["line"], 2);
    EXPECT_TRUE(broken["value"]["errors"][0]["message"].get<std::string>().starts_with(
        "compile error (line 2): :2: "))
        << "the compiler's message is kept whole: " << broken.dump();
}

// The context's modules are read as the module record reads them, null
// included; a context without modules, or no object at all, validates the
// source against no modules.
TEST(ScriptValidation, TheContextsModulesAreReadAsTheirRecordAndAnythingElseValidates) {
    WorkerProcess worker;
    const std::string source =
        "return { name = \"m\", description = \"d\", unit = \"m\",\n"
        "  on_sample = function(state, sample, emit) end }";
    struct Case {
        const char* name;
        Json context;
        const char* refusal;  // the decoder's text, or nothing when it validates
    };
    const Case cases[] = {
        {"null modules",
         {{"modules", nullptr}},
         "invalid type: null, expected struct ScriptModules"},
        {"modules as text",
         {{"path", "lib/x.luau"}, {"modules", "lib"}},
         "invalid type: string \"lib\", expected struct ScriptModules"},
        {"a numbered module source",
         {{"modules", {{"sources", {{"lib/a.luau", 1}}}}}},
         "invalid type: integer `1`, expected a string"},
        {"no modules key", {{"path", "lib/x.luau"}}, nullptr},
        {"a path that is no text", {{"path", 3}, {"modules", Json::object()}}, nullptr},
        {"a number for a context", 7, nullptr},
        {"an array for a context", Json::array({"lib/x.luau"}), nullptr},
    };
    for (const Case& c : cases) {
        const Json reply = worker.request("validate", c.context, source);
        if (c.refusal != nullptr) {
            ASSERT_TRUE(reply["error"].is_object()) << c.name << reply.dump();
            EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << c.name;
            EXPECT_EQ(reply["error"]["message"], std::string(c.refusal)) << c.name;
        } else {
            ASSERT_TRUE(reply["error"].is_null()) << c.name << reply.dump();
            EXPECT_EQ(reply["value"]["ok"], true) << c.name << reply.dump();
        }
    }
}

}  // namespace
}  // namespace kelvanor::worker
