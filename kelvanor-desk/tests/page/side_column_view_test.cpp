// A page's side column drawn beside its page on a real window driven with Qt's own mouse events:
// its rows, its "Add Row" buttons and their menu, the edge button that fades in near the bottom
// of an empty column under the videos, and the handles that share out its height.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "page/column_host.hpp"
#include "page/page_window.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

// Qt's headers come last: their keywords would clash with the framework's names.
#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
using namespace std::chrono_literals;

// The tests aim the mouse at fixed window coordinates, so these sizes matter beyond the layout:
// the column covers x from 700 to 1000, and points left of 700 fall on the page.
constexpr float window_width = 1000.0F;
constexpr float window_height = 600.0F;
constexpr float column_width = 300.0F;
constexpr float column_left = window_width - column_width;

kui::Entity<TelemetryPage> build_page(kui::App& app, const PersistedTelemetryPage& record) {
    orsolt::ui::init(app);
    register_page_actions(app);
    testing::install_stand_in_plot_rows(app);
    return TelemetryPage::from_persisted(record, app);
}

// Hosts the page and its column in a platform window, so that Qt mouse events pass through the
// real input path. The input helpers settle afterwards, so what a test reads next comes from a
// fresh frame.
struct ColumnWindow {
    explicit ColumnWindow(const PersistedTelemetryPage& record, bool videos = true)
        : page(build_page(app, record)) {
        kui::WindowOptions options;
        options.size = {window_width, window_height};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            return kui::to_any_view(orsolt::ui::Root::make(
                kui::to_any_view(a.new_entity_with(testing::ColumnHost{
                    .page = page, .column_width = column_width, .videos = videos})),
                w, a));
        });
        settle();
        // The Qt window is taken as the last in Qt's list, so a test that needs several of these
        // windows closes one before opening the next.
        qwindow = QGuiApplication::topLevelWindows().last();
    }

    // Declaration order is initialization order: `page` is built from `app`, which refers into
    // `test_app`. Destruction runs the other way, so the page handle is released while the app
    // still exists.
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::Entity<TelemetryPage> page;
    kui::WindowHandle handle{};
    QWindow* qwindow = nullptr;

    kui::Window& window() { return test_app.window(handle); }
    const TelemetryPage& read() { return page.read(app); }
    // Pending work runs before the draw, so the drawn nodes and bounds reflect the state that the
    // work leaves behind.
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Fades follow the app's test clock, so moving it by hand makes an opacity at a given moment
    // repeatable.
    void advance(kui::Duration by) {
        test_app.advance_clock(by);
        settle();
    }
    // The button of that name drawn in the side column, or null.
    const kui::Window::AccessNode* column_node(kui::AccessRole role, std::string_view label) {
        // The position check is what tells the column's button from one of the same name on the
        // page, which lies left of the column.
        for (const auto& node : window().access_nodes())
            if (node.info.role == role && node.info.label.view() == label &&
                node.bounds.origin.x >= column_left)
                return &node;
        return nullptr;
    }
    // The menu entry at `index` among those drawn; an open submenu's entries follow its row.
    const kui::Window::AccessNode* menu_entry(std::size_t index) {
        std::size_t seen = 0;
        // `seen` is raised only for menu items, because the role test before it short-circuits.
        // Other nodes therefore don't use up an index.
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::menu_item && seen++ == index)
                return &node;
        return nullptr;
    }
    // The element drawn with that label, whatever its role.
    const kui::Window::AccessNode* labelled(std::string_view label) {
        for (const auto& node : window().access_nodes())
            if (node.info.label.view() == label)
                return &node;
        return nullptr;
    }
    void click(const kui::Window::AccessNode* node) {
        // A failed assertion here returns from this helper only, not from the test that called it,
        // so the test goes on without the click.
        ASSERT_NE(node, nullptr);
        // The centre is copied out first because the node belongs to the current frame, and the
        // click draws a new one.
        const kui::Point centre = node->bounds.center();
        click_at(centre);
    }
    void click_at(kui::Point at) {
        const QPoint point(static_cast<int>(at.x), static_cast<int>(at.y));
        // The pointer is moved before the press so that hover state is already in place under it.
        // Coordinates are cut to whole pixels.
        QTest::mouseMove(qwindow, point);
        QTest::mouseClick(qwindow, Qt::LeftButton, {}, point);
        settle();
    }
    void move_to(float x, float y) {
        QTest::mouseMove(qwindow, QPoint(static_cast<int>(x), static_cast<int>(y)));
        settle();
    }
    // Applies the view's fade rule to the page's live reveal state and the test clock, with
    // reduced motion off, instead of measuring the drawn pixels.
    float opacity_now() {
        return edge_foot_opacity(read().column_view->reveal, app.clock().now(),
                                 design::design_motion("disclosure_ms"), false);
    }
};

// A page of one plot row and a side column of the given rows.
PersistedTelemetryPage page_with_column(std::size_t plots, std::size_t widget_rows,
                                        float video_height) {
    PersistedTelemetryPage record = testing::page_record(1);
    PersistedTelemetryPage column = testing::page_record(plots, widget_rows);
    // The plot rows come before the widget rows, so the first `plots` entries hold plots; on any
    // other kind of row `std::get` would throw. The new axis names keep a column plot from being
    // mistaken for the main one in a label search.
    for (std::size_t i = 0; i < plots; ++i) {
        auto& plot = std::get<saved::PersistedTelemetryPlot>(column.rows[i].value);
        plot.axes.front().name = "Column axis " + std::to_string(i + 1);
    }
    record.column.rows = column.rows;
    record.column.video_height = video_height;
    return record;
}

TEST(SideColumnView, AColumnDrawsItsRowsUnderTheVideosWithItsAddRowButton) {
    {
        // Each window but the last lives in its own block, so it is gone before the next one
        // opens.
        ColumnWindow w(page_with_column(1, 1, 0.4F));
        const auto* plot = w.labelled("Column axis 1");
        ASSERT_NE(plot, nullptr) << "the column's plot row is drawn";
        EXPECT_GE(plot->bounds.origin.x, column_left);
        EXPECT_NE(w.labelled("Value 1"), nullptr) << "and its widget row";
        const auto& stack = w.read().column_view->stack_bounds;
        ASSERT_TRUE(stack.has_value());
        // The saved shares 0.4, 0.5 and 0.5 fill the column in proportion; the plot's slot starts
        // under the videos' share, 4 pixels inside its top edge.
        const float video_share = 0.4F / 1.4F;
        // With videos shown, the first entry of the stack is theirs: 0.4 / 1.4 is about 0.286 of
        // the column's height.
        EXPECT_NEAR(w.read().column_stack.front(), video_share, 1e-5F);
        EXPECT_NEAR(plot->bounds.origin.y, stack->y + video_share * stack->height + 4.0F, 1.0F);
        EXPECT_NE(w.column_node(kui::AccessRole::button, "Add Row"), nullptr);
        EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "side_column_rows.png"));
    }
    {
        // A full column has no foot.
        ColumnWindow full(page_with_column(2, 2, 0.2F));
        EXPECT_EQ(full.column_node(kui::AccessRole::button, "Add Row"), nullptr);
    }
    // An empty column without videos shows nothing to add with.
    ColumnWindow bare(page_with_column(0, 0, 1.0F), false);
    // The pointer rests 5 pixels above the bottom for longer than the fade takes, so the button
    // had both the place and the time to appear. Its absence comes from the missing videos.
    bare.move_to(column_left + 150.0F, window_height - 5.0F);
    bare.advance(1s);
    EXPECT_EQ(bare.column_node(kui::AccessRole::button, "Add Row"), nullptr);
}

// The pointer goes from far away, to near the edge, to outside the window. Each stage checks the
// reveal state, which flips at once, apart from the opacity, which follows with the clock.
TEST(SideColumnView, TheEdgeButtonFadesInNearTheColumnsBottomAndOutWhenThePointerLeaves) {
    ColumnWindow w(page_with_column(0, 0, 1.0F));
    EXPECT_EQ(w.column_node(kui::AccessRole::button, "Add Row"), nullptr);
    w.move_to(column_left + 150.0F, window_height / 2.0F);
    w.advance(1s);
    EXPECT_EQ(w.column_node(kui::AccessRole::button, "Add Row"), nullptr)
        << "far from the edge the column stays bare";

    EXPECT_FALSE(w.read().column_foot_over_videos());

    // Eight pixels above the bottom is close enough to reveal the button, while half the window's
    // height was not.
    w.move_to(column_left + 150.0F, window_height - 8.0F);
    EXPECT_TRUE(w.read().column_view->reveal.revealed);
    EXPECT_TRUE(w.read().column_foot_over_videos()) << "the video's own controls keep away";
    w.advance(75ms);
    // Half of the opacity after 75 ms matches a disclosure time of 150 ms. The next 200 ms take
    // the total to 275 ms, well past the end of the fade.
    EXPECT_NEAR(w.opacity_now(), 0.5F, 1e-3F);
    ASSERT_NE(w.column_node(kui::AccessRole::button, "Add Row"), nullptr) << "fading in";
    EXPECT_TRUE(w.window().needs_draw()) << "the fade asks for the next frame";
    w.advance(200ms);
    EXPECT_FLOAT_EQ(w.opacity_now(), 1.0F);
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "side_column_edge_button.png"));

    // The leave event is sent directly, because moving the pointer to another point inside the
    // window would not report that it had left.
    QEvent leaving(QEvent::Leave);
    QCoreApplication::sendEvent(w.qwindow, &leaving);
    w.settle();
    EXPECT_FALSE(w.read().column_view->reveal.revealed);
    EXPECT_FALSE(w.read().column_foot_over_videos());
    w.advance(30ms);
    // 30 of 150 ms have passed since the pointer left, so a fifth of the opacity is gone.
    EXPECT_NEAR(w.opacity_now(), 0.8F, 1e-3F);
    EXPECT_NE(w.column_node(kui::AccessRole::button, "Add Row"), nullptr) << "fading out";
    w.advance(200ms);
    // Once faded out, the button is no longer drawn at all, so nothing invisible is left to click.
    EXPECT_EQ(w.column_node(kui::AccessRole::button, "Add Row"), nullptr);
}

// Goes through the menu twice: first for a preconfigured entry that adds a plot row, then for a
// widget row whose first widget is chosen in a submenu. Both must land in the column and leave the
// page's own rows alone.
TEST(SideColumnView, AddRowAddsRowsToTheColumnFromItsMenu) {
    ColumnWindow w(page_with_column(1, 0, 0.65F));
    w.click(w.column_node(kui::AccessRole::button, "Add Row"));
    const auto entries = std::ranges::count_if(w.window().access_nodes(), [](const auto& node) {
        return node.info.role == kui::AccessRole::menu_item;
    });
    EXPECT_EQ(entries, 3) << "Plot row, Widget row and Preconfigured widgets";
    EXPECT_TRUE(*w.read().column_view->reveal.hold) << "the column's button holds while open";
    EXPECT_FALSE(*w.read().reveal->hold) << "the page's own control is not held";
    w.click(w.menu_entry(2));  // "Preconfigured widgets"
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "side_column_add_row_menu.png"));
    // The three entries of the main menu take indices 0 to 2, so the open submenu starts at 3.
    w.click(w.menu_entry(3));  // its first entry, "Brake + Throttle"
    ASSERT_EQ(w.read().column_rows.size(), 2U);
    EXPECT_EQ(w.read().column_rows[1].kind, RowKind::Plot);
    EXPECT_EQ(w.read().rows.size(), 1U) << "the page's own rows are untouched";
    EXPECT_NEAR(w.read().column_rows[1].height, 0.35F, 1e-5F);

    w.click(w.column_node(kui::AccessRole::button, "Add Row"));
    w.click(w.menu_entry(1));  // "Widget row"
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "side_column_widget_menu.png"));
    w.click(w.menu_entry(4));  // its second entry, "Events" (a submenu's entries follow the menu's)
    ASSERT_EQ(w.read().column_rows.size(), 3U);
    EXPECT_EQ(w.read().column_rows[2].kind, RowKind::Widgets);
    // Choosing the widget completes the row. A pending row left behind would stand beside the
    // finished one.
    EXPECT_FALSE(w.read().pending_column_row.has_value()) << "the pending row became the row";
    const auto record = w.read().to_persisted(w.app);
    ASSERT_EQ(record.column.rows.size(), 3U);
    float sum = record.column.video_height;
    // A saved row is a variant of plot and widget rows. Both have a height, so one generic visitor
    // can add them up.
    for (const auto& row : record.column.rows)
        sum += std::visit([](const auto& r) { return r.height; }, row.value);
    EXPECT_NEAR(sum, 1.0F, 1e-5F);
}

TEST(SideColumnView, DraggingAHandleSharesOutTheColumnAndTheSharesAreSavedAndRestored) {
    ColumnWindow w(page_with_column(2, 0, 0.5F));
    int changes = 0;
    // The subscription is held in a named variable so that it lasts for the whole test and the
    // counter keeps hearing changes.
    const auto hearing = w.app.subscribe<PageChanged>(
        w.page, [&](const auto&, const PageChanged&, kui::App&) { ++changes; });
    // The bounds and shares are copied before the drag, because later frames replace the originals
    // and the expected values are worked out from the starting layout.
    const RevealRect stack = *w.read().column_view->stack_bounds;
    const std::vector<float> before = w.read().column_stack;
    ASSERT_EQ(before.size(), 3U);
    // The handle between the two column rows.
    const float handle_y = stack.y + (before[0] + before[1]) * stack.height;
    const QPoint press(static_cast<int>(column_left + 150.0F), static_cast<int>(handle_y));
    QTest::mouseMove(w.qwindow, press);
    QTest::mousePress(w.qwindow, Qt::LeftButton, {}, press);
    w.settle();
    ASSERT_TRUE(w.read().column_view->drag.has_value()) << "the press took the handle";
    QTest::mouseRelease(w.qwindow, Qt::LeftButton, {}, press);
    w.settle();
    EXPECT_EQ(changes, 0) << "a press and release in place moves nothing";

    QTest::mousePress(w.qwindow, Qt::LeftButton, {}, press);
    w.settle();
    // The pointer goes 30 pixels up, then to 60 pixels above the press. Both expectations start
    // from `before`, since the change is measured from the press and the steps don't add up to 90.
    const QPoint halfway(press.x(), press.y() - 30);
    QTest::mouseMove(w.qwindow, halfway);
    w.settle();
    EXPECT_NEAR(w.read().column_rows[0].height, before[1] - 30.0F / stack.height, 1e-3F)
        << "the row takes each step of the drag";
    EXPECT_EQ(changes, 1);
    const QPoint moved(press.x(), press.y() - 60);
    QTest::mouseMove(w.qwindow, moved);
    w.settle();
    const float delta = -60.0F / stack.height;
    EXPECT_NEAR(w.read().column_stack[1], before[1] + delta, 1e-3F) << "the stack follows";
    EXPECT_NEAR(w.read().column_rows[0].height, before[1] + delta, 1e-3F);
    EXPECT_EQ(changes, 2);
    // This move repeats the last position, so the shares come out the same and no further change
    // is reported.
    QTest::mouseMove(w.qwindow, moved);
    w.settle();
    QTest::mouseRelease(w.qwindow, Qt::LeftButton, {}, moved);
    w.settle();
    EXPECT_FALSE(w.read().column_view->drag.has_value());
    EXPECT_EQ(changes, 2) << "neither a move in place nor the release changes the page again";
    EXPECT_NEAR(w.read().column_rows[0].height, before[1] + delta, 1e-3F);
    // The lower row gains exactly what the upper one gave up, so `before[1] + before[2]` is kept
    // and the videos' share isn't touched.
    EXPECT_NEAR(w.read().column_rows[1].height, before[2] - delta, 1e-3F);
    EXPECT_NEAR(w.read().video_height, before[0], 1e-6F) << "the videos keep theirs";

    const auto saved = w.read().to_persisted(w.app);
    // The page goes through its written JSON form and back before it is rebuilt, so a share that
    // the record failed to write or read would show up here.
    const auto written =
        application::write_value<application::Record<PersistedTelemetryPage>>(saved);
    const auto read_back =
        application::read_value<application::Record<PersistedTelemetryPage>>(Json(written));
    ASSERT_TRUE(read_back.has_value());
    const auto restored = TelemetryPage::from_persisted(*read_back, w.app);
    const TelemetryPage& again = restored.read(w.app);
    ASSERT_EQ(again.column_rows.size(), 2U);
    EXPECT_NEAR(again.video_height, before[0], 1e-5F);
    EXPECT_NEAR(again.column_rows[0].height, before[1] + delta, 1e-3F);
    EXPECT_NEAR(again.column_rows[1].height, before[2] - delta, 1e-3F);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A drag has to carry a view to draw at the pointer. An empty one is enough, since these tests
// look at the drop zones and the result.
struct DragGhost {
    kui::AnyElement render(kui::Window&, kui::Context<DragGhost>&) {
        return kui::into_any(kui::div());
    }
};

// Whether a zone under the point is drawn with the theme's drop fill.
bool drop_filled_at(ColumnWindow& w, QPoint point) {
    // Looks through the quads painted in the last frame for one that has exactly the theme's fill
    // and covers the point, so the frame must be drawn after the drag has moved.
    const kui::Hsla fill = orsolt::ui::theme_drop_fill(orsolt::ui::Theme::global(w.app));
    const kui::Point at{static_cast<float>(point.x()), static_cast<float>(point.y())};
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->background == fill && quad->bounds.contains(at))
            return true;
    return false;
}

// Presses on the page, picks up the main row `view` as the page's row drag does, and carries it
// over the column's videos; the caller looks, then releases.
QPoint drag_row_over_videos(ColumnWindow& w, kui::EntityId view) {
    // The press lands at x = 300, on the page and left of the column. The drag is armed at the
    // same point, so both agree on where it started.
    const QPoint press(300, 450);
    QTest::mouseMove(w.qwindow, press);
    QTest::mousePress(w.qwindow, Qt::LeftButton, {}, press);
    kui::ActiveDrag drag;
    // The payload is stored without its static type, so the type index beside it has to name the
    // type that the pointer really holds.
    drag.payload_type = std::type_index(typeid(DraggedRow));
    drag.payload = std::make_shared<const DraggedRow>(
        DraggedRow{.kind = RowKind::Plot, .view = view, .page = w.page.downgrade()});
    drag.view = kui::to_any_view(w.app.new_entity_with(DragGhost{}));
    w.window().arm_drag(std::move(drag), {300.0F, 450.0F});
    const QPoint over_videos(static_cast<int>(column_left + 150.0F), 60);
    // The drag is only armed until the pointer moves. The first move takes it about 22 pixels from
    // the press, and the second carries it over the videos.
    QTest::mouseMove(w.qwindow, QPoint(320, 440));
    QTest::mouseMove(w.qwindow, over_videos);
    w.settle();
    return over_videos;
}

TEST(SideColumnView, ARowDraggedOntoTheVideosBecomesTheColumnsFirstRow) {
    PersistedTelemetryPage record = page_with_column(1, 0, 0.65F);
    // The main page gets two rows, so one is left to fill it after the other has moved to the
    // column.
    record.rows = testing::page_record(2).rows;
    ColumnWindow w(record);
    const kui::EntityId moving = w.read().rows[1].view_id();
    const QPoint over_videos = drag_row_over_videos(w, moving);
    ASSERT_TRUE(w.window().has_active_drag());
    // The fill is looked for 40 pixels below the pointer, at y = 100, so the marked zone has to
    // reach beyond the pointer itself.
    EXPECT_TRUE(drop_filled_at(w, over_videos + QPoint(0, 40)))
        << "the videos show that they take the row";
    QTest::mouseRelease(w.qwindow, Qt::LeftButton, {}, over_videos);
    w.settle();
    ASSERT_EQ(w.read().column_rows.size(), 2U);
    EXPECT_EQ(w.read().column_rows[0].view_id(), moving);
    ASSERT_EQ(w.read().rows.size(), 1U);
    EXPECT_NEAR(w.read().rows_stack.sum(), 1.0F, 1e-5F);
    EXPECT_NE(w.labelled("Axis 2"), nullptr) << "the moved plot is drawn in the column";
}

TEST(SideColumnView, AFullColumnShowsNothingUnderARowItCannotTakeAndKeepsIt) {
    PersistedTelemetryPage record = page_with_column(4, 0, 0.2F);
    record.rows = testing::page_record(2).rows;
    ColumnWindow w(record);
    const kui::EntityId refused = w.read().rows[1].view_id();
    const QPoint over_videos = drag_row_over_videos(w, refused);
    // The drag must really be under way here; otherwise a missing fill would say nothing about the
    // column's refusal.
    ASSERT_TRUE(w.window().has_active_drag());
    EXPECT_FALSE(drop_filled_at(w, over_videos + QPoint(0, 40)));
    QTest::mouseRelease(w.qwindow, Qt::LeftButton, {}, over_videos);
    w.settle();
    EXPECT_EQ(w.read().column_rows.size(), 4U);
    EXPECT_EQ(w.read().rows.size(), 2U);
}

// The border between two widgets of a column row is dragged as a main row's is: the widths follow
// each step, the page reports the change, and the widths are what the page saves.
TEST(SideColumnView, DraggingTheBorderBetweenAColumnRowsWidgetsSharesOutItsWidth) {
    PersistedTelemetryPage record = page_with_column(0, 1, 0.5F);
    // The record's only column row is a widget row, as `std::get` requires. The second widget is
    // added before the window opens, so the first frame already lays out both.
    auto& column_row = std::get<saved::PersistedTelemetryWidgetRow>(record.column.rows[0].value);
    saved::PersistedValueWidget second;
    second.width = 1.0F;
    second.name = "Value 2";
    column_row.widgets.push_back({second});
    ColumnWindow w(record);
    int changes = 0;
    const auto hearing = w.app.subscribe<PageChanged>(
        w.page, [&](const auto&, const PageChanged&, kui::App&) { ++changes; });
    const auto& cells = w.read().column_rows[0].widgets->read(w.app).widgets;
    ASSERT_EQ(cells.size(), 2U);
    // Bounds are looked up by view id and kept from before the drag, as the baseline for the drawn
    // width at the end.
    const auto left = ViewBounds::bounds(cells[0].id());
    const auto right = ViewBounds::bounds(cells[1].id());
    ASSERT_TRUE(left && right);
    ASSERT_GE(left->origin.x, column_left) << "the row is drawn in the column";
    // The widgets share the width between the row's handle and its Add Widget column.
    const float row_width = right->origin.x + right->size.width - left->origin.x;
    // The middle between the left widget's right edge and the right widget's left edge hits the
    // border even if there is a gap between them.
    const float border = (left->origin.x + left->size.width + right->origin.x) / 2.0F;
    const QPoint press(static_cast<int>(border),
                       static_cast<int>(left->origin.y + left->size.height / 2.0F));
    QTest::mouseMove(w.qwindow, press);
    QTest::mousePress(w.qwindow, Qt::LeftButton, {}, press);
    w.settle();
    // The first move only takes up the pointer; the drag runs from there.
    QTest::mouseMove(w.qwindow, QPoint(press.x() + 1, press.y()));
    w.settle();
    QTest::mouseMove(w.qwindow, QPoint(press.x() + 21, press.y()));
    w.settle();
    // The drag counts from the first move at +1, so ending at +41 makes it 40 pixels, the distance
    // used in the expectations below.
    const QPoint moved(press.x() + 41, press.y());
    QTest::mouseMove(w.qwindow, moved);
    w.settle();
    QTest::mouseRelease(w.qwindow, Qt::LeftButton, {}, moved);
    w.settle();
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "side_column_widget_widths.png"));

    // Only a lower bound is asked for, so the test doesn't depend on how many of the steps are
    // reported.
    EXPECT_GE(changes, 1) << "the page reports the widths it keeps";
    const auto kept = w.read().to_persisted(w.app);
    const auto& widgets =
        std::get<saved::PersistedTelemetryWidgetRow>(kept.column.rows[0].value).widgets;
    ASSERT_EQ(widgets.size(), 2U);
    const auto width_of = [](const auto& widget) {
        return std::visit([](const auto& w) { return w.width; }, widget.value);
    };
    const float first = width_of(widgets[0]);
    const float total = first + width_of(widgets[1]);
    // Widths are compared as parts of their total, so their scale doesn't matter. Both start at
    // one half, and 40 pixels add 40 / `row_width`: in a row 200 pixels wide the left part would
    // be 0.5 + 0.2 = 0.7.
    EXPECT_NEAR(first / total, 0.5F + 40.0F / row_width, 0.01F) << "the left widget grew";
    // The bounds are looked up again because `left` still holds the width from before the drag.
    const auto widened =
        ViewBounds::bounds(w.read().column_rows[0].widgets->read(w.app).widgets[0].id());
    ASSERT_TRUE(widened.has_value());
    EXPECT_NEAR(widened->size.width, left->size.width + 40.0F, 2.0F) << "and is drawn wider";
}

}  // namespace
}  // namespace kelvanor::desk
