// Rows and widgets dropped into a page's side column, which drops it takes, the shares its stack
// lays out, and the two small rules of its view: a handle's drag and the edge button's fade.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvanor-desk/page/side_column_view.hpp"
#include "page/page_window.hpp"

namespace kelvanor::desk {
namespace {

using testing::page_record;
using testing::PageWindow;

// The ids are copied out in display order, so a test can take them before a move and afterwards
// tell a row that kept its view from one that was rebuilt.
std::vector<kui::EntityId> column_views(const TelemetryPage& page) {
    std::vector<kui::EntityId> views;
    for (const auto& row : page.column_rows)
        views.push_back(row.view_id());
    return views;
}

// A page of `main_rows` plot rows and a side column of `plots` plot rows, then `widget_rows`
// widget rows of one widget each.
PersistedTelemetryPage column_record(std::size_t main_rows, std::size_t plots,
                                     std::size_t widget_rows) {
    // The second record is built only for its rows, which are copied into the column. The page's
    // own rows come from the first, so the two counts vary independently.
    PersistedTelemetryPage record = page_record(main_rows);
    const PersistedTelemetryPage column = page_record(plots, widget_rows);
    record.column.rows = column.rows;
    record.column.video_height = 0.4F;
    return record;
}

// Builds the payload for dragging the first widget of `row`, which must be a widget row because
// `widgets` is dereferenced unchecked. The source row and the page go in as weak handles, so the
// payload keeps neither alive.
DraggedWidget drag_widget_of(const PageRow& row, PageWindow& w) {
    return DraggedWidget{.widget = row.widgets->read(w.app).widgets.front(),
                         .source = row.widgets->downgrade(),
                         .page = w.page.downgrade()};
}

// A target index names a gap in the order before the move: 0 is ahead of the first row and 3 is
// behind the last of three. Taking row 0 out for gap 3 shifts the others up, so it ends at
// position 2 and the order becomes 1, 2, 0.
TEST(SideColumnRows, ARowMovesWithinTheColumnCountingPositionsBeforeTheMove) {
    struct Case {
        std::size_t from;
        std::size_t index;
        std::vector<std::size_t> order;
    };
    // Rows on either side of the dragged row's own place leave the order alone, and an index past
    // the end, such as 99, counts as the end.
    const std::vector<Case> cases = {
        {0, 3, {1, 2, 0}},  // after the last row
        {0, 1, {0, 1, 2}},  // its own after-target
        {0, 0, {0, 1, 2}},  // its own before-target
        {2, 0, {2, 0, 1}}, {1, 99, {0, 2, 1}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh page, so no move builds on the one before it.
        PageWindow w(column_record(1, 3, 0));
        const auto before = column_views(w.read());
        std::vector<float> heights;
        for (const auto& row : w.read().column_rows)
            heights.push_back(row.height);
        w.update([&](TelemetryPage& p, auto& cx) {
            p.move_row_to_column(
                {.kind = RowKind::Plot, .view = before[c.from], .page = w.page.downgrade()},
                c.index, cx);
        });
        // `order` holds positions from before the move, so {1, 2, 0} expects the old second view
        // first, then the old third, then the old first.
        std::vector<kui::EntityId> expected;
        for (auto i : c.order)
            expected.push_back(before[i]);
        EXPECT_EQ(column_views(w.read()), expected) << c.from << " to " << c.index;
        for (std::size_t i = 0; i < c.order.size(); ++i)
            EXPECT_FLOAT_EQ(w.read().column_rows[i].height, heights[c.order[i]])
                << "a row keeps its share when it moves";
    }
}

TEST(SideColumnRows, AMainRowJoinsTheColumnWhileItHasRoom) {
    PageWindow w(column_record(3, 1, 0));
    // The id is taken before the update because the move takes the row out of `rows`, and position
    // 1 then belongs to another row.
    const kui::EntityId moving = w.read().rows[1].view_id();
    w.update([&](TelemetryPage& p, auto& cx) {
        p.move_row_to_column({.kind = RowKind::Plot, .view = moving, .page = w.page.downgrade()}, 0,
                             cx);
    });
    ASSERT_EQ(w.read().column_rows.size(), 2U);
    EXPECT_EQ(w.read().column_rows[0].view_id(), moving);
    EXPECT_EQ(w.read().rows.size(), 2U);
    EXPECT_NEAR(w.read().rows_stack.sum(), 1.0F, 1e-5F) << "the main rows fill the page again";
    float sum = w.read().video_height;
    for (const auto& row : w.read().column_rows)
        sum += row.height;
    EXPECT_NEAR(sum, 1.0F, 1e-5F) << "the videos and the column rows share the column";

    // Four rows fill a column, so this page starts at the limit while its main rows could still
    // supply another.
    PageWindow full(column_record(2, 4, 0));
    const kui::EntityId refused = full.read().rows[0].view_id();
    const DraggedRow from_main{
        .kind = RowKind::Plot, .view = refused, .page = full.page.downgrade()};
    const DraggedRow inside{.kind = RowKind::Plot,
                            .view = full.read().column_rows[1].view_id(),
                            .page = full.page.downgrade()};
    // The two payloads differ only in the view they name, so acceptance has to depend on whether
    // that row is already in the column.
    EXPECT_FALSE(full.read().column_accepts(from_main));
    EXPECT_TRUE(full.read().column_accepts(inside)) << "a full column still reorders";
    // The move is called despite the refusal above, since it must hold the limit by itself. Both
    // counts staying put shows that the row is neither added to the column nor lost from the page.
    full.update([&](TelemetryPage& p, auto& cx) { p.move_row_to_column(from_main, 0, cx); });
    EXPECT_EQ(full.read().column_rows.size(), 4U);
    EXPECT_EQ(full.read().rows.size(), 2U);
}

// Gaps 1 and 2 lie directly before and after the widget's own row. A new row there would take the
// place of the emptied one and leave the layout as it was, so both are left alone.
TEST(SideColumnRows, AWidgetAloneInItsColumnRowMovesOnlyWhereItChangesSomething) {
    struct Case {
        std::size_t index;
        bool moves;
    };
    // Column rows 0 and 2 are plots; row 1 holds one widget.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{0, true}}) {
        PersistedTelemetryPage record = column_record(1, 2, 0);
        record.column.rows.insert(record.column.rows.begin() + 1, page_record(0, 1).rows[0]);
        PageWindow w(record);
        const auto before = column_views(w.read());
        // This reference points into the page's row vector, so it is used only before the update,
        // which may shift or reallocate the rows.
        const PageRow& source = w.read().column_rows[1];
        const auto widget = drag_widget_of(source, w);
        // The widget's own id is kept because the widget moves into a new row with a new view, so
        // the row's id can't be used to follow it.
        const application::Uuid widget_id = widget.widget.read(w.app).id();
        w.update([&](TelemetryPage& p, auto& cx) { p.move_widget_to_column(widget, c.index, cx); });
        const auto after = column_views(w.read());
        ASSERT_EQ(after.size(), 3U) << c.index;
        if (!c.moves) {
            EXPECT_EQ(after, before) << c.index;
            continue;
        }
        // Gap 3 becomes position 2 because the emptied row at position 1 goes away: plot, plot,
        // widget. Gap 0 lies ahead of that row and stays 0.
        const std::size_t landed = c.index == 3 ? 2 : 0;
        const PageRow& row = w.read().column_rows[landed];
        ASSERT_EQ(row.kind, RowKind::Widgets) << c.index;
        EXPECT_EQ(row.widgets->read(w.app).widgets.front().read(w.app).id(), widget_id);
        EXPECT_EQ(std::ranges::count(after, before[1]), 0) << "its emptied row is gone";
    }
}

TEST(SideColumnRows, AFullColumnRefusesWidgetsFromElsewhere) {
    // Three plot rows and one widget row make the column full. The main rows are then replaced by
    // a single widget row that can supply the outside widget.
    PersistedTelemetryPage record = column_record(0, 3, 1);
    record.rows = page_record(0, 1).rows;
    PageWindow w(record);
    const auto from_main = drag_widget_of(w.read().rows[0], w);
    const auto own_row = drag_widget_of(w.read().column_rows[3], w);
    EXPECT_FALSE(w.read().column_accepts(from_main, w.app));
    // This widget is alone in column row 3, so moving it would empty that row and the column would
    // still hold four.
    EXPECT_TRUE(w.read().column_accepts(own_row, w.app));
    w.update([&](TelemetryPage& p, auto& cx) { p.move_widget_to_column(from_main, 0, cx); });
    EXPECT_EQ(w.read().column_rows.size(), 4U);
    EXPECT_EQ(w.read().rows.size(), 1U) << "the widget stays in its row";
}

// `column_stack` is derived from the row heights, the video height and whether videos are present.
// Writing those fields directly doesn't update it, so each change here is followed by a sync.
TEST(SideColumnRows, TheStackSharesAreTheVideosFirstOrTheRowsFillingTheColumn) {
    PageWindow w(column_record(1, 2, 0));
    w.update([&](TelemetryPage& p, auto&) {
        p.column_rows[0].height = 0.2F;
        p.column_rows[1].height = 0.2F;
        p.video_height = 0.6F;
        p.videos_present = true;
        p.sync_column_stack();
    });
    EXPECT_EQ(w.read().column_stack, (std::vector<float>{0.6F, 0.2F, 0.2F}));
    w.update([&](TelemetryPage& p, auto&) {
        p.videos_present = false;
        p.sync_column_stack();
    });
    // Without videos the rows are scaled up to fill the column: 0.2 / (0.2 + 0.2) = 0.5 each.
    EXPECT_EQ(w.read().column_stack, (std::vector<float>{0.5F, 0.5F}));
}

// Handle `front` sits between slots `front` and `front + 1`. What one gains the other loses, so
// their sum holds: in the clamped cases 0.5 + 0.3 = 0.8, and with 0.05 as the least share the
// larger slot stops at 0.75.
TEST(SideColumnView, AHandleTradesHeightBetweenItsTwoSlotsOnly) {
    struct Case {
        std::string name;
        std::vector<float> shares;
        std::size_t front;
        float delta;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"down", {0.5F, 0.3F, 0.2F}, 0, 0.1F, {0.6F, 0.2F, 0.2F}},
        {"up", {0.5F, 0.3F, 0.2F}, 1, -0.2F, {0.5F, 0.1F, 0.4F}},
        {"stops above the lower minimum", {0.5F, 0.3F, 0.2F}, 0, 0.9F, {0.75F, 0.05F, 0.2F}},
        {"stops at the upper minimum", {0.5F, 0.3F, 0.2F}, 0, -0.9F, {0.05F, 0.75F, 0.2F}},
        {"no slot after the last", {0.5F, 0.5F}, 1, 0.1F, {0.5F, 0.5F}},
    };
    for (const auto& c : cases) {
        const auto shares = drag_column_shares(c.shares, c.front, c.delta);
        ASSERT_EQ(shares.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < shares.size(); ++i)
            EXPECT_NEAR(shares[i], c.expected[i], 1e-6F) << c.name << " slot " << i;
    }
}

// The fade is linear in the time since the last change: 75 of 150 ms gives 0.5 on the way in, and
// 30 of 150 ms leaves 0.8 on the way out. A zero duration or reduced motion goes straight to the
// end state.
TEST(SideColumnView, TheEdgeButtonFadesOverTheDisclosureTime) {
    using std::chrono::milliseconds;
    // Any instant would do as the start, since only the time elapsed from it counts.
    const kui::Instant start{std::chrono::hours(1)};
    struct Case {
        std::string name;
        bool changed;
        bool revealed;
        milliseconds since;
        milliseconds disclosure;
        bool reduced;
        float opacity;
    };
    const std::vector<Case> cases = {
        {"never changed", false, false, milliseconds(0), milliseconds(150), false, 0.0F},
        {"fading in", true, true, milliseconds(75), milliseconds(150), false, 0.5F},
        {"shown", true, true, milliseconds(400), milliseconds(150), false, 1.0F},
        {"fading out", true, false, milliseconds(30), milliseconds(150), false, 0.8F},
        {"gone", true, false, milliseconds(150), milliseconds(150), false, 0.0F},
        {"at once without a time", true, true, milliseconds(0), milliseconds(0), false, 1.0F},
        {"reduced motion shows at once", true, true, milliseconds(0), milliseconds(150), true,
         1.0F},
        {"reduced motion hides at once", true, false, milliseconds(0), milliseconds(150), true,
         0.0F},
    };
    for (const auto& c : cases) {
        AddRowReveal reveal;
        reveal.revealed = c.revealed;
        // A missing change time means that no fade is running. If it were set, a hidden button at
        // 0 ms would be at the start of its fade-out, with opacity 1 instead of 0.
        if (c.changed)
            reveal.last_change = start;
        EXPECT_NEAR(edge_foot_opacity(reveal, start + c.since, c.disclosure, c.reduced), c.opacity,
                    1e-5F)
            << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
