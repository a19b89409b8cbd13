// The road of the cloud browser in the program's window: a person opens the browser, signs in
// from the Settings by device authorization against a cloud on the loopback (the code shown in
// the sign-in while the browser approves), sees the team's laps and outings, imports a lap into the
// files panel and uploads an outing file in parts; a second start restores the session from the
// keyring, and signing out there leaves nobody signed in. A workspace's cloud outing whose copy was
// deleted is given up at the next start, and the user told.

#include <gtest/gtest.h>

#include "files_panel/service_thread.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/features/cloud_catalog_feature.hpp"
#include "kelvanor-application/features/cloud_session.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_sign_in_view.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "road/road_views.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"
#include "support/worker_loopback_cloud.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

namespace kelvanor::desk {
namespace {

using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_of;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::TestReply;
using testing::click_button;
using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;
namespace catalog = application::records::cloud_catalog;

constexpr std::uint64_t part_size = 256 * 1024;

// The test authority is made once per process, in the temporary folder of the moment: made
// before any program's home points that folder into itself, it outlives every home.
struct AuthorityBeforeHomes : ::testing::Environment {
    void SetUp() override { (void)orsolt::api::testing::test_certificates(); }
};
[[maybe_unused]] const auto* const authority_before_homes =
    ::testing::AddGlobalTestEnvironment(new AuthorityBeforeHomes);

const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Driver"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Northern Racing"}],)"
    R"("uploadOrganizations":[{"id":"org-1","name":"Northern Racing"}]})";

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string lap_page_json() {
    catalog::LapSummary lap;
    lap.id = "lap-1";
    lap.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    lap.name = "Fastest of the morning";
    lap.recorded_at = "2026-04-12T09:30:00Z";
    lap.state = "ready";
    lap.lap_time_ms = 98765;
    orsolt::api::ResourcePage<catalog::LapSummary> page;
    page.items = {lap};
    page.revision = "rev-1";
    return json_of(page);
}

// The event runs from yesterday to tomorrow: it is a current event whenever the road runs.
std::string event_start() {
    return format_rfc3339(std::chrono::system_clock::now() - std::chrono::hours(24));
}
std::string event_end() {
    return format_rfc3339(std::chrono::system_clock::now() + std::chrono::hours(24));
}

std::string events_json() {
    orsolt::api::ResourcePage<catalog::EventSummary> page;
    catalog::EventSummary event;
    event.id = "event-3";
    event.name = "Spring Test Days";
    event.starts_at = event_start();
    event.ends_at = event_end();
    page.items = {event};
    page.revision = "rev-1";
    return json_of(page);
}

// A page of the team's events as the Outings event filter asks for them, by their ids and names.
std::string event_choices_json(const std::vector<std::pair<std::string, std::string>>& events,
                               std::optional<std::string> next_cursor) {
    orsolt::api::ResourcePage<catalog::EventSummary> page;
    for (const auto& [id, name] : events) {
        catalog::EventSummary event;
        event.id = id;
        event.name = name;
        page.items.push_back(event);
    }
    page.next_cursor = std::move(next_cursor);
    page.revision = "rev-1";
    return json_of(page);
}

// The event's details: its timetable holds one entry, today.
std::string event_detail_json() {
    catalog::EventDetail detail;
    detail.event.id = "event-3";
    detail.event.name = "Spring Test Days";
    detail.event.starts_at = event_start();
    detail.event.ends_at = event_end();
    catalog::EventScheduleItem item;
    item.id = "item-1";
    item.start_time = "10:00";
    item.end_time = "11:30";
    item.title = "Final session";
    detail.schedule = {
        {.date = format_rfc3339(std::chrono::system_clock::now()).substr(0, 10), .items = {item}}};
    return json_of(detail);
}

std::string live_devices_json() {
    orsolt::api::Page<catalog::LiveDevice> page;
    page.items = {{.device_id = "dev-1",
                   .device_name = "Car 12 logger",
                   .telemetry_stream_id = "stream-1",
                   .logical_session_id = "live-1",
                   .epoch_id = "epoch-1",
                   .started_at = "2026-12-28T03:00:00Z",
                   .last_activity_at = "2026-12-28T03:10:00Z"}};
    return json_of(page);
}

// The second page of the team's outings.
std::string later_outings_json() {
    orsolt::api::ResourcePage<catalog::OutingSummary> page;
    page.items = {orsolt::api::testing::sample_outing(3), orsolt::api::testing::sample_outing(4)};
    page.revision = "rev-1";
    return json_of(page);
}

std::string empty_track_page_json() {
    orsolt::api::ResourcePage<catalog::TrackDefinitionSummary> page;
    page.revision = "rev-1";
    return json_of(page);
}

std::string artifact_json(const std::string& id, const std::string& kind, std::uint64_t size) {
    return R"({"id":")" + id + R"(","kind":")" + kind +
           R"(","state":"ready","fileName":"lap.ibt",)" +
           R"("contentType":"application/octet-stream","sizeBytes":)" + std::to_string(size) + "}";
}

std::string lap_detail_json(std::uint64_t size) {
    return R"({"lap":)" + json_of([] {
               catalog::LapSummary lap;
               lap.id = "lap-1";
               lap.name = "Fastest of the morning";
               lap.recorded_at = "2026-04-12T09:30:00Z";
               lap.state = "ready";
               return lap;
           }()) +
           R"(,"artifacts":[)" + artifact_json("a-1", "telemetrySource", size) + "]}";
}

std::string ticket_json(const std::string& url, const std::string& method, std::uint64_t size = 0) {
    return R"({"url":")" + url + R"(","method":")" + method +
           R"(","headers":{"x-storage-test":"part"},"expiresAt":"2026-12-28T06:00:00Z",)" +
           R"("fileName":"lap.ibt","contentType":"application/octet-stream","sizeBytes":)" +
           std::to_string(size) + "}";
}

std::string job_json(const std::string& id) {
    return R"({"id":")" + id + R"(","kind":"check","state":"succeeded","progressPermille":1000,)" +
           R"("createdAt":"","updatedAt":""})";
}

std::string import_json(bool created) {
    return R"({"id":"imp-1","kind":"outing","state":")" +
           std::string(created ? "completed" : "created") +
           R"(","files":[],"createdResourceIds":)" + (created ? R"(["outing-new"])" : "[]") +
           R"(,"createdAt":"","updatedAt":"","expiresAt":""})";
}

std::string track_import_json(bool created) {
    return R"({"id":"imp-2","kind":"trackDefinition","state":")" +
           std::string(created ? "completed" : "created") +
           R"(","files":[],"createdResourceIds":)" + (created ? R"(["td-1"])" : "[]") +
           R"(,"createdAt":"","updatedAt":"","expiresAt":""})";
}

std::string track_definition_json() {
    catalog::TrackDefinitionSummary definition;
    definition.id = "td-1";
    definition.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    definition.track.name = "Ring West";
    definition.name = "Ring West GP";
    return json_of(definition);
}

// The cloud's storage and its API, answering a whole road of one person.
struct RoadCloud {
    std::string lap_file = file_bytes(testing::testdata("ibt/valid_test_file.ibt"));
    CloudTestServer storage{
        {{"GET /files/lap-1", {TestReply{.status = 200, .body = lap_file}}},
         {"PUT /parts/1", {TestReply{.status = 200, .headers = {{"ETag", "\"etag-1\""}}}}},
         {"PUT /parts/2", {TestReply{.status = 200, .headers = {{"ETag", "\"etag-2\""}}}}},
         {"PUT /parts/track", {TestReply{.status = 200, .headers = {{"ETag", "\"etag-t\""}}}}},
         {"PUT /parts/outing-track",
          {TestReply{.status = 200, .headers = {{"ETag", "\"etag-o\""}}}}},
         {"PUT /parts/lap", {TestReply{.status = 200, .headers = {{"ETag", "\"etag-l\""}}}}}}};
    CloudTestServer api{routes()};

    std::map<std::string, std::vector<TestReply>> routes() {
        using namespace orsolt::api::testing;
        const std::string listing = "?limit=100&organizationId=org-1&sort=";
        TestReply pending = oauth_error_reply("authorization_pending");
        pending.delay = std::chrono::milliseconds(1500);  // the code stays on screen meanwhile
        return {
            {device_route, {json_reply(200, device_authorization_json(1))}},
            {token_route, {pending, token_reply("access-secret-1", "refresh-secret-1")}},
            {"GET /v1/me", {json_reply(200, me_json)}},
            {"GET /v1/resource-filter-options/outing?organizationId=org-1",
             {json_reply(200, json_of(orsolt::api::ResourceFilterOptions{}))}},
            {"GET /v1/resource-filter-options/lap?organizationId=org-1",
             {json_reply(200, json_of(orsolt::api::ResourceFilterOptions{}))}},
            {"GET /v1/resource-filter-options/trackDefinition?organizationId=org-1",
             {json_reply(200, json_of(orsolt::api::ResourceFilterOptions{}))}},
            {"GET /v1/outings" + listing + "startTimestamp&order=desc",
             {json_reply(200, outing_page_json(3, "c2"))}},
            {"GET "
             "/v1/outings?cursor=c2&limit=100&organizationId=org-1&sort=startTimestamp&order=desc",
             {json_reply(200, later_outings_json())}},
            {"GET /v1/outings" + listing + "name&order=asc",
             {json_reply(200, outing_page_json(1, std::nullopt))}},
            {"GET /v1/outings?limit=100&q=x&organizationId=org-1&sort=name&order=asc",
             {json_reply(200, outing_page_json(0, std::nullopt))}},
            {"GET /v1/laps" + listing + "recordedAt&order=desc",
             {json_reply(200, lap_page_json())}},
            // The assistant's page of the team's laps.
            {"GET /v1/laps?limit=50&organizationId=org-1", {json_reply(200, lap_page_json())}},
            {"GET /v1/track-definitions" + listing + "updatedAt&order=desc",
             {json_reply(200, empty_track_page_json())}},
            {"GET /v1/laps/lap-1", {json_reply(200, lap_detail_json(lap_file.size()))}},
            {"POST /v1/laps/lap-1/artifacts/a-1/download-ticket",
             {json_reply(200, ticket_json(storage.url("files/lap-1"), "GET", lap_file.size()))}},
            {"POST /v1/outing-imports", {json_reply(201, import_json(false))}},
            // The outing's file goes in two parts and the track it was driven on in one, then a
            // track file in one, then laps in one.
            {"POST /v1/upload-sessions",
             {json_reply(201, R"({"id":"us-1","importId":"imp-1","clientFileId":"c",)"
                              R"("state":"open","partSizeBytes":)" +
                                  std::to_string(part_size) +
                                  R"(,"totalParts":2,"completedParts":[],"expiresAt":""})"),
              json_reply(201, R"({"id":"us-4","importId":"imp-2","clientFileId":"c",)"
                              R"("state":"open","partSizeBytes":)" +
                                  std::to_string(part_size) +
                                  R"(,"totalParts":1,"completedParts":[],"expiresAt":""})"),
              json_reply(201, R"({"id":"us-2","importId":"imp-2","clientFileId":"c",)"
                              R"("state":"open","partSizeBytes":)" +
                                  std::to_string(part_size) +
                                  R"(,"totalParts":1,"completedParts":[],"expiresAt":""})"),
              json_reply(201, R"({"id":"us-3","importId":"imp-3","clientFileId":"c",)"
                              R"("state":"open","partSizeBytes":)" +
                                  std::to_string(part_size) +
                                  R"(,"totalParts":1,"completedParts":[],"expiresAt":""})")}},
            // Laps go up against the team's track definition; the cloud refuses their import.
            {"GET /v1/track-definitions?limit=50&q=&organizationId=org-1",
             {json_reply(200, R"({"items":[)" + track_definition_json() + R"(],"revision":"r"})")}},
            {"POST /v1/lap-imports",
             {json_reply(201, R"({"id":"imp-3","kind":"lap","state":"created","files":[],)"
                              R"("createdResourceIds":[],"createdAt":"","updatedAt":"",)"
                              R"("expiresAt":""})")}},
            {"POST /v1/upload-sessions/us-3/parts/1/ticket",
             {json_reply(200, ticket_json(storage.url("parts/lap"), "PUT"))}},
            {"POST /v1/upload-sessions/us-3/complete",
             {json_reply(200, R"({"artifact":)" + artifact_json("a-l", "telemetrySource", 0) +
                                  R"(,"verificationJob":)" + job_json("j-lap") + "}")}},
            {"POST /v1/imports/imp-3/complete",
             {problem_reply(422, R"({"type":"about:blank","title":"Unprocessable","status":422,)"
                                 R"("code":"laps_unreadable","detail":"The laps could not be )"
                                 R"(read.","requestId":"r-9"})")}},
            {"POST /v1/upload-sessions/us-4/parts/1/ticket",
             {json_reply(200, ticket_json(storage.url("parts/outing-track"), "PUT"))}},
            {"POST /v1/upload-sessions/us-4/complete",
             {json_reply(200, R"({"artifact":)" + artifact_json("a-o", "trackDefinition", 0) +
                                  R"(,"verificationJob":)" + job_json("j-outing-track") + "}")}},
            {"POST /v1/upload-sessions/us-2/parts/1/ticket",
             {json_reply(200, ticket_json(storage.url("parts/track"), "PUT"))}},
            {"POST /v1/upload-sessions/us-2/complete",
             {json_reply(200, R"({"artifact":)" + artifact_json("a-t", "trackDefinition", 0) +
                                  R"(,"verificationJob":)" + job_json("j-track") + "}")}},
            {"POST /v1/track-definition-imports", {json_reply(201, track_import_json(false))}},
            {"POST /v1/imports/imp-2/complete",
             {json_reply(200, R"({"import":)" + track_import_json(false) + R"(,"job":)" +
                                  job_json("j-track-import") + "}")}},
            {"GET /v1/imports/imp-2", {json_reply(200, track_import_json(true))}},
            {"GET /v1/track-definitions/td-1", {json_reply(200, track_definition_json())}},
            {"POST /v1/upload-sessions/us-1/parts/1/ticket",
             {json_reply(200, ticket_json(storage.url("parts/1"), "PUT"))}},
            {"POST /v1/upload-sessions/us-1/parts/2/ticket",
             {json_reply(200, ticket_json(storage.url("parts/2"), "PUT"))}},
            {"POST /v1/upload-sessions/us-1/complete",
             {json_reply(200, R"({"artifact":)" + artifact_json("a-9", "telemetrySource", 0) +
                                  R"(,"verificationJob":)" + job_json("j-verify") + "}")}},
            {"POST /v1/imports/imp-1/complete",
             {json_reply(200, R"({"import":)" + import_json(false) + R"(,"job":)" +
                                  job_json("j-import") + "}")}},
            {"GET /v1/imports/imp-1", {json_reply(200, import_json(true))}},
            {"DELETE /v1/connection", {TestReply{.status = 204}}},
            {"GET /v1/live-devices?organizationId=org-1", {json_reply(200, live_devices_json())}},
            {"GET /v1/upload-options?limit=50&q=&organizationId=org-1&selection=event",
             {json_reply(200, R"({"items":[{"id":"event-3","name":"Spring Test Days"}]})")}},
            {"GET /v1/upload-options?limit=50&q=&eventId=event-3&organizationId=org-1&selection=*",
             {json_reply(200, R"({"items":[]})")}},
            {"GET /v1/events/event-3", {json_reply(200, event_detail_json())}},
            {"GET /v1/track-definitions?limit=100&eventId=event-3&organizationId=org-1",
             {json_reply(200, R"({"items":[],"revision":"r"})")}},
            {"GET /v1/laps?limit=100&eventId=event-3&organizationId=org-1",
             {json_reply(200, R"({"items":[],"revision":"r"})")}},
            // The team's events, and those running now (asked from this moment on).
            {"GET /v1/events?limit=100&organizationId=org-1", {json_reply(200, events_json())}},
            {"GET /v1/events?limit=100&organizationId=org-1&from=*",
             {json_reply(200, events_json())}},
            // The Outings event filter's pages of the team's events, then its search.
            {"GET /v1/events?limit=50&q=&organizationId=org-1",
             {json_reply(200, event_choices_json({{"ev-1", "Spring Cup"}}, "ev-c2"))}},
            {"GET /v1/events?cursor=ev-c2&limit=50&q=&organizationId=org-1",
             {json_reply(200, event_choices_json({{"ev-2", "Autumn Cup"}}, std::nullopt))}},
            {"GET /v1/events?limit=50&q=win&organizationId=org-1",
             {json_reply(200, event_choices_json({{"ev-4", "Winter Cup"}}, std::nullopt))}},
            {"GET /v1/outings?limit=100&eventId=ev-2&organizationId=org-1&sort=startTimestamp&"
             "order=desc",
             {json_reply(200, outing_page_json(1, std::nullopt))}},
        };
    }

    // The program's cloud settings for this cloud, with waits that do not wait.
    std::function<void(kui::App&)> settings(const ProgramHome& home) const {
        return [this, folder = home.root.path() / "downloads"](kui::App& app) {
            CloudProgramSettings settings;
            settings.runtime.session = {
                .api_base_url = api.url(),
                .sign_in_base_url = api.url("auth/"),
                .client_id = "kelvanor-desktop",
                .ca_file = orsolt::api::testing::test_certificates().authority};
            settings.runtime.downloads_folder = folder;
            settings.runtime.pace = {.part_retry_pause = std::chrono::milliseconds(1),
                                     .job_poll_interval = std::chrono::milliseconds(1),
                                     .import_poll_interval = std::chrono::milliseconds(1),
                                     .wait_limit = std::chrono::milliseconds(20'000)};
            settings.open_url = [](const std::string&) {};
            settings.poll_wait = [](std::chrono::seconds) {};
            app.set_global(std::move(settings));
        };
    }

    std::size_t requests_to(const CloudTestServer& server, const std::string& method,
                            const std::string& target) const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.method == method && request.target == target;
        return count;
    }
};

// The files of the managed downloads folder, by their path inside it.
std::vector<std::filesystem::path> downloaded_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder));
    return files;
}

std::size_t buttons_labelled(RoadProgram& program, std::string_view label) {
    std::size_t count = 0;
    for (const auto* node : program.nodes(kui::AccessRole::button, label))
        count += node->info.label.view() == label;
    return count;
}

// Every record of the program's module targets, at every level, while it lives.
class CapturedLog {
  public:
    CapturedLog() {
        telemetry::set_module_log_sinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)});
        for (const char* target :
             {"kelvanor_desk::orsolt_cloud", "kelvanor_desk::orsolt_cloud::runtime",
              "kelvanor_desk::orsolt_cloud::runtime::session"})
            telemetry::module_logger(target)->set_level(spdlog::level::trace);
    }
    ~CapturedLog() { telemetry::set_module_log_sinks({}); }
    std::string text() const { return text_.str(); }

  private:
    std::ostringstream text_;
};

// The header `label` carries the ascending arrow of the column sorted by: drawn after the label,
// on its line.
bool sorted_up_by(RoadProgram& program, std::string_view label) {
    const kui::TextPrimitive* header = program.find_text(label);
    if (header == nullptr)
        return false;
    const float middle = header->origin.y + header->line_height / 2;
    for (const kui::SvgPrimitive* svg : program.window().scene().all<kui::SvgPrimitive>()) {
        const kui::Bounds& b = svg->bounds;
        if (svg->path.view() == "icons/arrow-up.svg" && b.origin.x > header->origin.x &&
            b.origin.y <= middle && middle <= b.origin.y + b.size.height)
            return true;
    }
    return false;
}

void open_browser(RoadProgram& program) {
    ASSERT_TRUE(click_button(program, "Orsolt Cloud")) << "the toolbar's cloud button";
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text(cloud_panel_title); }));
}

// The browser's sheet closed by its own close button, below the title bar's once the sheet has
// come to rest (it slides in again when a track choice gave it back).
void close_browser(RoadProgram& program) {
    const kui::Window::AccessNode* close = nullptr;
    ASSERT_TRUE(program.settle_until([&] {
        close = nullptr;
        for (const auto* node : program.nodes(kui::AccessRole::button, "Close"))
            if (node->info.label.view() == "Close" && node->bounds.origin.y > 48.0F)
                close = node;
        return close != nullptr;
    }));
    ASSERT_TRUE(program.click_node(close));
    ASSERT_TRUE(program.settle_until([&] { return !program.shows_text("Ann Driver"); }));
}

const kui::Window::AccessNode* button_labelled(RoadProgram& program, std::string_view label) {
    for (const auto* node : program.nodes(kui::AccessRole::button, label))
        if (node->info.label.view() == label)
            return node;
    return nullptr;
}

// The track `file` made the current track by the toolbar's Load Track.
void load_track(RoadProgram& program, const std::filesystem::path& file) {
    program.app().set_global(
        FileDialogs{.chooser = [file](const FileDialogRequest&, FileDialogAnswer reply, kui::App&) {
            reply({file});
        }});
    ASSERT_TRUE(click_button(program, "Load Track"));
    ASSERT_TRUE(program.settle_until([&] {
        const auto& global = program.app().global<GlobalTrack>();
        return global.track && global.track->source_path == file;
    }));
}

TEST(ACloudRoad, APersonSignsInImportsALapUploadsAnOutingAndIsSignedInAgainAfterARestart) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    ProgramHome home;
    RoadCloud cloud;
    CapturedLog log;
    {
        RoadProgram program(home, cloud.settings(home));
        open_browser(program);
        // Signed out, the browser shows local content; signing in is the Settings' business.
        ASSERT_TRUE(program.settle_until(
            [&] { return program.app().read(*orsolt_cloud_entity(program.app())).connecting; }));
        EXPECT_EQ(buttons_labelled(program, "Sign in"), 0U);
        EXPECT_EQ(buttons_labelled(program, "Sign out"), 0U);
        program.screenshot("cloud_0_signed_out");

        // The Settings' Sign in opens the sign-in over them: the code the browser asks for is
        // shown there until the approval comes, and then the sign-in goes by itself.
        ASSERT_TRUE(testing::open_settings_from_menu(program));
        ASSERT_TRUE(program.settle_until([&] { return click_button(program, "Sign in"); }));
        const bool code_shown =
            program.settle_until([&] { return program.shows_text("WDJB-MJHT"); });
        ASSERT_TRUE(code_shown);
        EXPECT_TRUE(program.shows_text(sign_in_dialog_title));
        EXPECT_EQ(buttons_labelled(program, "Cancel"), 1U);
        program.screenshot("cloud_1_code_shown");
        ASSERT_TRUE(program.settle_until([&] {
            return !program.shows_text(sign_in_dialog_title) &&
                   buttons_labelled(program, "Sign out") == 1U;  // the Settings' account row
        }));
        ASSERT_TRUE(testing::close_dialogs_by_escape(program));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Ann Driver"); }));
        EXPECT_EQ(buttons_labelled(program, "Sign out"), 0U) << "the browser names the user only";
        // The browser opens on the Current Event; the team's outings are a tab away.
        ASSERT_TRUE(program.settle_until(
            [&] { return click_button(program, "Outings") && program.shows_text("Run 0"); }));
        EXPECT_TRUE(program.shows_text("Northern Racing"));
        EXPECT_TRUE(program.shows_text("Run 2"));
        program.screenshot("cloud_2_outings");

        // The next page joins the rows; a header sorts; the search narrows.
        ASSERT_TRUE(click_button(program, "Load more"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Run 4"); }));
        EXPECT_TRUE(program.shows_text("Run 0"));
        EXPECT_EQ(buttons_labelled(program, "Load more"), 0U) << "the last page has no cursor";
        ASSERT_TRUE(click_button(program, "Name"));
        ASSERT_TRUE(program.settle_until([&] { return !program.shows_text("Run 2"); }));
        EXPECT_TRUE(program.shows_text("Run 0"));
        EXPECT_TRUE(sorted_up_by(program, "Name")) << "the sorted column shows its arrow";
        ASSERT_TRUE(program.click_text("Search outing names or tracks"));
        program.type("x");
        program.settle();
        EXPECT_TRUE(program.shows_text("Run 0")) << "typing alone asks the cloud for nothing";
        program.key(Qt::Key_Return);
        ASSERT_TRUE(program.settle_until(
            [&] { return program.shows_text("No outings match these filters."); }));
        program.screenshot("cloud_2_searched");
        program.key(Qt::Key_Backspace);
        program.key(Qt::Key_Return);
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Run 0"); }));
        const std::string by_name =
            "/v1/outings?limit=100&organizationId=org-1&sort=name&order=asc";
        const std::size_t asked = cloud.requests_to(cloud.api, "GET", by_name);
        ASSERT_TRUE(click_button(program, "Reload"));
        ASSERT_TRUE(program.settle_until(
            [&] { return cloud.requests_to(cloud.api, "GET", by_name) == asked + 1; }));

        // A click that lands while the reloaded tab is still being laid out is tried again.
        ASSERT_TRUE(program.settle_until([&] {
            return click_button(program, "Current Event") && program.shows_text("Spring Test Days");
        }));
        // The event's details follow, with its timetable on the day nearest today.
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Final session"); }));
        EXPECT_TRUE(program.shows_text("1h 30m"));
        program.screenshot("cloud_2b_current_event");

        // A device publishing for the team is handed to the live view by its Add.
        // A second Add of the same session is refused, and the refusal stays above the list.
        std::vector<std::string> attached;
        program.app().set_global(LiveAttachHook{
            .begin_live_attach = [&](const LiveDevice& device, const std::string& team,
                                     kui::App&) -> std::optional<std::string> {
                attached.push_back(device.logical_session_id + "@" + team);
                if (attached.size() > 1)
                    return std::string("This live session is already added");
                return std::nullopt;
            }});
        ASSERT_TRUE(click_button(program, "Live Devices"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Car 12 logger"); }));
        ASSERT_TRUE(click_button(program, "Add"));
        program.settle();
        EXPECT_EQ(attached, std::vector<std::string>{"live-1@org-1"});
        EXPECT_FALSE(program.shows_text("This live session is already added"));
        ASSERT_TRUE(click_button(program, "Add"));
        ASSERT_TRUE(program.settle_until(
            [&] { return program.shows_text("This live session is already added"); }));
        EXPECT_TRUE(program.shows_text("Car 12 logger")) << "the list stays below the refusal";

        // A lap imported from the Laps tab lands in the managed folder and opens.
        ASSERT_TRUE(click_button(program, "Laps"));
        ASSERT_TRUE(
            program.settle_until([&] { return program.shows_text("Fastest of the morning"); }));
        EXPECT_TRUE(program.shows_text("1:38.765"));
        ASSERT_TRUE(click_button(program, "Import"));
        ASSERT_TRUE(program.settle_until([&] {
            return program.shows_text("Imported Lap Fastest of the morning") ||
                   program.shows_text("Create a new track");
        }));
        program.screenshot("cloud_3_lap_imported");
        if (program.shows_text("Create a new track")) {
            ASSERT_TRUE(program.click_text("Create a new track"));
            ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "content.ibt"));
        }
        ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
        const auto downloads = downloaded_files(home.root.path() / "downloads");
        ASSERT_EQ(downloads.size(), 1U);
        EXPECT_EQ(downloads[0].filename(), "content.ibt");
        EXPECT_EQ(file_bytes(home.root.path() / "downloads" / downloads[0]), cloud.lap_file);

        // An outing goes up with the file of the track it was driven on: with no track loaded
        // the Outings tab offers no upload until the person loads one.
        if (!program.shows_text(cloud_panel_title))  // the track choice took the sheet
            open_browser(program);
        ASSERT_TRUE(click_button(program, "Outings"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Run 0"); }));
        const auto* offered = button_labelled(program, "Upload Outing");
        ASSERT_NE(offered, nullptr);
        EXPECT_TRUE(offered->info.state.disabled) << "no saved track to go with the outing";
        close_browser(program);
        const auto track_file = home.root.path() / "ring.ktrck";
        ASSERT_TRUE(telemetry::save_track_file(
            telemetry::Track(
                47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
                {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}},
                "Ring West"),
            track_file));
        load_track(program, track_file);

        // An outing file picked from the Outings tab goes up in two parts for the team, and the
        // loaded track in one as its track definition.
        const auto upload = testing::testdata("ibt/valid_test_file.ibt");
        program.app().set_global(
            FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply,
                                       kui::App&) { reply({upload}); }});
        open_browser(program);
        ASSERT_TRUE(program.settle_until(
            [&] { return click_button(program, "Outings") && program.shows_text("Run 0"); }));
        ASSERT_TRUE(click_button(program, "Upload Outing"));
        ASSERT_TRUE(
            program.settle_until([&] { return program.shows_text("Upload Outing to Cloud"); }));
        // The dialog asks the cloud for the team's events to join the outing to; the first is
        // chosen, and its sessions and cars are asked for. One team is not asked about.
        ASSERT_TRUE(program.settle_until([&] {
            return cloud.requests_to(
                       cloud.api, "GET",
                       "/v1/upload-options?limit=50&q=&organizationId=org-1&selection=event") == 1;
        }));
        ASSERT_TRUE(program.settle_until([&] {
            return cloud.requests_to(cloud.api, "GET",
                                     "/v1/upload-options?limit=50&q=&eventId=event-3&"
                                     "organizationId=org-1&selection=device") == 1;
        }));
        program.screenshot("cloud_4_upload_dialog");
        for (const char* field : {"Event (optional)", "Session (optional)", "Car (optional)"})
            EXPECT_TRUE(program.shows_text(field)) << field;
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Spring Test Days"); }));
        // Each finished upload is announced with the kind and id of what the cloud made.
        std::vector<std::string> finished;
        auto announced = program.app().subscribe<CloudUploadFinished>(
            program.app().global<OrsoltCloudGlobal>().entity,
            [&](const OrsoltCloudEntity&, const CloudUploadFinished& e, kui::App&) {
                finished.push_back(e.resource.detail.value_or("") + ":" + e.resource.id);
            });
        const std::size_t accounts_read = cloud.requests_to(cloud.api, "GET", "/v1/me");
        ASSERT_TRUE(click_button(program, "Upload"));
        ASSERT_TRUE(program.settle_until(
            [&] { return program.shows_text("Uploaded outing to Orsolt Cloud."); }));
        ASSERT_EQ(finished.size(), 1U);
        // The new outing changed what the team holds: the account and the team are read again.
        EXPECT_TRUE(program.settle_until(
            [&] { return cloud.requests_to(cloud.api, "GET", "/v1/me") > accounts_read; }));
        EXPECT_TRUE(finished[0].starts_with("outings:")) << finished[0];
        program.screenshot("cloud_5_uploaded");
        EXPECT_EQ(cloud.requests_to(cloud.storage, "PUT", "/parts/1"), 1U);
        EXPECT_EQ(cloud.requests_to(cloud.storage, "PUT", "/parts/2"), 1U);
        EXPECT_EQ(cloud.requests_to(cloud.storage, "PUT", "/parts/outing-track"), 1U);
        const auto api_requests = cloud.api.requests();
        const auto attached_track =
            std::find_if(api_requests.begin(), api_requests.end(),
                         [](const auto& r) { return r.target == "/v1/track-definition-imports"; });
        ASSERT_NE(attached_track, api_requests.end());
        EXPECT_NE(attached_track->body.find(R"("outingId")"), std::string::npos)
            << attached_track->body;
        std::string sent;
        for (const auto& request : cloud.storage.requests())
            if (request.method == "PUT" && request.target.starts_with("/parts/") &&
                request.target != "/parts/outing-track") {
                sent += request.body;
                EXPECT_FALSE(request.headers.contains("authorization"));
                EXPECT_EQ(request.headers.at("x-storage-test"), "part");
            }
        EXPECT_EQ(sent, file_bytes(upload));
        const auto completion = cloud.api.requests();
        const auto complete = std::find_if(completion.begin(), completion.end(), [](const auto& r) {
            return r.target == "/v1/upload-sessions/us-1/complete";
        });
        ASSERT_NE(complete, completion.end());
        EXPECT_NE(complete->body.find("\\\"etag-1\\\""), std::string::npos) << complete->body;
        const auto created = std::find_if(completion.begin(), completion.end(), [](const auto& r) {
            return r.target == "/v1/outing-imports";
        });
        ASSERT_NE(created, completion.end());
        EXPECT_NE(created->body.find(R"("eventId":"event-3")"), std::string::npos) << created->body;

        // A track file picked from the Track Definitions tab becomes the team's definition, and
        // the file its local copy.
        program.app().set_global(
            FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply,
                                       kui::App&) { reply({track_file}); }});
        ASSERT_TRUE(program.settle_until([&] {
            return click_button(program, "Track Definitions") &&
                   program.shows_text("Upload Track Definition");
        }));
        // The tab's first listing is asked for as it is shown: a person presses the upload
        // button once the table has come, not while it is still laid out for loading.
        ASSERT_TRUE(program.settle_until(
            [&] { return program.shows_text("No Track Definitions match these filters."); }));
        const std::size_t accounts_before_track = cloud.requests_to(cloud.api, "GET", "/v1/me");
        ASSERT_TRUE(click_button(program, "Upload Track Definition"));
        ASSERT_TRUE(program.settle_until(
            [&] { return program.shows_text("Uploaded Track Definition Ring West GP"); }));
        // The new definition changed what the team holds: the account, the team and the tabs are
        // read again, and the person goes on once they have come.
        ASSERT_TRUE(program.settle_until(
            [&] { return cloud.requests_to(cloud.api, "GET", "/v1/me") > accounts_before_track; }));
        program.screenshot("cloud_5_track_uploaded");
        ASSERT_EQ(finished.size(), 2U);
        EXPECT_TRUE(finished[1].starts_with("track-definitions:")) << finished[1];
        EXPECT_EQ(cloud.requests_to(cloud.storage, "PUT", "/parts/track"), 1U);
        const auto files = downloaded_files(home.root.path() / "downloads");
        const auto kept = std::find_if(files.begin(), files.end(), [](const auto& file) {
            return file.generic_string().ends_with(
                "users/u-1/teams/org-1/track-definitions/td-1/content.ktrck");
        });
        ASSERT_NE(kept, files.end());
        EXPECT_EQ(file_bytes(home.root.path() / "downloads" / *kept), file_bytes(track_file));

        // Laps picked from the Laps tab go up against the track definition the dialog chose
        // first; the cloud's refusal of their import is what the person reads.
        const auto lap_file = testing::testdata("ibt/valid_test_file.ibt");
        program.app().set_global(
            FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply,
                                       kui::App&) { reply({lap_file}); }});
        ASSERT_TRUE(program.settle_until(
            [&] { return click_button(program, "Laps") && program.shows_text("Upload Laps"); }));
        ASSERT_TRUE(program.settle_until([&] {
            return program.shows_text("Upload Lap to Cloud") ||
                   (click_button(program, "Upload Laps") &&
                    program.shows_text("Upload Lap to Cloud"));
        }));
        ASSERT_TRUE(
            program.settle_until([&] { return program.shows_text("Ring West GP, Ring West"); }));
        EXPECT_TRUE(program.shows_text("Track Definition"));
        ASSERT_TRUE(click_button(program, "Upload"));
        ASSERT_TRUE(program.settle_until(
            [&] { return program.shows_text("The laps could not be read."); }));
        program.screenshot("cloud_5_laps_refused");
        EXPECT_EQ(cloud.requests_to(cloud.storage, "PUT", "/parts/lap"), 1U);
        for (const char* target :
             {"/v1/lap-imports", "/v1/upload-sessions/us-3/parts/1/ticket",
              "/v1/upload-sessions/us-3/complete", "/v1/imports/imp-3/complete"})
            EXPECT_EQ(cloud.requests_to(cloud.api, "POST", target), 1U) << target;
        const auto requests = cloud.api.requests();
        const auto lap_import = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
            return r.target == "/v1/lap-imports";
        });
        ASSERT_NE(lap_import, requests.end());
        EXPECT_NE(lap_import->body.find(R"("trackDefinitionId":"td-1")"), std::string::npos)
            << lap_import->body;
        // The browser's sheet gives the toolbar back, and the main window is closed while the
        // scripts window is open.
        close_browser(program);
        ASSERT_TRUE(program.click_text("Scripts"));
        ASSERT_GT(program.app().windows().size(), 1U) << "the scripts window is open";
    }

    // The next start restores the session from the keyring; signing out ends it.
    {
        RoadProgram program(home, cloud.settings(home));
        open_browser(program);
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Ann Driver"); }));
        program.screenshot("cloud_6_restored");
        ASSERT_TRUE(testing::sign_out_from_settings(program));
        ASSERT_TRUE(program.settle_until([&] { return !program.shows_text("Ann Driver"); }));
        program.screenshot("cloud_7_signed_out");
    }
    // The tokens stay out of every log record, whatever went on.
    for (const char* secret : {"access-secret-1", "refresh-secret-1"})
        EXPECT_EQ(log.text().find(secret), std::string::npos) << secret;
    EXPECT_NE(log.text().find("kelvanor_desk::orsolt_cloud"), std::string::npos)
        << "the cloud's records were captured";
}

// Signed in, the Outings tab filters by one of the team's events, picked from the cloud's pages of
// them fifty at a time: "Next" asks for the following page, a pick there asks for the outings of
// that event, typing in the select's search asks the cloud for the text, and Clear goes back to
// "All events".
TEST(ACloudRoad, APersonFiltersTheOutingsByAnEventPickedFromTheCloudsPagesOfEvents) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    ProgramHome home;
    RoadCloud cloud;
    RoadProgram program(home, cloud.settings(home));
    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
    open_browser(program);
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Ann Driver"); }));
    ASSERT_TRUE(program.settle_until(
        [&] { return click_button(program, "Outings") && program.shows_text("Run 0"); }));
    const std::string first_page = "/v1/events?limit=50&q=&organizationId=org-1";
    ASSERT_TRUE(
        program.settle_until([&] { return cloud.requests_to(cloud.api, "GET", first_page) == 1; }));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Page 1"); }));
    EXPECT_TRUE(program.shows_text("All events"));
    program.screenshot("cloud_9_event_filter");

    ASSERT_TRUE(click_button(program, "Next"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Page 2"); }));
    EXPECT_EQ(cloud.requests_to(cloud.api, "GET",
                                "/v1/events?cursor=ev-c2&limit=50&q=&organizationId=org-1"),
              1U);
    ASSERT_TRUE(program.click_text("All events"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Autumn Cup"); }));
    ASSERT_TRUE(program.click_text("Autumn Cup"));
    const std::string of_event =
        "/v1/outings?limit=100&eventId=ev-2&organizationId=org-1&sort=startTimestamp&order=desc";
    ASSERT_TRUE(
        program.settle_until([&] { return cloud.requests_to(cloud.api, "GET", of_event) == 1; }));
    ASSERT_TRUE(program.settle_until([&] { return !program.shows_text("Run 2"); }));
    program.screenshot("cloud_9_event_picked");

    // The search goes to the cloud, once the person stops typing.
    ASSERT_TRUE(program.click_text("Autumn Cup"));
    program.settle();
    program.type("win");
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Winter Cup"); }));
    EXPECT_EQ(cloud.requests_to(cloud.api, "GET", "/v1/events?limit=50&q=win&organizationId=org-1"),
              1U);
    program.key(Qt::Key_Escape);
    program.settle();

    const std::string all =
        "/v1/outings?limit=100&organizationId=org-1&sort=startTimestamp&"
        "order=desc";
    const std::size_t before = cloud.requests_to(cloud.api, "GET", all);
    ASSERT_TRUE(click_button(program, "Clear"));
    ASSERT_TRUE(
        program.settle_until([&] { return cloud.requests_to(cloud.api, "GET", all) > before; }));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Run 2"); }));
    EXPECT_TRUE(program.shows_text("All events"));
    EXPECT_FALSE(program.shows_text("Autumn Cup")) << "the picked event is no filter any more";
}

// A lap imported from the cloud is part of the workspace as its cloud resource: when its copy
// was deleted while the program was closed, the next start fetches it again, once the session
// restored from the keyring has connected, and the outing is back in the files panel.
TEST(ACloudRoad, AWorkspacesCloudOutingWhoseCopyWasDeletedIsDownloadedAgainAtTheNextStart) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    ProgramHome home;
    RoadCloud cloud;
    const std::filesystem::path downloads = home.root.path() / "downloads";
    const std::string lap = "/v1/laps/lap-1";
    {
        RoadProgram program(home, cloud.settings(home));
        ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
        open_browser(program);
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Ann Driver"); }));
        // The tab lists the team's laps once the team's resources have loaded.
        ASSERT_TRUE(program.settle_until([&] {
            return click_button(program, "Laps") && program.shows_text("Fastest of the morning");
        }));
        ASSERT_TRUE(click_button(program, "Import"));
        ASSERT_TRUE(program.settle_until([&] {
            return program.shows_text("Imported Lap Fastest of the morning") ||
                   program.shows_text("Create a new track");
        }));
        if (program.shows_text("Create a new track")) {
            ASSERT_TRUE(program.click_text("Create a new track"));
            ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "content.ibt"));
        }
        ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
    }
    const auto copies = downloaded_files(downloads);
    ASSERT_EQ(copies.size(), 1U);
    std::filesystem::remove(downloads / copies[0]);
    EXPECT_EQ(cloud.requests_to(cloud.api, "GET", lap), 1U);

    RoadProgram program(home, cloud.settings(home));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }))
        << "the workspace's outing comes back from the cloud";
    EXPECT_TRUE(outings(program)[0].read(program.app()).cloud_outing);
    EXPECT_EQ(outings(program)[0].read(program.app()).path.filename(), "content.ibt");
    EXPECT_EQ(outings(program)[0].read(program.app()).name, "Fastest of the morning")
        << "named as the cloud names it, as when it was imported";
    EXPECT_EQ(cloud.requests_to(cloud.api, "GET", lap), 2U) << "fetched once more";
    EXPECT_EQ(file_bytes(downloads / copies[0]), cloud.lap_file);
    program.screenshot("cloud_8_workspace_outing_fetched_again");
}

// Signed out, the program cannot tell whose downloads hold a cloud outing's copy: a workspace
// opened then keeps its cloud outing waiting, unreported and still saved with it, and a sign-in
// within the restore's two minutes brings the outing back from its copy without fetching it
// again.
TEST(ACloudRoad, AWorkspacesCloudOutingOpenedWhileSignedOutComesBackAtTheNextSignIn) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    ProgramHome home;
    RoadCloud cloud;
    const std::string lap = "/v1/laps/lap-1";
    RoadProgram program(home, cloud.settings(home));
    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
    open_browser(program);
    ASSERT_TRUE(program.settle_until([&] {
        return click_button(program, "Laps") && program.shows_text("Fastest of the morning");
    }));
    ASSERT_TRUE(click_button(program, "Import"));
    ASSERT_TRUE(program.settle_until([&] {
        return program.shows_text("Imported Lap Fastest of the morning") ||
               program.shows_text("Create a new track");
    }));
    if (program.shows_text("Create a new track")) {
        ASSERT_TRUE(program.click_text("Create a new track"));
        ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "content.ibt"));
    }
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
    if (program.shows_text(cloud_panel_title))
        close_browser(program);

    kui::App& app = program.app();
    const auto workspaces = [&]() -> const Workspaces& {
        return app.global<WorkspacesEntity>().entity.read(app);
    };
    const std::string laps_workspace = *workspaces().active;
    Workspaces::create(app, "Other");
    ASSERT_TRUE(program.settle_until([&] { return *workspaces().active != laps_workspace; }));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).empty(); }));
    ASSERT_TRUE(testing::sign_out_from_settings(program));

    Workspaces::open(app, laps_workspace);
    ASSERT_TRUE(program.settle_until([&] { return *workspaces().active == laps_workspace; }));
    program.settle();
    EXPECT_TRUE(outings(program).empty());
    EXPECT_FALSE(program.shows_text("These files could not be loaded again:"));
    const auto saved = capture_workspace_document(app)["outings"];
    ASSERT_EQ(saved.size(), 1U) << "the waiting outing is still the workspace's";
    EXPECT_EQ(saved[0]["source"]["cloud"]["resource_id"], "lap-1");

    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }))
        << "the sign-in brings the outing back";
    EXPECT_TRUE(outings(program)[0].read(app).cloud_outing);
    EXPECT_EQ(outings(program)[0].read(app).path.filename(), "content.ibt");
    EXPECT_EQ(outings(program)[0].read(app).name, "Fastest of the morning");
    EXPECT_EQ(cloud.requests_to(cloud.api, "GET", lap), 1U) << "taken from its copy";
    EXPECT_FALSE(program.shows_text("These files could not be loaded again:"));
    program.screenshot("cloud_9_workspace_outing_after_sign_in");
}

// The analysis worker the assistant's cloud calls run in, started while this process names the
// cloud on the loopback for the worker to call (and back as it was afterwards).
struct AssistantCloudCalls {
    explicit AssistantCloudCalls(const RoadCloud& cloud,
                                 std::shared_ptr<const application::CloudAuthorizationSlot> slot)
        : loopback(cloud.api.url(), orsolt::api::testing::test_certificates().authority),
          feature(make_feature(std::move(slot))) {
        service.tracker->set_assistant_access(true);
    }

    testing::WorkerLoopbackCloud loopback;
    testing::ServiceThread service;
    std::unique_ptr<application::CloudCatalogFeature> feature;

    std::unique_ptr<application::CloudCatalogFeature> make_feature(
        std::shared_ptr<const application::CloudAuthorizationSlot> slot) {
        return std::make_unique<application::CloudCatalogFeature>(
            std::make_shared<application::AnalysisServiceSubmitter>(service.analysis),
            std::make_shared<application::DownloadReceipts>(),
            std::make_shared<asio::thread_pool>(1), std::move(slot));
    }

    application::Json status() {
        return *feature->read(application::Json(), application::Json::object());
    }

    // The job's finished view, or the refusal of the call itself.
    application::Json call(const std::string& operation, application::Json arguments) {
        auto queued = service.run(feature->run_background(operation, std::move(arguments),
                                                          application::Uuid::random_v4(), nullptr));
        if (!queued)
            return application::to_json(queued.error());
        const auto job = *application::parse_uuid((*queued)["id"].get<std::string>());
        for (int round = 0; round < 3; ++round) {
            auto view = service.run(service.analysis.wait_for(job, std::chrono::seconds(10), true));
            if (!view)
                return application::to_json(view.error());
            const std::string state = (*view)["status"]["state"];
            if (state != "queued" && state != "running")
                return *view;
        }
        return "still running";
    }
};

// An assistant's cloud catalog calls run in the real analysis worker with the window's own
// sign-in: they answer from the team's cloud while the person is signed in, and are refused with
// the sign-in text once the person signs out.
TEST(ACloudRoad, AnAssistantReadsTheCloudWithTheWindowsSignInUntilThePersonSignsOut) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    ProgramHome home;
    RoadCloud cloud;
    CapturedLog log;
    RoadProgram program(home, cloud.settings(home));
    const auto session = assistant_cloud_session(program.app());
    ASSERT_TRUE(session);
    AssistantCloudCalls assistant(cloud, session->authorization_source());
    EXPECT_EQ(assistant.status()["available"], false) << "nobody has signed in yet";
    EXPECT_EQ(assistant.call("organizations", application::Json::object())["message"],
              "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt Cloud "
              "in Kelvanor and sign in or refresh the connection.");

    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));

    const auto status = assistant.status();
    EXPECT_EQ(status["available"], true) << status.dump();
    EXPECT_EQ(status["endpoint"], cloud.api.url());
    const auto organizations = assistant.call("organizations", application::Json::object());
    ASSERT_EQ(organizations["status"]["state"], "completed") << organizations.dump();
    EXPECT_EQ(organizations["result"]["value"]["result"]["organizations"][0]["name"],
              "Northern Racing")
        << organizations.dump();
    const auto laps =
        assistant.call("list", {{"resource", "laps"}, {"filters", {{"organization_id", "org-1"}}}});
    ASSERT_EQ(laps["status"]["state"], "completed") << laps.dump();
    EXPECT_EQ(laps["result"]["value"]["result"]["items"][0]["name"], "Fastest of the morning")
        << laps.dump();
    const auto devices = assistant.call("live_devices", {{"organization_id", "org-1"}});
    ASSERT_EQ(devices["status"]["state"], "completed") << devices.dump();
    EXPECT_EQ(devices["result"]["value"]["result"]["items"][0]["deviceName"], "Car 12 logger")
        << devices.dump();
    // Only the worker asks for this page, with the window's token as its bearer.
    std::size_t bearer = 0;
    for (const auto& request : cloud.api.requests())
        bearer += request.target == "/v1/laps?limit=50&organizationId=org-1" &&
                  request.headers.at("authorization") == "Bearer access-secret-1";
    EXPECT_EQ(bearer, 1U);

    ASSERT_TRUE(testing::sign_out_from_settings(program));
    ASSERT_TRUE(program.settle_until([&] { return assistant.status()["available"] == false; }));
    const auto refused = assistant.call("list", {{"resource", "laps"}});
    EXPECT_EQ(refused["code"], "unavailable") << refused.dump();
    EXPECT_EQ(refused["message"],
              "Orsolt Cloud authorization is unavailable or needs refreshing. Open Orsolt Cloud "
              "in Kelvanor and sign in or refresh the connection.");
    for (const auto& answer : {organizations, laps, devices, refused})
        EXPECT_EQ(answer.dump().find("access-secret-1"), std::string::npos);
    EXPECT_EQ(log.text().find("access-secret-1"), std::string::npos);
}

// A cloud whose runtime could not start gives the assistant no cloud at all: its status says so,
// and names no address that nobody could sign in to.
TEST(ACloudRoad, AnAssistantIsToldThereIsNoCloudWhenTheWindowsCloudDidNotStart) {
    ProgramHome home;
    RoadProgram program(home, [&home](kui::App& app) {
        CloudProgramSettings settings;
        settings.runtime.session = {.api_base_url = "not an address",
                                    .sign_in_base_url = "https://127.0.0.1:9/auth/",
                                    .client_id = "kelvanor-desktop",
                                    .ca_file = std::nullopt};
        settings.runtime.downloads_folder = home.root.path() / "downloads";
        settings.open_url = [](const std::string&) {};
        app.set_global(std::move(settings));
    });
    ASSERT_FALSE(orsolt_cloud_entity(program.app())->read(program.app()).host);
    const std::string endpoint = *application::ipc_endpoint_name(home.root.path());
    program.start_services(endpoint);
    auto status = std::async(std::launch::async, [&endpoint] {
        return application::ipc_connect_and_call(endpoint, application::Uuid::random_v4(),
                                                 "feature.execute",
                                                 {{"feature", "cloud_catalog"},
                                                  {"operation", "status"},
                                                  {"arguments", application::Json::object()}});
    });
    ASSERT_TRUE(program.settle_until(
        [&] { return status.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const application::Outcome answer = status.get();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->dump(),
              R"({"available":false,)"
              R"("next_step":"Orsolt Cloud is unavailable in this application instance."})");
}

}  // namespace
}  // namespace kelvanor::desk
