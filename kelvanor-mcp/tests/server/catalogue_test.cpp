/*
 * Checks the prompt and resource catalogue: what the listings contain, which URIs and prompt
 * arguments are accepted, and when results carry cache hints. The two context helpers supply the
 * protocol revision in different places, the client's data on the peer or the request's own
 * metadata, and the tests compare results under both. Several expectations go by position in the
 * lists, so adding or reordering entries means updating the indices here.
 */
#include "kelvanor-mcp/server/catalogue.hpp"

#include <gtest/gtest.h>

#include "kelvanor-mcp/server/skill_texts.hpp"

namespace kelvanor::mcp {
namespace {

// Gives the revision only through the peer's client data; the request metadata stays an empty
// object.
RequestContext context_at(const char* requested) {
    auto peer = std::make_shared<PeerHandle>();
    peer->set_client(Json{{"protocolVersion", requested}});
    return RequestContext{RequestId{std::int64_t{1}}, CancelSignal::make(), peer, Json::object()};
}

// The peer still says 2025-11-25 here, so a result that differs from context_at's comes from the
// revision named in the request metadata.
RequestContext context_naming(const char* revision) {
    auto context = context_at("2025-11-25");
    context.meta["io.modelcontextprotocol/protocolVersion"] = revision;
    return context;
}

TEST(CatalogueTest, ListsEightPromptsWithOneOptionalTaskArgument) {
    const Json listed = list_workflow_prompts(context_at("2025-11-25"));
    ASSERT_EQ(listed["prompts"].size(), 8u);
    EXPECT_EQ(listed["prompts"][0]["name"], "kelvanor");
    EXPECT_EQ(listed["prompts"][7]["name"], "kelvanor-cli");
    for (const auto& prompt : listed["prompts"]) {
        ASSERT_EQ(prompt["arguments"].size(), 1u);
        EXPECT_EQ(prompt["arguments"][0]["name"], "task");
        EXPECT_EQ(prompt["arguments"][0]["required"], false);
    }
    EXPECT_FALSE(listed.contains("nextCursor"));
    EXPECT_FALSE(listed.contains("ttlMs"));
}

// Positions tie the listing to its texts: resource 4 must have the size of skill text 4, and
// resource 10 that of the CLI reference. The two SDK entries, 8 and 9, are listed without a size.
TEST(CatalogueTest, ListsElevenResources) {
    const Json listed = list_resources(context_at("2025-11-25"));
    const Json& resources = listed["resources"];
    ASSERT_EQ(resources.size(), 11u);
    EXPECT_EQ(resources[4]["uri"], "kelvanor://skills/kelvanor-driver");
    EXPECT_EQ(resources[4]["size"], skill_texts()[4].text.size());
    EXPECT_EQ(resources[8]["uri"], "kelvanor://sdk/README.md");
    EXPECT_FALSE(resources[8].contains("size"));
    EXPECT_EQ(resources[9]["mimeType"], "text/plain");
    EXPECT_FALSE(resources[9].contains("size"));
    EXPECT_EQ(resources[10]["size"], cli_reference_text().size());
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(resources[i]["mimeType"], i == 9 ? "text/plain" : "text/markdown");
    }
}

// Matching is exact: a trailing slash, a trailing space, a capital in the skill name or an
// upper-case scheme each make the URI unknown.
TEST(CatalogueTest, ReadsResourcesByExactUri) {
    const auto context = context_at("2025-11-25");
    const std::pair<const char*, bool> cases[] = {
        {"kelvanor://sdk/README.md", true},     {"kelvanor://sdk/kelvanor.d.luau", true},
        {"kelvanor://cli/commands.md", true},   {"kelvanor://skills/kelvanor-cli", true},
        {"kelvanor://skills/", false},          {"kelvanor://skills/Kelvanor", false},
        {"kelvanor://skills/kelvanor/", false}, {"KELVANOR://sdk/README.md", false},
        {"kelvanor://sdk/README.md ", false},
    };
    for (const auto& [uri, known] : cases) {
        auto read = read_resource(Json{{"uri", uri}}, context);
        // Fatal on a mismatch, because the branches below take the value or the error without
        // testing again.
        ASSERT_EQ(read.has_value(), known) << uri;
        if (known) {
            // A read gives text/plain for all four known URIs, including README.md, which the
            // listing gives as text/markdown.
            EXPECT_EQ((*read)["contents"][0]["mimeType"], "text/plain");
            EXPECT_EQ((*read)["contents"][0]["uri"], uri);
        } else {
            EXPECT_EQ(read.error().code, invalid_params_code);
            EXPECT_EQ(read.error().message, "Unknown Kelvanor resource");
        }
    }
    auto skill = read_resource(Json{{"uri", "kelvanor://skills/kelvanor-cli"}}, context);
    EXPECT_EQ((*skill)["contents"][0]["text"], std::string(skill_texts()[7].text));
}

// The first failing check decides the message: the first case has both an unknown name and an
// unsupported argument, and the name is what gets reported.
TEST(CatalogueTest, PromptGetChecksNameThenArgumentsThenTask) {
    struct Case {
        Json params;
        std::string error;  // empty: success
        std::size_t messages = 0;
    };
    // These two sit on either side of the limit, which counts bytes and not characters. 4097
    // one-byte characters are one too many; the loop below stops at 2048 two-byte characters,
    // exactly 4096 bytes, which is accepted.
    const std::string long_task(4097, 'x');
    std::string multibyte;
    while (multibyte.size() + 2 <= 4096) {
        multibyte += "\xC3\xA9";
    }
    const Case cases[] = {
        {Json{{"name", "nope"}, {"arguments", {{"x", 1}}}}, "Unknown Kelvanor workflow"},
        {Json{{"name", "kelvanor"}, {"arguments", {{"task", "a"}, {"Task", "b"}}}},
         "Only the optional task argument is supported"},
        {Json{{"name", "kelvanor"}, {"arguments", {{"task", nullptr}}}},
         "task must be text of at most 4096 bytes"},
        {Json{{"name", "kelvanor"}, {"arguments", {{"task", 3}}}},
         "task must be text of at most 4096 bytes"},
        {Json{{"name", "kelvanor"}, {"arguments", {{"task", long_task}}}},
         "task must be text of at most 4096 bytes"},
        {Json{{"name", "kelvanor"}}, "", 1},
        {Json{{"name", "kelvanor"}, {"arguments", Json::object()}}, "", 1},
        {Json{{"name", "kelvanor"}, {"arguments", {{"task", "   "}}}}, "", 1},
        {Json{{"name", "kelvanor"}, {"arguments", {{"task", " do it "}}}}, "", 2},
        {Json{{"name", "kelvanor"}, {"arguments", {{"task", multibyte}}}}, "", 2},
    };
    // The message count shows whether a task was added: 1 without a task, with empty arguments or
    // with only blanks, 2 with a real task.
    for (const auto& c : cases) {
        auto got = get_workflow_prompt(c.params);
        if (!c.error.empty()) {
            ASSERT_FALSE(got) << c.params.dump();
            EXPECT_EQ(got.error().code, invalid_params_code);
            EXPECT_EQ(got.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(got) << c.params.dump();
        EXPECT_EQ((*got)["description"], "kelvanor workflow");
        EXPECT_EQ((*got)["messages"].size(), c.messages);
    }
    // Blanks decide only whether there is a task; the text itself is passed on untrimmed, outer
    // spaces included.
    auto spaced =
        get_workflow_prompt(Json{{"name", "kelvanor"}, {"arguments", {{"task", " do it "}}}});
    EXPECT_EQ((*spaced)["messages"][1]["content"]["text"], " do it ");
    EXPECT_FALSE(spaced->contains("ttlMs"));
}

// Both list calls and a resource read must carry the hints when the request names 2026-07-28. The
// last line is the counterpart: with 2025-11-25 known only from the peer, the hint is absent.
TEST(CatalogueTest, CacheHintsFromTheCurrentRevisionOn) {
    const auto current = context_naming("2026-07-28");
    for (const Json& result :
         {list_workflow_prompts(current), list_resources(current),
          *read_resource(Json{{"uri", "kelvanor://sdk/README.md"}}, current)}) {
        EXPECT_EQ(result["ttlMs"], 0);
        EXPECT_EQ(result["cacheScope"], "private");
    }
    EXPECT_FALSE(list_resources(context_at("2025-11-25")).contains("cacheScope"));
}

}  // namespace
}  // namespace kelvanor::mcp
