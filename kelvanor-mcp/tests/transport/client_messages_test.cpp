/*
 * Checks how one line from the client, given without its newline, is sorted into a message to
 * handle, a line to ignore or an invalid request. The table covers the verdicts, and the later
 * tests cover what a parsed message keeps and the fixed reply text. The parsing calls share no
 * state, so the order of the cases does not matter.
 */
#include "kelvanor-mcp/transport/client_messages.hpp"

#include <gtest/gtest.h>

namespace kelvanor::mcp {
namespace {

TEST(ClientMessagesTest, ClassifiesLines) {
    struct Case {
        const char* line;
        LineVerdict verdict;
    };
    // Text that is not JSON is skipped, while valid JSON of the wrong shape, such as [1,2], is
    // invalid. A leading byte order mark and a trailing carriage return do not spoil a message.
    // For a method the parser does not know, the id matters: debug/dump is skipped without one and
    // invalid with one, whereas notifications/custom is skipped either way. A known method with
    // wrong params is invalid even without an id, as tools/call with the name 5 shows.
    const Case cases[] = {
        {"", LineVerdict::skip},
        {"\r", LineVerdict::skip},
        {"{", LineVerdict::skip},
        {"not json", LineVerdict::skip},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", LineVerdict::message},
        {"\xEF\xBB\xBF{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r", LineVerdict::message},
        {R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"x"}})",
         LineVerdict::message},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/run"})", LineVerdict::invalid_request},
        {R"({"jsonrpc":"2.0","id":4,"method":"tasks/list"})", LineVerdict::invalid_request},
        // Requests the server does not serve are still requests: they are answered "not found".
        {R"({"jsonrpc":"2.0","id":4,"method":"tasks/get","params":{"taskId":"t"}})",
         LineVerdict::message},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":5}})",
         LineVerdict::invalid_request},
        {R"({"jsonrpc":"2.0","id":4,"method":"notifications/custom"})", LineVerdict::skip},
        {R"({"jsonrpc":"2.0","method":"notifications/custom"})", LineVerdict::skip},
        {R"({"jsonrpc":"2.0","method":"debug/dump"})", LineVerdict::skip},
        {R"({"jsonrpc":"2.0","id":4,"method":"debug/dump"})", LineVerdict::invalid_request},
        {R"({"jsonrpc":"2.0","method":"notifications/progress","params":{}})",
         LineVerdict::invalid_request},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})",
         LineVerdict::message},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", LineVerdict::message},
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", LineVerdict::invalid_request},
        {R"({"jsonrpc":"2.0","id":1,"result":{}})", LineVerdict::message},
        {R"({"jsonrpc":"2.0","error":{"code":-1,"message":"x"}})", LineVerdict::message},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":"x","message":"x"}})",
         LineVerdict::invalid_request},
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
         LineVerdict::invalid_request},
        {"[1,2]", LineVerdict::invalid_request},
    };
    for (const auto& c : cases) {
        // The line is printed on failure because the cases have no names.
        EXPECT_EQ(parse_client_line(c.line).verdict, c.verdict) << c.line;
    }
}

TEST(ClientMessagesTest, KeepsKindAndIdOfMessages) {
    auto request = parse_client_line(R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
    ASSERT_EQ(request.verdict, LineVerdict::message);
    EXPECT_EQ(request.message.kind, MessageKind::request);
    EXPECT_EQ(request.message.method(), "tools/list");
    // The number 7 and the string "7" are different ids.
    auto text_id = parse_client_line(R"({"jsonrpc":"2.0","id":"7","method":"tools/list"})");
    EXPECT_NE(request.message.id, text_id.message.id);
    // A line with a result and no method is a response. The id 0 is deliberate: it is a real id
    // and must not be taken for a missing one.
    auto response = parse_client_line(R"({"jsonrpc":"2.0","id":0,"result":{"action":"accept"}})");
    EXPECT_EQ(response.message.kind, MessageKind::response);
    EXPECT_EQ(response.message.id, RequestId{std::int64_t{0}});
}

TEST(ClientMessagesTest, InvalidRequestReplyHasNoId) {
    // The reply carries no id at all, not a null one; -32600 is JSON-RPC's code for an invalid
    // request. The comparison is on the exact text, so the order of the members counts too.
    EXPECT_EQ(invalid_request_text(),
              R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"}})");
}

}  // namespace
}  // namespace kelvanor::mcp
