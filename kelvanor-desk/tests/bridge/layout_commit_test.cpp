#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/layout_feature.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-desk/bridge/layout_areas.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

std::vector<std::string> row_ids(const TelemetryPage& page) {
    std::vector<std::string> ids;
    for (const PageRow& row : page.rows)
        ids.push_back(row.id.to_string());
    return ids;
}

std::vector<float> row_heights(const TelemetryPage& page) {
    std::vector<float> heights;
    for (const PageRow& row : page.rows)
        heights.push_back(row.height);
    return heights;
}

// The layout area holds each page's geometry under a revision that moves only with it.
TEST(LayoutArea, IsThePagesGeometryUnderItsOwnRevision) {
    DeskBridgeWindow w;
    const Json first = w.document("layout");
    ASSERT_EQ(first["pages"].size(), 1U);
    const Json& page = first["pages"][0];
    EXPECT_EQ(page["name"], "Basic Telemetry");
    EXPECT_EQ(page["items"].size(), w.document("workspace")["pages"][0]["items"].size());
    EXPECT_FALSE(page.contains("settings"));
    EXPECT_EQ(w.document("layout")["revision"], first["revision"]) << "nothing changed";

    w.app.update(w.page(0), [](TelemetryPage& p, auto& cx) {
        p.show_sectors = !p.show_sectors;
        cx.notify();
    });
    EXPECT_EQ(w.document("layout")["revision"], first["revision"]) << "not geometry";
    EXPECT_GT(w.document("workspace")["revision"], 0U);
}

// Reordering and resizing the page's rows lands in the page, and the assistant's undo and
// redo bring back each row order and height.
TEST(LayoutCommit, RowCommandsChangeThePageAndUndoRestoresIt) {
    DeskBridgeWindow w;
    const TelemetryPage& page = w.page(0).read(w.app);
    ASSERT_GE(page.rows.size(), 2U);
    const auto ids = row_ids(page);
    const auto heights = row_heights(page);
    auto reversed = ids;
    std::reverse(reversed.begin(), reversed.end());
    Json sizes = Json::array();
    for (std::size_t i = 0; i < ids.size(); ++i)
        sizes.push_back({{"id", ids[i]}, {"fraction", i == 0 ? 3.0 : 1.0}});

    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::function<bool(const TelemetryPage&)> after;
    };
    const std::vector<Case> cases = {
        {"reorder",
         "reorder_rows",
         {{"target", page.id.to_string()}, {"order", reversed}},
         [&](const TelemetryPage& p) { return row_ids(p) == reversed; }},
        {"resize",
         "resize_rows",
         {{"target", page.id.to_string()}, {"sizes", sizes}},
         [&](const TelemetryPage& p) {
             return row_ids(p) == ids && p.rows[0].height > 2.5F * p.rows[1].height;
         }},
    };
    application::LayoutFeature feature;
    for (const Case& c : cases) {
        const auto done = w.run(feature, c.operation, c.arguments);
        ASSERT_TRUE(done.ok()) << c.name << ": " << done.message();
        EXPECT_TRUE(c.after(w.page(0).read(w.app))) << c.name;
        EXPECT_EQ(done.result->revision, w.document("layout")["revision"]) << c.name;

        const auto undone = w.replay(feature, c.operation, done.summary["inverse"]);
        ASSERT_TRUE(undone.ok()) << c.name << ": " << undone.message();
        EXPECT_EQ(row_ids(w.page(0).read(w.app)), ids) << c.name;
        const auto restored = row_heights(w.page(0).read(w.app));
        for (std::size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(restored[i], heights[i], 1e-6) << c.name;

        const auto redone = w.replay(feature, c.operation, done.summary["forward"]);
        ASSERT_TRUE(redone.ok()) << c.name << ": " << redone.message();
        EXPECT_TRUE(c.after(w.page(0).read(w.app))) << c.name;
        ASSERT_TRUE(w.replay(feature, c.operation, done.summary["inverse"]).ok()) << c.name;
    }
}

// A command staged before the user moved the rows is refused and leaves the user's order.
TEST(LayoutCommit, ACommandStagedBeforeTheUserMovedTheRowsIsRefused) {
    DeskBridgeWindow w;
    const TelemetryPage& page = w.page(0).read(w.app);
    const auto ids = row_ids(page);
    auto reversed = ids;
    std::reverse(reversed.begin(), reversed.end());
    application::LayoutFeature feature;
    const Json layout = w.document("layout");
    auto staged = feature.prepare_commit(w.published(),
                                         {.feature = "layout",
                                          .operation = "reorder_rows",
                                          .arguments = {{"expected_revision", layout["revision"]},
                                                        {"target", page.id.to_string()},
                                                        {"order", reversed}}});
    ASSERT_TRUE(staged) << staged.error().message;
    w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.move_row_to(p.rows.back().view_id(), 0, cx);
    });
    w.settle();
    const auto moved = row_ids(w.page(0).read(w.app));
    ASSERT_NE(moved, ids);
    const auto refused = w.commit({.feature = "layout",
                                   .operation = "reorder_rows",
                                   .expected_revision = layout["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
    EXPECT_EQ(row_ids(w.page(0).read(w.app)), moved);
}

// A layout commit without its typed change, or for a container no page holds any more, is
// refused in its own words and changes nothing; one that asks for the layout as it stands
// changes nothing either and says so.
TEST(LayoutCommit, AMissingChangeOrContainerIsRefusedInItsOwnWords) {
    DeskBridgeWindow w;
    const auto ids = row_ids(w.page(0).read(w.app));
    const std::uint64_t revision = w.document("layout")["revision"].get<std::uint64_t>();
    namespace rl = application::records::layout;
    const auto gone = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = application::Uuid::random_v4(), .reorder = true});
    const auto gone_row = std::make_shared<const rl::GeometryChange>(rl::GeometryChange{
        .container = application::Uuid::random_v4(), .widgets = true, .reorder = true});
    // The page's rows as the change read them are not its rows now.
    const auto moved = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = w.page(0).read(w.app).id,
                           .reorder = true,
                           .before = {{.id = application::Uuid::random_v4(), .fraction = 1.0F}},
                           .after = {}});
    struct Case {
        const char* name;
        application::Payload attached;
        application::ErrorCode code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no change",
         {},
         application::ErrorCode::invalid_arguments,
         "Missing typed layout preparation."},
        {"gone page", application::Payload::of(gone), application::ErrorCode::conflict,
         "Page layout changed before commit."},
        {"gone widget row", application::Payload::of(gone_row), application::ErrorCode::not_found,
         "Widget row no longer exists."},
        {"rows moved", application::Payload::of(moved), application::ErrorCode::conflict,
         "Page layout changed before commit."},
    };
    for (const Case& c : cases) {
        const auto refused = w.commit({.feature = "layout",
                                       .operation = "reorder_rows",
                                       .expected_revision = revision,
                                       .prepared = application::StagedChange{
                                           .summary = Json::object(), .attached = c.attached}});
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
        EXPECT_EQ(row_ids(w.page(0).read(w.app)), ids) << c.name;
    }
    std::vector<rl::ItemSize> standing;
    for (const PageRow& row : w.page(0).read(w.app).rows)
        standing.push_back({.id = row.id, .fraction = row.height});
    const auto same = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = w.page(0).read(w.app).id,
                           .reorder = false,
                           .before = standing,
                           .after = standing});
    const auto unchanged =
        w.commit({.feature = "layout",
                  .operation = "resize_rows",
                  .expected_revision = revision,
                  .prepared = application::StagedChange{
                      .summary = Json::object(), .attached = application::Payload::of(same)}});
    ASSERT_TRUE(unchanged) << unchanged.error().message;
    EXPECT_FALSE(unchanged->changed);
    EXPECT_EQ(unchanged->revision, revision);
}

}  // namespace
}  // namespace kelvanor::desk
