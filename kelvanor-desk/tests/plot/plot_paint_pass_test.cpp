/*
 * Runs the plot's paint pass against a fake plot and checks what it calls, in which order and with
 * which areas. The view wraps the fake in a plot element; drawing the window makes the pass call
 * the fake's painters, which log each call and fill plain coloured quads. Tests then compare the
 * log, the scene's primitives and the captured pixels. Cursor state has to be set on the fake
 * before the window is opened, because opening also draws. The last test checks the inner area's
 * arithmetic without a window.
 */
#include "kelvanor-desk/plot/plot_paint_pass.hpp"

#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"

#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// Colours of the fake painters, so each primitive of the display list can be named.
const kui::Hsla grid_color = kui::rgb(0x303030);
const kui::Hsla reference_color = kui::rgb(0x8040C0);
const kui::Hsla trace_colors[] = {kui::rgb(0xE04040), kui::rgb(0x40C040)};
const kui::Hsla label_color = kui::rgb(0xC0C0C0);
const kui::Hsla tag_color = kui::rgb(0xF0A000);
const kui::Hsla sector_color = kui::rgb(0x2060FF);
const kui::Hsla cursor_color = kui::rgb(0xFFFFFF);

// A plot of x positions 0..100 with two axes. Each painter paints quads and logs its call.
class FakePlot final : public PlotPaintTarget {
  public:
    PlotCursorSnapshot cursor;
    std::vector<std::string> calls;
    // Filled together by paint_range, so the same index in both vectors belongs to the same call.
    std::vector<kui::Hsla> range_colors;
    std::vector<kui::Bounds> range_bounds;
    // Empty until the pass hands over the inner area. paint_sectors reads it without a check, so
    // the pass has to call set_inner_bounds first.
    std::optional<kui::Bounds> stored_inner;
    int pointer_events = 0;
    kui::Pixels listener_rem = 0;

    void set_inner_bounds(kui::Bounds inner) override { stored_inner = inner; }
    // A fixed value that shows up in both trace log entries, which proves that the pass forwards
    // it to each axis.
    std::uint16_t hovered_axis() const override { return 1; }
    std::size_t axis_count() const override { return 2; }

    void paint_axis_traces(std::size_t axis, kui::Bounds inner, std::uint16_t hovered,
                           kui::Window& window, kui::App&) override {
        calls.push_back("traces " + std::to_string(axis) + " hovered " + std::to_string(hovered));
        // Each axis gets half of the inner height. With an inner area of 20..100 a row is 40 px,
        // so axis 0 has its grid line at 40, its reference line at 30 and its trace at 44..47;
        // axis 1 has the same 40 px lower. The fill order, not the height, is what the display
        // list shows.
        const float row = inner.size.height / 2;
        const float top = inner.top() + row * static_cast<float>(axis);
        window.fill({{inner.left(), top + row / 2}, {inner.size.width, 1}}, grid_color);
        window.fill({{inner.left(), top + row / 4}, {inner.size.width, 1}}, reference_color);
        window.fill({{inner.left(), top + row * 0.6f}, {inner.size.width, 3}}, trace_colors[axis]);
    }
    void paint_axis_chart(kui::Bounds plotting, kui::Bounds labels,
                          const std::vector<PlotTagEntry>& extra, kui::Window& window,
                          kui::App&) override {
        // Logs whether the two areas are equal, so the test can tell that the pass gives the lines
        // and the labels the same rectangle.
        calls.push_back("chart extra " + std::to_string(extra.size()) +
                        (plotting == labels ? " same area" : " other area"));
        window.fill({{plotting.left() + 2, plotting.top() + 2}, {20, 6}}, label_color);
        window.fill({{plotting.right() - 22, plotting.top() + 2}, {20, 6}}, tag_color);
    }
    PlotCursorSnapshot cursor_snapshot(kui::App&) override { return cursor; }
    void paint_sectors(std::array<double, 2> range, kui::Pixels left, kui::Pixels right,
                       float opacity, kui::Window& window, kui::App&) override {
        calls.push_back("sectors");
        // The arguments are checked here, while the pass is running, since the log keeps only the
        // name of the call.
        EXPECT_EQ(range, cursor.x_range);
        EXPECT_EQ(opacity, design::visualization_tokens().sector_opacity);
        window.fill(
            {{left + (right - left) / 3, stored_inner->top()}, {1, stored_inner->size.height}},
            sector_color);
    }
    void paint_range(const CursorRange& range, kui::Bounds bounds, const PlotRangeLook& look,
                     kui::Window& window, kui::App&) override {
        calls.push_back("range");
        range_colors.push_back(look.color);
        range_bounds.push_back(bounds);
        const auto& tokens = design::visualization_tokens();
        // The opacities are checked but not applied: the quad below is filled with the plain
        // colour, so that it can be found again by exact colour in the scene and in the pixels.
        EXPECT_EQ(look.fill_opacity, tokens.range_fill_opacity);
        EXPECT_EQ(look.hover_opacity, tokens.range_hover_opacity);
        EXPECT_EQ(look.outline_opacity, tokens.range_outline_opacity);
        window.fill({{x_of(range.start, bounds), bounds.top()},
                     {x_of(range.end, bounds) - x_of(range.start, bounds), bounds.size.height}},
                    look.color);
    }
    void paint_cursor_line(double position, kui::Bounds bounds, kui::Window& window,
                           kui::App&) override {
        calls.push_back("cursor line");
        window.fill({{x_of(position, bounds), bounds.top()}, {2, bounds.size.height}},
                    cursor_color);
    }
    PlotPointerListeners pointer_listeners(kui::Pixels rem_size) override {
        listener_rem = rem_size;
        // Counts the bubble phase only, so an event that is dispatched in both phases adds one per
        // listener instead of two. The six listeners are copies of this lambda and share one
        // counter through the captured pointer, so the plot has to outlive them.
        auto count = [this](const auto&, kui::DispatchPhase phase, kui::Window&, kui::App&) {
            if (phase == kui::DispatchPhase::bubble)
                ++pointer_events;
        };
        return {count, count, count, count, count, count};
    }

  private:
    // Assumes the visible range 0..100 that show_cursor sets. In an area 200 px wide starting at
    // 10, position 50 lands on x 110.
    static float x_of(double position, kui::Bounds bounds) {
        return bounds.left() + static_cast<float>(position / 100.0) * bounds.size.width;
    }
};

struct PlotView {
    std::shared_ptr<FakePlot> plot;
    float vertical_padding = 0;
    kui::Size size{200, 100};
    kui::AnyElement render(kui::Window&, kui::Context<PlotView>&) {
        return kui::into_any(kui::div()
                                 .p(kui::px(10))
                                 .child(plot_element(plot, vertical_padding)
                                            .w(kui::px(size.width))
                                            .h(kui::px(size.height))));
    }
};

struct PlotPaintPass : ::testing::Test {
    kui::TestApp test_app;
    // Has to stay below test_app, which it is initialised from, because members are initialised in
    // the order of their declaration.
    kui::App& app = test_app.app();
    std::shared_ptr<FakePlot> plot = std::make_shared<FakePlot>();
    kui::WindowHandle handle;

    void SetUp() override { orsolt::ui::init(app); }
    void open(float vertical_padding, kui::Size size = {200, 100}) {
        handle = test_app.open_window<PlotView>({240, 140}, [&](kui::Window&, auto&) {
            return PlotView{plot, vertical_padding, size};
        });
        test_app.draw(handle);
    }
    kui::Window& window() { return test_app.window(handle); }
    // Only sets ranges and never clears one, so a plot reused with other flags would keep its
    // earlier ranges.
    void show_cursor(bool first, bool second, bool third) {
        plot->cursor.shown = true;
        plot->cursor.x_range = {0, 100};
        if (first)
            plot->cursor.first_range = CursorRange{10, 20};
        if (second)
            plot->cursor.second_range = CursorRange{40, 60};
        if (third)
            plot->cursor.third_range = CursorRange{70, 80};
        plot->cursor.position = 50;
    }
};

// Names each primitive of the scene: clips by their bounds, quads by their colour.
std::vector<std::string> display_list(const kui::Scene& scene) {
    const auto& tokens = design::visualization_tokens();
    const std::vector<std::pair<kui::Hsla, std::string>> names = {
        {grid_color, "grid"},
        {reference_color, "reference line"},
        {trace_colors[0], "trace 0"},
        {trace_colors[1], "trace 1"},
        {label_color, "labels"},
        {tag_color, "tags"},
        {sector_color, "sector line"},
        {tokens.muted, "range muted"},
        {tokens.accent, "range accent"},
        {cursor_color, "cursor line"},
    };
    std::vector<std::string> out;
    // Keeps clips, pops and quads in paint order and skips other kinds of primitive, such as text
    // and paths. Clip bounds are cut to whole pixels.
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* clip = std::get_if<kui::PushClip>(&item)) {
            const kui::Bounds& b = clip->bounds;
            out.push_back("clip " + std::to_string(int(b.top())) + ".." +
                          std::to_string(int(b.bottom())));
        } else if (std::holds_alternative<kui::PopClip>(item)) {
            out.push_back("pop");
        } else if (const auto* quad = std::get_if<kui::QuadPrimitive>(&item)) {
            std::string name = "other quad";
            // Does not stop at the first match, so if two entries had the same colour, the later
            // name would win.
            for (const auto& [color, label] : names)
                if (quad->background == color)
                    name = label;
            out.push_back(name);
        }
    }
    return out;
}

// Returns the result instead of reporting it, so that a test can also assert that a colour is
// absent. The tolerance of 0.02 is about 5 steps of an 8-bit channel.
bool pixel_near(const kui::FrameImage& frame, int x, int y, kui::Hsla color) {
    kui::Rgba got = frame.pixel(x, y);
    kui::Rgba want = kui::to_rgba(color);
    return std::abs(got.r - want.r) < 0.02 && std::abs(got.g - want.g) < 0.02 &&
           std::abs(got.b - want.b) < 0.02;
}

void expect_pixel(const kui::FrameImage& frame, int x, int y, kui::Hsla color) {
    kui::Rgba got = frame.pixel(x, y);
    kui::Rgba want = kui::to_rgba(color);
    EXPECT_NEAR(got.r, want.r, 0.02) << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 0.02) << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 0.02) << x << "," << y;
}

TEST_F(PlotPaintPass, PaintsTracesChartsAndCursorInTheirFixedOrder) {
    show_cursor(true, true, true);
    open(10);
    // Plot at 10..210 x 10..110; the inner area is 20..100.
    const std::vector<std::string> expected = {
        "clip 10..110",   "clip 20..100", "grid",        "reference line", "trace 0", "grid",
        "reference line", "trace 1",      "labels",      "tags",           "pop",     "sector line",
        "range muted",    "range accent", "range muted", "cursor line",    "pop"};
    const std::vector<std::string> scene = display_list(window().scene());
    // Looks for the expected names as one unbroken run, so the scene may hold other primitives
    // before and after it, but no clip or quad in between.
    auto first = std::search(scene.begin(), scene.end(), expected.begin(), expected.end());
    EXPECT_NE(first, scene.end()) << ::testing::PrintToString(scene);
    EXPECT_EQ(plot->calls, (std::vector<std::string>{"traces 0 hovered 1", "traces 1 hovered 1",
                                                     "chart extra 0 same area", "sectors", "range",
                                                     "range", "range", "cursor line"}));
    ASSERT_TRUE(plot->stored_inner.has_value());
    EXPECT_EQ(*plot->stored_inner, (kui::Bounds{{10, 20}, {200, 80}}));

    ASSERT_TRUE(testing::save_screenshot(window(), app, "plot_paint_pass.png"));
    kui::FrameImage frame = window().capture_frame(app);
    const auto& tokens = design::visualization_tokens();
    // The cursor line is 2 px wide from x 110, so 111 is its second column. Height 15 lies in the
    // top padding, above the inner area.
    expect_pixel(frame, 10 + 200 * 50 / 100 + 1, 15, cursor_color);  // over the whole plot height
    expect_pixel(frame, 10 + 200 * 45 / 100, 25, tokens.accent);     // second range
    expect_pixel(frame, 10 + 200 * 15 / 100, 25, tokens.muted);      // first range
    expect_pixel(frame, 10 + 200 * 75 / 100, 95, tokens.muted);      // third range
    // The bands stop at the drawing area: the padding above and below stays clear.
    EXPECT_EQ(plot->range_bounds, std::vector<kui::Bounds>(3, *plot->stored_inner));
    // The same columns as the band checks above, but at heights 15 and 105, which lie in the
    // padding.
    EXPECT_FALSE(pixel_near(frame, 10 + 200 * 45 / 100, 15, tokens.accent));
    EXPECT_FALSE(pixel_near(frame, 10 + 200 * 75 / 100, 105, tokens.muted));
    // Position 30 is x 70, between the first and second ranges, so no band covers the trace there.
    // The height works out as 45, the middle of the trace's 44..47.
    expect_pixel(frame, 10 + 200 * 30 / 100, 20 + 40 * 0.6f + 1, trace_colors[0]);
}

TEST_F(PlotPaintPass, OnlyTheSetRangesAreDrawnAndOnlyTheSecondInAccent) {
    const auto& tokens = design::visualization_tokens();
    struct Case {
        bool first, second, third;
        std::vector<kui::Hsla> colors;
    };
    const Case cases[] = {
        {false, false, false, {}},
        {true, false, false, {tokens.muted}},
        {false, true, false, {tokens.accent}},
        {false, false, true, {tokens.muted}},
        {true, false, true, {tokens.muted, tokens.muted}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh plot, since both the ranges and the logged colours would
        // otherwise carry over from the case before.
        plot = std::make_shared<FakePlot>();
        show_cursor(c.first, c.second, c.third);
        open(0);
        EXPECT_EQ(plot->range_colors, c.colors) << c.first << c.second << c.third;
        // The cursor line comes last, on top of the bands, and is painted even when no range is
        // set.
        EXPECT_EQ(plot->calls.back(), "cursor line");
    }
}

TEST_F(PlotPaintPass, HiddenCursorPaintsNoOverlayButListenersStillRegister) {
    plot->cursor.shown = false;
    // A range is set on purpose: with the cursor hidden, the pass must skip it along with the
    // sectors and the cursor line.
    plot->cursor.first_range = CursorRange{10, 20};
    open(4);
    EXPECT_EQ(plot->calls, (std::vector<std::string>{"traces 0 hovered 1", "traces 1 hovered 1",
                                                     "chart extra 0 same area"}));
    EXPECT_EQ(plot->listener_rem, window().rem_size());
    kui::MouseDownEvent down;
    // Inside the plot, which covers 10..210 by 10..110. The press and the release add one count
    // each and the move adds two.
    down.position = {50, 50};
    window().dispatch_mouse_down(down);
    kui::MouseUpEvent up;
    up.position = {50, 50};
    window().dispatch_mouse_up(up);
    kui::MouseMoveEvent move;
    move.position = {60, 50};
    window().dispatch_mouse_move(move);
    // The mouse-move reaches both move listeners.
    EXPECT_EQ(plot->pointer_events, 4);
}

TEST(PlotInnerBounds, TopAndBottomMoveInByThePaddingCappedAtHalfTheHeight) {
    struct Case {
        float padding;
        kui::Size size;
        kui::Bounds inner;
    };
    // A padding of 10 moves the top from 7 to 17 and takes 20 off the height, leaving 80. For a
    // height of 20, a padding of 12 is cut to 10, which leaves a height of 0 at the same top. A
    // negative padding acts like 0 and does not enlarge the area.
    const Case cases[] = {
        {10, {200, 100}, {{5, 17}, {200, 80}}},
        {12, {200, 20}, {{5, 17}, {200, 0}}},  // capped at half the height, never negative
        {-6, {200, 100}, {{5, 7}, {200, 100}}},
        {0, {200, 100}, {{5, 7}, {200, 100}}},
    };
    for (const Case& c : cases) {
        kui::Bounds inner = plot_inner_bounds({{5, 7}, c.size}, c.padding);
        // The left edge and the width stay as they were, since the padding is vertical only.
        EXPECT_EQ(inner.origin.x, c.inner.origin.x);
        EXPECT_EQ(inner.size.width, c.inner.size.width);
        EXPECT_EQ(inner.size.height, c.inner.size.height) << c.padding;
        EXPECT_EQ(inner.origin.y, c.inner.origin.y) << c.padding;
    }
}

}  // namespace
}  // namespace kelvanor::desk
