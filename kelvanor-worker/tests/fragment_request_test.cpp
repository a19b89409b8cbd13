/*
 * Holds read_fragment_request, the fast reader of fragment requests, to the general JSON path.
 * fragment_context and body_of write a body, general_reading_of decodes it the long way, and
 * expect_same_reading compares the two results field by field. The tests ask that the fast reader
 * take ordinary layouts, return nothing for bodies outside its narrow form, and agree with the
 * general path wherever it does read a damaged or altered body. Pseudorandom choices start from
 * fixed seeds, so each run sees the same bodies.
 */
#include "kelvanor-worker/telemetry/fragment_request.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-worker/analysis_request.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::worker {
namespace {

using application::Json;
namespace records = application::records::worker;

// A complete accepted fragment whose revision may be null and whose bytes may be empty. Tests
// alter single members of it or replace pieces of its written text, so a changed value here also
// has to be changed in those replacements.
Json fragment_context(Json revision, std::vector<std::uint8_t> bytes) {
    Json context = Json::object();
    context["kind"] = "fragment";
    context["source"] = "00000000-0000-4000-8000-0000000000a1";
    context["ordinal"] = 3;
    context["decision"] = "accepted";
    context["native_revision"] = std::move(revision);
    context["offset"] = 65536;
    context["total"] = 70000;
    // Held as binary, yet written as a plain array of numbers such as [1,2,3], the form the text
    // replacements further down look for.
    context["bytes"] = Json::binary(std::move(bytes));
    return context;
}

std::string body_of(const Json& context) {
    Json request = Json::object();
    // The envelope's own source stays empty; the source that the readings are compared on is the
    // one inside the context.
    request["operation"] = "__input";
    request["source"] = "";
    request["context"] = context;
    return telemetry::json::write_json(request);
}

// Whatever the general path reads; nothing when it refuses the body.
std::optional<records::FragmentInput> general_reading_of(const std::string& body) {
    // Three refusals become the same nothing: a body that is no __input request, arguments that do
    // not decode, and a message of another kind than a fragment.
    auto request = decode_analysis_request(body);
    if (!request || request->operation != "__input") {
        return std::nullopt;
    }
    auto message =
        application::decode_operation_arguments<application::TaggedEnum<records::InputMessage>>(
            Json(request->context));
    if (!message || !std::holds_alternative<records::FragmentInput>(message->value)) {
        return std::nullopt;
    }
    return std::get<records::FragmentInput>(message->value);
}

void expect_same_reading(const records::FragmentInput& fast, const records::FragmentInput& general,
                         const std::string& body) {
    EXPECT_EQ(fast.source, general.source) << body;
    EXPECT_EQ(fast.ordinal, general.ordinal) << body;
    EXPECT_EQ(fast.decision, general.decision) << body;
    EXPECT_EQ(fast.native_revision, general.native_revision) << body;
    EXPECT_EQ(fast.offset, general.offset) << body;
    EXPECT_EQ(fast.total, general.total) << body;
    EXPECT_EQ(fast.bytes, general.bytes) << body;
}

// Members out of their usual order, with source before kind and operation last, white space inside
// the array, a capital letter in the UUID, no native_revision, and a line end after the closing
// brace.
constexpr const char* spaced_body =
    "{\n  \"context\": {\"source\": \"00000000-0000-4000-8000-0000000000A1\", \"kind\": "
    "\"fragment\",\n  \"total\": 9, \"offset\": 0, \"bytes\": [ 0 , 9,\t99, 255 ], \"ordinal\": "
    "1, \"decision\": \"skipped\"}, \"source\": \"x\", \"operation\": \"__input\"}\r\n";

TEST(FragmentRequest, ReadsWhatTheGeneralPathReadsInAnyLayout) {
    std::vector<std::uint8_t> all_bytes;
    for (int b = 0; b < 256; ++b) {
        all_bytes.push_back(static_cast<std::uint8_t>(b));
    }
    std::vector<std::string> bodies;
    // Two revisions with three byte arrays give six bodies; the missing revision, the five
    // decisions and the spaced body bring them to thirteen.
    for (const Json& revision : {Json(17), Json(nullptr)}) {
        for (const auto& bytes :
             {all_bytes, std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{7}}) {
            bodies.push_back(body_of(fragment_context(revision, bytes)));
        }
    }
    // Absent is a case apart from null, since the member does not occur in the text at all.
    Json without_revision = fragment_context(1, {1, 2});
    without_revision.erase("native_revision");
    bodies.push_back(body_of(without_revision));
    for (const char* decision :
         {"connected", "accepted", "skipped", "checkpoint_required", "abandoned"}) {
        Json context = fragment_context(2, {3});
        context["decision"] = decision;
        bodies.push_back(body_of(context));
    }
    bodies.push_back(spaced_body);
    for (const std::string& body : bodies) {
        const auto fast = read_fragment_request(body);
        const auto general = general_reading_of(body);
        // The general reading is asserted first: if it refuses, the body is a bad example and
        // there is nothing to hold the fast reading against.
        ASSERT_TRUE(general) << body.substr(0, 300);
        ASSERT_TRUE(fast) << body.substr(0, 300);
        expect_same_reading(*fast, *general, body.substr(0, 300));
    }
}

TEST(FragmentRequest, OtherBodiesTakeTheGeneralPath) {
    const std::string good = body_of(fragment_context(1, {1, 2, 3}));
    // Changes the first occurrence in the good body, which has to contain the text. Otherwise find
    // gives npos and replace throws, so a case cannot pass unnoticed with its body left unaltered.
    auto replace = [&](std::string_view from, std::string_view to) {
        std::string body = good;
        body.replace(body.find(from), from.size(), to);
        return body;
    };
    // Some of these are wrong for any reader, such as 256 as a byte. Others are valid JSON outside
    // the narrow form, such as the kind spelled with an escaped letter. Just the fast reader's
    // refusal is checked here, not what the general path makes of them.
    const std::string cases[] = {
        replace("[1,2,3]", "[1,2,256]"),
        replace("[1,2,3]", "[1,02,3]"),
        replace("[1,2,3]", "[1,2.0,3]"),
        replace("[1,2,3]", "[1,2,3,]"),
        replace("[1,2,3]", "[1,2,1234]"),
        replace("[1,2,3]", "[1,2,1e2]"),
        replace("[1,2,3]", "[1,-2,3]"),
        replace("[1,2,3]", "[1 2,3]"),
        replace("\"ordinal\":3", "\"ordinal\":-3"),
        replace("\"ordinal\":3", "\"ordinal\":3.5"),
        replace("\"ordinal\":3", "\"ordinal\":99999999999999999999"),
        replace("\"ordinal\":3", "\"ordinal\":3,\"ordinal\":3"),
        replace("\"ordinal\":3", "\"ordinal\":3,\"extra\":1"),
        replace("\"kind\":\"fragment\"", "\"kind\":\"begin\""),
        replace("\"kind\":\"fragment\"", "\"kind\":\"fragm\\u0065nt\""),
        replace("\"accepted\"", "\"approved\""),
        replace("\"__input\"", "\"telemetry\""),
        replace(",\"total\":70000", ""),
        replace("00000000-0000-4000-8000-0000000000a1", "0000000000004000800000000000000a1"),
        good + "x",
        good.substr(0, good.size() - 1),
        good.substr(0, good.find("[1,2") + 4),
    };
    // The unaltered body must be read, or the refusals that follow would prove nothing about the
    // alterations.
    ASSERT_TRUE(read_fragment_request(good));
    for (const std::string& body : cases) {
        EXPECT_FALSE(read_fragment_request(body)) << body;
    }
}

// Damage anywhere in a body: whatever the fast path still reads, the general
// path reads alike.
TEST(FragmentRequest, ADamagedBodyIsNeverReadOtherwiseThanByTheGeneralPath) {
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // 37 is odd, so the first 256 entries, cut to a byte, run through every byte value once.
        bytes[i] = static_cast<std::uint8_t>(i * 37);
    }
    const std::string good = body_of(fragment_context(5, bytes));
    // Characters that mean something in JSON, so that a single change can give a body that still
    // parses but says something else, such as another digit or an extra comma.
    const std::string replacements = "0123456789,[]{}\": \n-.ex\\";
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator repeat
    // after few steps, so eight are dropped before the remainder is taken.
    auto next = [&seed] {
        seed = seed * 1'103'515'245u + 12'345u;
        return seed >> 8;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string body = good;
        body[next() % body.size()] = replacements[next() % replacements.size()];
        const auto fast = read_fragment_request(body);
        // A refusal is no failure: the fast reader may turn down bodies that the general path
        // accepts, but not the other way round.
        if (!fast) {
            continue;
        }
        const auto general = general_reading_of(body);
        ASSERT_TRUE(general) << body;
        expect_same_reading(*fast, *general, body);
    }
}

// The compact bulk of an array is read in blocks of characters: a number that
// is not a byte in its shortest form is refused, and white space handed on to
// the character-by-character reading, wherever it falls against the blocks.
TEST(FragmentRequest, EveryNumberIsJudgedAlikeWhereverItFallsInTheArray) {
    // Numbers of one to three digits in mixed order, so that their starts fall at varying places
    // against blocks of any width.
    std::vector<std::uint8_t> bytes(400);
    std::uint32_t seed = 99;
    for (auto& byte : bytes) {
        seed = seed * 1'103'515'245u + 12'345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    const std::string good = body_of(fragment_context(5, bytes));
    // The bytes are the only array in the body, so the first brackets are theirs.
    const std::size_t open = good.find('[');
    const std::size_t close = good.find(']', open);
    ASSERT_TRUE(read_fragment_request(good));
    // The start of every number of the array.
    std::vector<std::size_t> starts = {open + 1};
    for (std::size_t at = open + 1; at < close; ++at) {
        if (good[at] == ',') {
            starts.push_back(at + 1);
        }
    }
    // 256, 999 and 1000 are past a byte, 07 and 00 have a leading zero, the empty form leaves a
    // separator without a number, and 1.0 is valid JSON but not a whole number in integer form.
    // Thirteen forms at 400 places make 5200 bodies.
    const struct {
        const char* form;
        bool read;  // by both readings
    } forms[] = {{"256", false}, {"999", false}, {"1000", false}, {"07", false}, {"00", false},
                 {"", false},    {"-1", false},  {"1.0", false},  {"255", true}, {"0", true},
                 {" 9", true},   {"9 ", true},   {"100", true}};
    for (const auto& form : forms) {
        for (std::size_t n = 0; n < starts.size(); ++n) {
            const std::size_t start = starts[n];
            // A number runs up to the next comma, or to the closing bracket for the last one.
            const std::size_t length = good.find_first_of(",]", start) - start;
            std::string body = good;
            body.replace(start, length, form.form);
            const auto fast = read_fragment_request(body);
            const auto general = general_reading_of(body);
            ASSERT_EQ(general.has_value(), form.read) << form.form << " as number " << n;
            ASSERT_EQ(fast.has_value(), form.read) << form.form << " as number " << n;
            if (form.read) {
                expect_same_reading(*fast, *general, form.form);
            }
        }
    }
    // A whole fragment of every kind of byte.
    std::vector<std::uint8_t> full(65'536);
    // The shift changes with i, from none to four places, which breaks up the pattern that a plain
    // product would repeat every 256 entries: i = 1 gives 7919 >> 1 = 3959, stored as 119.
    for (std::size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<std::uint8_t>((i * 7919) >> (i % 5));
    }
    const std::string body = body_of(fragment_context(5, full));
    const auto fast = read_fragment_request(body);
    ASSERT_TRUE(fast);
    // Compared with the bytes that were written, so the general path takes no part in this last
    // check.
    EXPECT_EQ(fast->bytes, full);
}

}  // namespace
}  // namespace kelvanor::worker
