/*
 * Tests the way from the operations a program publishes to the tool list a client reads.
 * Conversion is tried on plain values first; the cache test then wraps feature lists as raw
 * replies, because a stored list is found by the bytes of its document. The last test lists tools
 * through a server, before and after its program runs. One bad input schema fails the whole list,
 * and a failed reply leaves the stored list in place.
 */
#include "kelvanor-mcp/server/tool_list.hpp"

#include <gtest/gtest.h>

#include "support/desk_fixture.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp {
namespace {

// The descriptor has no read_only member, which the annotation check below depends on. An output
// left out becomes a null member, not a missing one.
Json operation(Json input, Json output = nullptr) {
    return Json{{"name", "echo"},
                {"description", "Echo."},
                {"input_schema", input},
                {"output_schema", output},
                {"execution", "published_read"},
                {"undoable", false},
                {"requires_confirmation", true}};
}

TEST(ToolListTest, AnOperationBecomesATool) {
    auto tool =
        operation_tool("probe", operation(Json{{"type", "object"}}, Json{{"type", "object"}}));
    ASSERT_TRUE(tool);
    // The name joins feature id and operation name with two underscores.
    EXPECT_EQ((*tool)["name"], "probe__echo");
    EXPECT_EQ((*tool)["outputSchema"], (Json{{"type", "object"}}));
    // read_only absent counts as false; requires_confirmation marks it destructive.
    EXPECT_EQ((*tool)["annotations"], (Json{{"readOnlyHint", false}, {"destructiveHint", true}}));

    // An output schema is passed on when its type is the plain string "object". Null, another
    // type, or a list holding "object" drops the schema but keeps the tool.
    for (const Json& output :
         {Json(nullptr), Json{{"type", "array"}}, Json{{"type", Json::array({"object"})}}}) {
        auto without = operation_tool("probe", operation(Json{{"type", "object"}}, output));
        ASSERT_TRUE(without);
        EXPECT_FALSE(without->contains("outputSchema")) << output.dump();
    }
    // The input schema is held to the same plain "object", but here a mismatch is an error, not an
    // omission.
    auto refused =
        operation_tool("probe", operation(Json{{"type", Json::array({"object", "null"})}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Feature input schema must be an object");
}

TEST(ToolListTest, ListsEveryOperationOfEveryFeatureOrFailsWhole) {
    const Json good = operation(Json{{"type", "object"}});
    // Two operations, none and one give three tools, so index 2 belongs to feature b. The two
    // equal operations of a are not merged.
    Json features = Json::array({Json{{"id", "a"}, {"operations", Json::array({good, good})}},
                                 Json{{"id", "empty"}, {"operations", Json::array()}},
                                 Json{{"id", "b"}, {"operations", Json::array({good})}}});
    auto tools = tools_of_capabilities(features);
    ASSERT_TRUE(tools);
    ASSERT_EQ(tools->size(), 3u);
    EXPECT_EQ((*tools)[2]["name"], "b__echo");
    EXPECT_TRUE(tools_of_capabilities(Json::array())->empty());

    // The other operations are still good; this single one makes the call return an error in place
    // of a shorter list.
    features[2]["operations"].push_back(operation(Json{{"type", "string"}}));
    EXPECT_EQ(tools_of_capabilities(features).error().message,
              "Feature input schema must be an object");
    EXPECT_EQ(tools_of_capabilities(Json::object()).error().code, application::ErrorCode::internal);
}

// The tools as the client reads them.
Json tools_text(const std::shared_ptr<const std::string>& text) {
    return *telemetry::json::read_json(*text);
}

// Writing and reading back gives plain values to walk, even where the list sits in the result as
// rendered text.
Json listed_tools(const Json& result) {
    return *telemetry::json::read_json(telemetry::json::write_json(result["tools"]));
}

// Each call draws a new request id, so two replies with equal features differ in their envelope
// but not in the document inside it.
application::IpcReplyText success_reply(const Json& features) {
    const auto id = application::Uuid::random_v4();
    return {application::raw_success_prefix(id) + features.dump() +
                std::string(application::raw_success_suffix),
            id};
}

TEST(ToolListTest, ADocumentIsRenderedOnceAndANewOneReplacesIt) {
    const Json one = Json::array(
        {Json{{"id", "a"}, {"operations", Json::array({operation(Json{{"type", "object"}})})}}});
    Json two = one;
    two[0]["id"] = "b";
    // The second list differs in feature id and in having an output schema, so both the tool name
    // and has_output_schema tell which list is in force.
    two[0]["operations"][0]["output_schema"] = Json{{"type", "object"}};
    ToolListCache cache;
    const auto first = success_reply(one);
    ASSERT_EQ(tools_text(*tools_of_reply(cache, first))[0]["name"], "a__echo");
    const auto stored = cache.find(first.success_document());
    // Without this check a null would let the pointer comparison below pass with nothing stored.
    ASSERT_NE(stored, nullptr);
    // The same bytes under another request id are served from the store.
    const auto again = success_reply(one);
    EXPECT_EQ(cache.find(again.success_document()), stored);
    // This compares pointers, not text: rendering the list anew would give another string and
    // fail.
    EXPECT_EQ(*tools_of_reply(cache, again), stored);

    EXPECT_FALSE(cache.has_output_schema("a__echo"));
    EXPECT_EQ(tools_text(*tools_of_reply(cache, success_reply(two)))[0]["name"], "b__echo");
    // The cache holds one document, so storing the second drops the first.
    EXPECT_EQ(cache.find(first.success_document()), nullptr);
    // The output schemas are those of the list last rendered.
    EXPECT_TRUE(cache.has_output_schema("b__echo"));

    // Failures store nothing: an error answer, and a document with a bad tool.
    const auto id = application::Uuid::random_v4();
    // The error is encoded under the same id that goes with the reply, so what comes back is the
    // program's own error.
    const application::IpcReplyText refused{
        application::encode_response({std::unexpected(application::ApplicationError::make(
                                          application::ErrorCode::busy, "Busy.")),
                                      id}),
        id};
    EXPECT_EQ(tools_of_reply(cache, refused).error().message, "Busy.");
    Json bad = one;
    bad[0]["operations"][0]["input_schema"] = Json{{"type", "string"}};
    const auto bad_reply = success_reply(bad);
    EXPECT_EQ(tools_of_reply(cache, bad_reply).error().message,
              "Feature input schema must be an object");
    EXPECT_EQ(cache.find(bad_reply.success_document()), nullptr);
    // After both failures the last good list is still found, along with its output schemas.
    EXPECT_NE(cache.find(success_reply(two).success_document()), nullptr);
    EXPECT_TRUE(cache.has_output_schema("b__echo"));
}

TEST(ToolListTest, ListingShowsTheConnectToolUntilTheProgramAnswersAndNeverStartsIt) {
    testing::TempRuntime runtime;
    // Automatic startup is enabled here, so a program that stays down shows that listing itself
    // does not start one.
    auto server = testing::make_server(testing::standin_desk_path(), true);
    RequestContext context{RequestId{std::int64_t{1}}, CancelSignal::make(),
                           std::make_shared<PeerHandle>(), Json::object()};
    auto before = testing::run_task(list_mcp_tools(*server, context));
    ASSERT_TRUE(before);
    ASSERT_EQ((*before)["tools"].size(), 1u);
    EXPECT_EQ((*before)["tools"][0]["name"], "kelvanor__connect");
    // Listing started nothing, so a second listing still sees no program.
    EXPECT_EQ((*testing::run_task(list_mcp_tools(*server, context)))["tools"].size(), 1u);

    testing::start_standin(*server);
    auto after = testing::run_task(list_mcp_tools(*server, context));
    ASSERT_TRUE(after);
    std::vector<std::string> names;
    for (const auto& tool : listed_tools(*after)) {
        names.push_back(tool["name"]);
    }
    // The connect tool is gone once the program answers, and the names are compared in order.
    EXPECT_EQ(names, (std::vector<std::string>{"probe__echo", "probe__unpublished", "probe__wait",
                                               "probe__delete"}));
    // The context names no revision, neither in its meta nor through a client, and its answer
    // carries no cacheScope.
    EXPECT_FALSE(after->contains("cacheScope"));
}

}  // namespace
}  // namespace kelvanor::mcp
