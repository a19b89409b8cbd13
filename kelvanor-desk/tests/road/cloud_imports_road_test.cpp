// The road of what a signed-in person takes from the cloud and gives it from the files panel: a
// lap imported from the Laps tab is listed under the name the cloud gives it, a track definition
// imported from the Track Definitions tab becomes the current track, and a lap whose recording
// names a video that is not on disk cannot go up with its video: the person reads why, and the
// log keeps it.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "orsolt-ui/root/root.hpp"
#include "road/road_views.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"
#include "telemetry-lib/track/track_file.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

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

// The test authority is made before any program's home points the temporary folder into itself.
struct AuthorityBeforeHomes : ::testing::Environment {
    // Only the making matters here, so the result is dropped; settings() asks for the same
    // certificates again and takes the authority's file from them.
    void SetUp() override { (void)orsolt::api::testing::test_certificates(); }
};
// The initializer runs before main, so GoogleTest knows the environment before the first test and
// calls its SetUp ahead of them all. GoogleTest owns the object from then on: it must not be
// deleted here. The pointer exists only to give the registration a place at namespace scope.
[[maybe_unused]] const auto* const authority_before_homes =
    ::testing::AddGlobalTestEnvironment(new AuthorityBeforeHomes);

// The display name is the text the tests pass to the sign-in helper, and org-1 is the organization
// every listing route below spells out in its query: change either here and those must change with
// it.
const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Driver"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Northern Racing"}],)"
    R"("uploadOrganizations":[{"id":"org-1","name":"Northern Racing"}]})";

// Binary mode keeps the bytes as they are on disk, which the size and equality checks rely on. A
// path that cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A track file of a circuit far from every recording of these roads, as its bytes.
std::string track_file_bytes(const std::filesystem::path& folder) {
    const auto path = folder / "lakeside.ktrck";
    // EXPECT, not ASSERT, because the function returns a value and ASSERT can only leave a void
    // one. The name inside the file, "Walk Track", differs on purpose from the "Lakeside Walk" and
    // "Lakeside Circuit" of the listing, so a test can tell which of them a loaded track took its
    // name from.
    EXPECT_TRUE(telemetry::save_track_file(
        telemetry::Track(
            43.7979, -87.9896, {{43.7979, -87.9896}, {43.7989, -87.9896}},
            {telemetry::Sector{.name = std::nullopt, .start_point = {43.7979, -87.9896}}},
            "Walk Track"),
        path));
    return file_bytes(path);
}

// The lap's id and name are repeated by lap_detail_json and by the routes; the tests find the row,
// the notification and the imported outing by this name. No next cursor is set, so this is the
// whole list.
std::string lap_page_json() {
    catalog::LapSummary lap;
    lap.id = "lap-1";
    lap.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    lap.name = "Fastest of the morning";
    lap.recorded_at = "2026-04-12T09:30:00Z";
    lap.state = "ready";
    // 98765 ms is one minute (60000) and 38765 ms, a lap of 1:38.765.
    lap.lap_time_ms = 98765;
    orsolt::api::ResourcePage<catalog::LapSummary> page;
    page.items = {lap};
    page.revision = "rev-1";
    return json_of(page);
}

// The row is looked for by the definition's own name, "Lakeside Walk", not by the name of the
// track it belongs to.
std::string track_page_json() {
    catalog::TrackDefinitionSummary definition;
    definition.id = "td-1";
    definition.organization = {.id = "org-1", .name = "Northern Racing", .logo_url = std::nullopt};
    definition.track.name = "Lakeside Circuit";
    definition.name = "Lakeside Walk";
    orsolt::api::ResourcePage<catalog::TrackDefinitionSummary> page;
    page.items = {definition};
    page.revision = "rev-1";
    return json_of(page);
}

// The values are pasted in without escaping, so none may hold a quote or a backslash. With "a-1",
// "telemetrySource", "lap.ibt" and 33 the object ends in "sizeBytes":33, a number without quotes.
std::string artifact_json(const std::string& id, const std::string& kind,
                          const std::string& file_name, std::uint64_t size) {
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","state":"ready","fileName":")" +
           file_name + R"(","contentType":"application/octet-stream","sizeBytes":)" +
           std::to_string(size) + "}";
}

// The ticket sends the program from the API to the storage server: `url` is where the bytes are
// fetched with a plain GET, without extra headers. As in artifact_json, nothing is escaped.
std::string ticket_json(const std::string& url, const std::string& file_name, std::uint64_t size) {
    return R"({"url":")" + url +
           R"(","method":"GET","headers":{},"expiresAt":"2026-12-28T06:00:00Z","fileName":")" +
           file_name + R"(","contentType":"application/octet-stream","sizeBytes":)" +
           std::to_string(size) + "}";
}

// `size` has to be the length of the file the storage serves, as the ticket gives it too. The
// artifact id a-1 is the one the download-ticket route of the lap names.
std::string lap_detail_json(std::uint64_t size) {
    catalog::LapSummary lap;
    lap.id = "lap-1";
    lap.name = "Fastest of the morning";
    lap.recorded_at = "2026-04-12T09:30:00Z";
    lap.state = "ready";
    return R"({"lap":)" + json_of(lap) + R"(,"artifacts":[)" +
           artifact_json("a-1", "telemetrySource", "lap.ibt", size) + "]}";
}

// The team's catalog with one lap and one track definition to import, and their files.
struct ImportsCloud {
    // A test may hand in other bytes for the lap. Their length reaches the lap's details and its
    // ticket through lap_file.size(), so the cloud's answers stay consistent whatever the content.
    // The folder must exist already, since the track file is written into it.
    explicit ImportsCloud(
        const std::filesystem::path& folder,
        std::string lap_bytes = file_bytes(testing::testdata("ibt/valid_test_file.ibt")))
        : lap_file(std::move(lap_bytes)), track_file(track_file_bytes(folder)) {}

    // The order of these four members is part of the design: members are initialized as declared,
    // `storage` copies the two files into its replies, and routes(), called while `api` is being
    // made, reads the files' sizes and the storage's address. Moving `api` up would have it read
    // members not yet made.
    std::string lap_file;
    std::string track_file;
    CloudTestServer storage{{{"GET /files/lap-1", {TestReply{.status = 200, .body = lap_file}}},
                             {"GET /files/td-1", {TestReply{.status = 200, .body = track_file}}}}};
    CloudTestServer api{routes()};

    // An import walks through these routes: the listing, then the details or artifacts, then the
    // download ticket, then the file from `storage`. A route's replies are given in their order,
    // so the sign-in is told once that approval is pending and gets its tokens at the next poll.
    std::map<std::string, std::vector<TestReply>> routes() {
        using namespace orsolt::api::testing;
        // Each tab adds its own sort: for laps the key becomes "GET
        // /v1/laps?limit=100&organizationId=org-1&sort=recordedAt&order=desc". The query is part
        // of the key, so a change in what a tab asks for needs a change here.
        const std::string listing = "?limit=100&organizationId=org-1&sort=";
        const std::string no_filters = json_of(orsolt::api::ResourceFilterOptions{});
        return {
            {device_route, {json_reply(200, device_authorization_json(1))}},
            {token_route,
             {oauth_error_reply("authorization_pending"), token_reply("access-1", "refresh-1")}},
            {"GET /v1/me", {json_reply(200, me_json)}},
            {events_route, {no_events_reply()}},
            {"GET /v1/live-devices?organizationId=org-1", {json_reply(200, R"({"items":[]})")}},
            {"GET /v1/resource-filter-options/outing?organizationId=org-1",
             {json_reply(200, no_filters)}},
            {"GET /v1/resource-filter-options/lap?organizationId=org-1",
             {json_reply(200, no_filters)}},
            {"GET /v1/resource-filter-options/trackDefinition?organizationId=org-1",
             {json_reply(200, no_filters)}},
            {"GET /v1/outings" + listing + "startTimestamp&order=desc",
             {json_reply(200, outing_page_json(0, std::nullopt))}},
            {"GET /v1/laps" + listing + "recordedAt&order=desc",
             {json_reply(200, lap_page_json())}},
            {"GET /v1/track-definitions" + listing + "updatedAt&order=desc",
             {json_reply(200, track_page_json())}},
            {"GET /v1/laps/lap-1", {json_reply(200, lap_detail_json(lap_file.size()))}},
            {"POST /v1/laps/lap-1/artifacts/a-1/download-ticket",
             {json_reply(200,
                         ticket_json(storage.url("files/lap-1"), "lap.ibt", lap_file.size()))}},
            {"GET /v1/track-definitions/td-1/artifacts",
             {json_reply(
                 200, R"({"items":[)" +
                          artifact_json("a-t", "trackDefinition", "walk.ktrck", track_file.size()) +
                          "]}")}},
            {"POST /v1/track-definitions/td-1/artifacts/a-t/download-ticket",
             {json_reply(200,
                         ticket_json(storage.url("files/td-1"), "walk.ktrck", track_file.size()))}},
        };
    }

    // The program's cloud settings for this cloud, with waits that do not wait.
    std::function<void(kui::App&)> settings(const ProgramHome& home) const {
        // The function keeps a pointer to this cloud, which must therefore outlive the program
        // using it; the tests declare the cloud first. The folder is copied, so `home` itself is
        // not held.
        return [this, folder = home.root.path() / "downloads"](kui::App& app) {
            CloudProgramSettings settings;
            settings.runtime.session = {
                .api_base_url = api.url(),
                .sign_in_base_url = api.url("auth/"),
                .client_id = "kelvanor-desktop",
                .ca_file = orsolt::api::testing::test_certificates().authority};
            settings.runtime.downloads_folder = folder;
            // The pauses between tries are one millisecond, while the limit on the whole wait
            // stays at 20 seconds, so that a slow machine does not fail the import.
            settings.runtime.pace = {.part_retry_pause = std::chrono::milliseconds(1),
                                     .job_poll_interval = std::chrono::milliseconds(1),
                                     .import_poll_interval = std::chrono::milliseconds(1),
                                     .wait_limit = std::chrono::milliseconds(20'000)};
            // No browser is opened: the approval comes from the token route's second reply.
            settings.open_url = [](const std::string&) {};
            settings.poll_wait = [](std::chrono::seconds) {};
            app.set_global(std::move(settings));
        };
    }

    // The whole target is compared, query included, and the method is not. Each comparison adds 0
    // or 1.
    std::size_t requests_to(const CloudTestServer& server, const std::string& target) const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.target == target;
        return count;
    }
};

void open_browser(RoadProgram& program) {
    ASSERT_TRUE(click_button(program, "Orsolt Cloud")) << "the toolbar's cloud button";
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text(cloud_panel_title); }));
}

// The track a person loads with Load Track, from the file `file`.
void load_track(RoadProgram& program, const std::filesystem::path& file) {
    // The chooser answers at once with the one file, in place of a dialog. It holds its own copy
    // of the path because it stays in the app after this helper returns, and it answers later file
    // dialogs the same way until another is set.
    program.app().set_global(
        FileDialogs{.chooser = [file](const FileDialogRequest&, FileDialogAnswer reply, kui::App&) {
            reply({file});
        }});
    ASSERT_TRUE(click_button(program, "Load Track"));
    // Waiting for just any track would not do: one may be loaded already, as in the missing
    // video's test, so the wait is for the track that came from this file.
    ASSERT_TRUE(program.settle_until([&] {
        const auto& global = program.app().global<GlobalTrack>();
        return global.track && global.track->source_path == file;
    }));
}

// Empty both when there is no track and when the current track has no file.
std::optional<std::filesystem::path> current_track_file(RoadProgram& program) {
    const auto& global = program.app().global<GlobalTrack>();
    return global.track ? global.track->source_path : std::nullopt;
}

TEST(ACloudImportsRoad, AnImportedLapIsNamedAsInTheCloudAndAnImportedTrackDefinitionIsTheTrack) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    // The order matters: the cloud writes its track file into the home, and the program uses both,
    // so it is declared last and destroyed first.
    ProgramHome home;
    ImportsCloud cloud(home.root.path());
    RoadProgram program(home, cloud.settings(home));
    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
    open_browser(program);
    // The click is part of the condition and is repeated until the tab shows the lap, since the
    // list comes only after the cloud has answered.
    ASSERT_TRUE(program.settle_until([&] {
        return click_button(program, "Laps") && program.shows_text("Fastest of the morning");
    }));
    ASSERT_TRUE(click_button(program, "Import"));
    // The import ends in one of two ways: it is announced, or the program first asks which track
    // the lap belongs to. Both are accepted, and the question is answered below.
    ASSERT_TRUE(program.settle_until([&] {
        return program.shows_text("Imported Lap Fastest of the morning") ||
               program.shows_text("Create a new track");
    }));
    if (program.shows_text("Create a new track")) {
        ASSERT_TRUE(program.click_text("Create a new track"));
        ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "content.ibt"));
    }
    ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
    const auto lap = outings(program)[0];
    EXPECT_EQ(lap.read(program.app()).path.filename(), "content.ibt") << "the managed copy";
    EXPECT_EQ(lap.read(program.app()).name, "Fastest of the morning");
    EXPECT_TRUE(lap.read(program.app()).cloud_outing);
    program.screenshot("cloud_imports_1_lap_named");

    // Taken before the import, so the wait below can tell the imported definition from the track
    // that was current until then.
    const auto before = current_track_file(program);
    if (!program.shows_text(cloud_panel_title))  // the track choice took the sheet
        open_browser(program);
    ASSERT_TRUE(program.settle_until([&] {
        return click_button(program, "Track Definitions") && program.shows_text("Lakeside Walk");
    }));
    ASSERT_TRUE(click_button(program, "Import"));
    ASSERT_TRUE(program.settle_until(
        [&] { return program.shows_text("Imported Track Definition Lakeside Walk"); }));
    // The announcement does not prove that the track has been loaded, so the change of the current
    // track is waited for by itself.
    ASSERT_TRUE(program.settle_until([&] {
        const auto file = current_track_file(program);
        return file && file != before && file->filename() == "content.ktrck";
    })) << "the imported definition is the current track";
    EXPECT_EQ(file_bytes(*current_track_file(program)), cloud.track_file);
    // This name comes from inside the downloaded file, not from the cloud's listing.
    EXPECT_EQ(program.app().global<GlobalTrack>().track->track->name(), "Walk Track");
    // The lap was recorded far from the new track: it has no laps on it, under its cloud name
    // still.
    ASSERT_TRUE(program.settle_until([&] { return lap.read(program.app()).far_from_track; }));
    EXPECT_EQ(lap.read(program.app()).name, "Fastest of the morning");
    program.screenshot("cloud_imports_2_track_definition_loaded");
}

// A downloaded lap opens as every file of the managed downloads does: one its reader refuses is
// told as a data file that failed to load, and nothing joins the files panel.
TEST(ACloudImportsRoad, AnImportedLapItsReaderRefusesIsToldAsAFailedDataFile) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    ProgramHome home;
    // The text is 33 bytes long and the cloud's answers say 33 as well, so the download itself is
    // in order and the refusal comes from the reader.
    ImportsCloud cloud(home.root.path(), "not the recording it claims to be");
    RoadProgram program(home, cloud.settings(home));
    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
    open_browser(program);
    ASSERT_TRUE(program.settle_until([&] {
        return click_button(program, "Laps") && program.shows_text("Fastest of the morning");
    }));
    ASSERT_TRUE(click_button(program, "Import"));
    const auto failed = [&] {
        const auto& list =
            orsolt::ui::Root::read(program.window(), program.app()).notification_list();
        // A notification may have no message, hence the check before its text is read. The folder
        // between the two compared pieces differs from run to run, and the reader's own reason
        // after the colon is left open.
        return std::ranges::any_of(list.read(program.app()).notifications(), [&](const auto& note) {
            const auto& message = note.read(program.app()).message;
            return message && message->view().starts_with("Failed to load data file ") &&
                   message->view().find("content.ibt: ") != std::string_view::npos;
        });
    };
    ASSERT_TRUE(program.settle_until(failed));
    // Checked only after the failure is shown; earlier, an empty panel could just mean the file
    // was still on its way.
    EXPECT_TRUE(outings(program).empty());
    EXPECT_FALSE(program.shows_text("Create a new track")) << "nothing loaded to place";
}

// The recording of this VBO names its video, 25IR05_RdAm_FP1_Run05_TL_0001.mp4, which is not
// beside it: "Upload Lap" cannot make the file with video, says so, and sends nothing.
TEST(ACloudImportsRoad, ALapWhoseVideoIsNotOnDiskIsNotUploadedAndThePersonIsTold) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    ProgramHome home;
    ImportsCloud cloud(home.root.path());
    RoadProgram program(home, cloud.settings(home));
    const auto vbo = testing::testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    const auto video = vbo.parent_path() / "25IR05_RdAm_FP1_Run05_TL_0001.mp4";
    // With the video on disk the file could be made and the test would prove nothing.
    ASSERT_FALSE(std::filesystem::exists(video));
    const auto outing = testing::load_vbo_with_its_track(program, vbo);
    // The track made from the outing, saved and loaded: a lap goes up with its track's file.
    const auto track_path = home.root.path() / "run05.ktrck";
    ASSERT_TRUE(
        telemetry::save_track_file(*program.app().global<GlobalTrack>().track->track, track_path));
    load_track(program, track_path);
    ASSERT_TRUE(testing::sign_in_from_settings(program, "Ann Driver"));
    ASSERT_TRUE(testing::close_dialogs_by_escape(program));

    const auto laps = testing::laps_of(program, outing);
    ASSERT_FALSE(laps.empty());
    const auto* row = testing::lap_row(program, laps[0]);
    ASSERT_NE(row, nullptr);
    // The middle of the row, cut to whole pixels: a row starting at 10 and 101 wide gives 60.
    const QPoint on_row(static_cast<int>(row->bounds.origin.x + row->bounds.size.width / 2),
                        static_cast<int>(row->bounds.origin.y + row->bounds.size.height / 2));
    // A drag from a point to itself is a plain right click, which opens the row's menu.
    program.drag(on_row, on_row, Qt::RightButton);
    ASSERT_TRUE(testing::click_text_on_top(program, "Upload Lap")) << "the lap's menu";
    const std::string told = "Failed to prepare the .xkln file for upload.";
    // The notification wraps the text over its lines, at blanks or inside the folder's path:
    // the texts drawn are compared without their blanks.
    const auto without_blanks = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    // The drawn texts are joined without a separator, so a sentence broken into "Failed to" and
    // "prepare the" reads "Failedtopreparethe", just as `told` does once its blanks are gone.
    const auto shown = [&] {
        std::string all;
        for (const auto& text : program.drawn_texts())
            all += without_blanks(text);
        return all;
    };
    // The upload is pressed again on each round while its dialog is open, so a press that did not
    // land is made up for; once the dialog has gone only the message is looked for.
    ASSERT_TRUE(program.settle_until([&] {
        if (program.shows_text("Upload Lap to Cloud") && program.shows_text("Upload"))
            (void)click_button(program, "Upload");
        return shown().find(without_blanks(told)) != std::string::npos;
    })) << told
        << "\n"
        << shown();
    // The card names the lap by its outing and its label.
    EXPECT_TRUE(program.shows_text("Could not upload " + program.app().read(outing).name +
                                   " - Partial lap"));
    program.screenshot("cloud_imports_3_missing_video_told");
    EXPECT_EQ(cloud.requests_to(cloud.api, "/v1/lap-imports"), 0U) << "nothing went up";
}

}  // namespace
}  // namespace kelvanor::desk
