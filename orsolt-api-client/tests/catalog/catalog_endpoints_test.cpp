#include <gtest/gtest.h>

#include <functional>

#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

namespace orsolt::api {
namespace {

using testing::CloudTestServer;
using testing::json_of;
using testing::json_reply;
using testing::problem_reply;
using testing::TestReply;

QueryPairs pairs_of(ResourceQuery query) {
    return ResourceQuery::to_query_pairs(std::move(query));
}

TEST(ResourceQuery, SetMembersBecomePairsInOneFixedOrder) {
    EXPECT_TRUE(pairs_of({}).empty());
    EXPECT_EQ(pairs_of({.limit = 0}), (QueryPairs{{"limit", "0"}}));
    EXPECT_EQ(pairs_of({.limit = 4294967295u}), (QueryPairs{{"limit", "4294967295"}}));
    EXPECT_EQ(pairs_of({.include_archived = false}), (QueryPairs{{"includeArchived", "false"}}));
    EXPECT_EQ(pairs_of({.cursor = "", .q = "  fast lap "}),
              (QueryPairs{{"cursor", ""}, {"q", "  fast lap "}}));

    ResourceQuery track_first;
    track_first.track_id = "t-1";
    track_first.tags = {"wet", "race"};
    track_first.q = "spa";
    EXPECT_EQ(pairs_of(track_first),
              (QueryPairs{{"q", "spa"}, {"tag", "wet"}, {"tag", "race"}, {"trackId", "t-1"}}));

    const ResourceQuery all{.cursor = "c",
                            .limit = 50,
                            .q = "q",
                            .tags = {"a", "b", "c"},
                            .track_id = "t",
                            .event_id = "e",
                            .session_id = "s",
                            .driver = "d",
                            .assignment = "mine",
                            .organization_id = "o",
                            .from = "2026-01-01",
                            .to = "2026-02-01",
                            .updated_after = "2026-01-15T00:00:00Z",
                            .include_archived = true,
                            .sort = "startTimestamp",
                            .order = "desc"};
    EXPECT_EQ(pairs_of(all), (QueryPairs{{"cursor", "c"},
                                         {"limit", "50"},
                                         {"q", "q"},
                                         {"tag", "a"},
                                         {"tag", "b"},
                                         {"tag", "c"},
                                         {"trackId", "t"},
                                         {"eventId", "e"},
                                         {"sessionId", "s"},
                                         {"driver", "d"},
                                         {"assignment", "mine"},
                                         {"organizationId", "o"},
                                         {"from", "2026-01-01"},
                                         {"to", "2026-02-01"},
                                         {"updatedAfter", "2026-01-15T00:00:00Z"},
                                         {"includeArchived", "true"},
                                         {"sort", "startTimestamp"},
                                         {"order", "desc"}}));
}

ApiClient catalog_client(const CloudTestServer& server) {
    HttpClientSettings settings = cloud_http_client_builder();
    settings.ca_file = testing::test_certificates().authority;
    auto client = ApiClient::create(server.url("api"), settings);
    if (!client) {
        throw std::runtime_error(client.error().text());
    }
    client->set_access_token("catalog-token");
    return std::move(*client);
}

TEST(CatalogEndpoints, ListsOutingsPageByPageWithTheirFilters) {
    CloudTestServer server({
        {"GET /api/v1/outings?limit=2&q=fast+lap&tag=wet",
         {json_reply(200, testing::outing_page_json(2, "c/2=", std::nullopt))}},
        {"GET /api/v1/outings?cursor=c%2F2%3D&limit=2&q=fast+lap&tag=wet",
         {json_reply(200, testing::outing_page_json(1, std::nullopt, "c/1"))}},
    });
    const ApiClient client = catalog_client(server);
    const ResourceQuery query{.limit = 2, .q = "fast lap", .tags = {"wet"}};
    auto first = client.list_outings(query);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    ASSERT_EQ(first->items.size(), 2u);
    EXPECT_EQ(first->items[1].id, "outing-1");
    EXPECT_EQ(first->items[1].drivers[1].display_name, "Guest \xC3\xA9l\xC3\xA8ve");
    EXPECT_EQ(first->next_cursor, "c/2=");
    EXPECT_EQ(first->revision, "rev-1");

    ResourceQuery next = query;
    next.cursor = first->next_cursor;
    auto second = client.list_outings(next);
    ASSERT_TRUE(second.has_value()) << second.error().text();
    EXPECT_EQ(second->items.size(), 1u);
    EXPECT_EQ(second->next_cursor, std::nullopt);
    EXPECT_EQ(second->previous_cursor, "c/1");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(CatalogEndpoints, EveryCallReachesItsPathAndReadsItsRecord) {
    using kelvanor::application::records::cloud_catalog::EventDetail;
    using kelvanor::application::records::cloud_catalog::TrackDefinitionSummary;
    const TrackDefinitionSummary track{.id = "td-1", .name = "Ring West GP"};
    EventDetail event;
    event.event.id = "e-1";
    event.track_definition_ids = {"td-1"};
    ResourcePage<EventSummary> events;
    events.items = {event.event};
    events.revision = "r";
    ResourcePage<TrackDefinitionSummary> tracks{.items = {track}, .revision = "r"};
    LapSummary lap;
    lap.id = "lap42";
    ResourcePage<LapSummary> laps{.items = {lap}, .revision = "r"};
    ArtifactSummary artifact{.id = "art-1", .kind = "trackDefinition", .state = "ready"};
    OutingDetail outing{.outing = testing::sample_outing(3), .artifacts = {artifact}};
    CloudTestServer server({
        {"GET /api/v1/events?limit=100", {json_reply(200, json_of(events))}},
        {"GET /api/v1/events/e-1", {json_reply(200, json_of(event))}},
        {"GET /api/v1/track-definitions?eventId=e-1", {json_reply(200, json_of(tracks))}},
        {"GET /api/v1/track-definitions/td-1", {json_reply(200, json_of(track))}},
        {"GET /api/v1/track-definitions/td-1/artifacts",
         {json_reply(200, R"({"items":[)" + json_of(artifact) + "]}")}},
        {"GET /api/v1/laps?eventId=e-1", {json_reply(200, json_of(laps))}},
        {"GET /api/v1/laps/lap42",
         {json_reply(200, json_of(LapDetailResponse{.lap = lap, .artifacts = {artifact}}))}},
        {"GET /api/v1/outings/outing-3", {json_reply(200, json_of(outing))}},
    });
    const ApiClient client = catalog_client(server);

    auto listed_events = client.list_events({.limit = 100});
    ASSERT_TRUE(listed_events.has_value()) << listed_events.error().text();
    EXPECT_EQ(listed_events->items.at(0).id, "e-1");
    auto got_event = client.get_event("e-1");
    ASSERT_TRUE(got_event.has_value()) << got_event.error().text();
    EXPECT_EQ(got_event->track_definition_ids, std::vector<std::string>{"td-1"});
    auto listed_tracks = client.list_track_definitions({.event_id = "e-1"});
    ASSERT_TRUE(listed_tracks.has_value()) << listed_tracks.error().text();
    EXPECT_EQ(listed_tracks->items.at(0).name, "Ring West GP");
    auto got_track = client.get_track_definition("td-1");
    ASSERT_TRUE(got_track.has_value()) << got_track.error().text();
    EXPECT_EQ(got_track->id, "td-1");
    auto artifacts = client.list_track_definition_artifacts("td-1");
    ASSERT_TRUE(artifacts.has_value()) << artifacts.error().text();
    EXPECT_EQ(artifacts->at(0).kind, "trackDefinition");
    auto listed_laps = client.list_laps({.event_id = "e-1"});
    ASSERT_TRUE(listed_laps.has_value()) << listed_laps.error().text();
    EXPECT_EQ(listed_laps->items.at(0).id, "lap42");
    auto got_lap = client.get_lap("lap42");
    ASSERT_TRUE(got_lap.has_value()) << got_lap.error().text();
    EXPECT_EQ(got_lap->artifacts.at(0).id, "art-1");
    auto got_outing = client.get_outing("outing-3");
    ASSERT_TRUE(got_outing.has_value()) << got_outing.error().text();
    EXPECT_EQ(got_outing->outing.name, "Run 3");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 8u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_TRUE(request.body.empty()) << request.target;
        EXPECT_FALSE(request.headers.contains("idempotency-key")) << request.target;
        EXPECT_EQ(request.headers.at("authorization"), "Bearer catalog-token");
    }
}

TEST(CatalogEndpoints, ADownloadTicketKeepsItsKeyAcrossRetriesAndItsIdsOneSegmentEach) {
    const std::string path = "/api/v1/outings/o%2E1%20x/artifacts/a%2Fb/download-ticket";
    kelvanor::application::records::cloud_transfers::DownloadTicket ticket;
    ticket.url = "https://files.example/o1";
    ticket.method = "GET";
    ticket.headers = {{"x-signature", "s"}};
    ticket.size_bytes = 12;
    CloudTestServer server(
        {{"POST " + path, {json_reply(503, "{}"), json_reply(200, json_of(ticket))}},
         {"POST /api/v1/laps/l/artifacts/a/download-ticket", {json_reply(503, "{}")}}});
    const ApiClient client = catalog_client(server);
    const std::string key = "6f1c2b9e-3d4a-4c5b-8e7f-0a1b2c3d4e5f";
    auto got = client.create_download_ticket(DownloadCollection::outings, "o.1 x", "a/b", key);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(got->headers.at("x-signature"), "s");
    EXPECT_EQ(got->size_bytes, 12u);
    auto unkeyed = client.create_download_ticket(DownloadCollection::laps, "l", "a", std::nullopt);
    ASSERT_FALSE(unkeyed.has_value());
    EXPECT_EQ(unkeyed.error().text(),
              "Orsolt Cloud returned 503 Service Unavailable with an unexpected response");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);  // the keyed call twice, the unkeyed one once
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].target, path);
        EXPECT_EQ(requests[i].headers.at("idempotency-key"), key);
        EXPECT_TRUE(requests[i].body.empty());
        EXPECT_FALSE(requests[i].headers.contains("content-type"));
    }
    EXPECT_FALSE(requests[2].headers.contains("idempotency-key"));
}

TEST(CatalogEndpoints, ATicketRefusedAs401IsAskedAgainWithItsKeyAfterTheTokenIsRefreshed) {
    // The managed download's road: the first ticket request meets an expired
    // token, the session refreshes it, and the same call is made again.
    const std::string path = "POST /api/v1/laps/l-1/artifacts/a-1/download-ticket";
    kelvanor::application::records::cloud_transfers::DownloadTicket ticket;
    ticket.url = "https://files.example/l1";
    ticket.method = "GET";
    CloudTestServer server({
        {path,
         {problem_reply(401, R"({"type":"t","title":"Unauthorized","status":401,)"
                             R"("code":"token_expired","detail":"The access token has expired",)"
                             R"("requestId":"r-1"})"),
          json_reply(200, json_of(ticket))}},
        {testing::token_route, {testing::token_reply("fresh-token", "rt-2")}},
    });
    const ApiClient client = catalog_client(server);
    const std::string key = "5c0e4f8a-9b1d-4a2e-8c3f-7d6e5a4b3c2d";
    auto refused = client.create_download_ticket(DownloadCollection::laps, "l-1", "a-1", key);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ApiError::Kind::problem);
    EXPECT_EQ(refused.error().status, 401);
    EXPECT_EQ(refused.error().text(), "The access token has expired");

    auto tokens = refresh_token_grant(testing::sign_in_client(server), "rt-1");
    ASSERT_TRUE(tokens.has_value()) << tokens.error().text();
    client.set_access_token(tokens->access_token);
    auto got = client.create_download_ticket(DownloadCollection::laps, "l-1", "a-1", key);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(got->url, "https://files.example/l1");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);  // the 401 was not retried by the send path
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer catalog-token");
    EXPECT_EQ(requests[2].headers.at("authorization"), "Bearer fresh-token");
    EXPECT_EQ(requests[0].headers.at("idempotency-key"), key);
    EXPECT_EQ(requests[2].headers.at("idempotency-key"), key);
}

TEST(CatalogEndpoints, ErrorRepliesAndUndecodableSuccessesBecomeTheirErrors) {
    TestReply no_content = json_reply(204, "");
    CloudTestServer server({
        {"GET /api/v1/outings/gone",
         {problem_reply(404, R"({"type":"t","title":"Not Found","status":404,"code":"missing",)"
                             R"("detail":"Outing not found","requestId":"r"})")}},
        {"GET /api/v1/outings", {json_reply(200, ""), no_content}},
        {"GET /api/v1/events?limit=1", {json_reply(200, R"({"items":[],"revision":7})")}},
    });
    const ApiClient client = catalog_client(server);
    auto gone = client.get_outing("gone");
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, ApiError::Kind::problem);
    EXPECT_EQ(gone.error().text(), "Outing not found");
    for (long status : {200L, 204L}) {
        auto empty = client.list_outings({});
        ASSERT_FALSE(empty.has_value());
        EXPECT_EQ(empty.error().kind, ApiError::Kind::undecodable_reply);
        EXPECT_EQ(empty.error().status, status);
        EXPECT_EQ(empty.error().expected_type, "ResourcePage");
    }
    auto wrong = client.list_events({.limit = 1});
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, ApiError::Kind::undecodable_reply);
    EXPECT_EQ(wrong.error().body, R"({"items":[],"revision":7})");
    EXPECT_EQ(server.requests().size(), 4u);  // the 404 was not retried
}

}  // namespace
}  // namespace orsolt::api
