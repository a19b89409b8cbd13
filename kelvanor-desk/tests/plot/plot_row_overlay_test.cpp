/*
 * Checks what is drawn over a plot row: the selected range's length, its span on screen, the
 * readout beside it, the drag handle and the values pane. The first tests call the geometry and
 * text functions directly with round numbers. The others build an OverlayWindow, which loads laps,
 * sets the cursor's view and selection, creates a plot from a saved description and draws until
 * its traces are loaded. They then search the painted scene for primitives by colour, icon path or
 * text, so they depend on what is painted and not on the element tree.
 */
#include "kelvanor-desk/plot/plot_row_overlay.hpp"

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "support/constant_channel_lap.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "traces/real_laps_fixture.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// A plot row of its own over recorded laps, `height` px high at the root size `rem`, with
// 20 m of its 100 m view selected.
struct OverlayWindow {
    // Must stay the first member: app below is a reference obtained from it, and members are
    // destroyed in reverse order, so the entities and the handle go before the application.
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    // Holds the loaded recordings. A test drops an entry to release that recording's laps.
    std::vector<kui::Entity<LoadedOuting>> outings;
    std::optional<kui::Entity<TelemetryPlot>> plot;
    kui::WindowHandle handle;

    // Over two laps of a real recording, plotting the throttle.
    OverlayWindow(float height, float rem) {
        const traces::test::RealLaps run = traces::test::amg_laps();
        open({{run.laps[0], run.laps[1]}},
             telemetry::scripting::Channel(telemetry::scripting::MandatoryChannel::Throttle), false,
             height, rem);
    }
    // Over the laps of each recording, plotting `channel` with its values shown.
    OverlayWindow(const std::vector<std::vector<telemetry::LapPtr>>& recordings,
                  telemetry::scripting::Channel channel) {
        open(recordings, std::move(channel), true, 200, 14);
    }

    void open(const std::vector<std::vector<telemetry::LapPtr>>& recordings,
              telemetry::scripting::Channel channel, bool show_value, float height, float rem) {
        // Has to come first, because the code below reads the global cursor entity.
        testing::install_plot_state(app);
        for (const auto& laps : recordings)
            outings.push_back(testing::select_recorded_laps(app, laps));
        // The view is 0 to 100 m and the selection 20 to 40 m, so every window built here has a
        // range to show.
        app.update(app.global<CursorEntity>().entity, [](CursorState& s, CursorContext& cx) {
            set_axis(s, cx, CursorAxis::distance);
            set_visible(s, cx, AxisRange{0, 100});
            set_comparison(s, cx, AxisRange{20, 40});
        });
        PersistedTelemetryPlot saved;
        saved.height = height;
        application::records::plot::PersistedTelemetryPlotAxis axis;
        axis.name = "Values";
        auto& trace = axis.channels.emplace_back();
        trace.channel = std::move(channel);
        trace.show_value = show_value;
        saved.axes.push_back(axis);
        plot = TelemetryPlot::create(app, saved);
        // The page gives a row its height in pixels.
        app.update(*plot,
                   [&](TelemetryPlot& p, kui::Context<TelemetryPlot>&) { p.set_height(height); });
        kui::WindowOptions options;
        options.size = {800, height};
        handle = *app.open_window(options, [&](kui::Window& w, kui::App&) {
            // Set before the root view is handed over, so the first layout already uses this root
            // size.
            w.set_rem_size(rem);
            return kui::to_any_view(*plot);
        });
        draw_until_settled();
    }
    // Draws at least three times, even if nothing is loading, and then goes on while a trace
    // loads. The limit of 200 rounds keeps a trace that never finishes from hanging the test.
    void draw_until_settled() {
        for (int i = 0; i < 200 && (i < 3 || loading()); ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    bool loading() {
        for (const PlotAxisTraces& axis : plot->read(app).axes())
            for (const traces::ChannelTrace& trace : axis.traces)
                if (trace.loading())
                    return true;
        return false;
    }
    // Every primitive of kind T, also those inside opacity groups (the controls while hidden).
    template <typename T>
    std::vector<const T*> all() {
        std::vector<const T*> found;
        // A std::function, because the visitor calls itself for each opacity group's content and a
        // lambda cannot name itself.
        std::function<void(const kui::Scene&)> visit = [&](const kui::Scene& scene) {
            for (const T* item : scene.all<T>())
                found.push_back(item);
            for (const kui::OpacityGroup* group : scene.all<kui::OpacityGroup>())
                visit(*group->content);
        };
        visit(test_app.window(handle).scene());
        // The pointers lead into the window's current scene, so use them before the next draw.
        return found;
    }
};

// The flag is true for a distance and false for a time. 120 m / 0.3048 is 393.70 ft; seconds read
// the same in both unit sets.
TEST(PlotRowOverlay, RangeLengthsReadInTheAxisUnit) {
    EXPECT_EQ(range_length_text(120.0, true, UnitSet::Metric), "120.00m");
    EXPECT_EQ(range_length_text(120.0, true, UnitSet::Imperial), "393.70 ft");
    EXPECT_EQ(range_length_text(2.0, false, UnitSet::Metric), "2.000s");
    EXPECT_EQ(range_length_text(2.0, false, UnitSet::Imperial), "2.000s");
    EXPECT_EQ(range_length_text(12.34, true, UnitSet::Metric), "12.34m");
}

TEST(PlotRowOverlay, TheRangeIsClippedToThePlottingAreaAndNeedsFourPixels) {
    // 200 px over 100 units are 2 px per unit, so 10 to 20 covers pixels 30 to 50, and 10 to 11 is
    // only 2 px wide, under the minimum of 4.
    const OverlayGeometry geometry{.plot_left = 10, .plot_width = 200, .x_min = 0, .x_max = 100};
    const auto inside = visible_range_span(geometry, 10, 20, 4);
    ASSERT_TRUE(inside);
    EXPECT_FLOAT_EQ(inside->a, 30);
    EXPECT_FLOAT_EQ(inside->b, 50);
    const auto beyond = visible_range_span(geometry, -50, 150, 4);
    ASSERT_TRUE(beyond);
    EXPECT_FLOAT_EQ(beyond->a, 10);
    EXPECT_FLOAT_EQ(beyond->b, 210);
    EXPECT_FALSE(visible_range_span(geometry, 10, 11, 4)) << "2 px wide";
    EXPECT_FALSE(visible_range_span(geometry, 150, 180, 4)) << "right of the view";
    // With equal ends there is no span to scale by, so project() gives NaN and no range is shown.
    const OverlayGeometry no_bounds{.plot_left = 10, .plot_width = 200, .x_min = 5, .x_max = 5};
    EXPECT_FALSE(visible_range_span(no_bounds, 0, 10, 4));
    EXPECT_TRUE(std::isnan(no_bounds.project(1)));
}

TEST(PlotRowOverlay, TheReadoutStandsBesideTheRangeEndOnTheRoomierSide) {
    const OverlayGeometry geometry{.plot_left = 10, .plot_width = 200, .x_min = 0, .x_max = 100};
    // The range ends 40 px before the plot's right edge at 210, so the room is on its left. The
    // readout is therefore placed from the right edge, at 40 px plus the gap of 4.
    const ReadoutAnchor right_half = readout_anchor(geometry, 80, 4);  // ends at x = 170
    ASSERT_TRUE(right_half.right);
    EXPECT_FALSE(right_half.left);
    EXPECT_FLOAT_EQ(*right_half.right, 210 - 170 + 4);
    // The mirrored case: the end is 40 px from the left edge, so the readout is placed from there,
    // to the right of the range.
    const ReadoutAnchor left_half = readout_anchor(geometry, 20, 4);  // ends at x = 50
    ASSERT_TRUE(left_half.left);
    EXPECT_FLOAT_EQ(*left_half.left, 50 - 10 + 4);
    EXPECT_FLOAT_EQ(*readout_anchor(geometry, 500, 4).right, 4) << "clipped to the right edge";
}

// The drag handle's glyph and the cards' border are design lengths: they grow with the root size.
TEST(PlotRowOverlay, TheHandleGlyphAndTheCardBorderScaleWithTheRootSize) {
    for (const float rem : {14.0F, 28.0F}) {
        SCOPED_TRACE(rem);
        OverlayWindow w(200, rem);
        bool handle_found = false;
        for (const kui::SvgPrimitive* icon : w.all<kui::SvgPrimitive>())
            if (icon->path.view() == "icons/figma-ellipsis.svg") {
                handle_found = true;
                EXPECT_FLOAT_EQ(icon->bounds.size.width,
                                design::design_geometry("icon_glyph") * rem);
            }
        // Without this the test would pass when no icon matched, since the size is checked only
        // inside the loop.
        EXPECT_TRUE(handle_found);

        const kui::Hsla accent = design::design_color("accent");
        // Collects the top border of each quad outlined in the accent colour. The width must be 1
        // px at a root of 14 and 2 px at 28.
        std::vector<float> borders;
        for (const kui::QuadPrimitive* quad : w.all<kui::QuadPrimitive>())
            if (quad->border_color == accent && quad->border_widths.top > 0)
                borders.push_back(quad->border_widths.top);
        ASSERT_FALSE(borders.empty()) << "the range length card";
        for (const float border : borders)
            EXPECT_FLOAT_EQ(border, rem / 14.0F);
    }
}

// A row 56 px high keeps 8 px above and below its plotting area; the values pane beside it
// stands within the same padding.
TEST(PlotRowOverlay, TheValuesPaneIsPaddedLikeThePlottingArea) {
    OverlayWindow w(56, 14);
    const kui::Bounds box = *w.plot->read(w.app).measured_bounds();
    const kui::Hsla panel = design::visualization_tokens().panel;
    std::optional<kui::Bounds> pane;
    // Finds the pane by its panel colour and its place: it touches the row's right edge but starts
    // to the right of the row's left edge, which rules out a background as wide as the row.
    for (const kui::QuadPrimitive* quad : w.all<kui::QuadPrimitive>())
        if (quad->background == panel && quad->bounds.left() > box.left() &&
            quad->bounds.right() == box.right())
            pane = quad->bounds;
    ASSERT_TRUE(pane);
    EXPECT_FLOAT_EQ(pane->top(), box.top() + 8);
    EXPECT_FLOAT_EQ(pane->bottom(), box.bottom() - 8);
}

// The readout gives each lap's change in the unit of that lap's own recording, and "-" for a lap
// whose data has been released while its series is still held.
TEST(PlotRowOverlay, TheRangeReadoutGivesEachLapsChangeInItsOwnRecordingsUnit) {
    const telemetry::ChannelName boost("test", "boost");
    // Two recordings with one lap each share the channel name but store it in different units, so
    // one unit used for the whole trace would show up in the texts.
    OverlayWindow w(
        {{testing::constant_channel_lap("boost", telemetry::CanonicalUnit::Pressure, 1.5)},
         {testing::constant_channel_lap("boost", telemetry::CanonicalUnit::Percentage, 0.5)}},
        telemetry::scripting::Channel(boost));
    // Picks the change texts out of everything painted: those with a leading plus sign, and the
    // lone dash. It copies them into strings, so they outlast the redraw below.
    const auto readout = [&w] {
        std::vector<std::string> texts;
        for (const kui::TextPrimitive* line : w.all<kui::TextPrimitive>())
            if (std::string text(line->line.text()); text.starts_with("+") || text == "-")
                texts.push_back(std::move(text));
        return texts;
    };
    const std::vector<std::string> both = readout();
    // Stops the test before the list is indexed if a lap has no text.
    ASSERT_EQ(both.size(), 2U) << ::testing::PrintToString(both);
    EXPECT_TRUE(both[0].ends_with(" bar")) << both[0];
    // The percent sign follows the number directly, while "bar" is set off by a space.
    EXPECT_TRUE(both[1].ends_with("%") && !both[1].ends_with(" %")) << both[1];

    // The second recording is let go: the selection still lists its lap, the trace still holds
    // its series.
    w.outings.pop_back();
    // Lets the work that follows the release run before the redraw, so the readout is built
    // without the second recording.
    w.test_app.run_until_parked();
    w.test_app.draw(w.handle);
    const std::vector<std::string> released = readout();
    ASSERT_EQ(released.size(), 2U) << ::testing::PrintToString(released);
    // The first lap keeps its text, and there are still two entries: the released lap shows a dash
    // and does not drop out of the list.
    EXPECT_EQ(released[0], both[0]);
    EXPECT_EQ(released[1], "-");
}

}  // namespace
}  // namespace kelvanor::desk
