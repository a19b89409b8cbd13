/*
 * Runs the framed reads and writes over connected socket pairs, where a frame is a four-byte
 * length followed by its body. The tests cover the length check, frames that arrive in pieces, a
 * peer that closes or stalls, and the deadlines on both directions. Helpers put raw bytes on the
 * socket and look at what is left there, so the reader and the writer are tested apart from each
 * other. Where a frame may not fit the socket buffer, a second thread serves the other end while
 * run_task drives the coroutine.
 */
#include "kelvanor-application/ipc/frame_io.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/write.hpp>
#include <thread>

#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;
using testing::run_task;
using testing::stream_pair;

// Lowest byte first: each cast keeps the low eight bits of the shifted length. 20,000 is 0x4E20
// and gives the bytes 20 4E 00 00.
std::string header(std::uint32_t length) {
    return {static_cast<char>(length), static_cast<char>(length >> 8),
            static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
}

// Sends everything in a single write and fails the test if the socket takes less. The ASSERT
// leaves this helper but not its caller, so a test goes on after a failure here.
void send_raw(IpcStream& stream, const std::string& bytes) {
    ASSERT_EQ(::write(stream.native_handle(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
}

TEST(FrameIoTest, LengthLimitsAreCheckedBeforeTheBody) {
    struct Case {
        std::uint32_t length;
        bool accepted;
    };
    // The cases sit on both sides of each bound: 0 is refused, the limit itself is accepted, and
    // one byte more is refused.
    constexpr std::size_t limit = 1'048'576;
    for (const Case c : {Case{0, false}, Case{limit, true}, Case{limit + 1, false}}) {
        asio::io_context io;
        auto [reader, writer] = stream_pair(io);
        std::string frame = header(c.length);
        if (c.accepted) {
            frame += std::string(c.length, ' ');
        }
        // The refused lengths send no body: the read must not wait for one.
        std::thread sender([&] { send_raw(writer, frame); });
        // The body of 1 MiB may be more than the socket holds, so it is read here while the other
        // thread is still writing.
        auto body = run_task(io, read_ipc_frame_with_deadline(reader, limit, 2s));
        sender.join();
        EXPECT_EQ(body.has_value(), c.accepted) << c.length;
        if (!c.accepted) {
            EXPECT_EQ(body.error().code, ErrorCode::limit_exceeded);
            EXPECT_EQ(body.error().message, frame_limit_message);
        }
    }
}

// What the socket holds without waiting.
std::string waiting_bytes(IpcStream& stream) {
    // MSG_DONTWAIT makes recv fail at once when the socket is empty, which ends the loop; a closed
    // peer ends it with 0. The call takes the bytes out, so a second call would not see them
    // again.
    std::string all;
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(stream.native_handle(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
}

// A read takes the four length bytes first and nothing of the body until the
// length is known to be valid; it never takes a byte past its frame.
TEST(FrameIoTest, ReadTakesNothingBeyondWhatTheLengthAllows) {
    struct Case {
        const char* name;
        std::string sent;  // all there before the read starts
        bool accepted;
    };
    constexpr std::size_t limit = 30'000;
    const std::string large(20'000, ' ');
    const std::string tail = "[1,2,3]";
    // The tail stands for whatever follows on the stream. It must still be there after an accepted
    // frame, and after a refused length together with any body that was sent.
    const Case cases[] = {
        {"length 0", header(0) + tail, false},
        {"length over the limit", header(limit + 1) + std::string(100, ' ') + tail, false},
        {"small frame", header(2) + "{}" + tail, true},
        {"frame larger than one socket read", header(20'000) + large + tail, true},
    };
    for (const Case& c : cases) {
        asio::io_context io;
        auto [reader, writer] = stream_pair(io);
        int size = 1 << 20;
        ::setsockopt(writer.native_handle(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        // Sent on the test's own thread before any read starts, which is why the send buffer is
        // enlarged first: the largest case is over 20,000 bytes and has to fit without a reader.
        send_raw(writer, c.sent);
        auto body = run_task(io, read_ipc_frame_with_deadline(reader, limit, 2s));
        EXPECT_EQ(body.has_value(), c.accepted) << c.name;
        // An accepted frame uses its header and body, so header(2) with its two bytes takes 6 and
        // leaves the tail. A refused one uses just the 4 length bytes.
        const std::size_t unread = c.accepted ? 4 + body->size() : 4;
        EXPECT_EQ(waiting_bytes(reader), c.sent.substr(unread)) << c.name;
    }
}

TEST(FrameIoTest, StreamEndingInsideTheHeaderIsUnavailable) {
    asio::io_context io;
    auto [reader, writer] = stream_pair(io);
    // The explicit size of 2 is needed because the second byte is zero and would end a plain C
    // string. These are two of the four length bytes.
    send_raw(writer, std::string("\x05\x00", 2));
    // Closing the writer ends the stream, so the read reports the early end and does not run into
    // its deadline of 2 seconds.
    writer.close();
    auto body = run_task(io, read_ipc_frame_with_deadline(reader, 100, 2s));
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().code, ErrorCode::unavailable);
    EXPECT_EQ(body.error().message, "unexpected end of file");
}

TEST(FrameIoTest, StalledPeerMeetsTheReadDeadline) {
    asio::io_context io;
    auto [reader, writer] = stream_pair(io);
    // Announces 10 bytes and sends 4. The writer stays open, so the missing 6 could still come and
    // the deadline alone ends the read.
    send_raw(writer, header(10) + "{\"a\"");
    const auto start = std::chrono::steady_clock::now();
    auto body = run_task(io, read_ipc_frame_with_deadline(reader, 100, 50ms));
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().code, ErrorCode::busy);
    EXPECT_EQ(body.error().retry_after_ms, 250u);
    EXPECT_EQ(body.error().message, read_deadline_message);
    // A lower bound only: the read may not give up early, and a slow machine cannot make this
    // check fail.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(FrameIoTest, InvalidRequestBodyIsInvalidArguments) {
    asio::io_context io;
    auto [reader, writer] = stream_pair(io);
    // The frame itself is correct, with a length of 2 and two bytes. The error comes from decoding
    // the body as JSON.
    send_raw(writer, header(2) + "{]");
    auto request = run_task(io, read_request_frame(reader, 2s));
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error().code, ErrorCode::invalid_arguments);
}

// The read deadline bounds the decoding too: a frame that was waiting whole, read with no time
// left, is the read's time-out and not the request or response it holds.
TEST(FrameIoTest, AFrameDecodedAfterTheDeadlineIsTheReadTimeout) {
    const std::string request = R"({"version":1,"client":"5b0f4d4e-7c1a-4e8b-9c2d-1f3e5a7b9c0d",)"
                                R"("id":"6c1e5f5f-8d2b-4f9c-8d3e-2a4f6b8c0d1e","method":"m"})";
    const std::string response =
        R"({"version":1,"id":"6c1e5f5f-8d2b-4f9c-8d3e-2a4f6b8c0d1e","result":{"Ok":1}})";
    // The same bytes are read with no time and with 2 seconds. The second round shows that both
    // bodies are valid, so the failures of the first are due to the deadline.
    for (const auto deadline : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(2s)}) {
        asio::io_context io;
        auto [reader, writer] = stream_pair(io);
        send_raw(writer, header(request.size()) + request + header(response.size()) + response);
        auto read_request = run_task(io, read_request_frame(reader, deadline));
        auto read_response = run_task(io, read_response_frame(reader, deadline));
        if (deadline == 0ns) {
            ASSERT_FALSE(read_request.has_value());
            EXPECT_EQ(read_request.error().message, read_deadline_message);
            ASSERT_FALSE(read_response.has_value());
            EXPECT_EQ(read_response.error().message, read_deadline_message);
            EXPECT_EQ(read_response.error().retry_after_ms, 250u);
        } else {
            ASSERT_TRUE(read_request.has_value()) << read_request.error().message;
            EXPECT_EQ(read_request->method, "m");
            ASSERT_TRUE(read_response.has_value()) << read_response.error().message;
        }
    }
}

// A frame may be partly in the socket when the read starts and the rest come
// later: inside the header, inside the body, or beyond the first read.
TEST(FrameIoTest, FrameArrivingInTwoPiecesReadsBackWhole) {
    const std::string body(20'000, 'b');
    const std::string frame = header(static_cast<std::uint32_t>(body.size())) + body;
    // The splits fall after one header byte, after the full header, 6 bytes into the body, and at
    // two points further on. At 16,384 of the 20,004 bytes, 3,620 are still to come.
    for (const std::size_t split : {std::size_t{1}, std::size_t{4}, std::size_t{10},
                                    std::size_t{16'384}, std::size_t{16'390}}) {
        asio::io_context io;
        auto [reader, writer] = stream_pair(io);
        send_raw(writer, frame.substr(0, split));
        std::thread sender([&] {
            // The pause gives the reader time to take the first piece and wait for the rest.
            std::this_thread::sleep_for(20ms);
            send_raw(writer, frame.substr(split));
        });
        auto read = run_task(io, read_ipc_frame_with_deadline(reader, 100'000, 2s));
        sender.join();
        ASSERT_TRUE(read.has_value()) << split;
        EXPECT_EQ(*read, body) << split;
    }
}

// A small frame goes out in one write; a large one fills the socket buffer
// and is finished while the peer reads.
TEST(FrameIoTest, WrittenFrameReachesThePeerWhole) {
    for (const std::size_t size : {std::size_t{8}, std::size_t{3'000'000}}) {
        asio::io_context io;
        auto [reader, writer] = stream_pair(io);
        const std::string body(size, 'w');
        std::string received;
        // The peer reads the raw descriptor on its own thread, because this thread is busy with
        // the write. It expects the size plus 4 header bytes.
        std::thread peer([&, fd = reader.native_handle()] {
            char buffer[65'536];
            while (received.size() < size + 4) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                // EAGAIN means that a non-blocking descriptor has nothing waiting yet, so the loop
                // tries again.
                if (got <= 0 && errno != EAGAIN) {
                    break;
                }
                if (got > 0) {
                    received.append(buffer, static_cast<std::size_t>(got));
                }
            }
        });
        auto written = run_task(io, write_ipc_frame_with_deadline(writer, body));
        // The join comes before received is looked at, since the string is shared with the peer
        // thread without a lock.
        peer.join();
        ASSERT_TRUE(written.has_value()) << size;
        EXPECT_EQ(received, header(static_cast<std::uint32_t>(size)) + body) << size;
    }
}

TEST(FrameIoTest, FrameFromPartsReadsBackWhole) {
    asio::io_context io;
    auto [reader, writer] = stream_pair(io);
    const std::string body(100'000, 'x');
    const std::string prefix = "[\"", suffix = "\"]";
    // The length covers all three parts but not the header: 2 + 100,000 + 2 = 100,004.
    const auto total = static_cast<std::uint32_t>(prefix.size() + body.size() + suffix.size());
    // The coroutine reaches its captures through the lambda object, so that object is a named
    // local that outlives the run below.
    auto pipeline = [&]() -> Task<std::expected<std::string, ApplicationError>> {
        auto written = co_await write_ipc_frame_parts(writer, total, prefix, body, suffix);
        // EXPECT and not ASSERT, because ASSERT contains a plain return, which a coroutine does
        // not allow.
        EXPECT_TRUE(written.has_value());
        co_return co_await read_ipc_frame_with_deadline(reader, 1'000'000,
                                                        std::chrono::seconds(10));
    };
    // Reader and writer share one thread: the socket buffer must take the frame.
    int size = 1 << 20;
    ::setsockopt(writer.native_handle(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(reader.native_handle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    auto read = run_task(io, pipeline());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, prefix + body + suffix);
}

TEST(FrameIoTest, ConsumerThatNeverReadsMeetsTheWriteDeadline) {
    asio::io_context io;
    auto [reader, writer] = stream_pair(io);
    // Far more than the socket buffers take, so the write stalls. The reader is kept open but
    // idle; closing it would give a different error from the deadline's.
    const std::string body(8'000'000, 'x');
    auto written = run_task(io, write_ipc_frame_with_deadline(writer, body));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, ErrorCode::busy);
    EXPECT_EQ(written.error().message, write_deadline_message);
}

}  // namespace
}  // namespace kelvanor::application
