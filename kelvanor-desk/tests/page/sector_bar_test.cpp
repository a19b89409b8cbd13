// The sector strip above a page's plots: where its segments sit on the visible range, the steps
// of its zoom controls, and, on a real page over two recorded laps, its segment with the lap's
// difference to the reference, and the zoom it drives.
#include "kelvanor-desk/page/sector_bar.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/components/blank_view_notice.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

TEST(SectorBar, ASegmentSitsOnTheVisibleRangeWithItsOuterCornersRounded) {
    const struct {
        const char* name;
        AxisRange sector;
        AxisRange visible;
        std::optional<SectorSegmentPlace> place;
    } cases[] = {
        {"inside", {25, 50}, {0, 100}, SectorSegmentPlace{0.25F, 0.5F, false, false}},
        {"starting before the range",
         {-10, 50},
         {0, 100},
         SectorSegmentPlace{0, 0.5F, true, false}},
        {"ending after it", {50, 150}, {0, 100}, SectorSegmentPlace{0.5F, 1, false, true}},
        {"over all of it", {-1, 101}, {0, 100}, SectorSegmentPlace{0, 1, true, true}},
        {"before it", {-20, 0}, {0, 100}, std::nullopt},
        {"after it", {100, 120}, {0, 100}, std::nullopt},
        {"an empty visible range", {0, 10}, {5, 5}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto place = sector_segment_place(c.sector, c.visible);
        ASSERT_EQ(place.has_value(), c.place.has_value()) << c.name;
        if (!place)
            continue;
        EXPECT_FLOAT_EQ(place->left, c.place->left) << c.name;
        EXPECT_FLOAT_EQ(place->right, c.place->right) << c.name;
        EXPECT_EQ(place->round_left, c.place->round_left) << c.name;
        EXPECT_EQ(place->round_right, c.place->round_right) << c.name;
    }
}

TEST(SectorBar, TheZoomHalvesAndDoublesAboutTheCentreInsideTheLap) {
    const ZoomRanges full{.visible = {0, 100}, .full = {0, 100}, .zoomed = false};
    EXPECT_EQ(zoom_step(full, 0.5), (AxisRange{25, 75}));
    EXPECT_EQ(zoom_step(full, 2.0), std::nullopt) << "the whole lap is shown already";
    EXPECT_EQ(zoom_state_text(full), "Full lap shown");
    EXPECT_FLOAT_EQ(zoom_depth(full), 0.0F);

    const ZoomRanges near_end{.visible = {80, 100}, .full = {0, 100}, .zoomed = true};
    EXPECT_EQ(zoom_step(near_end, 2.0), (AxisRange{60, 100})) << "kept inside the lap";
    const ZoomRanges wide{.visible = {30, 90}, .full = {0, 100}, .zoomed = true};
    EXPECT_EQ(zoom_step(wide, 2.0), (AxisRange{0, 100})) << "more than the lap is the lap";
    EXPECT_EQ(zoom_state_text(wide), "Reset zoom to full lap");

    const ZoomRanges deep{.visible = {50, 50 + 100.0 / 32}, .full = {0, 100}, .zoomed = true};
    EXPECT_FLOAT_EQ(zoom_depth(deep), 100.0F) << "full at 32 times";
    const ZoomRanges deeper{.visible = {50, 50 + 100.0 / 64}, .full = {0, 100}, .zoomed = true};
    EXPECT_FLOAT_EQ(zoom_depth(deeper), 100.0F);
    const ZoomRanges twice{.visible = {25, 75}, .full = {0, 100}, .zoomed = true};
    EXPECT_FLOAT_EQ(zoom_depth(twice), 20.0F);
    EXPECT_EQ(zoom_step(twice, 2.0), (AxisRange{0, 100}));
    // Two steps in and two out on a real lap leave the width two ulps short of the lap's.
    const ZoomRanges rounded{.visible = {628.11917806088093, 1884.3575341826427},
                             .full = {0, 2512.4767122435237},
                             .zoomed = true};
    EXPECT_EQ(zoom_step(rounded, 2.0), rounded.full) << "a hair short of the lap covers it";
    const ZoomRanges all_zoomed{.visible = {0, 100}, .full = {0, 100}, .zoomed = true};
    EXPECT_EQ(zoom_step(all_zoomed, 2.0), std::nullopt) << "a zoom on the whole lap: only reset";

    EXPECT_EQ(zoom_step(std::nullopt, 0.5), std::nullopt);
    EXPECT_EQ(zoom_state_text(std::nullopt), "Zoom: no lap selected");
    const ZoomRanges empty{.visible = {0, 100}, .full = {0, 0}, .zoomed = false};
    EXPECT_EQ(zoom_state_text(empty), "Zoom: no lap selected");
    EXPECT_FLOAT_EQ(zoom_depth(empty), 0.0F);
}

// Two flying laps of 60 s and 61 s around the synthetic circuit of three sectors.
std::vector<telemetry::LapPtr> circuit_laps() {
    using telemetry::testing::CircuitSpec;
    telemetry::testing::OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(60.0 * 30.0 / 360.0, 60.0);  // to the line
    builder.drive(60.0, 60.0);
    builder.drive(61.0, 61.0);
    builder.drive(5, 61.0);
    const auto file = builder.build();
    std::vector<telemetry::LapPtr> laps;
    for (telemetry::Lap& lap :
         telemetry::LapDetector::from_track(file, telemetry::testing::make_circuit_track({}))
             .detect_all_laps())
        if (lap.starts_at_finish && lap.ends_at_finish)
            laps.push_back(std::make_shared<const telemetry::Lap>(std::move(lap)));
    return laps;
}

struct StripWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::optional<kui::Entity<TelemetryPage>> page;
    kui::WindowHandle handle;

    explicit StripWindow(float left_px = 0) {
        testing::install_plot_state(app);
        outing = testing::select_recorded_laps(app, circuit_laps());
        const auto laps = ordered_laps(app.global<SelectedLapsEntity>().entity.read(app));
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& selection, SelectionContext& cx) {
                       set_reference(selection, cx, laps[0], 0);
                       highlight_lap(selection, cx, laps[1].id());
                   });
        page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900}, left_px);
        testing::draw_until_traces_settle(test_app, handle, *page);
    }
    kui::Window& window() { return test_app.window(handle); }
    std::vector<const kui::TextPrimitive*> texts() {
        test_app.run_until_parked();
        test_app.draw(handle);
        return window().scene().all<kui::TextPrimitive>();
    }
    std::optional<kui::Point> text(std::string_view wanted) {
        for (const kui::TextPrimitive* line : texts())
            if (line->line.text() == wanted)
                return kui::Point{line->origin.x + 2, line->origin.y + line->line_height / 2};
        return std::nullopt;
    }
    bool shows_text_starting(char sign) {
        for (const kui::TextPrimitive* line : texts()) {
            const std::string drawn = line->line.text();
            if (drawn.size() > 1 && drawn[0] == sign && drawn.back() == '%')
                return true;
        }
        return false;
    }
    void click(kui::Point at) {
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        test_app.run_until_parked();
    }
    // The drawn button with the label.
    std::optional<kui::Bounds> button_bounds(std::string_view label) {
        texts();
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                return node.bounds;
        return std::nullopt;
    }
    std::optional<kui::Point> button(std::string_view label) {
        const auto bounds = button_bounds(label);
        return bounds ? std::optional(bounds->center()) : std::nullopt;
    }
    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
};

TEST(SectorBar, ASegmentShowsTheLapsDifferenceAndClickingItZoomsTheLapToIt) {
    StripWindow w;
    const auto label = w.text("S1");
    ASSERT_TRUE(label) << "the track's one sector is shown";
    EXPECT_TRUE(w.text("S3")) << "one segment per sector";
    EXPECT_TRUE(w.shows_text_starting('+')) << "the slower lap's difference in percent";
    EXPECT_TRUE(w.button("Full lap shown"));
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "sector_bar.png"));

    w.test_app.simulate_mouse_move(w.handle, *label);
    w.test_app.run_until_parked();
    EXPECT_TRUE(w.cursor().highlighted) << "hovering marks the sector on every plot";

    ASSERT_TRUE(w.button("Zoom in"));
    EXPECT_FALSE(w.cursor().visible);
    w.click(*label);
    ASSERT_TRUE(w.cursor().visible) << "the plots show the sector";
    const AxisRange sector = *w.cursor().visible;
    const auto reset = w.button("Reset zoom to full lap");
    ASSERT_TRUE(reset);
    w.click(*reset);
    EXPECT_FALSE(w.cursor().visible) << "the reset shows the whole lap again";
    EXPECT_GT(sector.second, sector.first);
}

// Zooming out as far as the whole lap ends the zoom with that one click: the reset has nothing
// left to undo. A step that stays inside the lap keeps a zoom.
TEST(SectorBar, ZoomOutToTheWholeLapEndsTheZoomInOneClick) {
    StripWindow w;
    w.click(*w.button("Zoom in"));
    w.click(*w.button("Zoom in"));
    ASSERT_TRUE(w.cursor().visible);
    const double zoomed_width = w.cursor().visible->second - w.cursor().visible->first;

    w.click(*w.button("Zoom out"));
    ASSERT_TRUE(w.cursor().visible) << "half the lap is still a zoom";
    EXPECT_DOUBLE_EQ(w.cursor().visible->second - w.cursor().visible->first, 2 * zoomed_width);

    w.click(*w.button("Zoom out"));
    EXPECT_FALSE(w.cursor().visible) << "the whole lap is no zoom";
    w.texts();
    const auto button_state = [&](std::string_view label) -> std::optional<kui::AccessState> {
        for (const auto& node : w.window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                return node.info.state;
        return std::nullopt;
    };
    const auto reset = button_state(zoom_full_text);
    ASSERT_TRUE(reset) << "the state reads that the full lap is shown";
    EXPECT_TRUE(reset->disabled) << "nothing left to reset";
    const auto zoom_out = button_state("Zoom out");
    ASSERT_TRUE(zoom_out);
    EXPECT_TRUE(zoom_out->disabled) << "nothing left to zoom out of";
}

// The tooltip of a compared sector names the compared lap and the reference beside dots in their
// colours, their times, and the difference coloured by its sign.
TEST(SectorBar, ASegmentsTooltipComparesTheLapWithTheReferenceInTheirColours) {
    StripWindow w;
    const auto label = w.text("S1");
    ASSERT_TRUE(label);
    const auto before = w.texts().size();
    w.test_app.simulate_mouse_move(w.handle, *label);
    w.test_app.advance_clock(std::chrono::milliseconds(600));
    const auto drawn = w.texts();
    ASSERT_GT(drawn.size(), before) << "the tooltip shows";
    const SelectedLaps& selection = w.app.global<SelectedLapsEntity>().entity.read(w.app);
    const auto laps = ordered_laps(selection);
    const std::string compared = lap_label(w.app, laps[1]);
    const auto find = [&](const std::string& text) -> const kui::TextPrimitive* {
        for (const kui::TextPrimitive* line : drawn)
            if (line->line.text() == text)
                return line;
        return nullptr;
    };
    const auto* lap = find(compared);
    const auto* reference = find("Reference");
    ASSERT_NE(lap, nullptr) << "the compared lap's own label, " << compared;
    ASSERT_NE(reference, nullptr);
    EXPECT_LT(lap->origin.y, reference->origin.y);
    // A dot in each lap's colour leads its row.
    const float dot = orsolt::ui::design::design_geometry("sector_dot") * w.window().rem_size();
    const auto dot_before = [&](const kui::TextPrimitive* text, kui::Hsla colour) {
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == colour &&
                std::abs(quad->bounds.size.width - dot) < 0.01F &&
                quad->bounds.right() <= text->origin.x &&
                quad->bounds.top() >= text->origin.y - 1 &&
                quad->bounds.bottom() <= text->origin.y + text->line_height + 1)
                return true;
        return false;
    };
    EXPECT_TRUE(dot_before(lap, trace_color(selection, laps[1], true)));
    EXPECT_TRUE(dot_before(reference, trace_color(selection, *selection.reference, true)));
    // The slower lap's difference lines are drawn in the danger colour, in the tooltip's size
    // (the segment's own differences are smaller).
    std::size_t coloured = 0;
    for (const kui::TextPrimitive* line : drawn) {
        const std::string text = line->line.text();
        if (line->line.font_size() == reference->line.font_size() && text.starts_with("+") &&
            line->line.runs().at(0).color == orsolt::ui::design::design_color("danger"))
            ++coloured;
    }
    EXPECT_EQ(coloured, 2U) << "the percent and the time difference";
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "sector_bar_tooltip.png"));
}

// With a panel beside the pages the strip is narrower than the window: the segments' texts are
// fitted to the strip as painted, so none of them runs past the strip into the zoom controls.
TEST(SectorBar, TheSegmentsTextsFitTheStripAsPaintedNotTheWindow) {
    for (const float panel_px : {0.0F, 1050.0F}) {
        StripWindow w(panel_px);
        const auto zoom_out = w.button_bounds("Zoom out");
        ASSERT_TRUE(zoom_out) << panel_px;
        std::size_t deltas = 0;
        for (const kui::TextPrimitive* line : w.texts()) {
            const std::string drawn = line->line.text();
            if (drawn.size() < 2 || (drawn[0] != '+' && drawn[0] != '-'))
                continue;
            ++deltas;
            EXPECT_LE(line->origin.x + line->line.width(), zoom_out->left())
                << panel_px << ": " << drawn;
        }
        if (panel_px == 0.0F) {
            EXPECT_GT(deltas, 0U) << "a wide strip shows the differences";
        }
    }
}

// The zoom's own state has no text for a missing track: without the track's distance the
// ranges are unusable, and each plot tells why it is empty.
TEST(SectorBar, WithoutATrackThePageSaysWhyNothingIsDrawnOnTrackDistance) {
    StripWindow w;
    ASSERT_TRUE(w.text("S1"));
    track_state::set_track(std::nullopt, false, false, w.app);
    EXPECT_TRUE(w.button(zoom_unusable_text));
    EXPECT_FALSE(w.button("Zoom: no track"));
    EXPECT_TRUE(w.text(no_track_distance_text)) << "each plot tells why it is empty";
    EXPECT_FALSE(w.text("S1"));

    // Time needs no track: the plots draw and say nothing.
    w.app.update(w.app.global<CursorEntity>().entity, [](CursorState& cursor, CursorContext& cx) {
        set_axis(cursor, cx, CursorAxis::time);
    });
    EXPECT_FALSE(w.text(no_track_distance_text));
    EXPECT_TRUE(w.button(zoom_full_text));
}

TEST(SectorBar, WithNoLapSelectedTheZoomSaysSoEvenWhereTheTrackGivesTheAxisItsLength) {
    StripWindow w;
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& selection, SelectionContext& cx) {
                     deselect_outing_laps(selection, cx, w.outing->id());
                 });
    EXPECT_TRUE(w.button(zoom_unusable_text));
    EXPECT_FALSE(w.button(zoom_full_text));
    const auto zoom_in = w.button("Zoom in");
    ASSERT_TRUE(zoom_in);
    w.click(*zoom_in);
    EXPECT_FALSE(w.cursor().visible) << "nothing to zoom into";
}

// The strip's segments span the plots' drawing area, but for the strip's own inset of 4 px on
// each side: the zoom controls take exactly the plots' value column, whatever the zoom's state
// says.
TEST(SectorBar, TheSegmentsEndWhereThePlotsDrawingAreaEnds) {
    constexpr float strip_inset_px = 4.0F;
    StripWindow w;
    for (const bool zoomed : {false, true}) {
        if (zoomed)
            w.click(*w.button("Zoom in"));  // a longer state text
        const auto zoom_out = w.button_bounds("Zoom out");
        ASSERT_TRUE(zoom_out);
        const float padding =
            orsolt::ui::design::design_geometry("plot_padding") * w.window().rem_size();
        const float strip_right = zoom_out->left() - padding;
        std::size_t plots = 0;
        for (const PageRow& row : w.page->read(w.app).rows) {
            const auto plot = row.plot.view.downcast<TelemetryPlot>();
            if (!plot)
                continue;
            const kui::Bounds area = TelemetryPlotProbe::drawing_area(plot->read(w.app));
            ++plots;
            EXPECT_NEAR(area.right(), strip_right + strip_inset_px, 0.5F)
                << "plot " << plots << (zoomed ? ", zoomed" : "");
        }
        EXPECT_GT(plots, 1U);
    }
}

// Each state of the zoom is said by its reset button, below the zoom buttons and inside the
// plots' value column: a state wider than the column is cut there with an ellipsis, its button
// still named by the whole state.
TEST(SectorBar, TheZoomStateIsDrawnInsideItsButtonWithinTheValueColumn) {
    StripWindow w;
    const struct {
        const char* name;
        std::function<void(StripWindow&)> make;
        std::string_view text;
    } cases[] = {
        {"the whole lap", [](StripWindow&) {}, zoom_full_text},
        {"zoomed", [](StripWindow& s) { s.click(*s.button("Zoom in")); }, zoom_reset_text},
        {"no track",
         [](StripWindow& s) { track_state::set_track(std::nullopt, false, false, s.app); },
         zoom_unusable_text},
        {"no lap selected",
         [](StripWindow& s) {
             s.app.update(s.app.global<SelectedLapsEntity>().entity,
                          [&](SelectedLaps& selection, SelectionContext& cx) {
                              deselect_outing_laps(selection, cx, s.outing->id());
                          });
         },
         zoom_unusable_text},
    };
    constexpr std::string_view ellipsis = "\u2026";
    for (const auto& c : cases) {
        c.make(w);
        w.texts();  // the strip takes its width from the frame before
        const auto reset = w.button_bounds(c.text);
        const auto zoom_in = w.button_bounds("Zoom in");
        const auto zoom_out = w.button_bounds("Zoom out");
        ASSERT_TRUE(reset && zoom_in && zoom_out) << c.name;
        std::optional<std::string> drawn;
        float left = 0;
        float right = 0;
        for (const kui::TextPrimitive* line : w.texts())
            if (line->line.text().starts_with(c.text.substr(0, 4))) {
                drawn = line->line.text();
                left = line->origin.x;
                right = line->origin.x + line->line.width();
            }
        ASSERT_TRUE(drawn) << c.name;
        const bool whole = *drawn == c.text;
        const bool cut = drawn->ends_with(ellipsis) &&
                         c.text.starts_with(drawn->substr(0, drawn->size() - ellipsis.size()));
        EXPECT_TRUE(whole || cut) << c.name << ": " << *drawn;
        EXPECT_GE(left, reset->left()) << c.name;
        EXPECT_LE(right, reset->right()) << c.name << ": inside its button";
        // Plots with no lap to show ask for no value column: the controls take what they need.
        const float column = w.page->read(w.app).row_axis_gutter();
        const float padding =
            orsolt::ui::design::design_geometry("plot_padding") * w.window().rem_size();
        if (column > 0) {
            EXPECT_LE(reset->right(), zoom_out->left() - padding + column)
                << c.name << ": within the value column";
        } else {
            EXPECT_TRUE(whole) << c.name;
        }
        EXPECT_GE(reset->top(), zoom_in->bottom()) << c.name << ": not over the zoom buttons";
    }
}

// The strip leaves the plots their own value column: the plots' data area is the same with the
// strip shown and hidden, and the page's column is the widest one its plots asked for.
TEST(SectorBar, ThePlotsKeepTheirOwnValueColumnUnderTheStrip) {
    StripWindow w;
    const auto areas = [&] {
        w.texts();  // drawn as they stand
        std::vector<float> rights;
        for (const PageRow& row : w.page->read(w.app).rows)
            if (const auto plot = row.plot.view.downcast<TelemetryPlot>())
                rights.push_back(TelemetryPlotProbe::drawing_area(plot->read(w.app)).right());
        return rights;
    };
    float widest = 0.0F;
    for (const auto& [plot, gutter] : w.page->read(w.app).axis_gutters)
        widest = std::max(widest, gutter);
    EXPECT_FLOAT_EQ(w.page->read(w.app).row_axis_gutter(), widest);
    const std::vector<float> with_strip = areas();
    ASSERT_GT(with_strip.size(), 1U);
    w.app.update(*w.page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.show_sectors = false;
        cx.notify();
    });
    ASSERT_FALSE(w.button("Zoom in")) << "the strip is hidden";
    const std::vector<float> without = areas();
    ASSERT_EQ(without.size(), with_strip.size());
    for (std::size_t i = 0; i < without.size(); ++i)
        EXPECT_NEAR(without[i], with_strip[i], 0.5F) << "plot " << i;
}

}  // namespace
}  // namespace kelvanor::desk
