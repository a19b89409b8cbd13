// Dragging a page's plot rows and widgets by their handles on a real window, driven with Qt's
// own mouse events: onto the page's row drop targets, onto the side column's videos, and the
// plot row's "Remove".

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelvanor-desk/components/settings_form/tinted_chip.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/plot/plot_rows.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "page/column_host.hpp"
#include "page/page_window.hpp"
#include "support/lap_fixture.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

// Qt's headers come last: their keywords would clash with the framework's names.
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

constexpr float window_width = 1100.0F;
constexpr float window_height = 700.0F;
constexpr float column_width = 320.0F;
// The column begins at 1100 - 320 = 780, so the drops on the videos aim at its middle, x = 780 +
// 160 = 940.
constexpr float column_left = window_width - column_width;

// A page of real plot rows (no laps loaded: they draw empty) and widget rows.
struct DragWindow {
    // The plot state and the plot rows are installed before the page is made from its record, and
    // the laps are selected before that too, so the page finds them when it is built. The window
    // comes next, and input can be sent once the traces have settled and `qwindow` is set.
    explicit DragWindow(const PersistedTelemetryPage& record) {
        testing::install_plot_state(app);
        install_plot_rows(app);
        outing = testing::select_recorded_laps(
            app, {testing::straight_lap(120, 10.0, 1), testing::straight_lap(120, 10.0, 2)});
        page = TelemetryPage::from_persisted(record, app);
        kui::WindowOptions options;
        options.size = {window_width, window_height};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(testing::ColumnHost{
                                           .page = *page, .column_width = column_width})),
                                       w, a));
        });
        testing::draw_until_traces_settle(test_app, handle, *page);
        // A few more frames let the layout come to rest, since the tests read measured bounds as
        // soon as the constructor returns.
        for (int frame = 0; frame < 3; ++frame)
            settle();
        // Qt's list is read right after the window is opened, and its last entry is taken as that
        // window; opening another window before this line could send the tests' mouse events
        // elsewhere.
        qwindow = QGuiApplication::topLevelWindows().last();
    }

    // Platform windows are switched on because QTest delivers its events to a `QWindow`. The
    // members are declared in the order they depend on each other: `app` refers into `test_app`,
    // and the entities below are destroyed before both.
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle{};
    QWindow* qwindow = nullptr;

    kui::Window& window() { return test_app.window(handle); }
    const TelemetryPage& read() { return page->read(app); }
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // The list is passed in so that this serves the page's rows and the side column's alike. The
    // row at `i` has to be a plot, as the result of the downcast is dereferenced unchecked.
    kui::Entity<TelemetryPlot> plot(const std::vector<PageRow>& rows, std::size_t i) {
        return *rows.at(i).plot.view.downcast<TelemetryPlot>();
    }
    // The centre of a plot row's drag handle: the first tile of its controls row.
    QPoint plot_handle(const kui::Entity<TelemetryPlot>& plot) {
        // The plot must have been drawn once, or `value` throws for want of bounds. The design
        // sizes are in rem and are turned into pixels here, while the vertical padding is asked of
        // the plot because it depends on the row's height.
        const TelemetryPlot& p = plot.read(app);
        const kui::Bounds box = p.measured_bounds().value();
        const float rem = window().rem_size();
        const float padding = design::design_geometry("plot_padding") * rem;
        const float tile = design::design_geometry("icon_tile") * rem;
        const float vpad = TelemetryPlot::vertical_padding(p.height(), rem);
        return QPoint(static_cast<int>(box.left() + padding + tile / 2.0F),
                      static_cast<int>(box.top() + vpad + tile / 2.0F));
    }
    // Presses at `from`, moves in steps to `to` and leaves the button down there.
    void carry(QPoint from, QPoint to) {
        // The pointer is brought over the handle and a frame drawn before the press, so that
        // controls shown on hover are there to be pressed.
        QTest::mouseMove(qwindow, from);
        settle();
        QTest::mousePress(qwindow, Qt::LeftButton, {}, from);
        settle();
        constexpr int steps = 6;
        // The path is walked in sixths because a drag needs moves after the press, not just a new
        // position. Over 60 pixels the stops are 10, 20 and so on up to 60; at the last step the
        // fraction is one, so the pointer ends exactly on `to`.
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(qwindow, from + (to - from) * i / steps);
            settle();
        }
    }
    // Settles twice, so that work queued while the first frame after the drop is drawn is also
    // done and shown before a test looks. `at` should be where `carry` ended, as the drop is made
    // at this point.
    void release(QPoint at) {
        QTest::mouseRelease(qwindow, Qt::LeftButton, {}, at);
        settle();
        settle();
    }
    // Reads the order from the record the page would save, not from its views, so a move that was
    // shown but not stored would be noticed. Widget rows are skipped and the side column is not
    // looked at. Each plot needs an axis, since `front` is called on its list.
    std::vector<std::string> saved_axis_names() {
        std::vector<std::string> names;
        for (const auto& row : read().to_persisted(app).rows)
            if (const auto* plot = std::get_if<saved::PersistedTelemetryPlot>(&row.value))
                names.push_back(plot->axes.front().name);
        return names;
    }
    // Clicks the "Remove" button drawn over `plot`'s row, after pointing at the row to show it.
    void click_remove(const kui::Entity<TelemetryPlot>& plot) {
        QTest::mouseMove(qwindow, plot_handle(plot));
        settle();
        // The row's bounds pick out its own button, as another row may have a "Remove" in the node
        // list too.
        const kui::Bounds box = plot.read(app).measured_bounds().value();
        const kui::Window::AccessNode* remove = nullptr;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Remove" &&
                box.contains(node.bounds.center()))
                remove = &node;
        ASSERT_NE(remove, nullptr) << "a row that is not expanded offers Remove";
        // The position is taken from the node before the next frame, because `remove` points into
        // the node list of the current one.
        const QPoint at(static_cast<int>(remove->bounds.center().x),
                        static_cast<int>(remove->bounds.center().y));
        QTest::mouseMove(qwindow, at);
        settle();
        QTest::mouseClick(qwindow, Qt::LeftButton, {}, at);
        settle();
        settle();
    }
    // The drop zone under the point drawn with the theme's drop fill while a drag is over it.
    const kui::QuadPrimitive* drop_mark_at(QPoint at) {
        // The zone is recognised by its exact fill colour together with the point lying inside it.
        // Null means that no zone is marked there, so callers assert on the result before reading
        // its borders.
        const kui::Hsla fill = orsolt::ui::theme_drop_fill(orsolt::ui::Theme::global(app));
        const kui::Point point{static_cast<float>(at.x()), static_cast<float>(at.y())};
        for (const kui::QuadPrimitive* quad : window().scene().all<kui::QuadPrimitive>())
            if (quad->background == fill && quad->bounds.contains(point))
                return quad;
        return nullptr;
    }
    // Searches the whole window and returns the first match, so a null result says that no row at
    // all shows such a control. The pointer is meant for use before the next draw.
    const kui::Window::AccessNode* labelled(std::string_view label, kui::AccessRole role) {
        for (const auto& node : window().access_nodes())
            if (node.info.role == role && node.info.label.view() == label)
                return &node;
        return nullptr;
    }
};

// A page of `plots` plot rows drawing the laps' speed, and `widget_rows` widget rows.
PersistedTelemetryPage speed_page(std::size_t plots, std::size_t widget_rows = 0) {
    // The rows come from the shared fixture, whose axes are named "Axis 1", "Axis 2" and so on;
    // the tests tell rows apart by those names after a move. Widget rows pass through unchanged.
    PersistedTelemetryPage record = testing::page_record(plots, widget_rows);
    for (auto& row : record.rows)
        if (auto* plot = std::get_if<saved::PersistedTelemetryPlot>(&row.value)) {
            application::records::plot::PersistedTelemetryPlotChannel speed;
            speed.channel = telemetry::scripting::BaseChannel::Speed;
            plot->axes.front().channels.push_back(speed);
        }
    return record;
}

TEST(RowDrag, APlotRowDraggedByItsHandleBelowAnotherRowMovesThereAndIsSavedInItsNewPlace) {
    DragWindow w(speed_page(3));
    ASSERT_EQ(w.saved_axis_names(), (std::vector<std::string>{"Axis 1", "Axis 2", "Axis 3"}));
    const auto first = w.plot(w.read().rows, 0);
    const auto last = w.plot(w.read().rows, 2);
    const kui::Bounds target = last.read(w.app).measured_bounds().value();
    // Twelve pixels up from the bottom edge is still in the lower half of the row, the half that
    // stands for the gap below it.
    const QPoint below_last(static_cast<int>(target.center().x),
                            static_cast<int>(target.bottom() - 12.0F));

    w.carry(w.plot_handle(first), below_last);
    ASSERT_TRUE(w.window().has_active_drag()) << "the handle started a drag";
    // The payload is looked at while the button is still down, because the drag is over once the
    // button is released.
    const kui::ActiveDrag* drag = w.window().active_drag();
    const auto* dragged = drag->payload_as<DraggedRow>();
    ASSERT_NE(dragged, nullptr);
    // The payload names the plot's own view and the page it came from, so the drop can move that
    // view instead of building another.
    EXPECT_EQ(dragged->view, first.id());
    EXPECT_EQ(dragged->page.id(), w.page->id());
    EXPECT_TRUE(first.read(w.app).is_drag_source(w.window()))
        << "the dragged row's controls stay shown";
    EXPECT_FALSE(last.read(w.app).is_drag_source(w.window()));
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "row_drag_mid_drag.png"));
    // The lower half of the last row is filled and marks its bottom edge, where the row lands.
    const kui::QuadPrimitive* mark = w.drop_mark_at(below_last);
    ASSERT_NE(mark, nullptr) << "the drop zone under the pointer shows the drop fill";
    EXPECT_EQ(mark->border_widths.bottom, 2.0F);
    EXPECT_EQ(mark->border_widths.top, 0.0F);
    EXPECT_EQ(mark->border_color, orsolt::ui::theme_drop_border(orsolt::ui::Theme::global(w.app)));

    w.release(below_last);
    EXPECT_FALSE(w.window().has_active_drag());
    // The first row is taken out and put behind the third, so the two it passed each move up by
    // one.
    EXPECT_EQ(w.saved_axis_names(), (std::vector<std::string>{"Axis 2", "Axis 3", "Axis 1"}));
    EXPECT_FALSE(first.read(w.app).is_drag_source(w.window()))
        << "the drag's card is let go with the drag";
}

TEST(RowResize, DraggingTheBoundaryBetweenTwoRowsTradesTheirHeightsAndIsSaved) {
    DragWindow w(speed_page(3));
    // Reads the heights from the saved record on each call, so the same lambda serves before and
    // after each drag.
    const auto saved_heights = [&] {
        std::vector<float> heights;
        for (const auto& row : w.read().to_persisted(w.app).rows)
            if (const auto* plot = std::get_if<saved::PersistedTelemetryPlot>(&row.value))
                heights.push_back(plot->height);
        return heights;
    };
    const std::vector<float> before = saved_heights();
    ASSERT_EQ(before.size(), 3U);
    // The distance between the two tops is the first row's share of the stack in pixels, and
    // dividing by that share gives the whole. With a share of 0.25 and tops 150 pixels apart the
    // stack would be 600 high.
    const kui::Bounds first = w.plot(w.read().rows, 0).read(w.app).measured_bounds().value();
    const kui::Bounds second = w.plot(w.read().rows, 1).read(w.app).measured_bounds().value();
    // The rows share the stack's height; the boundary lies where the second row starts.
    const float stack_height = (second.top() - first.top()) / before[0];
    const QPoint boundary(static_cast<int>(first.center().x), static_cast<int>(second.top()));
    // A tenth of the stack in pixels should move a tenth of the shares from one row to the other.
    // The tolerance of 0.02 below covers the cut to whole pixels.
    const int down = static_cast<int>(stack_height * 0.1F);
    w.carry(boundary, boundary + QPoint(0, down));
    w.release(boundary + QPoint(0, down));
    const std::vector<float> after = saved_heights();
    EXPECT_NEAR(after[0], before[0] + 0.1F, 0.02F) << "the upper row grew";
    EXPECT_NEAR(after[1], before[1] - 0.1F, 0.02F) << "the lower row gave the height";
    // The third row does not touch the boundary and has to keep its height as it was.
    EXPECT_FLOAT_EQ(after[2], before[2]);

    // Far past the lower row's end, the lower row keeps its minimum share.
    const kui::Bounds moved = w.plot(w.read().rows, 1).read(w.app).measured_bounds().value();
    // The boundary has moved with the first drag, so it is measured again; a press at the old
    // place would miss it.
    const QPoint again(boundary.x(), static_cast<int>(moved.top()));
    w.carry(again, again + QPoint(0, static_cast<int>(stack_height)));
    w.release(again + QPoint(0, static_cast<int>(stack_height)));
    const std::vector<float> held = saved_heights();
    EXPECT_NEAR(held[1], 0.05F, 1e-4) << "never below a twentieth of the page";
    // The clamp must not lose height: what the lower row cannot give, the upper row does not get.
    // A pair that holds 0.6 together would end as 0.55 and 0.05.
    EXPECT_NEAR(held[0] + held[1], after[0] + after[1], 1e-4);
}

TEST(RowResize, DraggingTheBoundaryBetweenTwoWidgetsTradesTheirWidthsAndIsSaved) {
    PersistedTelemetryPage record = speed_page(1, 1);
    auto& widgets = std::get<saved::PersistedTelemetryWidgetRow>(record.rows[1].value).widgets;
    // The second widget is added to the record before the window opens, next to the "Value 1" that
    // the fixture supplies.
    saved::PersistedValueWidget second;
    second.name = "Value 2";
    widgets.push_back({second});
    // The width is a field of each widget kind, so it is set through a visit. Two halves fill the
    // row, which makes the shares after the drag easy to foretell.
    for (auto& widget : widgets)
        std::visit([](auto& w) { w.width = 0.5F; }, widget.value);
    DragWindow w(record);
    // The widget cards are labelled with their titles.
    const auto card = [&](std::string_view title) -> const kui::Window::AccessNode* {
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == title)
                return &node;
        return nullptr;
    };
    const auto* first_box = card("Value 1");
    const auto* second_box = card("Value 2");
    ASSERT_TRUE(first_box && second_box) << "both widgets are drawn";
    // The bounds are copied, as the nodes belong to the frame that the drag is about to replace.
    const kui::Bounds a = first_box->bounds;
    const kui::Bounds b = second_box->bounds;
    const float row_width = b.right() - a.left();
    // The press goes to the middle of the space between the two cards, where the boundary lies.
    const QPoint boundary(static_cast<int>((a.right() + b.left()) / 2.0F),
                          static_cast<int>(a.center().y));
    // Moving by a tenth of the row's width should turn 0.5 and 0.5 into about 0.6 and 0.4. The
    // looser tolerance on the left share allows for whole pixels and for measuring the row by its
    // cards, while the sum is held tightly.
    const QPoint moved = boundary + QPoint(static_cast<int>(row_width * 0.1F), 0);
    w.carry(boundary, moved);
    w.release(moved);
    const PersistedTelemetryPage saved_page = w.read().to_persisted(w.app);
    const auto& saved_row = std::get<saved::PersistedTelemetryWidgetRow>(saved_page.rows[1].value);
    ASSERT_EQ(saved_row.widgets.size(), 2U);
    // Wrapping the saved widget gives its width without naming the kind it holds.
    const float left = TelemetryWidget{saved_row.widgets[0]}.width();
    const float right = TelemetryWidget{saved_row.widgets[1]}.width();
    EXPECT_NEAR(left, 0.6F, 0.03F) << "the left widget grew";
    EXPECT_NEAR(left + right, 1.0F, 1e-4);
}

TEST(RowDrag, APlotRowDroppedOnTheSideColumnsVideosBecomesItsFirstRow) {
    DragWindow w(speed_page(2));
    const auto moving = w.plot(w.read().rows, 1);
    // At 120 pixels from the top the pointer is over the videos, as the column holds no rows of
    // its own yet.
    const QPoint over_videos(static_cast<int>(column_left + column_width / 2.0F), 120);
    w.carry(w.plot_handle(moving), over_videos);
    ASSERT_TRUE(w.window().has_active_drag());
    w.release(over_videos);
    ASSERT_EQ(w.read().column_rows.size(), 1U);
    // The id is that of the plot picked up, so the row in the column is the same view carried over
    // and not a copy made from its record.
    EXPECT_EQ(w.read().column_rows[0].view_id(), moving.id());
    EXPECT_EQ(w.read().rows.size(), 1U);
    const auto saved = w.read().to_persisted(w.app);
    ASSERT_EQ(saved.column.rows.size(), 1U);
    EXPECT_EQ(std::get<saved::PersistedTelemetryPlot>(saved.column.rows[0].value).axes[0].name,
              "Axis 2");
}

TEST(RowDrag, RemoveTakesThePlotRowOffItsPageAndExpandedRowsOfferOnlyMinimize) {
    DragWindow w(speed_page(3));
    const auto middle = w.plot(w.read().rows, 1);
    w.click_remove(middle);
    EXPECT_EQ(w.saved_axis_names(), (std::vector<std::string>{"Axis 1", "Axis 3"}));
    // Two of three rows are left, and their shares have to be scaled up to fill the page again.
    EXPECT_NEAR(w.read().rows_stack.sum(), 1.0F, 1e-4F) << "the others share its height";

    // Expanded, a row offers "Minimize" alone.
    const auto first = w.plot(w.read().rows, 0);
    // The row's action is called directly, so this part does not depend on finding a button under
    // the pointer.
    first.read(w.app).row_actions().toggle_expanded(w.app);
    w.settle();
    w.settle();
    const PlotRowActions& actions = first.read(w.app).row_actions();
    EXPECT_TRUE(actions.expanded);
    // The labels are searched in the whole window, so the two null results also show that the
    // other plot row offers nothing while one is expanded.
    EXPECT_NE(w.labelled("Minimize", kui::AccessRole::button), nullptr);
    EXPECT_EQ(w.labelled("Remove", kui::AccessRole::button), nullptr);
    EXPECT_EQ(w.labelled("Expand", kui::AccessRole::button), nullptr);
}

TEST(RowDrag, ASideColumnPlotShowsItsOwnControlsAndRemoveTakesItOutOfTheColumn) {
    PersistedTelemetryPage record = speed_page(1);
    // The column's plot is taken from a second record, and the videos get half of the column so
    // that the plot has height to be drawn and pointed at.
    record.column.rows = speed_page(1).rows;
    record.column.video_height = 0.5F;
    DragWindow w(record);
    const auto column_plot = w.plot(w.read().column_rows, 0);
    w.click_remove(column_plot);
    EXPECT_TRUE(w.read().column_rows.empty());
    EXPECT_EQ(w.read().rows.size(), 1U);
    // With its last row gone the column has to hand the other half back, from 0.5 to 1.
    EXPECT_FLOAT_EQ(w.read().video_height, 1.0F) << "the videos take the column again";
}

TEST(RowDrag, ASideColumnPlotDraggedByItsHandleBelowAPageRowLeavesTheColumn) {
    PersistedTelemetryPage record = speed_page(1);
    record.column.rows = speed_page(1).rows;
    record.column.video_height = 0.5F;
    DragWindow w(record);
    const auto column_plot = w.plot(w.read().column_rows, 0);
    const kui::Bounds target = w.plot(w.read().rows, 0).read(w.app).measured_bounds().value();
    // This aims at the lower half of the page's single plot, so the row from the column should
    // become index 1 and not index 0.
    const QPoint below(static_cast<int>(target.center().x),
                       static_cast<int>(target.bottom() - 12.0F));
    w.carry(w.plot_handle(column_plot), below);
    ASSERT_TRUE(w.window().has_active_drag()) << "the column plot's handle started a drag";
    w.release(below);
    EXPECT_TRUE(w.read().column_rows.empty());
    ASSERT_EQ(w.read().rows.size(), 2U);
    // The same view appears on the page, so a plot changes sides without being rebuilt.
    EXPECT_EQ(w.read().rows[1].view_id(), column_plot.id());
}

// The widgets of the page a new workspace starts with, by kind: the track map and the scatter
// draw themselves under the header that holds their handle.
saved::PersistedTelemetryWidget basic_widget(WidgetKind kind) {
    // The loop keeps the temporary record alive while it runs, and the widget found is returned by
    // value, so nothing refers to the record afterwards.
    for (const auto& row : basic_telemetry_page_record().rows)
        if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value))
            for (const auto& widget : widgets->widgets)
                if (TelemetryWidget{widget}.kind() == kind)
                    return widget;
    // Records a failure and goes on with a default widget, since a fatal assertion cannot be used
    // in a function that returns a value.
    ADD_FAILURE() << "the basic page has no such widget";
    return {};
}

TEST(RowDrag, AWidgetDraggedByItsHandleOntoTheVideosBecomesAColumnRow) {
    PersistedTelemetryPage value_page = speed_page(1, 1);
    // Three kinds are tried because their cards draw different content under the header, and the
    // handle has to start the drag in each.
    const auto& value_row = std::get<saved::PersistedTelemetryWidgetRow>(value_page.rows[1].value);
    for (const saved::PersistedTelemetryWidget& widget :
         {value_row.widgets[0], basic_widget(WidgetKind::TrackMap),
          basic_widget(WidgetKind::Scatter)}) {
        const TelemetryWidget expected{widget};
        SCOPED_TRACE(expected.display_name());
        PersistedTelemetryPage record = speed_page(1, 1);
        auto& row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows[1].value);
        // The row holds this one widget alone, so dragging it out has to empty the row; the size
        // checks after the drop rely on that.
        row.widgets = {widget};
        DragWindow w(record);
        const kui::Window::AccessNode* card = nullptr;
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == expected.display_name())
                card = &node;
        ASSERT_NE(card, nullptr);
        const float rem = w.window().rem_size();
        // The handle is the first tile of the card's header, inside the card's and header's
        // padding.
        const float inset = 6.0F + 8.0F + design::design_geometry("icon_tile") * rem / 2.0F;
        // The same inset is used from the left and from the top, as the handle sits in the card's
        // corner.
        const QPoint handle(static_cast<int>(card->bounds.left() + inset),
                            static_cast<int>(card->bounds.top() + inset));
        const QPoint over_videos(static_cast<int>(column_left + column_width / 2.0F), 120);
        w.carry(handle, over_videos);
        ASSERT_TRUE(w.window().has_active_drag()) << "the widget's handle started a drag";
        const auto* dragged = w.window().active_drag()->payload_as<DraggedWidget>();
        ASSERT_NE(dragged, nullptr);
        // The source row is compared while the drag lasts, because the drop removes that row from
        // the page and index 1 no longer exists.
        EXPECT_EQ(dragged->source.id(), w.read().rows[1].view_id());
        w.release(over_videos);
        ASSERT_EQ(w.read().column_rows.size(), 1U);
        EXPECT_EQ(w.read().column_rows[0].kind, RowKind::Widgets);
        ASSERT_EQ(w.read().rows.size(), 1U) << "the widget's row, left empty, is gone";
        const auto saved = w.read().to_persisted(w.app);
        ASSERT_EQ(saved.column.rows.size(), 1U);
        const auto& moved =
            std::get<saved::PersistedTelemetryWidgetRow>(saved.column.rows[0].value);
        ASSERT_EQ(moved.widgets.size(), 1U);
        // The widget keeps its identity through the move, so whatever refers to it by id still
        // finds it in the column.
        EXPECT_EQ(TelemetryWidget{moved.widgets[0]}.id(), expected.id());
        EXPECT_FLOAT_EQ(TelemetryWidget{moved.widgets[0]}.width(), 1.0F)
            << "alone in its new row, it fills the row";
    }
}

// The centre of the header handle of the widget card labelled `title`.
std::optional<QPoint> widget_handle(DragWindow& w, std::string_view title) {
    // Takes the first node with this title and returns nothing when there is none, so callers
    // check the result before dereferencing it.
    for (const auto& node : w.window().access_nodes()) {
        if (node.info.label.view() != title)
            continue;
        // The two paddings make 14 pixels, and half a tile reaches the centre of the handle. A
        // tile of 28 pixels would put the point 14 + 14 = 28 pixels in from the card's left and
        // top.
        const float inset =
            6.0F + 8.0F + design::design_geometry("icon_tile") * w.window().rem_size() / 2.0F;
        return QPoint(static_cast<int>(node.bounds.left() + inset),
                      static_cast<int>(node.bounds.top() + inset));
    }
    return std::nullopt;
}

// The bounds are returned by value and keep the place a node had in the current frame, even after
// a drag has moved it. The role is not checked, so the label has to be one that the card alone
// carries.
std::optional<kui::Bounds> node_bounds(DragWindow& w, std::string_view label) {
    for (const auto& node : w.window().access_nodes())
        if (node.info.label.view() == label)
            return node.bounds;
    return std::nullopt;
}

std::size_t add_widget_buttons(DragWindow& w) {
    // Counts over the whole window, one button for each widget row that still has room, so a
    // change in the total shows a row filling up or emptying.
    return static_cast<std::size_t>(
        std::ranges::count_if(w.window().access_nodes(), [](const auto& node) {
            return node.info.role == kui::AccessRole::button &&
                   node.info.label.view() == "Add Widget";
        }));
}

// The headers drawn in their active look, by the card they lie in.
std::vector<std::string> active_headers(DragWindow& w) {
    std::vector<std::string> cards;
    const auto& nodes = w.window().access_nodes();
    for (const auto& header : nodes) {
        // A header carries no role or label of its own to find it by; it is recognised as a
        // selected node without a role, and then named after the card that its centre lies in.
        if (!header.info.state.selected || header.info.role != kui::AccessRole::none)
            continue;
        for (const auto& card : nodes)
            if (card.info.label.view().starts_with("Value ") &&
                card.bounds.contains(header.bounds.center()))
                cards.emplace_back(card.info.label.view());
    }
    return cards;
}

// The texts of the menu items drawn, in order.
std::vector<std::string> menu_item_labels(DragWindow& w) {
    std::vector<std::string> labels;
    for (const auto& node : w.window().access_nodes()) {
        if (node.info.role != kui::AccessRole::menu_item)
            continue;
        // Each text is matched to its item by a point one pixel inside the text's origin, so that
        // rounding at the item's edge does not lose it. An item with two texts would give two
        // labels.
        for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
            if (node.bounds.contains({line->origin.x + 1, line->origin.y + 1}))
                labels.emplace_back(line->line.text());
    }
    return labels;
}

// Where a drawn text lies.
std::optional<QPoint> text_point(DragWindow& w, std::string_view text) {
    // The point lies 4 pixels into the text and half a line down, so it falls on the entry itself
    // and not on its edge. The first text that matches is taken.
    for (const kui::TextPrimitive* line : w.window().scene().all<kui::TextPrimitive>())
        if (line->line.text() == text)
            return QPoint(static_cast<int>(line->origin.x + 4),
                          static_cast<int>(line->origin.y + line->line_height / 2));
    return std::nullopt;
}

// A row's Add Widget button opens the widget kinds with the preconfigured widgets after them;
// an entry adds its widget to that row.
TEST(RowDrag, ARowsAddWidgetMenuAddsTheChosenKindToThatRow) {
    DragWindow w(speed_page(1, 2));
    std::vector<kui::Bounds> buttons;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Add Widget")
            buttons.push_back(node.bounds);
    ASSERT_EQ(buttons.size(), 2U);
    // The lower button is chosen by position, so the test does not depend on the order in which
    // the nodes are listed.
    const kui::Bounds second_row = buttons[1].top() > buttons[0].top() ? buttons[1] : buttons[0];
    const QPoint at(static_cast<int>(second_row.center().x),
                    static_cast<int>(second_row.center().y));
    // The pointer is moved and a frame drawn before the click, as a real hand would do, so that
    // hover state is in place when the press arrives.
    QTest::mouseMove(w.qwindow, at);
    w.settle();
    QTest::mouseClick(w.qwindow, Qt::LeftButton, {}, at);
    w.settle();
    w.settle();
    // The whole list is compared, in order, so an entry added to the menu has to be added here as
    // well.
    EXPECT_EQ(menu_item_labels(w),
              (std::vector<std::string>{"Value", "Events", "Table", "Histogram", "Scatter Plot",
                                        "Track Map", "Stint trace", "Lap trend",
                                        "Preconfigured widgets"}))
        << "the submenu ends in its chevron";
    const auto events = text_point(w, "Events");
    ASSERT_TRUE(events);
    const QPoint entry = *events;
    QTest::mouseMove(w.qwindow, entry);
    w.settle();
    QTest::mouseClick(w.qwindow, Qt::LeftButton, {}, entry);
    for (int frame = 0; frame < 3; ++frame)
        w.settle();
    EXPECT_TRUE(menu_item_labels(w).empty()) << "the chosen entry closed the menu";
    const auto saved = w.read().to_persisted(w.app);
    // The number of rows is the same as before, one plot and two widget rows: the choice went into
    // an existing row and did not open a new one.
    ASSERT_EQ(saved.rows.size(), 3U);
    const auto& first = std::get<saved::PersistedTelemetryWidgetRow>(saved.rows[1].value);
    const auto& second = std::get<saved::PersistedTelemetryWidgetRow>(saved.rows[2].value);
    // The upper widget row must stay as it was; without this check an entry added to both rows
    // would pass.
    EXPECT_EQ(first.widgets.size(), 1U);
    ASSERT_EQ(second.widgets.size(), 2U) << "the events widget joined the row whose button it was";
    EXPECT_TRUE(std::holds_alternative<saved::PersistedEventsWidget>(second.widgets.back().value));
}

// Only the dragged widget's header is active, and only while the drag lasts.
TEST(RowDrag, AWidgetsHeaderIsActiveWhileItIsDragged) {
    DragWindow w(speed_page(1, 2));
    EXPECT_TRUE(active_headers(w).empty());
    const auto handle = widget_handle(w, "Value 2");
    const auto target = node_bounds(w, "Value 1");
    ASSERT_TRUE(handle && target);
    const QPoint over(static_cast<int>(target->center().x), static_cast<int>(target->center().y));
    w.carry(*handle, over);
    ASSERT_TRUE(w.window().has_active_drag());
    // The pointer is now over "Value 1", yet that header must not be listed: the active look
    // follows the widget being dragged and not the one under the pointer.
    EXPECT_EQ(active_headers(w), std::vector<std::string>{"Value 2"});
    w.release(over);
    EXPECT_TRUE(active_headers(w).empty());
}

// Every primitive of kind P drawn, also inside opacity groups.
template <class P>
std::vector<const P*> drawn(const kui::Scene& scene) {
    // The top-level primitives come first and the contents of each group follow, group by group
    // and to any depth. The pointers lead into the scene and are good until the window draws
    // again.
    std::vector<const P*> found = scene.all<P>();
    for (const kui::OpacityGroup* group : scene.all<kui::OpacityGroup>())
        for (const P* inner : drawn<P>(*group->content))
            found.push_back(inner);
    return found;
}

// The card under the pointer while a widget is dragged is its title label: the title alone, in
// a chip tinted in the border colour.
TEST(RowDrag, ADraggedWidgetIsCardedWithItsTitleLabel) {
    DragWindow w(speed_page(1, 2));
    const auto handle = widget_handle(w, "Value 2");
    // The card's place is taken before the drag, so its own title can be told from the one that
    // travels with the pointer.
    const auto source = node_bounds(w, "Value 2");
    const auto target = node_bounds(w, "Value 1");
    ASSERT_TRUE(handle && source && target);
    const QPoint over(static_cast<int>(target->center().x), static_cast<int>(target->center().y));
    w.carry(*handle, over);
    ASSERT_TRUE(w.window().has_active_drag());
    const kui::Scene& scene = w.window().scene();
    const kui::TextPrimitive* carried = nullptr;
    // The title is drawn twice during the drag, once in the card and once at the pointer. The copy
    // that starts outside the card's bounds is the carried one.
    for (const kui::TextPrimitive* line : drawn<kui::TextPrimitive>(scene))
        if (line->line.text() == "Value 2" && !source->contains(line->origin))
            carried = line;
    ASSERT_NE(carried, nullptr) << "the title goes with the pointer";
    const kui::Hsla border = design::design_color("border");
    // The expected tint is worked out with the same helper and the theme's own tokens, so the test
    // holds when the theme's colours change.
    const kui::Hsla tint = settings_form::tinted_chip_background(
        border, orsolt::ui::design::visualization_tokens().panel);
    // The card is drawn over the page: the last box under its title.
    const kui::QuadPrimitive* chip = nullptr;
    for (const kui::QuadPrimitive* quad : drawn<kui::QuadPrimitive>(scene))
        if (quad->bounds.contains(carried->origin))
            chip = quad;
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->background, tint);
    EXPECT_EQ(chip->border_color, border);
    // The chip has to hold the title alone, so any icon whose centre falls inside it is a failure
    // and is named by its path.
    for (const kui::SvgPrimitive* icon : drawn<kui::SvgPrimitive>(scene))
        EXPECT_FALSE(chip->bounds.contains(icon->bounds.center())) << icon->path.view();
    // The button is let go so that the window is not torn down in the middle of a drag.
    w.release(over);
}

// Whether an icon is painted, not faded to nothing, with its centre inside `box`.
bool shows_icon_in(const kui::Scene& scene, kui::Bounds box, float opacity = 1.0F) {
    // Opacity is multiplied on the way down through nested groups, so an icon in a group at 0.5
    // inside one at 0 counts as hidden, as does one whose own colour is fully transparent.
    for (const kui::SvgPrimitive* icon : scene.all<kui::SvgPrimitive>())
        if (opacity > 0 && icon->color.a > 0 && box.contains(icon->bounds.center()))
            return true;
    for (const kui::OpacityGroup* group : scene.all<kui::OpacityGroup>())
        if (shows_icon_in(*group->content, box, opacity * group->opacity))
            return true;
    return false;
}

// Whether the header of the widget titled `title` shows its Remove action.
bool shows_remove(DragWindow& w, std::string_view title) {
    const auto card = node_bounds(w, title);
    if (!card)
        return false;
    // Finding the button's node is not enough, because it can be there while its icon is faded
    // out; the answer comes from what is painted inside its bounds. A title with no card gives
    // false.
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Remove" &&
            card->contains(node.bounds.center()))
            return shows_icon_in(w.window().scene(), node.bounds);
    return false;
}

// The widget dropped in front of another lands under the still pointer: the other, moved from
// under it, hides its header actions though no move of the pointer told it so.
TEST(RowDrag, AWidgetMovedFromUnderTheStillPointerAfterADropHidesItsHeaderActions) {
    PersistedTelemetryPage record = speed_page(1, 1);
    auto& row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows[1].value);
    // Both widgets are set to half the row, so after the drop they trade places and the one that
    // was under the pointer moves to the right half.
    std::get<saved::PersistedValueWidget>(row.widgets.front().value).width = 0.5F;
    saved::PersistedValueWidget second;
    second.name = "Value 2";
    second.width = 0.5F;
    row.widgets.push_back({second});
    DragWindow w(record);
    const auto handle = widget_handle(w, "Value 2");
    const auto target = node_bounds(w, "Value 1");
    ASSERT_TRUE(handle && target);
    // Over the left half of the other widget's header.
    const QPoint header(static_cast<int>(target->left() + target->size.width / 4.0F),
                        static_cast<int>(target->top() + 20.0F));
    // The point is a quarter of the way across the card and 20 pixels down, which means both "drop
    // before this widget" and "pointer on its header".
    w.carry(*handle, header);
    ASSERT_TRUE(w.window().has_active_drag());
    EXPECT_TRUE(shows_remove(w, "Value 1")) << "the header under the pointer shows its actions";
    // The release is made at the very point where the carry ended, so the pointer does not move
    // between the drop and the checks.
    w.release(header);
    const auto& widgets = w.read().rows[1].widgets->read(w.app).widgets;
    ASSERT_EQ(widgets.size(), 2U);
    // The order is asserted first, since the next check means something only if "Value 1" was
    // really moved away.
    ASSERT_EQ(widgets.front().read(w.app).name(), "Value 2") << "the dragged widget leads the row";
    EXPECT_FALSE(shows_remove(w, "Value 1")) << "the widget moved away hides its actions";
    // The pointer's next move shows the actions of the widget now under it.
    QTest::mouseMove(w.qwindow, header + QPoint(1, 0));
    w.settle();
    // One pixel is enough, as it is the move event that matters here and not the distance.
    EXPECT_TRUE(shows_remove(w, "Value 2"));
    EXPECT_FALSE(shows_remove(w, "Value 1"));
}

TEST(RowDrag, AWidgetDroppedOnTheLeftHalfOfAnotherRowsCellLandsBeforeIt) {
    PersistedTelemetryPage record = speed_page(1, 2);
    DragWindow w(record);
    // Both rows hold one widget each at the start, which is also why the row that is dragged from
    // will be left empty.
    EXPECT_EQ(add_widget_buttons(w), 2U) << "each row with room offers Add Widget";
    const auto handle = widget_handle(w, "Value 2");
    const auto target = node_bounds(w, "Value 1");
    ASSERT_TRUE(handle && target);
    // For a card that starts at x = 40 and is 200 wide this gives 90, well short of its middle at
    // 140, so the drop means "before" it.
    const QPoint left_half(static_cast<int>(target->left() + target->size.width / 4.0F),
                           static_cast<int>(target->center().y));
    w.carry(*handle, left_half);
    ASSERT_TRUE(w.window().has_active_drag());
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "widget_drop_into_row.png"));
    const kui::QuadPrimitive* mark = w.drop_mark_at(left_half);
    ASSERT_NE(mark, nullptr) << "the cell's left half shows the drop fill";
    // The line is drawn on the left edge alone, the side on which the widget will land.
    EXPECT_EQ(mark->border_widths.left, 2.0F);
    EXPECT_EQ(mark->border_widths.right, 0.0F);
    w.release(left_half);

    const auto saved = w.read().to_persisted(w.app);
    // One plot and one widget row remain of the three rows.
    ASSERT_EQ(saved.rows.size(), 2U) << "the emptied row left the page";
    const auto& row = std::get<saved::PersistedTelemetryWidgetRow>(saved.rows[1].value);
    ASSERT_EQ(row.widgets.size(), 2U);
    EXPECT_EQ(TelemetryWidget{row.widgets[0]}.name(), "Value 2");
    EXPECT_EQ(TelemetryWidget{row.widgets[1]}.name(), "Value 1");
    // The newcomer gets an equal part of the row, one half of two widgets.
    EXPECT_FLOAT_EQ(TelemetryWidget{row.widgets[0]}.width(), 0.5F);
}

// A widget taken from a row that keeps another widget lands in the gap it was dropped in: the
// row it left stays above, so the gaps below it do not move.
TEST(RowDrag, AWidgetDroppedBelowARowFromARowThatStaysAboveLandsThere) {
    PersistedTelemetryPage record = speed_page(2, 1);
    // Brings the last row to the front, so plot, plot, widgets becomes widgets, plot, plot and the
    // source row lies above the gap that is aimed at.
    std::rotate(record.rows.begin(), record.rows.end() - 1, record.rows.end());
    auto& row = std::get<saved::PersistedTelemetryWidgetRow>(record.rows[0].value);
    std::get<saved::PersistedValueWidget>(row.widgets.front().value).width = 0.5F;
    saved::PersistedValueWidget second;
    second.name = "Value 2";
    second.width = 0.5F;
    // The row needs this second widget so that it survives the drag; if it were emptied, it would
    // leave the page and the rows below would move up by one.
    row.widgets.push_back({second});
    DragWindow w(record);
    const auto handle = widget_handle(w, "Value 2");
    ASSERT_TRUE(handle);
    // Index 1 is the first plot, as the widget row was turned to index 0.
    const kui::Bounds first_plot = w.plot(w.read().rows, 1).read(w.app).measured_bounds().value();
    const QPoint below_first_plot(static_cast<int>(first_plot.center().x),
                                  static_cast<int>(first_plot.bottom() - 12.0F));
    w.carry(*handle, below_first_plot);
    ASSERT_TRUE(w.window().has_active_drag());
    const kui::QuadPrimitive* mark = w.drop_mark_at(below_first_plot);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->border_widths.bottom, 2.0F) << "the gap below the first plot is marked";
    w.release(below_first_plot);

    const auto saved = w.read().to_persisted(w.app);
    // The three rows become four because the drop makes a new widget row between the plots while
    // the old one stays.
    ASSERT_EQ(saved.rows.size(), 4U);
    // Gives an empty list for a plot row, so comparing with the expected names also proves that
    // the row is a widget row.
    const auto widget_names = [&](std::size_t at) {
        std::vector<std::string> names;
        if (const auto* widgets =
                std::get_if<saved::PersistedTelemetryWidgetRow>(&saved.rows[at].value))
            for (const auto& widget : widgets->widgets)
                names.push_back(TelemetryWidget{widget}.name());
        return names;
    };
    EXPECT_EQ(widget_names(0), (std::vector<std::string>{"Value 1"}));
    EXPECT_EQ(w.saved_axis_names(), (std::vector<std::string>{"Axis 1", "Axis 2"}));
    EXPECT_TRUE(std::holds_alternative<saved::PersistedTelemetryPlot>(saved.rows[1].value));
    EXPECT_EQ(widget_names(2), (std::vector<std::string>{"Value 2"})) << "between the plots";
    EXPECT_TRUE(std::holds_alternative<saved::PersistedTelemetryPlot>(saved.rows[3].value));
}

TEST(RowDrag, TheAddColumnGoesWhenTheFifthWidgetArrivesAndComesBackWhenOneLeaves) {
    PersistedTelemetryPage record = speed_page(1, 2);
    auto& full = std::get<saved::PersistedTelemetryWidgetRow>(record.rows[1].value);
    // Three extras join the one widget the fixture put in the row, which makes four, one short of
    // a full row.
    for (int i = 0; i < 3; ++i) {
        saved::PersistedValueWidget value;
        value.name = "Extra " + std::to_string(i);
        full.widgets.push_back({value});
    }
    DragWindow w(record);
    ASSERT_EQ(add_widget_buttons(w), 2U) << "four widgets still leave room";
    const auto handle = widget_handle(w, "Value 2");
    const auto target = node_bounds(w, "Extra 2");
    ASSERT_TRUE(handle && target);
    // Four pixels in from the right edge of the last card is in its right half, so the widget is
    // added at the end of the row.
    const QPoint right_half(static_cast<int>(target->right() - 4.0F),
                            static_cast<int>(target->center().y));
    w.carry(*handle, right_half);
    w.release(right_half);
    // The second widget row gave up its only widget and is gone, leaving the plot and the full
    // row.
    ASSERT_EQ(w.read().rows.size(), 2U);
    EXPECT_EQ(w.read().rows[1].widgets->read(w.app).widgets.size(), 5U);
    EXPECT_EQ(add_widget_buttons(w), 0U) << "a full row offers no Add Widget";

    // A widget dragged out of the full row into a new row below gives the column back.
    const auto out = widget_handle(w, "Extra 0");
    ASSERT_TRUE(out);
    // This is x = 366 and y = 692, left of the side column and 8 pixels above the window's bottom
    // edge, which stands for the gap below the last row.
    const QPoint below(static_cast<int>(window_width / 3.0F), static_cast<int>(window_height - 8));
    w.carry(*out, below);
    w.release(below);
    EXPECT_EQ(w.read().rows[1].widgets->read(w.app).widgets.size(), 4U);
    // At least one is asked for and not an exact number, because the new row below has a single
    // widget and may offer its own button too.
    EXPECT_GE(add_widget_buttons(w), 1U);
}

}  // namespace
}  // namespace kelvanor::desk
