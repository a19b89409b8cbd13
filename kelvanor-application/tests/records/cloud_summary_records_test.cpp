// The cloud's sector summary and outing driver records read from JSON text and from a parsed
// value: required and optional keys, the array form, value checks and the messages of each
// refusal, the same by both roads (text tells an over-long array in its own words).

#include <gtest/gtest.h>

#include <string>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using records::cloud_catalog::OutingDriver;
using records::cloud_catalog::SectorSummary;

// Turns a result into one string, so that accepted and refused reads can be compared in the same
// way. K supplies the value type and the writer.
template <typename K>
std::string outcome(const std::expected<typename K::Value, std::string>& read) {
    return read ? telemetry::json::write_json(K::write(*read)) : "error: " + read.error();
}

// Both members point at string literals, which live as long as the program, so a case owns
// nothing.
struct Case {
    const char* text;
    // The record as written back, or "error: " and the start of the message.
    const char* expected;
};

template <typename R>
void expect_cases(std::initializer_list<Case> cases) {
    using K = Record<R>;
    // Each text is read twice, through read_reply_text and through read_text_value, and both
    // results are held to the same expectation.
    for (const Case& c : cases) {
        // Adds the input to any failure reported in this turn, since the checks below print only
        // the outcome.
        SCOPED_TRACE(c.text);
        const std::string from_text = outcome<K>(read_reply_text<K>(c.text));
        const std::string from_value = outcome<K>(read_text_value<K>(c.text));
        const std::string expected = c.expected;
        // A refused case compares just the start of the message, so "error: invalid type: " is
        // enough where the rest does not matter. An accepted case must match in full. The two
        // cannot be confused, because a written record begins with a brace.
        if (expected.starts_with("error: ")) {
            EXPECT_TRUE(from_text.starts_with(expected)) << from_text;
            EXPECT_TRUE(from_value.starts_with(expected)) << from_value;
        } else {
            EXPECT_EQ(from_text, expected);
            EXPECT_EQ(from_value, expected);
        }
    }
}

TEST(CloudSummaryRecords, ASectorNeedsAllFourKeysInTheirRanges) {
    // sectorIndex is held to 32 bits: 4294967295 is accepted and 4294967296 is an invalid value,
    // while timeMs goes up to 18446744073709551615. A negative number is refused by value, but 1.0
    // and "0" are refused by type. With `name` and `timeMs` both missing, `name` is the one
    // reported. A key spelled `Name` is skipped as unknown, which leaves `name` missing.
    expect_cases<SectorSummary>({
        {R"({"name":"S1","sectorIndex":2,"timeMs":20500,"complete":false,"extra":[1]})",
         R"({"name":"S1","sectorIndex":2,"timeMs":20500,"complete":false})"},
        {R"({"timeMs":1,"complete":true,"sectorIndex":0,"name":"S"})",
         R"({"name":"S","sectorIndex":0,"timeMs":1,"complete":true})"},
        {R"({"name":"S","sectorIndex":0,"timeMs":1})", "error: missing field `complete`"},
        {R"({"sectorIndex":0,"complete":true})", "error: missing field `name`"},
        {R"({"name":"S","sectorIndex":4294967295,"timeMs":18446744073709551615,"complete":true})",
         R"({"name":"S","sectorIndex":4294967295,"timeMs":18446744073709551615,"complete":true})"},
        {R"({"name":"S","sectorIndex":4294967296,"timeMs":1,"complete":true})",
         "error: invalid value: "},
        {R"({"name":"S","sectorIndex":-1,"timeMs":1,"complete":true})", "error: invalid value: "},
        {R"({"name":"S","sectorIndex":0,"timeMs":-1,"complete":true})", "error: invalid value: "},
        {R"({"name":"S","sectorIndex":0,"timeMs":1.0,"complete":true})", "error: invalid type: "},
        {R"({"name":"S","sectorIndex":"0","timeMs":1,"complete":true})", "error: invalid type: "},
        {R"({"name":"S","sectorIndex":0,"timeMs":1,"complete":1})", "error: invalid type: "},
        {R"({"name":7,"sectorIndex":0,"timeMs":1,"complete":true})", "error: invalid type: "},
        {R"({"name":"S","name":"T","sectorIndex":0,"timeMs":1,"complete":true})",
         "error: duplicate field `name`"},
        {R"({"Name":"S","sectorIndex":0,"timeMs":1,"complete":true})",
         "error: missing field `name`"},
        {R"(["S",0,1,true])", R"({"name":"S","sectorIndex":0,"timeMs":1,"complete":true})"},
        {R"(["S",0,1])", "error: invalid length 3, expected struct SectorSummary with 4 elements"},
        // Too long: the wording past the length is each road's own.
        {R"(["S",0,1,true,9])", "error: trailing characters"},
        {R"("S")", "error: invalid type: "},
    });
}

TEST(CloudSummaryRecords, ADriverNeedsItsNameAndMayGoWithoutItsUser) {
    // An absent userId and a null one give the same record, written with an explicit null. Being
    // optional does not loosen its type, so the number 5 is still refused. In the array form the
    // user keeps its place: [null,"Ana"] reads, but ["Ana"] is refused for its length and is not
    // taken as a name alone.
    expect_cases<OutingDriver>({
        {R"({"displayName":"Ana"})", R"({"userId":null,"displayName":"Ana"})"},
        {R"({"userId":null,"displayName":"Ana"})", R"({"userId":null,"displayName":"Ana"})"},
        {R"({"userId":"u1","displayName":"Ana","role":"x"})",
         R"({"userId":"u1","displayName":"Ana"})"},
        {R"({"userId":"u1"})", "error: missing field `displayName`"},
        {R"({"userId":5,"displayName":"Ana"})", "error: invalid type: "},
        {R"({"displayName":"Ana","displayName":"Bo"})", "error: duplicate field `displayName`"},
        {R"([null,"Ana"])", R"({"userId":null,"displayName":"Ana"})"},
        {R"(["Ana"])", "error: invalid length 1, expected struct OutingDriver with 2 elements"},
        {R"(true)", "error: invalid type: "},
    });
}

}  // namespace
}  // namespace kelvanor::application
