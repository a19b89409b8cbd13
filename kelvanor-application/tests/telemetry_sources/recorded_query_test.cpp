// The arguments of the recorded publication's queries: what each reads as, or the reader's
// message, and the plan a query gives.
#include "kelvanor-application/telemetry_sources/recorded_query.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// One row of a table. A successful read is turned into text and a failed one gives its message, so
// a single string covers both outcomes.
struct Case {
    const char* input;
    const char*
        expected;  // the members read, as "query offset limit count channels", or the message
};

// Writes a page as one line, with "-" for a limit or count that was not given, so that absence
// differs from 0.
std::string text_of(const RecordedPage& page) {
    auto optional = [](const std::optional<std::uint64_t>& v) {
        return v ? std::to_string(*v) : std::string("-");
    };
    std::string out = page.query + " " + std::to_string(page.offset) + " " + optional(page.limit) +
                      " " + optional(page.count);
    for (const auto& channel : page.channels)
        out += " " + channel.system + "/" + channel.name;
    return out;
}

// std::to_string prints a double with six decimals, so a start of 1.5 is expected as 1.500000.
std::string text_of(const RecordedEventRange& range) {
    return std::to_string(range.start) + " " + std::to_string(range.end) + " " +
           std::to_string(range.limit);
}

// Works with either reader, as overloading picks the text_of that fits its result. The input is
// added to the failure text because the rows have no names.
template <typename Read>
void expect_cases(const std::vector<Case>& cases, Read read) {
    for (const auto& c : cases) {
        const auto result = read(Json::parse(c.input));
        EXPECT_EQ(result ? text_of(*result) : result.error(), c.expected) << c.input;
    }
}

const std::string speed = R"({"system":"Base","name":"Speed"})";

// A page comes as an object, or as an array in the order query, offset, limit, count, channels. In
// an object a null limit counts as absent, and members such as zoom or unit are passed over. An
// array needs all five places, so four give the length message. Row and channel limits are not
// applied at this stage: plot with no channels still reads.
TEST(RecordedQuery, PagesReadTheirFiveMembersSkippingOthers) {
    expect_cases(
        {
            {R"({"query":"raw","offset":4,"limit":10,"channels":[{"system":"Base","name":"Speed"}]})",
             "raw 4 10 - Base/Speed"},
            {R"({"query":"plot","offset":0,"count":500,"limit":null,"channels":[],"zoom":2})",
             "plot 0 - 500"},
            {R"(["export",3,null,7,[{"system":"GPS","name":"Lat","unit":"deg"}]])",
             "export 3 - 7 GPS/Lat"},
            {R"({"query":"raw","limit":10,"channels":[]})", "missing field `offset`"},
            {R"({"offset":0,"channels":[]})", "missing field `query`"},
            {R"({"query":"raw","offset":0})", "missing field `channels`"},
            {R"({"query":7,"offset":0,"channels":[]})",
             "invalid type: integer `7`, expected a string"},
            {R"({"query":"raw","offset":-1,"channels":[]})",
             "invalid value: integer `-1`, expected u64"},
            {R"({"query":"raw","offset":1.5,"channels":[]})",
             "invalid type: floating point `1.5`, expected u64"},
            {R"({"query":"raw","offset":0,"limit":"ten","channels":[]})",
             R"(invalid type: string "ten", expected u64)"},
            {R"({"query":"raw","offset":0,"channels":{}})",
             "invalid type: map, expected a sequence"},
            {R"({"query":"raw","offset":0,"channels":[{"system":"Base"}]})",
             "missing field `name`"},
            {R"(["raw",0,null,null])", "invalid length 4, expected struct Page with 5 elements"},
            {R"("raw")", R"(invalid type: string "raw", expected struct Page)"},
        },
        read_recorded_page);
}

// The array form holds only start, end and limit, without the query's name. Whole numbers are
// accepted as times, but a number inside a string is not.
TEST(RecordedQuery, EventRangesNeedTheirStartEndAndLimit) {
    expect_cases(
        {
            {R"({"query":"events","start":1.5,"end":9,"limit":20})", "1.500000 9.000000 20"},
            {"[0,1,20]", "0.000000 1.000000 20"},
            {R"({"start":0,"end":1})", "missing field `limit`"},
            {R"({"end":1,"limit":2})", "missing field `start`"},
            {R"({"start":"0","end":1,"limit":2})", R"(invalid type: string "0", expected f64)"},
            {R"({"start":0,"end":1,"limit":-2})", "invalid value: integer `-2`, expected u64"},
        },
        read_recorded_event_range);
}

// Planning ends in a refusal, a plan, or a success without a plan for a name it does not answer.
// Names are matched by case, so "Raw" is of the last kind, and its missing limit and empty
// channels bring no refusal.
TEST(RecordedQuery, PlansCheckTheLimitsOfEachQuery) {
    struct PlanCase {
        const char* input;
        const char* refusal;  // nullptr when the query is planned or not answered
        bool answered = true;
    };
    // raw takes its row count from limit but aggregate takes it from count, so a limit of 5 does
    // not help there. 129 and 4097 are each one over the maximum.
    const std::vector<PlanCase> cases = {
        {R"({"query":"events","start":0,"end":1,"limit":128})", nullptr},
        {R"({"query":"events","start":0,"end":1,"limit":0})", "Use 1\u2013128 events per page."},
        {R"({"query":"events","start":0,"end":1,"limit":129})", "Use 1\u2013128 events per page."},
        {R"({"query":"raw","offset":0,"channels":[{"system":"a","name":"b"}]})",
         "Missing recorded range count."},
        {R"({"query":"aggregate","offset":0,"limit":5,"channels":[]})",
         "Missing recorded range count."},
        {R"({"query":"raw","offset":0,"limit":4097,"channels":[{"system":"a","name":"b"}]})",
         "Use 1\u201316 channels, 1\u20134096 rows and at most 32768 values."},
        {R"({"query":"Raw","offset":0,"channels":[]})", nullptr, false},
    };
    for (const auto& c : cases) {
        const auto plan = plan_recorded_query(Json::parse(c.input));
        if (c.refusal != nullptr) {
            ASSERT_FALSE(plan.has_value()) << c.input;
            EXPECT_EQ(plan.error().message, c.refusal) << c.input;
            continue;
        }
        ASSERT_TRUE(plan.has_value()) << c.input << ": " << plan.error().message;
        // The outer result has already succeeded here; this looks at the optional inside it.
        EXPECT_EQ(plan->has_value(), c.answered) << c.input;
    }
}

}  // namespace
}  // namespace kelvanor::application
