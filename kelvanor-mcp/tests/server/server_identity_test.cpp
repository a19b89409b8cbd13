/*
 * Pins what the server tells a client about itself and which protocol revision it settles on.
 * Capabilities, schemas and annotations are compared as written text, so a changed key order fails
 * like a changed value, while longer prose is held by its byte count. The last test joins the
 * revision a client asked for with the one a single request names in its meta.
 */
#include "kelvanor-mcp/server/server_identity.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp {
namespace {

TEST(ServerIdentityTest, VersionLineAndConnectTool) {
    EXPECT_EQ(version_line(), "kelvanor-mcp 0.1.0 contract=1 skills=1.4.0\n");
    const Json tool = connect_tool();
    EXPECT_EQ(telemetry::json::write_json(tool["inputSchema"]),
              R"({"type":"object","properties":{},"additionalProperties":false})");
    EXPECT_EQ(telemetry::json::write_json(tool["annotations"]),
              R"({"readOnlyHint":false,"destructiveHint":false,"idempotentHint":true})");
    EXPECT_EQ(tool["name"], "kelvanor__connect");
    // Size counts bytes, so a rewording of equal length passes and a longer or shorter one fails.
    EXPECT_EQ(tool["description"].get<std::string>().size(), 250u);
    EXPECT_FALSE(tool.contains("outputSchema"));
}

TEST(ServerIdentityTest, ServerInformationOffersThreeCapabilities) {
    const Json info = server_info();
    EXPECT_EQ(telemetry::json::write_json(info["capabilities"]),
              R"({"prompts":{},"resources":{},"tools":{"listChanged":true}})");
    EXPECT_EQ(telemetry::json::write_json(info["serverInfo"]),
              R"({"name":"kelvanor","version":"0.1.0"})");
    EXPECT_EQ(info["instructions"].get<std::string>().size(), 503u);
}

TEST(ServerIdentityTest, NegotiatesOnlyTheEarlierRevisions) {
    // An earlier revision is echoed back, while the newer dates and the empty string are answered
    // with 2025-11-25.
    const std::pair<const char*, const char*> cases[] = {
        {"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"}, {"2026-07-28", "2025-11-25"},
        {"2031-01-01", "2025-11-25"}, {"", "2025-11-25"},
    };
    for (const auto& [requested, answered] : cases) {
        EXPECT_EQ(negotiate_revision(requested), answered) << requested;
    }
}

TEST(ServerIdentityTest, TheRevisionTestPrefersTheRequestsOwnRevision) {
    struct Case {
        std::optional<std::string> requested;
        Json meta;
        bool current;
    };
    const Json none = Json::object();
    const auto named = [](const char* revision) {
        return Json{{"io.modelcontextprotocol/protocolVersion", revision}};
    };
    // The meta decides even against the client: 2025-06-18 with 2026-07-28 in the meta is current.
    // The results fit a comparison as text, where 2026-07-28x sorts after 2026-07-28.
    const Case cases[] = {
        {"2025-06-18", named("2026-07-28"), true},
        {"2025-06-18", named("2025-11-25"), false},
        {std::nullopt, named("2027-01-01"), true},
        {std::nullopt, named("2026-07-28x"), true},
        {std::nullopt, none, false},
        {"2025-11-25", none, false},
        // Asked for the current revision and was answered with an earlier one.
        {"2026-07-28", none, true},
        {"2030-01-01", none, true},
    };
    for (const auto& c : cases) {
        // A new peer for each case keeps one case's client from deciding the next.
        auto peer = std::make_shared<PeerHandle>();
        if (c.requested) {
            peer->set_client(Json{{"protocolVersion", *c.requested}});
        }
        RequestContext context{RequestId{std::int64_t{1}}, CancelSignal::make(), peer, c.meta};
        EXPECT_EQ(uses_current_revision(context), c.current)
            << c.meta.dump() << " " << c.requested.value_or("-");
    }
}

}  // namespace
}  // namespace kelvanor::mcp
