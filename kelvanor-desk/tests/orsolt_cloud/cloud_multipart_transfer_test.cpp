/*
 * Uploads small files in parts against local servers and checks what each side receives. The API
 * server opens an upload session, gives a ticket for a part and takes the completion; the storage
 * server receives the part at the ticket's address and confirms it with an entity tag. Between
 * them the tests cover the order of the parts, new tickets for repeated attempts, errors that end
 * the transfer at once, progress reports, and cancelling before or during a part.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_multipart_transfer.hpp"
#include "orsolt_cloud/upload_server.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvanor::desk {
namespace {

using testing::completion_json;
using testing::etag_reply;
using testing::json_reply;
using testing::part_ticket_json;
using testing::session_json;
using testing::TestReply;

// Attempts are repeated after a pause; a millisecond keeps the tests that use up all attempts
// short.
constexpr PartTransferPace quick{.retry_pause = std::chrono::milliseconds(1)};

class MultipartTransfer : public testing::UploadTest {
  protected:
    // The descriptor is computed from the real file, so the hash sent with the completion can be
    // compared with it. The completion key is fixed because a test looks for it in the request
    // header.
    UploadItem item_of(const std::filesystem::path& path) {
        auto described = describe_upload_file("x", path, nullptr, 0, 1000, {});
        EXPECT_TRUE(described.has_value());
        return {.path = path,
                .descriptor = *described,
                .completion_key = "key-1",
                .display_name = std::nullopt};
    }
    // Keeps the order in which the requests arrived, and returns copies, so the result stays valid
    // whatever the server does next.
    std::vector<orsolt::api::testing::RecordedRequest> of(const testing::CloudTestServer& server,
                                                          const std::string& method) {
        std::vector<orsolt::api::testing::RecordedRequest> out;
        for (auto& request : server.requests())
            if (request.method == method)
                out.push_back(request);
        return out;
    }
};

TEST_F(MultipartTransfer, SendsOnlyThePartsTheSessionLacksAndCompletesWithAllInOrder) {
    // There is no route for part 2, and its ticket is missing from the API server too, so sending
    // it again would fail the upload.
    testing::CloudTestServer storage(
        {{"PUT /p1", {etag_reply("\"e1\"")}}, {"PUT /p3", {etag_reply("\"e3\"")}}});
    testing::CloudTestServer api(
        {{"POST /v1/upload-sessions",
          {json_reply(201,
                      session_json(4, 3, R"({"partNumber":2,"etag":"\"e2\"","sizeBytes":4})"))}},
         {"POST /v1/upload-sessions/us-1/parts/1/ticket",
          {json_reply(200, part_ticket_json(storage.url("p1")))}},
         {"POST /v1/upload-sessions/us-1/parts/3/ticket",
          {json_reply(200, part_ticket_json(storage.url("p3")))}},
         {"POST /v1/upload-sessions/us-1/complete", {json_reply(200, completion_json("queued"))}}});
    auto session = signed_in(api);
    // Ten bytes in parts of four: "0123", "4567" and "89". The session already holds the second,
    // so the first and the short last one remain.
    const auto item = item_of(file_with("0123456789"));
    auto done = upload_file_in_parts(*session, *transfer_client(), "imp-1", item, nullptr, 300, 700,
                                     {}, quick);
    ASSERT_TRUE(done.has_value()) << done.error();
    const auto puts = of(storage, "PUT");
    ASSERT_EQ(puts.size(), 2U);
    EXPECT_EQ(puts[0].body, "0123");
    EXPECT_EQ(puts[1].body, "89");
    EXPECT_EQ(puts[0].headers.at("x-part"), "1");
    // A part goes to storage on the strength of its ticket; the access token stays with the API.
    EXPECT_FALSE(puts[0].headers.contains("authorization"));
    // The completion has to be the last request, as it lists the tags of all the parts.
    const auto completion = api.requests().back();
    EXPECT_EQ(completion.headers.at("idempotency-key"), "key-1");
    // The body is JSON, where the quotes of a tag are escaped, hence the backslashes in the search
    // text. The tag of part 2 comes from the session and must stand between the two just received,
    // since the list goes by part number.
    const auto first = completion.body.find("\\\"e1\\\"");
    const auto second = completion.body.find("\\\"e2\\\"");
    const auto third = completion.body.find("\\\"e3\\\"");
    EXPECT_TRUE(first < second && second < third) << completion.body;
    EXPECT_NE(completion.body.find(item.descriptor.sha256), std::string::npos);
}

TEST_F(MultipartTransfer, ABadTicketFailsThreeAttemptsEachWithAFreshTicket) {
    struct Case {
        // Names the case in a failure message through SCOPED_TRACE.
        const char* name;
        std::string ticket_method;
        std::string ticket_headers;
        TestReply storage_reply;
        std::string text;
    };
    // The first three tickets cannot be turned into a request: no valid method, or a header value
    // with a line break in it. The last two are sent and answered with 200, but without a usable
    // entity tag there is nothing to complete the upload with.
    const Case cases[] = {
        {"not a method", "SEND PART", "{}", etag_reply("\"e\""), invalid_part_method_message},
        {"no method", "", "{}", etag_reply("\"e\""), invalid_part_method_message},
        {"a line feed in a header", "PUT", R"({"x-part":"a\nb"})", etag_reply("\"e\""),
         invalid_part_header_value_message},
        {"no entity tag", "PUT", "{}", TestReply{.status = 200}, unconfirmed_part_message},
        {"an entity tag beyond ASCII", "PUT", "{}", etag_reply("\"\xC3\xA9\""),
         unconfirmed_part_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CloudTestServer storage({{"PUT /p1", {c.storage_reply}}});
        // The single ticket reply is served for every attempt, so each new ticket is as bad as the
        // last. No completion route exists, as the upload must not get that far.
        testing::CloudTestServer api(
            {{"POST /v1/upload-sessions", {json_reply(201, session_json(8, 1))}},
             {"POST /v1/upload-sessions/us-1/parts/1/ticket",
              {json_reply(
                  200, part_ticket_json(storage.url("p1"), c.ticket_method, c.ticket_headers))}}});
        auto session = signed_in(api);
        auto done = upload_file_in_parts(*session, *transfer_client(), "imp-1",
                                         item_of(file_with("abc")), nullptr, 0, 1000, {}, quick);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), c.text);
        // One session plus three tickets makes four. Asking once and trying that ticket three
        // times would give two.
        EXPECT_EQ(of(api, "POST").size(), 4U) << "the session and three tickets";
    }
}

// Storage may name any method token, sent as it stands; an empty entity tag is still its
// confirmation of the part.
TEST_F(MultipartTransfer, APartGoesUpByTheTicketsMethodAndAnyVisibleEntityTagConfirmsIt) {
    struct Case {
        std::string method;
        std::string etag;
    };
    // A method of storage's own, a lower-case one that must not be turned into PUT, an empty tag,
    // and a weak tag with a tab inside.
    const Case cases[] = {
        {"SEND", "\"e1\""}, {"put", "\"e1\""}, {"PUT", ""}, {"PUT", "W/\"e\t1\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " with the tag [" + c.etag + "]");
        // The method is part of the route, so changing its letters on the way would miss it.
        testing::CloudTestServer storage({{c.method + " /p1", {etag_reply(c.etag)}}});
        testing::CloudTestServer api(
            {{"POST /v1/upload-sessions", {json_reply(201, session_json(8, 1))}},
             {"POST /v1/upload-sessions/us-1/parts/1/ticket",
              {json_reply(200, part_ticket_json(storage.url("p1"), c.method))}},
             {"POST /v1/upload-sessions/us-1/complete",
              {json_reply(200, completion_json("queued"))}}});
        auto session = signed_in(api);
        auto done = upload_file_in_parts(*session, *transfer_client(), "imp-1",
                                         item_of(file_with("abc")), nullptr, 0, 1000, {}, quick);
        ASSERT_TRUE(done.has_value()) << done.error();
        const auto sent = of(storage, c.method);
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].body, "abc");
        // Parsed rather than searched, so that the tag is compared without its JSON escapes, tab
        // and quotes included.
        const auto completion = nlohmann::json::parse(api.requests().back().body);
        EXPECT_EQ(completion.at("parts").at(0).at("etag"), c.etag) << completion.dump();
    }
}

TEST_F(MultipartTransfer, ARefusedTicketOrAStorageRefusalEndsTheTransfer) {
    testing::CloudTestServer storage({{"PUT /p1", {TestReply{.status = 403, .body = "no"}}}});
    // The ticket route answers the first request with the refusal and later ones with a ticket, so
    // the two uploads below run in this order against the same servers.
    testing::CloudTestServer api(
        {{"POST /v1/upload-sessions", {json_reply(201, session_json(8, 1))}},
         {"POST /v1/upload-sessions/us-1/parts/1/ticket",
          {orsolt::api::testing::problem_reply(
               409, R"({"type":"about:blank","title":"Conflict","status":409,"code":"closed",)"
                    R"("detail":"The upload session is closed.","requestId":"r"})"),
           json_reply(200, part_ticket_json(storage.url("p1")))}}});
    auto session = signed_in(api);
    const auto item = item_of(file_with("abc"));
    auto refused = upload_file_in_parts(*session, *transfer_client(), "imp-1", item, nullptr, 0,
                                        1000, {}, quick);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The upload session is closed.");
    EXPECT_TRUE(of(storage, "PUT").empty()) << "a refused ticket is not retried";

    // This time the ticket is granted and storage says no. Unlike the refused ticket, that is
    // tried three times before the upload ends, and the message names the status.
    auto forbidden = upload_file_in_parts(*session, *transfer_client(), "imp-1", item, nullptr, 0,
                                          1000, {}, quick);
    ASSERT_FALSE(forbidden.has_value());
    EXPECT_NE(forbidden.error().find("403"), std::string::npos) << forbidden.error();
    EXPECT_EQ(of(storage, "PUT").size(), 3U);
}

TEST_F(MultipartTransfer, ALargePartIsStreamedWholeAndItsProgressEndsAtThePartsEnd) {
    // Two parts of several chunks each: the bytes must arrive in order and complete.
    std::string bytes;
    // The letters repeat every 26 bytes, and 200,000 leaves a remainder of 8, so the second part
    // starts with "i" and not "a". Parts taken from the wrong place would not match.
    for (int i = 0; i < 300'000; ++i) {
        bytes.push_back(static_cast<char>('a' + i % 26));
    }
    // 300,000 bytes make one full part and a last one of 100,000.
    constexpr std::uint64_t part_size = 200'000;
    testing::CloudTestServer storage(
        {{"PUT /p1", {etag_reply("\"e1\"")}}, {"PUT /p2", {etag_reply("\"e2\"")}}});
    testing::CloudTestServer api(
        {{"POST /v1/upload-sessions", {json_reply(201, session_json(part_size, 2))}},
         {"POST /v1/upload-sessions/us-1/parts/1/ticket",
          {json_reply(200, part_ticket_json(storage.url("p1")))}},
         {"POST /v1/upload-sessions/us-1/parts/2/ticket",
          {json_reply(200, part_ticket_json(storage.url("p2")))}},
         {"POST /v1/upload-sessions/us-1/complete", {json_reply(200, completion_json("queued"))}}});
    auto session = signed_in(api);
    std::vector<ByteProgress> reports;
    auto done = upload_file_in_parts(
        *session, *transfer_client(), "imp-1", item_of(file_with(bytes)), nullptr, 0, 1000,
        [&](ByteProgress p) { reports.push_back(p); }, quick);
    ASSERT_TRUE(done.has_value()) << done.error();
    const auto puts = of(storage, "PUT");
    ASSERT_EQ(puts.size(), 2U);
    EXPECT_EQ(puts[0].body, bytes.substr(0, part_size));
    EXPECT_EQ(puts[1].body, bytes.substr(part_size));
    // The length is announced up front even though the part is streamed.
    EXPECT_EQ(puts[0].headers.at("content-length"), std::to_string(part_size));
    EXPECT_FALSE(puts[0].headers.contains("expect"));
    std::vector<std::uint64_t> done_bytes;
    for (const auto& report : reports) {
        done_bytes.push_back(report.done);
        // The total is that of the whole file, not of the part being sent.
        EXPECT_EQ(report.total, bytes.size());
    }
    // The start, the end of the first part and the end of the file are three reports; a fourth
    // shows that there is progress inside a part as well.
    ASSERT_GE(done_bytes.size(), 4U);
    EXPECT_EQ(done_bytes.front(), 0U);
    EXPECT_NE(std::find(done_bytes.begin(), done_bytes.end(), part_size), done_bytes.end())
        << "the first part's end is always reported";
    EXPECT_EQ(done_bytes.back(), bytes.size());
    // Going on to the second part must not set the count back.
    EXPECT_TRUE(std::is_sorted(done_bytes.begin(), done_bytes.end()));
}

TEST_F(MultipartTransfer, CancellingWhileAPartIsInFlightAbandonsItWithoutAnotherAttempt) {
    // Storage holds its answer until the transfer has returned: only an abandoned request
    // lets it return first. The hold ends by itself after a while so a fault cannot hang.
    std::mutex mutex;
    // Serves both directions: the reply handler announces that the part has arrived, and the test
    // announces that the upload has returned. The predicates tell the two apart.
    std::condition_variable changed;
    bool received = false;
    bool returned = false;
    bool answered_first = false;
    // Runs on the server's side while the upload waits for its answer. Captured by reference, the
    // variables above must outlive the server, which is why it is released before they go.
    const TestReply held{.respond = [&](const auto&) {
        std::unique_lock lock(mutex);
        received = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return returned; });
        // Still not returned at this point means that the twenty seconds ran out, so the upload
        // was waiting for storage after all.
        answered_first = !returned;
        return etag_reply("\"e\"");
    }};
    // Held by pointer so that the server can be ended before the test does, and answered_first
    // read after that.
    auto storage = std::make_unique<testing::CloudTestServer>(
        std::map<std::string, std::vector<TestReply>>{{"PUT /p1", {held}}});
    testing::CloudTestServer api(
        {{"POST /v1/upload-sessions", {json_reply(201, session_json(8, 1))}},
         {"POST /v1/upload-sessions/us-1/parts/1/ticket",
          {json_reply(200, part_ticket_json(storage->url("p1")))}}});
    auto session = signed_in(api);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Waits until storage has the request, so the cancellation meets a part in flight and not one
    // yet to be sent.
    std::thread canceller([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return received; });
        cancel->store(true);
    });
    auto done = upload_file_in_parts(*session, *transfer_client(), "imp-1",
                                     item_of(file_with("abc")), cancel, 0, 1000, {}, quick);
    {
        // Set under the mutex, so the handler cannot miss the change between testing its condition
        // and going to sleep.
        std::lock_guard lock(mutex);
        returned = true;
        changed.notify_all();
    }
    // Joined before the first ASSERT: that may leave the function, and destroying a thread still
    // joinable ends the program.
    canceller.join();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), upload_cancelled_message);
    EXPECT_EQ(of(api, "POST").size(), 2U) << "the session and one ticket";
    EXPECT_EQ(of(*storage, "PUT").size(), 1U);
    storage.reset();  // its answer thread has ended
    EXPECT_FALSE(answered_first) << "the transfer waited for storage's answer";
}

TEST_F(MultipartTransfer, ACancelledUploadSendsNothing) {
    // No routes are needed, as not even the upload session may be opened.
    testing::CloudTestServer api({});
    auto session = signed_in(api);
    // Raised before the call, so the flag has to be looked at before the first request.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    auto done = upload_file_in_parts(*session, *transfer_client(), "imp-1",
                                     item_of(file_with("abc")), cancel, 0, 1000, {}, quick);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), upload_cancelled_message);
    EXPECT_TRUE(api.requests().empty());
}

}  // namespace
}  // namespace kelvanor::desk
