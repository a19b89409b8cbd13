/*
 * Checks that reorders and resizes of a page's rows, and of the widgets inside a widget row, reach
 * the live page, and that stale or malformed ones leave it alone. Most tests run a command through
 * the layout feature, then replay the inverse and forward records from its summary, or stage a
 * command, move something as the user would, and commit with the old revision. The last two tests
 * build the typed geometry change by hand and commit it directly, which reaches checks that a
 * normal preparation would not lead to. The helpers copy ids, heights, widths and view ids out of
 * the page, so a copy taken before a command can be compared with the page after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/layout_feature.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/page/page_row.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// Ids in page order and as text, so that the result can serve as a command's "order" as well as be
// compared with a later reading.
std::vector<std::string> row_ids(const TelemetryPage& page) {
    std::vector<std::string> ids;
    for (const PageRow& row : page.rows)
        ids.push_back(row.id.to_string());
    return ids;
}

// Runs parallel to row_ids: position i in both lists is the same row, as long as both were read
// from the same state of the page.
std::vector<float> row_heights(const TelemetryPage& page) {
    std::vector<float> heights;
    for (const PageRow& row : page.rows)
        heights.push_back(row.height);
    return heights;
}

// The page's first widget row: the program's first page has one.
kui::Entity<TelemetryWidgetRow> page_widget_row(const TelemetryPage& page) {
    // The result is dereferenced without a check for the end, so the page must have a widget row.
    // If it has several, the one nearest the top is taken.
    const auto found =
        std::ranges::find_if(page.rows, [](const PageRow& row) { return row.widgets.has_value(); });
    return *found->widgets;
}

// The three lists run parallel, one position for each widget. Equality compares them in order and
// the widths exactly, so two equal values mean the same widgets, in the same places, at the same
// widths, with the same view objects.
struct WidgetRowStanding {
    std::vector<std::string> ids;
    std::vector<float> widths;
    // Entity ids, not the widgets' own ids: a widget that was rebuilt under its old id would show
    // up here and nowhere else.
    std::vector<kui::EntityId> views;
    friend bool operator==(const WidgetRowStanding&, const WidgetRowStanding&) = default;
};

// Copies everything out of the first page's widget row, so the value stays as it was while later
// commands change the row.
WidgetRowStanding row_standing(DeskBridgeWindow& w) {
    const auto row = page_widget_row(w.page(0).read(w.app));
    WidgetRowStanding standing;
    for (const auto& widget : row.read(w.app).widgets) {
        standing.ids.push_back(widget.read(w.app).id().to_string());
        standing.widths.push_back(widget.read(w.app).width());
        standing.views.push_back(widget.id());
    }
    return standing;
}

// The layout is read from the workspace under its revision: inspect reports that revision, and
// a change of the page's own settings after it makes a resize stale, whose retry with the new
// revision lands.
TEST(LayoutFeature, ReadsThePagesFromTheWorkspaceUnderItsRevision) {
    DeskBridgeWindow w;
    application::LayoutFeature feature;
    // The service hands a read the document the feature names.
    const auto snapshot = w.published();
    // Asks the feature which document it reads and falls back to "layout" if it names none. The
    // checks below show that the answer matches the workspace document.
    const auto inspected = feature.read_operation(
        "inspect", snapshot.document(feature.publication_key().value_or("layout")), Json::object());
    ASSERT_TRUE(inspected) << inspected.error().message;
    const Json workspace = w.document("workspace");
    EXPECT_EQ((*inspected)["revision"], workspace["revision"]);
    // Asserted before the page is indexed, since the lines after it read page 0.
    ASSERT_EQ((*inspected)["pages"].size(), 1U);
    EXPECT_EQ((*inspected)["pages"][0]["name"], "Basic Telemetry");
    EXPECT_EQ((*inspected)["pages"][0]["items"], workspace["pages"][0]["items"]);

    // Flips a setting that has nothing to do with row order or height. The revision covers the
    // whole workspace, so even this makes an earlier reading of the layout stale.
    w.app.update(w.page(0), [](TelemetryPage& p, auto& cx) {
        p.show_sectors = !p.show_sectors;
        cx.notify();
    });
    w.settle();
    const std::uint64_t now = w.document("workspace")["revision"].get<std::uint64_t>();
    // If the revision had stood still, the stale resize below would be a valid one and the test
    // would prove nothing.
    ASSERT_NE(now, workspace["revision"].get<std::uint64_t>());

    const TelemetryPage& page = w.page(0).read(w.app);
    // Every row asks for the same share, and the shares are not made to add up to one: two rows
    // would ask for 0.5 in all. Each row of the page is listed.
    Json sizes = Json::array();
    for (const PageRow& row : page.rows)
        sizes.push_back({{"id", row.id.to_string()}, {"fraction", 0.25}});
    // The revision is given explicitly here, taken from the inspect result as an assistant would
    // do it; the other runs in these tests leave it out.
    Json arguments = {{"target", page.id.to_string()},
                      {"sizes", sizes},
                      {"expected_revision", (*inspected)["revision"]}};
    const auto stale = w.run(feature, "resize_rows", arguments);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.result.error().code, application::ErrorCode::conflict);
    // The refusal names the current revision in its details, so a caller can learn it without
    // reading the layout again.
    EXPECT_EQ(stale.result.error().details.at("actual_revision"), now);

    // Just the revision is replaced. That the same sizes now land shows that they were not the
    // reason for the refusal.
    arguments["expected_revision"] = now;
    const auto resized = w.run(feature, "resize_rows", arguments);
    ASSERT_TRUE(resized.ok()) << resized.message();
    EXPECT_EQ(resized.result->revision, w.document("workspace")["revision"]);
    // The resize itself moves the revision on, so the number that allowed this commit is already
    // too old for the next one.
    EXPECT_GT(resized.result->revision, now);
}

// Reordering and resizing the page's rows lands in the page, and the assistant's undo and
// redo bring back each row order and height.
TEST(LayoutCommit, RowCommandsChangeThePageAndUndoRestoresIt) {
    DeskBridgeWindow w;
    int recorded = 0;
    // Counts how often a change is reported to the workspace history. The function holds a
    // reference to the counter, so resetting the counter is enough to start a new count.
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    const TelemetryPage& page = w.page(0).read(w.app);
    // With fewer than two rows a reversed order would equal the old one, and rows[1] below would
    // not exist.
    ASSERT_GE(page.rows.size(), 2U);
    const auto ids = row_ids(page);
    const auto heights = row_heights(page);
    auto reversed = ids;
    std::reverse(reversed.begin(), reversed.end());
    Json sizes = Json::array();
    // The first row asks for three times the share of each other row. These are weights: with two
    // rows they come to three quarters and one quarter.
    for (std::size_t i = 0; i < ids.size(); ++i)
        sizes.push_back({{"id", ids[i]}, {"fraction", i == 0 ? 3.0 : 1.0}});

    // The after function tells whether the page looks as the operation should leave it. It is
    // asked twice, once after the command and once after the redo.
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
             // Compares the two heights with each other and not with fixed numbers, so the scale
             // on which the page keeps its heights does not matter. The 3 to 1 request gives a
             // ratio of about 3, which clears 2.5 with room for rounding.
             return row_ids(p) == ids && p.rows[0].height > 2.5F * p.rows[1].height;
         }},
    };
    application::LayoutFeature feature;
    for (const Case& c : cases) {
        // Clears what the undo and redo of the case before may have added. The count is checked
        // right after the command, before this case plays its own undo.
        recorded = 0;
        const auto done = w.run(feature, c.operation, c.arguments);
        ASSERT_TRUE(done.ok()) << c.name << ": " << done.message();
        EXPECT_TRUE(c.after(w.page(0).read(w.app))) << c.name;
        EXPECT_EQ(done.result->revision, w.document("workspace")["revision"]) << c.name;
        EXPECT_EQ(recorded, 1) << c.name << ": a step of the workspace history, saved soon";

        const auto undone = w.replay(feature, c.operation, done.summary["inverse"]);
        ASSERT_TRUE(undone.ok()) << c.name << ": " << undone.message();
        EXPECT_EQ(row_ids(w.page(0).read(w.app)), ids) << c.name;
        // Heights are compared within a small tolerance, while the widget test further down
        // demands exact widths.
        const auto restored = row_heights(w.page(0).read(w.app));
        for (std::size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(restored[i], heights[i], 1e-6) << c.name;

        const auto redone = w.replay(feature, c.operation, done.summary["forward"]);
        ASSERT_TRUE(redone.ok()) << c.name << ": " << redone.message();
        EXPECT_TRUE(c.after(w.page(0).read(w.app))) << c.name;
        // The redo has brought back the state the inverse fits, so the inverse can be played once
        // more. It also returns the page to its first layout, which the next case's arguments and
        // checks rely on.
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
    const Json layout = w.document("workspace");
    // Staging leaves the page as it is; the reversed order waits in the staged value until the
    // commit further down.
    auto staged = feature.prepare_commit(w.published(),
                                         {.feature = "layout",
                                          .operation = "reorder_rows",
                                          .arguments = {{"expected_revision", layout["revision"]},
                                                        {"target", page.id.to_string()},
                                                        {"order", reversed}}});
    ASSERT_TRUE(staged) << staged.error().message;
    // Moves the last row to the top the way a user would, past the feature: A, B, C becomes C, A,
    // B.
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
    // The message matters as much as the order below: with just two rows the user's move gives the
    // same order as the command, so the order alone could not show which of them took effect.
    EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
    EXPECT_EQ(row_ids(w.page(0).read(w.app)), moved);
}

// Reordering and resizing a widget row's widgets lands in the row with each widget's view kept,
// undo and redo bring back each order and width exactly, and an undo played twice is refused.
TEST(LayoutCommit, WidgetCommandsChangeTheRowAndUndoRestoresIt) {
    DeskBridgeWindow w;
    const auto row = page_widget_row(w.page(0).read(w.app));
    // Commands name a row by its own id, while the entity handle knows its view id. The row is
    // found by view id first and its own id is then read from it; the index is dereferenced
    // unchecked, as the row was just taken from this page.
    const std::string row_id =
        w.page(0).read(w.app).rows[*index_of(w.page(0).read(w.app).rows, row.id())].id.to_string();
    const WidgetRowStanding original = row_standing(w);
    // The division below needs a second widget: with one, the number of remaining widgets would be
    // zero.
    ASSERT_GE(original.ids.size(), 2U);
    auto reversed = original.ids;
    std::reverse(reversed.begin(), reversed.end());
    Json sizes = Json::array();
    // The first widget asks for half and the others divide the other half: with three widgets that
    // is 0.5, 0.25 and 0.25. The shares add up to one, so the first width can be checked against
    // 0.5 directly.
    const double rest = 0.5 / static_cast<double>(original.ids.size() - 1);
    for (std::size_t i = 0; i < original.ids.size(); ++i)
        sizes.push_back({{"id", original.ids[i]}, {"fraction", i == 0 ? 0.5 : rest}});

    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::function<bool(const WidgetRowStanding&)> after;
    };
    const std::vector<Case> cases = {
        {"reorder",
         "reorder_widgets",
         {{"target", row_id}, {"order", reversed}},
         [&](const WidgetRowStanding& s) { return s.ids == reversed; }},
        {"resize",
         "resize_widgets",
         {{"target", row_id}, {"sizes", sizes}},
         [&](const WidgetRowStanding& s) {
             // The tolerance allows for rounding when the share becomes a float width. The order
             // is checked too, as a resize must not move a widget.
             return s.ids == original.ids && std::abs(s.widths[0] - 0.5F) < 1e-6F;
         }},
    };
    application::LayoutFeature feature;
    for (const Case& c : cases) {
        const auto done = w.run(feature, c.operation, c.arguments);
        ASSERT_TRUE(done.ok()) << c.name << ": " << done.message();
        // Kept so that the redo can be compared with what the command first produced, down to the
        // exact widths and views.
        const WidgetRowStanding committed = row_standing(w);
        EXPECT_TRUE(c.after(committed)) << c.name;
        // Sorted copies are compared because a reorder changes the sequence of the views. Equal
        // sorted lists mean that the same set of view objects is still there.
        auto views = committed.views;
        auto original_views = original.views;
        std::ranges::sort(views);
        std::ranges::sort(original_views);
        EXPECT_EQ(views, original_views)
            << c.name << ": the widgets' views move, none is made anew";

        const auto undone = w.replay(feature, c.operation, done.summary["inverse"]);
        ASSERT_TRUE(undone.ok()) << c.name << ": " << undone.message();
        EXPECT_EQ(row_standing(w), original) << c.name;
        // After the first undo the row no longer stands as the command left it, so the inverse has
        // nothing to fit. The standing is compared again below, as a refusal must not leave half a
        // change behind.
        EXPECT_FALSE(w.replay(feature, c.operation, done.summary["inverse"]).ok())
            << c.name << ": an undo played twice conflicts";
        EXPECT_EQ(row_standing(w), original) << c.name;

        const auto redone = w.replay(feature, c.operation, done.summary["forward"]);
        ASSERT_TRUE(redone.ok()) << c.name << ": " << redone.message();
        EXPECT_EQ(row_standing(w), committed) << c.name;
        // Puts the row back for the next case, which compares its own undo with the same original.
        ASSERT_TRUE(w.replay(feature, c.operation, done.summary["inverse"]).ok()) << c.name;
    }
}

// A reorder moves widgets and keeps each one's own width: undoing it after a resize restores the
// order and leaves the widths the resize gave.
TEST(LayoutCommit, UndoingAWidgetReorderAfterAResizeKeepsTheNewWidths) {
    DeskBridgeWindow w;
    const auto row = page_widget_row(w.page(0).read(w.app));
    const TelemetryPage& page = w.page(0).read(w.app);
    const std::string row_id = page.rows[*index_of(page.rows, row.id())].id.to_string();
    const WidgetRowStanding original = row_standing(w);
    ASSERT_GE(original.ids.size(), 2U);
    auto reversed = original.ids;
    std::reverse(reversed.begin(), reversed.end());
    application::LayoutFeature feature;
    const auto reordered =
        w.run(feature, "reorder_widgets", {{"target", row_id}, {"order", reversed}});
    ASSERT_TRUE(reordered.ok()) << reordered.message();

    Json sizes = Json::array();
    // Uneven shares in the new order: with three widgets 0.4, 0.3 and 0.3. The widget now in
    // front, which was last at the beginning, gets the largest one.
    const double rest = 0.6 / static_cast<double>(reversed.size() - 1);
    for (std::size_t i = 0; i < reversed.size(); ++i)
        sizes.push_back({{"id", reversed[i]}, {"fraction", i == 0 ? 0.4 : rest}});
    const auto resized = w.run(feature, "resize_widgets", {{"target", row_id}, {"sizes", sizes}});
    ASSERT_TRUE(resized.ok()) << resized.message();
    // Taken before the undo, as these widths are the ones each widget has to carry back to its old
    // place.
    const WidgetRowStanding after_resize = row_standing(w);

    // This inverse was recorded before the resize. It still applies because the order is the one
    // the reorder left, although the widths have changed since.
    const auto undone = w.replay(feature, "reorder_widgets", reordered.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    const WidgetRowStanding restored = row_standing(w);
    EXPECT_EQ(restored.ids, original.ids);
    for (std::size_t i = 0; i < restored.ids.size(); ++i) {
        // The same widget stands at different positions in the two lists, so its width is looked
        // up by id. With three widgets, the one that is first again after the undo was last after
        // the resize.
        const auto at =
            std::ranges::find(after_resize.ids, restored.ids[i]) - after_resize.ids.begin();
        EXPECT_FLOAT_EQ(restored.widths[i], after_resize.widths[at]) << restored.ids[i];
    }
}

// A widget reorder staged before the user moved a widget is refused and leaves the user's order.
TEST(LayoutCommit, AWidgetCommandStagedBeforeTheUserMovedAWidgetIsRefused) {
    DeskBridgeWindow w;
    const auto row = page_widget_row(w.page(0).read(w.app));
    const TelemetryPage& page = w.page(0).read(w.app);
    const std::string row_id = page.rows[*index_of(page.rows, row.id())].id.to_string();
    auto reversed = row_standing(w).ids;
    std::reverse(reversed.begin(), reversed.end());
    application::LayoutFeature feature;
    const Json layout = w.document("workspace");
    // The order is staged against the row as it stands now; the user's move comes before the
    // commit.
    auto staged = feature.prepare_commit(
        w.published(),
        {.feature = "layout",
         .operation = "reorder_widgets",
         .arguments = {
             {"expected_revision", layout["revision"]}, {"target", row_id}, {"order", reversed}}});
    ASSERT_TRUE(staged) << staged.error().message;
    // Acts as the user dropping the first widget behind the last one of the same row: A, B, C
    // becomes B, C, A.
    w.app.update(row, [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
        r.drop_widget(r.widgets.front(), row.downgrade(), r.widgets.size(), cx);
    });
    w.settle();
    const WidgetRowStanding moved = row_standing(w);
    // The user's order must differ from the one the command asks for, or the last check could not
    // tell them apart. Two widgets would not do, as moving the first to the end already reverses
    // them.
    ASSERT_NE(moved.ids, reversed);
    const auto refused = w.commit({.feature = "layout",
                                   .operation = "reorder_widgets",
                                   .expected_revision = layout["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
    // Compares widths and views as well as order, so a refused reorder may not touch any of them.
    EXPECT_EQ(row_standing(w), moved);
}

// Rows reordered by a command land at once while the user renames the page or has its add dialog
// open, and the edit in progress stays open.
TEST(LayoutCommit, RowCommandsLandWhileThePageIsBeingEdited) {
    // Each case pairs a way to start an edit with the matching question whether that edit is still
    // open.
    struct Case {
        const char* name;
        std::function<void(TelemetryPage&)> edit;
        std::function<bool(const TelemetryPage&)> still_editing;
    };
    const std::vector<Case> cases = {
        {"renaming", [](TelemetryPage& p) { p.renaming = true; },
         [](const TelemetryPage& p) { return p.renaming; }},
        {"an add dialog", [](TelemetryPage& p) { p.add_dialog_open = true; },
         [](const TelemetryPage& p) { return p.add_dialog_open; }},
    };
    application::LayoutFeature feature;
    for (const Case& c : cases) {
        // A fresh window for each case, so that neither the open edit nor the reversed rows carry
        // over into the next.
        DeskBridgeWindow w;
        const auto ids = row_ids(w.page(0).read(w.app));
        ASSERT_GE(ids.size(), 2U) << c.name;
        auto reversed = ids;
        std::reverse(reversed.begin(), reversed.end());
        w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>&) { c.edit(p); });
        // Makes sure the page itself counts the edit as in progress. Without this the command
        // might land simply because nothing was being edited.
        ASSERT_TRUE(w.page(0).read(w.app).is_busy(w.app)) << c.name;
        const auto done =
            w.run(feature, "reorder_rows",
                  {{"target", w.page(0).read(w.app).id.to_string()}, {"order", reversed}});
        ASSERT_TRUE(done.ok()) << c.name << ": " << done.message();
        EXPECT_TRUE(done.result->changed) << c.name;
        EXPECT_EQ(row_ids(w.page(0).read(w.app)), reversed) << c.name;
        EXPECT_TRUE(c.still_editing(w.page(0).read(w.app))) << c.name;
    }
}

// A layout commit without its typed change, or for a container no page holds any more, is
// refused in its own words and changes nothing, as is one naming a row twice; one that asks for the
// layout as it stands changes nothing either and says so.
TEST(LayoutCommit, AMissingChangeOrContainerIsRefusedInItsOwnWords) {
    DeskBridgeWindow w;
    const auto ids = row_ids(w.page(0).read(w.app));
    const std::uint64_t revision = w.document("workspace")["revision"].get<std::uint64_t>();
    namespace rl = application::records::layout;
    // A new random id matches no page, while the change is otherwise of the right type, so the
    // container lookup is what has to fail.
    const auto gone = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = application::Uuid::random_v4(), .reorder = true});
    // Differs from the change above by the widgets flag, so the search for a widget row is tried
    // as well as the one for a page.
    const auto gone_row = std::make_shared<const rl::GeometryChange>(rl::GeometryChange{
        .container = application::Uuid::random_v4(), .widgets = true, .reorder = true});
    // The page's rows as the change read them are not its rows now.
    const auto moved = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = w.page(0).read(w.app).id,
                           .reorder = true,
                           .before = {{.id = application::Uuid::random_v4(), .fraction = 1.0F}},
                           .after = {}});
    // The widget row's widgets as the change read them are not its widgets now.
    const TelemetryPage& page = w.page(0).read(w.app);
    // The widget row's own id, found through its view id; it serves both a proper widget change
    // and one that wrongly treats the row as a page.
    const auto widget_row = page.rows[*index_of(page.rows, page_widget_row(page).id())].id;
    const auto widgets_moved = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = widget_row,
                           .widgets = true,
                           .reorder = true,
                           .before = {{.id = application::Uuid::random_v4(), .fraction = 1.0F}},
                           .after = {}});
    // A widget change naming the page, and a row change naming the widget row.
    const auto page_as_widget_row = std::make_shared<const rl::GeometryChange>(rl::GeometryChange{
        .container = w.page(0).read(w.app).id, .widgets = true, .reorder = true});
    // Unlike the widget change that names a page, this one is expected to end as a conflict and
    // not as a container that was not found.
    const auto widget_row_as_page = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = widget_row, .reorder = true});
    // The rows as they stand, then one of them named a second time.
    std::vector<rl::ItemSize> rows_now;
    for (const PageRow& row : w.page(0).read(w.app).rows)
        rows_now.push_back({.id = row.id, .fraction = row.height});
    auto row_twice = rows_now;
    // The state before is the true one and the fault lies in the state after: rows A, B become A,
    // B, A. A check of the old order alone would let this through.
    row_twice.push_back(rows_now.front());
    const auto repeated = std::make_shared<const rl::GeometryChange>(
        rl::GeometryChange{.container = w.page(0).read(w.app).id,
                           .reorder = true,
                           .before = rows_now,
                           .after = row_twice});
    struct Case {
        const char* name;
        application::Payload attached;
        application::ErrorCode code;
        std::string message;
    };
    // The code and the message are both fixed for each case, because several cases share a code
    // and several share a message.
    const std::vector<Case> cases = {
        {"no change",
         {},
         application::ErrorCode::invalid_arguments,
         "Missing typed layout preparation."},
        {"gone page", application::Payload::of(gone), application::ErrorCode::not_found,
         "Layout container no longer exists."},
        {"gone widget row", application::Payload::of(gone_row), application::ErrorCode::not_found,
         "Layout container no longer exists."},
        {"widget change naming the page", application::Payload::of(page_as_widget_row),
         application::ErrorCode::not_found, "Widget row no longer exists."},
        {"row change naming a widget row", application::Payload::of(widget_row_as_page),
         application::ErrorCode::conflict, "Page layout changed before commit."},
        {"widgets moved", application::Payload::of(widgets_moved), application::ErrorCode::conflict,
         "Widget layout changed before commit."},
        {"rows moved", application::Payload::of(moved), application::ErrorCode::conflict,
         "Page layout changed before commit."},
        {"a row named twice", application::Payload::of(repeated), application::ErrorCode::conflict,
         "Page layout changed before commit."},
    };
    // One revision serves the whole loop: a refusal changes nothing, so it stays current, and no
    // case can fail for being stale instead of for its own reason.
    for (const Case& c : cases) {
        // The operation is "reorder_rows" even for the widget changes. The messages still speak of
        // widgets there, so it is the attached change and not the operation's name that decides
        // what is checked.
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
    // Reads the rows again after the refusals, with the heights exactly as they are, so that the
    // state before and the state after can be the same list.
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
    // A commit that changes nothing succeeds but does not move the revision, so a reader's earlier
    // copy of the layout stays valid.
    EXPECT_FALSE(unchanged->changed);
    EXPECT_EQ(unchanged->revision, revision);
}

// A resize must find every row at exactly the share it read: one share a float step apart, or a
// share that is not a number, has moved. A reorder looks at the rows' order alone.
TEST(LayoutCommit, AResizeNeedsEveryShareExactlyAsItReadThemAndAReorderOnlyTheOrder) {
    namespace rl = application::records::layout;
    // before_commit alters the live page before the shares are read, and read_share alters the
    // first share on its way into the change. Each case uses at most one of them to make the two
    // sides differ.
    struct Case {
        const char* name;
        bool reorder;
        std::function<void(TelemetryPage&)> before_commit;
        std::function<float(float)> read_share;
        bool applied;
    };
    // Gives the next float above a positive share, the smallest difference there can be: 0.5
    // becomes about 0.50000006. A comparison with any tolerance would miss it.
    const auto nudged = [](float share) { return std::nextafter(share, 2.0F * share); };
    const auto exact = [](float share) { return share; };
    // A value that is not a number does not equal even itself, so a share read exactly as it
    // stands still fails an exact comparison.
    const auto not_a_number = [](TelemetryPage& p) {
        p.rows[0].height = std::numeric_limits<float>::quiet_NaN();
    };
    const auto untouched = [](TelemetryPage&) {};
    const std::vector<Case> cases = {
        {"resize, one share a step apart", false, untouched, nudged, false},
        {"reorder, one share a step apart", true, untouched, nudged, true},
        {"resize, exact shares", false, untouched, exact, true},
        {"resize over a share that is not a number", false, not_a_number, exact, false},
        {"reorder over a share that is not a number", true, not_a_number, exact, true},
    };
    for (const Case& c : cases) {
        DeskBridgeWindow w;
        // The page is altered and settled before its rows and the revision are read, so the commit
        // carries a current revision and a refusal must come from the shares.
        w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            c.before_commit(p);
            cx.notify();
        });
        w.settle();
        const TelemetryPage& page = w.page(0).read(w.app);
        ASSERT_GE(page.rows.size(), 2U) << c.name;
        std::vector<rl::ItemSize> before;
        for (const PageRow& row : page.rows)
            before.push_back({.id = row.id, .fraction = row.height});
        // One row that differs is enough to test the rule that every share must match; the others
        // keep the value they were read with.
        before[0].fraction = c.read_share(before[0].fraction);
        auto after = before;
        // A reorder reverses whole entries, so each share travels with its row's id. A resize
        // keeps the order and gives the first row a new share of 0.5.
        if (c.reorder) {
            std::reverse(after.begin(), after.end());
        } else {
            after[0].fraction = 0.5F;
        }
        const auto change = std::make_shared<const rl::GeometryChange>(rl::GeometryChange{
            .container = page.id, .reorder = c.reorder, .before = before, .after = after});
        const auto ids = row_ids(page);
        // The change goes to the commit without a preparation by the feature, since a preparation
        // would read the shares itself and leave no room for a wrong one.
        const auto done = w.commit(
            {.feature = "layout",
             .operation = c.reorder ? "reorder_rows" : "resize_rows",
             .expected_revision = w.document("workspace")["revision"].get<std::uint64_t>(),
             .prepared = application::StagedChange{.summary = Json::object(),
                                                   .attached = application::Payload::of(change)}});
        // Just the order is compared after a refusal: in one case a height is not a number, and
        // such a height would not compare equal even if nothing had touched it.
        if (!c.applied) {
            ASSERT_FALSE(done) << c.name;
            EXPECT_EQ(done.error().message, "Page layout changed before commit.") << c.name;
            EXPECT_EQ(row_ids(w.page(0).read(w.app)), ids) << c.name;
            continue;
        }
        ASSERT_TRUE(done) << c.name << ": " << done.error().message;
        EXPECT_TRUE(done->changed) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
