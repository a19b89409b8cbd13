/*
 * Exercises the client side of the IPC connection: the endpoint's name, the encoding of requests
 * and the ways to make a call. A socket pair stands in for the real endpoint, and a thread on its
 * other end plays the service. Both directions use the same frame, a length of four bytes, lowest
 * first, followed by the body. A reply is accepted only if it repeats the request's id and the
 * contract version, so the peers build theirs from the request they were sent.
 */
#include "kelvanor-application/ipc/endpoint.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <filesystem>
#include <thread>

#include "kelvanor-application/ipc/frame_io.hpp"
#include "support/run_task.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

TEST(EndpointNameTest, SameInstallationThroughALinkGivesTheSameName) {
    const std::filesystem::path root = testing::make_temporary_folder("kelvanor-name-test-");
    // App and app must be two folders, so the temporary folder has to be on a file system that
    // tells letter case apart.
    std::filesystem::create_directory(root / "App");
    std::filesystem::create_directory(root / "app");
    std::filesystem::create_directory_symlink(root / "App", root / "link");
    const auto name = ipc_endpoint_name(root / "App");
    ASSERT_TRUE(name.has_value());
    // The prefix takes 24 characters, which leaves 32 for the part that depends on the folder.
    EXPECT_EQ(name->size(), 56u);
    EXPECT_TRUE(name->starts_with("kelvanor.application.v1."));
    EXPECT_EQ(*ipc_endpoint_name(root / "link"), *name);
    // Folder names are case-sensitive here: another letter case is another installation.
    EXPECT_NE(*ipc_endpoint_name(root / "app"), *name);
    // The folder has to exist for a name to be formed; a missing one is an error and not a name of
    // its own.
    EXPECT_EQ(ipc_endpoint_name(root / "missing").error().code, ErrorCode::unavailable);
    EXPECT_EQ(launch_endpoint_name(*name), *name + ".launch");
    std::filesystem::remove_all(root);
}

// A peer that answers the request frame it reads with a response built by
// `answer`, waiting `pause` between the length and the body of its reply.
template <typename Answer>
std::thread start_peer(int fd, Answer answer, std::chrono::milliseconds pause = {}) {
    // The captures are copies because the thread goes on after start_peer has returned. The thread
    // also owns the descriptor and closes it on each way out.
    return std::thread([fd, answer, pause] {
        unsigned char header[4];
        if (::read(fd, header, 4) != 4) {
            ::close(fd);
            return;
        }
        // The lowest byte comes first: 44, 1, 0, 0 gives 44 + 256 = 300. The last byte is widened
        // before its shift, since a value of 128 or more would otherwise reach the sign bit of an
        // int.
        const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                                     (static_cast<std::uint32_t>(header[3]) << 24);
        std::string body(length, '\0');
        std::size_t got = 0;
        // A stream socket may deliver the body in pieces, so reading goes on until the announced
        // length is there.
        while (got < length) {
            got += static_cast<std::size_t>(::read(fd, body.data() + got, length - got));
        }
        const Request request = *decode_request(body);
        const std::string reply = answer(request);
        const auto size = static_cast<std::uint32_t>(reply.size());
        // An empty reply still sends its header of four zero bytes, and the loop below then writes
        // nothing.
        const char out[4] = {static_cast<char>(size), static_cast<char>(size >> 8),
                             static_cast<char>(size >> 16), static_cast<char>(size >> 24)};
        (void)::write(fd, out, 4);
        // The wait falls between header and body, so a caller that expects both in one read gets
        // only the length at first.
        std::this_thread::sleep_for(pause);
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t put = ::write(fd, reply.data() + sent, reply.size() - sent);
            // A failed write ends the loop early, so that the descriptor is still closed below.
            if (put <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(put);
        }
        ::close(fd);
    });
}

template <typename Answer>
Outcome call_against(Answer answer, std::string method = "feature.execute", Json arguments = {}) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    // Each end has one user: fds[1] goes to the peer, fds[0] to the stream of the call.
    std::thread peer = start_peer(fds[1], answer);
    asio::io_context io;
    auto outcome = testing::run_task(io, ipc_call(IpcStream(io, fds[0]), Uuid::random_v4(),
                                                  std::move(method), std::move(arguments)));
    // The thread has to be joined before it goes out of scope, as destroying a running std::thread
    // ends the program.
    peer.join();
    return outcome;
}

// The blocking call gets replies that arrive at once, late, in two pieces, or
// larger than its first read.
TEST(IpcCallTest, BlockingCallReadsRepliesWhateverTheirPace) {
    struct Case {
        std::size_t text_size;
        std::chrono::milliseconds pause;
    };
    // Two sizes and two paces make four cases: 1 or 100,000 characters, with no wait or 30 ms
    // between header and body.
    for (const Case c : {Case{1, {}}, Case{1, std::chrono::milliseconds(30)}, Case{100'000, {}},
                         Case{100'000, std::chrono::milliseconds(30)}}) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        const std::string text(c.text_size, 't');
        std::thread peer = start_peer(
            fds[1],
            [text](const Request& r) {
                // The three parts are the result, the id of the request being answered and the
                // contract version.
                return encode_response({Json(text), r.id, 1});
            },
            c.pause);
        // This call holds the test's own thread until the reply is in, so the peer has to run on
        // another one.
        auto outcome = ipc_call_blocking(fds[0], Uuid::random_v4(), "feature.execute", nullptr);
        peer.join();
        ASSERT_TRUE(outcome.has_value()) << c.text_size << " " << c.pause.count();
        EXPECT_EQ(*outcome, Json(text));
    }
}

TEST(IpcCallTest, ResponseMustMatchTheRequestIdAndVersion) {
    auto ok = call_against([](const Request& r) { return encode_response({Json(1), r.id, 1}); });
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, Json(1));
    // The id is right and only the version differs, which is enough to refuse the reply.
    auto version = call_against([](const Request& r) {
        return encode_response({Json(1), r.id, 2});
    });
    EXPECT_EQ(version.error().message, "IPC response identity or contract version does not match.");
    // Here the version is right and the id belongs to no request that was sent.
    auto other = call_against([](const Request&) {
        return encode_response({Json(1), Uuid::random_v4(), 1});
    });
    EXPECT_EQ(other.error().code, ErrorCode::conflict);
}

TEST(IpcCallTest, ServiceErrorsComeBackUnchanged) {
    auto busy = call_against([](const Request& r) {
        return encode_response(
            {std::unexpected(ApplicationError::retry_later(ErrorCode::busy, "Later.", 900)), r.id,
             1});
    });
    ASSERT_FALSE(busy.has_value());
    EXPECT_EQ(busy.error().retry_after_ms, 900u);
    EXPECT_EQ(busy.error().message, "Later.");
    // The peer does send a header, with length 0. The error is therefore about the frame's size
    // and not about a lost connection.
    auto closed = call_against([](const Request&) { return std::string(); });
    EXPECT_EQ(closed.error().code, ErrorCode::limit_exceeded);  // a zero-length frame
}

TEST(IpcCallTest, OversizedRequestIsRefusedBeforeAnythingIsWritten) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    // No peer thread is needed, because the request is refused before the call would wait for a
    // reply.
    asio::io_context io;
    // The envelope around the argument text makes the request just over 1 MiB.
    auto refused = testing::run_task(io, ipc_call(IpcStream(io, fds[0]), Uuid::random_v4(), "m",
                                                  Json(std::string(1'048'576, 'x'))));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    // recv returning 0 means the other end is closed with nothing left to read; an open, silent
    // connection would give -1 instead.
    char byte;
    // The connection was closed without a byte of the request.
    EXPECT_EQ(::recv(fds[1], &byte, 1, MSG_DONTWAIT), 0);
    ::close(fds[1]);
}

TEST(IpcCallTest, FeatureRequestIsWrittenAsTheGeneralEncodingWritesIt) {
    // The feature name and the second case contain quotes, and that case also a non-ASCII letter,
    // so the two encoders have to agree on escaping as well as on key order.
    const Uuid client = Uuid::random_v4();
    const Json cases[] = {Json::object(), Json{{"lap", 3}, {"name", "Nürburgring \"GP\""}},
                          Json{{"list", Json::array({1.5, nullptr, true})}}};
    for (const Json& arguments : cases) {
        auto encoded = encode_feature_request(client, "tele\"metry", "list_outings", arguments);
        ASSERT_TRUE(encoded.has_value());
        Request request = new_ipc_request(client, "feature.execute",
                                          Json{{"feature", "tele\"metry"},
                                               {"operation", "list_outings"},
                                               {"arguments", arguments}});
        // Every request gets an id of its own, so the id is copied over before the texts can be
        // compared byte for byte.
        request.id = encoded->id;
        EXPECT_EQ(encoded->body, telemetry::json::write_json(to_json(request)));
        EXPECT_EQ(encoded->reply_limit, reply_deadline);
    }
    // The argument text alone is 1 MiB, so the envelope takes the request over the same limit that
    // ipc_call keeps.
    auto oversized =
        encode_feature_request(client, "f", "o", Json{{"text", std::string(1'048'576, 'x')}});
    ASSERT_FALSE(oversized.has_value());
    EXPECT_EQ(oversized.error().code, ErrorCode::limit_exceeded);
}

// Builds the frame that start_peer sends in two writes as one string, so a test can add bytes
// after it or send it in one go.
std::string frame_of(const std::string& body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    return std::string{static_cast<char>(size), static_cast<char>(size >> 8),
                       static_cast<char>(size >> 16), static_cast<char>(size >> 24)} +
           body;
}

TEST(IpcCallTest, CallOnAConnectionTakesOneReplyFrame) {
    // One encoded request serves all the cases. Its id is known beforehand, so the matching reply
    // can be built before a peer has read anything.
    const auto request = encode_ipc_request(Uuid::random_v4(), "feature.execute", nullptr);
    ASSERT_TRUE(request.has_value());
    const std::string reply = frame_of(encode_response({Json(1), request->id, 1}));
    struct Case {
        const char* name;
        std::string answer;  // everything the peer writes back before it closes
        bool peer_closes_first;
        bool answered;
    };
    const Case cases[] = {
        {"one reply", reply, false, true},
        {"bytes after the reply are ignored", reply + "xyz", false, true},
        {"closed after the request", "", false, false},
        {"closed before the request", "", true, false},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // Closing before the call starts makes the connection dead from the first write. The
        // thread then returns at once, and the join below fits all cases.
        if (c.peer_closes_first) {
            ::close(fds[1]);
        }
        // The case is captured by reference, which holds because the thread is joined within the
        // same round; the descriptor is taken by value.
        std::thread peer([&c, fd = fds[1]] {
            if (c.peer_closes_first) {
                return;
            }
            char buffer[4096];
            (void)::read(fd, buffer, sizeof buffer);  // the request, small enough for one read
            (void)::write(fd, c.answer.data(), c.answer.size());
            ::close(fd);
        });
        // The call takes the descriptor without taking it over: the test closes fds[0] itself at
        // the end of each round.
        const auto answer = ipc_call_on_connection(fds[0], *request);
        peer.join();
        EXPECT_EQ(answer.has_value(), c.answered) << c.name;
        // decode is reached only with a reply in hand. In the second case the trailing "xyz" must
        // not disturb it.
        if (c.answered) {
            EXPECT_EQ(*answer->decode(), Json(1)) << c.name;
        }
        ::close(fds[0]);
    }
}

TEST(IpcCallTest, ConnectingToNoServiceIsUnavailable) {
    // The runtime folder is pointed at a new, empty folder, so no service of the machine running
    // the test can be listening under this name.
    const std::filesystem::path root = testing::make_temporary_folder("kelvanor-connect-test-");
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    asio::io_context io;
    auto stream = ipc_connect(io.get_executor(), "kelvanor.application.v1.0000");
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error().code, ErrorCode::unavailable);
    // Connecting and calling in one step must report the same code as connecting alone.
    EXPECT_EQ(ipc_connect_and_call("kelvanor.application.v1.0000", Uuid::random_v4(), "m", nullptr)
                  .error()
                  .code,
              ErrorCode::unavailable);
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kelvanor::application
