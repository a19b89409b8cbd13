/*
 * Checks how the choices offered for an upload are fetched and labelled. The selection decides
 * which cloud list is asked, and events and other options come back in one shared shape with items
 * and a cursor. Failures carry a message, a status and a terminal flag that tells the caller
 * whether to stop trying. The servers match on the full query string, so a wrong parameter finds
 * no scripted reply. The label test at the end needs no server.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_upload_options.hpp"
#include "orsolt_cloud/upload_server.hpp"
#include "support/sign_in_fixtures.hpp"

namespace kelvanor::desk {
namespace {

using testing::CloudTestServer;
using testing::json_reply;

// An event carries more than an option does; the test reads back its name and the cursor "n2",
// which must reach next_cursor.
const std::string events_json =
    R"({"items":[{"id":"e-2","organization":{"id":"org-1","name":"T"},"name":"Spring Test",)"
    R"("startsAt":"2026-04-01T00:00:00Z","endsAt":"2026-04-03T00:00:00Z","archived":false,)"
    R"("access":{"tier":"team","capabilities":[],"sources":[]}}],"nextCursor":"n2",)"
    R"("revision":"r"})";
// The ids run s-9 then s-1, and the names are out of alphabetical order too as Qualifying precedes
// Practice, so sorting by either would show.
const std::string options_json =
    R"({"items":[{"id":"s-9","name":"Qualifying"},{"id":"s-1","name":"Practice"}],)"
    R"("nextCursor":null})";

// These values appear in the route keys as "limit=20&organizationId=org-1", so a change here has
// to be made in those keys as well.
orsolt::api::ResourceQuery team_query() {
    orsolt::api::ResourceQuery query;
    query.organization_id = "org-1";
    query.limit = 20;
    return query;
}

using CloudUploadOptions = testing::UploadTest;

TEST_F(CloudUploadOptions, TheSelectionChoosesTheCloudsListAndTheOrderIsTheClouds) {
    // Exactly "filter_event" goes to the events list. "Filter_event" differs in one capital and
    // goes to upload-options like any other selection, and an empty selection is still sent, as
    // "selection=".
    CloudTestServer api(
        {{"GET /v1/events?limit=20&organizationId=org-1", {json_reply(200, events_json)}},
         {"GET /v1/upload-options?limit=20&organizationId=org-1&selection=session",
          {json_reply(200, options_json)}},
         {"GET /v1/upload-options?limit=20&organizationId=org-1&selection=Filter_event",
          {json_reply(200, R"({"items":[]})")}},
         {"GET /v1/upload-options?limit=20&organizationId=org-1&selection=",
          {json_reply(200, R"({"items":[]})")}}});
    auto session = signed_in(api);
    auto events = fetch_upload_options(*session, team_query(), "filter_event");
    ASSERT_TRUE(events.has_value()) << events.error().message;
    ASSERT_EQ(events->items.size(), 1U);
    EXPECT_EQ(events->items[0].name, "Spring Test");
    EXPECT_EQ(events->next_cursor, "n2");
    auto sessions = fetch_upload_options(*session, team_query(), "session");
    ASSERT_TRUE(sessions.has_value());
    ASSERT_EQ(sessions->items.size(), 2U);
    EXPECT_EQ(sessions->items[0].id, "s-9") << "never re-sorted";
    // Both replies hold an empty list and no nextCursor member, which has to count as success and
    // not as a malformed answer.
    for (const char* selection : {"Filter_event", ""}) {
        auto other = fetch_upload_options(*session, team_query(), selection);
        ASSERT_TRUE(other.has_value()) << selection;
        EXPECT_TRUE(other->items.empty());
    }
}

TEST_F(CloudUploadOptions, AFailureSaysWhetherTryingAgainCanHelp) {
    // The detail text contains the status, so the expected message, for example "Refused 403.",
    // shows that it was taken from the detail and not from the title "x".
    const auto problem = [](int status) {
        return orsolt::api::testing::problem_reply(
            status, R"({"type":"about:blank","title":"x","status":)" + std::to_string(status) +
                        R"(,"code":"x","detail":"Refused )" + std::to_string(status) +
                        R"(.","requestId":"r"})");
    };
    // Terminal means that trying again cannot help: 403 and 409 are final, while 404 leaves a
    // retry open.
    const std::pair<int, bool> cases[] = {{403, true}, {409, true}, {404, false}};
    for (const auto& [status, terminal] : cases) {
        CloudTestServer api({{"GET /v1/upload-options?limit=20&organizationId=org-1&selection=car",
                              {problem(status)}}});
        auto session = signed_in(api);
        auto failed = fetch_upload_options(*session, team_query(), "car");
        ASSERT_FALSE(failed.has_value()) << status;
        EXPECT_EQ(failed.error().message, "Refused " + std::to_string(status) + ".");
        EXPECT_EQ(failed.error().status, status);
        EXPECT_EQ(failed.error().terminal, terminal) << status;
    }
}

TEST_F(CloudUploadOptions, ARefusedTokenIsRefreshedOnceAndAnEndedSessionIsTerminal) {
    using namespace orsolt::api::testing;
    const std::string route = "GET /v1/upload-options?limit=20&organizationId=org-1&selection=car";
    // The first read gets a 401, the token route then hands out a new pair, and the repeated read
    // gets the two options. The caller sees the success alone.
    CloudTestServer api({{route,
                          {problem_reply(401, R"({"type":"about:blank","title":"x",)"
                                              R"("status":401,"code":"x","detail":"No.",)"
                                              R"("requestId":"r"})"),
                           json_reply(200, options_json)}},
                         {token_route, {token_reply("access-2", "refresh-2")}}});
    auto session = signed_in(api);
    auto retried = fetch_upload_options(*session, team_query(), "car");
    ASSERT_TRUE(retried.has_value()) << retried.error().message;
    EXPECT_EQ(retried->items.size(), 2U);

    (void)session->invalidate();  // signed out meanwhile
    // With the session invalidated there is nothing left to refresh, so the fetch fails with the
    // expiry text and is marked terminal.
    auto ended = fetch_upload_options(*session, team_query(), "car");
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error().message, session_expired_message);
    EXPECT_TRUE(ended.error().terminal);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Times that do not read as RFC 3339 pass unchanged, so the table needs no time zone.
TEST(UploadOptionLabel, NameTrackAndTimesJoinAsTheChoiceIsShown) {
    using orsolt::api::records::UploadOption;
    // An empty track name counts as absent. The track comes before the times, and the start is
    // joined with a comma but the end with an en dash, so "A", "Spa", "day one" and "day two" give
    // "A, Spa, day one–day two". With no start, the dash follows the name directly.
    const struct {
        UploadOption option;
        const char* label;
    } cases[] = {
        {{.id = "e", .name = "Spring Test"}, "Spring Test"},
        {{.id = "e", .name = "Spring Test", .track_name = ""}, "Spring Test"},
        {{.id = "e", .name = "Spring Test", .track_name = "Spa"}, "Spring Test, Spa"},
        {{.id = "e",
          .name = "A",
          .starts_at = "day one",
          .ends_at = "day two",
          .track_name = "Spa"},
         "A, Spa, day one\u2013day two"},
        {{.id = "e", .name = "A", .ends_at = "day two"}, "A\u2013day two"},
        {{.id = "e", .name = "A", .starts_at = "day one"}, "A, day one"},
    };
    // The expected label doubles as the failure message, since the cases have no names of their
    // own.
    for (const auto& c : cases)
        EXPECT_EQ(upload_option_label(c.option), c.label) << c.label;
}

}  // namespace
}  // namespace kelvanor::desk
