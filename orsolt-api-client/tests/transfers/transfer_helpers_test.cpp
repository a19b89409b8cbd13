/*
 * Checks the helpers a file transfer leans on: the name of its partial file, the merging of extra
 * headers into a request, the wording of its errors and the flag that cancels it. The path,
 * rejected-header and error-text tests walk tables of cases, and what they stream on failure or
 * compare points to the failing row. The accepted-header test goes further and sends the merged
 * request to a local server, so the headers are checked both in memory and as received. No test
 * leaves state for another, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ios>
#include <thread>

#include "orsolt-api-client/cancel_flag.hpp"
#include "orsolt-api-client/transfer_helpers.hpp"
#include "support/cloud_test_server.hpp"
#include "support/test_certificates.hpp"

namespace orsolt::api {
namespace {

using Headers = std::map<std::string, std::string, std::less<>>;

// The suffix goes after the whole file name instead of replacing an extension: "video.tar.gz"
// becomes "video.tar.gz.part", not "video.tar.part". A target that already ends in ".part" gets a
// second one, so the partial file never shares its target's path.
TEST(TransferPartPath, AppendsPartAfterTheWholeName) {
    const std::pair<const char*, const char*> cases[] = {
        {"lap.kln", "lap.kln.part"},
        {"outings/report", "outings/report.part"},
        {"/data/lap.kln.part", "/data/lap.kln.part.part"},
        {"/data/video.tar.gz", "/data/video.tar.gz.part"},
        {"folder/.hidden", "folder/.hidden.part"},
    };
    for (const auto& [target, part] : cases) {
        EXPECT_EQ(transfer_part_path(target), std::filesystem::path(part)) << target;
        // The partial file stays in its target's directory. For a bare name such as "lap.kln" both
        // parents are empty paths.
        EXPECT_EQ(transfer_part_path(target).parent_path(),
                  std::filesystem::path(target).parent_path());
    }
}

// The map orders names by byte, so 'X' (0x58) comes before 'x' (0x78): "X-Amz-Meta", "X-Note",
// "x-amz-meta". Nothing is merged or replaced, even where names differ only in case, so one own
// header and three added ones make four.
TEST(TransferHeaders, AreAddedInTheMapsOrderBesideTheRequestsOwn) {
    testing::CloudTestServer server({{"PUT /bucket/part-1", {testing::json_reply(200, "")}}});
    HttpRequest request{.method = HttpMethod::put,
                        .url = server.url("bucket/part-1"),
                        .headers = {{.name = "x-amz-meta", .value = "own"}},
                        .body = "part bytes"};
    auto with_ticket = apply_transfer_headers(
        request, {{"x-amz-meta", "lower"}, {"X-Amz-Meta", "upper"}, {"X-Note", "a\tb"}});
    ASSERT_TRUE(with_ticket.has_value());
    // Stops the test on a wrong count, as the loop below indexes four entries.
    ASSERT_EQ(with_ticket->headers.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {{"x-amz-meta", "own"},
                                                            {"X-Amz-Meta", "upper"},
                                                            {"X-Note", "a\tb"},
                                                            {"x-amz-meta", "lower"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(with_ticket->headers[i].name, expected[i].first);
        EXPECT_EQ(with_ticket->headers[i].value, expected[i].second);
        EXPECT_FALSE(with_ticket->headers[i].sensitive);
    }

    HttpClientSettings settings = cloud_http_client_builder();
    settings.ca_file = testing::test_certificates().authority;
    auto sent = HttpClient(settings).send(*with_ticket);
    ASSERT_TRUE(sent.has_value()) << sent.error().message();
    ASSERT_EQ(server.requests().size(), 1u);
    // The name is looked up in lower case although it was added as "X-Note". A tab is allowed
    // inside a header value and must arrive unchanged.
    EXPECT_EQ(server.requests()[0].headers.at("x-note"), "a\tb");
}

TEST(TransferHeaders, AHeaderThatCannotBeSentDiscardsTheRequest) {
    // The length 8 keeps the NUL inside the string (3 + 1 + 4 bytes); a bare literal would end at
    // "nul" and be a valid value. The row with "A" shows that one good header does not save the
    // request.
    const Headers cases[] = {
        {{"X-Note", "line\nfeed"}},
        {{"X-Note", "carriage\rreturn"}},
        {{"X-Note", std::string("nul\0byte", 8)}},
        {{"X-Note", "delete\x7f"}},
        {{"A", "fine"}, {"X-Injected\r\nHost", "x"}},
        {{"X Note", "space in the name"}},
        {{"X-Note:", "colon in the name"}},
        {{"", "empty name"}},
    };
    for (const Headers& headers : cases) {
        auto request = apply_transfer_headers({.url = "https://127.0.0.1/"}, headers);
        // The last entry is the bad one in every row, since "X-Injected" sorts after "A".
        ASSERT_FALSE(request.has_value()) << headers.rbegin()->second;
        EXPECT_EQ(request.error().kind, TransferError::Kind::invalid_header);
        EXPECT_EQ(request.error().text(), "invalid transfer header");
    }
}

TEST(TransferError, Texts) {
    using Kind = TransferError::Kind;
    TransferError transport{
        .kind = Kind::transport,
        .transport = TransportError{.kind = TransportError::Kind::connect,
                                    .cause = TransportError::Cause::connect_failed,
                                    .url = "https://s.example/p"}};
    // An empty URL drops the "for url" part. The "(os error 28)" suffix belongs to system error
    // codes, here ENOSPC; a stream error has none. The largest 64-bit size guards against a signed
    // or narrowed conversion.
    const std::pair<TransferError, std::string> cases[] = {
        // The HTTP client's message alone: the cause stays out of what the user reads.
        {transport, "transfer request failed: error sending request for url (https://s.example/p)"},
        {{.kind = Kind::transport,
          .transport = TransportError::refused_status(404, "https://s.example/p")},
         "transfer request failed: HTTP status client error (404 Not Found) for url "
         "(https://s.example/p)"},
        {{.kind = Kind::transport, .transport = TransportError::refused_status(503, "")},
         "transfer request failed: HTTP status server error (503 Service Unavailable)"},
        {{.kind = Kind::io, .io = std::make_error_code(std::errc::no_space_on_device)},
         "transfer file operation failed: No space left on device (os error 28)"},
        {{.kind = Kind::io, .io = std::make_error_code(std::io_errc::stream)},
         "transfer file operation failed: iostream error"},
        {{.kind = Kind::invalid_header}, "invalid transfer header"},
        {TransferError::size_mismatch(10, 12), "download size 10 did not match expected 12"},
        {TransferError::size_mismatch(0, 18446744073709551615u),
         "download size 0 did not match expected 18446744073709551615"},
        {TransferError::checksum_mismatch("ab12", "cd34"),
         "download SHA-256 ab12 did not match expected cd34"},
        {{.kind = Kind::missing_etag}, "upload response did not contain an ETag"},
        {{.kind = Kind::cancelled}, "transfer was cancelled"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.text(), text);
    }
}

TEST(CancelFlag, StartsClearAndOnceSetFromAnotherThreadStaysSet) {
    const CancelFlag flag = new_cancel_flag();
    const CancelFlag task_copy = flag;
    EXPECT_FALSE(cancel_flag_is_set(task_copy));
    // The lambda holds its own copy of the flag, so setting it shows that copies share one state.
    // Joining first makes the write visible to the check below.
    std::thread([flag] { cancel_flag_set(flag); }).join();
    EXPECT_TRUE(cancel_flag_is_set(task_copy));
    // Setting again must not toggle the flag back.
    cancel_flag_set(flag);
    EXPECT_TRUE(cancel_flag_is_set(task_copy));
    EXPECT_FALSE(cancel_flag_is_set(new_cancel_flag())) << "each flag is its own";
}

}  // namespace
}  // namespace orsolt::api
