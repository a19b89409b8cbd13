#include "kelvanor-mcp/server/tool_calls.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/ipc/envelopes.hpp"
#include "kelvanor-mcp/server/tool_list.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "support/desk_fixture.hpp"
#include "support/ipc_peer.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_value.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp {
namespace {

using application::ErrorCode;
using namespace std::chrono_literals;

RequestContext context_for(const McpServer&) {
    return RequestContext{RequestId{std::int64_t{1}}, CancelSignal::make(), nullptr,
                          Json::object()};
}

// A result as the client reads it: a published read's may be the program's bytes.
Json as_written(const Json& result) {
    return telemetry::json::read_json(telemetry::json::write_json(result)).value();
}

Json call(McpServer& server, const std::string& name, Json arguments = nullptr) {
    Json params{{"name", name}};
    if (!arguments.is_null()) {
        params["arguments"] = std::move(arguments);
    }
    auto answer = testing::run_task(call_mcp_tool(server, params, context_for(server)));
    return answer ? as_written(**answer) : Json();
}

TEST(ToolCallsTest, RendersValuesAndErrors) {
    struct Case {
        Outcome answer;
        std::string structured;
        bool error;
    };
    const Case cases[] = {
        {Json{{"a", 1}}, R"({"a":1})", false},
        {Json(3), R"({"data":3})", false},
        {Json(nullptr), R"({"data":null})", false},
        {Json::array({1}), R"({"data":[1]})", false},
        {std::unexpected(too_many_requests()),
         R"({"code":"busy","message":"Too many concurrent requests; use bulk queries.","retry_after_ms":250})",
         true},
    };
    for (const auto& c : cases) {
        const Json result = render_tool_result(c.answer);
        EXPECT_EQ(telemetry::json::write_json(result["structuredContent"]), c.structured);
        EXPECT_EQ(result["content"][0]["text"], c.structured);
        EXPECT_EQ(result["content"][0]["type"], "text");
        EXPECT_EQ(result["isError"], c.error);
        // A tool with an output schema: its error is the text alone, its value as before.
        const Json checked = render_tool_result(c.answer, true);
        EXPECT_EQ(checked.contains("structuredContent"), !c.error) << c.structured;
        EXPECT_EQ(checked["content"][0]["text"], c.structured);
        EXPECT_EQ(checked["isError"], c.error);
    }
}

TEST(ToolCallsTest, RefusesBadNamesAndConnectArgumentsWithoutReachingTheProgram) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), false);
    const Json unknown = call(*server, "kelvanor");
    EXPECT_EQ(unknown["structuredContent"],
              (Json{{"code", "not_found"}, {"message", "Unknown Kelvanor capability"}}));
    const Json with_arguments = call(*server, "kelvanor__connect", Json{{"x", 1}});
    EXPECT_EQ(with_arguments["structuredContent"]["message"],
              "Connecting does not accept arguments.");
    const Json disabled = call(*server, "kelvanor__connect", Json::object());
    EXPECT_EQ(disabled["structuredContent"],
              (Json{{"code", "unavailable"},
                    {"message",
                     "Kelvanor is not running; this connection has automatic startup disabled."}}));
}

TEST(ToolCallsTest, ConnectStartsTheProgramAndCallsAreForwarded) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    const Json connected = call(*server, "kelvanor__connect");
    EXPECT_EQ(connected["isError"], false) << connected.dump();
    EXPECT_EQ(
        connected["structuredContent"],
        (Json{{"connected", true},
              {"next_step", "Discover Kelvanor tools again before selecting an operation."}}));
    const Json echoed = call(*server, "probe__echo", Json{{"x", 1}});
    EXPECT_EQ(echoed["structuredContent"], (Json{{"x", 1}}));
    const Json empty = call(*server, "probe__echo");
    EXPECT_EQ(empty["structuredContent"], Json::object());
    // A tool name split after its first "__": an operation the program does not have.
    const Json nested = call(*server, "probe__echo__twice");
    EXPECT_EQ(nested["isError"], true);
    // The program asks for consent; without form elicitation its own dialog settles it.
    const Json deleted = call(*server, "probe__delete");
    EXPECT_EQ(deleted["structuredContent"], (Json{{"deleted", true}})) << deleted.dump();
}

// An object the program answers goes into the result as the program's bytes,
// whatever the operation's kind: the same text that rendering the decoded value
// gives. Any other answer is decoded and rendered.
TEST(ToolCallsTest, AnObjectAnswerCarriesTheProgramsBytesAsTheRenderedResult) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    ASSERT_EQ(call(*server, "kelvanor__connect")["isError"], false);
    const Json arguments{{"quote", "say \"hi\""}, {"path", "C:\\x"}, {"n", 1.5}};
    const Json params{{"name", "probe__echo"}, {"arguments", arguments}};
    auto read = testing::run_task(call_mcp_tool(*server, params, context_for(*server)));
    ASSERT_TRUE(read && *read);
    const auto bytes = telemetry::json::verbatim_text(**read);
    ASSERT_TRUE(bytes.has_value()) << "the program's object, not decoded";
    EXPECT_EQ(*bytes, telemetry::json::write_json(render_tool_result(arguments)));
    // A job's object too.
    const Json waited{{"name", "probe__wait"}, {"arguments", Json::object()}};
    auto job = testing::run_task(call_mcp_tool(*server, waited, context_for(*server)));
    ASSERT_TRUE(job && *job);
    const auto job_bytes = telemetry::json::verbatim_text(**job);
    ASSERT_TRUE(job_bytes.has_value());
    EXPECT_EQ(*job_bytes, telemetry::json::write_json(render_tool_result(Json{{"slept", true}})));
    // The program's refusal is decoded.
    const Json unknown{{"name", "probe__nothing"}, {"arguments", Json::object()}};
    auto refused = testing::run_task(call_mcp_tool(*server, unknown, context_for(*server)));
    ASSERT_TRUE(refused && *refused);
    EXPECT_FALSE(telemetry::json::verbatim_text(**refused).has_value());
    EXPECT_EQ((**refused)["isError"], true);
}

// An error keeps its structured content unless the client was listed the tool
// with an output schema: connecting tells the client of no tool.
TEST(ToolCallsTest, AnErrorLosesItsStructuredContentOnceTheToolIsListedWithAnOutputSchema) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    ASSERT_EQ(call(*server, "kelvanor__connect")["isError"], false);
    const Json before = call(*server, "probe__unpublished");
    EXPECT_EQ(before["isError"], true);
    ASSERT_TRUE(before.contains("structuredContent")) << before.dump();
    EXPECT_EQ(before["structuredContent"]["message"], "Not published yet. Retry shortly.");

    RequestContext context{RequestId{std::int64_t{1}}, CancelSignal::make(),
                           std::make_shared<PeerHandle>(), Json::object()};
    ASSERT_TRUE(testing::run_task(list_mcp_tools(*server, context)));
    const Json listed = call(*server, "probe__unpublished");
    EXPECT_EQ(listed["isError"], true);
    EXPECT_FALSE(listed.contains("structuredContent")) << listed.dump();
    EXPECT_EQ(listed["content"][0]["text"],
              telemetry::json::write_json(before["structuredContent"]));
    // A tool not listed with one keeps it.
    EXPECT_TRUE(call(*server, "probe__echo__twice").contains("structuredContent"));
}

// The program sees a call's arguments as given, a null among them; only a call
// without any gets an empty object.
TEST(ToolCallsTest, ArgumentsAreForwardedAsGivenAndLeftOutAsAnEmptyObject) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    ASSERT_EQ(call(*server, "kelvanor__connect")["isError"], false);
    const Json params{{"name", "probe__echo"}, {"arguments", nullptr}};
    auto with_null = testing::run_task(call_mcp_tool(*server, params, context_for(*server)));
    ASSERT_TRUE(with_null && *with_null);
    EXPECT_EQ(as_written(**with_null)["structuredContent"], (Json{{"data", nullptr}}));
    EXPECT_EQ(call(*server, "probe__echo")["structuredContent"], Json::object());
}

// A stand-in endpoint that answers one request per connection and then waits
// for the caller to close its end; true when it did, with nothing more sent.
bool answer(int fd, const application::Request& request) {
    return testing::write_ipc_reply(fd, request, Json{{"n", 1}});
}

bool answer_once_and_see_the_close(int fd) {
    auto request = testing::read_ipc_request(fd);
    if (!request || !answer(fd, *request)) {
        return false;
    }
    char buffer[4096];
    pollfd closed{fd, POLLIN, 0};
    return ::poll(&closed, 1, 2000) == 1 && ::read(fd, buffer, sizeof buffer) == 0;
}

// Each request to the desktop program goes over a connection of its own, which
// the server closes once the answer is read: none is kept for the next call.
TEST(ToolCallsTest, EveryRequestToTheProgramOpensAndClosesItsOwnConnection) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), false);
    auto listener = platform::create_owner_only_listener(server->endpoint);
    ASSERT_TRUE(listener.has_value()) << listener.error().message;
    constexpr int calls = 3;
    std::atomic<int> closed_after_one_answer{0};
    std::thread peer([&, fd = listener->fd()] {
        for (int i = 0; i < calls; ++i) {
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 5000) != 1) {
                return;
            }
            const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            if (answer_once_and_see_the_close(connection)) {
                ++closed_after_one_answer;
            }
            ::close(connection);
        }
    });
    for (int i = 0; i < calls; ++i) {
        auto answer = testing::run_task(start_or_attach_application(
            *server, "feature.execute", Json::object(), CancelSignal::make()));
        ASSERT_TRUE(answer.has_value()) << i << ": " << answer.error().message;
        EXPECT_EQ(*answer, (Json{{"n", 1}}));
    }
    peer.join();
    EXPECT_EQ(closed_after_one_answer.load(), calls);
}

// Calls waiting on the program hold no thread: as many as there are permits
// wait for their answers at once, more than the four threads kept for blocking
// work. The program here answers none until all of them have arrived.
TEST(ToolCallsTest, EveryPermittedCallWaitsOnTheProgramAtOnce) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), false);
    auto listener = platform::create_owner_only_listener(server->endpoint);
    ASSERT_TRUE(listener.has_value()) << listener.error().message;
    constexpr int calls = static_cast<int>(tool_call_permits);
    std::atomic<int> answered{0};
    std::thread peer([&, fd = listener->fd()] {
        std::vector<std::pair<int, application::Request>> waiting;
        while (static_cast<int>(waiting.size()) < calls) {
            pollfd incoming{fd, POLLIN, 0};
            if (::poll(&incoming, 1, 5000) != 1) {
                break;  // a call never arrived
            }
            const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (auto request =
                    connection >= 0 ? testing::read_ipc_request(connection) : std::nullopt) {
                waiting.emplace_back(connection, std::move(*request));
            }
        }
        for (auto& [connection, request] : waiting) {
            if (static_cast<int>(waiting.size()) == calls && answer(connection, request)) {
                ++answered;
            }
            ::close(connection);
        }
    });
    std::vector<std::future<Outcome>> results;
    for (int i = 0; i < calls; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            return testing::run_task(start_or_attach_application(
                *server, "feature.execute", Json::object(), CancelSignal::make()));
        }));
    }
    for (auto& result : results) {
        const Outcome outcome = result.get();
        ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
        EXPECT_EQ(*outcome, (Json{{"n", 1}}));
    }
    peer.join();
    EXPECT_EQ(answered.load(), calls);
}

// A request over the 1 MiB request limit is refused only once the program is reached: a
// program that is not running is started first, and stays up for the next call.
TEST(ToolCallsTest, AnOversizedRequestStartsTheProgramBeforeItIsRefused) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    ASSERT_FALSE(testing::run_task(
        attach_only(*server, "capabilities.list", Json::object(), CancelSignal::make())));
    const Json oversized{{"text", std::string(application::request_frame_limit, 'x')}};
    auto refused = testing::run_task(
        start_or_attach_application(*server, "feature.execute", oversized, CancelSignal::make()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message,
              "Result exceeds the response limit; paginate or narrow the request.");
    auto attached = testing::run_task(
        attach_only(*server, "capabilities.list", Json::object(), CancelSignal::make()));
    ASSERT_TRUE(attached.has_value()) << "the program was started";
    EXPECT_TRUE(attached->has_value()) << attached->error().message;
}

TEST(ToolCallsTest, StartFailuresAndTheCoolDown) {
    testing::TempRuntime runtime;
    auto missing = testing::make_server(runtime.path() / "no-such-program", true);
    const Json cannot = call(*missing, "kelvanor__connect");
    EXPECT_EQ(cannot["structuredContent"]["message"],
              "Cannot start " + (runtime.path() / "no-such-program").string() +
                  ": No such file or directory");

    // A program that runs but never opens the endpoint.
    auto silent = testing::make_server("/bin/true", true);
    silent->timing =
        LaunchTiming{.attempts_after_start = 3, .wait_before_attempt = 10ms, .cool_down = 5s};
    const std::string never =
        "Kelvanor did not become available after startup. Open Kelvanor and retry.";
    EXPECT_EQ(call(*silent, "kelvanor__connect")["structuredContent"]["message"], never);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call(*silent, "kelvanor__connect")["structuredContent"]["message"], never);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // refused without a new start
}

TEST(ToolCallsTest, ConcurrentCallsShareOneStart) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    std::vector<std::future<Json>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(std::async(std::launch::async, [&] {
            return call(*server, "probe__echo", Json{{"i", 1}});
        }));
    }
    for (auto& result : calls) {
        EXPECT_EQ(result.get()["structuredContent"], (Json{{"i", 1}}));
    }
}

TEST(ToolCallsTest, WithEveryPermitTakenACallIsRefusedAsBusyWithoutReachingTheProgram) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    for (std::ptrdiff_t i = 0; i < tool_call_permits; ++i) {
        ASSERT_TRUE(server->call_permits.try_acquire());
    }
    const Json refused = call(*server, "kelvanor__connect");
    EXPECT_EQ(refused["isError"], true);
    EXPECT_EQ(refused["structuredContent"],
              (Json{{"code", "busy"},
                    {"message", "Too many concurrent requests; use bulk queries."},
                    {"retry_after_ms", 250}}));
    server->call_permits.release(tool_call_permits);
    // With a permit free again, the same call goes through.
    EXPECT_EQ(call(*server, "kelvanor__connect")["isError"], false);
}

TEST(ToolCallsTest, ACancelledCallHasNoAnswerAndFreesItsPermit) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    testing::start_standin(*server);
    auto context = context_for(*server);
    const Json params{{"name", "probe__wait"}, {"arguments", {{"delay_ms", 20000}}}};
    auto pending = std::async(std::launch::async, [&] {
        return testing::run_task(call_mcp_tool(*server, params, context));
    });
    std::this_thread::sleep_for(300ms);
    context.cancel->fire();
    EXPECT_EQ(pending.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(pending.get().has_value());
    int free_permits = 0;
    while (server->call_permits.try_acquire()) {
        ++free_permits;
    }
    EXPECT_EQ(free_permits, tool_call_permits);
}

}  // namespace
}  // namespace kelvanor::mcp
