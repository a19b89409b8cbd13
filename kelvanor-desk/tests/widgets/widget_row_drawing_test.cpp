// The widget row of the page a new workspace starts with, drawn over the two laps of a real
// recording: the track map's paths and cars, the G-forces scatter and the time-gain map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "kelvanor-desk/widgets/widget_data_operations.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "widgets/widget_row_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::widget_views;
using testing::WidgetRowOnRealLaps;
namespace wr = application::records::widgets;

// Draws a page's widgets in a test window over two recorded laps and reads back what the views
// hold, such as frames, hovers, viewports and histogram data, along with the scene's quads and
// texts. Tests find their views with widget_views, then change the shared entities (cursor,
// selected laps, settings) or a widget's saved record. Some results are computed off the UI
// thread, so loops of run_until_parked and draw wait for them, with a limit on the passes.
// Fixtures derived from WidgetRowOnRealLaps override page_record to start from another page.
TEST_F(WidgetRowOnRealLaps, TheTrackMapDrawsEverySelectedLapAndItsCarAtTheCursor) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_EQ(maps.size(), 2U) << "the lap map and the time-gain map";
    const widgets::TrackMapFrame& frame = maps.front().read(app).frame();
    ASSERT_EQ(frame.laps.size(), 2U);
    EXPECT_FALSE(frame.extent.empty);
    ASSERT_EQ(frame.panels.size(), 1U);
    EXPECT_GT(frame.panels.front().bounds.size.width, 50.0F);
    move_cursor(500.0);
    const auto car_before = maps.front().read(app).frame().laps[1].car;
    ASSERT_TRUE(car_before.has_value());
    move_cursor(800.0);
    const auto car_after = maps.front().read(app).frame().laps[1].car;
    ASSERT_TRUE(car_after.has_value());
    EXPECT_GT(std::hypot(car_after->x - car_before->x, car_after->y - car_before->y), 50.0)
        << "the car moves along the lap with the cursor";
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "basic_telemetry_widgets.png"));
}

// The lap map draws every selected lap in one panel, which names no lap to place the cursor in:
// a click or the pointer on a path there leaves the cursor and its hover alone (a panel of one
// lap moves them, as the channel layouts show).
TEST_F(WidgetRowOnRealLaps, APanelOfEveryLapLeavesTheCursorToTheOtherViews) {
    // widget_views lists the lap map first and the time-gain map last; the tests take front() or
    // back() on the strength of that order.
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const widgets::TrackMapFrame& frame = maps.front().read(app).frame();
    ASSERT_EQ(frame.panels.size(), 1U);
    // An unset lap marks a panel that several laps share. That is why a press here cannot be
    // turned into a place on one particular lap.
    EXPECT_FALSE(frame.panels.front().lap);
    const widgets::TrackMapLap& lap = frame.laps[1];
    // A point a third of the way along the path. Points are optional, so the one chosen has to be
    // checked before it is turned into a screen position.
    const std::size_t index = lap.path->points.size() / 3;
    ASSERT_TRUE(lap.path->points[index].has_value());
    const kui::Point at = frame.panels.front().transform.to_screen(*lap.path->points[index]);
    const double before = cursor().value;
    test_app.simulate_mouse_move(handle, at);
    EXPECT_FALSE(cursor().hover.has_value());
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    // Compared exactly, not within a tolerance: the press must leave the cursor's value untouched,
    // and even a tiny move would mean that the panel had written to it.
    EXPECT_EQ(cursor().value, before);
}

// A widget is a panel with 8 px corners and no line of its own that its body fills from edge to
// edge: the time-gain map's lap panels start at the frame, not a padding in from it.
TEST_F(WidgetRowOnRealLaps, AWidgetIsARoundedPanelItsBodyFillsToTheFrame) {
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    // The widget's frame is found through its accessibility label, so the test depends on the map
    // being named "Time-Gain" on the page.
    const kui::Window::AccessNode* card = nullptr;
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == "Time-Gain")
            card = &node;
    ASSERT_NE(card, nullptr);
    const kui::Bounds frame_box = card->bounds;
    bool rounded = false;
    // A quad counts as the frame's when its left, top and width agree within half a pixel; its
    // height is not compared. Several quads may match, and one with 8 px corners among them is
    // enough.
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (std::abs(quad->bounds.left() - frame_box.left()) < 0.5F &&
            std::abs(quad->bounds.top() - frame_box.top()) < 0.5F &&
            std::abs(quad->bounds.size.width - frame_box.size.width) < 0.5F)
            rounded = rounded || std::abs(quad->radii.top_left - 8.0F) < 0.01F;
    EXPECT_TRUE(rounded) << "the frame's panel has 8 px corners";
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_EQ(maps.size(), 2U);
    const auto& panels = maps.back().read(app).frame().panels;
    ASSERT_EQ(panels.size(), 2U) << "one panel per lap";
    // The outermost edges of the two panels are taken with min and max, so the check holds whether
    // the panels lie side by side or one above the other.
    const float leftmost = std::min(panels[0].bounds.left(), panels[1].bounds.left());
    const float rightmost = std::max(panels[0].bounds.right(), panels[1].bounds.right());
    EXPECT_NEAR(leftmost, frame_box.left(), 0.5F) << "nothing before it";
    EXPECT_NEAR(rightmost, frame_box.right(), 0.5F);
}

// Changes the saved form of the page's scatter whose view is `view`, as its settings do; false
// when no widget of the page draws that view.
template <class F>
bool edit_scatter(const kui::Entity<TelemetryPage>& page, kui::EntityId view, kui::App& app,
                  F&& edit) {
    // Rows without widgets are skipped, and so are widgets that have no content view yet. The
    // match is on the view's entity id, which leads from a drawn view back to the widget that owns
    // its saved record.
    for (const PageRow& row : page.read(app).rows)
        if (row.widgets)
            for (const auto& w : row.widgets->read(app).widgets)
                if (w.read(app).content && w.read(app).content->entity_id() == view) {
                    app.update(w, [&](TelemetryWidget& widget, kui::Context<TelemetryWidget>& cx) {
                        // std::get throws when the widget is of another kind, so the id passed in
                        // has to be that of a scatter's view.
                        edit(std::get<application::records::widgets::SavedScatterWidget>(
                            widget.saved.value));
                        // The record is changed in place, so this call is what tells those who
                        // watch the widget that it changed.
                        cx.notify();
                    });
                    return true;
                }
    return false;
}

TEST_F(WidgetRowOnRealLaps, TheGForcesScatterPairsBothChannelsOfEveryLap) {
    const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
    ASSERT_EQ(scatters.size(), 1U);
    const widgets::ScatterFrame& frame = scatters.front().read(app).frame();
    ASSERT_EQ(frame.laps.size(), 2U);
    // The second lap is the whole lap of the recording; the first is the out lap.
    const auto& samples = *frame.laps[1].samples;
    EXPECT_GT(samples.size(), 100U);
    EXPECT_DOUBLE_EQ(frame.x_range.first, -2.5);
    ASSERT_EQ(frame.y_axes.size(), 1U);
    EXPECT_DOUBLE_EQ(frame.y_axes[0].range.second, 1.5);
    std::size_t inside = 0;
    for (const auto& s : samples)
        inside += std::abs(s.x) <= 2.5 && s.y >= -2.5 && s.y <= 1.5 ? 1 : 0;
    // The 90 percent is integer arithmetic: 101 samples give 909 / 10 = 90, so at least 91 must
    // lie inside. Values in m/s² would fail, as 1 g is then about 9.8, far beyond the 2.5 limit.
    EXPECT_GT(inside, samples.size() * 9 / 10) << "values are in g";
}

// Coloured by lap, each lap has its own colour; coloured by outing, both laps of the one outing
// take the outing's colour.
TEST_F(WidgetRowOnRealLaps, TheScatterColoursItsLapsByLapOrByOuting) {
    const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
    ASSERT_EQ(scatters.size(), 1U);
    // Reads the frame anew at each call and copies the colours out, so that the set taken before
    // the change can be held against the one taken after it.
    const auto colours = [&] {
        std::vector<kui::Hsla> out;
        for (const widgets::ScatterLap& lap : scatters.front().read(app).frame().laps)
            out.push_back(lap.colour);
        return out;
    };
    const auto by_lap = colours();
    ASSERT_EQ(by_lap.size(), 2U);
    EXPECT_NE(by_lap[0], by_lap[1]);

    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        (void)outing_color_index(s, outing->id());  // as loading the outing gives it one
        // Giving the outing index 3 makes the expected colour known in advance, whatever index it
        // was handed first. The comparison below also shows that outings take their colours from
        // the same palette as laps.
        set_outing_color(s, cx, outing->id(), 3);
    });
    ASSERT_TRUE(edit_scatter(*page, scatters.front().id(), app,
                             [](application::records::widgets::SavedScatterWidget& scatter) {
                                 scatter.color_by = application::records::widgets::ColorBy::outing;
                             }));
    // Work done in one pass can queue more for the next, so a few rounds of running tasks and
    // painting are given before the colours are read again.
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const auto by_outing = colours();
    ASSERT_EQ(by_outing.size(), 2U);
    EXPECT_EQ(by_outing[0], lap_color(3));
    EXPECT_EQ(by_outing[1], lap_color(3));
}

// The readout's card: the tooltip's padding and the theme's corner radius, and 4 design pixels
// between its heading, its X line and its Y line.
void expect_readout_layout(kui::Window& window, const std::string& title,
                           const std::string& x_label, const std::string& y_label,
                           kui::Hsla lap_colour) {
    // Everything is measured from the scene of the last paint. The caller has to draw after moving
    // the pointer, or the readout will not be in it.
    const kui::Scene& scene = window.scene();
    const auto texts = scene.all<kui::TextPrimitive>();
    const auto box_of = [](const kui::TextPrimitive& t) {
        return kui::Bounds{t.origin, {t.line.width(), t.line_height}};
    };
    const kui::TextPrimitive* heading = nullptr;
    for (const kui::TextPrimitive* t : texts)
        if (t->line.text() == title)
            heading = t;
    // ASSERT leaves only this function, which is why it returns void; the test that called it
    // carries on with its next line.
    ASSERT_NE(heading, nullptr) << "the readout is drawn";
    std::optional<kui::Bounds> card;
    std::optional<float> radius;
    // Larger bordered quads may also contain the heading's origin, such as a frame around the
    // whole widget. The narrowest one is taken as the readout's card.
    for (const kui::QuadPrimitive* quad : scene.all<kui::QuadPrimitive>())
        if (quad->border_widths.top > 0 && quad->bounds.contains(heading->origin) &&
            (!card || quad->bounds.size.width < card->size.width)) {
            card = quad->bounds;
            radius = quad->radii.top_left;
        }
    ASSERT_TRUE(card);
    // One design pixel in window pixels. At a rem size of 14 it is 1, so the corner radius is 8;
    // at 28 it is 2 and the radius is 16.
    const float dp = window.rem_size() / 14.0F;
    EXPECT_NEAR(*radius, 8.0F * dp, 0.01F);
    std::optional<kui::Bounds> dot;
    // The dot is recognised by three things together: the lap's colour, a centre inside the card
    // and a width of 6 design pixels. Points of the same colour drawn in the plot are therefore
    // not mistaken for it unless they match in all three.
    for (const kui::QuadPrimitive* quad : scene.all<kui::QuadPrimitive>())
        if (quad->background == lap_colour && card->contains(quad->bounds.center()) &&
            std::abs(quad->bounds.size.width - 6.0F * dp) < 0.01F)
            dot = quad->bounds;
    ASSERT_TRUE(dot) << "the lap's dot";
    // Nine design pixels from the card's outer edge: one for the border and eight for the padding.
    EXPECT_NEAR(dot->left() - card->left(), dp + 8.0F * dp, 0.01F) << "border and padding";
    // Each line's extent: every text of the card that shares the label's line.
    const auto line_of = [&](const std::string& label) -> std::optional<kui::Bounds> {
        const kui::TextPrimitive* named = nullptr;
        for (const kui::TextPrimitive* t : texts)
            if (t->line.text() == label && card->contains(t->origin))
                named = t;
        if (!named)
            return std::nullopt;
        // The label's own box is the start, and texts that overlap it vertically widen it, for a
        // value beside the label may be taller. The comparisons are strict: with a label from 100
        // to 116, a text that starts at 116 belongs to the next line.
        float top = named->origin.y;
        float bottom = top + named->line_height;
        for (const kui::TextPrimitive* t : texts) {
            const kui::Bounds b = box_of(*t);
            if (card->contains(t->origin) && b.top() < named->origin.y + named->line_height &&
                b.bottom() > named->origin.y) {
                top = std::min(top, b.top());
                bottom = std::max(bottom, b.bottom());
            }
        }
        // The line is given the card's full width; only its top and bottom come from the texts,
        // and only these are used for the gap.
        return kui::Bounds{{card->left(), top}, {card->size.width, bottom - top}};
    };
    const auto x_line = line_of(x_label);
    const auto y_line = line_of(y_label);
    ASSERT_TRUE(x_line && y_line);
    EXPECT_NEAR(y_line->top() - x_line->bottom(), 4.0F * dp, 0.5F) << "between the X and Y lines";
}

TEST_F(WidgetRowOnRealLaps, ThePointerOverAScatterPointHoversItsLapAndValues) {
    const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
    ASSERT_EQ(scatters.size(), 1U);
    const auto& view = scatters.front();
    // Painting first makes the frame and the plot area belong to the same paint, so the pixel
    // worked out below is where the point really is.
    test_app.draw(handle);
    // Copied rather than referenced, because the view's frame can be replaced when it draws again,
    // while this one is still needed to place the hovered point.
    const widgets::ScatterFrame frame = view.read(app).frame();
    ASSERT_FALSE(frame.laps.empty());
    // The last painted lap's middle point, where the last paint placed it.
    const widgets::ScatterLap lap = frame.laps.back();
    const ScatterSample point = (*lap.samples)[lap.samples->size() / 2];
    const kui::Bounds area = view.read(app).plot_area();
    // The position is optional, and a sample can also lie outside the axis range. Both are ruled
    // out before the pointer is sent there.
    const auto at = widgets::scatter_pixel(frame, lap.axis, area, point.x, point.y);
    ASSERT_TRUE(at && area.contains(*at));
    test_app.simulate_mouse_move(handle, *at);
    const std::optional<widgets::ScatterHover> hover = view.read(app).hover();
    ASSERT_TRUE(hover.has_value());
    // The hovered sample need not be the very one aimed at, since a neighbour may be as near. So
    // the axis is compared, and then the distance to the pointer with 8 pixels allowed.
    EXPECT_EQ(hover->axis, lap.axis);
    const auto hovered_at = widgets::scatter_pixel(frame, hover->axis, area, hover->x, hover->y);
    ASSERT_TRUE(hovered_at);
    EXPECT_LE(std::hypot(hovered_at->x - at->x, hovered_at->y - at->y), 8.0F)
        << "the hovered point lies within reach of the pointer";
    const auto rows = view.read(app).hover_entries();
    ASSERT_EQ(rows.size(), 2U) << "the X channel's row, then the Y channel's";
    ASSERT_TRUE(rows[0].label && rows[1].label);
    EXPECT_NE(*rows[0].label, *rows[1].label);
    // The rows have to carry the hovered sample's own numbers, not rounded ones, so they are
    // compared for equality.
    EXPECT_EQ(rows[0].value, hover->x);
    EXPECT_EQ(rows[1].value, hover->y);
    // The readout is titled by the hovered lap: its outing, " - ", its label.
    const SelectedLaps& selected = app.global<SelectedLapsEntity>().entity.read(app);
    // The hover names its lap by identity; the selection turns this into the entry from which the
    // expected title is made.
    const SelectedLapEntry* hovered_lap = selected.find(hover->lap);
    ASSERT_NE(hovered_lap, nullptr);
    EXPECT_EQ(view.read(app).hover_title(), lap_display_name(app, hovered_lap->lap));
    EXPECT_NE(view.read(app).hover_title()->find(" - "), std::string::npos);
    // The pointer's move set the hover, and this paint puts the readout into the scene, where the
    // screenshot and expect_readout_layout look for it.
    test_app.draw(handle);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "scatter_hover.png"));
    expect_readout_layout(test_app.window(handle), *view.read(app).hover_title(), *rows[0].label,
                          *rows[1].label, hover->colour);

    // Outside the plot, nothing is hovered.
    test_app.simulate_mouse_move(handle, {area.right() + 1.0F, area.top() + 1.0F});
    EXPECT_FALSE(view.read(app).hover().has_value());
}

// The hover follows the points drawn under a resting pointer: when the X range moves every
// point out of the plot, the next paint leaves nothing hovered without a pointer move.
TEST_F(WidgetRowOnRealLaps, AScatterHoverFollowsThePointsDrawnUnderARestingPointer) {
    const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
    ASSERT_EQ(scatters.size(), 1U);
    const auto& view = scatters.front();
    test_app.draw(handle);
    const widgets::ScatterFrame frame = view.read(app).frame();
    ASSERT_FALSE(frame.laps.empty());
    const widgets::ScatterLap lap = frame.laps.back();
    const ScatterSample point = (*lap.samples)[lap.samples->size() / 2];
    const kui::Bounds area = view.read(app).plot_area();
    const auto at = widgets::scatter_pixel(frame, lap.axis, area, point.x, point.y);
    ASSERT_TRUE(at && area.contains(*at));
    test_app.simulate_mouse_move(handle, *at);
    // The hover must exist before the range changes, or its absence at the end would prove
    // nothing.
    ASSERT_TRUE(view.read(app).hover().has_value());

    ASSERT_TRUE(edit_scatter(
        *page, view.id(), app, [](application::records::widgets::SavedScatterWidget& scatter) {
            // The upgraded copy supplies a filled-in X axis to start from, so only the range and
            // its auto flags have to be changed. 100 to 200 g lies far beyond what the laps hold,
            // which moves every point out of the plot.
            auto axis = application::records::widgets::upgrade_saved_scatter(scatter).x_axis;
            axis.min = 100.0;
            axis.max = 200.0;
            axis.min_auto = false;
            axis.max_auto = false;
            scatter.x_axis = axis;
        }));
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Shows that the new range has been painted. Without this check, a hover cleared for some
    // other reason would pass as well.
    EXPECT_DOUBLE_EQ(view.read(app).frame().x_range.first, 100.0);
    EXPECT_FALSE(view.read(app).hover().has_value()) << "no point lies under the pointer now";
}

// A temperature axis places lines written in either temperature unit, and the G axis only lines
// written in a symbol of an acceleration unit.
TEST_F(WidgetRowOnRealLaps, TheScattersReferenceLinesArePlacedInEachAxissUnit) {
    using application::records::plot::AxisReferenceLine;
    const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
    ASSERT_EQ(scatters.size(), 1U);
    const auto& view = scatters.front();
    ASSERT_TRUE(edit_scatter(
        *page, view.id(), app, [](application::records::widgets::SavedScatterWidget& scatter) {
            // The upgrade gives the X axis and the Y axes as records of their own, and the
            // reference lines are written into those. Both are then stored back in the saved
            // scatter next to the new X channel.
            auto upgraded = application::records::widgets::upgrade_saved_scatter(scatter);
            scatter.x_channel->channel =
                telemetry::scripting::Channel(telemetry::ChannelName{"ibt", "WaterTemp"});
            scatter.x_axis = upgraded.x_axis;
            scatter.x_axis->reference_lines = {
                AxisReferenceLine{.value = 90, .unit = "°C", .label = "hot"},
                AxisReferenceLine{.value = 212, .unit = "°F", .label = "boiling"},
            };
            scatter.y_axes = upgraded.y_axes;
            scatter.y_axes[0].axis.reference_lines = {
                AxisReferenceLine{.value = 1, .unit = "G", .label = "not a symbol"},
                AxisReferenceLine{.value = 1, .unit = "g", .label = "one g"},
            };
        }));
    // The new channel's laps are computed off the UI thread.
    const auto water_drawn = [&] {
        // The name alone is not enough: the axis may carry the new channel's name while its laps
        // are still being computed. Both conditions together mean that the water temperature is
        // drawn.
        const widgets::ScatterFrame& frame = view.read(app).frame();
        return frame.x_name == "ibt / WaterTemp (°C)" && !frame.laps.empty();
    };
    // Up to 200 passes, ended early once the laps are there. Running out is not an error of the
    // loop itself; the assertion after it reports that.
    for (int i = 0; i < 200 && !water_drawn(); ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    ASSERT_TRUE(water_drawn());
    const widgets::ScatterFrame& frame = view.read(app).frame();
    const auto& x_lines = frame.x_chart.reference_lines;
    ASSERT_EQ(x_lines.size(), 2U) << "the water temperature is shown in °C";
    // A line already in the axis's unit keeps its value exactly. The other is converted, (212 -
    // 32) * 5 / 9 = 100, and is allowed a rounding error.
    EXPECT_DOUBLE_EQ(x_lines[0].value, 90);
    EXPECT_NEAR(x_lines[1].value, 100, 1e-9);
    ASSERT_EQ(frame.y_axes.size(), 1U);
    const auto& y_lines = frame.y_axes[0].chart.reference_lines;
    // Of the two lines on the G axis, the one written with a capital "G" is left out, so one
    // remains and its label tells which.
    ASSERT_EQ(y_lines.size(), 1U);
    EXPECT_EQ(y_lines[0].label.view(), "one g");
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The time-gain map of the page, shown with its legend.
struct TimeGainWithLegend : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        // The widget row is the page's last row and the time-gain map is the last widget in it.
        // std::get throws if a change to the preconfigured page breaks that order.
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        auto& map = std::get<application::records::widgets::PersistedTrackMapWidget>(
            row.widgets.back().value);
        map.show_legend = true;
        return record;
    }
};

TEST_F(TimeGainWithLegend, TheTimeGainMapColoursALapAgainstTheReferenceLap) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_EQ(maps.size(), 2U);
    const auto& time_gain = maps.back();
    EXPECT_EQ(time_gain.read(app).frame().panels.size(), 2U) << "one panel per lap";
    app.update(app.global<CursorEntity>().entity,
               [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); });
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    // The lap that comes last in order becomes the reference, which leaves the first lap in the
    // frame as the one to be coloured against it.
    const LapHandle second = ordered_laps(laps).back();
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    // The coloured pieces appear only after the comparison with the reference has been computed,
    // so the test keeps running tasks and drawing until the first lap has some, for at most 200
    // passes.
    for (int i = 0; i < 200 && time_gain.read(app).frame().laps.front().has_pieces() == false;
         ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    EXPECT_TRUE(time_gain.read(app).frame().laps.front().has_pieces());
    // The pieces are enough for the check above, but the screenshot shows the whole page, so its
    // traces are given time to finish too.
    testing::draw_until_traces_settle(test_app, handle, *page);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "time_gain_map.png"));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A widget of `kind` as the catalogue builds it from its defaults over `channels`.
saved_docs::PersistedTelemetryWidget catalogue_widget(
    std::string_view kind, std::vector<telemetry::scripting::Channel> channels) {
    WidgetChannels list;
    for (const auto& channel : channels) {
        // Only the channel is set; its display settings keep the record's defaults.
        application::records::plot::PersistedTelemetryPlotChannel saved;
        saved.channel = channel;
        list.push_back(saved);
    }
    const auto built =
        find_widget_kind(widget_kinds(), kind)->construct(Json::object(), std::move(list), nullptr);
    // EXPECT is used because ASSERT needs a function that returns void, and this one returns a
    // widget.
    EXPECT_TRUE(built.has_value()) << kind;
    // Construction gives JSON, while a page record holds typed widgets. Reading the JSON back
    // through the saved format's own reader turns the one into the other.
    auto widget =
        application::read_value<application::AdjacentEnum<saved_docs::PersistedTelemetryWidget>>(
            Json(*built));
    EXPECT_TRUE(widget.has_value()) << kind;
    return *widget;
}

saved_docs::PersistedTelemetryWidgetRow row_of(
    std::vector<saved_docs::PersistedTelemetryWidget> widgets) {
    saved_docs::PersistedTelemetryWidgetRow row;
    row.height = 0.5F;
    for (auto& widget : widgets) {
        TelemetryWidget shaped{widget};
        // The widgets share the row's width equally: five get 0.2 each and two get 0.5. The width
        // is set through a TelemetryWidget so that this code need not know which kind of saved
        // record it is writing to.
        shaped.set_width(1.0F / static_cast<float>(widgets.size()));
        row.widgets.push_back(shaped.saved);
    }
    return row;
}

// A page of nothing but widgets, one of every kind, over the two real laps.
struct EveryWidgetKind : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        using telemetry::scripting::BaseChannel;
        // Five kinds go into the first row and two into the second. The track map and the events
        // widget are built without channels, which their kinds accept.
        PersistedTelemetryPage record;
        record.name = "Widgets";
        record.rows.push_back({row_of({
            catalogue_widget("value", {BaseChannel::Speed}),
            catalogue_widget("table", {BaseChannel::Speed}),
            catalogue_widget("histogram", {BaseChannel::Speed}),
            catalogue_widget("scatter", {telemetry::scripting::MandatoryChannel::LateralG,
                                         telemetry::scripting::MandatoryChannel::LongitudinalG}),
            catalogue_widget("track_map", {}),
        })});
        record.rows.push_back({row_of(
            {catalogue_widget("stint", {BaseChannel::Speed}), catalogue_widget("events", {})})});
        return record;
    }
};

TEST_F(EveryWidgetKind, APageHoldsOneWidgetOfEveryKindInTwoRows) {
    const TelemetryPage& shown = page->read(app);
    ASSERT_EQ(shown.rows.size(), 2U);
    std::vector<WidgetKind> kinds;
    for (const PageRow& row : shown.rows)
        for (const auto& widget : row.widgets->read(app).widgets)
            kinds.push_back(widget.read(app).kind());
    // Five widgets from the first row and two from the second.
    EXPECT_EQ(kinds.size(), 7U);
    const auto values = widget_views<widgets::ValueWidgetView>(shown, app);
    ASSERT_EQ(values.size(), 1U);
    // The value is worked out in the background, and its display says so through pending; reading
    // the entries sooner could find them incomplete.
    for (int i = 0; i < 200 && values[0].read(app).display(app).pending; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // One channel over two laps gives two entries.
    EXPECT_EQ(values[0].read(app).display(app).entries.size(), 2U);
    EXPECT_EQ(widget_views<widgets::TrackMapView>(shown, app).size(), 1U);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "every_widget_kind.png"));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The page's lap map with "follow car" on.
struct FollowingMap : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        // The flag is set on every track map in the row, so the time-gain map follows as well; the
        // tests look at the first map.
        for (auto& widget : row.widgets)
            if (auto* map = std::get_if<application::records::widgets::PersistedTrackMapWidget>(
                    &widget.value))
                map->following_car = true;
        return record;
    }
};

TEST_F(FollowingMap, TheMapKeepsTheReferenceLapsCarInTheMiddle) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const auto& map = maps.front();
    // The lap drawn second, the whole lap of the recording, becomes the reference.
    const std::uint64_t identity = map.read(app).frame().laps.at(1).lap.identity;
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const LapHandle second = laps.find(identity)->lap;
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    // Two cursor places are tried because a map that had merely been centred once would pass at
    // 500 and fail at 800.
    for (const double x : {500.0, 800.0}) {
        move_cursor(x);
        test_app.draw(handle);
        const widgets::TrackMapFrame& frame = map.read(app).frame();
        // An index into the frame's laps, not a lap id. It is therefore used on the frame of the
        // same paint.
        const auto followed = map.read(app).followed_lap(app);
        ASSERT_TRUE(followed.has_value()) << "the reference lap is followed";
        EXPECT_EQ(frame.laps[*followed].lap.identity, second.id());
        ASSERT_TRUE(frame.laps[*followed].car.has_value());
        const widgets::TrackMapPanel& panel = frame.panels.front();
        // The car is kept in the map's coordinates, and the panel's transform gives its pixel. On
        // both axes it may lie at most one pixel from the panel's centre.
        const kui::Point car = panel.transform.to_screen(*frame.laps[*followed].car);
        EXPECT_NEAR(car.x, panel.bounds.center().x, 1.0) << x;
        EXPECT_NEAR(car.y, panel.bounds.center().y, 1.0) << x;
    }
}

// A map restored with "follow car" on shows its laps whole, as they were fitted, until a change
// gives it a car to follow.
TEST_F(FollowingMap, ARestoredMapShowsItsLapsWholeUntilItHasACarToFollow) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const auto& map = maps.front();
    // Checked before a reference lap is set and before the cursor moves: being restored with the
    // flag on must not by itself move the view.
    EXPECT_TRUE(map.read(app).viewport().fit_to_track);
    const std::uint64_t identity = map.read(app).frame().laps.at(1).lap.identity;
    const LapHandle second = app.global<SelectedLapsEntity>().entity.read(app).find(identity)->lap;
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    // At 500 the reference lap has a car, so from here on the map has something to follow.
    move_cursor(500.0);
    EXPECT_TRUE(map.read(app).viewport().fit_centre) << "the reference lap's car is followed";
}

// A followed map panned by a right drag stays where it was put while it draws again and the
// pointer hovers over it; the next move of the cursor brings the car into the middle again, at
// the scale the person left.
TEST_F(FollowingMap, APanStaysUntilTheCursorMovesAgain) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const auto& map = maps.front();
    const std::uint64_t identity = map.read(app).frame().laps.at(1).lap.identity;
    const LapHandle second = app.global<SelectedLapsEntity>().entity.read(app).find(identity)->lap;
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    // The car's place on the screen, from the centre of the map's panel.
    const auto car_from_centre = [&] {
        const widgets::TrackMapFrame& frame = map.read(app).frame();
        const auto followed = map.read(app).followed_lap(app);
        EXPECT_TRUE(followed && frame.laps[*followed].car);
        // The far-off point makes the callers' checks against 0, 60 or 40 fail, and keeps the code
        // below from indexing with a lap or a car that is missing.
        if (!followed || !frame.laps[*followed].car)
            return kui::Point{1e6F, 1e6F};
        const widgets::TrackMapPanel& panel = frame.panels.front();
        const kui::Point car = panel.transform.to_screen(*frame.laps[*followed].car);
        return kui::Point{car.x - panel.bounds.center().x, car.y - panel.bounds.center().y};
    };
    move_cursor(500.0);
    // The car must be in the middle before the drag, since the offsets expected afterwards are
    // measured from there.
    ASSERT_NEAR(car_from_centre().x, 0.0F, 1.0F);
    ASSERT_NEAR(car_from_centre().y, 0.0F, 1.0F);

    const kui::Point start = map.read(app).frame().panels.front().bounds.center();
    // Dragging by 60 to the right and 40 down moves the drawn map with the pointer, so the car
    // should end up exactly that far from the centre.
    const kui::Point end{start.x + 60, start.y + 40};
    kui::Window& window = test_app.window(handle);
    window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::right, start, {}, 1});
    window.dispatch_mouse_move(kui::MouseMoveEvent{end, kui::MouseButton::right, {}});
    window.dispatch_mouse_up(kui::MouseUpEvent{kui::MouseButton::right, end, {}, 1});
    // Taken after the drag and compared once the car has come back: centring may shift the map but
    // must not change its scale.
    const float scale = map.read(app).viewport().a;
    // Three paints with the pointer resting 0, 5 and 10 pixels to the right of the drag's end.
    // Neither a paint nor a hover may pull the car back to the centre.
    for (int i = 0; i < 3; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
        test_app.simulate_mouse_move(handle, {end.x + 5.0F * static_cast<float>(i), end.y});
        const kui::Point moved = car_from_centre();
        EXPECT_NEAR(moved.x, 60.0F, 1.0F) << "frame " << i;
        EXPECT_NEAR(moved.y, 40.0F, 1.0F) << "frame " << i;
    }

    move_cursor(800.0);
    EXPECT_NEAR(car_from_centre().x, 0.0F, 1.0F) << "the cursor moved: the car comes back";
    EXPECT_NEAR(car_from_centre().y, 0.0F, 1.0F);
    EXPECT_FLOAT_EQ(map.read(app).viewport().a, scale);

    // Panned again, then the GPS sensor's offset moves every car: the followed one comes back.
    window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::right, start, {}, 1});
    window.dispatch_mouse_move(kui::MouseMoveEvent{end, kui::MouseButton::right, {}});
    window.dispatch_mouse_up(kui::MouseUpEvent{kui::MouseButton::right, end, {}, 1});
    test_app.run_until_parked();
    test_app.draw(handle);
    ASSERT_NEAR(car_from_centre().x, 60.0F, 1.0F);
    // A copy of the settings is changed and handed back whole, so the other values of the geometry
    // stay as they were.
    SatelliteViewSettings geometry =
        app.global<AppSettingsEntity>().entity.read(app).satellite_view;
    // One metre is enough to move the drawn car although the cursor stays at 800. The map has to
    // react to the car's place and not just to the cursor.
    geometry.gps_sensor_offset_x_m += 1.0;
    ASSERT_TRUE(set_vehicle_geometry(app, geometry));
    test_app.run_until_parked();
    test_app.draw(handle);
    EXPECT_NEAR(car_from_centre().x, 0.0F, 1.0F) << "the offset moved the car: it comes back";
    EXPECT_NEAR(car_from_centre().y, 0.0F, 1.0F);
}

// A followed map panned away brings the followed car into the middle when the selection changes
// what it follows, with the cursor where it was: a new selection, another highlighted lap,
// another reference lap.
TEST_F(FollowingMap, ASelectionChangeBringsTheFollowedCarIntoTheMiddle) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const auto& map = maps.front();
    const kui::Entity<SelectedLaps>& selection = app.global<SelectedLapsEntity>().entity;
    // The lap drawn second is the whole lap of the recording; the out lap before it has a car
    // only near its start.
    const auto& drawn = map.read(app).frame().laps;
    ASSERT_EQ(drawn.size(), 2U);
    // The handles are copied out of the selection, because the frame they were found through is
    // replaced by later paints.
    const LapHandle out_lap = selection.read(app).find(drawn.at(0).lap.identity)->lap;
    const LapHandle whole = selection.read(app).find(drawn.at(1).lap.identity)->lap;
    app.update(selection,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, whole, 0); });
    // A lap's car on the screen, from the centre of the map's panel.
    const auto car_from_centre = [&](kui::EntityId lap) -> std::optional<kui::Point> {
        const widgets::TrackMapFrame& frame = map.read(app).frame();
        // The car is looked up by lap id and not by index, as a change of selection may reorder
        // the drawn laps. A lap without a car at the cursor gives no point.
        for (const widgets::TrackMapLap& shown : frame.laps)
            if (shown.lap.identity == lap && shown.car) {
                const widgets::TrackMapPanel& panel = frame.panels.front();
                const kui::Point car = panel.transform.to_screen(*shown.car);
                return kui::Point{car.x - panel.bounds.center().x, car.y - panel.bounds.center().y};
            }
        return std::nullopt;
    };
    kui::Window& window = test_app.window(handle);
    struct Change {
        const char* name;
        // Where the cursor stands during the case. The out lap has a car only near its start, so
        // the case that follows it uses 50 instead of 500.
        double cursor;
        std::function<void(SelectedLaps&, SelectionContext&)> apply;
        kui::EntityId followed;
    };
    // The cases run one after another on the same selection, and their order matters: the first
    // two expect the whole lap still to be the reference, while the last one hands that role to
    // the out lap.
    const Change changes[] = {
        {"a new selection", 500.0,
         [&](SelectedLaps& s, SelectionContext& cx) {
             // The same entries are selected again, so the laps drawn do not change. What counts
             // is that the selection was replaced.
             replace_selection(s, cx, s.entries, whole, s.highlight, std::nullopt, 0);
         },
         whole.id()},
        {"another highlighted lap", 500.0,
         [&](SelectedLaps& s, SelectionContext& cx) {
             // Switches to whichever of the two laps is not highlighted, so the step is a real
             // change from either state. The followed lap stays the reference lap, not the
             // highlighted one.
             const bool whole_highlighted = highlighted_lap(s)->id() == whole.id();
             highlight_lap(s, cx, whole_highlighted ? out_lap.id() : whole.id());
         },
         whole.id()},
        {"another reference lap", 50.0,
         [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, out_lap, 0); },
         out_lap.id()},
    };
    for (const Change& change : changes) {
        move_cursor(change.cursor);
        // Panned away from the car that is to be followed.
        const kui::Point start = map.read(app).frame().panels.front().bounds.center();
        const kui::Point end{start.x + 60, start.y + 40};
        window.dispatch_mouse_down(kui::MouseDownEvent{kui::MouseButton::right, start, {}, 1});
        window.dispatch_mouse_move(kui::MouseMoveEvent{end, kui::MouseButton::right, {}});
        window.dispatch_mouse_up(kui::MouseUpEvent{kui::MouseButton::right, end, {}, 1});
        test_app.run_until_parked();
        test_app.draw(handle);
        const auto panned = car_from_centre(change.followed);
        ASSERT_TRUE(panned) << change.name << ": the lap has a car at the cursor";
        // The drag is about 72 pixels long (60 by 40). The car must be clearly off centre before
        // the change, or finding it in the middle afterwards would show nothing. In the last case
        // this is the out lap's car, which was not being followed until then.
        ASSERT_GT(std::hypot(panned->x, panned->y), 20.0F) << change.name;

        // The cursor is not moved after this, so the change of selection alone has to bring the
        // car back.
        app.update(selection, change.apply);
        test_app.run_until_parked();
        test_app.draw(handle);
        const auto followed = map.read(app).followed_lap(app);
        ASSERT_TRUE(followed) << change.name;
        EXPECT_EQ(map.read(app).frame().laps[*followed].lap.identity, change.followed)
            << change.name;
        const auto car = car_from_centre(change.followed);
        ASSERT_TRUE(car) << change.name;
        EXPECT_NEAR(car->x, 0.0F, 1.0F) << change.name;
        EXPECT_NEAR(car->y, 0.0F, 1.0F) << change.name;
    }
}

// A followed map fits the current track until the person pans or zooms it, whatever laps are
// selected: a lap recorded far away, on another track, leaves the fit on the track while it is
// selected, and once the near laps are selected alone the map still fits the track around the
// car, whether the far lap leaves the selection or a new selection takes its place.
TEST_F(FollowingMap, ASelectionChangeKeepsTheTracksFitAroundTheCar) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const auto& map = maps.front();
    const kui::Entity<SelectedLaps>& selection = app.global<SelectedLapsEntity>().entity;
    ASSERT_EQ(map.read(app).frame().laps.size(), 2U);
    // Copied, because the selection itself is changed in every round and these entries are needed
    // again to select the near laps anew.
    const std::vector<SelectedLapEntry> near = selection.read(app).entries;
    const LapHandle whole =
        selection.read(app).find(map.read(app).frame().laps.at(1).lap.identity)->lap;
    const traces::test::RealLaps far_run = traces::test::vbo_laps();
    ASSERT_FALSE(far_run.laps.empty());
    // Held so that it can be made the current track again after the far lap has replaced it.
    const telemetry::TrackHandle track = current_track_handle(app);
    ASSERT_TRUE(track) << "the near laps' track is loaded";
    const auto draw = [&] {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    };
    // The share of the panel the near laps span on their longer side, whether they lie inside
    // it, and where the followed car is drawn from the panel's centre.
    struct Span {
        float share;
        bool inside;
    };
    const auto near_span = [&] {
        const widgets::TrackMapFrame& frame = map.read(app).frame();
        const widgets::TrackMapPanel& panel = frame.panels.front();
        // The extremes start inverted: left and top at the largest float, right and bottom at its
        // negative. The first point drawn then sets all four.
        float left = std::numeric_limits<float>::max(), right = -left, top = left, bottom = -left;
        for (const widgets::TrackMapLap& lap : frame.laps)
            if (std::any_of(near.begin(), near.end(), [&](const SelectedLapEntry& e) {
                    return e.lap.id() == lap.lap.identity;
                }))
                for (const auto& point : lap.path->points)
                    if (point) {
                        const kui::Point at = panel.transform.to_screen(*point);
                        left = std::min(left, at.x);
                        right = std::max(right, at.x);
                        top = std::min(top, at.y);
                        bottom = std::max(bottom, at.y);
                    }
        const kui::Bounds b = panel.bounds;
        // The longer side decides: near laps 300 wide in a panel of 400 and 180 high in one of 200
        // give 0.75 and 0.9, so the share is 0.9. For lying inside, half a pixel is allowed on
        // every edge.
        return Span{
            .share = std::max((right - left) / b.size.width, (bottom - top) / b.size.height),
            .inside = left >= b.left() - 0.5F && right <= b.right() + 0.5F &&
                      top >= b.top() - 0.5F && bottom <= b.bottom() + 0.5F};
    };
    const auto car_from_centre = [&]() -> std::optional<kui::Point> {
        const widgets::TrackMapFrame& frame = map.read(app).frame();
        for (const widgets::TrackMapLap& shown : frame.laps)
            if (shown.lap.identity == whole.id() && shown.car) {
                const widgets::TrackMapPanel& panel = frame.panels.front();
                const kui::Point car = panel.transform.to_screen(*shown.car);
                return kui::Point{car.x - panel.bounds.center().x, car.y - panel.bounds.center().y};
            }
        return std::nullopt;
    };
    // Turns the flag off on every track map of the page and notifies each widget, so that its view
    // learns of the change.
    const auto stop_following = [&] {
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    if (std::holds_alternative<wr::PersistedTrackMapWidget>(
                            widget.read(app).saved.value))
                        app.update(
                            widget, [](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
                                std::get<wr::PersistedTrackMapWidget>(w.saved.value).following_car =
                                    false;
                                cx.notify();
                            });
    };
    // One way of getting back from three selected laps to the two near ones. The far outing's id
    // is passed in at the call because every round loads that lap afresh.
    struct Narrowing {
        const char* name;
        std::function<void(SelectedLaps&, SelectionContext&, kui::EntityId far_outing)> apply;
        bool following = true;
    };
    const Narrowing narrowings[] = {
        {"the far lap deselected",
         [](SelectedLaps& s, SelectionContext& cx, kui::EntityId far_outing) {
             deselect_outing_laps(s, cx, far_outing);
         }},
        {"the near laps selected anew",
         [&](SelectedLaps& s, SelectionContext& cx, kui::EntityId) {
             replace_selection(s, cx, near, whole, 0, std::nullopt, 0);
         }},
        // Last: following stays off. The map fits the track, not the car's last place.
        {"following turned off, then the near laps selected anew",
         [&](SelectedLaps& s, SelectionContext& cx, kui::EntityId) {
             replace_selection(s, cx, near, whole, 0, std::nullopt, 0);
         },
         false},
    };
    for (const Narrowing& narrowing : narrowings) {
        SCOPED_TRACE(narrowing.name);
        // Adds the far lap to the selection, which is why three laps are expected in the frame
        // below.
        const kui::Entity<LoadedOuting> far_outing =
            testing::select_recorded_laps(app, {far_run.laps.front()});
        // Selecting the far lap loaded its track: the near laps' track is the current one again.
        track_state::set_track(CurrentTrack{.track = track}, false, true, app);
        // Set in every round, so that the whole lap is the one followed however the round before
        // left the selection.
        app.update(selection,
                   [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, whole, 0); });
        move_cursor(500.0);
        draw();
        ASSERT_EQ(map.read(app).frame().laps.size(), 3U);
        // Had the fit been stretched to take in the far track, the near laps would shrink to a
        // small fraction of the panel; more than half of it shows that it was not.
        ASSERT_GT(near_span().share, 0.5F) << "the far lap leaves the fit on the track";
        ASSERT_TRUE(car_from_centre());
        // Following is turned off while the far lap is still selected, so the narrowing that comes
        // next has to fit the map without a car to centre on.
        if (!narrowing.following) {
            stop_following();
            draw();
        }

        app.update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
            narrowing.apply(s, cx, far_outing.id());
        });
        draw();
        ASSERT_EQ(map.read(app).frame().laps.size(), 2U);
        const Span span = near_span();
        EXPECT_GT(span.share, 0.5F) << "the near laps' track fills the panel on one side";
        // A little over 1 is allowed for rounding. A larger share would mean that the map had
        // zoomed in beyond the track.
        EXPECT_LT(span.share, 1.01F);
        if (!narrowing.following) {
            // Without a followed car the whole track must lie within the panel. While following
            // this is not asked for, since centring the car can push part of the track over the
            // edge.
            EXPECT_TRUE(span.inside) << "the map fits the track, not the car's last place";
            continue;
        }
        const auto car = car_from_centre();
        ASSERT_TRUE(car);
        EXPECT_NEAR(car->x, 0.0F, 1.0F);
        EXPECT_NEAR(car->y, 0.0F, 1.0F);
    }
}

// The lap the live car drives is followed while it is shown, before the reference lap; once it
// is no longer the live lap, the reference lap is followed again.
TEST_F(FollowingMap, TheLiveLapsCarIsFollowedBeforeTheReferenceLaps) {
    const auto maps = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(maps.empty());
    const auto& map = maps.front();
    const widgets::TrackMapFrame& drawn = map.read(app).frame();
    ASSERT_GE(drawn.laps.size(), 2U);
    // Both ids are copied as numbers, because the frame they come from changes with the paints
    // that follow.
    const std::uint64_t reference = drawn.laps.at(1).lap.identity;
    const std::uint64_t live = drawn.laps.at(0).lap.identity;
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const LapHandle second = laps.find(reference)->lap;
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& cx) { set_reference(s, cx, second, 0); });
    // Paints first and then asks, so the index is looked up in the frame that matches the current
    // roles and reference.
    const auto followed_identity = [&]() -> std::optional<std::uint64_t> {
        test_app.draw(handle);
        const auto followed = map.read(app).followed_lap(app);
        if (!followed)
            return std::nullopt;
        return map.read(app).frame().laps.at(*followed).lap.identity;
    };
    EXPECT_EQ(followed_identity(), reference);
    // The role is written straight into the app's global, with no live recording behind it.
    // Clearing it below must give the reference lap back without setting it again.
    app.global_mut<LiveLapRoles>().followed_lap = live;
    EXPECT_EQ(followed_identity(), live) << "the live car";
    app.global_mut<LiveLapRoles>().followed_lap.reset();
    EXPECT_EQ(followed_identity(), reference);
}

// Both auto flags are on, so the stored range of 0 to 1 is not what gets drawn: the tests expect
// bounds taken from the samples. The mode and weight here are the ones that the second test
// changes.
constexpr std::string_view speed_histogram_json = R"({
  "width": 0.3, "name": "Speed histogram",
  "channel": {"channel": {"Base": "Speed"}, "display_unit_override": null, "fill_opacity": 0.0,
              "smoothness": 0.0, "line_style": "Solid", "show_value": true},
  "mode": "multiple", "weight": "sample_count", "value_min": 0.0, "value_max": 1.0,
  "value_min_auto": true, "value_max_auto": true, "buckets": 40})";

// The page's widget row with a speed histogram added.
struct HistogramOnRealLaps : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        auto histogram = application::read_text_value<
            application::Record<application::records::widgets::PersistedHistogramWidget>>(
            speed_histogram_json);
        EXPECT_TRUE(histogram.has_value());
        // Added after the row's other widgets, so their order stays as it is on the preconfigured
        // page.
        row.widgets.push_back({*histogram});
        return record;
    }
    std::optional<kui::Entity<widgets::HistogramView>> histogram() {
        // Looked up anew at each call, and empty when the page has no histogram view, so the
        // waiting loop can call it from the first pass on.
        const auto views = widget_views<widgets::HistogramView>(page->read(app), app);
        return views.empty() ? std::nullopt : std::optional(views.front());
    }
    void draw_until_histogram_ready() {
        // Waits for the view and then for both laps' charts, for at most 200 passes. It reports
        // nothing itself when they run out; the size checks in the tests do.
        for (int i = 0; i < 200 && (!histogram() || histogram()->read(app).data().laps.size() < 2);
             ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
};

TEST_F(HistogramOnRealLaps, EveryShownLapCountsEachOfItsSpeedSamplesOnce) {
    draw_until_histogram_ready();
    const auto view = histogram();
    ASSERT_TRUE(view);
    const widgets::HistogramData& data = view->read(app).data();
    ASSERT_EQ(data.laps.size(), 2U) << "one chart per selected lap";
    // The samples are asked of the view's own trace, so the test counts the same data the
    // histogram was made from.
    auto& trace = const_cast<std::optional<traces::ChannelTrace>&>(view->read(app).trace());
    for (const widgets::LapHistogram& lap : data.laps) {
        ASSERT_EQ(lap.values->size(), 40U);
        const auto samples = trace->lap_statistic_samples(traces::TraceLap{.identity = lap.lap});
        ASSERT_TRUE(samples);
        // Samples without a value, or with one that is not finite, are left out of the count and
        // of the bounds, as the histogram has to leave them out of its buckets.
        std::size_t finite = 0;
        double low = INFINITY;
        double high = -INFINITY;
        for (const auto& s : *samples)
            if (s.value && std::isfinite(*s.value)) {
                ++finite;
                low = std::min(low, *s.value);
                high = std::max(high, *s.value);
            }
        double counted = 0;
        for (double v : *lap.values)
            counted += v;
        // The counts are whole numbers, so their sum in a double is exact and can be compared for
        // equality. The highest sample equals the upper bound and must still land in a bucket; if
        // it did not, the total would be short.
        EXPECT_EQ(counted, static_cast<double>(finite)) << "automatic bounds hold every sample";
        // In the "multiple" mode a lap has bounds of its own, from its lowest to its highest
        // sample.
        EXPECT_EQ(lap.bounds, (HistogramBounds{low, high}));
    }
    EXPECT_EQ(data.count_scale.kind, CountScaleKind::linear);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "speed_histogram.png"));
}

TEST_F(HistogramOnRealLaps, InterleavedLapsShareTheBoundsAndWeightsAreSeconds) {
    draw_until_histogram_ready();
    auto page_row = std::find_if(page->read(app).rows.begin(), page->read(app).rows.end(),
                                 [](const PageRow& r) { return r.widgets.has_value(); });
    ASSERT_NE(page_row, page->read(app).rows.end());
    // The loop visits every widget of the row but changes and notifies only the histogram; get_if
    // gives null for the other kinds.
    for (const auto& widget : page_row->widgets->read(app).widgets) {
        app.update(widget, [](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
            if (auto* h = std::get_if<application::records::widgets::PersistedHistogramWidget>(
                    &w.saved.value)) {
                h->mode = application::records::widgets::HistogramMode::interleaved;
                h->weight = application::records::widgets::HistogramWeight::time_occupancy;
                cx.notify();
            }
        });
    }
    test_app.run_until_parked();
    test_app.draw(handle);
    const widgets::HistogramData& data = histogram()->read(app).data();
    // Interleaved bars of two laps can be compared only when their buckets cover the same values,
    // so both laps must have the same bounds.
    ASSERT_TRUE(data.has_shared_bounds);
    ASSERT_EQ(data.laps.size(), 2U);
    EXPECT_EQ(data.laps[0].bounds, data.laps[1].bounds);
    for (const widgets::LapHistogram& lap : data.laps) {
        double seconds = 0;
        for (double v : *lap.values)
            seconds += v;
        // With this weight the buckets add up to the time the lap's samples cover. The range is
        // wide but tells the unit: a lap of 90 s gives 90, while in milliseconds it would give
        // 90000.
        EXPECT_GT(seconds, 1.0) << "a lap lasts seconds";
        EXPECT_LT(seconds, 1000.0);
    }
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), app, "speed_histogram_interleaved.png"));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The G-forces scatter with its axis values shown and a second Y axis drawing the speed.
struct ScatterWithTwoYAxes : WidgetRowOnRealLaps {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = basic_telemetry_page_record();
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.back().value);
        for (auto& widget : row.widgets) {
            auto* scatter =
                std::get_if<application::records::widgets::SavedScatterWidget>(&widget.value);
            if (!scatter)
                continue;
            // The scatter is brought into the form with a list of Y axes first, so that the speed
            // can be added after the axis it already has.
            auto upgraded = application::records::widgets::upgrade_saved_scatter(*scatter);
            upgraded.x_axis.axis_values = true;
            application::records::widgets::PersistedScatterAxis speed;
            speed.channel.channel = telemetry::scripting::BaseChannel::Speed;
            speed.axis.axis_values = true;
            upgraded.y_axes.push_back(speed);
            scatter->x_axis = upgraded.x_axis;
            scatter->y_axes = upgraded.y_axes;
            // The Y channel now stands in the list of axes, so the single field is cleared and the
            // record names it in one place.
            scatter->y_channel.reset();
        }
        return record;
    }
};

TEST_F(ScatterWithTwoYAxes, EachYAxisDrawsEveryLapInItsOwnShapeWithItsName) {
    const auto scatters = widget_views<widgets::ScatterView>(page->read(app), app);
    ASSERT_EQ(scatters.size(), 1U);
    // The frame holds one entry for each lap on each Y axis, so two laps and two axes make four.
    // The second axis's laps may arrive later than the first's, hence the wait.
    for (int i = 0; i < 200 && scatters.front().read(app).frame().laps.size() < 4; ++i) {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    const widgets::ScatterFrame& frame = scatters.front().read(app).frame();
    ASSERT_EQ(frame.y_axes.size(), 2U);
    ASSERT_EQ(frame.laps.size(), 4U) << "two laps on each of two axes";
    EXPECT_EQ(frame.y_axes[0].shape, ScatterMarkerShape::circle);
    // The marker's shape tells the axes apart, as the colour already stands for the lap.
    EXPECT_EQ(frame.y_axes[1].shape, ScatterMarkerShape::square);
    EXPECT_EQ(frame.y_axes[1].name, "Speed (km/h)");
    EXPECT_TRUE(frame.y_axes[1].values_on);
    // The G axis ends at 1.5, so an upper end above 50 cannot have been taken over from it.
    EXPECT_GT(frame.y_axes[1].range.second, 50.0) << "the speed axis has a range of its own";
    ASSERT_TRUE(frame.x_name);
    EXPECT_TRUE(frame.x_values_on);
    test_app.draw(handle);
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "scatter_two_y_axes.png"));
}

}  // namespace
}  // namespace kelvanor::desk
