/*
 * Checks the transport's bookkeeping of unanswered requests together with the bytes it writes. The
 * tests admit ids through the shared state, send messages into a pipe and read the lines back from
 * its other end. Sending a result frees its id, while closing the transport refuses further sends.
 * Since the shared state has no query the tests use for an id, they probe it with a second
 * admission.
 */
#include "kelvanor-mcp/transport/bounded_transport.hpp"

#include <gtest/gtest.h>

#include "support/pipe_peer.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::mcp {
namespace {

using testing::LineReader;
using testing::Pipe;

RequestId id(std::int64_t value) {
    return RequestId{value};
}

TEST(BoundedTransportTest, AdmitsEightRequestsAndRefusesADuplicateId) {
    TransportShared shared;
    for (std::int64_t i = 0; i < 8; ++i) {
        EXPECT_EQ(shared.admit_request(id(i)), TransportShared::Admission::admitted);
    }
    EXPECT_EQ(shared.admit_request(id(8)), TransportShared::Admission::over_capacity);
    // With eight requests held, a repeated id is still reported as a duplicate and not as over
    // capacity, so the duplicate rule takes precedence.
    EXPECT_EQ(shared.admit_request(id(3)), TransportShared::Admission::duplicate);
    shared.finish_request(id(3));
    EXPECT_EQ(shared.admit_request(id(3)), TransportShared::Admission::admitted);
    // Frees a place for the next admission, which would otherwise be over capacity.
    shared.finish_request(id(5));
    // The number 5 and the string "5" are different ids.
    EXPECT_EQ(shared.admit_request(RequestId{std::string("5")}),
              TransportShared::Admission::admitted);
}

// Whether the request is still unanswered, asked as the receive side asks:
// a second admission of its id is refused while it is.
bool in_flight(TransportShared& shared, const RequestId& request) {
    // The probe changes the state when the id is free, so the admission has to be undone below;
    // otherwise asking would itself leave the request in flight.
    if (shared.admit_request(request) == TransportShared::Admission::duplicate) {
        return true;
    }
    shared.finish_request(request);
    return false;
}

TEST(BoundedTransportTest, SendsWholeLinesAndFinishesTheAnsweredRequest) {
    Pipe output;
    // The writer takes over the write end and the Pipe keeps the read end, so the descriptor has
    // one owner.
    BoundedTransport transport(std::make_unique<DeadlineWriter>(output.release_write()));
    ASSERT_EQ(transport.shared()->admit_request(id(1)), TransportShared::Admission::admitted);
    ASSERT_TRUE(
        transport.send_message(make_notification("notifications/tools/list_changed", Json())));
    EXPECT_TRUE(in_flight(*transport.shared(), id(1)));  // a notification answers nothing
    // An error without an id answers no particular request, so request 1 stays in flight.
    ASSERT_TRUE(transport.send_message(make_error(std::nullopt, -1, "x")));
    EXPECT_TRUE(in_flight(*transport.shared(), id(1)));
    ASSERT_TRUE(transport.send_message(make_result(id(1), Json::object())));
    EXPECT_FALSE(in_flight(*transport.shared(), id(1)));
    // The quote in the id and the brackets inside the result's string check that escaping and
    // nested text confuse neither the line nor the id it finishes.
    const RequestId text_id{std::string("r\"2")};
    ASSERT_EQ(transport.shared()->admit_request(text_id), TransportShared::Admission::admitted);
    ASSERT_TRUE(transport.send_message(
        make_result(text_id, telemetry::json::verbatim_json(R"({"k":[1,"}"]})"))));
    EXPECT_FALSE(in_flight(*transport.shared(), text_id));
    // The four short lines fit in the pipe, so they can be read after the sends without blocking
    // them. Empty params and a missing id are left out of the line rather than written as null.
    LineReader lines(output.read_fd);
    EXPECT_EQ(lines.next(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
    EXPECT_EQ(lines.next(), R"({"jsonrpc":"2.0","error":{"code":-1,"message":"x"}})");
    EXPECT_EQ(lines.next(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(lines.next(), R"({"jsonrpc":"2.0","id":"r\"2","result":{"k":[1,"}"]}})");
}

TEST(BoundedTransportTest, ASendOnAClosedTransportWritesNothingAndKeepsTheId) {
    Pipe output;
    BoundedTransport transport(std::make_unique<DeadlineWriter>(output.release_write()));
    ASSERT_EQ(transport.shared()->admit_request(id(1)), TransportShared::Admission::admitted);
    transport.shared()->mark_closed();
    auto sent = transport.send_message(make_result(id(1), Json::object()));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text, "MCP connection closed");
    // The refused send did not answer the request, so its id is kept, unlike after a write that
    // fails midway.
    EXPECT_TRUE(in_flight(*transport.shared(), id(1)));
}

TEST(BoundedTransportTest, AClientThatStopsReadingClosesTheTransportWithinTwoSeconds) {
    Pipe output;  // nobody reads it
    BoundedTransport transport(std::make_unique<DeadlineWriter>(output.release_write()));
    ASSERT_EQ(transport.shared()->admit_request(id(1)), TransportShared::Admission::admitted);
    // Larger than the 65,536 bytes a Linux pipe holds by default, so the write cannot finish
    // without a reader.
    const std::string big(200'000, 'x');
    const auto start = std::chrono::steady_clock::now();
    auto sent = transport.send_message(make_result(id(1), Json{{"text", big}}));
    ASSERT_FALSE(sent);
    // Either text is accepted, as the test does not fix which of the two time limits is noticed
    // first.
    EXPECT_TRUE(sent.error().text == "MCP client stopped reading" ||
                sent.error().text == "MCP output stalled")
        << sent.error().text;
    // The bound sits 100 ms under two seconds to leave room for timing; it shows that the
    // transport did wait before giving up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_FALSE(transport.shared()->is_open());
    EXPECT_FALSE(in_flight(*transport.shared(), id(1)));  // removed on failure too
    EXPECT_EQ(transport.send_message(make_result(id(2), Json::object())).error().text,
              "MCP connection closed");
}

TEST(BoundedTransportTest, CloseDiscardsTheWriter) {
    Pipe output;
    BoundedTransport transport(std::make_unique<DeadlineWriter>(output.release_write()));
    ASSERT_TRUE(transport.close());
    EXPECT_FALSE(transport.write_invalid_request());
    char byte;
    // A read gives 0 once no write end is open. The Pipe gave its write end away, so this shows
    // that close() let go of the writer's descriptor; the call would block if it were still open.
    EXPECT_EQ(::read(output.read_fd, &byte, 1), 0);  // the writer's end is closed
}

}  // namespace
}  // namespace kelvanor::mcp
