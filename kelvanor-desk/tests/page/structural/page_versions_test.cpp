#include "kelvanor-desk/page/structural/page_versions.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/page_window.hpp"

namespace kelvanor::desk::structural {
namespace {

// The page's version as a structural command reads it from the published workspace.
Version published_version(const kui::Entity<TelemetryPage>& entity, kui::App& app) {
    const TelemetryPage& page = entity.read(app);
    Json element = write_published_page(published_page_record(page, app));
    element["configuration"] = persisted_page_to_json(page.to_persisted(app)).value();
    const Json workspace = {
        {"revision", 7}, {"pages", Json::array({std::move(element)})}, {"active_page", 0}};
    auto version = read_published_version(workspace, page.id);
    EXPECT_TRUE(version) << version.error().message;
    return version.value_or(Version{});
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

}  // namespace
}  // namespace kelvanor::desk::structural
