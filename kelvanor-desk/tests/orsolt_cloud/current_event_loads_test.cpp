// The Current Event tab against a cloud on the loopback: the program's cloud state signs in,
// loads the team's current event and its details, asks for a further page of the event's track
// definitions through "Load more", goes offline when a detail load is refused until Reload asks
// again, and shows the event kept for offline use after a restart with the cloud gone.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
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
#include "ui-framework/view.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_of;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::problem_reply;
using orsolt::api::testing::TestReply;
namespace catalog = application::records::cloud_catalog;
using Routes = std::map<std::string, std::vector<TestReply>>;

const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Driver"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Northern Racing"}],)"
    R"("uploadOrganizations":[]})";
const std::string empty_page = R"({"items":[],"revision":"r"})";
const std::string event_lists = "?limit=100&eventId=event-3&organizationId=org-1";

catalog::EventSummary spring_event() {
    catalog::EventSummary event;
    event.id = "event-3";
    event.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    event.name = "Spring Test Days";
    // Running now and for a month yet: an event that has ended is not kept for offline use.
    const auto now = std::chrono::system_clock::now();
    event.starts_at = format_rfc3339(now - std::chrono::days(2));
    event.ends_at = format_rfc3339(now + std::chrono::days(30));
    return event;
}

std::string events_json() {
    orsolt::api::ResourcePage<catalog::EventSummary> page;
    page.items = {spring_event()};
    page.revision = "r";
    return json_of(page);
}

std::string event_detail_json() {
    catalog::EventDetail detail;
    detail.event = spring_event();
    detail.general_info = "Welcome to the test days.\n\n- Gates open at 8\n- Bring your pass";
    detail.track_definition_ids = {"td-1", "td-2"};
    return json_of(detail);
}

catalog::TrackDefinitionSummary definition(std::string id, std::string name) {
    catalog::TrackDefinitionSummary made;
    made.id = std::move(id);
    made.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    made.track.name = "Ring West";
    made.name = std::move(name);
    return made;
}

std::string definitions_json(std::vector<catalog::TrackDefinitionSummary> items,
                             std::optional<std::string> next_cursor) {
    orsolt::api::ResourcePage<catalog::TrackDefinitionSummary> page;
    page.items = std::move(items);
    page.next_cursor = std::move(next_cursor);
    page.revision = "r";
    return json_of(page);
}

// What a signed-in team with one current event is answered; `extra` replaces or adds routes.
Routes team_routes(Routes extra) {
    using namespace orsolt::api::testing;
    const std::string listing = "?limit=100&organizationId=org-1&sort=";
    Routes routes{
        {device_route, {json_reply(200, device_authorization_json(1))}},
        {token_route, {token_reply("access-1", "refresh-1")}},
        {"GET /v1/me", {json_reply(200, me_json)}},
        {"GET /v1/outings" + listing + "startTimestamp&order=desc", {json_reply(200, empty_page)}},
        {"GET /v1/laps" + listing + "recordedAt&order=desc", {json_reply(200, empty_page)}},
        {"GET /v1/track-definitions" + listing + "updatedAt&order=desc",
         {json_reply(200, empty_page)}},
        {"GET /v1/events?limit=100&organizationId=org-1", {json_reply(200, events_json())}},
        {"GET /v1/events?limit=100&organizationId=org-1&from=*", {json_reply(200, events_json())}},
        {"GET /v1/events/event-3", {json_reply(200, event_detail_json())}},
        {"GET /v1/track-definitions" + event_lists, {json_reply(200, empty_page)}},
        {"GET /v1/laps" + event_lists, {json_reply(200, empty_page)}},
    };
    for (const char* kind : {"outing", "lap", "trackDefinition"})
        routes[std::string("GET /v1/resource-filter-options/") + kind + "?organizationId=org-1"] = {
            json_reply(200, json_of(orsolt::api::ResourceFilterOptions{}))};
    for (auto& [route, replies] : extra)
        routes[route] = std::move(replies);
    return routes;
}

struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// The program's cloud state on a window showing the browser, talking to `server`.
class CurrentEventLoads : public ::testing::Test {
  protected:
    // Where a run keeps its stored values, when it keeps any (declared first: the windows' apps
    // write through it until they end).
    std::optional<PreferencesWriter> writer;
    testing::RootWindow w{{1280, 900}};
    std::filesystem::path downloads =
        std::filesystem::temp_directory_path() /
        ("kelvanor-event-loads-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::path kept = downloads.string() + "-kept";
    bool installed = false;

    void SetUp() override {
        std::string why;
        if (!platform::testing::use_private_keyring(why))
            GTEST_SKIP() << "no keyring daemon: " << why;
    }
    void TearDown() override {
        if (installed)
            stop_orsolt_cloud(w.app);
        // The writer may still be storing a run's last values in `kept`.
        if (writer) {
            EXPECT_TRUE(writer->flush_with_deadline(std::chrono::seconds(10)));
        }
        std::filesystem::remove_all(downloads);
        std::filesystem::remove_all(kept);
    }

    // Installs the cloud state of `window`'s program for the cloud at `api_url`, on the
    // browser's Current Event tab, shown unless `shown` is false.
    void start(testing::RootWindow& window, const std::string& api_url, bool shown = true) {
        CloudProgramSettings settings;
        settings.runtime.session = {.api_base_url = api_url,
                                    .sign_in_base_url = api_url + "auth/",
                                    .client_id = "kelvanor-desktop",
                                    .ca_file = orsolt::api::testing::test_certificates().authority};
        settings.runtime.downloads_folder = downloads;
        settings.open_url = [](const std::string&) {};
        settings.poll_wait = [](std::chrono::seconds) {};
        window.app.set_global(std::move(settings));
        install_orsolt_cloud(window.app, window.handle, {});
        const OrsoltCloudEntity cloud = *orsolt_cloud_entity(window.app);
        if (shown)
            show_panel(window, cloud);
        window.app.update(cloud, [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.set_tab(CloudTab::current_event, cx);
        });
    }
    // Installs the cloud state for `server`, shows the browser's Current Event tab and signs in.
    void sign_in(const CloudTestServer& server) {
        start(w, server.url());
        installed = true;
        w.app.update(*orsolt_cloud_entity(w.app),
                     [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
        ASSERT_TRUE(settle_until([&] { return shows("Spring Test Days"); }));
    }
    // The stored values of `window`'s program are kept in `kept`, read at its start.
    void keep_stored_values(testing::RootWindow& window) {
        if (!writer)
            writer.emplace([folder = kept] { return folder; });
        window.app.set_global(PersistentStorage::load_from({.own = kept}, *writer));
    }
    // Opens the browser in a dialog and tells the cloud state so, as the window's sheet does.
    void show_panel(testing::RootWindow& window, const OrsoltCloudEntity& cloud) {
        window.app.update(cloud, [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.set_panel_open(true, cx);
        });
        auto panel = window.app.new_entity_with(PanelView{cloud});
        orsolt::ui::Root::update(
            window.window, window.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [panel](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.width_value = kui::px(1200);
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(1150))
                                                               .h(kui::px(800))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
    }
    bool shows(std::string_view label) { return shows_in(w, label); }
    static bool shows_in(testing::RootWindow& window, std::string_view label) {
        return window.node(kui::AccessRole::label, label) != nullptr;
    }
    bool settle_until(const std::function<bool()>& done, std::chrono::milliseconds longest = 10s) {
        return settle_until(w, done, longest);
    }
    // Runs the UI thread's work until `done`; false after `longest`.
    static bool settle_until(testing::RootWindow& window, const std::function<bool()>& done,
                             std::chrono::milliseconds longest = 10s) {
        const auto limit = std::chrono::steady_clock::now() + longest;
        while (std::chrono::steady_clock::now() < limit) {
            window.settle();
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    const OrsoltCloud& state() { return orsolt_cloud_entity(w.app)->read(w.app); }
};

// The event's first page of track definitions names a next page: "Load more" asks for it with
// the page's cursor, the new definition joins the list (the one listed already is not listed
// twice), and with the last page in the button goes.
TEST_F(CurrentEventLoads, LoadMoreAddsTheEventsNextPageOfTrackDefinitions) {
    // Only the definition of the further page has an outline for the event's card.
    catalog::TrackDefinitionSummary club = definition("td-2", "Ring West Club");
    club.preview_polyline = {
        {.lat = 50.43, .lon = 5.97}, {.lat = 50.44, .lon = 5.98}, {.lat = 50.42, .lon = 5.99}};
    CloudTestServer server(team_routes({
        {"GET /v1/track-definitions" + event_lists,
         {json_reply(200, definitions_json({definition("td-1", "Ring West GP")}, "c2"))}},
        {"GET /v1/track-definitions?cursor=c2&limit=100&eventId=event-3&organizationId=org-1",
         {json_reply(200,
                     definitions_json({definition("td-1", "Ring West GP"), club}, std::nullopt))}},
    }));
    sign_in(server);
    ASSERT_TRUE(settle_until([&] { return shows("Ring West GP"); }));
    // Signed in, the team's events and the events running at this moment are both asked for.
    std::size_t team_listings = 0;
    std::size_t now_listings = 0;
    for (const auto& request : server.requests()) {
        const std::string& target = request.target;
        team_listings += target == "/v1/events?limit=100&organizationId=org-1";
        now_listings += target.starts_with("/v1/events?limit=100&organizationId=org-1&from=") &&
                        target.find("&to=") != std::string::npos && target.ends_with("&order=asc");
    }
    // Each refresh of the account asks for both.
    EXPECT_GE(team_listings, 1U);
    EXPECT_EQ(now_listings, team_listings);
    EXPECT_FALSE(shows("Unavailable Track Definition")) << "more pages may hold td-2";
    // The event's information text, its second paragraph a bullet list.
    EXPECT_TRUE(shows("Event information"));
    EXPECT_TRUE(shows("Welcome to the test days."));
    EXPECT_TRUE(shows("Gates open at 8"));
    EXPECT_TRUE(shows("Bring your pass"));

    ASSERT_TRUE(w.click("Load more"));
    ASSERT_TRUE(settle_until([&] { return shows("Ring West Club"); }));
    EXPECT_EQ(w.button("Load more"), nullptr) << "the last page has no cursor";
    const auto& listed = state().current_events.front().detail.track_definition_list;
    ASSERT_EQ(listed.items.size(), 2U);
    EXPECT_EQ(listed.items[0].id, "td-1");
    EXPECT_EQ(listed.items[1].id, "td-2");
    EXPECT_TRUE(state().event_loads_in_flight.empty());
    EXPECT_FALSE(shows("Unavailable Track Definition"));
    // One outline per definition listed, the page's repeat of td-1 adding none.
    const auto& outlines = state().current_events.front().detail.track_outlines;
    ASSERT_EQ(outlines.size(), 2U);
    EXPECT_TRUE(outlines[0].empty());
    EXPECT_EQ(outlines[1].size(), 3U);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_event_resources_loaded.png"));
}

// At a restart the event kept for offline use shows before the stored session is confirmed, and
// its "Load more" already asks the cloud for the next page, for the event's own team.
TEST_F(CurrentEventLoads, TheKeptEventsLoadMoreAsksBeforeTheSessionIsConfirmed) {
    // The account's answer waits, once the first run is over, until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    const TestReply me{.respond = [&](const auto&) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 20s, [&] { return !holding; });
        return json_reply(200, me_json);
    }};
    const std::string next_page =
        "/v1/track-definitions?cursor=c2&limit=100&eventId=event-3&organizationId=org-1";
    CloudTestServer server(team_routes({
        {"GET /v1/me", {me}},
        {"GET /v1/track-definitions" + event_lists,
         {json_reply(200, definitions_json({definition("td-1", "Ring West GP")}, "c2"))}},
        {"GET " + next_page,
         {json_reply(200, definitions_json({definition("td-2", "Ring West Club")}, std::nullopt))}},
    }));
    const auto let_go = [&] {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    };
    keep_stored_values(w);
    sign_in(server);
    ASSERT_TRUE(settle_until([&] { return shows("Ring West GP"); }));
    stop_orsolt_cloud(w.app);
    installed = false;
    ASSERT_TRUE(writer->flush_with_deadline(std::chrono::seconds(10)));

    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    testing::RootWindow next{{1280, 900}};
    keep_stored_values(next);
    start(next, server.url());
    const OrsoltCloudEntity cloud = *orsolt_cloud_entity(next.app);
    const bool offered = settle_until(
        next, [&] { return next.button("Load more") != nullptr; }, 5s);
    EXPECT_TRUE(offered) << "the kept event's list names a next page";
    EXPECT_FALSE(cloud.read(next.app).account) << "the session is not confirmed yet";
    EXPECT_FALSE(cloud.read(next.app).offline);
    if (offered) {
        EXPECT_TRUE(next.click("Load more"));
    }
    let_go();
    const auto asked = [&] {
        for (const auto& request : server.requests())
            if (request.target == next_page)
                return true;
        return false;
    };
    EXPECT_TRUE(settle_until(next, asked));
    stop_orsolt_cloud(next.app);
}

// A page of the team's current events, with a further page named by `next_cursor`.
std::string events_page_json(std::vector<catalog::EventSummary> items,
                             std::optional<std::string> next_cursor) {
    orsolt::api::ResourcePage<catalog::EventSummary> page;
    page.items = std::move(items);
    page.next_cursor = std::move(next_cursor);
    page.revision = "r";
    return json_of(page);
}

// A first page with no event running now may still be followed by one: "More current events"
// stays under the empty message and brings the next page in.
TEST_F(CurrentEventLoads, MoreCurrentEventsIsOfferedUnderTheEmptyMessage) {
    CloudTestServer server(team_routes({
        {"GET /v1/events?limit=100&organizationId=org-1&from=*",
         {json_reply(200, events_page_json({}, "c2"))}},
        {"GET /v1/events?cursor=c2*", {json_reply(200, events_page_json({spring_event()}, {}))}},
    }));
    start(w, server.url());
    installed = true;
    w.app.update(*orsolt_cloud_entity(w.app),
                 [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
    ASSERT_TRUE(settle_until([&] { return shows("There is no current event for this team."); }));
    const auto* message =
        w.node(kui::AccessRole::label, "There is no current event for this team.");
    const auto* more = w.button("More current events");
    ASSERT_NE(more, nullptr);
    EXPECT_LT(message->bounds.origin.y, more->bounds.origin.y);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_no_current_event_more.png"));

    ASSERT_TRUE(w.click("More current events"));
    ASSERT_TRUE(settle_until([&] { return shows("Event information"); }));
    EXPECT_EQ(w.button("More current events"), nullptr) << "the last page has no cursor";
    EXPECT_FALSE(shows("There is no current event for this team."));
    // The next page is asked for as the first was: the same moment, the earliest first.
    std::string first;
    std::string next;
    for (const auto& request : server.requests()) {
        if (request.target.starts_with("/v1/events?limit=100&organizationId=org-1&from="))
            first = request.target;
        if (request.target.starts_with("/v1/events?cursor=c2&"))
            next = request.target;
    }
    ASSERT_FALSE(first.empty());
    const std::string span = first.substr(first.find("&from="));
    EXPECT_TRUE(span.ends_with("&order=asc")) << span;
    EXPECT_EQ(next, "/v1/events?cursor=c2&limit=100&organizationId=org-1" + span);
}

// Holds a reply back until opened.
struct ReplyGate {
    std::promise<void> opened;
    std::shared_future<void> open_future = opened.get_future().share();
    bool is_open = false;
    void open() {
        if (!std::exchange(is_open, true))
            opened.set_value();
    }
};

// While the shown event's details are on their way, the line saying so comes before the
// button for further events; once they are in, the button follows the event's card.
TEST_F(CurrentEventLoads, WhileTheDetailsLoadMoreCurrentEventsFollowsTheLoadingLine) {
    auto gate = std::make_shared<ReplyGate>();
    CloudTestServer server(team_routes({
        {"GET /v1/events?limit=100&organizationId=org-1&from=*",
         {json_reply(200, events_page_json({spring_event()}, "c2"))}},
        {"GET /v1/events/event-3",
         {TestReply{.respond =
                        [held = gate->open_future](const auto&) {
                            held.wait();
                            return json_reply(200, event_detail_json());
                        }}}},
    }));
    // Opened before the server goes (it waits for its answers), whatever stops the test.
    const std::unique_ptr<ReplyGate, void (*)(ReplyGate*)> opener(gate.get(),
                                                                  [](ReplyGate* g) { g->open(); });
    sign_in(server);
    const auto* loading = w.node(kui::AccessRole::label, "Loading event details\u2026");
    const auto* more = w.button("More current events");
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(more, nullptr);
    EXPECT_LT(loading->bounds.origin.y, more->bounds.origin.y);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_event_loading_more.png"));

    gate->open();
    ASSERT_TRUE(settle_until([&] { return shows("Event information"); }));
    more = w.button("More current events");
    const auto* information = w.node(kui::AccessRole::label, "Event information");
    ASSERT_NE(more, nullptr);
    ASSERT_NE(information, nullptr);
    EXPECT_LT(more->bounds.origin.y, information->bounds.origin.y);
}

// The Import buttons drawn, top to bottom: whether each can act.
std::vector<bool> import_buttons_enabled(testing::RootWindow& w) {
    w.settle();
    std::vector<std::pair<float, bool>> found;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label == "Import")
            found.emplace_back(node.bounds.origin.y, !node.info.state.disabled);
    std::ranges::sort(found);
    std::vector<bool> enabled;
    for (const auto& [y, can_act] : found)
        enabled.push_back(can_act);
    return enabled;
}

// With the cloud gone, Reload fails: the panel says it is offline, the event's track definition
// held locally can still be imported and the other cannot, and the Track Definitions tab lists
// the local copy.
TEST_F(CurrentEventLoads, WithTheCloudStoppedOnlyLocalCopiesCanBeImported) {
    const Routes routes = team_routes({
        {"GET /v1/track-definitions" + event_lists,
         {json_reply(200, definitions_json({definition("td-1", "Ring West GP"),
                                            definition("td-2", "Ring West Club")},
                                           std::nullopt))}},
    });
    std::optional<CloudTestServer> server;
    server.emplace(routes);
    sign_in(*server);
    ASSERT_TRUE(settle_until([&] { return shows("Ring West Club"); }));
    const OrsoltCloudEntity cloud = *orsolt_cloud_entity(w.app);
    ManagedDownload held;
    held.key = {state().runtime->environment(), "u-1", "org-1",
                ManagedResourceKind::TrackDefinition, "td-2"};
    held.name = "Ring West Club";
    held.track_name = "Ring West";
    held.imported_at = "2026-12-01T10:00:00Z";
    held.relative_path = "td-2.json";
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads / held.relative_path) << "{}";
    w.app.update(*state().managed_downloads,
                 [&](ManagedDownloads& store, kui::Context<ManagedDownloads>&) {
                     store.downloads.push_back(held);
                 });
    EXPECT_EQ(import_buttons_enabled(w), (std::vector<bool>{true, true}));

    server.reset();
    ASSERT_TRUE(w.click("Reload"));
    // The refresh's status line gives way to the offline line once the refresh failed.
    ASSERT_TRUE(settle_until([&] {
        return state().offline && shows("Offline \u2014 showing locally available content");
    })) << state().status_text.value_or("");
    EXPECT_TRUE(state().account.has_value()) << "the account stays until the cloud answers";
    EXPECT_EQ(import_buttons_enabled(w), (std::vector<bool>{false, true}));
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_offline_event.png"));

    w.app.update(cloud, [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.set_tab(CloudTab::track_definitions, cx);
    });
    EXPECT_TRUE(shows("Ring West Club"));
    EXPECT_FALSE(shows("Ring West GP")) << "only local copies are listed offline";
    EXPECT_EQ(import_buttons_enabled(w), (std::vector<bool>{true}));
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_offline_track_definitions.png"));
}

// A detail load the cloud refuses leaves the panel offline, with no event kept to show in place
// of the loading line; Reload asks again, and the details then show.
TEST_F(CurrentEventLoads, ARefusedDetailLoadGoesOfflineUntilReloadAsksAgain) {
    CloudTestServer server(team_routes({
        {"GET /v1/events/event-3",
         {problem_reply(
              403, R"({"type":"about:blank","title":"Forbidden","status":403,)"
                   R"("code":"forbidden","detail":"You cannot see this event.","requestId":"r"})"),
          json_reply(200, event_detail_json())}},
    }));
    sign_in(server);
    ASSERT_TRUE(settle_until([&] { return !state().event_detail_failures.empty(); }));
    EXPECT_EQ(state().event_detail_failures.at("event-3"), "You cannot see this event.");
    // The refusal leaves the panel offline. The team's scope is cached, but without the event:
    // only events with their details are kept.
    EXPECT_TRUE(state().offline);
    EXPECT_TRUE(shows("There is no current event for this team."));
    EXPECT_FALSE(shows("Loading event details\u2026"));
    EXPECT_FALSE(state().current_events.front().details_loaded);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_event_detail_failed.png"));

    ASSERT_TRUE(w.click("Reload"));
    ASSERT_TRUE(settle_until([&] { return shows("Event information"); }));
    EXPECT_TRUE(state().event_detail_failures.empty());
    EXPECT_TRUE(state().current_events.front().details_loaded);
}

// Read again, a team that no longer runs the chosen event shows its first current event, from
// that event's first day.
TEST_F(CurrentEventLoads, AReloadWithoutTheChosenEventShowsTheFirstFromItsFirstDay) {
    catalog::EventSummary next = spring_event();
    next.id = "event-4";
    next.name = "Summer Cup";
    orsolt::api::ResourcePage<catalog::EventSummary> page;
    page.items = {next};
    page.revision = "r";
    catalog::EventDetail detail;
    detail.event = next;
    const std::string next_lists = "?limit=100&eventId=event-4&organizationId=org-1";
    CloudTestServer server(team_routes({
        {"GET /v1/events?limit=100&organizationId=org-1&from=*",
         {json_reply(200, events_json()), json_reply(200, json_of(page))}},
        {"GET /v1/events/event-4", {json_reply(200, json_of(detail))}},
        {"GET /v1/track-definitions" + next_lists, {json_reply(200, empty_page)}},
        {"GET /v1/laps" + next_lists, {json_reply(200, empty_page)}},
    }));
    sign_in(server);
    w.app.update(*orsolt_cloud_entity(w.app), [](OrsoltCloud& c, kui::Context<OrsoltCloud>&) {
        c.chosen_current_event = "event-3";
        c.selected_schedule_day = "2026-03-02";
    });
    ASSERT_TRUE(w.click("Reload"));
    ASSERT_TRUE(settle_until([&] { return shows("Summer Cup"); }));
    EXPECT_EQ(state().chosen_current_event, "event-4");
    EXPECT_FALSE(state().selected_schedule_day);
}

// The day picked in the event's schedule belongs to the event: it stays across a sign-out and
// the next sign-in while the team still lists that event.
TEST_F(CurrentEventLoads, ThePickedScheduleDayOutlivesASignOutAndTheNextSignIn) {
    CloudTestServer server(team_routes({}));
    sign_in(server);
    w.app.update(*orsolt_cloud_entity(w.app), [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.selected_schedule_day = "2026-03-02";
        c.sign_out(cx);
    });
    ASSERT_TRUE(settle_until([&] { return !state().account && !state().signing_in; }));
    EXPECT_EQ(state().selected_schedule_day, "2026-03-02");
    w.app.update(*orsolt_cloud_entity(w.app),
                 [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
    ASSERT_TRUE(settle_until([&] { return state().account && shows("Spring Test Days"); }));
    EXPECT_EQ(state().chosen_current_event, "event-3");
    EXPECT_EQ(state().selected_schedule_day, "2026-03-02");
}

// Reload reads the team again with its current events as the cloud lists them now: the shown
// event's details are asked for again, and what changed in them is shown.
TEST_F(CurrentEventLoads, AReloadAsksAgainForTheShownEventsDetails) {
    catalog::EventDetail changed;
    changed.event = spring_event();
    changed.general_info = "Gates open at 7 from today.";
    CloudTestServer server(team_routes({
        {"GET /v1/events/event-3",
         {json_reply(200, event_detail_json()), json_reply(200, json_of(changed))}},
    }));
    sign_in(server);
    ASSERT_TRUE(settle_until([&] { return shows("Event information"); }));
    const auto detail_asks = [&] {
        return std::ranges::count_if(server.requests(), [](const auto& request) {
            return request.method == "GET" && request.target == "/v1/events/event-3";
        });
    };
    EXPECT_EQ(detail_asks(), 1);

    ASSERT_TRUE(w.click("Reload"));
    ASSERT_TRUE(settle_until([&] {
        const auto& events = state().current_events;
        return !events.empty() && events.front().details_loaded &&
               events.front().detail.general_info == "Gates open at 7 from today.";
    }));
    EXPECT_EQ(detail_asks(), 2);
    EXPECT_TRUE(shows("Event information"));
}

// Signed in with the browser closed, the current event's details wait: they are asked for when
// the browser opens on the Current Event tab.
TEST_F(CurrentEventLoads, TheEventsDetailIsAskedForOnlyOnceTheBrowserShowsIt) {
    CloudTestServer server(team_routes({}));
    start(w, server.url(), false);
    installed = true;
    w.app.update(*orsolt_cloud_entity(w.app),
                 [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
    ASSERT_TRUE(settle_until([&] {
        return state().account && !state().current_events.empty() && !state().switching_team_id;
    }));
    const auto detail_asks = [&] {
        return std::ranges::count_if(server.requests(), [](const auto& request) {
            return request.method == "GET" && request.target == "/v1/events/event-3";
        });
    };
    settle_until([] { return false; }, 300ms);
    EXPECT_EQ(detail_asks(), 0);
    EXPECT_FALSE(state().current_events.front().details_loaded);

    show_panel(w, *orsolt_cloud_entity(w.app));
    ASSERT_TRUE(settle_until([&] { return shows("Event information"); }));
    EXPECT_EQ(detail_asks(), 1);
}

// The road of an offline restart: signed in, the current event's details loaded and its
// reference lap imported; the next run starts with the cloud gone and shows the event as it was
// kept, and the lap's local copy on the Laps tab with the lap time its online row had.
TEST_F(CurrentEventLoads, AfterARestartOfflineTheKeptEventAndTheLapsCopyAreShown) {
    CloudTestServer storage({{"GET /files/lap-1", {TestReply{.status = 200, .body = "lap"}}}});
    catalog::LapSummary lap;
    lap.id = "lap-1";
    lap.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    lap.name = "Quick lap";
    lap.recorded_at = "2026-04-11T10:00:00Z";
    lap.state = "ready";
    lap.lap_time_ms = 83'456;
    orsolt::api::ResourcePage<catalog::LapSummary> laps;
    laps.items = {lap};
    laps.revision = "r";
    catalog::EventDetail detail;
    detail.event = spring_event();
    detail.general_info = "Welcome to the test days.";
    detail.reference_lap_ids = {"lap-1"};
    const std::string lap_detail =
        R"({"lap":)" + json_of(lap) +
        R"(,"artifacts":[{"id":"a-1","kind":"telemetrySource","state":"ready",)"
        R"("fileName":"lap.ibt","contentType":"x"}]})";
    const std::string ticket = R"({"url":")" + storage.url("files/lap-1") +
                               R"(","method":"GET","headers":{},"expiresAt":"",)"
                               R"("fileName":"lap.ibt","contentType":"x","sizeBytes":3})";
    std::optional<CloudTestServer> server;
    server.emplace(team_routes({
        {"GET /v1/events/event-3", {json_reply(200, json_of(detail))}},
        {"GET /v1/laps" + event_lists, {json_reply(200, json_of(laps))}},
        {"GET /v1/laps/lap-1", {json_reply(200, lap_detail)}},
        {"POST /v1/laps/lap-1/artifacts/a-1/download-ticket", {json_reply(200, ticket)}},
    }));
    keep_stored_values(w);
    sign_in(*server);
    ASSERT_TRUE(settle_until([&] { return shows("Quick lap"); }));
    ASSERT_TRUE(w.click("Import"));
    const auto recorded = [&] { return !state().managed_downloads->read(w.app).downloads.empty(); };
    ASSERT_TRUE(settle_until(recorded));
    const std::string api_url = server->url();
    server.reset();
    stop_orsolt_cloud(w.app);
    installed = false;
    ASSERT_TRUE(writer->flush_with_deadline(std::chrono::seconds(10)));

    testing::RootWindow next{{1280, 900}};
    keep_stored_values(next);
    start(next, api_url);
    const OrsoltCloudEntity cloud = *orsolt_cloud_entity(next.app);
    ASSERT_TRUE(settle_until(next, [&] { return cloud.read(next.app).offline; }));
    EXPECT_TRUE(settle_until(next, [&] { return shows_in(next, "Spring Test Days"); }));
    EXPECT_TRUE(shows_in(next, "Welcome to the test days."));
    EXPECT_TRUE(shows_in(next, "Quick lap"));
    EXPECT_FALSE(shows_in(next, "No current event is cached for offline use."));
    EXPECT_TRUE(shows_in(next, "Ann Driver")) << "the header names the cached scope's user";
    EXPECT_TRUE(testing::save_screenshot(next.window, next.app, "cloud_offline_restart_event.png"));

    next.app.update(cloud, [](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.set_tab(CloudTab::laps, cx);
    });
    EXPECT_TRUE(settle_until(next, [&] { return shows_in(next, "1:23.456"); }))
        << "the lap's offline row shows its lap time";
    EXPECT_TRUE(shows_in(next, "Quick lap"));
    EXPECT_TRUE(testing::save_screenshot(next.window, next.app, "cloud_offline_restart_laps.png"));
    stop_orsolt_cloud(next.app);
}

}  // namespace
}  // namespace kelvanor::desk
