/*
 * Runs track definition uploads against scripted cloud replies and checks the managed copy they
 * leave on disk. The route tables come in two layers: one answers the steps after an import is
 * completed, the other adds the requests that create the import and send the bytes. Successful
 * whole uploads need both, while tests that call the finalize step directly start at import
 * "imp-1" and need the first alone. A recorder gathers status texts, job progress and byte
 * progress through the sinks, so a test can compare what was reported with the key, path and file
 * that resulted.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_track_definition_upload.hpp"
#include "orsolt_cloud/upload_server.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/file_size_limit.hpp"

#include "telemetry-lib/track/track_file.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
namespace catalog = application::records::cloud_catalog;
using testing::CloudTestServer;
using testing::completion_json;
using testing::etag_reply;
using testing::job_json;
using testing::json_reply;
using testing::part_ticket_json;
using testing::session_json;
using testing::TestReply;

// Polls and retries pause for 1 ms, so a "processing" reply costs almost no time, while the 10 s
// limit leaves a slow machine room before a wait gives up.
constexpr ImportUploadPace quick{.parts = {.retry_pause = std::chrono::milliseconds(1)},
                                 .waits = {.job_interval = std::chrono::milliseconds(1),
                                           .import_interval = std::chrono::milliseconds(1),
                                           .limit = std::chrono::milliseconds(10'000)}};

// The id becomes the "u-1" of the managed key and path, and displayName becomes user_name. The
// organization listed is org-1, yet the copy ends up under org-2, so the team cannot have come
// from this reply.
const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Team"}],)"
    R"("uploadOrganizations":[]})";

// The created text is pasted into the JSON array as it stands, so the caller brings the quotes:
// R"("td-7")" gives ["td-7"], and the empty default gives [].
std::string import_json(const std::string& state, const std::string& created = "") {
    return R"({"id":"imp-1","kind":"trackDefinition","state":")" + state +
           R"(","files":[],"createdResourceIds":[)" + created +
           R"(],"createdAt":"","updatedAt":"","expiresAt":""})";
}

// The definition the cloud made, owned by a team other than the one uploaded for: the managed
// copy is scoped by what the cloud says.
std::string definition_json() {
    // The definition's name and its track's name differ, so a test can tell which one filled name
    // and which one filled track_name.
    catalog::TrackDefinitionSummary definition;
    definition.id = "td-7";
    definition.organization = {.id = "org-2", .name = "Second Team", .logo_url = {}};
    definition.track.name = "Spa-Francorchamps";
    definition.name = "Spa GP";
    definition.updated_at = "2026-12-01T10:00:00Z";
    return orsolt::api::testing::json_of(definition);
}

// The cloud after a track definition import was completed: the import names "td-7".
std::map<std::string, std::vector<TestReply>> finished_import_routes() {
    // The first read says "processing" and the second "completed", so a finalize step that does
    // not poll again never learns the created id.
    return {{"GET /v1/imports/imp-1",
             {json_reply(200, import_json("processing")),
              json_reply(200, import_json("completed", R"("td-7")"))}},
            {"GET /v1/track-definitions/td-7", {json_reply(200, definition_json())}},
            {"GET /v1/me", {json_reply(200, me_json)}}};
}

// Storage is a second server because the bytes go to the address in the ticket, not to the API. It
// must exist before this call, since its address is written into the reply here.
std::map<std::string, std::vector<TestReply>> upload_routes(const CloudTestServer& storage) {
    auto routes = finished_import_routes();
    routes["POST /v1/track-definition-imports"] = {json_reply(201, import_json("created"))};
    routes["POST /v1/upload-sessions"] = {json_reply(201, session_json(1 << 20, 1))};
    // Part 1 is the one part with a ticket route, so a test using this table must upload a file
    // that fits in a single part.
    routes["POST /v1/upload-sessions/us-1/parts/1/ticket"] = {
        json_reply(200, part_ticket_json(storage.url("p1")))};
    routes["POST /v1/upload-sessions/us-1/complete"] = {
        json_reply(200, completion_json("succeeded"))};
    // The job in this reply has already succeeded while the import beside it is still
    // "processing". A finished job is therefore not enough: the import itself has to be read until
    // it says "completed".
    routes["POST /v1/imports/imp-1/complete"] = {
        json_reply(200, R"({"import":)" + import_json("processing") + R"(,"job":)" +
                            job_json("j-i", "succeeded") + "}")};
    return routes;
}

// The sinks capture the address of this object, so it must outlive the upload and must not be
// moved or copied in between, or the callbacks would keep writing to the old one.
struct Seen {
    std::vector<std::string> statuses;
    std::vector<CloudJobProgress> jobs;
    std::vector<ByteProgress> bytes;
    CloudImportSinks sinks() {
        return {.transfer = {.bytes = [this](ByteProgress p) { bytes.push_back(p); },
                             .jobs = [this](CloudJobProgress p) { jobs.push_back(p); }},
                .status = [this](std::string s) { statuses.push_back(s); }};
    }
    // Byte progress of different phases lands in one list, and the label tells them apart. The
    // order of the reports within a label is kept.
    std::vector<ByteProgress> labelled(const std::string& label) const {
        std::vector<ByteProgress> out;
        for (const auto& b : bytes)
            if (b.label == label)
                out.push_back(b);
        return out;
    }
};

// Binary mode keeps the bytes as stored. A path that cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t partial_files_under(const fs::path& folder) {
    std::size_t count = 0;
    // With an error code the iterator starts out at its end when the folder does not exist, so a
    // run that stored nothing counts 0 instead of throwing.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        count += entry.path().extension() == ".partial";
    return count;
}

class TrackDefinitionUploadTest : public testing::UploadTest {
  protected:
    // The environment holds a colon, which the key keeps and the path replaces: "custom:1.2" is
    // stored under "custom_1.2".
    ManagedStore store() { return {.environment = "custom:1.2", .folder = downloads()}; }
    fs::path downloads() { return folder_.path() / "downloads"; }
    // Writes a real track file whose stored name is independent of its file name, so a test can
    // tell which of them named the upload. The check is an EXPECT because a fatal gtest assertion
    // cannot be used in a function that returns a value.
    fs::path track_file(const std::string& name, const std::string& stored_name) {
        const auto path = folder_.path() / name;
        EXPECT_TRUE(telemetry::save_track_file(
            telemetry::Track(
                47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
                {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}},
                stored_name),
            path));
        return path;
    }
};

TEST_F(TrackDefinitionUploadTest, ATrackFileBecomesTheManagedCopyOfTheCloudDefinition) {
    // Declared before the API server because its address goes into the routes; being destroyed in
    // reverse order, it also outlives that server.
    CloudTestServer storage({{"PUT /p1", {etag_reply("\"e1\"")}}});
    CloudTestServer api(upload_routes(storage));
    auto session = signed_in(api);
    // No display name is given below, so the name has to come from the file: "  Spa \t" is trimmed
    // to "Spa", giving the label "Checking Spa" and the upload name "Spa.ktrck", with no trace of
    // "circuit".
    const auto file = track_file("circuit.ktrck", "  Spa \t");
    Seen seen;
    auto done = run_track_definition_upload(
        *session, *transfer_client(),
        {.track_file = file, .team_id = "org-1", .display_name = std::nullopt}, store(), nullptr,
        seen.sinks(), quick);
    ASSERT_TRUE(done.has_value()) << done.error();

    // The name stored in the file names the upload, trimmed, and the cloud is asked to take it.
    ASSERT_FALSE(seen.bytes.empty());
    EXPECT_EQ(seen.bytes.front().label, "Checking Spa");
    EXPECT_EQ(seen.statuses, std::vector<std::string>{creating_track_definition_import_text});
    // Creating the import must be the first request the API sees. The definitionName member is
    // null because no display name was given.
    const auto created = api.requests().front();
    EXPECT_EQ(created.target, "/v1/track-definition-imports");
    for (const char* member :
         {R"("organizationId":"org-1")", R"("fileName":"Spa.ktrck")", R"("useEmbeddedName":true)",
          R"("definitionName":null)", R"("name":"Spa")"}) {
        EXPECT_NE(created.body.find(member), std::string::npos) << member << " in " << created.body;
    }

    // The copy is scoped to the definition's team and the signed-in user, as the cloud says.
    EXPECT_EQ(done->key, (ManagedResourceKey{.environment = "custom:1.2",
                                             .user_id = "u-1",
                                             .team_id = "org-2",
                                             .kind = ManagedResourceKind::TrackDefinition,
                                             .resource_id = "td-7"}));
    EXPECT_EQ(done->user_name, "Ann");
    EXPECT_EQ(done->team_name, "Second Team");
    EXPECT_EQ(done->name, "Spa GP");
    EXPECT_EQ(done->track_name, "Spa-Francorchamps");
    EXPECT_EQ(done->relative_path,
              "custom_1.2/users/u-1/teams/org-2/track-definitions/td-7/content.ktrck");
    // The path in the result is relative to the store's folder, so it is joined to that folder
    // before reading.
    EXPECT_EQ(read_all(downloads() / done->relative_path), read_all(file));
    EXPECT_EQ(done->size_bytes, fs::file_size(file));
    EXPECT_EQ(partial_files_under(downloads()), 0U);

    const auto saving = seen.labelled(saving_track_definition_text);
    ASSERT_FALSE(saving.empty());
    EXPECT_EQ(saving.back().per_mille, 1000U);
    // Job progress may repeat a value but must not fall. Counting starts at 1 because each entry
    // is compared with the one before it.
    for (std::size_t i = 1; i < seen.jobs.size(); ++i)
        EXPECT_LE(seen.jobs[i - 1].per_mille, seen.jobs[i].per_mille) << seen.jobs[i].text;
    // Job progress stops at 985 per mille, while the saving step reaches 1000 on its own scale
    // through the byte sink.
    EXPECT_EQ(seen.jobs.back().per_mille, 985U);
}

TEST_F(TrackDefinitionUploadTest, TheStoredCopyIsNamedByTheLocalFilesExtension) {
    struct Case {
        const char* local_name;
        const char* content_name;
    };
    // An upper-case extension is lowered, so "Spa.KTRCK" is stored as ".ktrck". A name without an
    // extension, or with a hyphen in it as in ".k-trck", falls back to ".bin".
    const Case cases[] = {
        {"Spa.KTRCK", "content.ktrck"}, {"Spa", "content.bin"}, {"Spa.k-trck", "content.bin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local_name);
        // A new server for each case starts the reply sequence again at "processing".
        CloudTestServer api(finished_import_routes());
        auto session = signed_in(api);
        // These bytes are no track file, so the finalize step has to store the content without
        // parsing it.
        const auto file = file_with("track bytes", c.local_name);
        Seen seen;
        auto done = finalize_track_definition_upload(*session, "imp-1", file, store(), nullptr, 950,
                                                     seen.sinks(), quick.waits);
        ASSERT_TRUE(done.has_value()) << done.error();
        EXPECT_TRUE(done->relative_path.ends_with(std::string("/td-7/") + c.content_name))
            << done->relative_path;
        EXPECT_EQ(read_all(downloads() / done->relative_path), "track bytes");
    }
}

TEST_F(TrackDefinitionUploadTest, AFileAlreadyInPlaceIsMeasuredAndAnOlderCopyIsReplaced) {
    CloudTestServer api(finished_import_routes());
    auto session = signed_in(api);
    const auto relative = "custom_1.2/users/u-1/teams/org-2/track-definitions/td-7/content.ktrck";
    const auto managed = downloads() / relative;
    fs::create_directories(managed.parent_path());
    // The temporary stream is closed at the end of this statement, so the 8 bytes are on disk
    // before the upload is finalized.
    std::ofstream(managed, std::ios::binary) << "in place";

    Seen seen;
    // Source and destination are the same path here, where an ordinary copy could destroy its own
    // input. The file is left alone and measured, 8 bytes for "in place", with a single saving
    // report that is already at 1000.
    auto same = finalize_track_definition_upload(*session, "imp-1", managed, store(), nullptr, 950,
                                                 seen.sinks(), quick.waits);
    ASSERT_TRUE(same.has_value()) << same.error();
    EXPECT_EQ(same->size_bytes, 8U);
    const auto saving = seen.labelled(saving_track_definition_text);
    ASSERT_EQ(saving.size(), 1U);
    EXPECT_EQ(saving.front().per_mille, 1000U);

    CloudTestServer again(finished_import_routes());
    auto second = signed_in(again);
    // An empty source is valid input: it replaces the 8 bytes with a file of size 0, not with a
    // failure.
    auto replaced =
        finalize_track_definition_upload(*second, "imp-1", file_with("", "new.ktrck"), store(),
                                         nullptr, 950, seen.sinks(), quick.waits);
    ASSERT_TRUE(replaced.has_value()) << replaced.error();
    EXPECT_EQ(replaced->size_bytes, 0U);
    EXPECT_EQ(read_all(managed), "");
    EXPECT_EQ(partial_files_under(downloads()), 0U);
}

TEST_F(TrackDefinitionUploadTest, AnUploadRefusedBeforeItStartsAsksTheCloudForNothing) {
    struct Case {
        const char* name;
        const char* file;
        bool cancelled;
        std::string text;
    };
    // The first case is refused for its extension with the flag clear; the second has an accepted
    // extension and is refused because the flag is already set.
    const Case cases[] = {
        {"a telemetry file", "run.kln", false, ".kln is not accepted for this import."},
        {"cancelled before it starts", "spa.ktrck", true, upload_cancelled_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No route is scripted and the request list must stay empty, so both refusals have to be
        // decided locally.
        CloudTestServer api({});
        auto session = signed_in(api);
        Seen seen;
        auto done = run_track_definition_upload(
            *session, *transfer_client(),
            {.track_file = file_with("x", c.file), .team_id = "org-1", .display_name = {}}, store(),
            std::make_shared<std::atomic<bool>>(c.cancelled), seen.sinks(), quick);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), c.text);
        EXPECT_TRUE(api.requests().empty());
    }
}

TEST_F(TrackDefinitionUploadTest, CancellingWhileTheFileIsStoredLeavesTheEarlierCopy) {
    CloudTestServer api(finished_import_routes());
    auto session = signed_in(api);
    const auto managed =
        downloads() / "custom_1.2/users/u-1/teams/org-2/track-definitions/td-7/content.ktrck";
    fs::create_directories(managed.parent_path());
    std::ofstream(managed, std::ios::binary) << "earlier";
    // At 614400 bytes the file is large enough for a saving report to arrive before the last byte
    // is written.
    const auto file = file_with(std::string(600 * 1024, 't'), "big.ktrck");
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Seen seen;
    CloudImportSinks sinks = seen.sinks();
    // This replaces the byte sink alone; status and job reports still go to the recorder. Setting
    // the flag from inside the callback, once some bytes are done, places the cancel in the middle
    // of saving and not in the polling before it.
    sinks.transfer.bytes = [&](ByteProgress p) {
        if (p.label == saving_track_definition_text && p.done > 0)
            cancel->store(true);
    };
    auto done = finalize_track_definition_upload(*session, "imp-1", file, store(), cancel, 950,
                                                 sinks, quick.waits);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), upload_cancelled_message);
    // For the earlier content to survive, new bytes must stay apart from content.ktrck until they
    // are complete, and the unfinished file must be removed on cancel.
    EXPECT_EQ(read_all(managed), "earlier");
    EXPECT_EQ(partial_files_under(downloads()), 0U);
}

TEST_F(TrackDefinitionUploadTest, AStoredCopyTheDiskRefusesIsToldBySystemsOwnReason) {
    CloudTestServer api(finished_import_routes());
    auto session = signed_in(api);
    const auto file = file_with(std::string(600 * 1024, 't'), "big.ktrck");
    Seen seen;
    // The optional lets the result be declared outside the block that holds the limit and be
    // filled in inside it.
    std::optional<std::expected<ManagedDownload, std::string>> stored;
    {
        // The limit of 65536 bytes is far below the 614400 of the file, so writing fails partway.
        // The object ends with this block, before the checks run.
        const telemetry::testing::FileSizeLimit limit(64 * 1024);
        stored = finalize_track_definition_upload(*session, "imp-1", file, store(), nullptr, 950,
                                                  seen.sinks(), quick.waits);
    }
    const auto& done = *stored;
    ASSERT_FALSE(done.has_value());
    // The number is EFBIG as Linux counts it, so the expected text is tied to that platform.
    EXPECT_EQ(done.error(), "File too large (os error 27)");
    EXPECT_EQ(partial_files_under(downloads()), 0U);
}

}  // namespace
}  // namespace kelvanor::desk
