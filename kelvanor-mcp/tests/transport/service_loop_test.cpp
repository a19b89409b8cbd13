#include "kelvanor-mcp/transport/service_loop.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "kelvanor-mcp/transport/client_messages.hpp"
#include "kelvanor-mcp/transport/input_pump.hpp"
#include "kelvanor-mcp/transport/signal_wait.hpp"
#include "support/desk_fixture.hpp"
#include "support/pipe_peer.hpp"

namespace kelvanor::mcp {
namespace {

using namespace std::chrono_literals;
using testing::LineReader;
using testing::Pipe;

// echo answers its params; slow waits for its cancellation (or params.ms)
// and then answers anyway; elicit asks the client and answers with the reply;
// big answers params.bytes of text; mark (called once) tells the test it ran.
class FakeHandler : public RequestHandler {
  public:
    Task<HandlerAnswer> handle_request(const McpMessage& request,
                                       const RequestContext& context) override {
        const Json& params = request.params();
        if (request.method() == "tools/call" && params.value("name", "") == "slow") {
            if (co_await wait_for_signal(
                    context.cancel, std::chrono::steady_clock::now() +
                                        std::chrono::milliseconds(params.value("ms", 60'000)))) {
                ++slow_cancelled;
            }
            co_return Json{{"late", true}};
        }
        if (request.method() == "tools/call" && params.value("name", "") == "elicit") {
            Json question = Json::object();
            question["message"] = "ok?";
            auto reply = co_await context.peer->request(
                std::string("elicitation/create"), std::move(question), 5s, false, context.cancel);
            co_return reply.value;
        }
        if (request.method() == "tools/call" && params.value("name", "") == "big") {
            co_return Json{{"text", std::string(params.value("bytes", std::size_t{0}), 'x')}};
        }
        if (request.method() == "tools/call" && params.value("name", "") == "mark") {
            marked.set_value();
        }
        co_return params;
    }
    // roots/list_changed keeps its task until the test lets it go.
    void handle_notification(const McpMessage& notification, const NotificationContext&) override {
        if (notification.method() == "notifications/roots/list_changed") {
            held.wait();
        }
        std::lock_guard lock(mutex);
        ++notifications;
        notified.notify_all();
    }
    // The number of notifications handled once `count` have been, or at most 10 s later.
    int notifications_after(int count) {
        std::unique_lock lock(mutex);
        notified.wait_for(lock, 10s, [&] { return notifications >= count; });
        return notifications;
    }
    std::mutex mutex;
    std::condition_variable notified;
    int notifications = 0;
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    std::atomic<int> slow_cancelled{0};
    std::promise<void> marked;
};

std::string call(int id, const std::string& name, const std::string& extra = "") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":")" + name + "\"" + extra + "}}\n";
}

std::string cancel(int id) {
    return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
           std::to_string(id) + "}}\n";
}

// A loop with its transport over two pipes; the test plays the client.
class Harness {
  public:
    Harness()
        : transport(std::make_shared<BoundedTransport>(
              std::make_unique<DeadlineWriter>(output.release_write()))),
          owner(CancelSignal::make()),
          loop(ServiceLoop::create(transport, handler, std::make_shared<PeerHandle>(), owner,
                                   testing::test_runtime())),
          pump(input.read_fd, *transport,
               InputEvents{.message = [this](McpMessage m) { loop->incoming(std::move(m)); },
                           .ended = [this] { loop->input_ended(); }}),
          lines(output.read_fd) {}

    void start() {
        pump.start(testing::test_runtime().blocking());
        ended = asio::co_spawn(testing::test_runtime().new_strand(), loop->run(), asio::use_future);
    }
    void send(const std::string& text) { testing::write_all(input.write_fd, text); }
    EndReason finish() {
        auto reason = ended.get();
        pump.stop();
        return reason;
    }

    Pipe input;
    Pipe output;
    std::shared_ptr<FakeHandler> handler = std::make_shared<FakeHandler>();
    std::shared_ptr<BoundedTransport> transport;
    std::shared_ptr<CancelSignal> owner;
    std::shared_ptr<ServiceLoop> loop;
    InputPump pump;
    LineReader lines;
    std::future<EndReason> ended;
};

TEST(ServiceLoopTest, ACancelledRequestIsNeverAnswered) {
    Harness h;
    h.start();
    h.send(call(1, "slow"));
    h.send(cancel(1));
    h.send(call(2, "echo"));
    EXPECT_EQ(h.lines.next_json()->at("id"), 2);
    h.input.close_write();
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
    EXPECT_TRUE(h.lines.rest(500ms).empty());
    EXPECT_EQ(h.handler->notifications_after(1), 1);  // the cancellation still reaches the handler
}

// The loop hands a notification to the handler and goes on reading: a handler
// still at work on one holds up no request after it.
TEST(ServiceLoopTest, ANotificationsHandlerHoldsUpNoLaterRequest) {
    Harness h;
    h.start();
    h.send(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})"
           "\n");
    h.send(call(1, "echo"));
    auto answer = h.lines.next_json();
    h.handler->release.set_value();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("id"), 1);
    EXPECT_EQ(h.handler->notifications_after(1), 1);
    h.input.close_write();
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
}

// The message a client line holds, as the reading thread hands it to the loop.
McpMessage message_of(std::string line) {
    line.pop_back();  // the newline
    auto parsed = parse_client_line(line);
    EXPECT_EQ(parsed.verdict, LineVerdict::message) << line;
    return std::move(parsed.message);
}

void spin_for(std::chrono::nanoseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// The client may reuse an id as soon as it has cancelled the request: the
// cancellation reaches the old request and the new one gets its answer. The
// test hands the messages to the loop as the reading thread does, each round
// a little later after the cancellation, so that the new request reaches the
// loop at every point of its handling of the cancellation.
TEST(ServiceLoopTest, ARequestReusingAJustCancelledIdIsAnswered) {
    Harness h;
    h.start();
    constexpr int rounds = 2000;
    for (int id = 1; id <= rounds; ++id) {
        h.loop->incoming(message_of(call(id, "slow")));
        h.loop->incoming(message_of(cancel(id)));
        spin_for(std::chrono::nanoseconds((id % 200) * 250));
        h.loop->incoming(message_of(call(id, "echo")));
        // One answer under the id: the new request's, or the old one's late answer in its place.
        auto answer = h.lines.next_json(5s);
        ASSERT_TRUE(answer) << "round " << id << " got no answer";
        ASSERT_EQ(answer->at("id"), id);
    }
    h.input.close_write();
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
    EXPECT_TRUE(h.lines.rest(500ms).empty());
    EXPECT_EQ(h.handler->slow_cancelled, rounds);
}

TEST(ServiceLoopTest, ANinthUnansweredRequestEndsTheSessionWithoutAReply) {
    Harness h;
    h.start();
    for (int id = 1; id <= 8; ++id) {
        h.send(call(id, "slow", R"(,"ms":200)"));
    }
    h.send(call(9, "echo"));
    // Standard input stays open: the ninth request itself ends the session.
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
    EXPECT_FALSE(h.transport->shared()->is_open());
    // Neither the ninth request nor the eight before it is answered once the transport closed.
    EXPECT_TRUE(h.lines.rest(500ms).empty());
    const auto later = h.transport->send_message(make_result(RequestId{std::int64_t{1}}, Json()));
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().text, "MCP connection closed");
}

// Reads exactly `count` bytes of what the server wrote, however the pipe splits them.
std::string read_bytes(int fd, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const auto n = ::read(fd, bytes.data() + got, count - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

TEST(ServiceLoopTest, ARequestSentAsAnAnswerArrivesTakesThePlaceOfTheAnsweredOne) {
    Harness h;
    h.start();
    for (int id = 1; id <= 7; ++id) {
        h.send(call(id, "slow"));
    }
    // The eighth answer is far larger than the pipe holds, so its line is still being written
    // while the client reads its start and sends its next request at once.
    h.send(call(8, "big", R"(,"bytes":1000000)"));
    EXPECT_EQ(read_bytes(h.output.read_fd, 24), R"({"jsonrpc":"2.0","id":8,)");
    auto marked = h.handler->marked.get_future();
    h.send(call(9, "mark"));
    // The client has eight requests unanswered, not nine: the ninth is served. (The wait stays
    // below the two seconds the large answer may take to be written.)
    ASSERT_EQ(marked.wait_for(1500ms), std::future_status::ready) << "the request was refused";
    auto rest = h.lines.next();
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->size(), std::string(R"("result":{"text":""}})").size() + 1'000'000);
    auto answer = h.lines.next_json();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("id"), 9);
    EXPECT_TRUE(h.transport->shared()->is_open());
    for (int id = 1; id <= 7; ++id) {
        h.send(cancel(id));
    }
    h.input.close_write();
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
}

// A notification padded with blanks to `bytes` before its newline: nothing answers it.
std::string padded_notification(std::size_t bytes) {
    std::string line = R"({"jsonrpc":"2.0","method":"notifications/padding"})";
    line.resize(bytes, ' ');
    return line + "\n";
}

TEST(ServiceLoopTest, InputOverALimitEndsTheSessionWithoutAReply) {
    struct Case {
        const char* name;
        // A pause of 1.1 s comes before each write after the first. What follows the byte that
        // breaks a limit stays unread, so it must fit in the pipe.
        std::vector<std::string> writes;
    };
    std::string sixty_five_in_one_write;
    for (int i = 0; i < 64; ++i) {
        sixty_five_in_one_write += R"({"jsonrpc":"2.0","method":"n"})"
                                   "\n";
    }
    sixty_five_in_one_write += call(1, "echo");
    const std::string two_mebibytes_and_one = padded_notification(700'000) +
                                              padded_notification(700'000) +
                                              std::string(max_window_bytes - 1'400'002 + 1, ' ');
    const Case cases[] = {
        {"the 65th line of a window", {sixty_five_in_one_write}},
        {"a line over 1 MiB", {std::string(max_message_bytes + 1, ' ') + "\n" + call(2, "echo")}},
        {"a carriage return that tips a line over 1 MiB",
         {std::string(max_message_bytes, ' ') + "\r\n" + call(3, "echo")}},
        {"2,097,153 bytes in a window", {two_mebibytes_and_one + call(4, "echo")}},
        {"a line whose size runs across windows",
         // The second write ends where the line passes 1 MiB: the input stops being read there.
         {std::string(600'000, ' '), std::string(max_message_bytes + 1 - 600'000, ' ')}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.start();
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(1100ms);
            }
            h.send(c.writes[i]);
        }
        // The write end stays open: the input ends because of the limit.
        EXPECT_EQ(h.finish(), EndReason::InputClosed) << c.name;
        const auto rest = h.lines.rest(300ms);
        EXPECT_TRUE(rest.empty()) << c.name << ": " << (rest.empty() ? "" : rest.front());
    }
}

TEST(ServiceLoopTest, MessagesBeforeTheReadThatBreaksALimitAreServed) {
    Harness h;
    h.start();
    h.send(call(1, "echo"));
    EXPECT_EQ(h.lines.next_json()->at("id"), 1);
    h.send(std::string(max_message_bytes + 1, ' '));
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
}

TEST(ServiceLoopTest, ARepeatedUnansweredIdEndsTheConnection) {
    Harness h;
    h.start();
    h.send(call(1, "slow", R"(,"ms":200)"));
    h.send(call(1, "echo"));
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
    // The admitted request's answer cannot be written once the rule closed the transport.
    EXPECT_TRUE(h.lines.rest(500ms).empty());
}

TEST(ServiceLoopTest, AnswersReadyWithinTheDrainAreWrittenAfterTheInputEnds) {
    Harness h;
    h.start();
    h.send(call(1, "slow", R"(,"ms":300)"));
    h.input.close_write();
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
    auto answer = h.lines.next_json(1s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("result").at("late"), true);
}

TEST(ServiceLoopTest, OwnerCancellationFiresEveryRequestSignal) {
    Harness h;
    h.start();
    h.send(call(1, "slow"));
    h.send(call(2, "slow"));
    std::this_thread::sleep_for(100ms);
    h.owner->fire();
    EXPECT_EQ(h.finish(), EndReason::Cancelled);
    // Both handlers saw the signal at once and answered within the 2 s drain.
    EXPECT_EQ(h.lines.rest(500ms).size(), 2u);
}

TEST(ServiceLoopTest, CarriesServerRequestsAndDeliversTheClientAnswer) {
    Harness h;
    h.start();
    h.send(call(1, "elicit"));
    auto request = h.lines.next_json();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->at("method"), "elicitation/create");
    h.send(R"({"jsonrpc":"2.0","id":99,"result":{}})"
           "\n");  // an id the server never used
    h.send(R"({"jsonrpc":"2.0","id":)" + request->at("id").dump() +
           R"(,"result":{"action":"accept"}})"
           "\n");
    auto answer = h.lines.next_json();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("id"), 1);
    EXPECT_EQ(answer->at("result").at("action"), "accept");
    h.input.close_write();
    EXPECT_EQ(h.finish(), EndReason::InputClosed);
}

}  // namespace
}  // namespace kelvanor::mcp
