#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "cloud_standin.hpp"
#include "kelvanor-application/uuid.hpp"
#include "support/file_size_limit.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker::cloud {
namespace {

using application::ErrorCode;
using application::Json;
using testing::call;
using testing::cloud_request;
using testing::CloudStandIn;
using testing::ServedRequest;
using testing::ServerConnection;
using testing::TempFolder;
using testing::token;
namespace fs = std::filesystem;

// The IDs here are the ones in download_request, and the artifact route is the path and query of
// the URL in ticket_for. Changing one side alone leaves a request without an answer.
const std::string ticket_route = "POST /v1/outings/o-1/artifacts/a-1/download-ticket";
const std::string artifact_route = "GET /files/a-1?sig=abc";

// The fixed seed gives the same bytes for the same size on each run, so a failure can be repeated.
// Each random number is cut to its lowest byte, so zero bytes and line ends occur in the larger
// files and would reveal text handling.
std::string artifact_bytes(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Opened as binary to get the bytes unchanged. A file that cannot be opened reads as an empty
// text, so compare with content that is not empty.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a ticket that matches the file, then applies the changes. A change replaces the whole
// value of its key: passing headers with one entry drops both default headers and does not add to
// them.
Json ticket_for(const CloudStandIn& cloud, const std::string& file, Json changes = Json::object()) {
    // The tab in x-signature and the key named unknown are deliberate: a tab is allowed within a
    // header value, and an unfamiliar key must not refuse the ticket.
    Json ticket = {{"url", cloud.origin() + "/files/a-1?sig=abc"},
                   {"method", "GET"},
                   {"headers", {{"x-signature", "s\t1"}, {"X-Amz-Date", "today"}}},
                   {"expiresAt", "2026-12-28T03:00:00Z"},
                   {"fileName", "outing.kln"},
                   {"contentType", "application/octet-stream"},
                   {"sizeBytes", file.size()},
                   {"sha256", telemetry::to_hex(telemetry::sha256(file))},
                   {"unknown", true}};
    for (auto& [key, value] : changes.items()) {
        ticket[key] = value;
    }
    return ticket;
}

// The staging value is the lease that a download needs; std::nullopt leaves it out, which is how
// the refusal without one is tested.
Json download_request(const CloudStandIn& cloud, const TempFolder& folder,
                      std::optional<std::string> staging, const std::string& name = "got.kln") {
    return cloud_request(cloud.origin(),
                         {{"operation", "download"},
                          {"arguments",
                           {{"resource", "outings"},
                            {"id", "o-1"},
                            {"artifact_id", "a-1"},
                            {"destination", (folder.path / name).string()}}}},
                         std::move(staging));
}

// The handler keeps its own copy of the file, since it runs during a later call, when the caller's
// argument may be gone. Calling this again replaces both answers, which the ticket tests rely on.
void serve(CloudStandIn& cloud, const Json& ticket, const std::string& file) {
    cloud.route_json(ticket_route, 200, ticket.dump());
    cloud.route(artifact_route, [file](const ServedRequest&, ServerConnection& connection) {
        connection.write(testing::http_answer(200, {}, file));
    });
}

TEST(CloudDownload, AnArtifactIsFetchedWithoutTheTokenCheckedAndPublished) {
    CloudStandIn cloud;
    const std::string file = artifact_bytes(200'000);
    serve(cloud, ticket_for(cloud, file), file);
    TempFolder folder;
    const auto value = call(cloud, download_request(cloud, folder, folder.staging()));
    ASSERT_TRUE(value) << value.error().message;
    // The reply names the resolved path, so the folder is resolved here too; a temporary directory
    // reached through a symbolic link would otherwise compare unequal.
    const fs::path destination = fs::canonical(folder.path) / "got.kln";
    EXPECT_EQ((*value)["path"], destination.string());
    EXPECT_EQ((*value)["bytes"], file.size());
    EXPECT_EQ((*value)["sha256"], telemetry::to_hex(telemetry::sha256(file)));
    // These two flags say that the ticket gave a checksum and a size and that both matched. A
    // ticket without them still downloads, with both flags false.
    EXPECT_EQ((*value)["ticket_checksum_verified"], true);
    EXPECT_EQ((*value)["ticket_size_verified"], true);
    EXPECT_EQ((*value)["file_name"], "outing.kln");
    EXPECT_EQ((*value)["provenance"], Json({{"domain", "orsolt_cloud_catalog"},
                                            {"endpoint", cloud.origin()},
                                            {"resource", "outings"},
                                            {"id", "o-1"},
                                            {"artifact_id", "a-1"},
                                            {"authorization_generation", 7}}));
    EXPECT_EQ(read_file(destination), file);
    // Exactly one entry, the published file: no partial or staging file may stay beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    const auto requests = cloud.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer " + token);
    // A UUID in its usual form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    // Parsing it as well rules out another text of the same length.
    EXPECT_EQ(requests[0].headers.at("idempotency-key").size(), 36u);
    EXPECT_TRUE(application::parse_uuid(requests[0].headers.at("idempotency-key")));
    // The ticket's URL may point to another host, so the second request must not carry the bearer
    // token. It also asks for an unencoded body, because the size and checksum describe the file
    // itself.
    EXPECT_FALSE(requests[1].headers.contains("authorization"));
    EXPECT_EQ(requests[1].headers.at("accept-encoding"), "identity");
    EXPECT_EQ(requests[1].headers.at("x-signature"), "s\t1");
    // Searches each header of both requests, so the token cannot slip through under another name,
    // such as in a ticket header or a referrer.
    for (const auto& request : requests) {
        for (const auto& [name, header] : request.headers) {
            EXPECT_TRUE(name == "authorization" || header.find(token) == std::string::npos);
        }
    }
    // A second attempt asks with a new key.
    TempFolder again;
    // The first attempt made requests 0 and 1, so index 2 is the ticket request of this one.
    ASSERT_TRUE(call(cloud, download_request(cloud, again, again.staging())));
    EXPECT_NE(cloud.requests()[2].headers.at("idempotency-key"),
              requests[0].headers.at("idempotency-key"));
}

// The two ways of sending a body fail at different places. With a length announced, the early end
// is a transport failure and can be retried. Without one, closing the connection is a normal end,
// and only comparing with the ticket's size shows that bytes are missing.
TEST(CloudDownload, ABodyCutAtAnyTenthIsNeverPublished) {
    const std::string file = artifact_bytes(100'000);
    for (const bool announced : {true, false}) {
        for (std::size_t tenth = 0; tenth < 10; ++tenth) {
            CloudStandIn cloud;
            cloud.route_json(ticket_route, 200, ticket_for(cloud, file).dump());
            // Sends the first tenths of the file: for 3 that is 100,000 * 3 / 10 = 30,000 bytes.
            // The count runs from 0, an empty body, to 9, so the whole file is never sent.
            cloud.route(artifact_route, [&](const ServedRequest&, ServerConnection& connection) {
                connection.write(
                    std::string("HTTP/1.1 200 OK\r\n") +
                    (announced ? "Content-Length: " + std::to_string(file.size()) + "\r\n"
                               : std::string()) +
                    "Connection: close\r\n\r\n" + file.substr(0, file.size() * tenth / 10));
            });
            TempFolder folder;
            const auto value = call(cloud, download_request(cloud, folder, folder.staging()));
            const std::string context = std::to_string(announced) + "/" + std::to_string(tenth);
            ASSERT_FALSE(value) << context;
            if (announced) {
                EXPECT_EQ(value.error().code, ErrorCode::busy) << context;
                EXPECT_EQ(value.error().retry_after_ms, 2000u) << context;
            } else {
                EXPECT_EQ(value.error().message,
                          "The cloud artifact is incomplete; its size differs from the ticket.")
                    << context;
            }
            EXPECT_TRUE(fs::is_empty(folder.path)) << context;
        }
    }
}

// A piece the disk refuses ends the download with the save error at once, so
// a body that then breaks off does not answer as a transport failure.
TEST(CloudDownload, APieceTheDiskRefusesIsTheAnswerThoughTheBodyThenBreaksOff) {
    CloudStandIn cloud;
    const std::string file = artifact_bytes(1'000'000);
    cloud.route_json(ticket_route, 200, ticket_for(cloud, file).dump());
    // Announces 1,000,000 bytes and sends 400,000. That is well past the 131,072 the worker may
    // write, so the disk error comes before the body breaks off, and the test can tell which of
    // the two is reported.
    cloud.route(artifact_route, [&](const ServedRequest&, ServerConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n" +
                         file.substr(0, 400'000));
    });
    ::setenv("KELVANOR_TEST_CLOUD_ORIGIN", cloud.origin().c_str(), 1);
    ::setenv("KELVANOR_TEST_CLOUD_CA_FILE", testing::test_authority().c_str(), 1);
    // The limit is in force only while the worker starts. The worker inherits it and keeps it,
    // while this process, which goes on to create folders and serve the body, is free of it again.
    // A call inside this process could not be limited separately, hence the worker.
    std::optional<telemetry::testing::FileSizeLimit> limit(std::in_place, 131'072);
    testing::WorkerProcess worker({"--persistent"}, false,
                                  KELVANOR_ANALYSIS_LOOPBACK_CLOUD_PROGRAM);
    limit.reset();
    ::unsetenv("KELVANOR_TEST_CLOUD_ORIGIN");
    ::unsetenv("KELVANOR_TEST_CLOUD_CA_FILE");
    TempFolder folder;
    const Json reply =
        worker.request("cloud_catalog", download_request(cloud, folder, folder.staging()));
    // A broken transport would answer busy and invite a retry. The save error is unavailable,
    // since trying again does not make room on the disk.
    EXPECT_EQ(reply["error"]["code"], "unavailable") << reply.dump();
    EXPECT_EQ(reply["error"]["message"],
              "The cloud download could not be saved. Check that the destination directory is "
              "writable and has free space.");
    EXPECT_TRUE(fs::is_empty(folder.path));
}

TEST(CloudDownload, TicketsAreCheckedStrictly) {
    // Eight bytes long, which the size cases below depend on.
    const std::string file = "artifact";
    struct Case {
        std::string name;
        Json changes;
        ErrorCode code;
        std::string message;
    };
    const std::string unsupported = "The cloud returned an unsupported download ticket.";
    Json many_headers = Json::object();
    for (int i = 0; i < 33; ++i) {
        many_headers["h" + std::to_string(i)] = "v";
    }
    CloudStandIn cloud;
    // Each case changes one key of a good ticket, so the message can only come from that key. The
    // size limit is 32 MiB, 33,554,432 bytes, and the case asks for one more. "Another checksum"
    // is well formed and "another size" says 9 for a file of 8 bytes, so those two are refused by
    // comparing with the artifact and not for their form.
    const std::vector<Case> cases = {
        {"lower-case method", {{"method", "get"}}, ErrorCode::unavailable, unsupported},
        {"user name", {{"url", "https://user@127.0.0.1:1/f"}}, ErrorCode::unavailable, unsupported},
        {"fragment",
         {{"url", cloud.origin() + "/files/a-1#x"}},
         ErrorCode::unavailable,
         unsupported},
        {"plain HTTP", {{"url", "http://127.0.0.1:1/f"}}, ErrorCode::unavailable, unsupported},
        {"not a URL",
         {{"url", "files/a-1"}},
         ErrorCode::unavailable,
         "Invalid cloud download URL."},
        {"33 headers", {{"headers", many_headers}}, ErrorCode::unavailable, unsupported},
        {"a host header",
         {{"headers", {{"HOST", "elsewhere"}}}},
         ErrorCode::unavailable,
         "Unsupported cloud download header."},
        {"a line feed",
         {{"headers", {{"x-a", "a\nb"}}}},
         ErrorCode::unavailable,
         "Invalid cloud download header."},
        {"too large",
         {{"sizeBytes", 33'554'433}},
         ErrorCode::limit_exceeded,
         "Assistant downloads currently support artifacts up to 32 MiB. Download this artifact "
         "through Orsolt Cloud in Kelvanor."},
        {"bad checksum",
         {{"sha256", "xyz"}},
         ErrorCode::unavailable,
         "The cloud returned an invalid artifact checksum."},
        {"no file name",
         {{"fileName", nullptr}},
         ErrorCode::unavailable,
         "The cloud returned an invalid download ticket."},
        {"another checksum",
         {{"sha256", std::string(64, 'a')}},
         ErrorCode::unavailable,
         "The cloud artifact checksum does not match its ticket. No download was published."},
        {"another size",
         {{"sizeBytes", 9}},
         ErrorCode::unavailable,
         "The cloud artifact size differs from its ticket or exceeds 32 MiB."},
    };
    for (const Case& c : cases) {
        // Both routes are answered even for tickets that should be refused early. If a check were
        // lost, the download would succeed and the assertion would notice, instead of failing for
        // lack of an answer.
        serve(cloud, ticket_for(cloud, file, c.changes), file);
        TempFolder folder;
        const auto value = call(cloud, download_request(cloud, folder, folder.staging()));
        ASSERT_FALSE(value) << c.name;
        EXPECT_EQ(value.error().code, c.code) << c.name;
        EXPECT_EQ(value.error().message, c.message) << c.name;
        EXPECT_TRUE(fs::is_empty(folder.path)) << c.name;
    }
    // An upper-case checksum matches; no size and no checksum verify nothing.
    std::string upper = telemetry::to_hex(telemetry::sha256(file));
    // Only the digits a to f change. The reply still gives the checksum in lower case, since it
    // reports the one computed from the file.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    serve(cloud, ticket_for(cloud, file, {{"sha256", upper}}), file);
    TempFolder folder;
    const auto matched = call(cloud, download_request(cloud, folder, folder.staging()));
    ASSERT_TRUE(matched) << matched.error().message;
    EXPECT_EQ((*matched)["sha256"], telemetry::to_hex(telemetry::sha256(file)));
    // A size of 0 counts as no size given, not as an empty file: the body of 8 bytes is accepted
    // and the size is reported as not verified.
    serve(cloud, ticket_for(cloud, file, {{"sizeBytes", 0}, {"sha256", nullptr}}), file);
    TempFolder unverified;
    const auto loose = call(cloud, download_request(cloud, unverified, unverified.staging()));
    ASSERT_TRUE(loose) << loose.error().message;
    EXPECT_EQ((*loose)["ticket_checksum_verified"], false);
    EXPECT_EQ((*loose)["ticket_size_verified"], false);
}

// The ticket is good throughout, so what differs is the artifact's own answer. A status that would
// be retried or followed elsewhere must end the download here with a message that fits.
TEST(CloudDownload, ArtifactAnswersOtherThanAWholePlainBodyAreRefused) {
    const std::string file = "artifact";
    struct Case {
        std::string name;
        std::string answer;
        ErrorCode code;
        std::string message;
        std::optional<std::uint64_t> retry;
    };
    const std::string partial = "Cloud download returned a partial or encoded artifact.";
    // The gzip case would unpack to the right file, yet it is refused, because the request asked
    // for the plain bytes. The redirect is not followed. Only 503 is worth another try, so it
    // alone carries a wait.
    const std::vector<Case> cases = {
        {"206", testing::http_answer(206, {}, file), ErrorCode::unavailable, partial, std::nullopt},
        {"gzip", testing::http_answer(200, {{"Content-Encoding", "gzip"}}, testing::gzip(file)),
         ErrorCode::unavailable, partial, std::nullopt},
        {"401", testing::http_answer(401, {}, "{}"), ErrorCode::unavailable,
         "The cloud download is no longer authorized. Refresh the connection in Kelvanor and "
         "request a new download.",
         std::nullopt},
        {"404", testing::http_answer(404, {}, "{}"), ErrorCode::not_found,
         "The requested cloud artifact is no longer available.", std::nullopt},
        {"307", testing::http_answer(307, {{"Location", "https://127.0.0.1:1/"}}, ""),
         ErrorCode::unavailable,
         "The cloud download returned a redirect. No credentials were forwarded.", std::nullopt},
        {"503", testing::http_answer(503, {}, "{}"), ErrorCode::busy,
         "The cloud download request failed. Wait before retrying.", 2000},
    };
    CloudStandIn cloud;
    // Registered once, as the ticket is the same for each case; only the artifact's answer is
    // replaced inside the loop.
    cloud.route_json(ticket_route, 200, ticket_for(cloud, file).dump());
    for (const Case& c : cases) {
        cloud.route(artifact_route, [&](const ServedRequest&, ServerConnection& connection) {
            connection.write(c.answer);
        });
        TempFolder folder;
        const auto value = call(cloud, download_request(cloud, folder, folder.staging()));
        ASSERT_FALSE(value) << c.name;
        EXPECT_EQ(value.error().code, c.code) << c.name;
        EXPECT_EQ(value.error().message, c.message) << c.name;
        EXPECT_EQ(value.error().retry_after_ms, c.retry) << c.name;
        EXPECT_TRUE(fs::is_empty(folder.path)) << c.name;
    }
    // The counterpart of the gzip case: a Content-Encoding header is acceptable when its value is
    // identity, since the bytes are then unchanged.
    cloud.route(artifact_route, [&](const ServedRequest&, ServerConnection& connection) {
        connection.write(testing::http_answer(200, {{"Content-Encoding", "identity"}}, file));
    });
    TempFolder folder;
    EXPECT_TRUE(call(cloud, download_request(cloud, folder, folder.staging())));
}

TEST(CloudDownload, TheLeaseIsRequiredAndAnExistingFileIsNeverReplaced) {
    CloudStandIn cloud;
    const std::string file = "artifact";
    serve(cloud, ticket_for(cloud, file), file);
    TempFolder folder;
    const auto no_lease = call(cloud, download_request(cloud, folder, std::nullopt));
    ASSERT_FALSE(no_lease);
    EXPECT_EQ(no_lease.error().message, "Missing application download lease.");
    // The stream is a temporary, so the file is written and closed at the end of this line, before
    // the download looks at it.
    std::ofstream(folder.path / "taken.kln") << "mine";
    const auto taken = call(cloud, download_request(cloud, folder, folder.staging(), "taken.kln"));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, ErrorCode::conflict);
    // A missing lease and a taken name are both found before the first request, so neither uses up
    // a ticket. This must be checked before the next download, which does call the cloud.
    EXPECT_TRUE(cloud.requests().empty());

    // Creates the destination while the artifact is being fetched, after the first look at the
    // name found it free. The check at the start is therefore not enough: publishing must itself
    // refuse to replace a file. The file is closed before the answer is written, so it is in place
    // by the time the body arrives.
    cloud.route(artifact_route, [&](const ServedRequest&, ServerConnection& connection) {
        std::ofstream(folder.path / "raced.kln") << "another program's";
        connection.write(testing::http_answer(200, {}, file));
    });
    const auto raced = call(cloud, download_request(cloud, folder, folder.staging(), "raced.kln"));
    ASSERT_FALSE(raced);
    EXPECT_EQ(raced.error().code, ErrorCode::conflict);
    EXPECT_EQ(raced.error().message,
              "The download destination already exists. Inspect it or choose a new filename; it "
              "was not replaced.");
    EXPECT_EQ(read_file(folder.path / "raced.kln"), "another program's");
    EXPECT_EQ(read_file(folder.path / "taken.kln"), "mine");
    // Only the two files made by this test remain, so the finished but unpublished download was
    // removed too.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
}

// Tests a connection that stays open but goes quiet, unlike the cut bodies above, whose end the
// client sees at once.
TEST(CloudDownload, AStalledArtifactEndsWithinTheOverallLimitAndLeavesNothing) {
    CloudStandIn cloud;
    const std::string file = artifact_bytes(1000);
    cloud.route_json(ticket_route, 200, ticket_for(cloud, file).dump());
    cloud.route(artifact_route, [&](const ServedRequest&, ServerConnection& connection) {
        // Half of the announced 1000 bytes arrive, so a partial file can exist when the silence
        // begins. The pause of 15.5 seconds must outlast the download's time limit; otherwise the
        // body would end early and give the transport error.
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + file.substr(0, 500));
        std::this_thread::sleep_for(std::chrono::milliseconds(15'500));
    });
    TempFolder folder;
    // A steady clock, so that a change of the system time during the long wait cannot disturb the
    // measurement.
    const auto started = std::chrono::steady_clock::now();
    const auto value = call(cloud, download_request(cloud, folder, folder.staging()));
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().code, ErrorCode::busy);
    // The wait tells this failure from a broken connection, which is also busy but asks for 2000
    // ms.
    EXPECT_EQ(value.error().retry_after_ms, 250u);
    EXPECT_EQ(value.error().message,
              "The cloud download timed out. The partial file was removed; inspect the "
              "destination before retrying.");
    // Covers the ticket request, the half body and the wait together. The margin over the 15.5
    // seconds of silence is small, so a limit that started afresh with each piece and ran longer
    // would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(17));
    EXPECT_TRUE(fs::is_empty(folder.path));
}

}  // namespace
}  // namespace kelvanor::worker::cloud
