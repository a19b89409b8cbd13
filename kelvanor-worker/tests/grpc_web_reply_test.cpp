// Catalog replies of a device in the gRPC-web framing, and the errors its
// statuses become.
#include <gtest/gtest.h>

#include <string>

#include "kelvanor-worker/devices/grpc_web_reply.hpp"

namespace kelvanor::worker {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A flag byte, the payload length in four bytes with the highest first, then the payload: "abc"
// under flag 0 gives 00 00 00 00 03 61 62 63.
Bytes frame(std::uint8_t flag, const std::string& payload) {
    std::string bytes(1, static_cast<char>(flag));
    for (const int shift : {24, 16, 8, 0}) {
        bytes += static_cast<char>((payload.size() >> shift) & 0xFF);
    }
    bytes += payload;
    return Bytes(bytes.begin(), bytes.end());
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// The default payload serves the cases in which only the framing matters.
Bytes data(const std::string& payload = "message") {
    return frame(0x00, payload);
}

Bytes trailer(const std::string& text) {
    return frame(0x80, text);
}

// Doubles as the mark of an unreadable status: the table expects a grpc_status detail just where
// the message is a different one.
const std::string invalid =
    "The device returned an invalid gRPC-web response. Check the exact RPC origin.";

TEST(GrpcWebReply, StatusesMapToTheirErrors) {
    struct Case {
        std::string status;
        std::optional<std::string> code;  // none: no error
        std::string message;
    };
    // A status is read as an unsigned 32-bit number, so 4294967295 is an unknown status while
    // 4294967296 is an invalid one. A leading plus is accepted; a minus, a plus alone, a leading
    // space and an empty text are not.
    const std::vector<Case> cases = {
        {"0", std::nullopt, ""},
        {"+14", "busy", "The device is busy or unreachable. Retry after checking its connection."},
        {"4", "busy", "The device is busy or unreachable. Retry after checking its connection."},
        {"5", "not_found", "The requested device outing does not exist."},
        {"16", "unavailable", "The device did not authorize this catalog request."},
        {"12", "unavailable", "This Orsolt version does not provide the requested outing catalog."},
        {"2", "unavailable", "The device could not read the requested catalog."},
        {"4294967295", "unavailable", "The device could not read the requested catalog."},
        {"4294967296", "unavailable", invalid},
        {"-1", "unavailable", invalid},
        {"", "unavailable", invalid},
        {"+", "unavailable", invalid},
        {" 0", "unavailable", invalid},
    };
    for (const Case& c : cases) {
        const auto error = grpc_status_error(c.status);
        // Has to stop the test on a mismatch, since the lines after it dereference both the error
        // and the expected code.
        ASSERT_EQ(error.has_value(), c.code.has_value()) << c.status;
        if (!error) {
            continue;
        }
        EXPECT_EQ(application::error_code_name(error->code), *c.code) << c.status;
        EXPECT_EQ(error->message, c.message) << c.status;
        EXPECT_EQ(error->details.contains("grpc_status"), c.message != invalid) << c.status;
    }
    // The detail holds the number that was read, not its spelling: "+14" becomes 14.
    EXPECT_EQ(grpc_status_error("+14")->details.at("grpc_status"), 14);
}

TEST(GrpcWebReply, OnlyAWellFramedFinishedReplyGivesItsMessage) {
    // Blank lines around the status, and blanks and tabs around its value, do not make a trailer
    // malformed.
    const auto decoded =
        decode_grpc_web_reply(join({data("abc"), trailer("\r\ngrpc-status: \t0 \r\n\r\n")}));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, Bytes({'a', 'b', 'c'}));
    // A status names its error before a missing message is noticed.
    const auto missing = decode_grpc_web_reply(trailer("grpc-status: 5"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The requested device outing does not exist.");

    Bytes truncated = join({data(), trailer("grpc-status: 0")});
    // The trailer's length still says 14 bytes, but 13 are left.
    truncated.pop_back();
    // For the oversized trailer, the status line with its line end takes 16 bytes, the run of x
    // 8176 and the colon one: 8193, one more than 8 KiB. The accepted trailer at the end of the
    // test has one x fewer.
    const std::vector<std::pair<const char*, Bytes>> malformed = {
        {"empty", {}},
        {"no data frame", trailer("grpc-status: 0")},
        {"two data frames", join({data(), data(), trailer("grpc-status: 0")})},
        {"a byte after the trailer", join({data(), trailer("grpc-status: 0"), Bytes{0}})},
        {"leftover bytes without a trailer", join({data(), Bytes{0x80, 0, 0}})},
        {"a truncated frame", truncated},
        {"another flag", join({data(), frame(0x01, "x"), trailer("grpc-status: 0")})},
        {"capitalised name", join({data(), trailer("Grpc-Status: 0")})},
        {"two statuses", join({data(), trailer("grpc-status: 0\r\ngrpc-status: 0")})},
        {"a line without a colon", join({data(), trailer("grpc-status: 0\r\nnonsense")})},
        {"a trailer over 8 KiB",
         join({data(), trailer("grpc-status: 0\r\n" + std::string(8192 - 16, 'x') + ":")})},
        {"not UTF-8", join({data(), trailer("grpc-status: 0\r\nx: \xff")})},
    };
    for (const auto& [name, body] : malformed) {
        const auto reply = decode_grpc_web_reply(body);
        // Whatever rule a body breaks, the message is the same, so the name is what tells a
        // failing case apart.
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error().message, invalid) << name;
    }
    // A trailer of exactly 8 KiB is read.
    EXPECT_TRUE(decode_grpc_web_reply(
        join({data(), trailer("grpc-status: 0\r\n" + std::string(8192 - 17, 'x') + ":")})));
}

}  // namespace
}  // namespace kelvanor::worker
