/*
 * Runs whole outing uploads against two scripted servers, one answering as the cloud's API and one
 * as the storage that takes the file's bytes. An upload creates an import, opens an upload
 * session, fetches a ticket that points at the storage, sends the part, completes the session,
 * waits for the check of the file, then completes the import and polls it until it names the new
 * outing. The tests script the replies, let sinks collect the progress, and compare the result,
 * the reports and the requests the servers received. The storage server has to exist before the
 * API's routes are built, because the ticket carries its address. The last tests check the
 * progress arithmetic and the closing message without a server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>

#include "kelvanor-desk/orsolt_cloud/cloud_outing_upload.hpp"
#include "orsolt_cloud/upload_server.hpp"

namespace kelvanor::desk {
namespace {

using testing::CloudTestServer;
using testing::completion_json;
using testing::etag_reply;
using testing::job_json;
using testing::json_reply;
using testing::part_ticket_json;
using testing::session_json;
using testing::TestReply;

// Retries and polls pause for one millisecond so that the tests do not wait at a real pace, while
// the limit of ten seconds leaves slow machines ample room before a wait is given up.
constexpr ImportUploadPace quick{.parts = {.retry_pause = std::chrono::milliseconds(1)},
                                 .waits = {.job_interval = std::chrono::milliseconds(1),
                                           .import_interval = std::chrono::milliseconds(1),
                                           .limit = std::chrono::milliseconds(10'000)}};

// Both arguments are pasted into the JSON as they are. The ids must therefore bring their own
// quotes: "outing-9" with its quotes gives a list of one id, and the empty default gives an empty
// list.
std::string import_json(const std::string& state, const std::string& created = "") {
    return R"({"id":"imp-1","kind":"outing","state":")" + state +
           R"(","files":[],"createdResourceIds":[)" + created +
           R"(],"createdAt":"","updatedAt":"","expiresAt":""})";
}

// The cloud of one outing upload; `verification` is the state of the file's check.
std::map<std::string, std::vector<TestReply>> upload_routes(const CloudTestServer& storage,
                                                            std::string verification) {
    // Each key is a method and a target, and its replies are served in order. The import is first
    // "processing" and then "completed" with its outing id, so an upload succeeds only if it polls
    // again. Only part 1 has a ticket route, so a test file must fit into one part. The job
    // carries an error text only when the check is to fail.
    return {
        {"POST /v1/outing-imports", {json_reply(201, import_json("created"))}},
        {"POST /v1/upload-sessions", {json_reply(201, session_json(1 << 20, 1))}},
        {"POST /v1/upload-sessions/us-1/parts/1/ticket",
         {json_reply(200, part_ticket_json(storage.url("p1")))}},
        {"POST /v1/upload-sessions/us-1/complete", {json_reply(200, completion_json("running"))}},
        {"GET /v1/jobs/j-v",
         {json_reply(200, job_json("j-v", verification,
                                   verification == "failed" ? "The file is not telemetry." : ""))}},
        {"POST /v1/imports/imp-1/complete",
         {json_reply(200, R"({"import":)" + import_json("processing") + R"(,"job":)" +
                              job_json("j-i", "succeeded") + "}")}},
        {"GET /v1/imports/imp-1",
         {json_reply(200, import_json("processing")),
          json_reply(200, import_json("completed", R"("outing-9")"))}}};
}

// The sinks capture this object by its address, so a Seen must stay in place and outlive the
// upload that reports to it. The tests declare it as a local before the call and read it
// afterwards.
struct Seen {
    std::vector<std::string> statuses;
    std::vector<CloudJobProgress> jobs;
    std::vector<ByteProgress> bytes;
    CloudImportSinks sinks() {
        return {.transfer = {.bytes = [this](ByteProgress p) { bytes.push_back(p); },
                             .jobs = [this](CloudJobProgress p) { jobs.push_back(p); }},
                .status = [this](std::string s) { statuses.push_back(s); }};
    }
};

using CloudOutingUpload = testing::UploadTest;

TEST_F(CloudOutingUpload, AnOutingFileBecomesACloudOutingOfTheTeam) {
    // The storage is made first because upload_routes puts its address into the ticket reply.
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    CloudTestServer api(upload_routes(storage, "succeeded"));
    auto session = signed_in(api);
    Seen seen;
    const OutingUpload upload{.data_file = file_with("telemetry bytes", "Run 5.kln"),
                              .team_id = "org-1",
                              .event_id = std::nullopt,
                              .session_id = std::nullopt,
                              .car_id = std::nullopt,
                              .display_name = std::nullopt};
    // The call returns once the upload has ended, with either the outing or an error text, so the
    // collected reports are complete when the checks read them.
    auto done =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done->outing_id, "outing-9");
    EXPECT_EQ(done->message, "Uploaded outing to Orsolt Cloud.");
    EXPECT_EQ(seen.statuses, std::vector<std::string>{creating_outing_import_text});
    // The size is asserted before the first two reports are indexed, since a shorter list would be
    // read past its end.
    ASSERT_GE(seen.jobs.size(), 2u);
    // Once the cloud has made the import, it is prepared at 15 % before the file goes up.
    EXPECT_EQ(seen.jobs[0].text, "Preparing cloud import");
    EXPECT_EQ(seen.jobs[0].per_mille, 150U);
    EXPECT_EQ(seen.jobs[1].text, "Verifying Run 5.kln");
    EXPECT_EQ(seen.jobs.back().text, finalizing_resource_text);
    // The last report stops at 995 per mille, short of 1000; that the upload has finished is told
    // by the returned result and not by a report.
    EXPECT_EQ(seen.jobs.back().per_mille, 995U);
    // Byte progress may repeat a value but must not fall back. Starting at 1 makes the loop pass
    // over an empty or one-element list.
    for (std::size_t i = 1; i < seen.bytes.size(); ++i)
        EXPECT_LE(seen.bytes[i - 1].per_mille, seen.bytes[i].per_mille) << i;
    // The import has to be the very first request the API receives, and the team's id travels in
    // it as organizationId.
    const auto created = api.requests().front();
    EXPECT_EQ(created.target, "/v1/outing-imports");
    EXPECT_NE(created.body.find(R"("organizationId":"org-1")"), std::string::npos) << created.body;
    EXPECT_NE(created.body.find(R"("fileName":"Run 5.kln")"), std::string::npos);
}

// A VBO outing's MP4 videos go into its import in their order and are uploaded after the
// outing's file, each under an identifier of its own; a video with another data file is refused
// before the import is made.
TEST_F(CloudOutingUpload, AVboOutingTakesItsVideosIntoTheImportEachUnderItsOwnIdentifier) {
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    CloudTestServer api(upload_routes(storage, "succeeded"));
    auto session = signed_in(api);
    Seen seen;
    // The second video's extension is in capitals to show that the case of ".MP4" does not matter.
    // The upload is not const because its data file is swapped further down.
    OutingUpload upload{
        .data_file = file_with("telemetry bytes", "run.vbo"),
        .team_id = "org-1",
        .event_id = std::nullopt,
        .session_id = std::nullopt,
        .car_id = std::nullopt,
        .display_name = std::nullopt,
        .track_file = std::nullopt,
        .videos = {file_with("video bytes", "cam.mp4"), file_with("more video", "rear.MP4")}};
    auto done =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_TRUE(done.has_value()) << done.error();
    const auto requests = api.requests();
    ASSERT_EQ(requests.front().target, "/v1/outing-imports");
    const std::string& body = requests.front().body;
    EXPECT_NE(body.find(R"("videos":[{)"), std::string::npos) << body;
    // The order of the videos is read from where their names stand in the body: cam.mp4, listed
    // first, must come before rear.MP4.
    EXPECT_LT(body.find(R"("fileName":"cam.mp4")"), body.find(R"("fileName":"rear.MP4")")) << body;
    // One session is opened per file, so the telemetry file and two videos make three. The route
    // lists a single session reply, so the test relies on that reply being served again.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& r) { return r.target == "/v1/upload-sessions"; }),
              3);
    // Every file's upload is completed under an identifier of its own: a fresh version-4 UUID.
    std::set<std::string> completions;
    // All three sessions are answered with the same id, so their completions go to one target and
    // only the idempotency key tells them apart.
    for (const auto& request : requests) {
        if (request.target != "/v1/upload-sessions/us-1/complete")
            continue;
        const std::string& key = request.headers.at("idempotency-key");
        // The pattern fixes the version digit to 4 and the first digit of the next group to 8, 9,
        // a or b, which is the form of a random UUID.
        EXPECT_TRUE(std::regex_match(
            key, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << key;
        completions.insert(key);
    }
    // A set keeps equal keys once, so a size of three means that no two files shared a key.
    EXPECT_EQ(completions.size(), 3u) << "the outing's file, then one per video";

    // Only the data file changes, the videos stay, so the refusal must come from the pairing of
    // videos with a .kln file.
    upload.data_file = file_with("telemetry bytes", "run.kln");
    // The API has already served the first upload, so the refused one is shown to send nothing by
    // an unchanged count and not by an empty list.
    const auto before = api.requests().size();
    auto refused =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), videos_need_vbo_message);
    EXPECT_EQ(api.requests().size(), before);
}

// Each case breaks one step of an otherwise working upload. The error must be that step's own
// text, and whether the storage was reached shows how far the upload got before it stopped.
TEST_F(CloudOutingUpload, AFailedStepEndsTheUploadWithItsOwnText) {
    struct Case {
        const char* name;
        std::string verification;
        bool refuse_creation;
        bool grow_file;
        std::string text;
        bool storage_reached;
    };
    // The cases run from the earliest failure to the latest. A refused import and a changed file
    // stop before any byte reaches the storage, while a failed check can only follow a finished
    // transfer, so it alone expects the storage to have been asked.
    const Case cases[] = {
        {"the cloud refuses the import", "succeeded", true, false,
         "Outing imports are closed for this team.", false},
        {"the file grew after it was described", "succeeded", false, true,
         "The local source file Run 5.kln changed after the upload was started.", false},
        {"the cloud's check fails", "failed", false, false,
         "Asset verification failed: The file is not telemetry.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Servers, session and file are made anew for each case, so the requests of an earlier
        // case cannot count towards storage_reached.
        CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
        auto routes = upload_routes(storage, c.verification);
        if (c.refuse_creation) {
            // The refusal replaces the whole reply list of the route. Its "detail" member is the
            // text the user gets to see, not the title or the status.
            routes["POST /v1/outing-imports"] = {orsolt::api::testing::problem_reply(
                403, R"({"type":"about:blank","title":"Forbidden","status":403,"code":"closed",)"
                     R"("detail":"Outing imports are closed for this team.","requestId":"r"})")};
        }
        CloudTestServer api(routes);
        auto session = signed_in(api);
        const auto path = file_with("telemetry bytes", "Run 5.kln");
        Seen seen;
        CloudImportSinks sinks = seen.sinks();
        if (c.grow_file) {
            // The status sink is used as a hook into the middle of the upload: it is called after
            // the file was described and before its bytes are sent. The temporary stream closes at
            // the end of the statement, so the four added bytes are in the file when the upload
            // goes on and finds it changed.
            sinks.status = [&](std::string) { std::ofstream(path, std::ios::app) << "more"; };
        }
        const OutingUpload upload{.data_file = path,
                                  .team_id = "org-1",
                                  .event_id = std::nullopt,
                                  .session_id = std::nullopt,
                                  .car_id = std::nullopt,
                                  .display_name = std::nullopt};
        auto done = run_outing_upload(*session, *transfer_client(), upload, nullptr, sinks, quick);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), c.text);
        EXPECT_EQ(!storage.requests().empty(), c.storage_reached);
    }
}

TEST_F(CloudOutingUpload, ASessionOrCarWithoutAnEventIsRefusedBeforeTheImport) {
    // The API has no routes at all, since a refusal on this path must come before the first
    // request.
    CloudTestServer api({});
    auto session = signed_in(api);
    // The car is set while the event is missing, and that alone must bring the refusal.
    const OutingUpload upload{.data_file = file_with("x"),
                              .team_id = "org-1",
                              .event_id = std::nullopt,
                              .session_id = std::nullopt,
                              .car_id = std::string("car-1"),
                              .display_name = std::nullopt};
    Seen seen;
    auto done =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), outing_needs_event_message);
    EXPECT_TRUE(api.requests().empty());
}

// A file that is no telemetry is refused by its extension before it is read or the cloud is
// asked; a chosen name also names the uploaded file.
TEST_F(CloudOutingUpload, OnlyATelemetryFileBecomesAnOutingUnderItsChosenName) {
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    CloudTestServer api(upload_routes(storage, "succeeded"));
    auto session = signed_in(api);
    Seen seen;
    // The chosen name is already set in the refused attempt, which shows that it does not rescue a
    // file with the wrong extension.
    OutingUpload upload{.data_file = file_with("notes", "notes.txt"),
                        .team_id = "org-1",
                        .event_id = std::nullopt,
                        .session_id = std::nullopt,
                        .car_id = std::nullopt,
                        .display_name = std::string("Race 2")};
    auto refused =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ".txt is not accepted for this import.");
    // No request and no byte report together show that the extension was judged before the file
    // was read.
    EXPECT_TRUE(api.requests().empty());
    EXPECT_TRUE(seen.bytes.empty());

    // The same upload is tried again with only the data file replaced, so the extension is what
    // decides between refusal and success.
    upload.data_file = file_with("telemetry bytes", "run.kln");
    auto done =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done->message, "Uploaded outing Race 2 to Orsolt Cloud.");
    const std::string body = api.requests().front().body;
    // The uploaded name joins the chosen name and the data file's own extension: "Race 2" and
    // run.kln give "Race 2.kln".
    EXPECT_NE(body.find(R"("fileName":"Race 2.kln")"), std::string::npos) << body;
}

// An upload whose sign-in has ended reads none of its files and asks the cloud for nothing.
TEST_F(CloudOutingUpload, AnUploadOfAnEndedSignInStopsBeforeReadingItsFile) {
    CloudTestServer api({});
    auto session = signed_in(api);
    // The session is signed in first and ended afterwards, so the upload meets a session that was
    // once valid.
    session->invalidate();
    Seen seen;
    const OutingUpload upload{.data_file = file_with("telemetry bytes", "run.kln"),
                              .team_id = "org-1",
                              .event_id = std::nullopt,
                              .session_id = std::nullopt,
                              .car_id = std::nullopt,
                              .display_name = std::nullopt};
    // The count is taken after the sign-in has been ended, so requests made up to that point are
    // not charged to the upload.
    const std::size_t before = api.requests().size();
    auto done =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), session_expired_message);
    EXPECT_TRUE(seen.bytes.empty()) << "the file was not read";
    EXPECT_EQ(api.requests().size(), before);
}

TEST_F(CloudOutingUpload, ALocalTrackFileIsAttachedToTheNewOutingAsItsTrackDefinition) {
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    auto routes = upload_routes(storage, "succeeded");
    // The track file goes up as a second import with an id of its own, so its creation, completion
    // and polling need routes beside those of the outing. The session, ticket and check routes are
    // shared by both files.
    routes["POST /v1/track-definition-imports"] = {json_reply(
        201, R"({"id":"imp-2","kind":"trackDefinition","state":"created","files":[],)"
             R"("createdResourceIds":[],"createdAt":"","updatedAt":"","expiresAt":""})")};
    routes["POST /v1/imports/imp-2/complete"] = {
        json_reply(200, R"({"import":)" + import_json("processing") + R"(,"job":)" +
                            job_json("j-t", "succeeded") + "}")};
    routes["GET /v1/imports/imp-2"] = {
        json_reply(200, R"({"id":"imp-2","kind":"trackDefinition","state":"completed",)"
                        R"("files":[],"createdResourceIds":["td-3"],"createdAt":"",)"
                        R"("updatedAt":"","expiresAt":""})")};
    CloudTestServer api(routes);
    auto session = signed_in(api);
    Seen seen;
    const OutingUpload upload{
        .data_file = file_with("telemetry bytes", "Run 5.kln"),
        .team_id = "org-1",
        .event_id = std::nullopt,
        .session_id = std::nullopt,
        .car_id = std::nullopt,
        .display_name = std::nullopt,
        .track_file = OutingTrackFile{.path = file_with("track", "x.ktrck"), .name = "Spa"}};
    // The local file is called x.ktrck and the track "Spa", so the checks below can tell which of
    // the two names was sent.
    auto done =
        run_outing_upload(*session, *transfer_client(), upload, nullptr, seen.sinks(), quick);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done->outing_id, "outing-9");

    const auto requests = api.requests();
    const auto attach = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.target == "/v1/track-definition-imports";
    });
    ASSERT_NE(attach, requests.end());
    // The body must name outing-9, an id known only once the first import has completed, so the
    // attachment cannot be created earlier. The given name replaces the one inside the file and
    // also names the upload, as "Spa.ktrck".
    for (const char* member :
         {R"("outingId":"outing-9")", R"("useEmbeddedName":false)", R"("definitionName":"Spa")",
          R"("name":"Spa")", R"("fileName":"Spa.ktrck")"})
        EXPECT_NE(attach->body.find(member), std::string::npos) << member << " in " << attach->body;

    // The outing is known at 970; the attachment runs from there to 995.
    std::vector<std::uint16_t> attaching;
    // Only the reports with the attachment's own text are gathered; the steps of the outing before
    // it and the closing one are left out.
    for (const auto& job : seen.jobs)
        if (job.text == attaching_track_text)
            attaching.push_back(job.per_mille);
    EXPECT_EQ(attaching, (std::vector<std::uint16_t>{970, 972}));
    // The second import brings progress of its own, which has to be fitted into what is left of
    // the bar. Without that, the bar would jump back when the attachment starts.
    for (std::size_t i = 1; i < seen.jobs.size(); ++i)
        EXPECT_LE(seen.jobs[i - 1].per_mille, seen.jobs[i].per_mille) << seen.jobs[i].text;
    EXPECT_EQ(seen.jobs.back().per_mille, 995U);
}

// A file's slice runs from start + (end - start) * k / n to the same expression for k + 1, rounded
// down. For 150 to 700 and three files the inner bounds are 150 + 183 = 333 and 150 + 366 = 516.
// Neighbouring slices share a bound, so the bar has no gap between files. An index past the end
// takes the last slice, no files count as one, and an end above 1000 is cut to 1000.
TEST(ImportFileSlice, FilesShareTheUploadRangeEvenly) {
    using Slice = std::pair<std::uint16_t, std::uint16_t>;
    struct Case {
        std::uint16_t start, end;
        std::size_t k, n;
        Slice slice;
    };
    const Case cases[] = {{150, 700, 0, 3, {150, 333}},
                          {150, 700, 1, 3, {333, 516}},
                          {150, 700, 2, 3, {516, 700}},
                          {150, 700, 9, 3, {516, 700}},  // past the last file: the last slice
                          {900, 2000, 0, 0, {900, 1000}}};
    for (const Case& c : cases)
        EXPECT_EQ(import_file_slice(c.start, c.end, c.k, c.n), c.slice) << c.k << " of " << c.n;
}

// A job's milestones follow from where its bar starts: 0 for files uploaded as they are, 200 for
// a file the program exported first; a start past the end is the end.
TEST(ImportMilestones, FollowFromWhereTheJobsProgressStarts) {
    // The steps of base 0 are squeezed into what is left above the base. For base 200, 800 per
    // mille remain: 100 becomes 200 + 80 = 280, 150 becomes 320, 700 becomes 760 and 950 becomes
    // 960. At 1000 nothing remains and all five steps coincide, and 1200 is first cut to 1000.
    const struct {
        std::uint16_t base;
        std::array<std::uint16_t, 5> steps;
    } cases[] = {{0, {0, 100, 150, 700, 950}},
                 {200, {200, 280, 320, 760, 960}},
                 {1000, {1000, 1000, 1000, 1000, 1000}},
                 {1200, {1000, 1000, 1000, 1000, 1000}}};
    for (const auto& c : cases) {
        const ImportMilestones m = import_milestones(c.base);
        EXPECT_EQ((std::array<std::uint16_t, 5>{m.start, m.described, m.files_start, m.files_end,
                                                m.processed}),
                  c.steps)
            << c.base;
    }
}

// Spaces around the name are dropped before it is judged, while the one inside "Race 1" stays. A
// name made only of spaces counts as no name, so the message does not end up with a hole in it.
TEST(OutingUploadedMessage, NamesTheOutingWhenItHasAName) {
    EXPECT_EQ(outing_uploaded_message(std::string("  Race 1 ")),
              "Uploaded outing Race 1 to Orsolt Cloud.");
    // The no-break and ideographic spaces take several bytes in UTF-8, so trimming has to know
    // them as whole characters; testing single bytes for ASCII spaces would leave them in the
    // message.
    EXPECT_EQ(outing_uploaded_message(std::string("\u00a0Race 1\u3000")),
              "Uploaded outing Race 1 to Orsolt Cloud.");
    EXPECT_EQ(outing_uploaded_message(std::string("   ")), "Uploaded outing to Orsolt Cloud.");
    EXPECT_EQ(outing_uploaded_message(std::string("\u2009\u00a0")),
              "Uploaded outing to Orsolt Cloud.");
    EXPECT_EQ(outing_uploaded_message(std::nullopt), "Uploaded outing to Orsolt Cloud.");
}

}  // namespace
}  // namespace kelvanor::desk
