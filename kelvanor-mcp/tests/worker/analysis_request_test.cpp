// Request bodies read by their record: the three keys, the array form, and
// the texts of every way a body breaks the record.
#include "kelvanor-mcp/worker/analysis_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor::mcp::worker {
namespace {

// Nesting depth here counts the request object itself, so nested(127) holds 126 arrays inside the
// context. Pass at least 2: nested(2) ends in "context":[]}, while 1 would leave the context
// without a value.
std::string nested(int levels) {
    // The request object is the first level; the context holds the rest.
    std::string body = R"({"operation":"x","source":"","context":)";
    for (int i = 1; i < levels; ++i) {
        body += "[";
    }
    for (int i = 1; i < levels; ++i) {
        body += "]";
    }
    return body + "}";
}

TEST(AnalysisRequest, BodiesThatFitTheRecordAreRead) {
    // Keys may come in any order, the array form goes by position, and blanks around the body are
    // allowed. Depth 127 is the deepest body read; its neighbour, 128, is refused in the next
    // test.
    for (const std::string& body : std::vector<std::string>{
             R"({"context":null,"source":"","operation":"x"})", R"(["x", "", {"a": 1}])",
             std::string(" \t{\"operation\":\"x\",\"source\":\"s\",\"context\":[]}\r\n"),
             nested(127)}) {
        const auto request = decode_analysis_request(body);
        ASSERT_TRUE(request) << body.substr(0, 60) << ": " << request.error();
        EXPECT_EQ(request->operation, "x");
    }
    const auto empty_source =
        decode_analysis_request(R"({"operation":"x","source":"","context":5})");
    ASSERT_TRUE(empty_source);
    EXPECT_EQ(empty_source->source, "");
    EXPECT_EQ(empty_source->context, 5);
}

TEST(AnalysisRequest, EachBrokenRuleHasItsText) {
    struct Case {
        std::string body;
        std::string text;  // the start of the error's text
    };
    // A null context counts as present, an omitted one does not. When both operation and source
    // are absent, operation is the one named. The array form fails in two ways: a fourth element
    // is trailing characters, two elements are an invalid length.
    const std::vector<Case> cases = {
        {R"({"operation":"x","source":""})", "missing field `context`"},
        {R"({"context":null})", "missing field `operation`"},
        {R"({"operation":"x","source":"","context":null,"id":null})",
         "unknown field `id`, expected one of `operation`, `source`, `context`"},
        {R"({"operation":"x","operation":"y","source":"","context":null})",
         "duplicate field `operation`"},
        {R"({"operation":"x","source":"","context":null} x)", "trailing characters"},
        {R"(["x", "", null, 1])", "trailing characters"},
        {R"(["x", ""])", "invalid length 2, expected struct AnalysisRequest with 3 elements"},
        {nested(128), "recursion limit exceeded at line 1 column"},
    };
    for (const Case& c : cases) {
        const auto request = decode_analysis_request(c.body);
        ASSERT_FALSE(request) << c.body.substr(0, 60);
        // Comparing the prefix leaves the rest of the text open, such as the column number of the
        // recursion error.
        EXPECT_EQ(request.error().substr(0, c.text.size()), c.text) << c.body.substr(0, 60);
    }
}

}  // namespace
}  // namespace kelvanor::mcp::worker
