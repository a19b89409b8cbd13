// Request bodies read by their record: the three keys, the array form, and
// the texts of every way a body breaks the record.
#include "kelvanor-worker/analysis_request.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kelvanor::worker {
namespace {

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

// The context is handed on as any parsed value: a key it repeats keeps its
// last value, at the place where it first stood.
TEST(AnalysisRequest, AKeyRepeatedInsideTheContextKeepsItsLastValue) {
    const auto request = decode_analysis_request(
        R"({"operation":"x","source":"","context":{"b":1,"a":{"c":1,"c":2},"b":3}})");
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->context.dump(), R"({"b":3,"a":{"c":2}})");
}

// "-0" is a floating number, so a count given as -0 is refused as one; 0 is an integer.
TEST(AnalysisRequest, MinusZeroIsAFloatingNumber) {
    const auto request =
        decode_analysis_request(R"({"operation":"x","source":"","context":[-0,0,-1]})");
    ASSERT_TRUE(request) << request.error();
    EXPECT_TRUE(request->context[0].is_number_float());
    EXPECT_TRUE(std::signbit(request->context[0].get<double>()));
    EXPECT_TRUE(request->context[1].is_number_unsigned());
    EXPECT_TRUE(request->context[2].is_number_integer());
}

TEST(AnalysisRequest, EachBrokenRuleHasItsTextAndWhereItWasFound) {
    struct Case {
        std::string body;
        std::string text;
    };
    const std::vector<Case> cases = {
        // A missing key is found at the closing brace, the first in the record's order.
        {R"({"operation":"x","source":""})", "missing field `context` at line 1 column 29"},
        {R"({"context":null})", "missing field `operation` at line 1 column 16"},
        // A foreign or repeated key is found at its closing quote, even with a null value.
        {R"({"operation":"x","source":"","context":null,"id":null})",
         "unknown field `id`, expected one of `operation`, `source`, `context` at line 1 column "
         "48"},
        {R"({"operation":"x","operation":"y","source":"","context":null})",
         "duplicate field `operation` at line 1 column 28"},
        {"{\n  \"operation\": \"x\",\n  \"source\": \"\",\n  \"bogus\": 1\n}",
         "unknown field `bogus`, expected one of `operation`, `source`, `context` at line 4 column "
         "9"},
        // The first fault in the text wins over a later one.
        {R"({"id":1,"operation":"x","operation":"y"})",
         "unknown field `id`, expected one of `operation`, `source`, `context` at line 1 column 5"},
        {R"({"operation":1,"source":"","context":null})",
         "invalid type: integer `1`, expected a string at line 1 column 14"},
        {R"({"operation":[1],"operation":"x","source":"","context":null})",
         "invalid type: sequence, expected a string at line 1 column 16"},
        {R"({"oper\u0061tion":"x","source":"","oper\u0061tion":"y","context":null})",
         "duplicate field `operation` at line 1 column 50"},
        {R"({"operation":"x","source":"","context":null} x)",
         "trailing characters at line 1 column 46"},
        // A fourth value is found at the comma before it; a short array at its bracket.
        {R"(["x", "", null, 1])", "trailing characters at line 1 column 15"},
        {R"(["x", ""])",
         "invalid length 2, expected struct AnalysisRequest with 3 elements at line 1 "
         "column 9"},
        {R"(["x", [1, "]"], {}])", "invalid type: sequence, expected a string at line 1 column 14"},
        {"5", "invalid type: integer `5`, expected struct AnalysisRequest at line 1 column 1"},
    };
    for (const Case& c : cases) {
        const auto request = decode_analysis_request(c.body);
        ASSERT_FALSE(request) << c.body;
        EXPECT_EQ(request.error(), c.text) << c.body;
    }
    const auto deep = decode_analysis_request(nested(128));
    ASSERT_FALSE(deep);
    EXPECT_TRUE(deep.error().starts_with("recursion limit exceeded at line 1 column"))
        << deep.error();
}

}  // namespace
}  // namespace kelvanor::worker
