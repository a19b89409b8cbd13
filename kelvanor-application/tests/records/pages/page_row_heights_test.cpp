/*
 * Checks that page_row_heights turns a page configuration into one float for each entry of its
 * rows array, in order. A configuration that holds no array of rows gives an empty list, while a
 * malformed row gives a conflict error instead of a list. The row helper builds the tagged wrapper
 * in which a height sits one level down, under the inner row object.
 */
#include "kelvanor-application/records/pages/page_row_heights.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application::records::pages {
namespace {

Json row(Json height) {
    return Json{{"type", "plot"}, {"row", {{"height", std::move(height)}}}};
}

TEST(PageRowHeights, ReadsEveryRowsHeightInOrder) {
    struct Case {
        const char* name;
        Json configuration;
        std::vector<float> heights;
    };
    // Values are passed through unchecked, so zero and negative heights survive. The largest
    // unsigned 64-bit integer has no exact float, so 18446744073709551615 comes back as about
    // 1.8446744e19.
    const Case cases[] = {
        {"no rows member", Json::object(), {}},
        {"rows null", {{"rows", nullptr}}, {}},
        {"rows a string", {{"rows", "two"}}, {}},
        {"not an object", Json::array(), {}},
        {"empty rows", {{"rows", Json::array()}}, {}},
        {"two rows", {{"rows", {row(120), row(48.5)}}}, {120.0f, 48.5f}},
        {"zero and negative", {{"rows", {row(0), row(-3)}}}, {0.0f, -3.0f}},
        {"the largest unsigned", {{"rows", {row(18446744073709551615ull)}}}, {1.8446744e19f}},
    };
    for (const Case& c : cases) {
        auto heights = page_row_heights(c.configuration);
        // Stops here on an error, because the next line dereferences the result.
        ASSERT_TRUE(heights.has_value()) << c.name;
        EXPECT_EQ(*heights, c.heights) << c.name;
    }
}

TEST(PageRowHeights, ARowWithoutANumericHeightMeansThePageChanged) {
    // One bad row spoils the whole page: in the last case the good heights 10 and 20 are not
    // returned, because a bare 5 stands between them.
    const Json cases[] = {
        {{"rows", {row("120")}}},
        {{"rows", {Json{{"height", 40}}}}},
        {{"rows", {row(10), 5, row(20)}}},
    };
    for (const Json& configuration : cases) {
        auto heights = page_row_heights(configuration);
        ASSERT_FALSE(heights.has_value()) << configuration.dump();
        EXPECT_EQ(heights.error().code, ErrorCode::conflict);
        EXPECT_EQ(heights.error().message,
                  "The page configuration changed. Inspect it before retrying this structural "
                  "action.");
    }
}

}  // namespace
}  // namespace kelvanor::application::records::pages
