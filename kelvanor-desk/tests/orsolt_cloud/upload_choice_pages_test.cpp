// The choices of the outing and laps upload dialogs, asked of a loopback cloud through the
// signed-in runtime: a page of them at a time, searched for by the cloud, a failure shown with
// Retry; the laps' first choice "No Track Definition", with which nothing is sent.
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_upload_options.hpp"
#include "kelvanor-desk/orsolt_cloud/paged_choice_footer.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_event_choices.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt_cloud/cloud_fixture.hpp"
#include "orsolt_cloud/upload_server.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/root_window.hpp"
#include "support/sign_in_fixtures.hpp"
#include "ui-framework/scene.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using testing::CloudTestServer;
using testing::json_reply;

// The account that every test signs in with. Its one team has the id org-1, which is also the
// organizationId in the routes below and the active team of the forms.
const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Team"}],)"
    R"("uploadOrganizations":[{"id":"org-1","name":"Team"}]})";

// Builds a page with one item. `next` goes into the JSON as it stands, so a cursor has to bring
// its own quotes, as in R"("c2")", while the default null makes this the last page. The fixed
// trackName is why "Spring" is later labelled "Spring, Spa".
std::string options(const std::string& id, const std::string& name,
                    const std::string& next = "null") {
    return R"({"items":[{"id":")" + id + R"(","name":")" + name + R"(","trackName":"Spa"}],)" +
           R"("nextCursor":)" + next + "}";
}

// requests_to compares these routes with the request's whole target, so the order of the
// parameters counts as much as their values.
constexpr const char* events =
    "GET /v1/upload-options?limit=50&q=&organizationId=org-1&selection=event";
// c2 is the cursor that the first page hands out as its nextCursor in the paging test.
constexpr const char* second_page =
    "GET /v1/upload-options?cursor=c2&limit=50&q=&organizationId=org-1&selection=event";
constexpr const char* sessions_of_spring =
    "GET /v1/upload-options?limit=50&q=&eventId=e-1&organizationId=org-1&selection=session";
// A search carries no cursor: it starts again at the first page of what was typed.
constexpr const char* searched =
    "GET /v1/upload-options?limit=50&q=aut&organizationId=org-1&selection=event";

// How many requests of `route` ("METHOD /path?query") the server took.
std::size_t requests_to(const CloudTestServer& server, std::string_view route) {
    std::size_t count = 0;
    for (const auto& request : server.requests())
        count += (request.method + " " + request.target) == route;
    return count;
}

// Gives the tests a runtime host that has finished signing in to the loopback server, and a way to
// wait for answers that arrive on other threads. A test starts its server first, then the host,
// then the window and the form, so they are torn down the other way round and the server outlasts
// those that ask it.
class UploadChoicePages : public testing::UploadTest {
  protected:
    // Needs a server that answers the device, token and /v1/me routes. It blocks the calling
    // thread until the sign-in is reported, for 60 seconds at most.
    std::shared_ptr<CloudRuntimeHost> signed_in_host(const CloudTestServer& api) {
        CloudRuntimeSettings settings{
            .session = {.api_base_url = api.url(),
                        .sign_in_base_url = api.url("auth/"),
                        .client_id = "kelvanor-desktop",
                        .ca_file = orsolt::api::testing::test_certificates().authority},
            .downloads_folder = folder_.path() / "downloads",
            .transfer_journal_folder = {},
            .temp_folder = {},
            .pace = {}};
        SignInControls controls;
        // No browser is opened, and the waits of the sign-in return at once, so it runs as fast as
        // the server answers.
        controls.open_url = [](const std::string&) {};
        controls.wait = [](std::chrono::seconds) {};
        // The session exists from the start of the sign-in; its requests can go out once the
        // sign-in has ended with the tokens in place.
        struct SignedIn {
            // A promise can be set only once and throws the second time, so a further
            // SessionSignedIn report must not reach set_value.
            std::once_flag once;
            std::promise<void> promise;
        };
        // Shared with the report callback, which the host keeps after this function has returned;
        // a reference to a local would dangle by then.
        auto signed_in = std::make_shared<SignedIn>();
        auto host = std::make_shared<CloudRuntimeHost>(
            settings, controls, [signed_in](CloudRuntimeReport report) {
                // The sign-in is nested three deep: a SessionReport among the reports, a
                // CloudSessionEvent in it, and SessionSignedIn in that. Any other report leaves a
                // null pointer on the way and is passed over.
                const auto* session = std::get_if<SessionReport>(&report);
                const auto* event =
                    session ? std::get_if<CloudSessionEvent>(&session->event) : nullptr;
                if (event && std::holds_alternative<SessionSignedIn>(*event))
                    std::call_once(signed_in->once, [&] { signed_in->promise.set_value(); });
            });
        const auto done = signed_in->promise.get_future();
        host->session_loop().post(SignIn{});
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. After a timeout the test is marked as failed, but the host is
        // still returned.
        EXPECT_EQ(done.wait_for(60s), std::future_status::ready);
        return host;
    }
    // Runs the window until `done` holds; false after ten seconds.
    template <typename F>
    bool settle_until(testing::RootWindow& w, F done) {
        // Up to 30 s: the loopback cloud answers slowly while the whole suite runs beside it.
        for (int i = 0; i < 3000; ++i) {
            // Settling comes before the check, so the condition is tried on a window that has
            // taken in what has arrived. The sleep then gives the server and the pool real time,
            // which moving the test clock would not.
            w.settle();
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(UploadChoicePages, TheEventsComeAPageAtATimeSearchedByTheCloudAndAFailureOffersRetry) {
    using namespace orsolt::api::testing;
    // The replies of a route are used in turn: the second page is refused with 400 at first and
    // comes when it is asked for again.
    CloudTestServer api(
        {{device_route, {json_reply(200, device_authorization_json(1))}},
         {token_route, {token_reply("access-1", "refresh-1")}},
         {"GET /v1/me", {json_reply(200, me_json)}},
         {events_route, {no_events_reply()}},
         {events, {json_reply(200, options("e-1", "Spring", R"("c2")"))}},
         {second_page, {json_reply(400, "{}"), json_reply(200, options("e-2", "Autumn"))}},
         {searched, {json_reply(200, options("e-2", "Autumn"))}}});
    auto host = signed_in_host(api);
    testing::RootWindow w;
    auto view = create_outing_upload_view({.teams = {{"org-1", "Team", std::nullopt}},
                                           .active_team_id = "org-1",
                                           .session_counter = 0},
                                          w.window, w.app);
    load_upload_choices(view, host, w.window, w.app);
    // Opened while the first page is still on its way. The cloud is left empty, since this test
    // only pages and searches and never presses Upload.
    open_files_upload_dialog({.view = view,
                              .request = std::make_shared<const FilesUploadRequest>(
                                  FileUploadRequest{.data_file = "/d/run.kln",
                                                    .further_files = {},
                                                    .video_choice = std::nullopt,
                                                    .temporary = false}),
                              .cloud = {},
                              .title = "Upload Outing to Cloud",
                              .element_id = "upload-outing-to-cloud-confirm"},
                             w.window, w.app);
    const auto select = *view.read(w.app).event_select;
    // load_upload_choices has to run before this: it enters the paging state of the event select
    // in choice_pages under the select's id, and at() throws if there is none.
    const auto pages = view.read(w.app).choice_pages.at(select.id());
    const auto chosen = [&] {
        const auto& c = select.read(w.app).chosen();
        return c ? c->value : std::string();
    };

    // The first page: its first event is chosen, labelled with its track, and there is a next.
    ASSERT_TRUE(settle_until(w, [&] { return chosen() == "e-1"; }));
    EXPECT_EQ(select.read(w.app).chosen()->label, "Spring, Spa");
    EXPECT_EQ(pages.read(w.app).next_cursor, "c2");
    ASSERT_NE(w.button("Next"), nullptr);

    // The next page fails first: its message stays with Retry, which asks for the same page; the
    // list meanwhile offers only its first choice and the choice kept.
    ASSERT_TRUE(w.click("Next"));
    // This relies on the click having set loading already. Otherwise the wait would end at once on
    // the first page's state, and the check for the error would fail.
    ASSERT_TRUE(settle_until(w, [&] { return !pages.read(w.app).loading; }));
    ASSERT_TRUE(pages.read(w.app).error.has_value());
    const auto shown_values = [&] {
        std::vector<std::string> values;
        for (const auto& option : select.read(w.app).shown())
            values.push_back(option.value);
        return values;
    };
    EXPECT_EQ(shown_values(), (std::vector<std::string>{"", "e-1"}));
    EXPECT_EQ(chosen(), "e-1") << "a failure keeps the choice";
    ASSERT_TRUE(w.click("Retry"));
    ASSERT_TRUE(settle_until(w, [&] {
        const auto& shown = select.read(w.app).shown();
        return std::ranges::any_of(shown, [](const auto& o) { return o.value == "e-2"; });
    }));
    // One request was refused and one came from Retry, both with the cursor c2.
    EXPECT_EQ(requests_to(api, second_page), 2u);
    EXPECT_FALSE(pages.read(w.app).error.has_value());
    // The choice made on the first page stays offered after the first choice.
    ASSERT_GE(select.read(w.app).shown().size(), 3u);
    EXPECT_EQ(select.read(w.app).shown()[1].value, "e-1");
    EXPECT_EQ(chosen(), "e-1");

    // Typing asks the cloud once, after a pause, for the first page of what was typed.
    w.app.update(select, [](UploadSearchSelect& s, auto& cx) {
        s.search("a", cx);
        s.search("au", cx);
        s.search("aut", cx);
    });
    w.settle();
    EXPECT_EQ(shown_values(), (std::vector<std::string>{"", "e-1"}))
        << "the earlier page's choices go at once; the first choice and the choice kept stay";
    EXPECT_EQ(requests_to(api, searched), 0u) << "not before the pause";
    // Moves the test clock, not real time, past the typing pause; the answer itself still needs
    // the real waiting that settle_until does.
    w.test_app.advance_clock(300ms);
    ASSERT_TRUE(settle_until(w, [&] { return requests_to(api, searched) == 1; }));
    // The server counts a request before its answer has reached the list, so the end of the load
    // needs a wait of its own.
    ASSERT_TRUE(settle_until(w, [&] { return !pages.read(w.app).loading; }));
    // The list was on its second page before the search, so the count of pages has to start over.
    EXPECT_EQ(pages.read(w.app).page_number(), 1u);
}

// A load that ends without an answer (it broke off on the pool) says so under the select, keeps
// the choice made, and Retry asks the cloud for the same page again.
TEST_F(UploadChoicePages, ALoadThatEndsWithoutAnAnswerAsksToTryAgainAndKeepsTheChoice) {
    using namespace orsolt::api::testing;
    CloudTestServer api(
        {{device_route, {json_reply(200, device_authorization_json(1))}},
         {token_route, {token_reply("access-1", "refresh-1")}},
         {"GET /v1/me", {json_reply(200, me_json)}},
         {events_route, {no_events_reply()}},
         {events,
          {json_reply(200, options("e-1", "Spring")), json_reply(200, options("e-1", "Spring"))}}});
    auto host = signed_in_host(api);
    testing::RootWindow w;
    auto view = create_outing_upload_view({.teams = {{"org-1", "Team", std::nullopt}},
                                           .active_team_id = "org-1",
                                           .session_counter = 0},
                                          w.window, w.app);
    load_upload_choices(view, host, w.window, w.app);
    open_files_upload_dialog({.view = view,
                              .request = std::make_shared<const FilesUploadRequest>(
                                  FileUploadRequest{.data_file = "/d/run.kln",
                                                    .further_files = {},
                                                    .video_choice = std::nullopt,
                                                    .temporary = false}),
                              .cloud = {},
                              .title = "Upload Outing to Cloud",
                              .element_id = "upload-outing-to-cloud-confirm"},
                             w.window, w.app);
    const auto select = *view.read(w.app).event_select;
    const auto pages = view.read(w.app).choice_pages.at(select.id());
    const auto chosen = [&] {
        const auto& c = select.read(w.app).chosen();
        return c ? c->value : std::string();
    };
    ASSERT_TRUE(settle_until(w, [&] { return chosen() == "e-1"; }));

    // Stands in for a load on the pool that throws. guarded_choice_load has to catch this and end
    // with an outcome, for the list can show a message only if the task completes.
    auto broken = w.app.background().spawn([] {
        return guarded_choice_load(
            []() -> UploadChoiceOutcome { throw std::runtime_error("the load broke off"); });
    });
    // The broken task is moved into the lambda and on from there, hence the mutable. What is
    // captured by reference lives to the end of the test, beyond the waits below.
    auto filling = w.app.foreground().spawn([&, broken = std::move(broken)]() mutable {
        // Feeds the broken load through the same function that fills the list after a real one. It
        // is given the session that is current now, so the failure counts as a failed load and not
        // as an answer to an ended session, which has a message of its own.
        return fill_upload_choices(
            select.downgrade(), pages.downgrade(), host,
            {.load = {.selection = "event", .first_label = "No event", .team_id = "org-1"}},
            std::move(broken), host->session_loop().current_session(), w.app);
    });
    ASSERT_TRUE(settle_until(w, [&] { return pages.read(w.app).error.has_value(); }));
    EXPECT_EQ(*pages.read(w.app).error, "Could not load choices. Try again.");
    EXPECT_FALSE(pages.read(w.app).loading);
    EXPECT_EQ(chosen(), "e-1") << "the choice made stays";

    ASSERT_TRUE(w.click("Retry"));
    ASSERT_TRUE(settle_until(
        w, [&] { return !pages.read(w.app).loading && !pages.read(w.app).error.has_value(); }));
    // The form's first load and Retry make two; the broken load threw before it could send
    // anything.
    EXPECT_EQ(requests_to(api, events), 2u) << "the same page is asked again";
    EXPECT_EQ(chosen(), "e-1");
}

// A scope change ends the load running for the old scope: choosing no event right after an
// event was chosen drops its sessions' load, so its answer cannot refill the cleared list.
TEST_F(UploadChoicePages, ChoosingNoEventAbandonsTheSessionsStillLoadingForTheEventBefore) {
    using namespace orsolt::api::testing;
    CloudTestServer api({{device_route, {json_reply(200, device_authorization_json(1))}},
                         {token_route, {token_reply("access-1", "refresh-1")}},
                         {"GET /v1/me", {json_reply(200, me_json)}},
                         {events_route, {no_events_reply()}},
                         {events, {json_reply(200, options("e-1", "Spring"))}},
                         {sessions_of_spring, {json_reply(200, options("s-1", "Morning"))}}});
    auto host = signed_in_host(api);
    testing::RootWindow w;
    auto view = create_outing_upload_view({.teams = {{"org-1", "Team", std::nullopt}},
                                           .active_team_id = "org-1",
                                           .session_counter = 0},
                                          w.window, w.app);
    load_upload_choices(view, host, w.window, w.app);
    open_files_upload_dialog({.view = view,
                              .request = std::make_shared<const FilesUploadRequest>(
                                  FileUploadRequest{.data_file = "/d/run.kln",
                                                    .further_files = {},
                                                    .video_choice = std::nullopt,
                                                    .temporary = false}),
                              .cloud = {},
                              .title = "Upload Outing to Cloud",
                              .element_id = "upload-outing-to-cloud-confirm"},
                             w.window, w.app);
    const auto events_select = *view.read(w.app).event_select;
    const auto sessions_select = *view.read(w.app).session_select;
    // Whether the event, session and car selects were last drawn disabled.
    const auto disabled_selects = [&] {
        // Settles first, so that the states read are those of the latest drawing. The result is in
        // the order event, session, car.
        w.settle();
        std::vector<bool> disabled;
        for (const auto& select : {view.read(w.app).event_select, view.read(w.app).session_select,
                                   view.read(w.app).car_select})
            disabled.push_back(select->read(w.app).select().read(w.app).disabled);
        return disabled;
    };
    // The first event is chosen by itself, which starts the load of its sessions.
    ASSERT_TRUE(settle_until(w, [&] {
        const auto& c = events_select.read(w.app).chosen();
        return c && c->value == "e-1";
    }));
    // Taken only now, because the sessions have paging state once an event is chosen. The handle
    // is kept so that this state can still be read after the form has removed it from
    // choice_pages.
    const auto sessions = view.read(w.app).choice_pages.at(sessions_select.id());
    EXPECT_EQ(disabled_selects(), (std::vector<bool>{false, false, false}));

    // Index 0 is the list's first choice, which stands for no event; e-1 comes after it.
    w.app.update(events_select, [](UploadSearchSelect& s, auto& cx) { s.choose(0, cx); });
    // These checks come before the window settles again: the old load has to be dropped by the
    // choice itself and not by some later drawing.
    EXPECT_FALSE(view.read(w.app).choice_pages.contains(sessions_select.id()));
    EXPECT_FALSE(sessions.read(w.app).running) << "the old event's load is dropped";
    EXPECT_FALSE(sessions.read(w.app).loading);
    // Gives a late answer the chance to arrive before the list is checked for being empty.
    w.settle();
    EXPECT_FALSE(sessions_select.read(w.app).chosen());
    EXPECT_TRUE(sessions_select.read(w.app).shown().empty());
    // Without an event the session and car selects have nothing to choose from.
    EXPECT_EQ(disabled_selects(), (std::vector<bool>{false, true, true}));
}

// A first page that would preselect its first event but holds none still tells the form that
// the event choice stands, as a preselected event would.
TEST_F(UploadChoicePages, AnEmptyPreselectingPageStillTellsTheChoice) {
    using namespace orsolt::api::testing;
    CloudTestServer api({{device_route, {json_reply(200, device_authorization_json(1))}},
                         {token_route, {token_reply("access-1", "refresh-1")}},
                         {"GET /v1/me", {json_reply(200, me_json)}},
                         {events_route, {no_events_reply()}},
                         {events, {json_reply(200, R"({"items":[],"nextCursor":null})")}}});
    auto host = signed_in_host(api);
    testing::RootWindow w;
    auto view = create_outing_upload_view({.teams = {{"org-1", "Team", std::nullopt}},
                                           .active_team_id = "org-1",
                                           .session_counter = 0},
                                          w.window, w.app);
    load_upload_choices(view, host, w.window, w.app);
    const auto events_select = *view.read(w.app).event_select;
    int told = 0;
    // Subscribed before the window is first settled, so a change told while the first page is
    // taken in cannot be missed.
    const kui::Subscription heard = w.app.subscribe<UploadChoiceChanged>(
        events_select, [&](const auto&, const UploadChoiceChanged&, kui::App&) { ++told; });
    const auto pages = view.read(w.app).choice_pages.at(events_select.id());
    ASSERT_TRUE(settle_until(w, [&] { return !pages.read(w.app).loading; }));
    // One more round after the load has ended, so that a change told twice would be counted as
    // well.
    w.settle();
    // The form waits on this event even when the page is empty, and must hear it exactly once.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(events_select.read(w.app).chosen()) << "nothing is chosen";
}

// One page of the team's track definitions: "Ring West GP" on Ring West, or none.
std::string track_definitions(bool one) {
    // Built as the real summary type and turned into JSON by json_of, so the reply follows that
    // type's own fields. With `one` false the items are an empty array.
    application::records::cloud_catalog::TrackDefinitionSummary definition;
    definition.id = "td-1";
    definition.organization = {.id = "org-1", .name = "Team", .logo_url = std::nullopt};
    definition.track.name = "Ring West";
    definition.name = "Ring West GP";
    const std::string items = one ? orsolt::api::testing::json_of(definition) : "";
    return R"({"items":[)" + items + R"(],"revision":"r"})";
}

// Track definitions have a route of their own, without the selection parameter that the upload
// options use.
constexpr const char* definitions_route =
    "GET /v1/track-definitions?limit=50&q=&organizationId=org-1";

// A page that is answered after the person signed out belongs to the ended session: nothing of
// it is chosen, and the list says the session has expired.
TEST_F(UploadChoicePages, APageAnsweredAfterASignOutIsTheEndedSessionsAndChoosesNothing) {
    using namespace orsolt::api::testing;
    // Declared ahead of the server, because the reply below refers to it: it is filled in before
    // the events are asked for, and outlives the server that calls the reply.
    std::shared_ptr<CloudRuntimeHost> host;
    // The events are answered once the session has ended.
    TestReply after_sign_out{.respond = [&](const RecordedRequest&) {
        // SignOut is only posted here, so the reply waits until the current session is no longer
        // the one seen before. Without the wait the page could overtake the sign-out. The wait
        // ends after 1000 rounds of 10 ms, about ten seconds.
        const auto before = host->session_loop().current_session();
        host->session_loop().post(SignOut{});
        for (int i = 0; i < 1000 && host->session_loop().current_session() == before; ++i)
            std::this_thread::sleep_for(10ms);
        // The page is a good one with an event to preselect, so only the ended session can keep it
        // from being chosen.
        return json_reply(200, options("e-1", "Spring"));
    }};
    CloudTestServer api({{device_route, {json_reply(200, device_authorization_json(1))}},
                         {token_route, {token_reply("access-1", "refresh-1")}},
                         {"GET /v1/me", {json_reply(200, me_json)}},
                         {events_route, {no_events_reply()}},
                         {events, {after_sign_out}}});
    host = signed_in_host(api);
    testing::RootWindow w;
    auto view = create_outing_upload_view({.teams = {{"org-1", "Team", std::nullopt}},
                                           .active_team_id = "org-1",
                                           .session_counter = 0},
                                          w.window, w.app);
    load_upload_choices(view, host, w.window, w.app);
    const auto select = *view.read(w.app).event_select;
    const auto pages = view.read(w.app).choice_pages.at(select.id());
    // The load ends in an error although the server answered with 200.
    ASSERT_TRUE(settle_until(w, [&] { return pages.read(w.app).error.has_value(); }));
    EXPECT_EQ(*pages.read(w.app).error,
              "Your Orsolt Cloud session has expired. Sign in again to continue.");
    EXPECT_FALSE(select.read(w.app).chosen()) << "the ended session's first event is not chosen";
}

TEST_F(UploadChoicePages, TheLapsDialogOffersNoTrackDefinitionFirstWithWhichItSendsNothing) {
    using namespace orsolt::api::testing;
    // The team has no track definition at first, then one.
    CloudTestServer api(
        {{device_route, {json_reply(200, device_authorization_json(1))}},
         {token_route, {token_reply("access-1", "refresh-1")}},
         {"GET /v1/me", {json_reply(200, me_json)}},
         {events_route, {no_events_reply()}},
         {definitions_route,
          {json_reply(200, track_definitions(false)), json_reply(200, track_definitions(true))}}});
    auto host = signed_in_host(api);
    testing::RootWindow w;
    auto channel = std::make_shared<testing::RecordingChannel>();
    OrsoltCloudEntity cloud = w.app.new_entity_with(OrsoltCloud());
    // Puts the cloud together from two halves: the choices are loaded through the real signed-in
    // host, while uploads go to the recording channel, where the test can count them. The account
    // repeats the user and team of me_json.
    w.app.update(cloud, [&](OrsoltCloud& c, kui::Context<OrsoltCloud>&) {
        c.runtime = std::make_shared<CloudRuntime>("production", channel);
        c.account = CloudAccount{.user = {.id = "u-1",
                                          .email = "ann@example.com",
                                          .display_name = "Ann",
                                          .avatar_url = {}},
                                 .teams = {{"org-1", "Team", std::nullopt}},
                                 .active_team_id = "org-1",
                                 .upload_teams = {{"org-1", "Team", std::nullopt}}};
        c.host = host;
    });
    // The Upload Laps button's road once its file is picked.
    const auto open = [&] {
        w.app.update(cloud, [&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_file_upload(upload_kind_laps, "/d/laps.kln", {}, std::nullopt, w.window, cx);
        });
        // An ASSERT inside a lambda leaves only the lambda; the test itself would go on.
        ASSERT_EQ(w.dialog_count(), 1u);
    };
    const auto texts = [&] {
        w.settle();
        std::vector<std::string> drawn;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            drawn.emplace_back(line->line.text());
        return drawn;
    };
    const auto shows = [&](std::string_view text) {
        const std::vector<std::string> drawn = texts();
        return std::ranges::find(drawn, text) != drawn.end();
    };

    open();
    EXPECT_TRUE(shows("No Track Definition")) << "named before the first page comes";
    // Both conditions are needed: the request is counted before its answer is drawn, and a missing
    // "Loading…" alone does not show that the page was ever asked for.
    ASSERT_TRUE(settle_until(
        w, [&] { return requests_to(api, definitions_route) == 1 && !shows("Loading\u2026"); }));
    EXPECT_TRUE(shows("No Track Definition")) << "an empty page leaves the first choice";
    EXPECT_FALSE(shows("Please select"));
    // Everything drawn before the click, so that a new message or a changed choice would show up
    // in the comparison after it.
    const std::vector<std::string> before = texts();
    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 1u) << "the dialog stays";
    EXPECT_EQ(texts(), before) << "its choices as they were, and no message";
    EXPECT_TRUE(channel->of<StartFilesUpload>().empty()) << "nothing is sent";
    // Closes the refused dialog, because open expects to find exactly one.
    ASSERT_TRUE(w.click("Cancel"));

    // With a definition to offer, the page's first is chosen and the laps go up against it.
    open();
    // A definition is labelled with its own name and then its track's.
    ASSERT_TRUE(settle_until(w, [&] { return shows("Ring West GP, Ring West"); }));
    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(channel->of<StartFilesUpload>().size(), 1u);
    const FilesUpload& upload = channel->of<StartFilesUpload>()[0]->upload;
    EXPECT_EQ(upload.team.id, "org-1");
    // The laps form has a single choice, so the upload carries one entry: the id of the
    // definition, not its label.
    EXPECT_EQ(upload.choices, (std::vector<std::optional<std::string>>{"td-1"}));
}

// The outing form lays its fields out apart from the dialog's edges and from each other, each
// labelled in the kit's body text at weight 500, as its "Team" field is.
TEST_F(UploadChoicePages, TheOutingFormsFieldsArePaddedSpacedAndLabelledAlike) {
    using namespace orsolt::api::testing;
    namespace design = orsolt::ui::design;
    CloudTestServer api({{device_route, {json_reply(200, device_authorization_json(1))}},
                         {token_route, {token_reply("access-1", "refresh-1")}},
                         {"GET /v1/me", {json_reply(200, me_json)}},
                         {events_route, {no_events_reply()}},
                         {events, {json_reply(200, options("e-1", "Spring"))}}});
    auto host = signed_in_host(api);
    testing::RootWindow w;
    // The teams are called Red and Blue here so that the text "Team" can only be the field's label
    // and "Red" only the chosen team.
    auto view = create_outing_upload_view(
        {.teams = {{"org-1", "Red", std::nullopt}, {"org-2", "Blue", std::nullopt}},
         .active_team_id = "org-1",
         .session_counter = 0},
        w.window, w.app);
    load_upload_choices(view, host, w.window, w.app);
    open_files_upload_dialog({.view = view,
                              .request = std::make_shared<const FilesUploadRequest>(
                                  FileUploadRequest{.data_file = "/d/run.kln",
                                                    .further_files = {},
                                                    .video_choice = std::nullopt,
                                                    .temporary = false}),
                              .cloud = {},
                              .title = "Upload Outing to Cloud",
                              .element_id = "upload-outing-to-cloud-confirm"},
                             w.window, w.app);
    const auto select = *view.read(w.app).event_select;
    // Waits for the first event to be chosen, so the form is measured once its first page is in
    // place.
    ASSERT_TRUE(settle_until(w, [&] {
        const auto& c = select.read(w.app).chosen();
        return c && c->value == "e-1";
    }));
    w.settle();
    // Gives the first drawn line with exactly this text, or null. The pointers lead into the
    // current scene, so the window is not settled again while they are in use.
    const auto line = [&](std::string_view text) -> const kui::TextPrimitive* {
        for (const kui::TextPrimitive* drawn : w.window.scene().all<kui::TextPrimitive>())
            if (drawn->line.text() == text)
                return drawn;
        return nullptr;
    };
    const design::TypeSpec t1 = design::design_type_spec(design::TypeRole::T1);
    // Turns design pixels into the window's own: when its rem size equals design_px_per_rem the
    // scale is 1 and the sizes compare directly.
    const float scale = w.window.rem_size() / design::design_px_per_rem;
    for (const char* label : {"Team", "Event (optional)", "Session (optional)", "Car (optional)"}) {
        const kui::TextPrimitive* drawn = line(label);
        ASSERT_NE(drawn, nullptr) << label;
        // Checked first because front() on an empty list of runs is undefined.
        ASSERT_FALSE(drawn->line.runs().empty());
        EXPECT_EQ(drawn->line.runs().front().font.weight.value, 500) << label;
        EXPECT_NEAR(drawn->line.font_size(), t1.size_px * scale, 0.1F) << label;
    }
    const kui::TextPrimitive* title = line("Upload Outing to Cloud");
    const kui::TextPrimitive* team = line("Team");
    const kui::TextPrimitive* chosen_team = line("Red");
    const kui::TextPrimitive* event = line("Event (optional)");
    // The labels "Team" and "Event (optional)" were already found in the loop above; only these
    // two lines are new.
    ASSERT_TRUE(title && chosen_team);
    EXPECT_NEAR(team->origin.x - title->origin.x, 16, 0.5F) << "the form's own padding";
    // The team select's box: the innermost bordered box around its chosen team.
    std::optional<kui::Bounds> box;
    // There is no break, so the last match in drawing order is kept. The point tested lies one
    // pixel inside the team's text, clear of the edge, and boxes without a bottom border are
    // passed over.
    for (const kui::QuadPrimitive* quad : w.window.scene().all<kui::QuadPrimitive>())
        if (quad->border_widths.bottom > 0 &&
            quad->bounds.contains({chosen_team->origin.x + 1, chosen_team->origin.y + 1}))
            box = quad->bounds;
    ASSERT_TRUE(box);
    // Measured from the bottom of the team select's box to the top of the next field's label,
    // within half a pixel.
    EXPECT_NEAR(event->origin.y - box->bottom(), 12, 0.5F) << "the gap between fields";
}

}  // namespace
}  // namespace kelvanor::desk
