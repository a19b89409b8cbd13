// The track filter of a collection, and the event filter of the outings shown offline, chosen in
// the cloud browser's window against a cloud on the loopback: every choice asks the cloud for the
// collection again, the option chosen already included, and the list closes behind the choice.

#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/root_window.hpp"
#include "support/screenshot.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace kelvanor::desk {
namespace {

namespace catalog = application::records::cloud_catalog;

using namespace std::chrono_literals;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_of;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::problem_reply;
using orsolt::api::testing::TestReply;
using Routes = std::map<std::string, std::vector<TestReply>>;

// The ids here come back elsewhere: org-1 in every team query, and u-1 with org-1 in the key of
// the outing the offline test keeps.
const std::string team_me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Driver"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Northern Racing"}],)"
    R"("uploadOrganizations":[]})";
// A page with no next cursor, so no listing has a further page to ask for.
const std::string no_items = R"({"items":[],"revision":"r"})";
// Stops at "sort=" so that each collection's route can add its own field and order, as in
// "sort=recordedAt&order=desc" for laps.
const std::string team_listing = "?limit=100&organizationId=org-1&sort=";
// Serves both as a route, with "GET " in front, and as the target asked() counts, so the order of
// its parameters has to be the one the program sends.
const std::string event_outings =
    "/v1/outings?limit=100&eventId=event-3&organizationId=org-1&sort=startTimestamp&order=desc";
const std::string spa_laps =
    "/v1/laps?limit=100&trackId=trk-spa&organizationId=org-1&sort=recordedAt&order=desc";

// A team without events whose laps may be filtered by two tracks.
Routes track_filter_routes() {
    using namespace orsolt::api::testing;
    // Two tracks give the laps' select three options, the third being "All tracks"; the track test
    // waits for exactly that number.
    orsolt::api::ResourceFilterOptions lap_options;
    lap_options.tracks = {{.id = "trk-spa", .name = "Spa"}, {.id = "trk-zol", .name = "Zolder"}};
    Routes routes{
        {device_route, {json_reply(200, device_authorization_json(1))}},
        {token_route, {token_reply("access-1", "refresh-1")}},
        {events_route, {no_events_reply()}},
        {"GET /v1/me", {json_reply(200, team_me_json)}},
        {"GET /v1/outings" + team_listing + "startTimestamp&order=desc",
         {json_reply(200, no_items)}},
        {"GET /v1/laps" + team_listing + "recordedAt&order=desc", {json_reply(200, no_items)}},
        {"GET /v1/track-definitions" + team_listing + "updatedAt&order=desc",
         {json_reply(200, no_items)}},
        {"GET " + spa_laps, {json_reply(200, no_items)}},
        {"GET /v1/resource-filter-options/lap?organizationId=org-1",
         {json_reply(200, json_of(lap_options))}},
    };
    // The other two collections get empty filter options, so the track names come from the lap
    // options alone.
    for (const char* kind : {"outing", "trackDefinition"})
        routes[std::string("GET /v1/resource-filter-options/") + kind + "?organizationId=org-1"] = {
            json_reply(200, json_of(orsolt::api::ResourceFilterOptions{}))};
    return routes;
}

// A team running one event now, whose details the cloud refuses when asked again: the browser
// goes offline, with the cloud still there to be asked for the outings of that event.
Routes offline_event_routes() {
    catalog::EventSummary event;
    event.id = "event-3";
    event.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    event.name = "Spring Test Days";
    // The times are taken from the clock, two days back and thirty days ahead, so the event is
    // running whenever the test is run; fixed dates would one day leave it ended.
    const auto now = std::chrono::system_clock::now();
    event.starts_at = format_rfc3339(now - std::chrono::days(2));
    event.ends_at = format_rfc3339(now + std::chrono::days(30));
    orsolt::api::ResourcePage<catalog::EventSummary> events;
    events.items = {event};
    events.revision = "r";
    Routes routes = track_filter_routes();
    // Assigning through the key replaces the reply without events that the track filter's routes
    // put there; an insert would leave the old reply in place.
    routes[orsolt::api::testing::events_route] = {json_reply(200, json_of(events))};
    catalog::EventDetail detail;
    detail.event = event;
    // The order matters: the first answer serves the load after sign-in, and the refusal is left
    // for the one Reload causes. With the refusal first, the browser would go offline before the
    // test has put its outing in place.
    routes["GET /v1/events/event-3"] = {
        json_reply(200, json_of(detail)),
        problem_reply(
            403, R"({"type":"about:blank","title":"Forbidden","status":403,)"
                 R"("code":"forbidden","detail":"You cannot see this event.","requestId":"r"})")};
    // These are the lists loaded with the event's details and carry no sort, unlike the Outings
    // tab's filtered query below, so the two kinds of request can't be mistaken for each other.
    for (const char* kind : {"track-definitions", "laps"})
        routes[std::string("GET /v1/") + kind + "?limit=100&eventId=event-3&organizationId=org-1"] =
            {json_reply(200, no_items)};
    routes["GET " + event_outings] = {json_reply(200, no_items)};
    return routes;
}

// Holds only the handle of the cloud state; what is drawn is built from that state at each render,
// so the tests change the state and let the window settle.
struct BrowserView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<BrowserView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// The program's cloud state signed in to `server`, its browser shown in a dialog of the window.
class CollectionTrackFilter : public ::testing::Test {
  protected:
    testing::RootWindow w{{1280, 900}};
    // The fixture's address is part of the name. The folder is not created here: only the offline
    // test makes it, and remove_all accepts one that doesn't exist.
    std::filesystem::path downloads =
        std::filesystem::temp_directory_path() /
        ("kelvanor-track-filter-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // TearDown also runs after a skipped SetUp, when no cloud state was installed; this flag keeps
    // it from stopping one.
    bool installed = false;

    void SetUp() override {
        std::string why;
        // Comes before any sign-in, since signing in stores a session. A skip raised in SetUp
        // keeps the test's body from running, and `why` carries the reason into the message.
        if (!platform::testing::use_private_keyring(why))
            GTEST_SKIP() << "no keyring daemon: " << why;
    }
    void TearDown() override {
        // The cloud state is stopped first, so it is no longer at work on the downloads folder
        // when that is removed.
        if (installed)
            stop_orsolt_cloud(w.app);
        std::filesystem::remove_all(downloads);
    }

    // Installs the cloud state, shows the browser, then signs in and waits for the account. It
    // returns void because ASSERT_TRUE leaves the function with a plain return.
    void sign_in(const CloudTestServer& server) {
        CloudProgramSettings settings;
        // "auth/" is appended to this without a separator, so the server's URL has to end in a
        // slash.
        const std::string api_url = server.url();
        settings.runtime.session = {.api_base_url = api_url,
                                    .sign_in_base_url = api_url + "auth/",
                                    .client_id = "kelvanor-desktop",
                                    .ca_file = orsolt::api::testing::test_certificates().authority};
        settings.runtime.downloads_folder = downloads;
        // No system browser is opened: the token route already holds the reply that completes the
        // sign-in.
        settings.open_url = [](const std::string&) {};
        // Returns at once, so polling for the token costs the test no real seconds.
        settings.poll_wait = [](std::chrono::seconds) {};
        // Has to precede install_orsolt_cloud, which is handed no settings and relies on the app's
        // global. The settings are moved from and not used again.
        w.app.set_global(std::move(settings));
        install_orsolt_cloud(w.app, w.handle, {});
        installed = true;
        const OrsoltCloudEntity cloud = *orsolt_cloud_entity(w.app);
        // Drawing the dialog does not tell the cloud state that the browser is open, and an
        // event's details are asked for only while it is. Said before sign-in, the first load
        // already includes them.
        w.app.update(cloud, [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.set_panel_open(true, cx);
        });
        // The dialog's builder captures this handle by value, because the dialog is still drawn
        // after this function has returned.
        auto view = w.app.new_entity_with(BrowserView{cloud});
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [view](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.width_value = kui::px(1200);
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(1150))
                                                               .h(kui::px(800))
                                                               .child(kui::to_any_view(view))));
                        return d;
                    },
                    win, cx);
            });
        w.app.update(cloud, [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
        ASSERT_TRUE(settle_until([&] { return state().account.has_value() && state().online(); }));
    }
    // Looks the state up at each call, so a condition polled by settle_until sees what the last
    // round of work left.
    const OrsoltCloud& state() { return orsolt_cloud_entity(w.app)->read(w.app); }
    // Where the texts drawn as `label` are, top to bottom.
    std::vector<kui::Point> labels(std::string_view label) {
        // Without settling first, the scene could still be the one drawn before the last click or
        // reply.
        w.settle();
        std::vector<kui::Point> found;
        // Reads the drawn texts, so a name shown in both the field and the open list counts twice.
        // Only a whole text matches. The point lies 4 to the right of the text's origin and half a
        // line down, inside the text, so it can be clicked: origin (100, 200) with line height 20
        // gives (104, 210).
        for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>())
            if (text->line.text() == label)
                found.push_back({text->origin.x + 4, text->origin.y + text->line_height / 2});
        std::ranges::sort(found, [](kui::Point a, kui::Point b) { return a.y < b.y; });
        return found;
    }
    // Alternates the window's work with short sleeps that give the server's replies time to
    // arrive. A false result means the time ran out; with a `longest` of zero, `done` is never
    // called.
    bool settle_until(const std::function<bool()>& done, std::chrono::milliseconds longest = 10s) {
        const auto limit = std::chrono::steady_clock::now() + longest;
        while (std::chrono::steady_clock::now() < limit) {
            w.settle();
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

// Compares the whole target, query included: the unfiltered laps listing has no trackId and does
// not count towards spa_laps, which is therefore at 0 until Spa is chosen.
std::size_t asked(const CloudTestServer& server, const std::string& target) {
    return static_cast<std::size_t>(std::ranges::count_if(
        server.requests(), [&](const auto& r) { return r.method == "GET" && r.target == target; }));
}

// Choosing Spa asks for its laps; choosing Spa again in the list asks for them once more, and
// each choice closes the list (Zolder, only in the list, is no longer drawn).
TEST_F(CollectionTrackFilter, ChoosingTheChosenTrackAgainAsksForTheCollectionAgain) {
    CloudTestServer server(track_filter_routes());
    sign_in(server);
    ASSERT_TRUE(w.click("Laps"));
    // The filter options arrive by a request of their own, so the list is opened only once they
    // are in.
    ASSERT_TRUE(
        settle_until([&] { return state().collections[1].track_select.options.size() == 3; }));

    const auto all_tracks = labels("All tracks");
    ASSERT_EQ(all_tracks.size(), 1U);
    w.click_at(all_tracks.front());
    ASSERT_EQ(labels("Zolder").size(), 1U) << "the list is open";
    // The field still reads "All tracks", so the single "Spa" is the list's row and front() is
    // safe to click as such.
    ASSERT_EQ(labels("Spa").size(), 1U);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_track_filter_open.png"));
    w.click_at(labels("Spa").front());
    ASSERT_TRUE(settle_until([&] { return asked(server, spa_laps) == 1; }));
    EXPECT_TRUE(labels("Zolder").empty()) << "the choice closed the list";
    EXPECT_EQ(state().collections[1].track_filter_value, "trk-spa");

    // The field now shows Spa; opened again, the list's row is the lower of the two.
    ASSERT_EQ(labels("Spa").size(), 1U);
    w.click_at(labels("Spa").front());
    ASSERT_EQ(labels("Zolder").size(), 1U) << "the list is open again";
    const auto spa = labels("Spa");
    ASSERT_EQ(spa.size(), 2U);
    w.click_at(spa.back());
    // The filter's value stays "trk-spa" throughout, so only the count going from 1 to 2 shows
    // that the second choice did anything.
    ASSERT_TRUE(settle_until([&] { return asked(server, spa_laps) == 2; }))
        << "the same track chosen again asks for its laps again";
    EXPECT_TRUE(labels("Zolder").empty()) << "the same choice closed the list too";
    EXPECT_EQ(labels("Spa").size(), 1U);
    EXPECT_EQ(state().collections[1].track_filter_value, "trk-spa");
}

// Offline, the Outings tab filters by the events of the outings kept locally: choosing one event
// asks for its outings, choosing it again asks once more, and each choice closes the list.
TEST_F(CollectionTrackFilter, ChoosingTheChosenOfflineEventAgainAsksForTheOutingsAgain) {
    CloudTestServer server(offline_event_routes());
    sign_in(server);
    catalog::OutingSummary summary;
    summary.id = "out-1";
    // The event filter's offline choices come from the events named by kept outings, so this
    // reference is what puts "Spring Test Days" in the list.
    summary.event = catalog::NamedResourceRef{.id = "event-3", .name = "Spring Test Days"};
    ManagedDownload kept;
    // Environment, user and team have to be those of the signed-in session for the outing to count
    // as this team's.
    kept.key = {state().runtime->environment(), "u-1", "org-1", ManagedResourceKind::Outing,
                "out-1"};
    kept.name = "Morning run";
    kept.imported_at = "2026-12-01T10:00:00Z";
    kept.resource = summary;
    kept.relative_path = "out-1.json";
    // An ofstream creates no folders, so this comes first. The stream below is a temporary, closed
    // at the end of its statement, so the file is complete before the record is added.
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads / kept.relative_path) << "{}";
    w.app.update(*state().managed_downloads,
                 [&](ManagedDownloads& store, kui::Context<ManagedDownloads>& cx) {
                     store.downloads.push_back(kept);
                     cx.notify();
                 });
    // Reload finds the outing kept, and the refused details leave the browser offline.
    ASSERT_TRUE(w.click("Reload"));
    ASSERT_TRUE(settle_until([&] { return state().offline; }));
    ASSERT_TRUE(w.click("Outings"));

    // The event's name may be drawn outside the list too, so it is counted rather than assumed:
    // with 1 drawn before, an open list makes it 2, and the lowest is the list's row.
    const std::size_t drawn = labels("Spring Test Days").size();
    const auto all_events = labels("All events");
    ASSERT_EQ(all_events.size(), 1U);
    w.click_at(all_events.front());
    const auto offered = labels("Spring Test Days");
    ASSERT_EQ(offered.size(), drawn + 1) << "the list is open";
    w.click_at(offered.back());
    ASSERT_TRUE(settle_until([&] { return asked(server, event_outings) == 1; }));
    EXPECT_EQ(state().collections_event_filter, "event-3");
    // The answered outings request does not bring the browser back online, so the second choice
    // below is made offline as well.
    ASSERT_TRUE(state().offline);

    // The field shows the event now; opened again, the list's row is the lowest.
    const std::size_t shown = labels("Spring Test Days").size();
    w.click_at(labels("Spring Test Days").front());
    const auto again = labels("Spring Test Days");
    ASSERT_EQ(again.size(), shown + 1) << "the list is open again";
    w.click_at(again.back());
    ASSERT_TRUE(settle_until([&] { return asked(server, event_outings) == 2; }))
        << "the same event chosen again asks for its outings again";
    // One event offers no name found only in the list, as Zolder is for tracks, so closing shows
    // as the count falling back from shown + 1 to shown.
    EXPECT_EQ(labels("Spring Test Days").size(), shown) << "the same choice closed the list";
    EXPECT_EQ(state().collections_event_filter, "event-3");
}

}  // namespace
}  // namespace kelvanor::desk
