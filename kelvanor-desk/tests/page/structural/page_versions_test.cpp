#include "kelvanor-desk/page/structural/page_versions.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "page/page_window.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::structural {
namespace {

namespace saved = application::records::workspace_document;

// A workspace of live pages published at `revision`, with the layout that holds them.
struct Published {
    PublishedWorkspace workspace;
    std::vector<LayoutPageEntry> layout;
};

Published publish(const std::vector<kui::Entity<TelemetryPage>>& pages, kui::App& app,
                  std::uint64_t revision = 7) {
    Published out;
    out.workspace.document = {{"revision", revision}, {"pages", Json::array()}, {"active_page", 0}};
    for (const auto& entity : pages) {
        const TelemetryPage& page = entity.read(app);
        auto snapshot = std::make_shared<const PersistedTelemetryPage>(page.to_persisted(app));
        out.workspace.snapshots[page.id] = snapshot;
        out.workspace.document["pages"].push_back(
            write_published_page(published_page_record(page, app)));
        out.layout.push_back({.id = page.id, .page = entity, .snapshot = snapshot});
    }
    return out;
}

PersistedTelemetryPage plot_page(std::vector<std::size_t> traces_per_axis) {
    auto record = testing::page_record(1);
    auto& plot = std::get<saved::PersistedTelemetryPlot>(record.rows[0].value);
    plot.axes.clear();
    for (auto traces : traces_per_axis) {
        application::records::plot::PersistedTelemetryPlotAxis axis;
        axis.channels.resize(traces);
        plot.axes.push_back(axis);
    }
    return record;
}

TEST(PageVersions, RevisionsMustMatchTheArgumentAndTheAdmission) {
    testing::PageWindow w(testing::page_record(1));
    const auto published = publish({w.page}, w.app);
    EXPECT_EQ(check_expected_revision(published.workspace, {{"expected_revision", 7}}, 7).value(),
              7U);
    const auto stale = check_expected_revision(published.workspace, {{"expected_revision", 6}}, 7);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().message, "The object changed; inspect it before retrying.");
    EXPECT_EQ(stale.error().details.at("expected_revision"), 6);
    EXPECT_EQ(stale.error().details.at("actual_revision"), 7);
    EXPECT_FALSE(check_expected_revision(published.workspace, {{"expected_revision", 7}}, 6));
    EXPECT_EQ(check_expected_revision(published.workspace, {{"expected_revision", -1}}, 7)
                  .error()
                  .message,
              "expected_revision is required.");
    PublishedWorkspace unrevised{.document = {{"pages", Json::array()}}, .snapshots = {}};
    EXPECT_EQ(check_expected_revision(unrevised, {{"expected_revision", 7}}, 7).error().message,
              unpublished_text);
}

TEST(PageVersions, AnEditedPageIsStagedAndItsViewRebuilt) {
    testing::PageWindow w(testing::page_record(3));
    const auto published = publish({w.page}, w.app);
    const Uuid id = w.read().id;
    const auto before = read_published_page_configuration(published.workspace, id).value();
    EXPECT_EQ(before.view["items"].size(), 6U);  // three plots with one axis each

    std::vector<Version> after = {before};
    ASSERT_TRUE(remove_page_row(after[0].model, 1).has_value());
    ASSERT_TRUE(refresh_published_views({before}, after).has_value());
    EXPECT_EQ(after[0].view["rows"], 2);
    EXPECT_EQ(after[0].view["items"].size(), 4U);
    EXPECT_FLOAT_EQ(after[0].view["items"][0]["fraction"].get<float>(), 0.5F);

    const auto staged = stage_page_versions(published.workspace, {before}, after);
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    ASSERT_EQ(staged->size(), 1U);
    EXPECT_EQ((*staged)[0].row_heights.size(), 2U);
    EXPECT_EQ((*staged)[0].after_model->rows.size(), 2U);
    EXPECT_EQ(check_page_configuration_revision((*staged)[0], published.layout, w.app).value(), 0U);
}

TEST(PageVersions, CommitsRefuseReplacedSnapshotsAndBusyPages) {
    testing::PageWindow w(testing::page_record(2));
    auto published = publish({w.page}, w.app);
    const auto before = read_published_page_configuration(published.workspace, w.read().id).value();
    const auto staged = stage_page_versions(published.workspace, {before}, {before}).value();

    auto replaced = published.layout;
    replaced[0].snapshot = std::make_shared<const PersistedTelemetryPage>(*replaced[0].snapshot);
    EXPECT_EQ(check_page_configuration_revision(staged[0], replaced, w.app).error().message,
              page_changed_text)
        << "an equal but newer snapshot is another page configuration";

    const auto plot_id = w.read().rows[1].id;
    w.app.set_global(OpenSettings{.view = plot_id.bytes});
    EXPECT_EQ(check_page_configuration_revision(staged[0], published.layout, w.app).error().message,
              page_changed_text);
    w.app.set_global(OpenSettings{.view = Uuid::random_v4().bytes});
    EXPECT_TRUE(check_page_configuration_revision(staged[0], published.layout, w.app));
    w.update([](TelemetryPage& p, auto&) { p.renaming = true; });
    EXPECT_FALSE(check_page_configuration_revision(staged[0], published.layout, w.app));
}

TEST(PageVersions, StagingRefusesPagesThatChangedOrOverflow) {
    struct Case {
        std::string name;
        PersistedTelemetryPage page;
        std::optional<std::string> message;  // none: staged
    };
    const std::vector<Case> cases = {
        {"four axes, eight traces", plot_page({2, 2, 2, 2}), std::nullopt},
        {"four axes, nine traces", plot_page({3, 2, 2, 2}),
         "This plot exceeds the staged recovery limit of 4 axes and 8 traces."},
        {"five axes", plot_page({1, 1, 1, 1, 0}),
         "This plot exceeds the staged recovery limit of 4 axes and 8 traces."},
    };
    for (const auto& c : cases) {
        testing::PageWindow w(c.page);
        const auto published = publish({w.page}, w.app);
        const auto before =
            read_published_page_configuration(published.workspace, w.read().id).value();
        const auto staged = stage_page_versions(published.workspace, {before}, {before});
        EXPECT_EQ(staged.has_value(), !c.message.has_value()) << c.name;
        if (!staged && c.message) {
            EXPECT_EQ(staged.error().message, *c.message) << c.name;
        }
    }

    testing::PageWindow w(testing::page_record(2));
    const auto published = publish({w.page}, w.app);
    auto before = read_published_page_configuration(published.workspace, w.read().id).value();
    auto edited = before;
    edited.model["name"] = "Elsewhere";
    EXPECT_EQ(stage_page_versions(published.workspace, {edited}, {before}).error().message,
              page_changed_text)
        << "the base model differs from the published snapshot";
    auto other_id = before;
    other_id.model["id"] = Uuid::random_v4().to_string();
    EXPECT_EQ(stage_page_versions(published.workspace, {before}, {other_id}).error().message,
              page_changed_text);
    EXPECT_EQ(stage_page_versions(published.workspace, {}, {}).error().message, page_changed_text);
    EXPECT_EQ(
        stage_page_versions(published.workspace, {before, before, before}, {before, before, before})
            .error()
            .message,
        page_changed_text);
}

TEST(PageVersions, AnExpandedItemThatLeftThePageIsPublishedAsNone) {
    auto record = testing::page_record(2);
    record.column.rows.push_back(record.rows[1]);
    testing::PageWindow w(record);
    w.update([](TelemetryPage& p, auto&) { p.selected_item = p.rows[1].view_id(); });
    const auto published = publish({w.page}, w.app);
    const auto before = read_published_page_configuration(published.workspace, w.read().id).value();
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
