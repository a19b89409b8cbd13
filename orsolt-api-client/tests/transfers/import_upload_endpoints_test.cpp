/*
 * Drives the import, upload, job and export calls of ApiClient against a local HTTPS server and
 * checks both directions: how the canned JSON replies are read, and exactly which requests were
 * sent. Each test sets its routes, makes a client with upload_client, issues the calls, then
 * compares server.requests() by position, so adding or moving a call shifts the indices checked
 * below it. The helper sent folds one request into a single line for comparison. The constants at
 * the top are shared between the tests and pasted into larger replies.
 */
#include <gtest/gtest.h>

#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/test_certificates.hpp"

namespace orsolt::api {
namespace {

using kelvanor::application::records::cloud_transfers::CompletedPart;
using kelvanor::application::records::cloud_transfers::FileDescriptor;
using kelvanor::application::records::cloud_transfers::OrganizationTarget;
using kelvanor::application::records::cloud_transfers::TeamTrack;
using testing::CloudTestServer;
using testing::json_reply;
using testing::RecordedRequest;

// One key serves every keyed call, which is enough because the tests only check that the caller's
// key arrives unchanged.
const std::string key = "0b6f3a52-7c1d-4e8f-9a2b-3c4d5e6f7a8b";

// Also pasted as the verification job, the import's job and the export job, so "job-1" and
// "export" are expected wherever a job is read.
const std::string job_json =
    R"({"id":"job-1","kind":"export","state":"queued","progressPermille":0,)"
    R"("createdAt":"2026-05-01T10:00:00Z","updatedAt":"2026-05-01T10:00:00Z"})";
// The one-letter times are accepted by the reader, as the tests that expect this import to be read
// show.
const std::string import_json =
    R"({"id":"imp-1","kind":"outing","state":"awaitingUpload","files":[{"clientFileId":"f-1",)"
    R"("state":"pending"}],"createdAt":"c","updatedAt":"u","expiresAt":"e"})";
// The numbers fit telemetry_file: two parts of 8388608 bytes hold 16777216, so 20000000 bytes need
// a third part of 3222784. The etag includes its own quote marks, hence the escapes.
const std::string session_json =
    R"({"id":"s-1","importId":"imp-1","clientFileId":"f-1","state":"open","partSizeBytes":8388608,)"
    R"("totalParts":3,"completedParts":[{"partNumber":1,"etag":"\"e1\""}],"expiresAt":"e"})";
const std::string artifact_json =
    R"({"id":"art-1","kind":"telemetry","state":"verifying","fileName":"run.kln",)"
    R"("contentType":"application/octet-stream"})";

// The client must trust the test authority or the TLS handshake fails. Setup errors throw, because
// ASSERT cannot be used in a function that returns a value. The token set here is the one expected
// in the authorization headers.
ApiClient upload_client(const CloudTestServer& server) {
    HttpClientSettings settings = cloud_http_client_builder();
    settings.ca_file = testing::test_certificates().authority;
    auto client = ApiClient::create(server.url("api"), settings);
    if (!client) {
        throw std::runtime_error(client.error().text());
    }
    client->set_access_token("upload-token");
    return std::move(*client);
}

// No file stands behind this description; the digest merely has the 64 hex digits of a SHA-256,
// and the values are compared again in the request bodies.
FileDescriptor telemetry_file() {
    return {.client_file_id = "f-1",
            .file_name = "run.kln",
            .content_type = "application/octet-stream",
            .size_bytes = 20000000,
            .sha256 = std::string(64, 'a')};
}

// What one request carried, as "METHOD target | key | body".
std::string sent(const RecordedRequest& request) {
    // The server records header names in lower case, so the lookup must be lower case too. A
    // request without a key shows "-", as in "GET /api/v1/jobs/job-1 | - | ", which sets it apart
    // from an empty key.
    const auto found = request.headers.find("idempotency-key");
    return request.method + " " + request.target + " | " +
           (found != request.headers.end() ? found->second : "-") + " | " + request.body;
}

// Walks the whole upload in order, feeding identifiers from one reply into the next call: the
// import's id opens the session, the session's id is used for the ticket and the completion, and
// the verification job's id is polled.
TEST(ImportUploadEndpoints, AnOutingImportRunsFromCreationToItsCompletedJob) {
    const std::string complete_upload_reply =
        R"({"artifact":)" + artifact_json + R"(,"verificationJob":)" + job_json + "}";
    const std::string complete_import_reply =
        R"({"import":)" + import_json + R"(,"job":)" + job_json + "}";
    CloudTestServer server({
        {"POST /api/v1/outing-imports", {json_reply(201, import_json)}},
        {"POST /api/v1/upload-sessions", {json_reply(201, session_json)}},
        {"POST /api/v1/upload-sessions/s-1/parts/2/ticket",
         {json_reply(200, R"({"url":"https://files.example/p2","method":"PUT",)"
                          R"("headers":{"x-amz-acl":"private"},"expiresAt":"e"})")}},
        {"POST /api/v1/upload-sessions/s-1/complete", {json_reply(200, complete_upload_reply)}},
        {"GET /api/v1/jobs/job-1", {json_reply(200, job_json)}},
        {"POST /api/v1/imports/imp-1/complete", {json_reply(200, complete_import_reply)}},
        {"GET /api/v1/imports/imp-1", {json_reply(200, import_json)}},
    });
    const ApiClient client = upload_client(server);

    // Only the organization is set; the expected body shows that the unset members of this target
    // are written as null rather than left out, and that no videos means an empty list.
    CreateOutingImportRequest create{.target = {.organization_id = "org-1"},
                                     .telemetry = telemetry_file()};
    auto created = client.create_outing_import(create, key);
    ASSERT_TRUE(created.has_value()) << created.error().text();
    EXPECT_EQ(created->files.at(0).client_file_id, "f-1");
    auto session =
        client.create_upload_session({.import_id = created->id, .client_file_id = "f-1"}, key);
    ASSERT_TRUE(session.has_value()) << session.error().text();
    EXPECT_EQ(session->total_parts, 3u);
    EXPECT_EQ(session->completed_parts.at(0).etag, "\"e1\"");
    auto ticket = client.create_upload_part_ticket(session->id, 2);
    ASSERT_TRUE(ticket.has_value()) << ticket.error().text();
    EXPECT_EQ(ticket->headers.at("x-amz-acl"), "private");
    // The second part has no size on purpose: it must be sent as "sizeBytes":null, while the first
    // carries its number. The quote marks in the etags must survive the trip as part of the value.
    auto uploaded = client.complete_upload(
        session->id,
        {.parts = {CompletedPart{.part_number = 1, .etag = "\"e1\"", .size_bytes = 8388608},
                   CompletedPart{.part_number = 2, .etag = "\"e2\""}},
         .sha256 = std::string(64, 'a')},
        key);
    ASSERT_TRUE(uploaded.has_value()) << uploaded.error().text();
    EXPECT_EQ(uploaded->artifact.id, "art-1");
    EXPECT_EQ(uploaded->verification_job.id, "job-1");
    auto job = client.get_job(uploaded->verification_job.id);
    ASSERT_TRUE(job.has_value()) << job.error().text();
    EXPECT_EQ(job->state, "queued");
    auto completed = client.complete_import("imp-1", key);
    ASSERT_TRUE(completed.has_value()) << completed.error().text();
    EXPECT_EQ(completed->import_summary.id, "imp-1");
    EXPECT_EQ(completed->job.kind, "export");
    auto followed = client.get_import("imp-1");
    ASSERT_TRUE(followed.has_value()) << followed.error().text();

    const auto requests = server.requests();
    // Must stop the test on a mismatch, since the loop below indexes the seven expected lines by
    // request number.
    ASSERT_EQ(requests.size(), 7u);
    const std::string sha(64, 'a');
    // The ticket and the two GET requests carry no key. Completing the import has a key but an
    // empty body.
    const std::string expected[] = {
        "POST /api/v1/outing-imports | " + key +
            R"( | {"target":{"organizationId":"org-1","eventId":null,"sessionId":null,)"
            R"("deviceId":null},"telemetry":{"clientFileId":"f-1","fileName":"run.kln",)"
            R"("contentType":"application/octet-stream","sizeBytes":20000000,"sha256":")" +
            sha + R"("},"videos":[]})",
        "POST /api/v1/upload-sessions | " + key + R"( | {"importId":"imp-1","clientFileId":"f-1"})",
        "POST /api/v1/upload-sessions/s-1/parts/2/ticket | - | ",
        "POST /api/v1/upload-sessions/s-1/complete | " + key +
            R"( | {"parts":[{"partNumber":1,"etag":"\"e1\"","sizeBytes":8388608},)"
            R"({"partNumber":2,"etag":"\"e2\"","sizeBytes":null}],"sha256":")" +
            sha + R"("})",
        "GET /api/v1/jobs/job-1 | - | ",
        "POST /api/v1/imports/imp-1/complete | " + key + " | ",
        "GET /api/v1/imports/imp-1 | - | ",
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(sent(requests[i]), expected[i]);
        EXPECT_EQ(requests[i].headers.at("authorization"), "Bearer upload-token");
    }
    // A POST without a body must not announce a content type; the session request, which has one,
    // must.
    EXPECT_FALSE(requests[2].headers.contains("content-type"));
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/json");
}

// Nine requests are answered by seven routes: the materialize route and the lap export route are
// each called twice, and their single reply is repeated.
TEST(ImportUploadEndpoints, LapAndTrackImportsCandidatesMaterializeAndExportsSendTheirBodies) {
    CloudTestServer server({
        {"POST /api/v1/lap-imports", {json_reply(201, import_json)}},
        {"POST /api/v1/track-definition-imports", {json_reply(201, import_json)}},
        {"GET /api/v1/lap-imports/imp-1/candidates",
         {json_reply(200, R"({"items":[{"lapIndex":4,"lapTimeMs":91234,"recordedAt":"r"},)"
                          R"({"lapIndex":1,"lapNumber":2,"lapTimeMs":90000,"recordedAt":"r",)"
                          R"("sectors":[{"name":"S1","sectorIndex":0,"timeMs":30000,)"
                          R"("complete":true}]}]})")}},
        {"GET /api/v1/lap-imports/imp-2/candidates", {json_reply(200, R"({"items":[]})")}},
        {"POST /api/v1/lap-imports/imp-1/materialize",
         {json_reply(200, R"({"job":)" + job_json + "}")}},
        {"POST /api/v1/outings/o-1/exports/xkln", {json_reply(200, R"({"job":)" + job_json + "}")}},
        {"POST /api/v1/laps/l-1/exports/xkln", {json_reply(200, R"({"job":)" + job_json + "}")}},
    });
    const ApiClient client = upload_client(server);
    using kelvanor::application::records::cloud_transfers::ExistingDefinition;
    // The caller names this target's kind itself, whereas the "existing" in the track definition
    // comes from the choice of ExistingDefinition.
    CreateLapImportRequest lap_import{
        .target = {.kind = "organization", .organization_id = "org-1"},
        .track_definition = {ExistingDefinition{.track_definition_id = "td-1"}},
        .telemetry = telemetry_file()};
    ASSERT_TRUE(client.create_lap_import(lap_import, key).has_value());
    // Here both kinds come from the chosen types: OrganizationTarget is written as "organization"
    // and TeamTrack as "team". The name and flag left unset go out as null and false.
    CreateTrackDefinitionImportRequest track_import{
        .target = {OrganizationTarget{.organization_id = "org-1"}},
        .track = {TeamTrack{.track_id = "t-1", .name = "Ring"}},
        .file = telemetry_file()};
    ASSERT_TRUE(client.create_track_definition_import(track_import, key).has_value());

    auto candidates = client.list_lap_candidates("imp-1");
    ASSERT_TRUE(candidates.has_value()) << candidates.error().text();
    ASSERT_EQ(candidates->size(), 2u);
    // The first candidate has neither lapNumber nor sectors in the reply, which must read as no
    // number and an empty list instead of an error. The server's order is kept, so lap index 4
    // stays ahead of 1.
    EXPECT_EQ((*candidates)[0].lap_number, std::nullopt);
    EXPECT_TRUE((*candidates)[0].sectors.empty());
    EXPECT_EQ((*candidates)[1].sectors.at(0).time_ms, 30000u);
    auto none = client.list_lap_candidates("imp-2");
    ASSERT_TRUE(none.has_value()) << none.error().text();
    EXPECT_TRUE(none->empty());

    // An empty selection must still be sent as an empty list, and {4, 1} must arrive as [4,1], not
    // sorted.
    for (const auto& indices : {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{4, 1}}) {
        auto job = client.materialize_lap_import("imp-1", {.selected_lap_indices = indices}, key);
        ASSERT_TRUE(job.has_value()) << job.error().text();
        EXPECT_EQ(job->job.id, "job-1");
    }
    ASSERT_TRUE(client.export_outing("o-1", {.recording_id = "rec-1"}, key).has_value());
    // Without a video the member is still sent, as "videoArtifactId":null; the next call checks
    // the same member with a value.
    ASSERT_TRUE(client.export_lap("l-1", {}, key).has_value());
    ASSERT_TRUE(client.export_lap("l-1", {.video_artifact_id = "v-1"}, key).has_value());

    const auto requests = server.requests();
    // The checks below rely on call order: 0 and 1 are the imports, 2 and 3 the candidate lists, 4
    // and 5 the materialize calls, 6 to 8 the exports.
    ASSERT_EQ(requests.size(), 9u);
    const std::string file_json =
        R"({"clientFileId":"f-1","fileName":"run.kln","contentType":"application/octet-stream",)"
        R"("sizeBytes":20000000,"sha256":")" +
        std::string(64, 'a') + R"("})";
    EXPECT_EQ(requests[0].body,
              R"({"target":{"kind":"organization","organizationId":"org-1"},)"
              R"("trackDefinition":{"kind":"existing","trackDefinitionId":"td-1"},"telemetry":)" +
                  file_json + R"(,"videos":[]})");
    EXPECT_EQ(requests[1].body,
              R"({"target":{"kind":"organization","organizationId":"org-1"},)"
              R"("track":{"kind":"team","trackId":"t-1","name":"Ring"},"definitionName":null,)"
              R"("useEmbeddedName":false,"file":)" +
                  file_json + "}");
    EXPECT_EQ(sent(requests[4]), "POST /api/v1/lap-imports/imp-1/materialize | " + key +
                                     R"( | {"selectedLapIndices":[]})");
    EXPECT_EQ(requests[5].body, R"({"selectedLapIndices":[4,1]})");
    EXPECT_EQ(sent(requests[6]),
              "POST /api/v1/outings/o-1/exports/xkln | " + key + R"( | {"recordingId":"rec-1"})");
    EXPECT_EQ(requests[7].body, R"({"videoArtifactId":null})");
    EXPECT_EQ(requests[8].body, R"({"videoArtifactId":"v-1"})");
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_FALSE(requests[2].headers.contains("idempotency-key"));
}

// The completion route answers 503 first and 200 on the second try, so the call succeeds only if
// the client retries. The ticket route would repeat its 503 for as long as it is asked, so a retry
// there would show in the request count.
TEST(ImportUploadEndpoints, KeyedCallsAreRetriedWithTheirKeyAndThePartTicketIsSentOnce) {
    CloudTestServer server({
        {"POST /api/v1/imports/imp-1/complete",
         {json_reply(503, "{}"),
          json_reply(200, R"({"import":)" + import_json + R"(,"job":)" + job_json + "}")}},
        {"POST /api/v1/upload-sessions/s-1/parts/3/ticket", {json_reply(503, "{}")}},
    });
    const ApiClient client = upload_client(server);
    auto completed = client.complete_import("imp-1", key);
    ASSERT_TRUE(completed.has_value()) << completed.error().text();
    auto ticket = client.create_upload_part_ticket("s-1", 3);
    ASSERT_FALSE(ticket.has_value());
    // The body "{}" offers no problem details to quote, so the text rests on the status alone.
    EXPECT_EQ(ticket.error().text(),
              "Orsolt Cloud returned 503 Service Unavailable with an unexpected response");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);  // completion twice, the ticket once
    // Comparing the folded lines covers method, target, key and body at once: the retry must
    // repeat the same key, which is what lets a server recognise it as the same operation.
    EXPECT_EQ(sent(requests[0]), sent(requests[1]));
    EXPECT_EQ(requests[1].headers.at("idempotency-key"), key);
    EXPECT_EQ(sent(requests[2]), "POST /api/v1/upload-sessions/s-1/parts/3/ticket | - | ");
}

// A slash or space inside an identifier must be escaped: "a/b c" becomes "a%2Fb%20c". Left bare,
// the slash would split it into two path segments and miss the route. Letters, digits, "_" and "-"
// pass through unchanged, as "Imp_9-x" shows.
TEST(ImportUploadEndpoints, IdentifiersStayOneSegmentAndEmptyRepliesAreUndecodable) {
    CloudTestServer server({
        {"GET /api/v1/imports/a%2Fb%20c", {json_reply(200, import_json)}},
        {"GET /api/v1/imports/Imp_9-x", {json_reply(204, "")}},
        {"GET /api/v1/jobs/j", {json_reply(200, R"({"id":"j"})")}},
        {"POST /api/v1/upload-sessions/s/complete",
         {json_reply(200, R"({"artifact":)" + artifact_json + R"(,"verificationJob":null})")}},
    });
    const ApiClient client = upload_client(server);
    ASSERT_TRUE(client.get_import("a/b c").has_value());

    struct Undecodable {
        const char* name;
        std::expected<void, ApiError> outcome;
        const char* expected_type;
    };
    // The calls return different result types; dropping the value and keeping the error lets them
    // share one table.
    auto drop = [](auto result) -> std::expected<void, ApiError> {
        if (!result) {
            return std::unexpected(std::move(result.error()));
        }
        return {};
    };
    // The requests are sent while this table is built. The replies are successes by status but
    // lack something required: a body, the job's members, or the verification job, where null is
    // not accepted. The error must name the type that was being read, so for the null job it is
    // the enclosing CompleteUploadResponse.
    const Undecodable cases[] = {
        {"no content", drop(client.get_import("Imp_9-x")), "ImportSummary"},
        {"job without its members", drop(client.get_job("j")), "JobSummary"},
        {"null verification job", drop(client.complete_upload("s", {.sha256 = "x"}, key)),
         "CompleteUploadResponse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.outcome.has_value());
        EXPECT_EQ(c.outcome.error().kind, ApiError::Kind::undecodable_reply);
        EXPECT_EQ(c.outcome.error().expected_type, c.expected_type);
    }
    // One readable reply and three undecodable ones make four requests, so an undecodable reply is
    // not retried.
    EXPECT_EQ(server.requests().size(), 4u);
}

}  // namespace
}  // namespace orsolt::api
