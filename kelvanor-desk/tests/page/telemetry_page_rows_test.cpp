/*
 * Checks what a live telemetry page does when rows and widgets are added, dropped, moved or
 * removed, and when it refuses. A test builds a saved record, opens it in a PageWindow, changes
 * the page inside update and looks at the result through read. The limits behind the cases are ten
 * rows in the page, four in its side column and five widgets in a widget row. Row heights are
 * shares of one whole, so taking a row out rescales those that stay. Moved rows and widgets are
 * followed by entity id or handle, which has to survive the move.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "page/page_window.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using testing::page_record;
using testing::PageWindow;
namespace saved = application::records::workspace_document;

// A view id stays with its row when the row moves, so comparing two of these lists shows both the
// new order and that the rows are still the same views.
std::vector<kui::EntityId> row_views(const TelemetryPage& page) {
    std::vector<kui::EntityId> views;
    for (const auto& row : page.rows)
        views.push_back(row.view_id());
    return views;
}

// The braces wrap the value widget in the general type that a widget row's list holds. The width
// is that of a widget alone in its row; the test that puts several in one row checks their number,
// not their widths.
saved::PersistedTelemetryWidget value_widget(std::string name) {
    saved::PersistedValueWidget value;
    value.name = std::move(name);
    value.width = 1.0F;
    return {value};
}

// One call serves both lists, and to_column chooses between them. Nine page rows become ten, while
// ten stay ten and leave a message; three column rows become four, while four stay four without
// one. The last case shows that the limits are counted apart: ten page rows do not stop the empty
// column from taking its first row.
TEST(TelemetryPageRows, CapacityRefusalsOfTheAddEntries) {
    struct Case {
        std::string name;
        std::size_t rows;
        std::size_t column_rows;
        bool to_column;
        std::size_t rows_after;
        std::size_t column_after;
        std::vector<std::string> notifications;
    };
    const std::vector<Case> cases = {
        {"ninth row takes it as the tenth", 9, 0, false, 10, 0, {}},
        {"tenth row refuses with a message",
         10,
         0,
         false,
         10,
         0,
         {"Maximum number of rows reached for this page"}},
        {"column with three rows takes a fourth", 0, 3, true, 0, 4, {}},
        {"full column refuses silently", 0, 4, true, 0, 4, {}},
        {"a full page still fills its column", 10, 0, true, 10, 1, {}},
    };
    for (const auto& c : cases) {
        auto record = page_record(c.rows);
        for (std::size_t i = 0; i < c.column_rows; ++i)
            record.column.rows.push_back(brake_throttle_row_record());
        // A window for each case keeps the notifications apart: they pile up within one window, so
        // a shared one would carry the refusal of the tenth row into the cases after it.
        PageWindow w(record);
        w.update([&](TelemetryPage& p, auto& cx) {
            p.add_preconfigured_plot_row(c.to_column, w.window, cx);
        });
        EXPECT_EQ(w.read().rows.size(), c.rows_after) << c.name;
        EXPECT_EQ(w.read().column_rows.size(), c.column_after) << c.name;
        EXPECT_EQ(w.notifications(), c.notifications) << c.name;
    }
}

// Both rows come from the same preset, so ids copied from it would be shared, and a lookup by id
// could not tell the rows apart. The ids are therefore compared at three levels: plot, axis and
// channel.
TEST(TelemetryPageRows, APresetRowAddedTwiceHasIdentitiesOfItsOwn) {
    PageWindow w(page_record(0));
    w.update([&](TelemetryPage& p, auto& cx) {
        p.add_preconfigured_plot_row(false, w.window, cx);
        p.add_preconfigured_plot_row(false, w.window, cx);
    });
    const auto saved_page = w.read().to_persisted(w.app);
    ASSERT_EQ(saved_page.rows.size(), 2U);
    const auto& first = std::get<saved::PersistedTelemetryPlot>(saved_page.rows[0].value);
    const auto& second = std::get<saved::PersistedTelemetryPlot>(saved_page.rows[1].value);
    EXPECT_NE(first.id, second.id);
    ASSERT_EQ(first.axes.size(), 2U);
    EXPECT_NE(first.axes[1].id, second.axes[1].id);
    EXPECT_NE(first.axes[1].channels[0].id, second.axes[1].channels[0].id);
    // The comparison is exact. The literal is a float widened to double, one float step below the
    // float nearest to 0.15; that nearest one widens to about 0.150000006 and would fail here.
    EXPECT_EQ(first.axes[1].channels[0].fill_opacity, 0.14999999105930328);
    EXPECT_EQ(first.axes[0].channels[0].fill_opacity, 0.0);
}

// With four widgets in the anchor row the new one joins them as the fifth, even on a page of ten
// rows. With five, a page of two rows grows to three, and a page of ten stays as it was.
TEST(TelemetryPageRows, WidgetsGoToTheirAnchorRowUntilItIsFull) {
    struct Case {
        std::size_t widgets_in_anchor;
        std::size_t rows_before;
        std::size_t expect_rows;
        std::size_t expect_in_anchor;
    };
    // The anchor is the first of the page's rows; a new row lands right under it.
    const std::vector<Case> cases = {
        {4, 2, 2, 5},
        {5, 2, 3, 5},
        {4, 10, 10, 5},
        {5, 10, 10, 5},
    };
    for (const auto& c : cases) {
        // One row fewer than the case names, because the anchor row is put in front below: for ten
        // rows, nine plus the anchor.
        auto record = page_record(c.rows_before - 1);
        saved::PersistedTelemetryWidgetRow anchor_row;
        anchor_row.height = 0.1F;
        for (std::size_t i = 0; i < c.widgets_in_anchor; ++i)
            anchor_row.widgets.push_back(value_widget("W" + std::to_string(i)));
        record.rows.insert(record.rows.begin(), {anchor_row});
        PageWindow w(record);
        const kui::EntityId anchor = w.read().rows[0].view_id();
        // Room in either place is enough, a free slot in the anchor row or a free row in the page.
        // Of the four cases only five widgets on ten rows has neither.
        EXPECT_EQ(w.read().can_add_at(anchor, w.app),
                  c.widgets_in_anchor < 5 || c.rows_before < 10);
        // The call is made even where can_add_at has just said no, to show that it then leaves
        // both counts alone.
        w.update(
            [&](TelemetryPage& p, auto& cx) { p.add_widget_at(anchor, value_widget("New"), cx); });
        const TelemetryPage& page = w.read();
        ASSERT_EQ(page.rows.size(), c.expect_rows) << c.widgets_in_anchor << "/" << c.rows_before;
        EXPECT_EQ(page.rows[0].widgets->read(w.app).widgets.size(), c.expect_in_anchor);
        // Reached by the case of five widgets on two rows, the one that adds a row.
        if (c.expect_rows > c.rows_before) {
            ASSERT_EQ(page.rows[1].kind, RowKind::Widgets);
            EXPECT_EQ(page.rows[1].widgets->read(w.app).widgets[0].read(w.app).name(), "New");
        }
    }
}

TEST(TelemetryPageRows, APresetWidgetWithoutRoomIsRefusedWithAMessage) {
    PageWindow w(page_record(10));
    EXPECT_FALSE(w.read().can_add_at(std::nullopt, w.app));
    w.update([&](TelemetryPage& p, auto& cx) {
        p.add_preconfigured_widget(g_forces_preset, std::nullopt, w.window, cx);
    });
    EXPECT_EQ(w.notifications(),
              std::vector<std::string>{"Maximum number of widgets reached for this page"});
    EXPECT_EQ(w.read().rows.size(), 10U);

    // Each refusal is a notice of its own: the next one stands beside it.
    w.update(
        [&](TelemetryPage& p, auto& cx) { p.add_preconfigured_plot_row(false, w.window, cx); });
    EXPECT_EQ(w.notifications(),
              (std::vector<std::string>{"Maximum number of widgets reached for this page",
                                        "Maximum number of rows reached for this page"}));
}

// The index names a gap in the list as it stood before the row was taken out, so a target behind
// the row shifts down by one. Row 1 dropped at 3 is removed first and goes in at 2, giving 0, 2,
// 1, 3, 4. Row 2 dropped at 2 or 3 stays where it is, and an index past the end, such as 99, means
// the end.
TEST(TelemetryPageRows, DroppedRowsLandWhereTheTargetSaysAfterTheirOwnRemoval) {
    struct Case {
        std::size_t from;
        std::size_t index;
        std::vector<std::size_t> order;
    };
    const std::vector<Case> cases = {
        {2, 5, {0, 1, 3, 4, 2}},  // after-target of the last row
        {2, 2, {0, 1, 2, 3, 4}},  // its own before-target
        {2, 3, {0, 1, 2, 3, 4}},  // its own after-target
        {1, 3, {0, 2, 1, 3, 4}},  // before-target of row 3
        {4, 0, {4, 0, 1, 2, 3}}, {0, 99, {1, 2, 3, 4, 0}},
    };
    for (const auto& c : cases) {
        PageWindow w(page_record(5));
        const auto before = row_views(w.read());
        w.update([&](TelemetryPage& p, auto& cx) {
            p.move_dragged_row(
                DraggedRow{
                    .kind = RowKind::Plot, .view = before[c.from], .page = w.page.downgrade()},
                c.index, cx);
        });
        std::vector<kui::EntityId> expected;
        for (auto i : c.order)
            expected.push_back(before[i]);
        EXPECT_EQ(row_views(w.read()), expected) << c.from << " to " << c.index;
        EXPECT_NEAR(w.read().rows_stack.sum(), 1.0F, 1e-5);
    }
}

// The moved row keeps its view id on the new page, so it is the same live row and not a copy made
// from its record.
TEST(TelemetryPageRows, ARowMovesBetweenPagesOnlyIntoRoom) {
    PageWindow w(page_record(3));
    auto other = TelemetryPage::from_persisted(page_record(2), w.app);
    const kui::EntityId moving = other.read(w.app).rows[0].view_id();
    w.update([&](TelemetryPage& p, auto& cx) {
        p.move_dragged_row({.kind = RowKind::Plot, .view = moving, .page = other.downgrade()}, 1,
                           cx);
    });
    EXPECT_EQ(w.read().rows.size(), 4U);
    EXPECT_EQ(w.read().rows[1].view_id(), moving);
    EXPECT_EQ(other.read(w.app).rows.size(), 1U);
    EXPECT_FLOAT_EQ(other.read(w.app).rows[0].height, 1.0F) << "the other page's row fills it";

    // The receiving page is full, so the row has to remain with its owner. Taking it from the
    // source before checking for room would lose it from both pages.
    PageWindow full(page_record(10));
    const kui::EntityId refused = other.read(w.app).rows[0].view_id();
    full.update([&](TelemetryPage& p, auto& cx) {
        p.move_dragged_row({.kind = RowKind::Plot, .view = refused, .page = other.downgrade()}, 0,
                           cx);
    });
    EXPECT_EQ(full.read().rows.size(), 10U);
    EXPECT_EQ(other.read(w.app).rows.size(), 1U) << "the row stays where it was";
}

TEST(TelemetryPageRows, RemovingARowScalesTheOthersAndColumnSharesStayWhole) {
    auto record = page_record(3);
    const std::vector<float> heights = {0.5F, 0.3F, 0.2F};
    for (std::size_t i = 0; i < 3; ++i)
        std::get<saved::PersistedTelemetryPlot>(record.rows[i].value).height = heights[i];
    PageWindow w(record);
    const auto removed = w.update([&](TelemetryPage& p, auto& cx) {
        return p.remove_item_by_entity(p.rows[1].view_id(), cx);
    });
    ASSERT_TRUE(removed.has_value());
    EXPECT_NEAR(w.read().rows[0].height, 0.5F / 0.7F, 1e-5);
    EXPECT_NEAR(w.read().rows[1].height, 0.2F / 0.7F, 1e-5);
    // An id that belongs to no item gives an empty result instead of an error.
    EXPECT_FALSE(w.update([&](TelemetryPage& p, auto& cx) {
                      return p.remove_item_by_entity(123456, cx);
                  }).has_value());

    // The video shares the side column with its rows, so its height is part of the sum that must
    // stay one, both after three insertions and after a removal.
    w.update([&](TelemetryPage& p, auto& cx) {
        for (int i = 0; i < 3; ++i)
            p.insert_column_row_at(PageRow::from_persisted(brake_throttle_row_record(), cx.app()),
                                   0, cx);
    });
    float total = w.read().video_height;
    for (const auto& row : w.read().column_rows)
        total += row.height;
    EXPECT_NEAR(total, 1.0F, 1e-5);
    w.update([&](TelemetryPage& p, auto& cx) {
        p.remove_item_by_entity(p.column_rows[0].view_id(), cx);
    });
    total = w.read().video_height;
    for (const auto& row : w.read().column_rows)
        total += row.height;
    EXPECT_NEAR(total, 1.0F, 1e-5);
    EXPECT_EQ(w.read().column_rows.size(), 2U);
}

// The page starts with three rows. The new row makes four, and the source row, left without
// widgets, goes, so three remain.
TEST(TelemetryPageRows, ADraggedWidgetBecomesARowAndTakesItsEmptiedRowAlong) {
    auto record = page_record(1, 2);
    PageWindow w(record);
    const TelemetryPage& page = w.read();
    // The handles are copied out before the update, because the move changes the very list of rows
    // they are read from.
    const auto source = *page.rows[2].widgets;
    const auto widget = source.read(w.app).widgets[0];
    const auto widget_id = widget.read(w.app).id();
    w.update([&](TelemetryPage& p, auto& cx) {
        p.move_widget_to_new_row(
            {.widget = widget, .source = source.downgrade(), .page = w.page.downgrade()}, 0, cx);
    });
    ASSERT_EQ(w.read().rows.size(), 3U);
    EXPECT_EQ(w.read().rows[0].kind, RowKind::Widgets);
    EXPECT_EQ(w.read().rows[0].widgets->read(w.app).widgets[0], widget)
        << "the dragged widget itself moves, with its view state";
    EXPECT_FLOAT_EQ(widget.read(w.app).width(), 1.0F) << "alone in its row";
    EXPECT_TRUE(w.read().find_widget_by_id(widget_id, w.app).has_value());
}

// A widget whose row was closed while it was dragged is not taken: dropping it changes nothing.
TEST(TelemetryPageRows, AWidgetWhoseRowClosedDuringTheDragIsNotTaken) {
    auto record = page_record(1, 2);
    PageWindow w(record);
    kui::WeakEntity<TelemetryWidgetRow> source = w.read().rows[2].widgets->downgrade();
    // This strong handle keeps the widget alive after its row is gone, while the row itself is
    // held only weakly, as a drag holds it.
    const auto widget = w.read().rows[2].widgets->read(w.app).widgets[0];
    const kui::EntityId row = w.read().rows[2].view_id();
    w.update([&](TelemetryPage& p, auto& cx) { (void)p.remove_item_by_entity(row, cx); });
    // The row is let go only once pending work has run and the window has been drawn anew; the
    // assertion below makes sure that the drop really meets a released source.
    w.test_app.run_until_parked();
    w.draw();
    ASSERT_TRUE(source.is_released());
    const std::size_t rows = w.read().rows.size();
    w.update([&](TelemetryPage& p, auto& cx) {
        p.move_widget_to_new_row({.widget = widget, .source = source, .page = w.page.downgrade()},
                                 0, cx);
    });
    EXPECT_EQ(w.read().rows.size(), rows);
}

}  // namespace
}  // namespace kelvanor::desk
