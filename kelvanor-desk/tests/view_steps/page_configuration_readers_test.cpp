#include "kelvanor-desk/page/structural/page_configuration_readers.hpp"
#include "kelvanor-desk/page/page_item_configurations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk::structural {
namespace {

constexpr std::string_view changed =
    "The page configuration changed. Inspect it before retrying this structural action.";

Json row_of(Json height) {
    return Json{{"row", Json{{"height", std::move(height)}}}};
}
Json widget_of(Json width) {
    return Json{{"widget", Json{{"width", std::move(width)}}}};
}

TEST(PageConfigurationReaders, RowHeightsAreReadThenValidated) {
    struct Case {
        const char* name;
        Json item;
        std::optional<float> height;  // collect_row_heights
        std::optional<float> valid;   // collect_valid_row_heights
    };
    const Case cases[] = {
        {"a float", row_of(0.5), 0.5F, 0.5F},
        {"an integer", row_of(2), 2.0F, 2.0F},
        {"zero", row_of(0), 0.0F, std::nullopt},
        {"negative", row_of(-1), -1.0F, std::nullopt},
        {"a text", row_of("0.5"), std::nullopt, std::nullopt},
        {"no height", Json{{"row", Json::object()}}, std::nullopt, std::nullopt},
        {"not an object", Json(3), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto heights = collect_row_heights({&c.item, 1});
        const auto valid = collect_valid_row_heights({&c.item, 1});
        if (c.height) {
            ASSERT_TRUE(heights.has_value()) << c.name;
            EXPECT_EQ(heights->front(), *c.height) << c.name;
        } else {
            EXPECT_EQ(heights.error().message, changed) << c.name;
            EXPECT_EQ(heights.error().code, application::ErrorCode::conflict) << c.name;
        }
        if (c.valid) {
            ASSERT_TRUE(valid.has_value()) << c.name;
            EXPECT_EQ(valid->front(), *c.valid) << c.name;
        } else {
            EXPECT_EQ(valid.error().message, "The page contains an invalid row height.") << c.name;
            EXPECT_EQ(valid.error().code, application::ErrorCode::invalid_arguments) << c.name;
        }
    }
    EXPECT_TRUE(collect_row_heights({})->empty());
}

TEST(PageConfigurationReaders, WidthsNarrowAndFractionsStayWithinTheirBounds) {
    const Json huge = widget_of(1e300);
    EXPECT_EQ(collect_widget_widths({&huge, 1})->front(), std::numeric_limits<float>::infinity());
    struct Case {
        double width;
        bool passes;
    };
    for (const Case c : {Case{100, true}, Case{100.000001, false}, Case{0, false}, Case{-5, false},
                         Case{0.25, true}}) {
        const Json item = widget_of(c.width);
        EXPECT_EQ(check_layout_fractions({&item, 1}).has_value(), c.passes) << c.width;
    }
    const Json items[] = {widget_of(50), widget_of("wide")};
    EXPECT_EQ(check_layout_fractions(items).error().message,
              "Layout fractions must be finite, positive, within the native minimum and at most "
              "100.");
}

TEST(PageConfigurationReaders, IdsAndTypesStopAtTheFirstFailure) {
    const Json ids[] = {Json{{"id", "00000000-0000-0000-0000-000000000001"}}, Json{{"id", 7}}};
    EXPECT_EQ(collect_item_ids({ids, 1})->size(), 1U);
    const auto failed = collect_item_ids(ids);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, application::ErrorCode::invalid_arguments);

    const std::map<std::string, float> types{{"plot", 1.0F}, {"widgets", 2.0F}};
    const Json typed[] = {Json{{"type", "widgets"}}, Json{{"type", "plot"}}};
    EXPECT_EQ(*collect_type_values(typed, types), (std::vector<float>{2.0F, 1.0F}));
    const Json unknown[] = {Json{{"type", "video"}}};
    EXPECT_EQ(collect_type_values(unknown, types).error().message, changed);
}

TEST(PageConfigurationReaders, MovedItemsTakeTheirNewParentAndFraction) {
    Uuid item;
    item.bytes[15] = 1;
    Uuid parent;
    parent.bytes[0] = 0xAB;
    const MoveRecord moves[] = {{item, parent, 0.25F},
                                {item, parent, std::numeric_limits<float>::quiet_NaN()}};
    EXPECT_EQ(rebuild_moved_items(moves, nullptr).error().message,
              "A coherent page configuration has not been published yet.");
    std::map<Uuid, Json> published;
    EXPECT_EQ(rebuild_moved_items(moves, &published).error().code,
              application::ErrorCode::unavailable);
    published[item] = Json{{"id", item.to_string()}, {"parent", "old"}, {"fraction", 1.0}};
    const auto rebuilt = rebuild_moved_items(moves, &published);
    ASSERT_TRUE(rebuilt.has_value());
    ASSERT_EQ(rebuilt->size(), 2U);
    EXPECT_EQ((*rebuilt)[0]["parent"], "ab000000-0000-0000-0000-000000000000");
    EXPECT_EQ((*rebuilt)[0]["fraction"], 0.25);
    EXPECT_TRUE((*rebuilt)[1]["fraction"].is_null());
    EXPECT_EQ(published[item]["parent"], "old");
}

TEST(PageItemConfigurations, TheFirstAllLapsTableAndTheDocumentsTargetsAddress) {
    const Json selected{{"feature", "widget_table"}, {"settings", {{"scope", "selected"}}}};
    const Json all{{"feature", "widget_table"}, {"settings", {{"scope", "all"}, {"columns", 2}}}};
    const Json bare{{"feature", "widget_table"}};
    const Json items[] = {Json{{"configurations", Json::array({selected, bare})}},
                          Json{{"name", "no configurations"}},
                          Json{{"configurations", Json::array({all})}}};
    EXPECT_EQ(first_all_laps_table_configuration(items), all);
    EXPECT_EQ(first_all_laps_table_configuration({items, 2}), std::nullopt);

    Json tree = Json::object();
    tree["pages"] = Json::array({Json{{"configurations", Json::array({selected, all})}}});
    const Json paths[] = {Json::array({0, 1}),  Json::array({1, 0}),   Json::array({0, 2}),
                          Json::array({-1, 0}), Json::array({0.5, 0}), Json::array({0, 0})};
    EXPECT_EQ(desk::configuration_documents_of_targets(paths, tree),
              (std::vector<Json>{all, selected}));
}

}  // namespace
}  // namespace kelvanor::desk::structural
