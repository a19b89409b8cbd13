/*
 * Feeds small hand-built page items to the readers of row heights and widget widths, and checks
 * which values pass and which error the others give. The readers take a span of items, so a single
 * item is passed as a pointer with a count of 1.
 */
#include "kelvanor-desk/page/structural/page_configuration_readers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk::structural {
namespace {

Json row_of(Json height) {
    return Json{{"row", Json{{"height", std::move(height)}}}};
}
Json widget_of(Json width) {
    return Json{{"widget", Json{{"width", std::move(width)}}}};
}

TEST(PageConfigurationReaders, RowHeightsMustBeFiniteAndAboveZero) {
    struct Case {
        const char* name;
        Json item;
        // Empty when the reader must reject the item.
        std::optional<float> valid;
    };
    // Integers are accepted and converted, so 2 reads as 2.0F. The infinite case gets its value by
    // overflow, since 1e300 * 1e300 is beyond the range of a double.
    const Case cases[] = {
        {"a float", row_of(0.5), 0.5F},
        {"an integer", row_of(2), 2.0F},
        {"zero", row_of(0), std::nullopt},
        {"negative", row_of(-1), std::nullopt},
        {"infinite", row_of(1e300 * 1e300), std::nullopt},
        {"a text", row_of("0.5"), std::nullopt},
        {"no height", Json{{"row", Json::object()}}, std::nullopt},
        {"not an object", Json(3), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto valid = collect_valid_row_heights({&c.item, 1});
        if (c.valid) {
            ASSERT_TRUE(valid.has_value()) << c.name;
            EXPECT_EQ(valid->front(), *c.valid) << c.name;
        } else {
            EXPECT_EQ(valid.error().message, "The page contains an invalid row height.") << c.name;
            EXPECT_EQ(valid.error().code, application::ErrorCode::invalid_arguments) << c.name;
        }
    }
    // An empty page is a success with no heights, not an error.
    EXPECT_TRUE(collect_valid_row_heights({})->empty());
}

TEST(PageConfigurationReaders, WidthsNarrowAndFractionsStayWithinTheirBounds) {
    // Reading widths only narrows them: 1e300 is too large for a float and arrives as infinity
    // instead of being refused.
    const Json huge = widget_of(1e300);
    EXPECT_EQ(collect_widget_widths({&huge, 1})->front(), std::numeric_limits<float>::infinity());
    struct Case {
        double width;
        bool passes;
    };
    // As a float, 100.000001 would round to exactly 100 and pass, so the upper limit has to be
    // tested before the width is narrowed.
    for (const Case c : {Case{100, true}, Case{100.000001, false}, Case{0, false}, Case{-5, false},
                         Case{0.25, true}}) {
        const Json item = widget_of(c.width);
        EXPECT_EQ(check_layout_fractions({&item, 1}).has_value(), c.passes) << c.width;
    }
    // One unusable width is enough to fail the whole list, even after a good one.
    const Json items[] = {widget_of(50), widget_of("wide")};
    EXPECT_EQ(check_layout_fractions(items).error().message,
              "Layout fractions must be finite, positive, within the native minimum and at most "
              "100.");
}

}  // namespace
}  // namespace kelvanor::desk::structural
