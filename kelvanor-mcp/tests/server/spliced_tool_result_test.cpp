/*
 * Holds two ways of building a tool result against each other: splicing the program's document in
 * as bytes, and decoding it and rendering the value. For a compact object both must give the same
 * bytes; for other input the splice must return nothing, which leaves the document to decoding.
 */
#include "kelvanor-mcp/server/spliced_tool_result.hpp"

#include <gtest/gtest.h>

#include "kelvanor-mcp/server/tool_calls.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp {
namespace {

// The decoding road: what the same answer becomes once read and rendered.
std::string rendered(std::string_view document) {
    auto value = telemetry::json::read_json(document);
    EXPECT_TRUE(value.has_value()) << document;
    return telemetry::json::write_json(render_tool_result(std::move(*value)));
}

TEST(SplicedToolResultTest, GivesTheBytesThatDecodingAndRenderingGive) {
    // Equality holds only for documents already spelled as the writer spells them, so 1e-7 and
    // 100000.0 must survive decoding unchanged.
    const std::string documents[] = {
        R"({})",
        R"({"outings":[]})",
        R"({"a":1,"b":-2,"c":1.5,"d":1e-7,"e":true,"f":null,"g":[1,[2,{}]]})",
        R"({"quote":"say \"hi\"","slash":"a\\b","escapes":"\n\t\u0001","path":"C:\\x\\"})",
        R"({"utf8":"Nürburgring – 東京","emoji":"🏁","key with space":"a b"})",
        R"({"nested":{"deeper":{"text":"}\"{","list":["[",",","]"]}},"after":0})",
        R"({"numbers":[0,-0.0,12,-3,0.25,1e300,100000.0,18446744073709551615]})",
    };
    for (const auto& document : documents) {
        const auto spliced = splice_tool_result(document);
        ASSERT_TRUE(spliced.has_value()) << document;
        EXPECT_EQ(*spliced, rendered(document)) << document;
    }
}

// Decoding would lose these spellings, turning \/ into a plain slash, so the expected bytes are
// written out. The text member escapes each backslash once more, while structuredContent keeps the
// document as it came.
TEST(SplicedToolResultTest, KeepsEveryEscapeOfTheDocument) {
    const auto spliced = splice_tool_result(R"({"a":"\/\u00e9\b"})");
    ASSERT_TRUE(spliced.has_value());
    EXPECT_EQ(*spliced, R"({"content":[{"type":"text","text":"{\"a\":\"\\/\\u00e9\\b\"}"}],)"
                        R"("structuredContent":{"a":"\/\u00e9\b"},"isError":false})");
}

TEST(SplicedToolResultTest, LeavesWhatIsNotACompactObjectToTheDecodingRoad) {
    // Some of these are valid JSON that is merely not an object or not compact; others are broken
    // and would spoil the whole result if copied into it. The last is a well-formed compact
    // object, refused for its depth alone.
    const std::string documents[] = {
        "",
        "[1,2]",
        "3",
        R"("text")",
        R"({"a":1)",
        R"({"a":1}})",
        R"({"a":1} )",
        R"({ "a":1})",
        "{\"a\":\n1}",
        "{\"a\":\"line\nbreak\"}",
        R"({"a":tru})",
        "{\"bad\":\"\xff\xfe\"}",
        R"({"a":01})",
        R"({"a":-})",
        R"({"a":1.})",
        R"({"a":1e})",
        R"({"a":"\x"})",
        R"({"a":"\u12"})",
        R"({"a":"open)",
        R"({"a":1,})",
        R"({,})",
        R"({"a"})",
        R"({1:2})",
        R"({"a":[1,]})",
        std::string(300, '[') + std::string(300, ']'),
        "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}",
    };
    for (const auto& document : documents) {
        EXPECT_FALSE(splice_tool_result(document).has_value()) << document;
    }
}

}  // namespace
}  // namespace kelvanor::mcp
