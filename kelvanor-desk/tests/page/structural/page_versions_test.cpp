#include "kelvanor-desk/page/structural/page_versions.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/page_window.hpp"

namespace kelvanor::desk::structural {
namespace {

// The workspace as it is published with the page in it.
Json published_workspace(const kui::Entity<TelemetryPage>& entity, kui::App& app) {
    const TelemetryPage& page = entity.read(app);
    Json element = write_published_page(published_page_record(page, app));
    element["configuration"] = persisted_page_to_json(page.to_persisted(app)).value();
    return {{"revision", 7}, {"pages", Json::array({std::move(element)})}, {"active_page", 0}};
}

// The page's version as a structural command reads it from the published workspace.
Version published_version(const kui::Entity<TelemetryPage>& entity, kui::App& app) {
    auto version = read_published_version(published_workspace(entity, app), entity.read(app).id);
    EXPECT_TRUE(version) << version.error().message;
    return version.value_or(Version{});
}

// A page loaded with a plot past its capacity: bounded as it stands, no change of it is taken,
// not even one that brings it within; bounded as the change leaves it, that change is.
TEST(PageVersions, APageIsBoundedAsItStandsWhereAskedAndAsTheChangeLeavesIt) {
    testing::PageWindow w(testing::page_record(3));
    Json workspace = published_workspace(w.page, w.app);
    const Version within = published_version(w.page, w.app);
    Json crowded = within.model;
    Json& axes = crowded["rows"][0]["row"]["axes"];
    ASSERT_EQ(axes.size(), 1U);
    while (axes.size() < 5)
        axes.push_back(axes[0]);
    workspace["pages"][0]["configuration"] = crowded;
    const Version standing{.model = crowded, .view = within.view};

    EXPECT_TRUE(check_versions(workspace, {standing}, {within}, BoundedPages::changed));
    const auto refused =
        check_versions(workspace, {standing}, {within}, BoundedPages::standing_and_changed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message,
              "This plot exceeds the staged recovery limit of 4 axes and 8 traces.");
    // The page a change leaves is bounded either way.
    for (const auto bounded : {BoundedPages::changed, BoundedPages::standing_and_changed}) {
        Json published = published_workspace(w.page, w.app);
        EXPECT_FALSE(check_versions(published, {within}, {standing}, bounded));
    }
}

TEST(PageVersions, AnEditedPageHasItsViewRebuilt) {
    testing::PageWindow w(testing::page_record(3));
    const auto before = published_version(w.page, w.app);
    EXPECT_EQ(before.view["items"].size(), 6U);  // three plots with one axis each

    std::vector<Version> after = {before};
    ASSERT_TRUE(remove_page_row(after[0].model, 1).has_value());
    ASSERT_TRUE(refresh_published_views({before}, after).has_value());
    EXPECT_EQ(after[0].view["rows"], 2);
    EXPECT_EQ(after[0].view["items"].size(), 4U);
    EXPECT_FLOAT_EQ(after[0].view["items"][0]["fraction"].get<float>(), 0.5F);
}

TEST(PageVersions, AnExpandedItemThatLeftThePageIsPublishedAsNone) {
    auto record = testing::page_record(2);
    record.column.rows.push_back(record.rows[1]);
    testing::PageWindow w(record);
    w.update([](TelemetryPage& p, auto&) { p.selected_item = p.rows[1].view_id(); });
    const auto before = published_version(w.page, w.app);
    EXPECT_EQ(before.view["expanded"], w.read().rows[1].id.to_string());
    ASSERT_TRUE(before.view.contains("column"));

    std::vector<Version> after = {before};
    ASSERT_TRUE(remove_page_row(after[0].model, 1).has_value());
    after[0].model["column"]["rows"] = Json::array();
    ASSERT_TRUE(refresh_published_views({before}, after).has_value());
    EXPECT_TRUE(after[0].view["expanded"].is_null());
    EXPECT_FALSE(after[0].view.contains("column"));
    EXPECT_FALSE(after[0].model.contains("column"));
}

// A change is staged only with a view that a reader of the workspace can read back as a page's
// published view; the reader's own error tells what does not read.
TEST(PageVersions, AChangeWhoseViewDoesNotReadIsRefused) {
    testing::PageWindow w(testing::page_record(2));
    const Json workspace = published_workspace(w.page, w.app);
    const auto before = published_version(w.page, w.app);
    const struct {
        const char* name;
        std::function<void(Json&)> spoil;
        bool staged;
    } cases[] = {
        {"the view as published", [](Json&) {}, true},
        {"a row count that is text", [](Json& view) { view["rows"] = "two"; }, false},
        {"an expanded item that is no identity", [](Json& view) { view["expanded"] = 5; }, false},
    };
    for (const auto& c : cases) {
        std::vector<Version> after = {before};
        c.spoil(after[0].view);
        const auto checked = check_versions(workspace, {before}, after);
        EXPECT_EQ(checked.has_value(), c.staged) << c.name;
        if (!checked) {
            EXPECT_EQ(checked.error().code, application::ErrorCode::invalid_arguments) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk::structural
