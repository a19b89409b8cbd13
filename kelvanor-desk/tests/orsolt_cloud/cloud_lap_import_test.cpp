/*
 * Drives lap import against local HTTP servers, from uploading a telemetry file to turning the
 * picked laps into cloud laps. Scripted JSON replies stand in for the service: one server plays
 * the API, a second takes the file bytes, and the tests then read back the recorded requests. The
 * two halves of the flow share a PendingLapImports map: run_lap_import leaves an entry there once
 * laps are on offer, and import_selected_laps or discard_lap_import takes it out. Tests of the
 * second half therefore seed the map by hand instead of uploading first. Refusals are checked by
 * their exact message and, where the input alone decides, by the absence of requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "kelvanor-desk/orsolt_cloud/cloud_lap_import.hpp"
#include "orsolt_cloud/upload_server.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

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

// Polls and retries pause 1 ms so that the tests run fast. The limit of 10,000 ms is a ceiling on
// waiting, not a delay, so it leaves room for a slow machine without slowing a passing run.
constexpr ImportUploadPace quick{.parts = {.retry_pause = std::chrono::milliseconds(1)},
                                 .waits = {.job_interval = std::chrono::milliseconds(1),
                                           .import_interval = std::chrono::milliseconds(1),
                                           .limit = std::chrono::milliseconds(10'000)}};
constexpr LapReadinessPace quick_readiness{.interval = std::chrono::milliseconds(1),
                                           .limit = std::chrono::milliseconds(10'000)};

// Builds the import resource as the service would return it. The error member appears only when a
// detail is given, which lets a test tell a failure with a reason from one without. The detail is
// spliced in unescaped, so it must not contain quotes or backslashes. The id is fixed at li-1
// because the routes and the seeded pending imports use the same one.
std::string import_json(const std::string& state, const std::string& error_detail = "") {
    std::string error;
    if (!error_detail.empty()) {
        error = R"(,"error":{"type":"about:blank","title":"Failed","status":422,"code":"x",)"
                R"("detail":")" +
                error_detail + R"(","requestId":"r"})";
    }
    return R"({"id":"li-1","kind":"lap","state":")" + state +
           R"(","files":[],"createdResourceIds":[],"createdAt":"","updatedAt":"",)"
           R"("expiresAt":"")" +
           error + "}";
}

// Lap 4 comes before lap 1 on purpose: a test expects index 4 first, so the candidates have to
// keep the service's order rather than be sorted by index.
const std::string candidates_json =
    R"({"items":[{"lapIndex":4,"lapTimeMs":98765,"recordedAt":"","sectors":[]},)"
    R"({"lapIndex":1,"lapTimeMs":99001,"recordedAt":"","sectors":[]}]})";

// The cloud of one lap upload whose import reads `states` in turn after its completion.
std::map<std::string, std::vector<TestReply>> upload_routes(const CloudTestServer& storage,
                                                            std::vector<TestReply> states) {
    // The part ticket carries the storage server's URL, so that server has to be constructed
    // before this table is built. The table is also used for uploads of three and four files,
    // which all go through the same session us-1; what tells them apart is the body and headers of
    // the requests, not the path.
    return {
        {"POST /v1/lap-imports", {json_reply(201, import_json("created"))}},
        {"POST /v1/upload-sessions", {json_reply(201, session_json(1 << 20, 1))}},
        {"POST /v1/upload-sessions/us-1/parts/1/ticket",
         {json_reply(200, part_ticket_json(storage.url("p1")))}},
        {"POST /v1/upload-sessions/us-1/complete", {json_reply(200, completion_json("succeeded"))}},
        {"POST /v1/imports/li-1/complete",
         {json_reply(200, R"({"import":)" + import_json("processing") + R"(,"job":)" +
                              job_json("j-i", "succeeded") + "}")}},
        {"GET /v1/imports/li-1", std::move(states)},
        {"GET /v1/lap-imports/li-1/candidates", {json_reply(200, candidates_json)}}};
}

// The result is inserted as raw JSON and need not be an object, so a test can also pass a bare
// string or leave out lapIds.
std::string materialized_json(const std::string& result) {
    return R"({"job":{"id":"j-m","kind":"materialize","state":"succeeded","progressPermille":1000,)"
           R"("result":)" +
           result + R"(,"createdAt":"","updatedAt":""}})";
}

class LapImportTest : public testing::UploadTest {
  protected:
    // The defaults describe an upload that is accepted: an existing file and a known track.
    // Passing nullopt removes the track and, as no track file is set either, gives the case that
    // is refused.
    LapImportUpload upload(std::optional<std::string> track = std::string("td-1")) {
        return {.data_file = file_with("telemetry", "run.ibt"),
                .team_id = "org-1",
                .track_definition_id = std::move(track),
                .display_name = std::nullopt};
    }
    // Only job progress is captured. The byte and status callbacks stay empty, so the import has
    // to run without them. The lambda holds this, so the sinks must not outlive the fixture.
    CloudImportSinks sinks() {
        return {
            .transfer = {.bytes = {}, .jobs = [this](CloudJobProgress p) { jobs.push_back(p); }},
            .status = {}};
    }
    // Progress reports in the order they arrived, so the last element is what the user would have
    // seen last.
    std::vector<CloudJobProgress> jobs;
};

TEST_F(LapImportTest, AnUploadedFileOffersItsDetectedLapsAndWaitsForThePick) {
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    // The first read finds the import still processing, so the laps can only be offered if the
    // import is read again.
    CloudTestServer api(
        upload_routes(storage, {json_reply(200, import_json("processing")),
                                json_reply(200, import_json("awaitingSelection"))}));
    auto session = signed_in(api);
    PendingLapImports pending;
    auto detected = run_lap_import(*session, *transfer_client(), upload(), pending, nullptr,
                                   sinks(), quick, quick_readiness);
    ASSERT_TRUE(detected.has_value()) << detected.error();
    EXPECT_EQ(detected->import_id, "li-1");
    ASSERT_EQ(detected->candidates.size(), 2U);
    EXPECT_EQ(detected->candidates[0].lap_index, 4U);
    // The entry has to survive a successful run, since import_selected_laps looks the import up by
    // this id when the choice is made.
    EXPECT_TRUE(pending.contains("li-1"));
    const auto created = api.requests().front();
    EXPECT_EQ(created.target, "/v1/lap-imports");
    // The members are searched for as text, which leaves their order in the body free but relies
    // on JSON written without spaces.
    for (const char* member : {R"("kind":"existing")", R"("trackDefinitionId":"td-1")",
                               R"("organizationId":"org-1")", R"("fileName":"run.ibt")"})
        EXPECT_NE(created.body.find(member), std::string::npos) << member << " in " << created.body;
    // Guards the calls to back() below, which are undefined on an empty vector.
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back().text, preparing_detected_laps_text);
    // 970 per mille is 97 percent, the same progress the panel's card shows while the selected
    // laps are imported.
    EXPECT_EQ(jobs.back().per_mille, 970U);
}

// A VBO lap file goes with its MP4 video, and a local track file becomes the laps' new track
// definition: the import names both, and the three files are uploaded into it.
TEST_F(LapImportTest, AVboLapWithItsVideoAndALocalTrackUploadsAllThreeFiles) {
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    CloudTestServer api(
        upload_routes(storage, {json_reply(200, import_json("awaitingSelection"))}));
    auto session = signed_in(api);
    PendingLapImports pending;
    // The track definition stays unset because the local track file supplies a new one under the
    // name Spa. The upper-case extension of cam.MP4 also checks that case does not matter when the
    // video is accepted.
    LapImportUpload laps{
        .data_file = file_with("telemetry", "run.vbo"),
        .team_id = "org-1",
        .track_definition_id = std::nullopt,
        .display_name = std::nullopt,
        .videos = {file_with("video", "cam.MP4")},
        .track_file = OutingTrackFile{.path = file_with("track", "x.ktrck"), .name = "Spa"}};
    auto detected = run_lap_import(*session, *transfer_client(), laps, pending, nullptr, sinks(),
                                   quick, quick_readiness);
    ASSERT_TRUE(detected.has_value()) << detected.error();
    const auto requests = api.requests();
    const auto created = requests.front();
    ASSERT_EQ(created.target, "/v1/lap-imports");
    for (const char* member :
         {R"("kind":"upload")", R"("definitionName":"Spa")", R"("useEmbeddedName":false)",
          R"("fileName":"run.vbo")", R"("videos":[{)", R"("fileName":"cam.MP4")"})
        EXPECT_NE(created.body.find(member), std::string::npos) << member << " in " << created.body;
    // A session is opened once per file, so counting the session requests counts the files
    // uploaded: 1 data file + 1 video + 1 track file = 3.
    const auto sessions = std::count_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.target == "/v1/upload-sessions";
    });
    EXPECT_EQ(sessions, 3) << "the laps' file, the video and the track file";
}

// Each file is uploaded under the identifier the import gave it: the laps' file, the videos in
// their order, then the track file; and each upload is completed under a key of its own.
TEST_F(LapImportTest, EveryFileGoesUpUnderTheIdentifierTheImportNamedItWith) {
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    CloudTestServer api(
        upload_routes(storage, {json_reply(200, import_json("awaitingSelection"))}));
    auto session = signed_in(api);
    PendingLapImports pending;
    // Two videos are needed here, as a single one could not show whether their order is kept.
    LapImportUpload laps{
        .data_file = file_with("telemetry", "run.vbo"),
        .team_id = "org-1",
        .track_definition_id = std::nullopt,
        .display_name = std::nullopt,
        .videos = {file_with("front video", "front.mp4"), file_with("rear video", "rear.mp4")},
        .track_file = OutingTrackFile{.path = file_with("track", "x.ktrck"), .name = "Spa"}};
    auto detected = run_lap_import(*session, *transfer_client(), laps, pending, nullptr, sinks(),
                                   quick, quick_readiness);
    ASSERT_TRUE(detected.has_value()) << detected.error();
    const auto requests = api.requests();
    ASSERT_EQ(requests.front().target, "/v1/lap-imports");
    const auto created = nlohmann::json::parse(requests.front().body);
    std::vector<std::string> named{created["telemetry"]["clientFileId"]};
    for (const auto& video : created["videos"])
        named.push_back(video["clientFileId"]);
    // The track file's identifier is added last, because the list is later compared element by
    // element with the order of the uploads.
    named.push_back(created["trackDefinition"]["file"]["clientFileId"]);
    ASSERT_EQ(created["videos"][0]["fileName"], "front.mp4");
    ASSERT_EQ(created["videos"][1]["fileName"], "rear.mp4");

    std::vector<std::string> uploaded;
    std::set<std::string> completion_keys;
    // Identifiers go into a vector to keep order and repeats, keys into a set so that a key used
    // twice would count once.
    for (const auto& request : requests) {
        if (request.target == "/v1/upload-sessions")
            uploaded.push_back(nlohmann::json::parse(request.body)["clientFileId"]);
        if (request.target == "/v1/upload-sessions/us-1/complete")
            completion_keys.insert(request.headers.at("idempotency-key"));
    }
    // Equality of the vectors checks identifiers and order together. It would still hold if the
    // files shared one identifier, hence the separate count of distinct ones: 1 data file + 2
    // videos + 1 track file = 4.
    EXPECT_EQ(uploaded, named);
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()).size(), 4U);
    EXPECT_EQ(completion_keys.size(), 4U) << "one completion key per file";
    // The pattern is that of a random (version 4) UUID in lower case: the third group starts with
    // 4 and the fourth with 8, 9, a or b.
    for (const std::string& key : completion_keys)
        EXPECT_TRUE(std::regex_match(
            key, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << key;
}

// Videos are refused before the import is made: with a data file that is not VBO, and when one
// of them is not an MP4.
TEST_F(LapImportTest, AVideoGoesOnlyWithAVboFileAndOnlyAsAnMp4) {
    struct Case {
        const char* data;
        const char* video;
        const char* text;
    };
    // The third case mixes two points: run.VBO passes as a VBO file despite its case, so the
    // refusal comes from the video, and cam.mp4v shows that an extension merely starting with mp4
    // is not enough.
    const Case cases[] = {
        {"run.ibt", "cam.mp4", videos_need_vbo_message},
        {"run.vbo", "cam.mov", video_needs_mp4_message},
        {"run.VBO", "cam.mp4v", video_needs_mp4_message},
    };
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    CloudTestServer api(
        upload_routes(storage, {json_reply(200, import_json("awaitingSelection"))}));
    auto session = signed_in(api);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        PendingLapImports pending;
        LapImportUpload laps = upload();
        laps.data_file = file_with("telemetry", c.data);
        laps.videos = {file_with("video", c.video)};
        auto detected = run_lap_import(*session, *transfer_client(), laps, pending, nullptr,
                                       sinks(), quick, quick_readiness);
        ASSERT_FALSE(detected.has_value());
        EXPECT_EQ(detected.error(), c.text);
    }
    // One server is shared by the three cases, so this single check after the loop covers them
    // together.
    EXPECT_TRUE(api.requests().empty()) << "no import was made";
}

TEST_F(LapImportTest, AnImportThatWillNeverOfferLapsEndsWithWhy) {
    struct Case {
        const char* name;
        TestReply state;
        std::string text;
    };
    // The states are final ones in which no laps can be picked any more. A detail from the service
    // is passed on word for word; without one the message is made from the state's name.
    const Case cases[] = {
        {"failed with the cloud's detail", json_reply(200, import_json("failed", "No laps found.")),
         "No laps found."},
        {"failed without a detail", json_reply(200, import_json("failed")),
         "The lap import is failed."},
        {"cancelled", json_reply(200, import_json("cancelled")), "The lap import is cancelled."},
        {"completed without a choice", json_reply(200, import_json("complete")),
         "The lap import completed before its candidates could be selected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
        CloudTestServer api(upload_routes(storage, {c.state}));
        auto session = signed_in(api);
        PendingLapImports pending;
        // Keeps the last 16 records in memory, so the log can be examined after the run.
        auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        telemetry::set_module_log_sinks({log});
        auto detected = run_lap_import(*session, *transfer_client(), upload(), pending, nullptr,
                                       sinks(), quick, quick_readiness);
        // The sinks are reset before the first assertion, since a failing ASSERT returns at once
        // and would leave this test's sink installed for later tests.
        telemetry::set_module_log_sinks({});
        ASSERT_FALSE(detected.has_value());
        EXPECT_EQ(detected.error(), c.text);
        EXPECT_TRUE(pending.empty()) << "nothing is pending after a failure";
        // An import the service ended is logged whole, every field it came with.
        std::vector<std::string> errors;
        // The payload is a view that need not end in a null character, so the string is built from
        // pointer and length.
        for (const auto& record : log->last_raw())
            if (record.level == spdlog::level::err)
                errors.emplace_back(record.payload.data(), record.payload.size());
        // An import that completed is still refused, but it is not logged as an error, because the
        // service did not report a failure.
        if (c.text.starts_with("The lap import completed")) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_TRUE(errors[0].starts_with("Orsolt Cloud lap import failed: ")) << errors[0];
        // Even empty members such as files must show up in the log, which a message made only from
        // the state and the detail would not contain.
        for (const char* field : {R"("id":"li-1")", R"("kind":"lap")", R"("files":[])",
                                  R"("createdResourceIds":[])", R"("expiresAt":"")"})
            EXPECT_NE(errors[0].find(field), std::string::npos) << field << " in " << errors[0];
    }

    // Without a track definition the file is described but no import is made.
    CloudTestServer api({});
    auto session = signed_in(api);
    PendingLapImports pending;
    auto refused = run_lap_import(*session, *transfer_client(), upload(std::nullopt), pending,
                                  nullptr, sinks(), quick, quick_readiness);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), lap_needs_track_message);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(LapImportTest, ThePickedLapsAreMadeOnceAndThePendingImportEnds) {
    CloudTestServer api(
        {{"POST /v1/lap-imports/li-1/materialize",
          {json_reply(200, materialized_json(R"({"lapIds":["lap-8","lap-9","lap-10"]})"))}}});
    auto session = signed_in(api);
    const auto left_over = file_with("temporary", "upload.tmp");
    // The pending entry is seeded with a real file on disk so that its removal can be observed
    // once the laps are made.
    PendingLapImports pending{{"li-1", {.temporary_files = {left_over}, .selection_key = {}}}};
    // The picks are deliberately unsorted: the body checked below must carry 4, 2, 7 in the order
    // given.
    auto uploaded = import_selected_laps(*session, pending, "li-1", {4, 2, 7}, nullptr, 970,
                                         sinks(), quick.waits);
    ASSERT_TRUE(uploaded.has_value()) << uploaded.error();
    EXPECT_EQ(uploaded->message, "Uploaded 3 laps to Orsolt Cloud.");
    EXPECT_EQ(uploaded->first_lap, "lap-8");
    const auto sent = api.requests().at(0);
    EXPECT_EQ(sent.body, R"({"selectedLapIndices":[4,2,7]})");
    // 36 characters is the length of a UUID in text form, 32 hex digits and 4 dashes. The entry
    // was seeded with an empty selection key, so the key sent was not simply taken from it.
    EXPECT_EQ(sent.headers.at("idempotency-key").size(), 36U);
    EXPECT_TRUE(pending.empty());
    EXPECT_FALSE(std::filesystem::exists(left_over));

    // The first call removed li-1 from the map, so this one fails at the lookup, before anything
    // is sent.
    auto again =
        import_selected_laps(*session, pending, "li-1", {4}, nullptr, 970, sinks(), quick.waits);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), lap_upload_gone_message);
    EXPECT_EQ(api.requests().size(), 1U) << "a second choice sends nothing";
}

TEST_F(LapImportTest, AChoiceThatCannotBeMadeEndsThePendingImportToo) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> picked;
        bool cancelled;
        std::string text;
    };
    // In the second case a lap is picked and the flag is already set before the call, so the
    // cancellation alone is what stops it.
    const Case cases[] = {
        {"nothing picked", {}, false, no_lap_selected_message},
        {"cancelled", {1}, true, upload_cancelled_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudTestServer api({});
        auto session = signed_in(api);
        PendingLapImports pending{{"li-1", {}}};
        auto uploaded = import_selected_laps(*session, pending, "li-1", c.picked,
                                             std::make_shared<std::atomic<bool>>(c.cancelled), 970,
                                             sinks(), quick.waits);
        ASSERT_FALSE(uploaded.has_value());
        EXPECT_EQ(uploaded.error(), c.text);
        EXPECT_TRUE(pending.empty());
        // The server has no routes, and none are needed: both cases are decided before a request
        // goes out.
        EXPECT_TRUE(api.requests().empty());
    }
}

// A discarded lap import takes its temporary files with it: one already gone counts as removed,
// one that cannot go is logged once and left to the next start's clean-up.
TEST_F(LapImportTest, ADiscardedImportsFileThatCannotGoIsLoggedAndLeft) {
    const auto gone = folder_.path() / "gone.kln";
    const auto stuck = folder_.path() / "stuck.kln";  // a folder with a file in it
    // A folder that is not empty cannot be deleted by a plain, non-recursive remove, which gives a
    // failure that does not depend on file permissions.
    std::filesystem::create_directories(stuck);
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the discard starts.
    std::ofstream(stuck / "inside") << "x";
    const auto removed = file_with("temporary", "upload.kln");
    // The removable file stands after the one that fails, so its disappearance shows that the
    // clean-up carries on past a failure.
    PendingLapImports pending{
        {"li-1", {.temporary_files = {gone, stuck, removed}, .selection_key = {}}}};
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    telemetry::set_module_log_sinks({log});
    discard_lap_import(pending, "li-1");
    telemetry::set_module_log_sinks({});
    EXPECT_TRUE(pending.empty());
    EXPECT_FALSE(std::filesystem::exists(removed));
    EXPECT_TRUE(std::filesystem::exists(stuck / "inside"));
    std::vector<std::string> warnings;
    for (const auto& record : log->last_raw())
        if (record.level == spdlog::level::warn)
            warnings.emplace_back(record.payload.data(), record.payload.size());
    // Comparing the whole list also proves that the missing file caused no warning. The reason is
    // taken from the standard error code rather than spelled out, as its wording belongs to the
    // library.
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "could not remove temporary cloud upload file " + stuck.string() +
                            ": " + std::make_error_code(std::errc::directory_not_empty).message()});
}

TEST_F(LapImportTest, OneLapIsSaidInTheSingularAndAMissingLapIdIsNoFailure) {
    struct Case {
        std::string result;
        std::optional<std::string> first;
    };
    // The job succeeds in each case and only its result differs: an empty list, an id that is a
    // number, no lapIds, a result that is not an object, and a proper id. Only the last yields a
    // first lap; the others leave it empty without failing the import.
    const Case cases[] = {{R"({"lapIds":[]})", std::nullopt},
                          {R"({"lapIds":[12]})", std::nullopt},
                          {R"({})", std::nullopt},
                          {R"("done")", std::nullopt},
                          {R"({"lapIds":["lap-1"]})", "lap-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        CloudTestServer api({{"POST /v1/lap-imports/li-1/materialize",
                              {json_reply(200, materialized_json(c.result))}}});
        auto session = signed_in(api);
        PendingLapImports pending{{"li-1", {}}};
        auto uploaded =
            import_selected_laps(*session, pending, "li-1", {3}, nullptr, 970, {}, quick.waits);
        ASSERT_TRUE(uploaded.has_value()) << uploaded.error();
        // The count comes from the picks, not from the ids returned: {3} is one lap, and the
        // message says 1 lap even when lapIds is empty.
        EXPECT_EQ(uploaded->message, "Uploaded 1 lap to Orsolt Cloud.");
        EXPECT_EQ(uploaded->first_lap, c.first);
    }
}

}  // namespace
}  // namespace kelvanor::desk
