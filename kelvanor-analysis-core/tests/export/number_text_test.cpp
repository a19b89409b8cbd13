// The number texts and header cells of export files.
#include "kelvanor-analysis-core/export/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::analysis {
namespace {

// A null expected text leaves that form unchecked, so 1e100 is pinned only as JSON and NaN only as
// plain text. The plain form spells small and large values out in digits where JSON turns to an
// exponent: 1e-7 becomes 0.0000001 and 1e-7, while 1e-5 is 0.00001 in both.
TEST(NumberText, PlainAndJsonFormsOfDoubles) {
    struct Case {
        double value;
        const char* plain;
        const char* json;
    };
    const std::vector<Case> cases = {
        {3.0, "3", "3.0"},
        {0.5, "0.5", "0.5"},
        {0.25, "0.25", "0.25"},
        {1e-5, "0.00001", "0.00001"},
        {1e-7, "0.0000001", "1e-7"},
        {1.5e-7, "0.00000015", "1.5e-7"},
        {1e16, "10000000000000000", "1e16"},
        {1e100, nullptr, "1e100"},
        {2.5e-300, nullptr, "2.5e-300"},
        {-1.25e-12, nullptr, "-1.25e-12"},
        {-0.0, "-0", nullptr},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", nullptr},
        {std::numeric_limits<double>::infinity(), "inf", nullptr},
        {-std::numeric_limits<double>::infinity(), "-inf", nullptr},
    };
    for (const Case& c : cases) {
        if (c.plain != nullptr) {
            EXPECT_EQ(plain_number_text(c.value), c.plain) << c.value;
        }
        if (c.json != nullptr) {
            EXPECT_EQ(json_number_text(c.value), c.json) << c.value;
        }
    }
    EXPECT_EQ(plain_number_text(std::int64_t{-42}), "-42");
}

// The cell is always quoted, with inner quotes doubled. An apostrophe goes in front when the text
// opens with a formula sign, even behind leading spaces or non-ASCII bytes; the minus inside
// "brake - front" does not lead, so that cell gets none.
TEST(NumberText, HeaderCellsAreQuotedAndDefuseFormulas) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"vbox::Speed [m/s]", "\"vbox::Speed [m/s]\""},
        {"  =cmd::x []", "\"'  =cmd::x []\""},
        {"\xEF\xBB\xBF+a", "\"'\xEF\xBB\xBF+a\""},
        {"\xE3\x80\x80@a", "\"'\xE3\x80\x80@a\""},
        {"brake - front", "\"brake - front\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"", "\"\""},
    };
    for (const auto& [text, cell] : cases) {
        EXPECT_EQ(csv_header_cell(text), cell) << text;
    }
}

// Whole doubles keep their fraction (3.0) while integers stay bare (1), so the two remain
// distinguishable after export.
TEST(NumberText, ExportDocumentsWriteTheirDoublesInTheJsonForm) {
    application::Json document = application::Json::object();
    document["tiny"] = 1.5e-7;
    document["list"] = {3.0, 1, -2, "x\"y", nullptr, true, 1e16};
    // JSON has no NaN, so the document must carry null here.
    document["broken"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(export_json_text(document),
              R"({"tiny":1.5e-7,"list":[3.0,1,-2,"x\"y",null,true,1e16],"broken":null})");
}

}  // namespace
}  // namespace kelvanor::analysis
