// The worker's script evaluation, driven over its pipes.
#include <gtest/gtest.h>

#include "worker_process.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::Json;
using testing::WorkerProcess;

// Scripts see this value as data. Its two pages are what the scripts below list and count.
const Json workspace_context = {
    {"snapshot_revision", 7},
    {"workspace", {{"pages", Json::array({{{"title", "Basic"}}, {{"title", "Brakes"}}})}}}};

TEST(ScriptEvaluation, AScriptReadsThePublishedWorkspaceAndReturnsASummary) {
    WorkerProcess worker;
    // The returned Lua table mixes a number with a list. It must come back as an object whose
    // titles form an array in page order.
    const Json reply =
        worker.request("evaluate", workspace_context,
                       "local titles = {}\nfor _, page in data.workspace.pages do "
                       "table.insert(titles, page.title) "
                       "end\nreturn {revision = data.snapshot_revision, titles = titles}");
    ASSERT_TRUE(reply["error"].is_null()) << reply.dump();
    EXPECT_EQ(reply["value"]["revision"], 7);
    EXPECT_EQ(reply["value"]["titles"], Json::array({"Basic", "Brakes"}));
}

TEST(ScriptEvaluation, RunawayAndFaultyScriptsAreRefusedAndTheWorkerServesOn) {
    WorkerProcess worker;
    struct Case {
        const char* source;
        const char* code;
        const char* message;
    };
    // The second script appends #t to each 64 KiB string, so no two are equal and memory has to
    // grow until its limit stops the loop. The third writes to data, which scripts may read but
    // not change. A null message leaves the wording open and checks the code alone.
    const Case cases[] = {
        {"while true do end", "limit_exceeded", "script exceeded the time limit"},
        {"local t = {}\nwhile true do t[#t + 1] = string.rep('x', 65536) .. #t end",
         "limit_exceeded", "script exceeded the memory limit"},
        {"data.workspace.pages = nil\nreturn 1", "invalid_arguments", nullptr},
        {"return (", "invalid_arguments", nullptr},
    };
    for (const Case& c : cases) {
        const Json reply = worker.request("evaluate", workspace_context, c.source);
        ASSERT_TRUE(reply["error"].is_object()) << c.source << reply.dump();
        EXPECT_EQ(reply["error"]["code"], c.code) << c.source;
        if (c.message != nullptr) {
            EXPECT_EQ(reply["error"]["message"], c.message) << c.source;
        }
        // Asked of the same worker after each refusal. The answer 2 shows that it still runs and
        // that its pages are untouched; a bare expression needs no return.
        EXPECT_EQ(worker.request("evaluate", workspace_context, "#data.workspace.pages")["value"],
                  2)
            << "after " << c.source;
    }
    // The error is raised on the second line of the script, and lines count from 1.
    const Json faulty = worker.request("evaluate", workspace_context, "local x = 1\nerror('no')");
    EXPECT_EQ(faulty["error"]["details"]["line"], 2) << faulty.dump();
}

}  // namespace
}  // namespace kelvanor::mcp::worker
