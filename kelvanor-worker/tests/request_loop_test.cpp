/*
 * Drives real worker processes through their pipes to check framing, reply order, routing of
 * operation names and the ways a worker ends. A readable request gets a reply envelope even when
 * its operation is unknown or refuses its arguments. A damaged frame, or a body that is not a
 * request, gets no reply and ends the worker with status 0. A persistent worker goes on waiting
 * while its input is open, so tests that expect a normal end close the input before they ask for
 * the exit status. Malformed input is built as bytes by small helpers and sent unchecked.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <tuple>

#include "kelvanor-worker/operation_router.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker {
namespace {

using testing::frame;
using testing::request_body;
using testing::WorkerProcess;

// Returns the keys in iteration order, so comparing them with a list checks their order as well.
// This relies on Json keeping the order in which keys were read.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(RequestLoop, RepliesComeInRequestOrderWithTheEnvelopeKeysInOrder) {
    WorkerProcess worker;
    worker.send("no_such_operation", nullptr);
    // Retaining an empty list of sources is a valid input message, so the second reply is a
    // success to set beside the failed first one.
    Json retain = {{"kind", "retain"}, {"sources", Json::array()}};
    worker.send("__input", retain);
    // Both requests are already sent, so the order of these two replies is the worker's own.
    const auto first = worker.receive();
    const auto second = worker.receive();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(keys_of(*first),
              (std::vector<std::string>{"value", "error", "execution_ms", "preparation_ms",
                                        "deferred_ms", "worker_instance"}));
    EXPECT_EQ((*first)["error"]["code"], "not_found");
    EXPECT_EQ((*first)["error"]["message"], "Unknown analysis operation.");
    EXPECT_TRUE((*first)["value"].is_null());
    EXPECT_TRUE((*second)["error"].is_null());
    // The message names no source, and the reply carries the all-zero id.
    EXPECT_EQ((*second)["value"]["source"], "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ((*second)["preparation_ms"], 0);
    EXPECT_EQ((*second)["deferred_ms"], 0);
    // One process, one identity.
    EXPECT_EQ((*first)["worker_instance"], (*second)["worker_instance"]);
    // 32 hexadecimal digits and four hyphens.
    EXPECT_EQ((*first)["worker_instance"].get<std::string>().size(), 36u);
    // The end of input is what lets the persistent worker finish; without it the wait below would
    // have nothing to wait for.
    worker.close_input();
    EXPECT_EQ(worker.exit_status(), 0);
}

// Shows only that each name reaches an operation. An empty object is hardly a full request, so
// replies with other errors are accepted here.
TEST(RequestLoop, EveryOperationNameIsRoutedAndNearMissesAreUnknown) {
    WorkerProcess worker;
    const std::vector<std::string_view> operations = {"cloud_catalog",
                                                      "device_catalog",
                                                      "device_download",
                                                      "__input",
                                                      "evaluate",
                                                      "validate",
                                                      "telemetry",
                                                      "inspect_file",
                                                      "track_library",
                                                      "__recorded_raw",
                                                      "telemetry_batch",
                                                      "__encode_capture",
                                                      "__recorded_export",
                                                      "telemetry_optimal",
                                                      "__recorded_inspect",
                                                      "telemetry_detector",
                                                      "telemetry_evaluate",
                                                      "telemetry_reference",
                                                      "__recorded_evaluate",
                                                      "__store_recorded_raw",
                                                      "__prepare_track_change",
                                                      "__prepare_live_context",
                                                      "__prepare_native_import",
                                                      "telemetry_script_export",
                                                      "__plan_recorded_previews"};
    // Guards the list itself: a name added or dropped by accident shows here.
    ASSERT_EQ(operations.size(), 25u);
    for (std::string_view name : operations) {
        const Json reply = worker.request(name, Json::object());
        // Code and message are compared together, because "not_found" with another message would
        // not mean an unknown operation.
        const bool unknown = reply["error"].is_object() && reply["error"]["code"] == "not_found" &&
                             reply["error"]["message"] == "Unknown analysis operation.";
        EXPECT_FALSE(unknown) << name;
    }
    // Names match exactly: a capital letter, a trailing space or an empty name is not forgiven.
    for (std::string_view name : {"Telemetry", "telemetry ", "", "__INPUT"}) {
        const Json reply = worker.request(name, Json::object());
        EXPECT_EQ(reply["error"]["code"], "not_found") << name;
    }
}

// The intake answers the device and cloud operations itself; an unreadable
// request is refused by each in its own words, with the envelope of any reply.
TEST(RequestLoop, TheDeviceAndCloudOperationsRefuseUnreadableRequestsInTheirOwnWords) {
    WorkerProcess worker;
    // Each entry holds the operation, its context, the expected error code and the expected
    // message.
    const std::vector<std::tuple<std::string, Json, std::string, std::string>> cases = {
        {"device_download",
         {{"arguments", {{"link", "x"}, {"destination", "/tmp/a.kln"}}}},
         "unavailable",
         "Invalid private device export request."},
        {"device_download",
         {{"staging_path", "/tmp/x"}, {"arguments", {{"destination", "/a"}}}},
         "unavailable",
         "Invalid private device export request."},
        {"device_download", "text", "unavailable", "Invalid private device export request."},
        {"cloud_catalog",
         {{"operation", "list"}},
         "invalid_arguments",
         "Invalid private cloud request."},
        // A request beside its operation and arguments says nothing more.
        {"cloud_catalog",
         {{"endpoint", "https://unknown.example"},
          {"access_token", "t"},
          {"authorization_generation", 1},
          {"request", {{"operation", "organizations"}, {"version", 1}}}},
         "invalid_arguments",
         "Invalid private cloud request."},
        {"device_catalog",
         {{"operation", "list_outings"},
          {"arguments", {{"device", {{"rpc_origin", "http://127.0.0.1:9"}}}}},
          {"version", 1}},
         "unavailable",
         "The device returned incompatible outing metadata. Update Orsolt and retry."},
        // The operation is named by its string, not by a one-member object.
        {"device_catalog",
         {{"operation", {{"list_outings", nullptr}}},
          {"arguments", {{"device", {{"rpc_origin", "http://127.0.0.1:9"}}}}}},
         "unavailable",
         "The device returned incompatible outing metadata. Update Orsolt and retry."},
        {"device_catalog",
         {{"operation", {{"list_outings", Json::object()}}},
          {"arguments", {{"device", {{"rpc_origin", "http://127.0.0.1:9"}}}}}},
         "unavailable",
         "The device returned incompatible outing metadata. Update Orsolt and retry."},
        {"device_catalog",
         {{"operation", "list"}},
         "unavailable",
         "The device returned incompatible outing metadata. Update Orsolt and retry."},
        {"device_catalog",
         {{"operation", "inspect_outing"}, {"arguments", {{"outing", "a"}}}},
         "unavailable",
         "The device returned incompatible outing metadata. Update Orsolt and retry."},
    };
    // One worker takes all the cases in turn, so this also shows that a refused request does not
    // end it.
    for (const auto& [name, context, code, message] : cases) {
        const Json reply = worker.request(name, context, "ignored source");
        EXPECT_EQ(reply["error"]["code"], code) << name;
        EXPECT_EQ(reply["error"]["message"], message) << name;
        EXPECT_TRUE(reply["value"].is_null()) << name;
        EXPECT_EQ(reply["preparation_ms"], 0) << name;
        EXPECT_EQ(reply["deferred_ms"], 0) << name;
        EXPECT_EQ(reply["worker_instance"].get<std::string>().size(), 36u) << name;
    }
    // A misspelled device or cloud name gets the general message, not the operation's own refusal.
    for (std::string_view near_miss : {"Cloud_catalog", "device_catalog ", "DEVICE_DOWNLOAD"}) {
        EXPECT_EQ(worker.request(near_miss, Json::object())["error"]["message"],
                  "Unknown analysis operation.")
            << near_miss;
    }
}

TEST(RequestLoop, WithoutPersistentOneRequestIsServedEvenWhenMoreWait) {
    // None of these lists holds the exact argument "--persistent": one adds a value, one is in
    // capitals and one has a letter too many.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"--persistent=1"}, {"--PERSISTENT"}, {"x", "--persistentx"}}) {
        WorkerProcess worker(arguments);
        worker.send("no_such_operation", nullptr);
        // Waits in the pipe while the first request is served, and must stay unanswered.
        worker.send("no_such_operation", nullptr);
        EXPECT_TRUE(worker.receive().has_value());
        EXPECT_FALSE(worker.receive(std::chrono::seconds(5)).has_value());
        EXPECT_EQ(worker.exit_status(), 0);
    }
    // The flag counts at any position among other arguments.
    WorkerProcess persistent({"a", "--persistent", "b"});
    persistent.send("no_such_operation", nullptr);
    persistent.send("no_such_operation", nullptr);
    EXPECT_TRUE(persistent.receive().has_value());
    EXPECT_TRUE(persistent.receive().has_value());
}

// Builds the four-byte length prefix of a frame without a body.
std::string length_only(std::uint32_t length) {
    const auto bytes = telemetry::little_endian::u32_bytes(length);
    return std::string(bytes.begin(), bytes.end());
}

TEST(RequestLoop, DamagedFramesEndTheWorkerCleanlyWithoutAReply) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    const std::string valid = request_body("no_such_operation", nullptr);
    // 8'388'609 is one byte more than 8 MiB. The cut frames keep two of the four length bytes, and
    // the full length with the first six bytes of the body.
    const std::vector<Case> cases = {
        {"empty input", ""},
        {"length 0", length_only(0)},
        {"length over 8 MiB", length_only(8'388'609)},
        {"length cut short", frame(valid).substr(0, 2)},
        {"body cut short", frame(valid).substr(0, 10)},
    };
    for (const Case& c : cases) {
        WorkerProcess worker;
        worker.send_bytes(c.bytes);
        // Without the end of input a worker holding a partial frame would go on waiting for the
        // rest.
        worker.close_input();
        EXPECT_FALSE(worker.receive(std::chrono::seconds(5)).has_value()) << c.name;
        EXPECT_EQ(worker.exit_status(), 0) << c.name;
    }
}

// Binary bodies shaped as a record fragment (magic, source, ordinal,
// decision, native revision, offset, total, byte count, bytes) and as the
// head of a block of record columns: neither is a request.
std::string binary_fragment_body() {
    namespace le = telemetry::little_endian;
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    std::string body("\0KFB1", 5);
    // Sixteen bytes of source id, zero but for the last, which is 1.
    body += std::string(15, '\0') + '\1';
    auto append = [&](const auto& bytes) { body.append(bytes.begin(), bytes.end()); };
    append(le::u64_bytes(1));
    body += "\1\1";
    append(le::u64_bytes(1));
    append(le::u64_bytes(0));
    // The total and the byte count are both 3, matching "abc", so the fragment is consistent and
    // complete in itself.
    append(le::u64_bytes(3));
    append(le::u32_bytes(3));
    return body + "abc";
}

// Its 50 bytes are 5 of magic, 16 of id and 29 of further header, with no column data after them.
std::string binary_columns_body() {
    std::string body("\0KCB1", 5);
    body += std::string(15, '\0') + '\1';
    body += std::string(8, '\0') + '\x08' + std::string(4 + 8 + 8, '\0');
    return body;
}

// A whole frame whose body is not a request ends a persistent worker at
// once, with its input still open: nothing is written and it exits with 0.
TEST(RequestLoop, BodiesThatAreNotRequestsEndThePersistentWorkerWithoutAReply) {
    struct Case {
        std::string name;
        std::string body;
    };
    const std::string valid = request_body("no_such_operation", nullptr);
    // Two closing braces are left off, those of the context and of the request. One case sends it
    // like this; another adds a broken text and then both braces, so that only the text is at
    // fault.
    const std::string fragment_head =
        R"({"operation":"__input","source":"","context":{"kind":"fragment",)"
        R"("source":"00000000-0000-0000-0000-000000000001","ordinal":0,"decision":"accepted",)"
        R"("offset":0,"total":3,"bytes":[1,2,3])";
    // The broken texts differ in kind: 0xff occurs nowhere in UTF-8, 0xc3 needs a continuation
    // byte that 0x28 is not, and 0xe2 0x82 lacks the third byte of its sequence. The key cases
    // cover one missing, one too many and one repeated.
    const std::vector<Case> cases = {
        {"bad JSON", "{\"operation\":"},
        {"two JSON values", valid + " " + valid},
        {"trailing bytes", valid + "x"},
        {"missing key", R"({"operation":"x","source":""})"},
        {"additional key", R"({"operation":"x","source":"","context":null,"id":1})"},
        {"repeated key", R"({"operation":"x","operation":"y","source":"","context":null})"},
        {"operation not a string", R"({"operation":1,"source":"","context":null})"},
        {"array of two", R"(["x",""])"},
        {"invalid UTF-8 in the source",
         "{\"operation\":\"x\",\"source\":\"a\xff\",\"context\":null}"},
        {"invalid UTF-8 in the context",
         "{\"operation\":\"x\",\"source\":\"\",\"context\":{\"k\":\"\xc3\x28\"}}"},
        {"fragment cut short", fragment_head},
        {"fragment with invalid UTF-8", fragment_head + ",\"x\":\"\xe2\x82\"}}"},
        {"record fragment laid out in binary", binary_fragment_body()},
        {"record columns laid out in binary", binary_columns_body()},
    };
    for (const Case& c : cases) {
        // Each case ends its worker, so each needs a new one.
        WorkerProcess worker;
        worker.send_bytes(frame(c.body));
        EXPECT_FALSE(worker.receive(std::chrono::seconds(5)).has_value()) << c.name;
        EXPECT_EQ(worker.exit_status(std::chrono::seconds(5)), 0) << c.name;
    }
}

// Input frames sent together are each answered with their own reply in
// order, also when a request stands between them and when the frame after
// them ends the worker.
TEST(RequestLoop, InputFramesSentTogetherAreEachAnsweredInOrder) {
    // A well-formed input message for a source that was never begun. It is answered with an error,
    // which makes its replies easy to tell from the one to the unknown operation.
    const std::string fragment = frame(
        R"({"operation":"__input","source":"","context":{"kind":"fragment",)"
        R"("source":"00000000-0000-0000-0000-000000000001","ordinal":1,"decision":"accepted",)"
        R"("native_revision":1,"offset":0,"total":3,"bytes":[1,2,3]}})");
    WorkerProcess worker;
    // Six frames go out in one piece. The last has a correct length but a body of broken JSON, so
    // it ends the worker without a reply of its own.
    worker.send_bytes(fragment + fragment + frame(request_body("no_such_operation", nullptr)) +
                      fragment + fragment + frame("{\"operation\":"));
    // Five messages for six frames, in the order sent: two for fragments, one for the request
    // between them, and two more for fragments.
    const std::vector<std::string> expected = {
        "Begin the telemetry source first.", "Begin the telemetry source first.",
        "Unknown analysis operation.", "Begin the telemetry source first.",
        "Begin the telemetry source first."};
    for (const std::string& message : expected) {
        const auto reply = worker.receive();
        ASSERT_TRUE(reply) << message;
        EXPECT_EQ((*reply)["error"]["message"], message);
    }
    EXPECT_FALSE(worker.receive(std::chrono::seconds(5)).has_value());
    EXPECT_EQ(worker.exit_status(std::chrono::seconds(5)), 0);
}

// The array form gives operation, source and context by position and needs all three; an array of
// two ends the worker instead. White space after the value is accepted, where any other trailing
// byte is not.
TEST(RequestLoop, TheArrayFormAndTrailingWhiteSpaceAreServed) {
    WorkerProcess worker;
    // The line break, tab and carriage return stand in an ordinary literal, since a raw string
    // would send the backslashes themselves. The compiler joins the two.
    worker.send_bytes(frame(R"(["no_such_operation", "", null] )"
                            "\n\t\r"));
    const auto reply = worker.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], "not_found");
}

TEST(RequestLoop, ABodyOfExactlyEightMebibytesIsServed) {
    WorkerProcess worker;
    const std::string head = R"({"operation":"no_such_operation","source":"","context":")";
    const std::string tail = "\"}";
    // Fills the context so that head, filler and tail make 8,388,608 bytes together, the largest
    // length still served; a length of one more is among the damaged frames above.
    const std::string body = head + std::string(8'388'608 - head.size() - tail.size(), 'a') + tail;
    worker.send_bytes(frame(body));
    const auto reply = worker.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], "not_found");
}

TEST(RequestLoop, AClosedReplyPipeEndsTheWorkerWithStatusZero) {
    WorkerProcess worker;
    // Closed before the first request, so that already the first reply has no reader. Status 0
    // shows that the worker ended by itself and was not killed by the signal for a broken pipe.
    worker.close_output();
    worker.send("no_such_operation", nullptr);
    worker.send("no_such_operation", nullptr);
    EXPECT_EQ(worker.exit_status(), 0);
}

// A reply that cannot be written and flushed within the reply time limit,
// because the peer stopped reading and the pipe is full, ends the worker:
// the replies before stay whole on the pipe, the one cut off by the limit
// stays incomplete, and nothing follows.
TEST(RequestLoop, AReplyNotWrittenInTimeEndsTheWorker) {
    // About a megabyte each: the reply pipe holds one or two, never three.
    const std::string large = "return string.rep('x', 1000000)";
    WorkerProcess worker;
    // The requests are short and fit into the input pipe, while their replies pile up unread.
    for (int i = 0; i < 3; ++i) {
        worker.send("evaluate", Json::object(), large);
    }
    // The exit must be awaited before anything is read: reading would make room in the pipe and
    // let the stuck reply go through.
    EXPECT_EQ(worker.exit_status(), 0);
    std::size_t whole = 0;
    // Takes the whole replies and stops at the frame that is cut off.
    while (auto reply = worker.receive()) {
        EXPECT_TRUE((*reply)["worker_instance"].is_string());
        ++whole;
    }
    EXPECT_GE(whole, 1u);
    EXPECT_LT(whole, 3u);
    const std::string rest = worker.rest_of_output();
    // The length prefix of the cut frame has to be there, or it could not be read below.
    ASSERT_GE(rest.size(), 4u);
    // The prefix states the full size of the body, so a cut frame shows as fewer bytes on the pipe
    // than the four of the prefix plus that length.
    const std::uint32_t length =
        telemetry::little_endian::load_u32(reinterpret_cast<const std::uint8_t*>(rest.data()));
    EXPECT_LT(rest.size(), 4 + std::size_t{length}) << "the frame is cut off";
}

// A reply that went into the pipe whole is written: the peer may take it
// later than the reply time limit, and the worker waits for its next request
// meanwhile.
TEST(RequestLoop, RepliesLeftInThePipePastTheLimitKeepTheWorkerServing) {
    // A worker that ended anyway shows as a missing reply, not as a signal to this process.
    const struct IgnoredBrokenPipes {
        // Ignores the signal as soon as the object is created and remembers the earlier handler.
        // The destructor puts it back on every way out of the test, also when an ASSERT returns
        // early.
        void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
        ~IgnoredBrokenPipes() { std::signal(SIGPIPE, before); }
    } ignored;
    WorkerProcess worker;
    worker.send("no_such_operation", nullptr);
    worker.send("no_such_operation", nullptr);
    // Nothing is read during this pause, so the first two replies stay in the pipe past the time
    // limit.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Sent after the pause: only a worker that is still serving can answer it.
    worker.send("no_such_operation", nullptr);
    for (int i = 0; i < 3; ++i) {
        const auto reply = worker.receive();
        ASSERT_TRUE(reply) << "reply " << i;
        EXPECT_EQ((*reply)["error"]["code"], "not_found");
    }
    worker.close_input();
    EXPECT_EQ(worker.exit_status(), 0);
}

TEST(RequestLoop, AKilledWorkerGivesNoReplyAndAFreshOneServes) {
    {
        WorkerProcess worker;
        // Six bytes are the length prefix and two bytes of the body, so the worker cannot have a
        // whole request to answer when it is killed.
        worker.send_bytes(frame(request_body("no_such_operation", nullptr)).substr(0, 6));
        worker.kill();
        EXPECT_FALSE(worker.receive(std::chrono::seconds(5)).has_value());
        // A worker ended by a signal is reported as -1, apart from the 0 of a normal end.
        EXPECT_EQ(worker.exit_status(), -1);
    }
    // A new process serves at once; nothing is left over from the killed one.
    WorkerProcess fresh;
    EXPECT_EQ(fresh.request("no_such_operation", nullptr)["error"]["code"], "not_found");
}

}  // namespace
}  // namespace kelvanor::worker
