/*
 * Runs CloudCatalogLoads against a scripted HTTP server and checks both what it posts and what it
 * asks for. The tests go the same way: script the routes, make a signed-in session on that server,
 * build the loads from the session, then call a load with a sink that collects events. A load
 * returns failure text or nothing, and its events are checked right after it returns, so the sink
 * must have run by then. The server's request record shows which requests were made, repeated or
 * never sent.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_catalog_loads.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::outing_page_json;
using orsolt::api::testing::TestReply;
using orsolt::api::testing::token_reply;
using orsolt::api::testing::token_route;

// The single tag "wet" is what the paging test looks for in the posted options.
const std::string options_json = R"({"tracks":[{"id":"t","name":"Ring"}],"tags":["wet"],)"
                                 R"("drivers":[],"revision":"r1"})";

class CloudCatalogLoadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so a machine without the
        // private keyring reports skipped tests, not failed ones.
        std::string why;
        if (!platform::testing::use_private_keyring(why)) {
            GTEST_SKIP() << "no keyring daemon: " << why;
        }
    }
    // A signed-in session of the server's cloud.
    std::shared_ptr<CloudSession> signed_in(const CloudTestServer& server) {
        // Both base addresses lead to the one test server, so a sign-in request would show up in
        // the same record as the catalog requests and upset the counts.
        auto made =
            CloudSession::create({.api_base_url = server.url(),
                                  .sign_in_base_url = server.url("auth/"),
                                  .client_id = "kelvanor-desktop",
                                  .ca_file = orsolt::api::testing::test_certificates().authority});
        EXPECT_TRUE(made.has_value());
        orsolt::api::TokenSet tokens;
        tokens.access_token = "access-1";
        tokens.refresh_token = "refresh-1";
        // The tokens are put in directly, with no request made: the last test finds the server's
        // record still empty after this.
        EXPECT_TRUE((*made)->install_token_set(0, tokens).has_value());
        return *made;
    }
    // Gives method and full target in recorded order, so comparing the list pins the order of
    // requests and also the order of the query parameters within each.
    std::vector<std::string> targets(const CloudTestServer& server) {
        std::vector<std::string> sent;
        for (const auto& request : server.requests()) {
            sent.push_back(request.method + " " + request.target);
        }
        return sent;
    }
};

TEST_F(CloudCatalogLoadsTest, OutingsArePagedAndFilteredAndTheirOptionsAskedOncePerTeam) {
    const std::string first =
        "GET /v1/outings?limit=2&q=spa&tag=wet&organizationId=org-1&"
        "sort=startedAt&order=desc";
    // Same query as the first page with the cursor put in front; the other parameters must be
    // repeated unchanged.
    const std::string next =
        "GET /v1/outings?cursor=c2&limit=2&q=spa&tag=wet&"
        "organizationId=org-1&sort=startedAt&order=desc";
    // Each route lists one reply, yet the test asks for the first page three times and the options
    // twice, so a reply has to serve repeats.
    CloudTestServer server({
        {"GET /v1/resource-filter-options/outing?organizationId=org-1",
         {json_reply(200, options_json)}},
        {first, {json_reply(200, outing_page_json(2, "c2"))}},
        {next, {json_reply(200, outing_page_json(1, std::nullopt, "c1"))}},
    });
    auto session = signed_in(server);
    CloudCatalogLoads loads(*session);
    std::vector<CatalogEvent> events;
    const auto sink = [&](CatalogEvent event) { events.push_back(std::move(event)); };
    orsolt::api::ResourceQuery query;
    query.limit = 2;
    query.q = "spa";
    query.tags = {"wet"};
    query.organization_id = "org-1";
    query.sort = "startedAt";
    query.order = "desc";

    // False here means no failure text. The options are posted before the page, which is why
    // events[0] and events[1] are read in that order below.
    ASSERT_FALSE(loads.load_collection(query, true, CollectionKind::outings, sink));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<FilterOptionsLoaded>(events[0]).options.tags,
              std::vector<std::string>{"wet"});
    // This and page below refer into events, and a later push_back may move its elements. The
    // cursor is therefore copied into the query before the next load, and neither reference is
    // used after that.
    const auto& loaded = std::get<CollectionLoaded>(events[1]);
    EXPECT_TRUE(loaded.fresh);
    EXPECT_EQ(loaded.organization_id, "org-1");
    const auto& page = std::get<2>(loaded.list.page);
    EXPECT_EQ(page.items.size(), 2u);
    ASSERT_TRUE(page.next_cursor.has_value());

    // The next page: only the page is asked for.
    query.cursor = *page.next_cursor;
    ASSERT_FALSE(loads.load_collection(query, false, CollectionKind::outings, sink));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(std::get<CollectionLoaded>(events[2]).fresh);
    EXPECT_FALSE(std::get<2>(std::get<CollectionLoaded>(events[2]).list.page).next_cursor);

    // A fresh load again posts the cached options without asking.
    query.cursor.reset();
    ASSERT_FALSE(loads.load_collection(query, true, CollectionKind::outings, sink));
    // Three loads make four requests: options and page, then the next page, then the first page
    // alone.
    EXPECT_EQ(targets(server), (std::vector<std::string>{
                                   "GET /v1/resource-filter-options/outing?organizationId=org-1",
                                   first, next, first}));
    // After a team refresh the options are asked for again.
    loads.forget_filter_options();
    ASSERT_FALSE(loads.load_collection(query, true, CollectionKind::outings, sink));
    // Two more than the four above: the options and the first page.
    EXPECT_EQ(server.requests().size(), 6u);
}

// A page of events is posted as the cloud listed it: the query chose the events, and the
// listing's order and its events about to run stay as they came.
TEST_F(CloudCatalogLoadsTest, AListedPageOfEventsIsPostedAsItCame) {
    const auto now = std::chrono::system_clock::now();
    const auto at = [&](std::chrono::hours offset) { return format_rfc3339(now + offset); };
    orsolt::api::ResourcePage<orsolt::api::EventSummary> page;
    page.items.push_back({.id = "ended", .starts_at = at(-3h), .ends_at = at(-1h)});
    page.items.push_back({.id = "running", .starts_at = at(-1h), .ends_at = at(1h)});
    // A start that is no date catches a load that parses times and drops what it can't read. It
    // also catches a sort by text: "soon" sorts after digits, so it would land behind "later".
    page.items.push_back({.id = "unreadable", .starts_at = "soon", .ends_at = at(1h)});
    page.items.push_back({.id = "later", .starts_at = at(1h), .ends_at = at(2h)});
    page.revision = "r";
    CloudTestServer server({{"GET /v1/events?organizationId=org-1",
                             {json_reply(200, orsolt::api::testing::json_of(page))}}});
    auto session = signed_in(server);
    CloudCatalogLoads loads(*session);
    std::vector<CatalogEvent> events;
    const auto sink = [&](CatalogEvent event) { events.push_back(std::move(event)); };
    orsolt::api::ResourceQuery query;
    query.organization_id = "org-1";
    ASSERT_EQ(loads.load_events(query, sink), std::nullopt);
    ASSERT_EQ(events.size(), 1U);
    const auto ids = [](const CatalogEvent& event) {
        std::vector<std::string> out;
        for (const auto& item : std::get<EventsLoaded>(event).page.items)
            out.push_back(item.id);
        return out;
    };
    EXPECT_EQ(ids(events[0]),
              (std::vector<std::string>{"ended", "running", "unreadable", "later"}));
}

// An event's detail asks for its track definitions and its laps at once: each listing's reply
// waits here for the other listing to arrive. A failure loses the whole detail, the track
// definitions' failure first.
TEST_F(CloudCatalogLoadsTest, AnEventsTwoListingsAreAskedForAtOnce) {
    // Both listings must carry exactly this query; only the path in front differs.
    const std::string lists = "?limit=100&eventId=e-1&organizationId=org-1";
    const std::string empty_page = R"({"items":[],"revision":"r"})";
    // The {} in the detail is filled with the listing's name, so the failure text tells which of
    // the two was reported.
    const std::string refused = R"({"type":"about:blank","title":"Gone","status":410,)"
                                R"("code":"gone","detail":"The {} are gone.","requestId":"r"})";
    struct Case {
        const char* name;
        bool definitions_fail;
        bool laps_fail;
        std::optional<std::string> failure;
    };
    orsolt::api::EventDetail detail;
    detail.event.id = "e-1";
    const Case cases[] = {
        {"both listed", false, false, std::nullopt},
        {"the laps refused", false, true, "The laps are gone."},
        {"both refused", true, true, "The track definitions are gone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each listing's reply is held until both listings have arrived.
        struct Meeting {
            std::mutex mutex;
            std::condition_variable arrived;
            int count = 0;
            bool met = true;  // until a reply waited in vain for the other listing
        };
        // Shared ownership, as the reply handlers keep their own copies of the pointer. A new one
        // per case starts the count at zero, which the wait for exactly 2 relies on.
        auto meeting = std::make_shared<Meeting>();
        const auto listing = [&, meeting](std::string what, bool fail) {
            TestReply reply;
            reply.respond = [=](const orsolt::api::testing::RecordedRequest&) {
                std::unique_lock lock(meeting->mutex);
                ++meeting->count;
                meeting->arrived.notify_all();
                // Waiting releases the lock, so the other reply can raise the count. The second to
                // arrive finds 2 and goes straight on.
                const bool met =
                    meeting->arrived.wait_for(lock, 10s, [&] { return meeting->count == 2; });
                // Once false it stays false. If the listings were asked for in turn, the first
                // would time out after 10 s and clear it, and the second, finding the count at 2,
                // must not set it again.
                meeting->met = meeting->met && met;
                if (!fail)
                    return json_reply(200, empty_page);
                std::string body = refused;
                body.replace(body.find("{}"), 2, what);
                return orsolt::api::testing::problem_reply(410, body);
            };
            return std::vector<TestReply>{reply};
        };
        // The server has to answer side by side: a held reply would otherwise keep the other
        // listing from being handled, and the wait could only time out.
        CloudTestServer server(
            {{"GET /v1/events/e-1", {json_reply(200, orsolt::api::testing::json_of(detail))}},
             {"GET /v1/track-definitions" + lists,
              listing("track definitions", c.definitions_fail)},
             {"GET /v1/laps" + lists, listing("laps", c.laps_fail)}},
            CloudTestServer::Mode::tls, CloudTestServer::Answering::side_by_side);
        auto session = signed_in(server);
        CloudCatalogLoads loads(*session);
        std::vector<CatalogEvent> events;
        const auto failure = loads.load_event(
            "org-1", "e-1", [&](CatalogEvent event) { events.push_back(std::move(event)); });
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(events.size(), c.failure ? 0U : 1U);
        EXPECT_TRUE(meeting->met) << "one listing was asked for only after the other's reply";
        // The event itself and its two listings, also when a listing is refused.
        EXPECT_EQ(server.requests().size(), 3U);
    }
}

TEST_F(CloudCatalogLoadsTest, FailedLoadsPostNothingAndSayWhy) {
    CloudTestServer server({
        {"GET /v1/resource-filter-options/lap?organizationId=org-1", {json_reply(500, "{}")}},
        {"GET /v1/events/e-1", {json_reply(200, R"({"id":"e-1"})")}},
    });
    auto session = signed_in(server);
    CloudCatalogLoads loads(*session);
    std::vector<CatalogEvent> events;
    const auto sink = [&](CatalogEvent event) { events.push_back(std::move(event)); };

    // An empty query names no organization, and both loads must notice that before they send
    // anything.
    EXPECT_EQ(loads.load_collection({}, true, CollectionKind::laps, sink),
              collection_team_required_message);
    EXPECT_EQ(loads.load_events({}, sink), team_required_message);
    EXPECT_TRUE(server.requests().empty());

    orsolt::api::ResourceQuery query;
    query.organization_id = "org-1";
    auto refused = loads.load_collection(query, true, CollectionKind::laps, sink);
    ASSERT_TRUE(refused.has_value());
    // The body {} holds no problem detail, so the text is built from the status; the 410 replies
    // above have a detail, and that is shown instead.
    EXPECT_EQ(*refused,
              "Orsolt Cloud returned 500 Internal Server Error with an unexpected response");
    EXPECT_EQ(server.requests().size(), 1u) << "no page after failed options";
    EXPECT_TRUE(events.empty());

    // After sign-out every load is refused with the expired text, without a request.
    session->sign_out(session->invalidate());
    // Counted after the sign-out, so a request made by signing out itself would not be blamed on
    // the loads below.
    const std::size_t sent = server.requests().size();
    // The query still names org-1, so the missing team can't be the reason for this refusal.
    EXPECT_EQ(loads.load_collection(query, false, CollectionKind::laps, sink),
              session_expired_message);
    EXPECT_EQ(loads.load_event("org-1", "e-1", sink), session_expired_message);
    EXPECT_EQ(server.requests().size(), sent);
}

}  // namespace
}  // namespace kelvanor::desk
