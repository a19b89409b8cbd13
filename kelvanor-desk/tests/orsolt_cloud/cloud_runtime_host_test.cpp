/*
 * Runs the cloud runtime against local servers, one answering as the API and the sign-in service
 * and one as the storage that file bytes go to. A test usually signs a host in, posts commands to
 * it and waits for the reports that the runtime sends from its own threads. A route gives its
 * listed replies in turn, so the order of a list decides what a second sign-in or a retry meets.
 * Several tests hold back a reply to catch the runtime in the middle of a call. Letting go of a
 * host does not end its work, so files and logs are looked at after waiting for the runtimes to
 * end.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_end.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/cancel_flag.hpp"
#include "orsolt_cloud/upload_server.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/sign_in_fixtures.hpp"
#include "telemetry-lib/util/log.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/ringbuffer_sink.h>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using testing::CloudTestServer;
using testing::json_reply;
using testing::TestReply;

// The user "u-1" and the team "org-1" are the ones that the download keys and the uploads below
// name, so their ids have to change together.
const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Team"}],)"
    R"("uploadOrganizations":[]})";

// The length is also what the download ticket promises as its size, so a body that is cut short
// does not match it.
const std::string lap_bytes(300'000, 'l');

// One ready telemetry artifact, "a-1", is all the lap has; the ticket route in routes() is written
// for that id.
std::string lap_detail_json() {
    return R"({"lap":{"id":"lap-1","organization":{"id":"org-1","name":"Team"},"name":"Lap",)"
           R"("tags":[],"recordedAt":"","state":"ready","sectors":[],"createdAt":"",)"
           R"("updatedAt":"","access":{"tier":"team","capabilities":[],"sources":[]}},)"
           R"("artifacts":[{"id":"a-1","kind":"telemetrySource","state":"ready",)"
           R"("fileName":"lap.ibt","contentType":"x"}]})";
}

// The ticket sends the download to the storage server rather than the API, which lets a test hold,
// cut or refuse the bytes while the API goes on answering.
std::string ticket_json(const CloudTestServer& storage) {
    return R"({"url":")" + storage.url("files/lap-1") +
           R"(","method":"GET","headers":{},"expiresAt":"","fileName":"lap.ibt",)"
           R"("contentType":"x","sizeBytes":)" +
           std::to_string(lap_bytes.size()) + "}";
}

// The runtime's reports as the UI thread would receive them.
class Reports {
  public:
    // Called on the runtime's threads while the test waits on its own. The hook runs first and the
    // report is stored after it, so whatever the hook changes is in place before a waiting test
    // can see that report.
    void add(CloudRuntimeReport report) {
        std::lock_guard lock(mutex_);
        if (on_add_) {
            on_add_(report);  // on the runtime's thread, before it goes on
        }
        reports_.push_back(std::move(report));
        arrived_.notify_all();
    }
    // The hook runs with the mutex held, so it must not call back into this object: the mutex is
    // not recursive and the runtime's thread would lock itself out.
    void on_add(std::function<void(const CloudRuntimeReport&)> hook) {
        std::lock_guard lock(mutex_);
        on_add_ = std::move(hook);
    }
    // Waits for a report that `wanted` accepts; false after ten seconds.
    template <typename F>
    bool wait_for(F wanted) {
        // The search covers the reports that have already come, not just new ones, so nothing is
        // missed between a post and the wait. For the same reason a second report of a kind cannot
        // be awaited with a test that the first one passes; count, wait_for_after or a check of
        // the operation's number tells them apart.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(
            lock, 10s, [&] { return std::any_of(reports_.begin(), reports_.end(), wanted); });
    }
    // Waits for a report that `wanted` accepts after one that `first` accepts; false after ten
    // seconds.
    template <typename F, typename G>
    bool wait_for_after(F first, G wanted) {
        // The first report that `first` accepts marks the place, and the search goes on from the
        // one behind it. If there is none yet, the condition is false before std::next is reached,
        // which must not be applied to the end.
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, 10s, [&] {
            const auto from = std::find_if(reports_.begin(), reports_.end(), first);
            return from != reports_.end() && std::any_of(std::next(from), reports_.end(), wanted);
        });
    }
    // How many reports `wanted` accepts now, without waiting.
    template <typename F>
    std::size_t count(F wanted) {
        // The count can grow right after it is taken, so the tests poll it up to a number or read
        // it once what they wait for has been reported.
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(reports_.begin(), reports_.end(), wanted));
    }
    // Gives copies of the events in the order they arrived. Copies matter here: the runtime may
    // add a report at any time, and a growing vector would leave references into it dangling.
    template <typename E>
    std::vector<E> jobs() {
        std::lock_guard lock(mutex_);
        std::vector<E> out;
        for (const auto& report : reports_)
            if (const auto* job = std::get_if<CloudJobEvent>(&report))
                if (const auto* e = std::get_if<E>(job))
                    out.push_back(*e);
        return out;
    }

  private:
    // Guards both the reports and the hook, since add() uses them on other threads than the
    // test's.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<CloudRuntimeReport> reports_;
    // Empty until a test sets it, which add() checks before calling.
    std::function<void(const CloudRuntimeReport&)> on_add_;
};

// A session report carries either a session event or a catalogue event, so two steps are needed to
// reach the kind asked for. A report of another kind gives a null pointer on the way and so false.
template <typename E>
bool is_session(const CloudRuntimeReport& report) {
    const auto* session = std::get_if<SessionReport>(&report);
    const auto* event = session ? std::get_if<CloudSessionEvent>(&session->event) : nullptr;
    return event && std::holds_alternative<E>(*event);
}

// The job events come straight in the report, with no envelope as the session events have, hence
// one step fewer.
template <typename E>
bool is_job(const CloudRuntimeReport& report) {
    const auto* job = std::get_if<CloudJobEvent>(&report);
    return job && std::holds_alternative<E>(*job);
}

// The upload fixture beneath gives the temporary folder and file_with, which writes the small
// files that are sent.
class CloudRuntimeHostTest : public testing::UploadTest {
  protected:
    // Makes a host and brings it to a signed-in state before handing it over. A failed sign-in
    // marks the test as failed but still returns the host, as EXPECT does not end the test.
    std::unique_ptr<CloudRuntimeHost> signed_in_host(const CloudTestServer& api, Reports& reports) {
        CloudRuntimeSettings settings{
            .session = {.api_base_url = api.url(),
                        .sign_in_base_url = api.url("auth/"),
                        .client_id = "kelvanor-desktop",
                        .ca_file = orsolt::api::testing::test_certificates().authority},
            .downloads_folder = folder_.path() / "downloads",
            .transfer_journal_folder = {},
            .temp_folder = {},
            .pace = {}};
        // Nobody has to act in the sign-in: opening the address does nothing, and the wait between
        // two questions to the cloud returns at once.
        SignInControls controls;
        controls.open_url = [](const std::string&) {};
        controls.wait = [](std::chrono::seconds) {};
        // The host's callback holds a reference to the reports, so the tests declare them before
        // the host, which is then let go of first.
        auto host = std::make_unique<CloudRuntimeHost>(
            settings, controls, [&](CloudRuntimeReport report) { reports.add(std::move(report)); });
        host->session_loop().post(SignIn{});
        EXPECT_TRUE(reports.wait_for(is_session<SessionSignedIn>));
        return host;
    }
    // Each download made here is of the same lap under the same key, whatever its number, so two
    // that finish leave one copy. A flag that is already true makes a download that is cancelled
    // before it starts.
    static TaggedCloudCommand download(std::uint64_t id, CancelFlag cancel) {
        return {
            .session = 0,
            .command = StartManagedDownload{.operation_id = id,
                                            .request = {.key = {.environment = "custom:1.2",
                                                                .user_id = "u-1",
                                                                .team_id = "org-1",
                                                                .kind = ManagedResourceKind::Lap,
                                                                .resource_id = "lap-1"},
                                                        .user_name = "Ann",
                                                        .team_name = "Team",
                                                        .name = "Lap"},
                                            .cancel = std::move(cancel)}};
    }
    // The answers that all tests share; a test replaces or adds entries by key before it starts
    // its server. The lap's replies are passed in since the download tests differ in them.
    std::map<std::string, std::vector<TestReply>> routes(const CloudTestServer& storage,
                                                         std::vector<TestReply> lap_replies) {
        using namespace orsolt::api::testing;
        // The token route grants once and then refuses with "invalid_grant". One sign-in works,
        // while a later sign-in or a renewal of the token fails, so a test that signs in twice has
        // to put a second grant in its place.
        return {{device_route, {json_reply(200, device_authorization_json(1))}},
                {token_route,
                 {token_reply("access-1", "refresh-1"), oauth_error_reply("invalid_grant")}},
                {"GET /v1/me", {json_reply(200, me_json)}},
                {events_route, {no_events_reply()}},
                {"GET /v1/laps/lap-1", std::move(lap_replies)},
                {"POST /v1/laps/lap-1/artifacts/a-1/download-ticket",
                 {json_reply(200, ticket_json(storage))}}};
    }
    // Counts through all subfolders, unfinished files included. The error code keeps a missing
    // folder from throwing: the iterator is then at its end and the count is 0, which is what a
    // download that made no folder should give.
    std::size_t files_under(const std::filesystem::path& folder) {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
            count += entry.is_regular_file();
        return count;
    }
};

// The first download gets a body that breaks off and the second is cancelled before it is taken,
// so the two ways to fail can be compared in one run.
TEST_F(CloudRuntimeHostTest, ACutOrCancelledDownloadIsReportedAndLeavesNoFile) {
    CloudTestServer storage(
        {{"GET /files/lap-1", {TestReply{.status = 200, .body = lap_bytes, .cut = true}}}});
    CloudTestServer api(routes(storage, {json_reply(200, lap_detail_json())}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post(download(1, std::make_shared<std::atomic<bool>>(false))));
    ASSERT_TRUE(host->post(download(2, std::make_shared<std::atomic<bool>>(true))));
    // The jobs run one after the other in the order they were posted. Once the second has failed,
    // the first one's report is there too, and the failures below can be read by index.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        const auto* job = std::get_if<CloudJobEvent>(&r);
        const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
        return failed && failed->operation == 2;
    }));
    const auto failures = reports.jobs<JobFailed>();
    ASSERT_EQ(failures.size(), 2U);
    EXPECT_EQ(failures[0].operation, 1U);
    EXPECT_TRUE(failures[0].text.starts_with("transfer request failed")) << failures[0].text;
    // The broken transfer and the cancelled one are told apart by this mark as well as by their
    // text.
    EXPECT_FALSE(failures[0].cancelled);
    EXPECT_EQ(failures[1].text, download_cancelled_message);
    EXPECT_TRUE(failures[1].cancelled);
    EXPECT_TRUE(reports.jobs<CloudDownloadFinished>().empty());
    // The first download had received bytes before the break, so this also shows that its
    // unfinished file was taken away.
    EXPECT_EQ(files_under(folder_.path() / "downloads"), 0U);
}

// A download cancelled while its request waits out the cloud's Retry-After ends as cancelled
// there, trying the cloud no more, and the download queued behind it runs.
TEST_F(CloudRuntimeHostTest, ADownloadCancelledWhileItWaitsToRetryEndsAndTheNextOneRuns) {
    CloudTestServer storage({{"GET /files/lap-1", {TestReply{.status = 200, .body = lap_bytes}}}});
    TestReply busy = json_reply(503, "{}");
    // The pause asked for, 30 seconds, is longer than the ten that wait_for allows. The test can
    // pass only if the cancel cuts the pause short.
    busy.headers.emplace_back("Retry-After", "30");
    // The busy reply goes to the first download and the lap's detail to the next read, which is
    // the second download's as long as the cancelled one does not try again.
    CloudTestServer api(routes(storage, {busy, json_reply(200, lap_detail_json())}));
    const auto lap_reads = [&api] {
        const auto requests = api.requests();
        return std::ranges::count_if(requests, [](const auto& request) {
            return request.method == "GET" && request.target == "/v1/laps/lap-1";
        });
    };
    Reports reports;
    auto host = signed_in_host(api, reports);
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(host->post(download(1, cancel)));
    ASSERT_TRUE(host->post(download(2, std::make_shared<std::atomic<bool>>(false))));
    // Up to ten seconds in steps of ten milliseconds, the limit the other polling loops here use
    // as well.
    for (int i = 0; i < 1000 && lap_reads() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(lap_reads(), 1) << "the first download asks for its lap and is told to wait";
    // Set once the server has seen the request, so the cancel meets a download that is running and
    // not one still in the queue.
    cancel->store(true);
    ASSERT_TRUE(reports.wait_for(is_job<CloudDownloadFinished>))
        << "the cancelled download still waits for the cloud";
    const auto failures = reports.jobs<JobFailed>();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].operation, 1U);
    EXPECT_TRUE(failures[0].cancelled);
    EXPECT_EQ(failures[0].text, download_cancelled_message);
    // The one download that finished is the one queued behind, which shows that the job loop was
    // freed.
    EXPECT_EQ(reports.jobs<CloudDownloadFinished>().at(0).operation, 2U);
    EXPECT_EQ(lap_reads(), 2) << "one read of each download: the cancelled one tried no more";
}

TEST_F(CloudRuntimeHostTest, AJobThatFindsTheSessionExpiredEndsTheSession) {
    CloudTestServer storage({});
    // The lap's read is refused with 401. A renewal of the token would be refused too, as the
    // token route's second answer is "invalid_grant", so nothing can bring the session back.
    CloudTestServer api(routes(
        storage, {orsolt::api::testing::problem_reply(
                     401, R"({"type":"about:blank","title":"Unauthorized","status":401,)"
                          R"("code":"unauthorized","detail":"Token expired.","requestId":"r"})")}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post(download(7, std::make_shared<std::atomic<bool>>(false))));
    ASSERT_TRUE(reports.wait_for(is_session<SessionExpired>));
    // Read with no further wait: the test counts on the job's failure being reported before the
    // end of the session.
    const auto failures = reports.jobs<JobFailed>();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].text, session_expired_message);
    // The next job finds no session to use.
    ASSERT_TRUE(host->post(download(8, std::make_shared<std::atomic<bool>>(false))));
    // Asks for operation 8 by number, because the failure of 7 is still among the reports. What
    // counts is that the job ends at all instead of waiting for a session.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        const auto* job = std::get_if<CloudJobEvent>(&r);
        const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
        return failed && failed->operation == 8;
    }));
}

// `created` goes into the list as it is, so a caller passes the id with its JSON quotes, as in
// "td-1" with the quotes included; left out, the list is empty.
std::string track_import_json(const std::string& state, const std::string& created = "") {
    return R"({"id":"imp-1","kind":"trackDefinition","state":")" + state +
           R"(","files":[],"createdResourceIds":[)" + created +
           R"(],"createdAt":"","updatedAt":"","expiresAt":""})";
}

// The routes follow the upload's steps: the import is made, the file goes to storage as one part,
// upload and import are completed, and the finished import names the definition that is then read.
// A step left out would have no reply to go on with.
TEST_F(CloudRuntimeHostTest, APostedTrackFileUploadEndsAsTheDefinitionsManagedCopy) {
    using namespace testing;
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    auto routes = this->routes(storage, {});
    routes["POST /v1/track-definition-imports"] = {json_reply(201, track_import_json("created"))};
    routes["POST /v1/upload-sessions"] = {json_reply(201, session_json(1 << 20, 1))};
    routes["POST /v1/upload-sessions/us-1/parts/1/ticket"] = {
        json_reply(200, part_ticket_json(storage.url("p1")))};
    routes["POST /v1/upload-sessions/us-1/complete"] = {
        json_reply(200, completion_json("succeeded"))};
    routes["POST /v1/imports/imp-1/complete"] = {
        json_reply(200, R"({"import":)" + track_import_json("processing") + R"(,"job":)" +
                            job_json("j-i", "succeeded") + "}")};
    // The finished import's list of created resources is where the runtime learns the id "td-1" to
    // read next.
    routes["GET /v1/imports/imp-1"] = {
        json_reply(200, track_import_json("completed", R"("td-1")"))};
    routes["GET /v1/track-definitions/td-1"] = {json_reply(
        200, R"({"id":"td-1","organization":{"id":"org-1","name":"Team"},)"
             R"("track":{"id":"t","scope":"team","name":"Ring"},"name":"Ring GP",)"
             R"("originalFileName":"ring.ktrck","sizeBytes":5,"sectorCount":1,"createdAt":"",)"
             R"("updatedAt":"","access":{"tier":"team","capabilities":[],"sources":[]}})")};
    CloudTestServer api(routes);
    Reports reports;
    auto host = signed_in_host(api, reports);
    const auto file = file_with("track", "ring.ktrck");
    ASSERT_TRUE(host->post(
        {.session = 0,
         .command = StartFileUpload{.upload_id = 3,
                                    .kind = upload_kind_track_definition,
                                    .request = {.file = file, .extras = {}},
                                    .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                                    .cancel = std::make_shared<std::atomic<bool>>(false)}}));
    // Either ending is accepted, so a failed upload shows its own text at once instead of a
    // timeout after ten seconds.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        return is_job<TrackDefinitionUploaded>(r) || is_job<JobFailed>(r);
    }));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    const auto failures = reports.jobs<JobFailed>();
    ASSERT_TRUE(failures.empty()) << failures.front().text;
    const auto done = reports.jobs<TrackDefinitionUploaded>().at(0);
    EXPECT_EQ(done.operation, 3U);
    EXPECT_EQ(done.download.name, "Ring GP");
    EXPECT_EQ(done.download.key.resource_id, "td-1");
    // The copy is made although storage is asked for one thing alone, the PUT checked below: it
    // comes from the picked file and is not downloaded again.
    EXPECT_EQ(files_under(folder_.path() / "downloads"), 1U);
    EXPECT_TRUE(
        reports.wait_for_after(is_job<TrackDefinitionUploaded>, is_session<SessionSignedIn>))
        << "the account and the team are read again once the definition is made";
    // The card counts the file's bytes as they go up.
    const auto progress = reports.jobs<JobProgress>();
    // The file holds the word "track", hence the five bytes done of five in total.
    EXPECT_TRUE(std::ranges::any_of(progress, [](const JobProgress& p) {
        return p.done_bytes == 5U && p.total_bytes == 5U;
    })) << "the track file's five bytes";
    // The part goes to storage over HTTP/1.1 alone, though the client knows a later version
    // and offers it to the cloud's API.
    const auto parts = storage.requests();
    ASSERT_EQ(parts.size(), 1U);
    EXPECT_EQ(parts[0].offered_protocols, "http/1.1");
    EXPECT_EQ(api.requests().back().offered_protocols, "h2,http/1.1");
}

// The list of created resources stays empty here: a lap import stops at "awaitingSelection", and
// the laps' ids come from the materialize job instead.
std::string lap_import_json(const std::string& state) {
    return R"({"id":"li-1","kind":"lap","state":")" + state +
           R"(","files":[],"createdResourceIds":[],"createdAt":"","updatedAt":"","expiresAt":""})";
}

// Three uploads take the three ways that offered laps can end: picked, withdrawn, and lost with
// their session. They run in one host, so each also shows that the one before left nothing
// waiting.
TEST_F(CloudRuntimeHostTest, ALapUploadOffersItsLapsAndThePickOrAWithdrawalEndsIt) {
    using namespace testing;
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    auto routes = this->routes(storage, {});
    routes["POST /v1/lap-imports"] = {json_reply(201, lap_import_json("created"))};
    routes["POST /v1/upload-sessions"] = {json_reply(201, session_json(1 << 20, 1))};
    routes["POST /v1/upload-sessions/us-1/parts/1/ticket"] = {
        json_reply(200, part_ticket_json(storage.url("p1")))};
    routes["POST /v1/upload-sessions/us-1/complete"] = {
        json_reply(200, completion_json("succeeded"))};
    routes["POST /v1/imports/li-1/complete"] = {
        json_reply(200, R"({"import":)" + lap_import_json("processing") + R"(,"job":)" +
                            job_json("j-i", "succeeded") + "}")};
    // This state is what makes the runtime fetch the candidates and offer them, rather than finish
    // the import.
    routes["GET /v1/imports/li-1"] = {json_reply(200, lap_import_json("awaitingSelection"))};
    routes["GET /v1/lap-imports/li-1/candidates"] = {json_reply(
        200, R"({"items":[{"lapIndex":2,"lapTimeMs":98765,"recordedAt":"","sectors":[]}]})")};
    // The job comes back as succeeded at once, with the lap's id in its result; that id becomes
    // first_lap in the report.
    routes["POST /v1/lap-imports/li-1/materialize"] = {
        json_reply(200, R"({"job":{"id":"j-m","kind":"materialize","state":"succeeded",)"
                        R"("progressPermille":1000,"result":{"lapIds":["lap-5"]},"createdAt":"",)"
                        R"("updatedAt":""}})")};
    // A second sign-in gets tokens of its own.
    routes[orsolt::api::testing::token_route] = {
        orsolt::api::testing::token_reply("access-1", "refresh-1"),
        orsolt::api::testing::token_reply("access-2", "refresh-2")};
    routes["DELETE /v1/connection"] = {TestReply{.status = 204}};
    CloudTestServer api(routes);
    Reports reports;
    auto host = signed_in_host(api, reports);
    // Each upload sends the same file for the definition "td-1" and gets the same import id from
    // the server, so the number is all that tells the three apart.
    const auto upload = [&](std::uint64_t id) {
        return TaggedCloudCommand{
            .session = 0,
            .command = StartFilesUpload{
                .upload_id = id,
                .upload = {.kind = upload_kind_laps,
                           .request = FileUploadRequest{.data_file = file_with("laps", "run.ibt"),
                                                        .further_files = {},
                                                        .video_choice = {}},
                           .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                           .choices = {std::string("td-1")}},
                .cancel = std::make_shared<std::atomic<bool>>(false)}};
    };
    // Matches the number and not just the kind of event, as the offer of an earlier upload stays
    // among the reports and would end the wait at once.
    const auto offered_to = [&](std::uint64_t id) {
        return reports.wait_for([id](const CloudRuntimeReport& r) {
            const auto* job = std::get_if<CloudJobEvent>(&r);
            const auto* offered = job ? std::get_if<LapsOffered>(job) : nullptr;
            return offered && offered->operation == id;
        });
    };

    // The first upload's single lap is picked and becomes a cloud lap.
    ASSERT_TRUE(host->post(upload(1)));
    ASSERT_TRUE(offered_to(1));
    // The import's id is the token under which the laps are picked or withdrawn later.
    const auto offered = reports.jobs<LapsOffered>().at(0);
    EXPECT_EQ(offered.token, "li-1");
    ASSERT_EQ(offered.candidates.size(), 1U);
    // The lap is named by the index that the cloud gave it, 2, and not by its place in the list,
    // where it is the first.
    ASSERT_TRUE(
        host->post({.session = 0,
                    .command = ImportLapChoice{
                        .upload_id = 1, .token = "li-1", .lap_indices = {2}, .cancel = nullptr}}));
    ASSERT_TRUE(reports.wait_for(is_job<LapsUploaded>));
    const auto uploaded = reports.jobs<LapsUploaded>().at(0);
    EXPECT_EQ(uploaded.operation, 1U);
    EXPECT_EQ(uploaded.laps.message, "Uploaded 1 lap to Orsolt Cloud.");
    EXPECT_EQ(uploaded.laps.first_lap, "lap-5");
    // Waits for a sign-in report behind the laps' own, since the one from the start of the test
    // would satisfy a plain wait.
    EXPECT_TRUE(reports.wait_for_after(is_job<LapsUploaded>, is_session<SessionSignedIn>))
        << "the laps made, the team is read again";

    // The second upload is withdrawn while its laps wait: it ends as cancelled.
    ASSERT_TRUE(host->post(upload(2)));
    ASSERT_TRUE(offered_to(2));
    ASSERT_TRUE(host->post({.session = 0, .command = WithdrawLapChoice{.token = "li-1"}}));
    ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
    const auto failed = reports.jobs<JobFailed>().at(0);
    // The failure carries the upload's number although the withdrawal gave just the token: the
    // runtime finds the waiting upload by it.
    EXPECT_EQ(failed.operation, 2U);
    EXPECT_TRUE(failed.cancelled);

    // Withdrawn again, nothing waits for the laps: the withdrawal still ends as cancelled.
    ASSERT_TRUE(host->post({.session = 0, .command = WithdrawLapChoice{.token = "li-1"}}));
    // With no upload left under the token the end is reported for operation 0, a number that no
    // upload in this test uses.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        const auto* job = std::get_if<CloudJobEvent>(&r);
        const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
        return failed && failed->operation == 0;
    }));
    const auto again = reports.jobs<JobFailed>().at(1);
    EXPECT_TRUE(again.cancelled);
    EXPECT_FALSE(again.upload) << "no other upload's offered laps go with it";

    // Laps offered to a session that ended since cannot be picked in the next one: the sign-out
    // ends the upload that waited for them, and a pick made anyway finds nothing.
    ASSERT_TRUE(host->post(upload(3)));
    ASSERT_TRUE(offered_to(3));
    // Kept so that the wait below can tell the new session from this one.
    const auto offered_session = host->session_loop().current_session();
    host->session_loop().post(SignOut{});
    ASSERT_TRUE(reports.wait_for(is_session<SessionSignedOut>));
    // A sign-out ends the waiting upload as cancelled. An expired session ends it as a failure
    // instead, as AnExpiredSessionEndsTheUploadWaitingForItsPick checks.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        const auto* job = std::get_if<CloudJobEvent>(&r);
        const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
        return failed && failed->operation == 3 && failed->cancelled;
    }));
    host->session_loop().post(SignIn{});
    for (int i = 0; i < 1000; ++i) {
        const auto now = host->session_loop().current_session();
        // Waits for a session that exists and is not the old one. A wait for a sign-in report
        // would be met by the earlier ones and let the pick go out too soon.
        if (now && now != offered_session)
            break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(
        host->post({.session = 0,
                    .command = ImportLapChoice{
                        .upload_id = 3, .token = "li-1", .lap_indices = {2}, .cancel = nullptr}}));
    // Operation 3 has failed once already, at the sign-out, so the text is needed to recognise the
    // answer to this pick.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        const auto* job = std::get_if<CloudJobEvent>(&r);
        const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
        return failed && failed->operation == 3 && failed->text == lap_upload_gone_message;
    }));
}

// A lap the program exported for the upload is the person's choice already: every lap the cloud
// detects in it is imported at once, in the cloud's order, and nothing is offered to pick.
TEST_F(CloudRuntimeHostTest, AnExportedLapImportsEveryDetectedLapWithoutAsking) {
    using namespace testing;
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    auto routes = this->routes(storage, {});
    routes["POST /v1/lap-imports"] = {json_reply(201, lap_import_json("created"))};
    routes["POST /v1/upload-sessions"] = {json_reply(201, session_json(1 << 20, 1))};
    routes["POST /v1/upload-sessions/us-1/parts/1/ticket"] = {
        json_reply(200, part_ticket_json(storage.url("p1")))};
    routes["POST /v1/upload-sessions/us-1/complete"] = {
        json_reply(200, completion_json("succeeded"))};
    routes["POST /v1/imports/li-1/complete"] = {
        json_reply(200, R"({"import":)" + lap_import_json("processing") + R"(,"job":)" +
                            job_json("j-i", "succeeded") + "}")};
    routes["GET /v1/imports/li-1"] = {json_reply(200, lap_import_json("awaitingSelection"))};
    // The indices come as 4 and then 1, so the request checked at the end tells the cloud's order
    // from a sorted one.
    routes["GET /v1/lap-imports/li-1/candidates"] = {
        json_reply(200, R"({"items":[{"lapIndex":4,"lapTimeMs":1,"recordedAt":"","sectors":[]},)"
                        R"({"lapIndex":1,"lapTimeMs":2,"recordedAt":"","sectors":[]}]})")};
    routes["POST /v1/lap-imports/li-1/materialize"] = {
        json_reply(200, R"({"job":{"id":"j-m","kind":"materialize","state":"succeeded",)"
                        R"("progressPermille":1000,"result":{"lapIds":["lap-7","lap-8"]},)"
                        R"("createdAt":"","updatedAt":""}})")};
    CloudTestServer api(routes);
    Reports reports;
    auto host = signed_in_host(api, reports);
    // The upload differs from an ordinary one by `temporary`, which marks the file as written by
    // the program for this upload; the offer of laps is skipped because of it.
    ASSERT_TRUE(host->post(
        {.session = 0,
         .command = StartFilesUpload{
             .upload_id = 1,
             .upload = {.kind = upload_kind_laps,
                        .request = FileUploadRequest{.data_file = file_with("laps", "lap.kln"),
                                                     .further_files = {},
                                                     .video_choice = {},
                                                     .temporary = true},
                        .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                        .choices = {std::string("td-1")}},
             .cancel = std::make_shared<std::atomic<bool>>(false)}}));
    // A failure ends the wait as well, so its text can be shown by the check that follows.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        const auto* job = std::get_if<CloudJobEvent>(&r);
        return job && (std::holds_alternative<LapsUploaded>(*job) ||
                       std::holds_alternative<JobFailed>(*job));
    }));
    ASSERT_TRUE(reports.jobs<JobFailed>().empty()) << reports.jobs<JobFailed>().at(0).text;
    EXPECT_TRUE(reports.jobs<LapsOffered>().empty());
    const auto uploaded = reports.jobs<LapsUploaded>().at(0);
    EXPECT_EQ(uploaded.operation, 1U);
    EXPECT_EQ(uploaded.laps.first_lap, "lap-7");
    EXPECT_TRUE(reports.wait_for_after(is_job<LapsUploaded>, is_session<SessionSignedIn>));
    // The export filled the bar's first fifth: the job goes on from there.
    const auto progress = reports.jobs<JobProgress>();
    // Without this check the loop below would pass with no progress reported at all.
    ASSERT_FALSE(progress.empty());
    for (const JobProgress& p : progress)
        EXPECT_GE(p.per_mille, exported_upload_start_per_mille) << p.text;
    // Creating the import is told on the status line, not as a stage of the card.
    const auto statuses = reports.jobs<JobStatus>();
    ASSERT_EQ(statuses.size(), 1U);
    EXPECT_EQ(statuses[0].text, creating_lap_import_text);
    EXPECT_TRUE(std::ranges::none_of(
        progress, [](const JobProgress& p) { return p.text == creating_lap_import_text; }));
    // The report does not tell which laps were asked for, so the body that reached the server is
    // read.
    const auto requests = api.requests();
    const auto picked = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.target == "/v1/lap-imports/li-1/materialize";
    });
    // Has to hold before the body is read, as an end iterator must not be followed.
    ASSERT_NE(picked, requests.end());
    EXPECT_EQ(nlohmann::json::parse(picked->body).at("selectedLapIndices"),
              nlohmann::json::array({4, 1}));
}

// Laps sent with a track file and no chosen definition are imported on that track: the import asks
// for a new definition made from the file rather than refusing the laps.
TEST_F(CloudRuntimeHostTest, LapsWithATrackFileAreImportedOnThatTrack) {
    using namespace testing;
    CloudTestServer storage({});
    auto routes = this->routes(storage, {});
    // The import's creation is answered with an error because its request is all the test needs;
    // nothing after it has to be given a route.
    routes["POST /v1/lap-imports"] = {json_reply(500, R"({"detail":"stop here"})")};
    CloudTestServer api(routes);
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post(
        {.session = 0,
         .command = StartFilesUpload{
             .upload_id = 1,
             .upload = {.kind = upload_kind_laps,
                        .request =
                            FileUploadRequest{.data_file = file_with("laps", "run.ibt"),
                                              .further_files = {file_with("track", "ring.ktrck")},
                                              .video_choice = {}},
                        .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                        .choices = {}},
             .cancel = std::make_shared<std::atomic<bool>>(false)}}));
    ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
    // The upload fails either way, so the text matters: it must be the server's refusal and not
    // the runtime's own, which would have come without a request.
    EXPECT_NE(reports.jobs<JobFailed>().at(0).text, lap_needs_track_message);
    const auto requests = api.requests();
    const auto created = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.method == "POST" && r.target == "/v1/lap-imports";
    });
    ASSERT_NE(created, requests.end());
    const auto body = nlohmann::json::parse(created->body);
    const auto& definition = body.at("trackDefinition");
    // With no name given, the track and its definition are both called after the file without its
    // ending: "ring.ktrck" becomes "ring". The name held inside the file is turned off to match.
    EXPECT_EQ(definition.at("definitionName"), "ring");
    EXPECT_EQ(definition.at("track").at("name"), "ring");
    EXPECT_EQ(definition.at("useEmbeddedName"), false);
    EXPECT_EQ(definition.at("file").at("fileName"), "ring.ktrck");
}

// Transfers belong to the sign-in they were posted under. An upload running when the person
// signs out and in again fails with its own session's end without ending the new one; a download
// still queued then never runs and ends as cancelled.
TEST_F(CloudRuntimeHostTest, TransfersOfAnEndedSignInNeverEndTheNextOne) {
    using namespace testing;
    std::promise<void> release;
    // A shared future can be copied into the server's reply function and waited on there each time
    // the route is asked.
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> part_arrived = false;
    CloudTestServer storage({{"PUT /p1", {TestReply{.respond = [&, released](const auto&) {
                                  // The flag is set before the wait begins, so the test knows that
                                  // the upload is held inside its request and not still on the way
                                  // to it.
                                  part_arrived = true;
                                  released.wait();
                                  return etag_reply("\"e1\"");
                              }}}}});
    auto routes = this->routes(storage, {});
    routes["POST /v1/lap-imports"] = {json_reply(201, lap_import_json("created"))};
    routes["POST /v1/upload-sessions"] = {json_reply(201, session_json(1 << 20, 1))};
    routes["POST /v1/upload-sessions/us-1/parts/1/ticket"] = {
        json_reply(200, part_ticket_json(storage.url("p1")))};
    routes["POST /v1/upload-sessions/us-1/complete"] = {
        json_reply(200, completion_json("succeeded"))};
    // Two grants are listed, since the second sign-in has to succeed; the shared routes would
    // refuse it.
    routes[orsolt::api::testing::token_route] = {
        orsolt::api::testing::token_reply("access-1", "refresh-1"),
        orsolt::api::testing::token_reply("access-2", "refresh-2")};
    routes["DELETE /v1/connection"] = {TestReply{.status = 204}};
    CloudTestServer api(routes);
    Reports reports;
    auto host = signed_in_host(api, reports);
    const auto signed_in_count = [&] { return reports.count(is_session<SessionSignedIn>); };

    ASSERT_TRUE(host->post(
        {.session = 0,
         .command = StartFilesUpload{
             .upload_id = 1,
             .upload = {.kind = upload_kind_laps,
                        .request = FileUploadRequest{.data_file = file_with("laps", "run.ibt"),
                                                     .further_files = {},
                                                     .video_choice = {}},
                        .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                        .choices = {std::string("td-1")}},
             .cancel = std::make_shared<std::atomic<bool>>(false)}}));
    for (int i = 0; i < 1000 && !part_arrived; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(part_arrived) << "the upload sends its part";
    // The upload held at its part keeps the job loop busy, so this download stays in the queue
    // while the session changes.
    ASSERT_TRUE(host->post(download(2, std::make_shared<std::atomic<bool>>(false))));
    host->session_loop().post(SignOut{});
    ASSERT_TRUE(reports.wait_for(is_session<SessionSignedOut>));
    host->session_loop().post(SignIn{});
    // Counts to two, as the first sign-in's report is still there and would end a plain wait at
    // once.
    for (int i = 0; i < 1000 && signed_in_count() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(signed_in_count(), 2U);
    // Let go once the new sign-in stands, so the old upload meets the end of its own session at
    // the very time when it could be mistaken for the new one's.
    release.set_value();

    const auto ended = [&](std::uint64_t operation) {
        return reports.wait_for([operation](const CloudRuntimeReport& r) {
            const auto* job = std::get_if<CloudJobEvent>(&r);
            const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
            return failed && failed->operation == operation;
        });
    };
    ASSERT_TRUE(ended(1));
    ASSERT_TRUE(ended(2));
    // The two end differently: the upload was running and fails with the expired session's text,
    // the download had not begun and is cancelled.
    for (const JobFailed& failed : reports.jobs<JobFailed>()) {
        SCOPED_TRACE(failed.operation);
        EXPECT_EQ(failed.text, failed.operation == 1 ? std::string(session_expired_message)
                                                     : std::string(download_cancelled_message));
        EXPECT_EQ(failed.cancelled, failed.operation == 2);
    }
    const auto sent = api.requests();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const auto& r) { return r.target == "/v1/laps/lap-1"; }),
              0)
        << "the queued download never ran";
    // The new sign-in still holds: a team refresh after both ends signs in once more.
    ASSERT_TRUE(host->post({.session = 0, .command = LoadTeamResources{.team_id = "org-1"}}));
    for (int i = 0; i < 1000 && signed_in_count() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(signed_in_count(), 3U);
    EXPECT_EQ(reports.count(is_session<SessionExpired>), 0U);
}

// A sign-in begun while a command runs begins a sign-in of its own: what the running command
// still reports carries the sign-in it began under, which the cloud browser no longer applies.
TEST_F(CloudRuntimeHostTest, ACommandRunningWhenASignInBeginsReportsUnderItsOwnSignIn) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> refresh_arrived = false;
    CloudTestServer storage({});
    auto routes = this->routes(storage, {});
    // The replies are used in turn: two answers come at once and the third is held, which leaves
    // the sign-in free to finish and catches the refresh behind it.
    routes["GET /v1/me"] = {json_reply(200, me_json), json_reply(200, me_json),
                            TestReply{.respond = [&, released](const auto&) {
                                refresh_arrived = true;
                                released.wait();
                                return json_reply(200, me_json);
                            }}};
    CloudTestServer api(routes);
    Reports reports;
    auto host = signed_in_host(api, reports);
    // The number under which the first sign-in reports; post() returns the number of the one it
    // begins, and the two are compared.
    const std::uint64_t first = host->session_loop().sign_in_counter();
    ASSERT_TRUE(host->post({.session = 0, .command = LoadTeamResources{.team_id = "org-1"}}));
    for (int i = 0; i < 1000 && !refresh_arrived; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(refresh_arrived) << "the team refresh reads the account";
    // Posted while the refresh is still held at the server, so two sign-ins overlap from here on.
    const std::uint64_t begun = host->session_loop().post(SignIn{});
    EXPECT_GT(begun, first);
    release.set_value();
    // The kind is checked first, so std::get is reached only with a session report in hand and
    // cannot throw.
    const auto signed_in_under = [](std::uint64_t sign_in) {
        return [sign_in](const CloudRuntimeReport& r) {
            return is_session<SessionSignedIn>(r) && std::get<SessionReport>(r).sign_in == sign_in;
        };
    };
    // Any report of the new sign-in counts as its end except the two that come along the way, the
    // status text and the pending authorization. The shared token route refuses a second grant, so
    // this one ends without being signed in.
    ASSERT_TRUE(reports.wait_for([&](const CloudRuntimeReport& r) {
        const auto* session = std::get_if<SessionReport>(&r);
        return session && session->sign_in == begun && !is_session<SessionStatusText>(r) &&
               !is_session<AuthorizationPending>(r);
    })) << "the new sign-in ends";
    // The refresh ended after the new sign-in had begun and is still counted under the old number.
    // Reported under the new one, it would have looked like a sign-in that never succeeded.
    EXPECT_EQ(reports.count(signed_in_under(first)), 2U) << "the first sign-in and its refresh";
    EXPECT_EQ(reports.count(signed_in_under(begun)), 0U);
}

// A download running when its session ends, or when a new sign-in begins, stops as cancelled
// and keeps no file for the account no longer signed in.
TEST_F(CloudRuntimeHostTest, ADownloadRunningWhenItsSignInEndsStopsAndKeepsNothing) {
    // Both endings are tried on a running download, each with servers and a host of its own.
    const std::pair<const char*, SessionCommand> endings[] = {{"a sign-out", SignOut{}},
                                                              {"a new sign-in", SignIn{}}};
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> fetching = false;
        CloudTestServer storage(
            {{"GET /files/lap-1", {TestReply{.respond = [&, released](const auto&) {
                  fetching = true;
                  released.wait();
                  return TestReply{.status = 200, .body = lap_bytes};
              }}}}});
        // Lets the held reply go on each way out of the round, also when an ASSERT returns early.
        // It is declared after the storage server and so destroyed before it, or the server would
        // end with a request still held.
        struct Release {
            std::promise<void>& promise;
            ~Release() { promise.set_value(); }
        } release_at_end{release};
        auto routes = this->routes(storage, {json_reply(200, lap_detail_json())});
        routes["DELETE /v1/connection"] = {TestReply{.status = 204}};
        CloudTestServer api(routes);
        Reports reports;
        auto host = signed_in_host(api, reports);
        ASSERT_TRUE(host->post(download(1, std::make_shared<std::atomic<bool>>(false))));
        for (int i = 0; i < 1000 && !fetching; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(fetching) << "the download fetches its file";
        host->session_loop().post(ending);
        // The reply is still held at this point, so the download has to stop by itself without
        // waiting for the storage to answer.
        ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
        const auto failed = reports.jobs<JobFailed>().at(0);
        EXPECT_EQ(failed.operation, 1U);
        EXPECT_TRUE(failed.cancelled) << failed.text;
        EXPECT_TRUE(reports.jobs<CloudDownloadFinished>().empty());
        // The count covers unfinished files too, so neither a copy nor a part of one remains for
        // the account.
        EXPECT_EQ(files_under(folder_.path() / "downloads"), 0U);
    }
}

TEST_F(CloudRuntimeHostTest, AnExpiredSessionEndsTheUploadWaitingForItsPick) {
    using namespace testing;
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    auto routes = this->routes(storage, {});
    routes["POST /v1/lap-imports"] = {json_reply(201, lap_import_json("created"))};
    routes["POST /v1/upload-sessions"] = {json_reply(201, session_json(1 << 20, 1))};
    routes["POST /v1/upload-sessions/us-1/parts/1/ticket"] = {
        json_reply(200, part_ticket_json(storage.url("p1")))};
    routes["POST /v1/upload-sessions/us-1/complete"] = {
        json_reply(200, completion_json("succeeded"))};
    routes["POST /v1/imports/li-1/complete"] = {
        json_reply(200, R"({"import":)" + lap_import_json("processing") + R"(,"job":)" +
                            job_json("j-i", "succeeded") + "}")};
    routes["GET /v1/imports/li-1"] = {json_reply(200, lap_import_json("awaitingSelection"))};
    routes["GET /v1/lap-imports/li-1/candidates"] = {json_reply(
        200, R"({"items":[{"lapIndex":2,"lapTimeMs":98765,"recordedAt":"","sectors":[]}]})")};
    routes["DELETE /v1/connection"] = {TestReply{.status = 204}};
    CloudTestServer api(routes);
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post(
        {.session = 0,
         .command = StartFilesUpload{
             .upload_id = 7,
             .upload = {.kind = upload_kind_laps,
                        .request = FileUploadRequest{.data_file = file_with("laps", "run.ibt"),
                                                     .further_files = {},
                                                     .video_choice = {}},
                        .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                        .choices = {std::string("td-1")}},
             .cancel = std::make_shared<std::atomic<bool>>(false)}}));
    ASSERT_TRUE(reports.wait_for(is_job<LapsOffered>));
    // Posted directly rather than brought about by a refused request, which keeps the waiting
    // upload the one thing that can fail.
    host->session_loop().post(ExpireSession{});
    ASSERT_TRUE(reports.wait_for(is_session<SessionExpired>));
    // Two waits, one for each report, so the test does not depend on which of the two comes first.
    ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
    const auto failed = reports.jobs<JobFailed>();
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].operation, 7U);
    EXPECT_EQ(failed[0].text, session_expired_message);
    // Unlike a sign-out or a withdrawal this is not the person's doing, so it is told as a
    // failure.
    EXPECT_FALSE(failed[0].cancelled);
    // The upload goes with the failure because one was waiting; a withdrawal that finds none
    // reports without it.
    EXPECT_TRUE(failed[0].upload);
}

// "More current events" reaches the cloud as the next page of the team's events, and its page
// comes back marked as a next page.
TEST_F(CloudRuntimeHostTest, TheNextPageOfCurrentEventsIsLoadedByItsCursor) {
    CloudTestServer storage({});
    auto api_routes = routes(storage, {});
    orsolt::api::ResourcePage<orsolt::api::EventSummary> page;
    // Running now: a current event.
    const auto now = std::chrono::system_clock::now();
    // The span from an hour ago to an hour ahead is taken from the clock, so the event is running
    // whenever the test is.
    page.items.push_back({.id = "event-9",
                          .name = "Night Race",
                          .starts_at = format_rfc3339(now - std::chrono::hours(1)),
                          .ends_at = format_rfc3339(now + std::chrono::hours(1))});
    page.revision = "r";
    // The next page is asked for as the first was: the same span of time, the earliest first.
    api_routes
        ["GET /v1/events?cursor=page-2&limit=100&organizationId=org-1&"
         "from=2026-12-28T06%3A00%3A00.000Z&to=2026-12-28T06%3A00%3A00.001Z&order=asc"] = {
            json_reply(200, orsolt::api::testing::json_of(page))};
    CloudTestServer api(std::move(api_routes));
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(
        host->post({.session = 0,
                    .command = LoadMoreCurrentEvents{.query = {.team_id = "org-1",
                                                               .from = "2026-12-28T06:00:00.000Z",
                                                               .to = "2026-12-28T06:00:00.001Z"},
                                                     .cursor = "page-2"}}));
    // Goes from the report through its catalogue event to the page. The cursor is checked along
    // with the event, for it is what marks the page as a further one and not the first.
    const auto next_page = [](const CloudRuntimeReport& report) {
        const auto* session = std::get_if<SessionReport>(&report);
        const auto* catalog = session ? std::get_if<CatalogEvent>(&session->event) : nullptr;
        const auto* events = catalog ? std::get_if<EventsLoaded>(catalog) : nullptr;
        return events && events->cursor == "page-2" && events->page.items.size() == 1 &&
               events->page.items[0].id == "event-9";
    };
    EXPECT_TRUE(reports.wait_for(next_page));
}

// The names of the process's threads, as the system lists them.
std::vector<std::string> thread_names() {
    // Linux lists one folder for each thread of the process, with the name in its "comm" file. A
    // thread that ends between the listing and the reading leaves an empty name, which matches
    // none that is looked for.
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// The runtime's loops run on threads named for it, and the calls it gives only so long on its
// two I/O workers, which the process's end joins (the system keeps 15 bytes of a name).
TEST_F(CloudRuntimeHostTest, TheRuntimesThreadsCarryItsNameAndItsTwoIoWorkersEndWithTheProcess) {
    // The names are read anew at each call, and the one looked for is cut to 15 bytes as the
    // system does, or a longer name would not be found.
    const auto named = [](std::string_view name) {
        return std::ranges::count(thread_names(), std::string(name).substr(0, 15));
    };
    CloudTestServer storage({});
    CloudTestServer api(routes(storage, {}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    // At least two and not exactly two, as both loops carry the same name and another runtime of
    // this process could still be ending. The workers belong to the process as a whole, hence an
    // exact count for them.
    EXPECT_GE(named(cloud_runtime_thread_name), 2) << "the session loop and the job loop";
    EXPECT_EQ(named(cloud_io_thread_name), 2) << "the sign-in's first request ran on a worker";
    host.reset();
    // The runtimes are waited for before the workers: a runtime that is still ending could hand
    // them another call.
    ASSERT_TRUE(wait_for_cloud_runtimes(10s));
    ASSERT_TRUE(wait_for_overdue_cloud_calls(10s));
    EXPECT_EQ(named(cloud_io_thread_name), 0);
}

// However many calls are given only so long at once, two workers run them; a call given up
// before a worker took it never begins.
TEST(CloudIoWorkers, TwoWorkersRunTheTimedCallsAndOneGivenUpBeforeItBeganNeverRuns) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> began = 0;
    std::vector<std::thread> callers;
    std::atomic<int> in_time = 0;
    // One call more than there are workers, so two are taken and the third has to stay in the
    // queue.
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&, released] {
            // The caller returns after 200 milliseconds whether or not its call has ended, and the
            // answer tells which it was. A true adds one to the sum, so 0 means that all three
            // callers gave up.
            in_time += run_cloud_call_within(200ms, [&began, released] {
                ++began;
                released.wait();
            });
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    // The two calls that began are still held here although their callers have gone, which is what
    // keeps the third from a worker.
    EXPECT_EQ(in_time, 0);
    EXPECT_EQ(began, 2) << "two workers, each held by its call";
    EXPECT_EQ(std::ranges::count(thread_names(), std::string(cloud_io_thread_name).substr(0, 15)),
              2);
    release.set_value();
    // The calls hold a reference to a local counter and outlive their callers, so the test must
    // not end before they do.
    ASSERT_TRUE(wait_for_overdue_cloud_calls(10s));
    EXPECT_EQ(began, 2) << "the third call's caller had gone on without it";
}

// A goodbye that the cloud asks to try again in 30 seconds waits on its thread, yet not on its
// worker: with as many such goodbyes as there are workers, a call queued behind them still
// runs. The wait itself stays as it was: abandoned, each ends with no further attempt.
TEST(CloudIoWorkers, ACallWaitingToRetryLeavesItsWorkerToTheCallsBehindIt) {
    TestReply busy = json_reply(503, "{}");
    busy.headers.emplace_back("Retry-After", "30");
    // The server answers side by side because both goodbyes are to be under way at once.
    CloudTestServer api({{"DELETE /v1/live-telemetry/subscriptions/s-1", {busy}}},
                        CloudTestServer::Mode::tls, CloudTestServer::Answering::side_by_side);
    auto settings = orsolt::api::cloud_http_client_builder();
    settings.ca_file = orsolt::api::testing::test_certificates().authority;
    auto made = orsolt::api::ApiClient::create(api.url(), settings);
    ASSERT_TRUE(made.has_value());
    made->set_access_token("access-1");
    // One flag for both calls: the client made from it gives up its waits when the flag is set.
    const orsolt::api::CancelFlag abandon = orsolt::api::new_cancel_flag();
    const orsolt::api::ApiClient client = made->abandoned_when(abandon);
    std::atomic<int> ended = 0;
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i) {
        callers.emplace_back([&client, &ended] {
            // The limit of 60 seconds is longer than the pause of 30, so the callers do not give
            // up by themselves and both calls count as ended in time.
            EXPECT_TRUE(run_cloud_call_within(60s, [&client, &ended] {
                (void)client.delete_telemetry_subscription("s-1");
                ++ended;
            }));
        });
    }
    // Goes on once both goodbyes have reached the server, so that both have been taken by a worker
    // before the third call is queued.
    for (int waited = 0; api.requests().size() < 2 && waited < 1000; ++waited) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(api.requests().size(), 2u);
    // The call does nothing, so its 20 seconds are all for getting a worker. That is less than the
    // pause of 30, so a goodbye that simply finished could not have made room for it.
    EXPECT_TRUE(run_cloud_call_within(20s, [] {})) << "no worker was left for the next call";
    EXPECT_EQ(ended, 0) << "both goodbyes still wait to retry";
    orsolt::api::cancel_flag_set(abandon);
    // The threads use the client and the counter by reference, so they are joined before either
    // goes.
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(api.requests().size(), 2u) << "an abandoned wait sends nothing more";
    ASSERT_TRUE(wait_for_overdue_cloud_calls(10s));
}

// The runtime clears what an earlier run left behind before it takes any command: a sign-in
// posted at once, as the browser posts its restore, waits until the clean-up has ended. The
// journal here is a pipe, so the clean-up waits on it until the test writes it.
TEST_F(CloudRuntimeHostTest, NoCommandRunsBeforeTheCleanUpOfAnEarlierRunHasEnded) {
    const auto journal_folder = folder_.path() / "journal";
    const auto temp_folder = folder_.path() / "temp";
    std::filesystem::create_directories(journal_folder);
    std::filesystem::create_directories(temp_folder);
    const auto journal = journal_folder / "cloud-transfers.json";
    // Opening a pipe to read blocks until someone opens it to write. The clean-up is thereby
    // stopped at the journal for as long as the test likes.
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    const auto abandoned = temp_folder / "kelvanor-cloud-upload-1.kln";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the runtime starts.
    std::ofstream(abandoned) << "left behind";
    std::atomic<int> asked = 0;
    std::atomic<bool> left_at_first_request = false;
    CloudTestServer storage({});
    auto api_routes = routes(storage, {});
    api_routes[orsolt::api::testing::device_route] = {
        TestReply{.respond = [&](const orsolt::api::testing::RecordedRequest&) {
            // The first request alone notes whether the left file still exists; a later one could
            // come after the clean-up and hide a sign-in that was too early.
            if (asked++ == 0)
                left_at_first_request = std::filesystem::exists(abandoned);
            return json_reply(200, orsolt::api::testing::device_authorization_json(1));
        }}};
    CloudTestServer api(std::move(api_routes));
    // The host is made here and not by signed_in_host, which gives no journal or temporary folder
    // and waits for a sign-in that cannot end before the journal is written.
    CloudRuntimeSettings settings{
        .session = {.api_base_url = api.url(),
                    .sign_in_base_url = api.url("auth/"),
                    .client_id = "kelvanor-desktop",
                    .ca_file = orsolt::api::testing::test_certificates().authority},
        .downloads_folder = folder_.path() / "downloads",
        .transfer_journal_folder = journal_folder,
        .temp_folder = temp_folder,
        .pace = {}};
    SignInControls controls;
    controls.open_url = [](const std::string&) {};
    controls.wait = [](std::chrono::seconds) {};
    Reports reports;
    auto host = std::make_unique<CloudRuntimeHost>(
        settings, controls, [&](CloudRuntimeReport report) { reports.add(std::move(report)); });
    host->session_loop().post(SignIn{});
    // A sign-in taken early reaches the cloud while the clean-up waits on the journal.
    for (int i = 0; i < 30 && asked == 0; ++i)
        std::this_thread::sleep_for(10ms);
    int writer = -1;
    for (int i = 0; i < 1000 && writer < 0; ++i) {
        // Opened without blocking, a pipe refuses a writer while nobody reads it. Success
        // therefore proves that the clean-up has the journal open, and a failure means that it is
        // tried again.
        writer = ::open(journal.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            std::this_thread::sleep_for(10ms);  // the clean-up has not opened the journal yet
    }
    ASSERT_GE(writer, 0) << "the clean-up reads the journal";
    // An empty JSON object is a journal with nothing in it. Closing the pipe afterwards gives the
    // reader its end, without which the clean-up would go on reading.
    ASSERT_EQ(::write(writer, "{}", 2), 2);
    ::close(writer);
    ASSERT_TRUE(reports.wait_for(is_session<SessionSignedIn>));
    EXPECT_FALSE(left_at_first_request) << "the sign-in ran before the clean-up had ended";
    // The file was not named in the journal, so the clean-up found it in the temporary folder
    // itself.
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A team's resources are asked for again as a refresh of the account for that team.
TEST_F(CloudRuntimeHostTest, LoadingATeamsResourcesReadsTheAccountForThatTeam) {
    CloudTestServer storage({});
    CloudTestServer api(routes(storage, {}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post({.session = 0, .command = LoadTeamResources{.team_id = "org-1"}}));
    // The requested team tells this report from the one of the sign-in, which a plain wait would
    // accept.
    EXPECT_TRUE(reports.wait_for([](const CloudRuntimeReport& report) {
        const auto* session = std::get_if<SessionReport>(&report);
        const auto* event = session ? std::get_if<CloudSessionEvent>(&session->event) : nullptr;
        const auto* signed_in = event ? std::get_if<SessionSignedIn>(event) : nullptr;
        return signed_in && signed_in->requested_team == "org-1" &&
               signed_in->account.active_team_id == "org-1";
    }));
}

// A file written for an upload alone goes once the upload has ended, here refused by the cloud;
// a file the person picked stays where it was.
TEST_F(CloudRuntimeHostTest, AnUploadsOwnFileIsRemovedOnceItEndsAndAPickedOneIsKept) {
    CloudTestServer storage({});
    auto api_routes = routes(storage, {});
    // The refusal ends the upload right after its check of the file, with no storage routes
    // needed.
    api_routes["POST /v1/outing-imports"] = {json_reply(500, "{}")};
    CloudTestServer api(std::move(api_routes));
    Reports reports;
    auto host = signed_in_host(api, reports);
    for (const bool temporary : {true, false}) {
        SCOPED_TRACE(temporary ? "exported for the upload" : "picked");
        const auto file = file_with("outing", temporary ? "export.kln" : "picked.kln");
        // The numbers differ so that the wait for the second upload is not met by the failure of
        // the first.
        const std::uint64_t id = temporary ? 5 : 6;
        ASSERT_TRUE(
            host->post({.session = 0,
                        .command = StartFilesUpload{
                            .upload_id = id,
                            .upload = {.kind = upload_kind_outing,
                                       .request = FileUploadRequest{.data_file = file,
                                                                    .further_files = {},
                                                                    .video_choice = std::nullopt,
                                                                    .temporary = temporary},
                                       .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                                       .choices = {}},
                            .cancel = std::make_shared<std::atomic<bool>>(false)}}));
        ASSERT_TRUE(reports.wait_for([id](const CloudRuntimeReport& r) {
            const auto* job = std::get_if<CloudJobEvent>(&r);
            const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
            return failed && failed->operation == id;
        }));
        host.reset();
        ASSERT_TRUE(wait_for_cloud_runtimes(10s));  // the job's own end, after its report
        // Exported, the file must be gone; picked, it must still be there. One comparison covers
        // both cases.
        EXPECT_EQ(std::filesystem::exists(file), !temporary);
        host = signed_in_host(api, reports);
    }
}

// An upload of loaded data goes by the name it was shown under: the cloud's file is named for
// it, and so are its texts.
TEST_F(CloudRuntimeHostTest, AnUploadOfLoadedDataGoesByItsName) {
    // An outing and a lap upload take different routes, and the lap also needs a chosen
    // definition, or it could be refused before it reaches the cloud.
    struct Case {
        std::uint8_t kind;
        std::string route;
        std::string name;
        std::vector<std::optional<std::string>> choices;
    };
    const Case cases[] = {
        {upload_kind_outing, "POST /v1/outing-imports", "Morning run", {}},
        {upload_kind_laps, "POST /v1/lap-imports", "Spa - Lap 7", {"td-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudTestServer storage({});
        auto api_routes = routes(storage, {});
        // The creation is refused on purpose: its request already holds the file's name, and the
        // check has been reported by then.
        api_routes[c.route] = {json_reply(500, "{}")};
        CloudTestServer api(std::move(api_routes));
        Reports reports;
        auto host = signed_in_host(api, reports);
        ASSERT_TRUE(host->post(
            {.session = 0,
             .command = StartFilesUpload{
                 .upload_id = 5,
                 .upload = {.kind = c.kind,
                            .request = FileUploadRequest{.data_file = file_with("run", "up.kln"),
                                                         .further_files = {},
                                                         .video_choice = std::nullopt,
                                                         .temporary = false,
                                                         .display_name = c.name},
                            .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                            .choices = c.choices},
                 .cancel = std::make_shared<std::atomic<bool>>(false)}}));
        ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
        const auto progress = reports.jobs<JobProgress>();
        // The text names the upload as shown, "Morning run" for one, and not the "up.kln" that
        // lies on the disk.
        EXPECT_TRUE(std::ranges::any_of(
            progress, [&](const JobProgress& p) { return p.text == "Checking " + c.name; }));
        const auto sent = api.requests();
        const auto created = std::ranges::find_if(
            sent, [&](const auto& r) { return r.method + " " + r.target == c.route; });
        ASSERT_NE(created, sent.end());
        // The shown name takes the ending of the real file: "up.kln" shown as "Spa - Lap 7" is
        // sent as "Spa - Lap 7.kln".
        EXPECT_NE(created->body.find(R"("fileName":")" + c.name + R"(.kln")"), std::string::npos)
            << created->body;
    }
}

// A file written for an upload alone that cannot be removed once the upload has ended is logged
// with the system's reason and left for the next start's clean-up.
TEST_F(CloudRuntimeHostTest, AnUploadsOwnFileThatCannotGoIsLoggedAndLeft) {
    CloudTestServer storage({});
    CloudTestServer api(routes(storage, {}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    const auto stuck = folder_.path() / "export.kln";  // a folder with a file in it
    // A folder that is not empty cannot be removed as a file is, whoever runs the test; a file
    // without permissions would still go for an administrator.
    std::filesystem::create_directories(stuck);
    std::ofstream(stuck / "inside") << "x";
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    // The sink is put in after the sign-in, so the records kept are those of the upload and of the
    // runtime's end. It holds the last 64.
    telemetry::set_module_log_sinks({log});
    ASSERT_TRUE(
        host->post({.session = 0,
                    .command = StartFilesUpload{
                        .upload_id = 5,
                        .upload = {.kind = upload_kind_outing,
                                   .request = FileUploadRequest{.data_file = stuck,
                                                                .further_files = {},
                                                                .video_choice = std::nullopt,
                                                                .temporary = true},
                                   .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                                   .choices = {}},
                        .cancel = std::make_shared<std::atomic<bool>>(false)}}));
    ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
    host.reset();
    ASSERT_TRUE(wait_for_cloud_runtimes(10s));  // the file goes after the upload's report
    // Taken out after the runtime has ended, as the warning is logged behind the upload's report
    // and would otherwise miss the sink.
    telemetry::set_module_log_sinks({});
    std::vector<std::string> warnings;
    for (const auto& record : log->last_raw()) {
        const std::string text(record.payload.data(), record.payload.size());
        // Other records may be among them, so the level and the beginning of the text pick out the
        // warning. The comparison below then also shows that it came once.
        if (record.level == spdlog::level::warn && text.starts_with("could not remove"))
            warnings.push_back(text);
    }
    // The reason is built from the system's own text for the error, so the check does not depend
    // on its wording.
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "could not remove temporary cloud upload file " + stuck.string() +
                            ": " + std::make_error_code(std::errc::directory_not_empty).message()});
    EXPECT_TRUE(std::filesystem::exists(stuck / "inside"));
}

// A picked outing file whose name is not valid text is checked as the "selected file": its raw
// name is never shown.
TEST_F(CloudRuntimeHostTest, AnOutingFileWithANameThatIsNotTextIsCheckedAsTheSelectedFile) {
    CloudTestServer storage({});
    CloudTestServer api(routes(storage, {}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    // The byte 0xff occurs in no valid UTF-8 text, while Linux allows it in a file name, so the
    // file can be written and picked.
    ASSERT_TRUE(host->post(
        {.session = 0,
         .command = StartFilesUpload{
             .upload_id = 6,
             .upload = {.kind = upload_kind_outing,
                        .request = FileUploadRequest{.data_file = file_with("run", "run\xff.kln"),
                                                     .further_files = {},
                                                     .video_choice = std::nullopt,
                                                     .temporary = false},
                        .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                        .choices = {}},
             .cancel = std::make_shared<std::atomic<bool>>(false)}}));
    ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
    EXPECT_EQ(reports.jobs<JobFailed>().at(0).text, "The selected file name is not valid Unicode.");
    const auto progress = reports.jobs<JobProgress>();
    // Ensures that the loop has something to check; with no progress reported it would pass
    // without looking at a text.
    ASSERT_FALSE(progress.empty());
    for (const JobProgress& p : progress)
        EXPECT_EQ(p.text, "Checking selected file");
}

// A cancel that lands while a request of the upload runs ends the upload as cancelled, whatever
// the request then answers.
TEST_F(CloudRuntimeHostTest, AnUploadCancelledWhileARequestRunsEndsAsCancelled) {
    CloudTestServer storage({});
    // Both flags are shared with the server's reply function, which holds copies of the pointers
    // and runs on another thread.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto api_routes = routes(storage, {});
    api_routes["POST /v1/outing-imports"] = {
        TestReply{.respond = [cancel, asked](const orsolt::api::testing::RecordedRequest&) {
            // Tells the test that the request is under way, then waits for the cancel before it
            // answers. The error therefore reaches an upload that has certainly been cancelled.
            asked->store(true);
            for (int i = 0; i < 1000 && !cancel->load(); ++i)
                std::this_thread::sleep_for(10ms);
            return orsolt::api::testing::problem_reply(
                400,
                R"({"type":"about:blank","title":"Bad Request","status":400,)"
                R"("code":"invalid","detail":"The import could not be made.","requestId":"r"})");
        }}};
    CloudTestServer api(std::move(api_routes));
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post(
        {.session = 0,
         .command = StartFilesUpload{
             .upload_id = 4,
             .upload = {.kind = upload_kind_outing,
                        .request = FileUploadRequest{.data_file = file_with("outing", "run.kln"),
                                                     .further_files = {},
                                                     .video_choice = std::nullopt,
                                                     .temporary = false},
                        .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                        .choices = {}},
             .cancel = cancel}}));
    for (int i = 0; i < 1000 && !asked->load(); ++i)
        std::this_thread::sleep_for(10ms);
    // Without this the cancel could come before the request, and the test would show a different
    // case.
    ASSERT_TRUE(asked->load());
    cancel->store(true);
    ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
    const auto failed = reports.jobs<JobFailed>().at(0);
    EXPECT_EQ(failed.operation, 4U);
    EXPECT_TRUE(failed.cancelled);
    // The server's "The import could not be made." arrives as well and must not win over the
    // cancel.
    EXPECT_EQ(failed.text, upload_cancelled_message);
}

// An upload cancelled before it is taken sends nothing to the cloud, not even the renewal of an
// access token that is about to run out.
TEST_F(CloudRuntimeHostTest, AnUploadCancelledBeforeItRunsAsksTheCloudForNothing) {
    CloudTestServer storage({});
    auto api_routes = routes(storage, {});
    // Every token handed out is at its end already: any use of the session renews it first.
    api_routes[orsolt::api::testing::token_route] = {
        json_reply(200, R"({"access_token":"access-1","refresh_token":"refresh-1",)"
                        R"("token_type":"Bearer","expires_in":0})")};
    CloudTestServer api(std::move(api_routes));
    Reports reports;
    auto host = signed_in_host(api, reports);
    // True from the start and shared by the three uploads, so none is ever posted uncancelled.
    const auto cancelled = std::make_shared<std::atomic<bool>>(true);
    const OrganizationRef team{.id = "org-1", .name = "Team", .logo_url = {}};
    // The two kinds sent with StartFilesUpload differ here just in kind, file name and choices;
    // the track definition has a command of its own and is written out below.
    const auto files_upload = [&](std::uint64_t id, std::uint8_t kind, const std::string& name,
                                  std::vector<std::optional<std::string>> choices) {
        return StartFilesUpload{
            .upload_id = id,
            .upload = {.kind = kind,
                       .request = FileUploadRequest{.data_file = file_with("data", name),
                                                    .further_files = {},
                                                    .video_choice = std::nullopt},
                       .team = team,
                       .choices = std::move(choices)},
            .cancel = cancelled};
    };
    // The command is kept as the variant that the host takes, so both sorts of upload go through
    // one loop.
    const struct {
        const char* name;
        std::uint64_t id;
        CloudCommand command;
    } cases[] = {
        {"outing", 1, files_upload(1, upload_kind_outing, "run.kln", {})},
        {"laps", 2, files_upload(2, upload_kind_laps, "run.ibt", {std::string("td-1")})},
        {"track definition", 3,
         StartFileUpload{.upload_id = 3,
                         .kind = upload_kind_track_definition,
                         .request = {.file = file_with("track", "ring.ktrck"), .extras = {}},
                         .team = team,
                         .cancel = cancelled}},
    };
    // Counts the token requests and the other POSTs. Reads with GET are left out, so they do not
    // upset the comparison.
    const auto cloud_calls = [&] {
        const auto sent = api.requests();
        return std::count_if(sent.begin(), sent.end(), [](const auto& r) {
            return r.method + " " + r.target == orsolt::api::testing::token_route ||
                   r.method == "POST";
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since the sign-in and the cases before it have left requests
        // of their own.
        const auto before = cloud_calls();
        ASSERT_TRUE(host->post({.session = 0, .command = c.command}));
        ASSERT_TRUE(reports.wait_for([id = c.id](const CloudRuntimeReport& r) {
            const auto* job = std::get_if<CloudJobEvent>(&r);
            const auto* failed = job ? std::get_if<JobFailed>(job) : nullptr;
            return failed && failed->operation == id;
        }));
        const auto failures = reports.jobs<JobFailed>();
        // The uploads are posted one at a time and each is waited for, so the last failure is this
        // case's.
        EXPECT_EQ(failures.back().text, upload_cancelled_message);
        EXPECT_TRUE(failures.back().cancelled);
        EXPECT_EQ(cloud_calls(), before) << "a cancelled upload called the cloud";
    }
}

// A runtime let go of while a download runs carries on by itself: that download and the one
// queued behind it complete and keep their file, though nobody hears of them any more.
TEST_F(CloudRuntimeHostTest, ADroppedRuntimeCompletesTheRunningDownloadAndThoseQueued) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> asked = 0;
    CloudTestServer storage({{"GET /files/lap-1", {TestReply{.respond = [&, released](const auto&) {
                                  ++asked;
                                  // The limit keeps the server from being held for good if the
                                  // test ends before it lets go. Once the promise is set, the
                                  // second download's request passes at once.
                                  released.wait_for(10s);
                                  return TestReply{.status = 200, .body = lap_bytes};
                              }}}}});
    CloudTestServer api(routes(storage, {json_reply(200, lap_detail_json())}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post(download(1, std::make_shared<std::atomic<bool>>(false))));
    ASSERT_TRUE(host->post(download(2, std::make_shared<std::atomic<bool>>(false))));
    // The host must be let go of while a download is truly running, so the test waits until its
    // request has arrived.
    for (int i = 0; i < 1000 && asked == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(asked, 1);
    host.reset();  // while the first download still waits for its bytes
    release.set_value();
    // No report comes from a host that was let go of, so the end of the runtime is all that can be
    // waited for.
    ASSERT_TRUE(wait_for_cloud_runtimes(10s));
    EXPECT_EQ(asked, 2) << "the queued download ran";
    // Both downloads have the same key, so the second leaves its file in the place of the first.
    EXPECT_EQ(files_under(folder_.path() / "downloads"), 1U) << "one copy, no unfinished file";
    EXPECT_TRUE(reports.jobs<CloudDownloadFinished>().empty()) << "a report after the let-go";
}

// At the process's end what a runtime still runs is cancelled: the download stops without
// leaving an unfinished file, the uploads still queued end at once without calling the cloud,
// the file exported for one of them goes, and a file the person picked stays.
TEST_F(CloudRuntimeHostTest, TheProcessEndCancelsWhatARuntimeStillRuns) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> asked = false;
    CloudTestServer storage({{"GET /files/lap-1", {TestReply{.respond = [&, released](const auto&) {
                                  asked = true;
                                  released.wait_for(10s);
                                  return TestReply{.status = 200, .body = lap_bytes};
                              }}}}});
    CloudTestServer api(routes(storage, {json_reply(200, lap_detail_json())}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    ASSERT_TRUE(host->post(download(1, std::make_shared<std::atomic<bool>>(false))));
    for (int i = 0; i < 1000 && !asked; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(asked);
    // Both uploads are queued behind the download that is held at the storage, so neither has
    // begun when the end comes.
    const auto upload = [&](std::uint64_t id, const std::filesystem::path& file, bool temporary) {
        return host->post({.session = 0,
                           .command = StartFilesUpload{
                               .upload_id = id,
                               .upload = {.kind = upload_kind_outing,
                                          .request = FileUploadRequest{.data_file = file,
                                                                       .further_files = {},
                                                                       .video_choice = std::nullopt,
                                                                       .temporary = temporary},
                                          .team = {.id = "org-1", .name = "Team", .logo_url = {}},
                                          .choices = {}},
                               .cancel = std::make_shared<std::atomic<bool>>(false)}});
    };
    const auto exported = file_with("outing", "kelvanor-cloud-upload-x.kln");
    const auto picked = file_with("outing", "picked.kln");
    ASSERT_TRUE(upload(2, exported, true));
    ASSERT_TRUE(upload(3, picked, false));
    host.reset();
    // Two seconds are allowed while the storage holds its reply for up to ten: the download must
    // be broken off and not waited for.
    EXPECT_TRUE(end_cloud_runtimes(2s));
    // Set after the runtimes have ended, so the reply can have no part in how the download
    // stopped.
    release.set_value();
    EXPECT_EQ(files_under(folder_.path() / "downloads"), 0U);
    EXPECT_FALSE(std::filesystem::exists(exported));
    EXPECT_TRUE(std::filesystem::exists(picked));
    // The uploads ended without their import being asked for, which the missing files alone would
    // not show.
    const auto sent = api.requests();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const auto& r) { return r.target == "/v1/outing-imports"; }),
              0);
}

// A cancel that comes once the bytes are in, while the file is put in place, keeps no copy: the
// download ends as cancelled, not as finished.
TEST_F(CloudRuntimeHostTest, ACancelWhileTheDownloadIsPutInPlaceKeepsNoCopy) {
    CloudTestServer storage({{"GET /files/lap-1", {TestReply{.status = 200, .body = lap_bytes}}}});
    CloudTestServer api(routes(storage, {json_reply(200, lap_detail_json())}));
    Reports reports;
    auto host = signed_in_host(api, reports);
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The report of the file's last stage comes after the transfer's last look at the flag.
    reports.on_add([cancel](const CloudRuntimeReport& r) {
        const auto* job = std::get_if<CloudJobEvent>(&r);
        const auto* progress = job ? std::get_if<JobProgress>(job) : nullptr;
        // Both the text and the 980 per mille are compared, which picks out this one step and no
        // other progress with the same text.
        if (progress && progress->text == "Finalizing download" && progress->per_mille == 980)
            cancel->store(true);
    });
    ASSERT_TRUE(host->post(download(1, cancel)));
    // If the cancel were missed, the download would finish; accepting that ending too makes the
    // checks below fail at once rather than after a wait.
    ASSERT_TRUE(reports.wait_for([](const CloudRuntimeReport& r) {
        return is_job<JobFailed>(r) || is_job<CloudDownloadFinished>(r);
    }));
    EXPECT_TRUE(reports.jobs<CloudDownloadFinished>().empty());
    const auto failures = reports.jobs<JobFailed>();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].text, download_cancelled_message);
    EXPECT_TRUE(failures[0].cancelled);
    // All the bytes had arrived, so this shows that the complete file was removed and not just
    // left unnamed.
    EXPECT_EQ(files_under(folder_.path() / "downloads"), 0U);
}

// A download that fails tells the error in its own words (the HTTP client's for a refused file,
// the system's for a folder that cannot be made) after one error record that names the error's
// type, and none of its text.
TEST_F(CloudRuntimeHostTest, AFailedDownloadTellsTheErrorsOwnWordsAndLogsOnlyItsType) {
    // One failure comes from the HTTP client and one from the file system, so both the wording and
    // the logged type have to follow the error.
    const struct {
        const char* name;
        TestReply storage_reply;
        bool folder_blocked;
        const char* logged_type;
    } cases[] = {
        {"refused by the storage", TestReply{.status = 403, .body = "no"}, false,
         transfer_error_type_name},
        {"no folder for the copy", TestReply{.status = 200, .body = lap_bytes}, true,
         io_error_type_name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudTestServer storage({{"GET /files/lap-1", {c.storage_reply}}});
        CloudTestServer api(routes(storage, {json_reply(200, lap_detail_json())}));
        const auto downloads = folder_.path() / "downloads";
        // Both rounds share the fixture's folder, so what the first one made is removed before the
        // second.
        std::filesystem::remove_all(downloads);
        if (c.folder_blocked) {
            // A file where the environment's folder would be.
            std::filesystem::create_directories(downloads);
            // The environment "custom:1.2" has its folder under the name "custom_1.2". A file of
            // that name makes the system refuse a folder inside it with ENOTDIR, error 20 on
            // Linux.
            std::ofstream(downloads / "custom_1.2") << "x";
        }
        Reports reports;
        auto host = signed_in_host(api, reports);
        ASSERT_TRUE(wait_for_cloud_runtimes(10s));  // nothing of an earlier test logs any more
        auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        telemetry::set_module_log_sinks({log});
        ASSERT_TRUE(host->post(download(1, std::make_shared<std::atomic<bool>>(false))));
        ASSERT_TRUE(reports.wait_for(is_job<JobFailed>));
        // The sinks are taken out after the runtime has ended, so a record written behind the
        // report is still caught.
        host.reset();
        ASSERT_TRUE(wait_for_cloud_runtimes(10s));
        telemetry::set_module_log_sinks({});
        const std::string url = storage.url("files/lap-1");
        const std::string expected =
            c.folder_blocked
                ? std::error_code(ENOTDIR, std::generic_category()).message() + " (os error 20)"
                : "transfer request failed: HTTP status client error (403 Forbidden) for url (" +
                      url + ")";
        EXPECT_EQ(reports.jobs<JobFailed>().at(0).text, expected);
        std::vector<std::string> failures;
        // Each record is searched for the address and for the folder, not just the one about the
        // failure: the person is shown these details, but the log must hold neither.
        for (const auto& record : log->last_raw()) {
            const std::string text(record.payload.data(), record.payload.size());
            EXPECT_EQ(text.find(url), std::string::npos) << text;
            EXPECT_EQ(text.find(downloads.string()), std::string::npos) << text;
            if (text.starts_with("Orsolt Cloud request failed")) {
                EXPECT_EQ(record.logger_name, cloud_runtime_log_target);
                EXPECT_EQ(record.level, spdlog::level::err);
                failures.push_back(text);
            }
        }
        // Comparing the whole list also proves that the failure was logged once and with nothing
        // behind the type.
        EXPECT_EQ(failures, std::vector<std::string>{"Orsolt Cloud request failed (" +
                                                     std::string(c.logged_type) + ")"});
    }
}

}  // namespace
}  // namespace kelvanor::desk
