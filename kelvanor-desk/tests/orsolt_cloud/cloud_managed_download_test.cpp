/*
 * Runs managed downloads against local test servers and checks what reaches the disk, what is
 * recorded and what a later start reads back. One server plays the cloud API, which lists files
 * and hands out a download ticket, and where a file is to be fetched a second one plays the
 * storage that the ticket's address points to. The fixture supplies a signed-in session, a
 * separate transfer client and a request whose key matches the served routes. The later tests
 * leave the network aside: they compute paths, restart the program over the same persistence
 * folder, and decode stored records in short or earlier forms.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_managed_download.hpp"
#include "kelvanor-desk/orsolt_cloud/current_event_records.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads_persistence.hpp"
#include "kelvanor-desk/orsolt_cloud/offline_collection_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_certificates.hpp"

#include "cloud_fixture.hpp"
#include "orsolt-api-client/records/sign_in_replies.hpp"
#include "support/test_app.hpp"

#include <fstream>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::TestReply;

// Sent by storage as the file's content, so a recorded size must come out as 200,000. It is not
// valid JSON although the artifact is called Spa.JSON: the download is expected to keep the bytes
// as they come, without parsing them.
const std::string body(200'000, 't');

// Three files of one kind: a1 is still processing, a2 and a3 are ready. The tests that download a
// track definition serve a ticket for a2 alone, so a job that took a1 or a3 would find no route.
// The upper-case extension of a2 must end up as content.json.
std::string artifacts_json() {
    return R"({"items":[)"
           R"({"id":"a1","kind":"trackDefinition","state":"processing","fileName":"x.json",)"
           R"("contentType":"application/json"},)"
           R"({"id":"a2","kind":"trackDefinition","state":"ready","fileName":"Spa.JSON",)"
           R"("contentType":"application/json"},)"
           R"({"id":"a3","kind":"trackDefinition","state":"ready","fileName":"y.json",)"
           R"("contentType":"application/json"}]})";
}

// The address leads to the storage server rather than to the API server, which lets a test look at
// the two sets of requests separately. The file name carries a folder, "tracks/", that must not
// show up in the managed path. The size is a parameter so that it can agree with the body storage
// sends.
std::string ticket_json(const CloudTestServer& server, std::uint64_t size) {
    return R"({"url":")" + server.url("files/a2") +
           R"(","method":"GET","headers":{},"expiresAt":"2026-12-28T03:00:00Z",)"
           R"("fileName":"tracks/Spa.JSON","contentType":"application/json","sizeBytes":)" +
           std::to_string(size) + "}";
}

class CloudManagedDownloadTest : public ::testing::Test {
  protected:
    // GTEST_SKIP in SetUp keeps the test body from running at all, so on a machine without a
    // keyring daemon these tests count as skipped, not failed. The stored-form tests at the end
    // use plain TEST and run there too.
    void SetUp() override {
        std::string why;
        if (!platform::testing::use_private_keyring(why)) {
            GTEST_SKIP() << "no keyring daemon: " << why;
        }
    }
    // The tokens are installed directly, with no sign-in exchange against the server. The
    // certificate authority of the test certificates has to be named, as the servers' certificates
    // are checked against it. Declare the server before the session in a test, so that it is
    // destroyed after it.
    std::shared_ptr<CloudSession> signed_in(const CloudTestServer& server) {
        auto made =
            CloudSession::create({.api_base_url = server.url(),
                                  .sign_in_base_url = server.url("auth/"),
                                  .client_id = "kelvanor-desktop",
                                  .ca_file = orsolt::api::testing::test_certificates().authority});
        orsolt::api::records::TokenSet tokens;
        tokens.access_token = "access-1";
        tokens.refresh_token = "refresh-1";
        EXPECT_TRUE((*made)->install_token_set(0, tokens).has_value());
        return *made;
    }
    // A client of its own for the file itself. It is built without the session and knows no access
    // token, which is what the check for a missing authorization header at storage relies on.
    std::shared_ptr<const orsolt::api::HttpClient> transfer_client() {
        auto settings = orsolt::api::cloud_http_client_builder();
        settings.ca_file = orsolt::api::testing::test_certificates().authority;
        return *orsolt::api::build_http_client(settings);
    }
    // The resource id is part of the routes the tests serve, so changing it here means changing
    // them as well. The colon in the environment is deliberate: it cannot stay in a folder name,
    // and the expected paths begin with custom_1.2.
    ManagedDownloadRequest request() {
        return {.key = {.environment = "custom:1.2",
                        .user_id = "u-1",
                        .team_id = "org-1",
                        .kind = ManagedResourceKind::TrackDefinition,
                        .resource_id = "td-1"},
                .user_name = "Ann",
                .team_name = "Team",
                .name = "Spa",
                .resource = listed_summary(),
                .track_name = "Spa-Francorchamps"};
    }
    // The summary as the browser listed it.
    static catalog::TrackDefinitionSummary listed_summary() {
        catalog::TrackDefinitionSummary listed;
        listed.id = "td-1";
        listed.name = "Spa";
        listed.track.name = "Spa-Francorchamps";
        // Neither number is needed for the download. They are set to values other than zero so
        // that the restart test can tell a summary kept whole from one reduced to a few fields.
        listed.sector_count = 3;
        listed.length_m = 7004;
        listed.updated_at = "2026-05-01T10:00:00Z";
        return listed;
    }
};

// Gives paths relative to the folder and passes over directories, so empty folders left behind do
// not count. Directory iteration has no fixed order; the callers compare a list of one file or
// just the number of files.
std::vector<fs::path> files_under(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(fs::relative(entry.path(), folder));
        }
    }
    return files;
}

TEST_F(CloudManagedDownloadTest, ATrackDefinitionLandsInTheManagedFolderAndIsRecorded) {
    // Storage knows a single route, the one written into the ticket. It is created before the API
    // server because ticket_json needs its address.
    CloudTestServer storage({{"GET /files/a2", {TestReply{.status = 200, .body = body}}}});
    CloudTestServer server(
        {{"GET /v1/track-definitions/td-1/artifacts", {json_reply(200, artifacts_json())}},
         {"POST /v1/track-definitions/td-1/artifacts/a2/download-ticket",
          {json_reply(200, ticket_json(storage, body.size()))}}});
    auto session = signed_in(server);
    testing::TemporaryFolder root;
    // Reports are collected by value, and the job has returned before the list is read.
    std::vector<ManagedDownloadProgress> progress;
    auto download = run_managed_download(*session, *transfer_client(), root.path(), request(),
                                         orsolt::api::new_cancel_flag(),
                                         [&](ManagedDownloadProgress p) { progress.push_back(p); });
    // Ends the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(download.has_value()) << download.error();
    // The key read as folders: environment, user, team, kind and resource id, then a fixed file
    // name with the extension of the chosen artifact in lower case. Neither "Spa" nor "tracks/"
    // from the ticket appears in it.
    EXPECT_EQ(download->relative_path,
              "custom_1.2/users/u-1/teams/org-1/track-definitions/td-1/content.json");
    EXPECT_EQ(download->size_bytes, body.size());
    EXPECT_EQ(download->name, "Spa");
    // The copy keeps the summary the browser listed, for its offline table and filters.
    EXPECT_EQ(download->track_name, "Spa-Francorchamps");
    // Checked before the value is taken out, because std::get on the variant inside needs the
    // optional to hold something.
    ASSERT_TRUE(download->resource.has_value());
    EXPECT_EQ(std::get<catalog::TrackDefinitionSummary>(*download->resource).updated_at,
              "2026-05-01T10:00:00Z");
    // Comparing the whole list, not just looking for the file, also shows that no staging or part
    // file stays next to it.
    EXPECT_EQ(files_under(root.path()), std::vector<fs::path>{download->relative_path});
    // At least a start, something in between and the end. Progress is counted in thousandths, so 0
    // is the start and 1000 the whole file; the number of reports between them is left open.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front().per_mille, 0u);
    EXPECT_EQ(progress.back().per_mille, 1000u);
    // The ticket was asked with an idempotency key, the file fetched without the access token.
    EXPECT_TRUE(server.requests().back().headers.contains("idempotency-key"));
    // The ticket's address is all storage gets to see; sending the cloud's access token along
    // would hand it to another host.
    EXPECT_FALSE(storage.requests().front().headers.contains("authorization"));
}

TEST_F(CloudManagedDownloadTest, ACutOrCancelledDownloadLeavesTheEarlierCopyAlone) {
    // Two ways to fail with the same servers: in the first pass the reply just breaks off, in the
    // second the user's cancel flag is raised as well. The second must report the cancellation and
    // not the broken transfer.
    for (bool cancel_during : {false, true}) {
        TestReply cut{.status = 200, .body = body, .cut = true};
        CloudTestServer storage({{"GET /files/a2", {cut}}});
        CloudTestServer server(
            {{"GET /v1/track-definitions/td-1/artifacts", {json_reply(200, artifacts_json())}},
             {"POST /v1/track-definitions/td-1/artifacts/a2/download-ticket",
              {json_reply(200, ticket_json(storage, body.size()))}}});
        auto session = signed_in(server);
        testing::TemporaryFolder root;
        // With an empty root only the relative part is of use here. "x.json" gives the same
        // content.json as Spa.JSON, so the earlier copy sits exactly where the new download would
        // go; with another extension the test would prove nothing about overwriting.
        const auto earlier =
            root.path() / managed_download_path({}, request().key, "x.json")->relative;
        fs::create_directories(earlier.parent_path());
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before the job starts.
        std::ofstream(earlier) << "earlier";
        auto flag = orsolt::api::new_cancel_flag();
        auto download = run_managed_download(*session, *transfer_client(), root.path(), request(),
                                             flag, [&](const ManagedDownloadProgress& p) {
                                                 // The flag is raised from inside the progress
                                                 // callback, at the report of 0, so the job has begun
                                                 // but cannot have finished when it next looks at the
                                                 // flag.
                                                 if (cancel_during && p.per_mille == 0) {
                                                     orsolt::api::cancel_flag_set(flag);
                                                 }
                                             });
        ASSERT_FALSE(download.has_value());
        if (cancel_during) {
            EXPECT_EQ(download.error(), download_cancelled_message);
        } else {
            // Just the beginning of the text is compared, since what follows comes from the
            // transport and may differ.
            EXPECT_TRUE(download.error().starts_with("transfer request failed"))
                << download.error();
        }
        EXPECT_EQ(files_under(root.path()).size(), 1u) << "no staging or part file left";
        // The content is one word, so a single formatted read is enough to compare it. An emptied
        // file would leave the string empty and fail the check.
        std::ifstream in(earlier);
        std::string kept;
        in >> kept;
        EXPECT_EQ(kept, "earlier");
    }
}

TEST_F(CloudManagedDownloadTest, AResourceWithoutAReadyFileSaysSo) {
    // The list is answered but empty, and no ticket route exists: the job has to stop after the
    // list with a message meant for the user.
    CloudTestServer server(
        {{"GET /v1/track-definitions/td-1/artifacts", {json_reply(200, R"({"items":[]})")}}});
    auto session = signed_in(server);
    testing::TemporaryFolder root;
    // The last argument is an empty progress callback, which the job must accept without calling
    // it.
    EXPECT_EQ(run_managed_download(*session, *transfer_client(), root.path(), request(),
                                   orsolt::api::new_cancel_flag(), {})
                  .error(),
              "No ready Track Definition download is available.");
}

// A folder the job cannot write under is refused before the cloud is asked anything.
TEST_F(CloudManagedDownloadTest, AnUnusableDownloadFolderIsRefusedFirst) {
    testing::TemporaryFolder scratch;
    // An absolute path whose last name is a regular file. It looks fine as text, so the job has to
    // look at the disk to refuse it.
    const fs::path file_in_place = scratch.path() / "downloads";
    std::ofstream(file_in_place) << "not a folder";
    // An empty path, a relative one and the occupied one. The API server offers the artifact list
    // each time, so a job that asked first would be noticed by the request count.
    for (const fs::path& root : {fs::path(), fs::path("relative/downloads"), file_in_place}) {
        CloudTestServer server(
            {{"GET /v1/track-definitions/td-1/artifacts", {json_reply(200, artifacts_json())}}});
        auto session = signed_in(server);
        // Counted after signing in, so that requests made by the session setup, if there are some,
        // do not disturb the comparison.
        const auto requests_before = server.requests().size();
        auto download = run_managed_download(*session, *transfer_client(), root, request(),
                                             orsolt::api::new_cancel_flag(), {});
        ASSERT_FALSE(download.has_value()) << root;
        EXPECT_EQ(download.error(), "The managed download directory is invalid.") << root;
        EXPECT_EQ(server.requests().size(), requests_before) << root;
    }
    // Refusing the folder must not remove or replace the file that is in the way.
    EXPECT_TRUE(fs::is_regular_file(file_in_place));
}

// An outing's telemetry follows its recording: the main video's, else its only one. With several
// recordings and no main video none is meant, and the plain telemetry file is the download. A
// recording named by an empty text is no wildcard: no file goes with it, so one is to be exported,
// which this cloud does not offer, and the download fails rather than take another recording's.
TEST_F(CloudManagedDownloadTest, AnOutingsFileFollowsItsMainOrOnlyRecording) {
    const std::string outing =
        R"({"id":"o-1","organization":{"id":"org-1","name":"Team"},)"
        R"("startTimestamp":"2026-05-01T10:00:00Z","durationSeconds":90,"lapCount":3,)"
        R"("uploadStatus":"complete","createdAt":"","updatedAt":"","access":{"tier":"owner"}})";
    // The recordings differ in their id alone, so nothing else can decide which one is picked.
    const auto recording = [](const std::string& id) {
        return R"({"id":")" + id +
               R"(","sceneName":"Onboard","quality":"hd","lengthSeconds":61,"sizeBytes":1,)"
               R"("state":"ready"})";
    };
    // An empty recording id leaves the field out altogether. That is the form of a plain telemetry
    // file, and it differs from a field holding an empty text.
    const auto artifact = [](const std::string& id, const std::string& kind,
                             const std::string& recording_id) {
        return R"({"id":")" + id + R"(","kind":")" + kind +
               R"(","state":"ready","fileName":"x.bin","contentType":"x")" +
               (recording_id.empty() ? "" : R"(,"recordingId":")" + recording_id + "\"") + "}";
    };
    // Two plain telemetry files and one file for each recording, all ready. Where the plain one is
    // meant the cases expect s-2, the later of the two in the list.
    const std::string artifacts = "[" + artifact("s-1", "telemetrySource", "") + "," +
                                  artifact("s-2", "telemetrySource", "") + "," +
                                  artifact("x-1", "telemetryXkln", "r-1") + "," +
                                  artifact("x-2", "telemetryXkln", "r-2") + "]";
    struct Case {
        // Shown through SCOPED_TRACE, so a failure inside the loop tells which case it belongs to.
        const char* name;
        // Raw JSON text, quotes included, because null and an empty string mean different things
        // here: null is no main video, "" is a main video whose id matches no recording.
        std::string main_video;
        std::string recordings;
        std::string artifact;  // empty: an export is asked for instead
    };
    // With r-1 and r-2 present and r-2 the main video, x-2 is wanted. With r-1 alone and no main
    // video it is x-1. With both and no main video, or with no recording, it is s-2. In the last
    // case r-1 is the only recording, yet the empty id rules out falling back to it.
    const Case cases[] = {
        {"main video", R"("r-2")", "[" + recording("r-1") + "," + recording("r-2") + "]", "x-2"},
        {"one recording", "null", "[" + recording("r-1") + "]", "x-1"},
        {"two recordings, no main video", "null",
         "[" + recording("r-1") + "," + recording("r-2") + "]", "s-2"},
        {"no recording", "null", "[]", "s-2"},
        {"main video of an empty id", R"("")", "[" + recording("r-1") + "]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudTestServer storage({{"GET /files/a2", {TestReply{.status = 200, .body = body}}}});
        // A ticket is served for the expected artifact alone, so picking another one fails the
        // download. The chosen id needs no further check, and the ticket can lead to the same
        // storage file in every case.
        CloudTestServer server(
            {{"GET /v1/outings/o-1",
              {json_reply(200, R"({"outing":)" + outing + R"(,"mainVideoId":)" + c.main_video +
                                   R"(,"recordings":)" + c.recordings + R"(,"artifacts":)" +
                                   artifacts + "}")}},
             // The newest file of any recording can be had, should it be taken for the export.
             {"POST /v1/outings/o-1/artifacts/" + (c.artifact.empty() ? "x-2" : c.artifact) +
                  "/download-ticket",
              {json_reply(200, ticket_json(storage, body.size()))}}});
        auto session = signed_in(server);
        testing::TemporaryFolder root;
        // The shared request describes a track definition. Kind and id are replaced for the
        // outing, and the summary is dropped because it is of the other type.
        auto outing_request = request();
        outing_request.key.kind = ManagedResourceKind::Outing;
        outing_request.key.resource_id = "o-1";
        outing_request.resource = std::nullopt;
        auto download = run_managed_download(*session, *transfer_client(), root.path(),
                                             outing_request, orsolt::api::new_cancel_flag(), {});
        // Success is the error here, so the loop goes on before the checks that need a value. The
        // text of the failure is not pinned down.
        if (c.artifact.empty()) {
            EXPECT_FALSE(download.has_value()) << "no ready file of that recording";
            continue;
        }
        ASSERT_TRUE(download.has_value()) << download.error();
        EXPECT_EQ(download->size_bytes, body.size());
    }
}

TEST_F(CloudManagedDownloadTest, PathsStayInsideTheFolderAndNameTheirExtension) {
    // This folder need not exist: the calls below are about how the path is put together.
    const fs::path root = "/data/downloaded-content";
    ManagedResourceKey key = request().key;
    auto path = managed_download_path(root, key, "Spa.JSON");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->relative,
              "custom_1.2/users/u-1/teams/org-1/track-definitions/td-1/content.json");
    // "content.json" has 12 characters, so the position size - 12 is where the file name starts.
    // The folders before it are the same for both paths, and what remains of the new one is
    // "content.bin", the name for a file without an extension.
    EXPECT_EQ(managed_download_path(root, key, "lap")->relative.substr(path->relative.size() - 12),
              "content.bin");
    // An extension goes into the path only if it is plain: the hyphen in "t-x" and the accented
    // letters below lead to content.bin, while VBO is merely put in lower case.
    EXPECT_TRUE(managed_download_path(root, key, "a.t-x")->relative.ends_with("content.bin"));
    EXPECT_TRUE(managed_download_path(root, key, "Lap.VBO")->relative.ends_with("content.vbo"));
    EXPECT_TRUE(
        managed_download_path(root, key, "x.\u00fcn\u00ef")->relative.ends_with("content.bin"));
    // A part of the key becomes one folder name; only one naming the folder or its parent is
    // refused.
    for (const char* bad : {"..", "."}) {
        ManagedResourceKey escaping = key;
        // Such a part would name the folder itself or its parent. Replacing characters would not
        // help, as dots are allowed in names, so the whole path is refused.
        escaping.environment = bad;
        EXPECT_FALSE(managed_download_path(root, escaping, "x.json").has_value()) << bad;
    }
    // Separators and the colon each turn into one underscore, which keeps "a/b" from becoming two
    // folders. An empty part gets a name, since it would otherwise vanish from the path. An
    // accented letter is two bytes in UTF-8 yet gives one underscore, so the replacement goes by
    // character.
    const std::pair<const char*, const char*> segments[] = {
        {"a/b", "a_b"},         {"a\\b", "a_b"},          {"/:", "__"},    {"", "resource"},
        {".hidden", ".hidden"}, {"\u00e9t\u00e9", "_t_"}, {"td-1", "td-1"}};
    for (const auto& [given, segment] : segments)
        EXPECT_EQ(managed_path_segment(given), segment) << given;
}

// One run of the program's managed downloads over the persistence folder `kept` and the
// downloads folder `downloads`; what it keeps is written when the run ends.
struct ProgramRun {
    // The order of the members matters. They are built from top to bottom, and the initialiser of
    // the store already uses the writer and the app; on destruction the store goes first and the
    // writer last.
    PreferencesWriter writer;
    kui::TestApp run;
    kui::Entity<ManagedDownloads> store;

    // The lambda copies the folder path, as the writer keeps it beyond the life of the
    // constructor's argument.
    ProgramRun(const fs::path& kept, const fs::path& downloads)
        : writer([kept] { return kept; }), store(start(kept, downloads)) {}
    kui::App& app() { return run.app(); }
    const ManagedDownloads& read() { return store.read(app()); }

  private:
    // The storage has to be in place as a global before the downloads are opened, because that is
    // where they find what an earlier run kept.
    kui::Entity<ManagedDownloads> start(const fs::path& kept, const fs::path& downloads) {
        app().set_global(PersistentStorage::load_from({.own = kept}, writer));
        return open_managed_downloads(app(), downloads);
    }
};

// The copies listed by a browser started offline, with no account: those of the team scope
// last seen.
std::vector<ManagedDownload> listed_offline(kui::App& app,
                                            const kui::Entity<ManagedDownloads>& store) {
    OrsoltCloud cloud;
    // The environment must equal that of the stored scope and of the download's key, or the
    // offline listing finds nothing.
    cloud.runtime =
        std::make_shared<CloudRuntime>("custom:1.2", std::make_shared<testing::RecordingChannel>());
    cloud.managed_downloads = store;
    cloud.offline = true;
    // The index is built from the store and the offline mark, so both are set before this call,
    // and the listing is asked for after it.
    cloud.rebuild_managed_download_index(app);
    return cloud.downloads_of_kind(static_cast<std::uint8_t>(ManagedResourceKind::TrackDefinition),
                                   app);
}

// A copy downloaded in one run is listed at the next start, offline, for the team last seen and
// with the summary it was listed with; a damaged record file starts an empty list and leaves the
// downloaded file where it is.
TEST_F(CloudManagedDownloadTest, DownloadedCopiesAreListedAgainAfterARestart) {
    CloudTestServer storage({{"GET /files/a2", {TestReply{.status = 200, .body = body}}}});
    CloudTestServer server(
        {{"GET /v1/track-definitions/td-1/artifacts", {json_reply(200, artifacts_json())}},
         {"POST /v1/track-definitions/td-1/artifacts/a2/download-ticket",
          {json_reply(200, ticket_json(storage, body.size()))}}});
    auto session = signed_in(server);
    testing::TemporaryFolder root;
    // Records and downloaded files live in separate folders, which allows the test to damage one
    // while watching the other.
    const fs::path kept = root.path() / "kept";
    const fs::path downloads = root.path() / "downloads";
    auto download =
        run_managed_download(*session, *transfer_client(), downloads, request(),
                             orsolt::api::new_cancel_flag(), [](const ManagedDownloadProgress&) {});
    ASSERT_TRUE(download.has_value()) << download.error();
    {
        // The braces end this run before the next one starts, as closing the program would.
        ProgramRun first(kept, downloads);
        first.app().update(
            first.store, [&](ManagedDownloads& s, kui::Context<ManagedDownloads>& cx) {
                // Left unfinished on purpose: a mark of work in progress belongs to one run, and
                // the next one must start without it.
                s.mark_in_progress(download->key, "Preparing download\u2026");
                s.downloads.push_back(*download);
                // User, team and environment repeat those of the download's key. Offline there is
                // no account, so this scope decides whose copies are listed.
                s.upsert_cached_scope(
                    {.key = {"custom:1.2", "u-1", "org-1"},
                     .user = {.id = "u-1", .email = "", .display_name = "Ann", .avatar_url = {}},
                     .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                     .current_events = {},
                     .cached_at = "2026-12-01T10:00:00.000Z"},
                    true, std::chrono::system_clock::now());
                // Announced once both the download and the scope are in, so that what is saved
                // holds the two together.
                cx.emit(SavedValueChanged{});
            });
        // Waits for the write to finish, up to ten seconds. Without it the next run could read the
        // folder too early.
        ASSERT_TRUE(first.writer.flush_with_deadline(std::chrono::seconds(10)));
    }

    {
        ProgramRun next(kept, downloads);
        const ManagedDownloads& read = next.read();
        EXPECT_TRUE(read.in_progress.empty());
        ASSERT_EQ(read.cached_scopes.size(), 1u);
        EXPECT_EQ(read.cached_scopes[0].team.name, "Team");
        const auto listed = listed_offline(next.app(), next.store);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].key, download->key);
        EXPECT_EQ(listed[0].name, "Spa");
        EXPECT_EQ(listed[0].user_name, "Ann");
        EXPECT_EQ(listed[0].track_name, "Spa-Francorchamps");
        EXPECT_EQ(listed[0].size_bytes, body.size());
        EXPECT_EQ(listed[0].imported_at, download->imported_at);
        ASSERT_TRUE(listed[0].resource.has_value());
        // The whole summary, so that its offline row shows the numbers its online row showed.
        const auto& kept_summary = std::get<catalog::TrackDefinitionSummary>(*listed[0].resource);
        EXPECT_EQ(kept_summary.updated_at, "2026-05-01T10:00:00Z");
        EXPECT_EQ(kept_summary.sector_count, 3u);
        EXPECT_EQ(kept_summary.length_m, 7004);
        // The record holds a relative path and the folder comes from the running program, so the
        // full path is joined anew at each start.
        EXPECT_EQ(read.local_path(listed[0]), downloads / download->relative_path);
    }

    // A copy whose file went while the program was closed is not listed.
    const fs::path copy = downloads / download->relative_path;
    // Renamed rather than deleted, because the last part of the test needs the file again.
    fs::rename(copy, root.path() / "aside");
    {
        ProgramRun next(kept, downloads);
        // The record itself survives; it is the listing that leaves out a copy whose file is gone.
        // If the file returns, the record is still there for it.
        EXPECT_EQ(next.read().downloads.size(), 1u);
        EXPECT_TRUE(listed_offline(next.app(), next.store).empty());
    }
    fs::rename(root.path() / "aside", copy);

    // Cuts the record off in the middle of a key, as an interrupted write might, so that it is no
    // longer JSON.
    std::ofstream(kept / "managed-cloud-downloads.json", std::ios::trunc) << R"({"items":[{"ke)";
    {
        ProgramRun next(kept, downloads);
        EXPECT_TRUE(next.read().downloads.empty());
    }
    EXPECT_TRUE(fs::is_regular_file(copy)) << "the downloaded file stays";
    // The unreadable text is kept under another name instead of being lost when the new, empty
    // list is saved.
    EXPECT_TRUE(fs::exists(kept / "managed-cloud-downloads.json.damaged"));
}

// A stored download written in the array form may end after its path or after its cache
// instance: both read at start, with nothing for what was left off.
TEST(ManagedDownloadsStoredForm, ShortArrayFormsOfADownloadReadAtStart) {
    testing::TemporaryFolder root;
    const fs::path kept = root.path() / "kept";
    fs::create_directories(kept);
    // Writes the first eight elements, key to relative path, and leaves the array open so that the
    // caller decides where it ends.
    const auto head = [](const char* id) {
        return std::string(R"([{"environment":"custom:1.2","userId":"u-1","teamId":"org-1",)") +
               R"("kind":"lap","resourceId":")" + id +
               R"("},"Ann","Team","Quick","Ring","2026-12-01",3,"l-1.kln")";
    };
    // l-1 is closed right after its path. l-2 gets one more element, its cache instance, and the
    // second bracket after it closes the list of items.
    std::ofstream(kept / "managed-cloud-downloads.json", std::ios::trunc)
        << R"({"items":[)" << head("l-1") << "]," << head("l-2") << R"(,"copy-2"]],)"
        << R"("cachedScopes":[]})";
    ProgramRun run(kept, root.path() / "downloads");
    const ManagedDownloads& read = run.read();
    ASSERT_EQ(read.downloads.size(), 2u) << "both forms read";
    for (const ManagedDownload& download : read.downloads) {
        EXPECT_EQ(download.name, "Quick");
        EXPECT_EQ(download.relative_path, "l-1.kln");
        EXPECT_FALSE(download.resource.has_value());
    }
    // Left out means absent, not an empty text. The other record shows that the ninth element
    // really is read as the cache instance.
    EXPECT_EQ(read.downloads[0].cache_instance, std::nullopt);
    EXPECT_EQ(read.downloads[1].cache_instance, "copy-2");
    // A file set aside as damaged would also give a start without errors, so its absence is
    // checked separately.
    EXPECT_FALSE(fs::exists(kept / "managed-cloud-downloads.json.damaged"));
}

// The record file of the earlier form, whose summaries held only the fields the filters read and
// whose scopes had no current events, still reads: what it lacks is absent, nothing is dropped.
// The current events of a scope come back with the details they were stored with.
TEST(ManagedDownloadsStoredForm, AnEarlierFileStillReadsAndCurrentEventsComeBack) {
    const application::Json earlier = application::Json::parse(R"({"items":[{
        "key":{"environment":"custom:1.2","userId":"u-1","teamId":"org-1","kind":"lap",
               "resourceId":"l-1"},
        "userName":"Ann","teamName":"Team","name":"Quick","trackName":"Ring",
        "importedAt":"2026-12-01T10:00:00.000Z","sizeBytes":3,"relativePath":"l-1.kln",
        "resource":{"kind":"lap","value":{"id":"l-1",
            "organization":{"id":"","name":"","logoUrl":null},"name":"","tags":["wet"],
            "recordedAt":"2026-04-11T10:00:00Z","state":"",
            "track":{"id":"","scope":"","catalogId":null,"name":"Ring","location":null,
                     "timezone":null},
            "lapTimeMs":null,"distanceM":null,"sectors":[],"sourceOutingId":null,
            "createdAt":"","updatedAt":"",
            "access":{"tier":"","capabilities":[],"sources":[]}}}}],
        "cachedScopes":[{"key":{"environment":"custom:1.2","userId":"u-1","teamId":"org-1"},
            "user":{"id":"u-1","email":"a@b.c","displayName":"Ann","avatarUrl":null},
            "team":{"id":"org-1","name":"Team","logoUrl":null},
            "cachedAt":"2026-12-01T10:00:00.000Z"}]})");
    // Decodes directly, with no files or app involved, so a failure here concerns the stored form
    // alone.
    auto read = PersistedForm<ManagedDownloads>::decode(earlier);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->downloads.size(), 1u);
    const CloudResourceRow row =
        offline_collection_row(read->downloads[0], ManagedResourceKind::Lap);
    // The summary's own name is empty, so "Quick" comes from the record. The missing lap time
    // shows as a dash. The time goes through the program's own formatter, which keeps the
    // expectation free of a fixed format or time zone.
    EXPECT_EQ(row.cells,
              (std::vector<std::string>{"Quick", format_cloud_timestamp("2026-04-11T10:00:00Z"),
                                        "Ring", "\u2014", "wet"}));
    ASSERT_EQ(read->cached_scopes.size(), 1u);
    // The stored scope has no field for current events at all, which must read as an empty list
    // and not as an error.
    EXPECT_TRUE(read->cached_scopes[0].current_events.empty());

    CachedCloudScope scope = read->cached_scopes[0];
    catalog::EventDetail detail;
    detail.event.id = "event-3";
    detail.event.name = "Spring Test Days";
    detail.general_info = "Welcome.";
    catalog::LapPage laps;
    // Reuses the lap decoded above, so its id l-1 can be looked for after the round trip.
    laps.items = {std::get<catalog::LapSummary>(*read->downloads[0].resource)};
    // Built in the two steps the functions offer: first the event as a list shows it, then the
    // details on top.
    CachedCurrentEvent event = listed_current_event(detail.event);
    take_event_details(event, detail, {}, laps);
    scope.current_events = {event};
    read->cached_scopes = {scope};
    // Encodes and decodes in one go: a field that only one side knows about would be lost here and
    // show in the checks below.
    auto again =
        PersistedForm<ManagedDownloads>::decode(PersistedForm<ManagedDownloads>::encode(*read));
    ASSERT_TRUE(again.has_value()) << again.error();
    ASSERT_EQ(again->cached_scopes[0].current_events.size(), 1u);
    const CachedCurrentEvent& kept = again->cached_scopes[0].current_events[0];
    // Without this mark the event would look merely listed, even with its details present.
    EXPECT_TRUE(kept.details_loaded);
    EXPECT_EQ(kept.detail.name, "Spring Test Days");
    EXPECT_EQ(kept.detail.general_info, "Welcome.");
    ASSERT_EQ(kept.detail.reference_lap_list.items.size(), 1u);
    EXPECT_EQ(kept.detail.reference_lap_list.items[0].id, "l-1");
}

}  // namespace
}  // namespace kelvanor::desk
