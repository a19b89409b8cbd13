/*
 * Holds the quick reader of fragment bodies to the general decoder. A context is built as Json,
 * wrapped in a request and written to text, and both readers take that same text. Their results
 * must agree in each field compared, and small edits to a good body must make the quick reader
 * decline. Declining does not mean that a body is bad, since some of the edited ones are still
 * valid JSON.
 */
#include "kelvanor-mcp/worker/telemetry/fragment_request.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-mcp/worker/analysis_request.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::Json;
namespace records = application::records::worker;

Json fragment_context(Json revision, std::vector<std::uint8_t> bytes) {
    Json context = Json::object();
    context["kind"] = "fragment";
    context["source"] = "00000000-0000-4000-8000-0000000000a1";
    context["ordinal"] = 3;
    context["decision"] = "accepted";
    context["native_revision"] = std::move(revision);
    context["offset"] = 65536;
    context["total"] = 70000;
    // Held as binary, yet written as an array of numbers: the bytes 1, 2, 3 appear in the body as
    // [1,2,3], which the edits further down search for.
    context["bytes"] = Json::binary(std::move(bytes));
    return context;
}

std::string body_of(const Json& context) {
    Json request = Json::object();
    request["operation"] = "__input";
    request["source"] = "";
    request["context"] = context;
    return telemetry::json::write_json(request);
}

// What the general path reads from the same body.
records::FragmentInput general_reading(const std::string& body) {
    auto request = decode_analysis_request(body);
    EXPECT_TRUE(request);
    // The context's kind picks the alternative of the variant, and std::get throws if that is not
    // a fragment.
    auto message =
        application::decode_operation_arguments<application::TaggedEnum<records::InputMessage>>(
            request->context);
    EXPECT_TRUE(message) << message.error().message;
    return std::get<records::FragmentInput>(message->value);
}

TEST(FragmentRequest, ReadsWhatTheGeneralPathReads) {
    std::vector<std::uint8_t> all_bytes;
    // All 256 values put numbers of one, two and three digits through the reader.
    for (int b = 0; b < 256; ++b) {
        all_bytes.push_back(static_cast<std::uint8_t>(b));
    }
    // Two revisions times two byte lists make four bodies, covering a null revision and an empty
    // array.
    for (const Json& revision : {Json(17), Json(nullptr)}) {
        for (const auto& bytes : {all_bytes, std::vector<std::uint8_t>{}}) {
            const std::string body = body_of(fragment_context(revision, bytes));
            auto fast = read_fragment_request(body);
            ASSERT_TRUE(fast) << body.substr(0, 200);
            const auto general = general_reading(body);
            EXPECT_EQ(fast->source, general.source);
            EXPECT_EQ(fast->ordinal, general.ordinal);
            EXPECT_EQ(fast->decision, general.decision);
            EXPECT_EQ(fast->native_revision, general.native_revision);
            EXPECT_EQ(fast->offset, general.offset);
            EXPECT_EQ(fast->total, general.total);
            EXPECT_EQ(fast->bytes, general.bytes);
        }
    }
}

TEST(FragmentRequest, OtherBodiesTakeTheGeneralPath) {
    const std::string good = body_of(fragment_context(1, {1, 2, 3}));
    // Edits a copy, so good stays intact between cases. The text sought must occur in it:
    // otherwise find gives npos and std::string::replace throws.
    auto replace = [&](std::string_view from, std::string_view to) {
        std::string body = good;
        body.replace(body.find(from), from.size(), to);
        return body;
    };
    // 256 is one above the largest byte, and 02 and the trailing comma are not JSON. But 2.0, the
    // blanks and the skipped decision show that the quick reader wants one exact form.
    const std::string cases[] = {
        replace("[1,2,3]", "[1,2,256]"),
        replace("[1,2,3]", "[1,02,3]"),
        replace("[1,2,3]", "[1,2.0,3]"),
        replace("[1,2,3]", "[1,2,3,]"),
        replace("\"accepted\"", "\"skipped\""),
        replace("\"ordinal\":3", "\"ordinal\":-3"),
        replace("\"kind\":\"fragment\"", "\"kind\":\"begin\""),
        good + " ",
        good.substr(0, good.size() - 1),
        replace("{\"kind\"", "{ \"kind\""),
    };
    // The unedited body has to pass first, so that the refusals below can be laid to the edits.
    EXPECT_TRUE(read_fragment_request(good));
    for (const std::string& body : cases) {
        EXPECT_FALSE(read_fragment_request(body)) << body;
    }
}

}  // namespace
}  // namespace kelvanor::mcp::worker
