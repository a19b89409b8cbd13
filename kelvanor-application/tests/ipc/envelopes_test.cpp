/*
 * Checks how ids, requests and responses turn into text and back, down to the exact wording of the
 * errors. Most cases join a shared head, left without its closing bracket, to the part under test
 * and compare the decoder's answer with a full string. Requests and responses share the rules on
 * positional arrays and repeated keys but part on unknown ones: a request refuses such a key, a
 * response passes over it. The last tests hold the encoders to their byte limits, where a result
 * of exactly the limit still counts as fitting.
 */
#include "kelvanor-application/ipc/envelopes.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

// Both texts are in the lower-case hyphenated form that to_string writes, so they serve as input
// and as expected output without any conversion.
constexpr const char* client_text = "11111111-2222-4333-8444-555555555555";
constexpr const char* id_text = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

TEST(UuidTest, WritesLowerCaseAndReadsTheForms) {
    const Uuid id = *parse_uuid("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    EXPECT_EQ(id.to_string(), id_text);
    EXPECT_EQ(*parse_uuid("aaaaaaaabbbb4ccc8dddeeeeeeeeeeee"), id);
    // All three characters are valid hex digits, so the length is the sole reason for the refusal.
    EXPECT_EQ(parse_uuid("abc").error(), "invalid length: found 3");
    // The text has the right length of 36, and the position in the message counts from zero, so
    // the last character is at 35.
    EXPECT_EQ(parse_uuid("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeeg").error(),
              "invalid character: found `g` at 35");
    // One digit has moved from the third group to the second, which keeps the total at 36
    // characters. The length check alone would pass it; the group check catches it, counting
    // groups from zero.
    EXPECT_EQ(parse_uuid("aaaaaaaa-bbbbb-ccc-8ddd-eeeeeeeeeeee").error(),
              "invalid group length in group 1: expected 4, found 5");
    const Uuid random = Uuid::random_v4();
    // Index 14 is the version digit: 8 digits, a hyphen, 4 digits and another hyphen come before
    // it.
    EXPECT_EQ(random.to_string()[14], '4');
    EXPECT_NE(random, Uuid::random_v4());
}

// A forked child draws from a buffer of its own: the ids it draws are not the ones its parent
// draws next from the buffer both held at the fork.
TEST(UuidTest, AForkedChildDrawsIdsItsParentDoesNot) {
    (void)Uuid::random_v4();  // the buffer is filled before the fork
    // The pipe carries the child's id back as raw bytes, since memory written after the fork is
    // not shared between the two processes.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit inside this block. Falling through would run the rest of
    // the test a second time, and a plain exit would run the handlers and flush the output buffers
    // copied from the parent.
    if (child == 0) {
        const Uuid drawn = Uuid::random_v4();
        const bool written = ::write(pipe_ends[1], drawn.bytes.data(), drawn.bytes.size()) ==
                             static_cast<ssize_t>(drawn.bytes.size());
        ::_exit(written ? 0 : 1);
    }
    // The parent draws after the fork, so that both processes take their next id from the same
    // inherited state. An id drawn before the fork would differ from the child's even if the
    // buffer were shared.
    const Uuid parent = Uuid::random_v4();
    Uuid from_child;
    ASSERT_EQ(::read(pipe_ends[0], from_child.bytes.data(), from_child.bytes.size()),
              static_cast<ssize_t>(from_child.bytes.size()));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    // Exit status 0 means that the child wrote all the bytes of its id, so the comparison below is
    // between two complete ids.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(parent, from_child);
}

TEST(EnvelopeTest, RequestReadsItsFiveKeysOnly) {
    // The closing brace is left off, so that each case can append further keys before ending the
    // object.
    const std::string base = std::string(R"({"version":1,"client":")") + client_text +
                             R"(","id":")" + id_text + R"(","method":"feature.execute")";
    auto request = decode_request(base + "}");
    ASSERT_TRUE(request.has_value()) << request.error();
    // Arguments are the one key that may be missing; they then read as null, the same value as an
    // explicit null.
    EXPECT_TRUE(request->arguments.is_null());
    EXPECT_EQ(request->client.to_string(), client_text);

    EXPECT_EQ(decode_request(base + R"(,"extra":1})").error(),
              "unknown field `extra`, expected one of `version`, `client`, `id`, `method`, "
              "`arguments`");
    // The second id equals the first, yet the request is refused: the repetition itself is the
    // error, not a conflict of values.
    EXPECT_FALSE(decode_request(base + R"(,"id":")" + id_text + "\"}").has_value());
    // A wrong value is reported before the missing keys, which come in declaration order.
    EXPECT_EQ(decode_request(R"({"client":"x"})").error(),
              "UUID parsing failed: invalid length: found 1");
    EXPECT_EQ(decode_request("{}").error(), "missing field `version`");
    EXPECT_EQ(decode_request(std::string(R"({"version":1,"client":")") + client_text +
                             R"(","id":")" + id_text + "\"}")
                  .error(),
              "missing field `method`");
    // The array form is [version, client, id, method, arguments]; the arguments may be left out.
    const std::string head = std::string(R"([1,")") + client_text + R"(",")" + id_text + "\"";
    auto positional = decode_request(head + R"(,"m",{"a":1}])");
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->method, "m");
    EXPECT_EQ(positional->arguments, (Json{{"a", 1}}));
    auto four = decode_request(head + R"(,"m"])");
    ASSERT_TRUE(four.has_value()) << four.error();
    EXPECT_TRUE(four->arguments.is_null());
    EXPECT_EQ(four->version, 1u);
    // Three elements end before the method, which has no default, so the array is too short; with
    // four elements just the optional arguments are absent.
    const auto three = decode_request(head + "]");
    ASSERT_FALSE(three.has_value());
    EXPECT_NE(three.error().find("struct Request with 5 elements"), std::string::npos)
        << three.error();
    EXPECT_FALSE(decode_request(head + R"(,"m",null,2])").has_value()) << "six elements";
    // 4294967296 is 2 to the power 32, one more than a u32 can hold. The bad value is reported
    // although the other keys are missing too.
    EXPECT_EQ(decode_request(R"({"version":4294967296})").error(),
              "invalid value: integer `4294967296`, expected u32");
    // Any 32-bit version decodes; admission refuses it later with an answer.
    EXPECT_EQ(decode_request(std::string(base).replace(11, 1, "7") + "}")->version, 7u);
}

// The envelope refuses a key of its own given twice, as its record reader does; inside the
// arguments a repeated key keeps its first place and its last value, so that the argument
// record never sees the repetition.
TEST(EnvelopeTest, EnvelopeKeysGivenTwiceAreRefusedAndArgumentKeysKeepTheirLastValue) {
    const std::string client = std::string(R"("client":")") + client_text + "\"";
    const std::string id = std::string(R"("id":")") + id_text + "\"";
    const std::string head = "{\"version\":1," + client + "," + id + ",\"method\":\"m\"";
    // Ends after the comma that follows the method, so a case supplies the arguments and the
    // closing bracket.
    const std::string positional =
        std::string(R"([1,")") + client_text + R"(",")" + id_text + R"(","m",)";
    struct Case {
        std::string body;
        std::string error;      // empty: the envelope reads
        std::string arguments;  // as the handler receives them (a response: its result), in text
    };
    // An object of twenty keys, k0 to k19, in which k3 comes again at the end with the value 1.
    // The expected text has k3 once, in its first place between k2 and k4, but with the later
    // value 1.
    std::string many = "{";
    std::string collapsed_many = "{";
    for (int i = 0; i < 20; ++i) {
        many += "\"k" + std::to_string(i) + "\":0,";
        collapsed_many += "\"k" + std::to_string(i) + "\":" + (i == 3 ? "1" : "0") + ",";
    }
    many += "\"k3\":1}";
    // The loop leaves a comma after the last pair; here it is overwritten by the closing brace.
    collapsed_many.back() = '}';
    // An unknown key given twice is reported as unknown, so that check comes before the one for
    // repetition. The collapsing of repeated keys reaches objects nested in arrays, but works per
    // object: the key b in both a and c is no repetition.
    const Case requests[] = {
        {head + "," + id + "}", "duplicate field `id`", ""},
        {"{\"version\":1,\"version\":1}", "duplicate field `version`", ""},
        {head + R"(,"x":1,"x":2})",
         "unknown field `x`, expected one of `version`, `client`, `id`, `method`, `arguments`", ""},
        {head + R"(,"arguments":{"a":1,"a":2}})", "", R"({"a":2})"},
        {head + R"(,"arguments":{"a":[{"b":1},{"c":1,"d":2,"c":3}]}})", "",
         R"({"a":[{"b":1},{"c":3,"d":2}]})"},
        {head + R"(,"arguments":{"a":{"b":1},"c":{"b":1}}})", "", R"({"a":{"b":1},"c":{"b":1}})"},
        {head + ",\"arguments\":[" + many + "]}", "", "[" + collapsed_many + "]"},
        {positional + R"({"a":1,"b":2,"a":3}])", "", R"({"a":3,"b":2})"},
    };
    for (const Case& c : requests) {
        auto request = decode_request(c.body);
        if (!c.error.empty()) {
            ASSERT_FALSE(request.has_value()) << c.body;
            EXPECT_EQ(request.error(), c.error);
            continue;
        }
        ASSERT_TRUE(request.has_value()) << request.error();
        // The comparison is made on written text, not on Json values, so that the place of a key
        // counts as well as its value.
        EXPECT_EQ(telemetry::json::write_json(request->arguments), c.arguments) << c.body;
    }

    // So does a response: its own keys, its result's and its error record's are refused when
    // repeated, while inside the Ok value and the error's details the last value is kept.
    const std::string response = "{\"version\":1," + id;
    const std::string positional_response = std::string(R"([1,")") + id_text + R"(",)";
    // A result with Ok twice fails as a map with more than one key, not as a duplicate field,
    // because the variant is read by its own rule. The repeated x is unknown to the envelope and
    // is ignored, where a request would be refused.
    const Case responses[] = {
        {response + "," + id + R"(,"result":{"Ok":1}})", "duplicate field `id`", ""},
        {response + R"(,"result":{"Ok":1,"Ok":2}})",
         "invalid value: map, expected map with a single key", ""},
        {response + R"(,"result":{"Err":{"code":"busy","code":"busy","message":"m"}}})",
         "duplicate field `code`", ""},
        {response + R"(,"x":1,"x":2,"result":{"Ok":1}})", "", "1"},
        {response + R"(,"result":{"Ok":{"a":1,"b":2,"a":3}}})", "", R"({"a":3,"b":2})"},
        {response + R"(,"result":{"Ok":[{"c":1,"c":{"d":1,"d":2}}]}})", "", R"([{"c":{"d":2}}])"},
        {positional_response + R"({"Ok":{"a":1,"a":2}}])", "", R"({"a":2})"},
        {response + R"(,"result":{"Err":{"code":"busy","message":"m","details":{"k":1,"k":2}}}})",
         "", R"({"code":"busy","message":"m","details":{"k":2}})"},
    };
    for (const Case& c : responses) {
        auto read = decode_response(c.body);
        if (!c.error.empty()) {
            ASSERT_FALSE(read.has_value()) << c.body;
            EXPECT_EQ(read.error(), c.error);
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.body << ": " << read.error();
        // An Err result is turned back into JSON, so one text comparison covers both outcomes,
        // including the details kept in the error.
        const Json written = read->result ? *read->result : to_json(read->result.error());
        EXPECT_EQ(telemetry::json::write_json(written), c.arguments) << c.body;
    }
}

// The response envelope is read by the record rules: its keys in the order
// version, id, result, also by position, and its result as a one-key variant.
TEST(EnvelopeTest, ResponseReadsByTheRecordRules) {
    // The quotes are part of this text, so it can be placed in an object or an array as it stands.
    const std::string id = std::string("\"") + id_text + "\"";
    auto positional = decode_response("[1," + id + R"(,{"Ok":{"a":[2]}}])");
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->version, 1u);
    EXPECT_EQ(*positional->result, (Json{{"a", Json::array({2})}}));
    const std::string head = "{\"version\":1,\"id\":" + id + ",";
    // Each body is paired with its whole message. A version of 1.0 is refused although its value
    // is whole, because the number is written as a floating point. The bad versions are reported
    // before the missing id and result, and an array that is too long gets a different message
    // from one that is too short.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {head + R"("result":"Ok"})", "invalid type: unit variant, expected newtype variant"},
        {head + R"("result":{"ok":1}})", "unknown variant `ok`, expected `Ok` or `Err`"},
        {head + R"("result":{"Ok":1,"Err":2}})",
         "invalid value: map, expected map with a single key"},
        {head + R"("result":7})", "invalid type: integer `7`, expected string or map"},
        {R"({"version":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"version":1.0})", "invalid type: floating point `1.0`, expected u32"},
        {"{\"version\":1,\"id\":" + id + "}", "missing field `result`"},
        {"[1]", "invalid length 1, expected struct Response with 3 elements"},
        {"[1," + id + R"(,{"Ok":1},4])", "invalid length 4, expected fewer elements in array"},
        {"null", "invalid type: null, expected struct Response"},
    };
    for (const auto& [body, message] : cases) {
        auto read = decode_response(body);
        ASSERT_FALSE(read.has_value()) << body;
        EXPECT_EQ(read.error(), message) << body;
    }
}

TEST(EnvelopeTest, RequestWritesItsKeysInContractOrder) {
    // The initialiser follows the order of the struct's members, method first and version last,
    // which is not the order of the written keys. The null arguments are written out and not
    // omitted.
    Request request{"capabilities.list", nullptr, *parse_uuid(client_text), *parse_uuid(id_text),
                    1};
    EXPECT_EQ(telemetry::json::write_json(to_json(request)),
              std::string(R"({"version":1,"client":")") + client_text + R"(","id":")" + id_text +
                  R"(","method":"capabilities.list","arguments":null})");
}

TEST(EnvelopeTest, ResponseAlternativesAreCaseSensitive) {
    // The head carries an unknown key, extra, so the accepted cases below also show that a
    // response tolerates it.
    const std::string head = std::string(R"({"version":1,"id":")") + id_text + R"(","extra":0,)";
    auto ok = decode_response(head + R"("result":{"Ok":[1]}})");
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(*ok->result, Json::array({1}));
    auto err = decode_response(
        head + R"("result":{"Err":{"code":"busy","message":"m","retry_after_ms":250}}})");
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->result.error().retry_after_ms, 250u);
    EXPECT_FALSE(decode_response(head + R"("result":{"ok":1}})").has_value());
    EXPECT_FALSE(decode_response(head + R"("result":{"Ok":1,"Err":2}})").has_value());
}

TEST(EnvelopeTest, RawSuccessEnvelopeMatchesTheWrittenResponse) {
    const Uuid id = *parse_uuid(id_text);
    const Json value = {{"a", 1}, {"b", {true, nullptr}}};
    // Wraps a value that is already encoded between the fixed parts. This must give the same bytes
    // as encoding the whole response, or a reader could tell the two paths apart.
    const std::string raw = raw_success_prefix(id) + telemetry::json::write_json(value) +
                            std::string(raw_success_suffix);
    EXPECT_EQ(raw, encode_response(Response{value, id, 1}));
}

// A result far over the limit is cut short just past it, so refusing it
// costs no more memory than the limit; one within it is written whole.
TEST(BoundedEncodingTest, ResponseEncodingStopsJustPastItsLimit) {
    const Uuid id = *parse_uuid(id_text);
    // The digits of 0 to 99,999 take 488,890 bytes, and the commas and brackets bring the array to
    // 588,891, far beyond the limit of 1,000.
    Json numbers = Json::array();
    for (int i = 0; i < 100'000; ++i)
        numbers.push_back(i);
    const std::string whole = encode_response(Response{numbers, id, 1});
    constexpr std::size_t limit = 1'000;
    const std::string cut = encode_response(Response{numbers, id, 1}, limit);
    // The cut text must be longer than the limit, since its size is what shows that the result did
    // not fit. Here it may have 1,001 to 1,015 bytes.
    EXPECT_GT(cut.size(), limit);
    EXPECT_LT(cut.size(), limit + 16);
    // Just the first 1,000 bytes are compared with the whole text; what follows them in the cut
    // one is left open.
    EXPECT_TRUE(whole.starts_with(cut.substr(0, limit)));
    // A limit equal to the full size cuts nothing, so the limit is inclusive.
    EXPECT_EQ(encode_response(Response{numbers, id, 1}, whole.size()), whole);
}

TEST(BoundedEncodingTest, AcceptsExactlyTheLimit) {
    const Json text = std::string(8, 'x');  // "xxxxxxxx" is 10 bytes
    EXPECT_TRUE(encode_result_within_limit(text, 10).has_value());
    // The two quotes count towards the limit, so 9 bytes are one too few for 8 characters.
    auto over = encode_result_within_limit(text, 9);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(over.error().message, response_limit_message);
    EXPECT_EQ(encode_result_within_limit(Json(""), 0).error().code, ErrorCode::limit_exceeded);
}

}  // namespace
}  // namespace kelvanor::application
