/*
 * Finds a widget's place in a published page's array of rows, tells whether another row of widgets
 * exists, and turns absent values into errors. The search adds the rows it looks at to a counter
 * owned by the caller, so several searches can share one count.
 */
#include "kelvanor-desk-model/state/published_page_rows.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;
using application::Uuid;

TEST(PublishedPageRows, AWidgetIsFoundByRowAndIndexAndRowsAreCounted) {
    const Uuid a = Uuid::random_v4(), b = Uuid::random_v4(), c = Uuid::random_v4();
    const auto widget = [](const Uuid& id) { return Json{{"widget", {{"id", id.to_string()}}}}; };
    const Json rows = Json::array(
        {Json{{"type", "plot"}, {"row", {{"axes", Json::array()}}}},
         Json{{"type", "widgets"}, {"row", {{"widgets", Json::array({widget(a), widget(b)})}}}},
         Json{{"type", "widgets"}, {"row", {{"widgets", Json::array({widget(c)})}}}}});
    std::size_t visited = 0;
    EXPECT_EQ(find_widget_position(rows, b, visited), (std::pair<std::size_t, std::size_t>{1, 1}));
    EXPECT_EQ(visited, 2U) << "the plot row counts too";
    // The counter is added to, not reset: the widget is in the last of three rows, so 10 becomes
    // 13.
    visited = 10;
    EXPECT_EQ(find_widget_position(rows, c, visited), (std::pair<std::size_t, std::size_t>{2, 0}));
    EXPECT_EQ(visited, 13U);
    visited = 0;
    // A miss has looked at all three rows.
    EXPECT_FALSE(find_widget_position(rows, Uuid::random_v4(), visited));
    EXPECT_EQ(visited, 3U);

    // The second argument is the index of the row to ignore. Without row 1, row 2 still holds
    // widgets.
    EXPECT_TRUE(has_other_widget_row(rows, 1));
    const Json one = Json::array({rows[0], rows[1]});
    EXPECT_FALSE(has_other_widget_row(one, 1)) << "the only widgets row is the ignored one";
    EXPECT_TRUE(has_other_widget_row(one, 0));
}

TEST(PublishedPageRows, MissingValuesBecomeTheirCallersErrors) {
    const auto missing = require_expected_revision(std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(missing.error().message, "Mutations require expected_revision");
    EXPECT_EQ(*require_expected_revision(7), 7U);
    EXPECT_EQ(value_or_text<int>(std::nullopt, team_required_text).error(), "A team is required.");
    EXPECT_EQ(*value_or_text<int>(3, team_required_text), 3);
}

}  // namespace
}  // namespace kelvanor::desk
