/*
 * Checks the exact bytes and the size limit of an encoded reply, then how the request loop enters
 * background mode and when it puts replies out. The envelope tests call the encoder directly. Two
 * of the loop tests run the loop inside this process over pipes, so that they can pass their own
 * background hook and count or measure from within it. Nothing reads the replies until the loop
 * has ended, so requests and replies must each fit into a pipe. The priority switch itself is
 * tried in a forked child.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-worker/analysis_result.hpp"
#include "kelvanor-worker/background_mode.hpp"
#include "kelvanor-worker/request_loop.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using application::ErrorCode;

// A fixed identity with only its last byte set, so the expected text ends in "ab" after zeros.
Uuid instance() {
    Uuid id;
    id.bytes[15] = 0xab;
    return id;
}

// Compares whole texts, so key order and the absence of spaces count too. The instance key appears
// only where an instance is set: the second and third replies have none and end after
// "deferred_ms".
TEST(ReplyEnvelope, WritesTheSixKeysCompactlyAndEscapesTexts) {
    AnalysisResult success{
        .value = Json{{"a", 1}}, .execution_ms = 7, .worker_instance = instance()};
    EXPECT_EQ(*encode_worker_reply(success, worker_reply_limit),
              R"({"value":{"a":1},"error":null,"execution_ms":7,"preparation_ms":0,)"
              R"("deferred_ms":0,"worker_instance":"00000000-0000-0000-0000-0000000000ab"})");
    // A result whose value is null and a failed one both write "value":null; only the "error" key
    // tells them apart.
    AnalysisResult null_value{.value = Json(nullptr)};
    EXPECT_EQ(*encode_worker_reply(null_value, worker_reply_limit),
              R"({"value":null,"error":null,"execution_ms":0,"preparation_ms":0,"deferred_ms":0})");
    // The quotes and the line break have to come out as two-character escapes. The raw strings
    // below hold those backslashes literally.
    auto error = ApplicationError::make(ErrorCode::busy, "say \"no\"\n");
    error.retry_after_ms = 250;
    AnalysisResult failure{.error = error};
    EXPECT_EQ(
        *encode_worker_reply(failure, worker_reply_limit),
        R"({"value":null,"error":{"code":"busy","message":"say \"no\"\n","retry_after_ms":250},)"
        R"("execution_ms":0,"preparation_ms":0,"deferred_ms":0})");
}

TEST(ReplyEnvelope, ABodyOfExactlyTheLimitIsSentAndOneByteMoreIsRefused) {
    AnalysisResult result{.value = Json("")};
    // Measures the envelope around an empty string, its two quotes included. Each 'x' needs no
    // escape and adds one byte, so worker_reply_limit - frame of them fill the body to exactly the
    // limit.
    const std::size_t frame = encode_worker_reply(result, worker_reply_limit)->size();
    result.value = Json(std::string(worker_reply_limit - frame, 'x'));
    EXPECT_EQ(encode_worker_reply(result, worker_reply_limit)->size(), worker_reply_limit);
    result.value = Json(std::string(worker_reply_limit - frame + 1, 'x'));
    const auto refused = encode_worker_reply(result, worker_reply_limit);
    // error() may be read only from a refused result, so the test stops here if the reply was
    // encoded.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message, application::response_limit_message);
}

// Runs the loop in this process over pipes: the requests are written first,
// then the loop serves until their end. `replies` learns the read end of the
// reply pipe while the loop runs.
std::vector<Json> serve_in_process(const std::string& requests, WorkerLoopOptions options,
                                   int* replies = nullptr) {
    // Index 0 of each pair is the read end and index 1 the write end.
    int to_worker[2];
    int from_worker[2];
    EXPECT_EQ(::pipe(to_worker), 0);
    EXPECT_EQ(::pipe(from_worker), 0);
    if (replies != nullptr) {
        *replies = from_worker[0];
    }
    // Nothing reads this pipe yet, so requests larger than its capacity would block here for good.
    // Closing the write end afterwards gives the loop the end of input on which it finishes.
    EXPECT_EQ(::write(to_worker[1], requests.data(), requests.size()),
              static_cast<ssize_t>(requests.size()));
    ::close(to_worker[1]);
    {
        // The inner block destroys both streams before the replies are read. The read loop below
        // sees the end only once the write end of the reply pipe is closed, and this function does
        // not close that end itself.
        asio::io_context context(1);
        application::IpcStream input(context, to_worker[0]);
        application::IpcStream output(context, from_worker[1]);
        asio::co_spawn(context, serve_worker_requests(input, output, std::move(options)),
                       asio::detached);
        // Returns when the loop has no work left, that is, after it has served the last request.
        context.run();
    }
    std::string bytes;
    char chunk[4096];
    // Ends on 0, the end of the pipe, and also on a negative result, a read error.
    for (ssize_t got; (got = ::read(from_worker[0], chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(from_worker[0]);
    std::vector<Json> replies;
    // A frame is a four-byte little-endian length and then the body. With the length bytes 05 01
    // 00 00 the body has 5 + 256 = 261 bytes and the next frame starts 265 bytes further on.
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        // Going through uint8_t keeps bytes of 0x80 and above from being sign-extended. The top
        // byte is widened to 32 unsigned bits before its shift, so it cannot reach the sign bit of
        // an int.
        const std::uint32_t length =
            static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
            static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
            static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
        replies.push_back(
            *telemetry::json::read_json(std::string_view(bytes).substr(at + 4, length)));
        at += 4 + length;
    }
    return replies;
}

TEST(RequestLoop, BackgroundModeIsEnteredOnceAndAFailureAnswersOnlyItsRequest) {
    const std::string unknown = testing::frame(testing::request_body("no_such_operation", nullptr));
    int calls = 0;
    WorkerLoopOptions options{
        .persistent = true,
        .enter_background_mode = [&]() -> std::expected<void, ApplicationError> {
            // Only the first attempt is refused; later ones would succeed.
            if (++calls == 1) {
                return std::unexpected(ApplicationError::make(
                    ErrorCode::worker_failed,
                    "Cannot set analysis resource priority: denied (os error 1)"));
            }
            return {};
        }};
    const auto replies = serve_in_process(unknown + unknown + unknown, std::move(options));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0]["error"]["code"], "worker_failed");
    EXPECT_EQ(replies[0]["execution_ms"], 0);
    EXPECT_EQ(replies[1]["error"]["code"], "not_found");
    EXPECT_EQ(replies[2]["error"]["code"], "not_found");
    // Three requests make two calls: the refused attempt is repeated for the second request, and
    // after that success the third does not ask again.
    EXPECT_EQ(calls, 2);
}

TEST(RequestLoop, TheBackgroundSwitchNeedsNoPrivilegeAndLowersTheProcess) {
    // Run in a child so the test process keeps its priority.
    const pid_t child = ::fork();
    // The child reports through its exit status alone. Leaving by _exit skips the exit handlers
    // and the unflushed output buffers it inherited from the test process.
    if (child == 0) {
        const bool entered = set_analysis_resource_priority().has_value();
        // The lowest best-effort disk I/O level: class 2 in the top bits, level 7.
        const long io_priority = ::syscall(SYS_ioprio_get, 1, 0);
        // A higher nice value means a lower priority. The check is for at least 10, so a test run
        // that was already niced further passes too.
        const bool lowered = ::getpriority(PRIO_PROCESS, 0) >= 10 &&
                             ::sched_getscheduler(0) == SCHED_BATCH &&
                             io_priority == ((2 << 13) | 7);
        ::_exit(entered && lowered ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Input frames written back to back are served one at a time: each reply is
// on the reply pipe before the next frame is served, not held back for it.
TEST(RequestLoop, EachReplyIsFlushedBeforeTheNextFrameIsServed) {
    const std::string fragment = testing::frame(
        R"({"operation":"__input","source":"","context":{"kind":"fragment",)"
        R"("source":"00000000-0000-0000-0000-000000000001","ordinal":1,"decision":"accepted",)"
        R"("native_revision":1,"offset":0,"total":3,"bytes":[1,2,3]}})");
    int replies_fd = -1;
    // Unread reply bytes as each frame comes to be served; background mode is
    // refused every time, so it is asked for each frame.
    std::vector<int> unread;
    WorkerLoopOptions options{
        .persistent = true,
        .enter_background_mode = [&]() -> std::expected<void, ApplicationError> {
            // FIONREAD gives the number of bytes waiting in the pipe. Nobody reads during the run,
            // so the count can only grow.
            int bytes = -1;
            ::ioctl(replies_fd, FIONREAD, &bytes);
            unread.push_back(bytes);
            return std::unexpected(ApplicationError::make(ErrorCode::worker_failed, "refused"));
        }};
    const auto replies = serve_in_process(
        fragment + fragment + fragment + testing::frame(testing::request_body("none", nullptr)),
        std::move(options), &replies_fd);
    ASSERT_EQ(replies.size(), 4u);
    ASSERT_EQ(unread.size(), 4u);
    // No reply exists before the first frame. From then on each sample must be larger than the one
    // before; a loop that held its replies back would show 0 again at the second frame.
    EXPECT_EQ(unread[0], 0);
    for (std::size_t i = 1; i < unread.size(); ++i) {
        EXPECT_GT(unread[i], unread[i - 1])
            << "reply " << i << " was not out before frame " << i + 1;
    }
}

}  // namespace
}  // namespace kelvanor::worker
