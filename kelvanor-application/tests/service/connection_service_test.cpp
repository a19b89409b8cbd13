#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "kelvanor-application/ipc/connection_service.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "support/run_task.hpp"
#include "support/test_service.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;
using testing::TestService;

Json execute(const char* operation, Json arguments = Json::object()) {
    return Json{
        {"feature", "probe"}, {"operation", operation}, {"arguments", std::move(arguments)}};
}

std::string request_text(const std::string& method, const Json& arguments,
                         Uuid client = TestService::default_client()) {
    return telemetry::json::write_json(to_json(new_ipc_request(client, method, arguments)));
}

// One frame around the body, as the client writes it.
std::string frame_text(const std::string& body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    const auto header = telemetry::little_endian::u32_bytes(length);
    return std::string(header.begin(), header.end()) + body;
}

TEST(ConnectionServiceTest, ExecutesAFeatureOperationAndReportsUnknownOnes) {
    TestService service;
    auto echoed = service.call("feature.execute", execute("echo", Json{{"x", 1}}));
    ASSERT_TRUE(echoed.has_value()) << echoed.error().message;
    EXPECT_EQ(*echoed, (Json{{"x", 1}}));

    struct Case {
        std::string method;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {"Feature.execute", execute("echo"), ErrorCode::not_found, "Unknown application request."},
        {"feature.execute", Json{{"feature", "probe "}, {"operation", "echo"}},
         ErrorCode::not_found, "Unknown feature probe "},
        {"feature.execute", execute("nope"), ErrorCode::not_found, "Unknown feature operation"},
        {"feature.execute", Json{{"operation", "echo"}}, ErrorCode::invalid_arguments,
         "Missing feature"},
    };
    for (const auto& c : cases) {
        auto outcome = service.call(c.method, c.arguments);
        ASSERT_FALSE(outcome.has_value()) << c.method;
        EXPECT_EQ(outcome.error().code, c.code);
        EXPECT_EQ(outcome.error().message, c.message);
    }
}

TEST(ConnectionServiceTest, AdmissionRefusesReservedClientsAndDisabledAccess) {
    TestService service;
    auto nil = service.call("capabilities.list", nullptr, Uuid::nil());
    ASSERT_FALSE(nil.has_value());
    EXPECT_EQ(nil.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(nil.error().message, "Reserved client identity.");

    service.tracker->set_assistant_access(false);
    auto disabled = service.call("feature.execute", execute("echo"));
    ASSERT_FALSE(disabled.has_value());
    EXPECT_EQ(disabled.error().code, ErrorCode::disabled);
}

TEST(ConnectionServiceTest, CapabilityListingsShareOneDocumentInIdOrder) {
    TestService service;
    auto first = service.call("capabilities.list", nullptr);
    auto second = service.call("capabilities.list", nullptr);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(*first, *second);
    std::vector<std::string> ids;
    for (const auto& feature : *first) {
        ids.push_back(feature["id"]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"commands", "probe", "state"}));
    // An assistant reads the state feature's operations in the order it should use them.
    std::vector<std::string> state_operations;
    for (const auto& operation : first->back()["operations"]) {
        state_operations.push_back(operation["name"]);
    }
    EXPECT_EQ(state_operations, (std::vector<std::string>{"inspect", "wait_for_change"}));
    // The cached bytes are what the listing carries.
    EXPECT_EQ(telemetry::json::write_json(*first), *service.registry->capabilities_json());
}

TEST(ConnectionServiceTest, SilentClientIsDisconnectedWithoutAnAnswer) {
    TestService service;
    const int fd = service.connect_raw();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testing::read_until_closed(fd), "");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 4s);
    ::close(fd);
}

// Sixteen connections are served at once. Another that arrives meanwhile is
// closed without a frame, and a place comes back when a connection's work ends.
TEST(ConnectionServiceTest, SixteenConnectionsAreServedAtOnceAndAnotherIsClosedUnanswered) {
    TestService service(false);
    auto send_request = [&](const Json& arguments) {
        const int fd = service.connect_raw();
        const std::string frame = frame_text(
            request_text("feature.execute", execute("wait", arguments), Uuid::random_v4()));
        EXPECT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frame.size()));
        return fd;
    };
    std::vector<int> served;
    for (std::size_t c = 0; c < max_ipc_connections; ++c) {
        served.push_back(send_request(Json{{"delay_ms", 4000}}));
    }
    const int turned_away = send_request(Json{{"delay_ms", 0}});
    EXPECT_EQ(testing::read_until_closed(turned_away), "");
    ::close(turned_away);
    for (const int fd : served) {
        EXPECT_NE(testing::read_until_closed(fd), "") << "each of the sixteen is answered";
        ::close(fd);
    }
    // Their places have come back: the next connection is answered.
    const int next = send_request(Json{{"delay_ms", 0}});
    EXPECT_NE(testing::read_until_closed(next), "");
    ::close(next);
}

// A listener that cannot accept ends its generation with the system's text of
// why, for the supervisor to bind again; it does not retry on its own.
TEST(ConnectionServiceTest, AFailedAcceptEndsTheListenerWithTheSystemsText) {
    TestService service(false);
    asio::io_context io;
    const int not_listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(not_listening, 0);
    const std::string ended = testing::run_task(io, run_ipc_host(not_listening, service.context));
    EXPECT_EQ(ended, std::system_category().message(EINVAL));
}

TEST(ConnectionServiceTest, ManyClientsOnFreshConnectionsAreAllAnswered) {
    TestService service(false);
    constexpr int clients = 12;
    constexpr int calls_each = 60;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            const Uuid client = Uuid::random_v4();
            for (int i = 0; i < calls_each; ++i) {
                auto answer =
                    service.call("feature.execute", execute("echo", Json{{"i", i}}), client);
                if (!answer && failures++ == 0) {
                    ADD_FAILURE() << answer.error().message;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

// Clients of other languages connect, write the length and the body in two writes and read
// until the end, many at once: every call is answered, none loses its answer to another's
// connection or to a frame read in pieces.
TEST(ConnectionServiceTest, RawClientsUnderLoadAreEachAnsweredOnce) {
    TestService service(false);
    constexpr int clients = 16;
    constexpr int calls_each = 40;
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < calls_each; ++i) {
                const bool read = (i + c) % 2 == 0;
                const Json arguments =
                    read ? execute("echo", Json{{"i", i}}) : execute("wait", Json{{"delay_ms", 1}});
                const std::string body = request_text("feature.execute", arguments);
                const auto header =
                    telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(body.size()));
                auto fd = platform::connect_local_socket(service.endpoint, 2s);
                if (!fd) {
                    if (lost++ == 0)
                        ADD_FAILURE() << "connect: " << fd.error().error.message;
                    continue;
                }
                (void)::write(*fd, header.data(), header.size());
                (void)::write(*fd, body.data(), body.size());
                const std::string reply = testing::read_until_closed(*fd);
                ::close(*fd);
                if (reply.size() < 4 || reply.find("\"Ok\"") == std::string::npos) {
                    if (lost++ == 0)
                        ADD_FAILURE() << "call " << i << ": " << reply.size();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(lost.load(), 0);
}

TEST(ConnectionServiceTest, InvalidOrOversizedRequestsGetNoAnswer) {
    TestService service;
    for (const std::string& body : {std::string("{\"version\":1}"), std::string("not json")}) {
        const int fd = service.connect_raw();
        testing::send_frame(fd, body);
        EXPECT_EQ(testing::read_until_closed(fd), "");
        ::close(fd);
    }
    const int fd = service.connect_raw();
    const char oversized[4] = {1, 0, 0x10, 0};  // 1 MiB + 1
    ASSERT_EQ(::write(fd, oversized, 4), 4);
    EXPECT_EQ(testing::read_until_closed(fd), "");
    ::close(fd);
}

// Starts a slow call on `fd`, writes again while it runs, and expects the
// connection closed with no answer and the handler's work dropped.
void expect_abandoned_call(TestService& service, int fd) {
    testing::send_frame(fd,
                        request_text("feature.execute", execute("wait", Json{{"delay_ms", 300}})));
    while (service.probe->started == 0) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(::write(fd, "x", 1), 1);
    EXPECT_EQ(testing::read_until_closed(fd), "");
    ::close(fd);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(service.probe->finished, 0);
}

TEST(ConnectionServiceTest, ClientThatWritesAgainAbandonsTheWork) {
    TestService service;
    const int fd = service.connect_raw();
    expect_abandoned_call(service, fd);
}

// The event loop can report a socket that closed as ready after a new one has taken its
// place: the new connection must not read that report as its client speaking again, and
// drop a slow call whose client is still waiting for the answer.
TEST(ConnectionServiceTest, AReadinessReportLeftByAClosedSocketDoesNotAbandonAnotherCall) {
    TestService service;
    asio::io_context io(1);
    int gone[2];
    int call[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gone), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, call), 0);
    auto closing = std::make_unique<IpcStream>(io, gone[0]);
    io.poll();  // the loop has looked at its sockets once and waits to look again
    io.restart();
    testing::send_frame(call[1],
                        request_text("feature.execute", execute("wait", Json{{"delay_ms", 50}})));
    ::close(gone[1]);  // readable at the loop's next look, by then closed here
    asio::post(io, [&] {
        closing.reset();
        asio::co_spawn(
            io, serve_ipc_connection(IpcStream(io, call[0]), service.context, service.registry),
            asio::detached);
    });
    io.run_for(10s);
    const std::string reply = testing::read_until_closed(call[1]);
    ::close(call[1]);
    ASSERT_GT(reply.size(), frame_header_size) << "the call was dropped unanswered";
    auto response = decode_response(reply.substr(frame_header_size));
    ASSERT_TRUE(response.has_value());
    ASSERT_TRUE(response->result.has_value()) << response->result.error().message;
    EXPECT_EQ(*response->result, (Json{{"slept", true}}));
}

// A connection carries one request: once its answer is written the service
// ends it, and a second request sent on it is never read.
TEST(ConnectionServiceTest, AConnectionEndsAfterItsOneAnswer) {
    TestService service;
    for (const char* method : {"feature.execute", "capabilities.list"}) {
        const int fd = service.connect_raw();
        const auto first =
            encode_ipc_request(TestService::default_client(), method, execute("echo"));
        auto reply = ipc_call_on_connection(fd, *first);
        ASSERT_TRUE(reply.has_value()) << method << ": " << reply.error().message;
        EXPECT_TRUE(reply->decode().has_value()) << method;
        const auto second =
            encode_ipc_request(TestService::default_client(), method, execute("echo"));
        EXPECT_FALSE(ipc_call_on_connection(fd, *second).has_value()) << method;
        ::close(fd);
    }
}

// An answer many times the size of a socket buffer arrives whole, as one
// frame, and the connection ends after it with nothing more.
TEST(ConnectionServiceTest, AnAnswerLargerThanASocketBufferComesWholeThenTheEnd) {
    TestService service;
    const Json big{{"text", std::string(900'000, 'x')}};
    const int fd = service.connect_raw();
    const auto request =
        encode_ipc_request(TestService::default_client(), "feature.execute", execute("echo", big));
    ASSERT_TRUE(request.has_value());
    auto reply = ipc_call_on_connection(fd, *request);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply->decode(), big);
    EXPECT_EQ(testing::read_until_closed(fd), "");
    ::close(fd);
}

// Bytes after the request, already there when the service reads it: the
// service must not take them for part of the request, nor race them against a
// handler that answers at once.
TEST(ConnectionServiceTest, AnythingSentWithTheRequestEndsInterestInTheAnswer) {
    struct Case {
        const char* name;
        std::string method;
        Json arguments;
        std::string after;  // sent in the same write as the request
        bool shut_write_side;
        bool answered;
    };
    const std::string second = request_text("feature.execute", execute("echo"));
    const Case cases[] = {
        {"request alone", "feature.execute", execute("echo"), "", false, true},
        {"a second request", "feature.execute", execute("echo"), frame_text(second), false, false},
        {"one more byte", "feature.execute", execute("echo"), "x", false, false},
        {"write side shut", "feature.execute", execute("echo"), "", true, false},
        {"work not started", "feature.execute", execute("wait", Json{{"delay_ms", 0}}), "x", false,
         false},
        // The listing is answered before any race: it does no work to abandon.
        {"capability listing", "capabilities.list", nullptr, "x", false, true},
    };
    TestService service;
    for (const Case& c : cases) {
        asio::io_context io;
        auto [server, client] = testing::stream_pair(io);
        const std::string bytes = frame_text(request_text(c.method, c.arguments)) + c.after;
        ASSERT_EQ(::write(client.native_handle(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        if (c.shut_write_side) {
            ::shutdown(client.native_handle(), SHUT_WR);
        }
        Task<void> serving =
            serve_ipc_connection(std::move(server), service.context, service.registry);
        auto served = [&]() -> Task<bool> {
            co_await std::move(serving);
            co_return true;
        };
        testing::run_task(io, served());
        EXPECT_EQ(testing::read_until_closed(client.native_handle()).empty(), !c.answered)
            << c.name;
    }
    // The same through the listener, written right after connecting: the
    // request has then usually arrived whole when the connection is accepted.
    // A shut that follows the write may come after the answer there, so that
    // case is left to the road above.
    for (const Case& c : cases) {
        if (c.shut_write_side) {
            continue;
        }
        const int fd = service.connect_raw();
        const std::string bytes = frame_text(request_text(c.method, c.arguments)) + c.after;
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(testing::read_until_closed(fd).empty(), !c.answered) << c.name;
        ::close(fd);
    }
    EXPECT_EQ(service.probe->started, 0);
}

// A published read that answers a short request at length.
class LongAnswerFeature : public FeatureHandler {
  public:
    FeatureDescriptor descriptor() const override {
        FeatureDescriptor feature;
        feature.id = "long";
        feature.description = "Long answers";
        const SchemaType any = kinds::AnyValue::schema_type();
        feature.operations.push_back(
            register_operation("text", "Text.", ExecutionClass::published_read, any, any));
        return feature;
    }

    Outcome read(const Json&, Json arguments) const override {
        return Json{{"text", std::string(arguments.value("bytes", std::size_t{0}), 'x')}};
    }
};

// A short read can be answered as soon as its connection is accepted; an
// answer many times a socket buffer still arrives whole, then the end.
TEST(ConnectionServiceTest, ALongAnswerToAShortReadComesWholeThenTheEnd) {
    TestService service(true, [](const auto&) {
        return std::vector<std::shared_ptr<FeatureHandler>>{std::make_shared<LongAnswerFeature>()};
    });
    for (const std::size_t bytes : {std::size_t{10}, std::size_t{900'000}}) {
        const int fd = service.connect_raw();
        const auto request = encode_ipc_request(
            TestService::default_client(), "feature.execute",
            Json{{"feature", "long"}, {"operation", "text"}, {"arguments", {{"bytes", bytes}}}});
        ASSERT_TRUE(request.has_value());
        auto reply = ipc_call_on_connection(fd, *request);
        ASSERT_TRUE(reply.has_value()) << bytes << ": " << reply.error().message;
        auto answer = reply->decode();
        ASSERT_TRUE(answer.has_value()) << bytes << ": " << answer.error().message;
        EXPECT_EQ((*answer)["text"].get_ref<const std::string&>().size(), bytes);
        EXPECT_EQ(testing::read_until_closed(fd), "") << bytes;
        ::close(fd);
    }
    // A client that does not read its long answer holds nobody up, and is let
    // go once the write has waited past its limit.
    const int stalled = service.connect_raw();
    testing::send_frame(
        stalled, request_text("feature.execute", Json{{"feature", "long"},
                                                      {"operation", "text"},
                                                      {"arguments", {{"bytes", 4'000'000}}}}));
    auto other = service.call("feature.execute", execute("echo", Json{{"x", 1}}));
    EXPECT_TRUE(other.has_value()) << other.error().message;
    std::this_thread::sleep_for(frame_write_deadline + 500ms);
    EXPECT_LT(testing::read_until_closed(stalled).size(), std::size_t{4'000'000});
    ::close(stalled);
}

// Raw request text can hold a key twice where the client library cannot: inside the arguments
// the key reaches the operation once, at its first place, with its last value.
TEST(ConnectionServiceTest, KeyGivenTwiceInsideArgumentsReachesTheOperationWithItsLastValue) {
    TestService service;
    // The marker is replaced after encoding by an object that repeats `x`.
    std::string text = request_text("feature.execute", execute("echo", "@"));
    text.replace(text.find("\"@\""), 3, R"({"x":1,"y":0,"x":2})");
    const int fd = service.connect_raw();
    testing::send_frame(fd, text);
    const std::string answer = testing::read_until_closed(fd);
    ::close(fd);
    ASSERT_GT(answer.size(), 4u);
    auto response = decode_response(answer.substr(4));
    ASSERT_TRUE(response.has_value()) << response.error();
    ASSERT_TRUE(response->result.has_value()) << response->result.error().message;
    EXPECT_EQ(telemetry::json::write_json(*response->result), R"({"x":2,"y":0})");
}

TEST(ConnectionServiceTest, UndeliverableResponseCancelsTheJobItNames) {
    TestService service;
    // The padding pushes the encoded response past 8 MiB.
    auto outcome = service.call("feature.execute", execute("job", Json{{"padding", 8'400'000}}));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, ErrorCode::unavailable);  // the service closed without answer
    ASSERT_EQ(service.probe->jobs.size(), 1u);
    auto status_of = [&](const Uuid& job) {
        return service.call("feature.execute", Json{{"feature", "commands"},
                                                    {"operation", "job_status"},
                                                    {"arguments", {{"id", job.to_string()}}}});
    };
    EXPECT_EQ((*status_of(service.probe->jobs[0]))["state"], "cancelling");
    // A response that is delivered leaves its job alone.
    auto small = service.call("feature.execute", execute("job"));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ((*status_of(service.probe->jobs[1]))["state"], "queued");
}

TEST(ConnectionServiceTest, ConfirmationIsUsedOnceAndOnlyByItsClient) {
    TestService service;
    auto asked = service.call("feature.execute", execute("delete"));
    ASSERT_FALSE(asked.has_value());
    EXPECT_EQ(asked.error().code, ErrorCode::confirmation_required);
    EXPECT_EQ(asked.error().message, "Delete it?");
    const Json id = asked.error().details.at("confirmation_id");

    const Uuid other = Uuid::random_v4();
    auto foreign =
        service.call("confirmation.respond", Json{{"id", id}, {"action", "accept"}}, other);
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().message, "Confirmation belongs to another client.");

    auto accepted = service.call("confirmation.respond", Json{{"id", id}, {"action", "accept"}});
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(*accepted, (Json{{"deleted", true}}));

    auto again = service.call("confirmation.respond", Json{{"id", id}, {"action", "accept"}});
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, ErrorCode::conflict);
    EXPECT_EQ(again.error().message, "Confirmation expired or was already used.");

    auto declined_id =
        service.call("feature.execute", execute("delete")).error().details.at("confirmation_id");
    auto declined =
        service.call("confirmation.respond", Json{{"id", declined_id}, {"action", "Accept"}});
    ASSERT_FALSE(declined.has_value());
    EXPECT_EQ(declined.error().code, ErrorCode::cancelled);
    EXPECT_EQ(declined.error().message, "The user cancelled the action.");
}

TEST(ConnectionServiceTest, NativeConfirmationWaitsForTheUserAndRefusesANinthPrompt) {
    TestService service;
    auto confirmation_id = [&] {
        return service.call("feature.execute", execute("delete"))
            .error()
            .details.at("confirmation_id");
    };
    // The UI side: confirm the first prompt it sees.
    std::thread ui([&] {
        while (true) {
            if (auto prompt = service.context->native_prompts.try_pop()) {
                EXPECT_EQ(prompt->prompt, "Delete it?");
                prompt->answer.send(true);
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    auto confirmed = service.call("confirmation.native", Json{{"id", confirmation_id()}});
    ui.join();
    ASSERT_TRUE(confirmed.has_value());

    // Eight prompts nobody answers fill the queue.
    std::vector<std::thread> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.emplace_back([&service, id = confirmation_id()] {
            (void)service.call("confirmation.native", Json{{"id", id}});
        });
    }
    while (service.context->native_prompts.size() < 8) {
        std::this_thread::sleep_for(1ms);
    }
    auto ninth = service.call("confirmation.native", Json{{"id", confirmation_id()}});
    ASSERT_FALSE(ninth.has_value());
    EXPECT_EQ(ninth.error().code, ErrorCode::busy);
    EXPECT_EQ(ninth.error().retry_after_ms, 250u);
    // Declining closes each answer: every waiting call ends cancelled.
    while (auto prompt = service.context->native_prompts.try_pop()) {
    }
    for (auto& thread : waiting) {
        thread.join();
    }
}

// The UI side takes each prompt off the queue as it comes and shows them one after another: the
// prompts it holds unanswered still wait for the user and count against the eight.
TEST(ConnectionServiceTest, PromptsTheUiSideTookButDidNotAnswerStillCountAgainstTheEight) {
    TestService service;
    auto confirmation_id = [&] {
        return service.call("feature.execute", execute("delete"))
            .error()
            .details.at("confirmation_id");
    };
    std::vector<NativeConfirmationPrompt> held;
    std::vector<std::thread> waiting;
    auto take = [&](std::size_t count) {
        while (held.size() < count) {
            if (auto prompt = service.context->native_prompts.try_pop())
                held.push_back(std::move(*prompt));
            else
                std::this_thread::sleep_for(1ms);
        }
    };
    for (int i = 0; i < 8; ++i) {
        waiting.emplace_back([&service, id = confirmation_id()] {
            (void)service.call("confirmation.native", Json{{"id", id}});
        });
    }
    take(8);
    EXPECT_EQ(service.context->native_prompts.size(), 0u);
    auto ninth = service.call("confirmation.native", Json{{"id", confirmation_id()}});
    ASSERT_FALSE(ninth.has_value());
    EXPECT_EQ(ninth.error().code, ErrorCode::busy);
    EXPECT_EQ(ninth.error().message, "Too many native confirmation prompts.");
    // Answering one gives its place to the next prompt.
    held.front().answer.send(false);
    waiting.emplace_back([&service, id = confirmation_id()] {
        (void)service.call("confirmation.native", Json{{"id", id}});
    });
    take(9);
    held.clear();  // declining closes every other answer
    for (auto& thread : waiting) {
        thread.join();
    }
    EXPECT_EQ(service.context->native_prompts_waiting->load(), 0u);
}

TEST(ConnectionServiceTest, GlobalRateLimitRefusesTheSixtyFifthBurstRequest) {
    TestService service;
    ApplicationServiceContext& context = *service.context;
    const auto now = std::chrono::steady_clock::now();
    // Sixty-four clients take the global bucket's 64 tokens at one instant.
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(context.rate_limiter.admit(Uuid::random_v4(), now).has_value()) << i;
    }
    auto refused = context.rate_limiter.admit(Uuid::random_v4(), now);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "Global request rate exceeded. Batch queries and wait before retrying.");
}

TEST(ConnectionServiceTest, ClientRateLimitAndClientTable) {
    RequestRateLimiter limiter;
    const auto now = std::chrono::steady_clock::now();
    const Uuid client = Uuid::random_v4();
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(limiter.admit(client, now).has_value());
    }
    auto refused = limiter.admit(client, now);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "Client request rate exceeded. Reuse snapshots and avoid tight polling.");

    RequestRateLimiter table;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(table.admit(Uuid::random_v4(), now + i * 500ms).has_value());
    }
    auto full = table.admit(Uuid::random_v4(), now + 40s);
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().message, "Too many active clients.");
    // Clients unseen for 60 s make room.
    EXPECT_TRUE(table.admit(Uuid::random_v4(), now + 100s).has_value());
}

}  // namespace
}  // namespace kelvanor::application

namespace kelvanor::application {
namespace {

TEST(StateOverIpcTest, WaitForChangeSeesAPublicationAndClosingAbandonsAWait) {
    testing::TestService service;
    std::thread publisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto update = PublicationUpdate::publish("tracks", Json{{"t", 1}});
        service.publication->updates().try_push(update);
    });
    auto changed = service.call("feature.execute",
                                Json{{"feature", "state"},
                                     {"operation", "wait_for_change"},
                                     {"arguments", {{"after_revision", 0}, {"timeout_ms", 5000}}}});
    publisher.join();
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_EQ((*changed)["revision"], 1);
    EXPECT_EQ((*changed)["data"]["tracks"], (Json{{"t", 1}}));

    // A client that closes while its wait runs gets nothing and costs nothing.
    const int fd = service.connect_raw();
    testing::send_frame(fd,
                        telemetry::json::write_json(to_json(new_ipc_request(
                            TestService::default_client(), "feature.execute",
                            Json{{"feature", "state"},
                                 {"operation", "wait_for_change"},
                                 {"arguments", {{"after_revision", 9}, {"timeout_ms", 10000}}}}))));
    ::shutdown(fd, SHUT_WR);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testing::read_until_closed(fd), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ::close(fd);
}

}  // namespace
}  // namespace kelvanor::application
