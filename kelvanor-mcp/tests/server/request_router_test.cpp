#include "kelvanor-mcp/server/request_router.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "kelvanor-mcp/transport/client_messages.hpp"
#include "support/desk_fixture.hpp"

namespace kelvanor::mcp {
namespace {

using namespace std::chrono_literals;

// Both arguments are spliced in unescaped, so params must itself be valid JSON text. EXPECT is
// used because ASSERT macros need a function returning void.
McpMessage request(const std::string& method, const std::string& params) {
    auto parsed = parse_client_line(R"({"jsonrpc":"2.0","id":1,"method":")" + method +
                                    R"(","params":)" + params + "}");
    EXPECT_EQ(parsed.verdict, LineVerdict::message);
    return parsed.message;
}

// Every call makes a fresh cancel signal, so firing one context leaves the others untouched,
// although all share request id 1.
RequestContext context() {
    return RequestContext{RequestId{std::int64_t{1}}, CancelSignal::make(),
                          std::make_shared<PeerHandle>(), Json::object()};
}

// A call or a listing cut short by its cancellation is answered as cancelled (an answer the
// service loop writes when the connection winds down, and drops after the client's own
// cancellation).
TEST(RequestRouterTest, CancelledCallsAndListingsAreAnsweredAsCancelled) {
    testing::TempRuntime runtime;
    auto server = testing::make_server(testing::standin_desk_path(), true);
    testing::start_standin(*server);
    RequestRouter router(server);

    const RequestContext waiting = context();
    const McpMessage waiting_call =
        request("tools/call", R"({"name":"probe__wait","arguments":{"delay_ms":20000}})");
    // The lambda borrows router and the request by reference; the future from std::async blocks on
    // destruction, so they outlive the task even if an assertion returns early.
    auto call = std::async(std::launch::async, [&] {
        return testing::run_task(router.handle_request(waiting_call, waiting));
    });
    // Gives the call time to get under way, so the signal reaches it mid-wait.
    std::this_thread::sleep_for(300ms);
    waiting.cancel->fire();
    // Five seconds is far below the requested 20000 ms delay, so a ready future means the
    // cancellation ended the wait.
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
    const HandlerAnswer cut_short = call.get();
    ASSERT_TRUE(cut_short.has_value());
    // The outer layer tells whether there is an answer at all, the inner one whether it is a
    // result or an error.
    ASSERT_FALSE(cut_short->has_value());
    EXPECT_EQ(cut_short->error().code, internal_error_code);
    EXPECT_EQ(cut_short->error().message,
              "Request cancelled; inspect state before retrying a mutation.");

    const RequestContext cancelled = context();
    cancelled.cancel->fire();
    const McpMessage listing = request("tools/list", "{}");
    const HandlerAnswer listed = testing::run_task(router.handle_request(listing, cancelled));
    ASSERT_TRUE(listed.has_value());
    ASSERT_FALSE(listed->has_value());
    EXPECT_EQ(listed->error().code, internal_error_code);
    EXPECT_EQ(listed->error().message, "Request cancelled");
    EXPECT_FALSE(listed->error().data.has_value());

    // Not cancelled, the same listing is answered.
    const HandlerAnswer answered = testing::run_task(router.handle_request(listing, context()));
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(answered->has_value());
}

}  // namespace
}  // namespace kelvanor::mcp
