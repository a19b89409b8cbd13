/*
 * Downloads files from a local CloudTestServer by ticket and checks what ends up at the
 * destination, in the ".part" file beside it and in the progress reports. The helpers build the
 * reply and a matching ticket from the same bytes; a failure test then alters one side so that
 * size, digest or transfer no longer fits. The destination may change only after the whole body
 * has been verified, so the tests compare it with its earlier content or expect it to be absent.
 * Cancelling goes through a shared flag, set before the call or from a second thread during it.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_ticket_download.hpp"
#include "support/cloud_test_server.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_certificates.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <random>
#include <thread>

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using orsolt::api::TransferError;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::TestReply;

// Gives the digest as 64 lower-case hex digits, two for each of its 32 bytes.
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string text;
    // Two digits and the terminating zero; a byte of 10 becomes "0a", keeping its leading zero.
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string read_file(const fs::path& path) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::shared_ptr<const orsolt::api::HttpClient> transfer_client() {
    auto settings = orsolt::api::cloud_http_client_builder();
    // The test server's certificate comes from this authority, so the client has to be given it to
    // accept the connection.
    settings.ca_file = orsolt::api::testing::test_certificates().authority;
    return *orsolt::api::build_http_client(settings);
}

TestReply file_reply(std::string body) {
    return {.status = 200,
            .headers = {{"Content-Type", "application/octet-stream"}},
            .body = std::move(body)};
}

// Size and digest describe the body passed in, not what the server will send, which lets a test
// announce one file and serve another. The path and query must match the route key used in the
// tests.
orsolt::api::DownloadTicket ticket_for(const CloudTestServer& server, const std::string& body) {
    orsolt::api::DownloadTicket ticket;
    ticket.url = server.url("files/lap.kln?sig=abc");
    ticket.headers = {{"x-signature", "s1"}};
    ticket.size_bytes = body.size();
    ticket.sha256 = sha256_hex(body);
    return ticket;
}

TEST(CloudTicketDownload, AVerifiedFileTakesTheDestinationsNameWithProgress) {
    std::string body(3 << 20, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& byte : body) {
        byte = static_cast<char>(random());
    }
    CloudTestServer server({{"GET /files/lap.kln?sig=abc", {file_reply(body)}}});
    testing::TemporaryFolder folder;
    const fs::path destination = folder.path() / "lap.kln";
    auto ticket = ticket_for(server, body);
    // Turns the digest into upper case, so the download passes only if digests are compared
    // without regard to letter case.
    for (char& digit : *ticket.sha256) {
        digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    }
    std::vector<std::uint64_t> reported;
    auto done = download_ticket_to_file(
        *transfer_client(), ticket, destination, orsolt::api::new_cancel_flag(),
        [&](std::uint64_t d, std::uint64_t) { reported.push_back(d); });
    ASSERT_TRUE(done.has_value()) << done.error().text();
    EXPECT_EQ(read_file(destination), body);
    EXPECT_FALSE(fs::exists(destination.string() + ".part"));
    EXPECT_EQ(reported.back(), body.size());
    EXPECT_EQ(server.requests().front().headers.at("x-signature"), "s1");
    // The ticket's own headers go with the request, but the account's authorization must not.
    EXPECT_FALSE(server.requests().front().headers.contains("authorization"));
    // Download progress covers 350 to 980 per mille, and an unknown total of 0 stays at the start.
    // With both values at the 64-bit maximum, a plain multiplication by the 630 steps between
    // would overflow.
    EXPECT_EQ(download_per_mille(0, 0), 350u);
    EXPECT_EQ(download_per_mille(body.size(), body.size()), 980u);
    EXPECT_EQ(download_per_mille(~0ull, ~0ull), 980u);
}

// The body goes to the file as it arrives: a download far larger than any reply the client keeps
// in memory arrives whole, and its progress is told piece by piece on the way.
TEST(CloudTicketDownload, ADownloadLargerThanAnyReplyHeldInMemoryArrivesWhole) {
    std::string body(5 << 20, '\0');
    std::mt19937 random(11);
    for (char& byte : body) {
        byte = static_cast<char>(random());
    }
    CloudTestServer server({{"GET /files/lap.kln?sig=abc", {file_reply(body)}}});
    auto settings = orsolt::api::cloud_http_client_builder();
    settings.ca_file = orsolt::api::testing::test_certificates().authority;
    // 1 MiB, a fifth of the 5 MiB body, so the download could not pass if this limit applied to
    // it.
    settings.response_limit = 1 << 20;
    const auto client = *orsolt::api::build_http_client(settings);
    testing::TemporaryFolder folder;
    const fs::path destination = folder.path() / "outing.xkln";
    std::vector<std::uint64_t> reported;
    auto done = download_ticket_to_file(
        *client, ticket_for(server, body), destination, orsolt::api::new_cancel_flag(),
        [&](std::uint64_t d, std::uint64_t) { reported.push_back(d); });
    ASSERT_TRUE(done.has_value()) << done.error().text();
    EXPECT_EQ(read_file(destination), body);
    ASSERT_GT(reported.size(), 1u);
    EXPECT_LT(reported.front(), body.size()) << "the first piece is told before the rest came";
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), body.size());

    // An empty file announced empty is an empty file, told without any byte progress.
    CloudTestServer empty({{"GET /files/lap.kln?sig=abc", {file_reply("")}}});
    reported.clear();
    // The destination still holds the 5 MiB file, so a size of 0 afterwards shows that even an
    // empty download replaces it.
    done = download_ticket_to_file(*client, ticket_for(empty, ""), destination,
                                   orsolt::api::new_cancel_flag(),
                                   [&](std::uint64_t d, std::uint64_t) { reported.push_back(d); });
    ASSERT_TRUE(done.has_value()) << done.error().text();
    EXPECT_TRUE(fs::exists(destination));
    EXPECT_EQ(fs::file_size(destination), 0u);
    EXPECT_TRUE(reported.empty());
}

// Byte progress is shown first, then at most every 50 ms, and always when all bytes are in.
TEST(CloudTicketDownload, ByteProgressIsPacedToOneReportEvery50Milliseconds) {
    using std::chrono::milliseconds;
    // The time is handed to due as an argument, so the steps need no sleeping and their outcome
    // does not depend on the machine's speed.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    const struct {
        int at_ms;
        std::uint64_t done;
        bool due;
    } steps[] = {
        {0, 10, true},    // the first report
        {20, 20, false},  // 20 ms after it
        {49, 30, false},  // still within 50 ms
        {50, 40, true},   // 50 ms after the first
        {60, 100, true},  // the total, whenever it comes
        {61, 100, true},  // and again
        {70, 90, false},
    };
    // One object goes through the steps in order, as each answer depends on the last report. The
    // step at 70 ms is refused because it follows the reports at 50, 60 and 61 ms too closely and
    // 90 is short of the total of 100.
    DownloadReportPacing pacing;
    for (const auto& step : steps)
        EXPECT_EQ(pacing.due(step.done, 100, t0 + milliseconds(step.at_ms)), step.due)
            << step.at_ms << " ms";
}

TEST(CloudTicketDownload, ACutRefusedOrChangedFileNeverReachesTheDestination) {
    const std::string body(100'000, 'x');
    std::string changed = body;
    // One byte differs and the length stays the same, so the size check passes and the digest has
    // to catch it.
    changed[500] = 'y';
    TestReply cut = file_reply(body);
    cut.cut = true;
    struct Case {
        const char* name;
        TestReply reply;
        std::uint64_t announced;
        std::string text_start;
        // Whether the ".part" file remains: it does once body bytes have been written, but a 403
        // fails before the file is made.
        bool part_left;
    };
    const Case cases[] = {
        // The half that came is left in the part file, for the caller to remove.
        {"cut", cut, body.size(), "transfer request failed: ", true},
        {"forbidden",
         {.status = 403, .body = "no"},
         body.size(),
         "transfer request failed: ",
         false},
        {"longer", file_reply(body + "z"), body.size(),
         "download size 100001 did not match "
         "expected 100000",
         true},
        {"changed", file_reply(changed), body.size(), "download SHA-256 ", true},
    };
    for (const Case& c : cases) {
        CloudTestServer server({{"GET /files/lap.kln?sig=abc", {c.reply}}});
        testing::TemporaryFolder folder;
        const fs::path destination = folder.path() / "lap.kln";
        {
            // The inner scope closes the stream, so the earlier copy is on disk before the
            // download starts.
            std::ofstream earlier(destination);
            earlier << "the earlier copy";
        }
        // The ticket always describes the unaltered body, whatever the case serves. The empty last
        // argument means that no progress function is given.
        auto done = download_ticket_to_file(*transfer_client(), ticket_for(server, body),
                                            destination, orsolt::api::new_cancel_flag(), {});
        ASSERT_FALSE(done.has_value()) << c.name;
        EXPECT_TRUE(done.error().text().starts_with(c.text_start))
            << c.name << ": " << done.error().text();
        EXPECT_EQ(read_file(destination), "the earlier copy") << c.name;
        EXPECT_EQ(fs::exists(destination.string() + ".part"), c.part_left) << c.name;
    }
}

TEST(CloudTicketDownload, ACancelledOrBadlyHeadedTicketSendsNothing) {
    CloudTestServer server({});
    testing::TemporaryFolder folder;
    auto ticket = ticket_for(server, "abc");
    auto flag = orsolt::api::new_cancel_flag();
    // Set before the call, so the download must notice it before it sends anything.
    orsolt::api::cancel_flag_set(flag);
    EXPECT_EQ(download_ticket_to_file(*transfer_client(), ticket, folder.path() / "a", flag, {})
                  .error()
                  .text(),
              "transfer was cancelled");
    // A line break inside a value could start a new header line, so the ticket is refused before
    // any request. The call takes a new flag because the first one stays set.
    ticket.headers = {{"x-signature", "line\nbreak"}};
    EXPECT_EQ(download_ticket_to_file(*transfer_client(), ticket, folder.path() / "a",
                                      orsolt::api::new_cancel_flag(), {})
                  .error()
                  .text(),
              "invalid transfer header");
    EXPECT_TRUE(server.requests().empty());
}

// The cloud holds the artifact's reply back; the download is stopped meanwhile and ends without
// waiting for it, leaving no file behind.
TEST(CloudTicketDownload, AStopDuringTheTransferEndsItBeforeTheReplyArrives) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> replied{false};
    TestReply held;
    held.respond = [released, &replied](const orsolt::api::testing::RecordedRequest&) {
        // The 30 s bound lets the server's handler end even if the release never comes.
        released.wait_for(std::chrono::seconds(30));
        replied = true;
        return file_reply("abc");
    };
    CloudTestServer server({{"GET /files/lap.kln?sig=abc", {held}}});
    testing::TemporaryFolder folder;
    const fs::path destination = folder.path() / "lap.kln";
    const auto flag = orsolt::api::new_cancel_flag();
    std::thread stopper([&] {
        // Waits up to 1000 × 10 ms, about 10 s, for the request to arrive, so the stop falls in
        // the middle of the transfer and not before it.
        for (int wait = 0; wait < 1000 && server.requests().empty(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        orsolt::api::cancel_flag_set(flag);
    });
    const auto done = download_ticket_to_file(*transfer_client(), ticket_for(server, "abc"),
                                              destination, flag, {});
    // Has to come before the release below; after it the handler may set replied at any moment.
    EXPECT_FALSE(replied.load()) << "the download ended while the reply was still held back";
    release.set_value();
    // Joined before the first ASSERT, which can leave the test early: destroying a thread that is
    // still joinable ends the program.
    stopper.join();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().text(), "transfer was cancelled");
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(destination.string() + ".part"));
}

}  // namespace
}  // namespace kelvanor::desk
