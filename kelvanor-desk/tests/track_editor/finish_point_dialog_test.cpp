#include "kelvanor-desk/track_editor/finish_point_dialog.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"

#include "support/root_window.hpp"
#include "support/screenshot.hpp"

#include "kelvanor-desk/track_editor/track_editor.hpp"
#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"
#include "kelvanor-desk/track_editor/track_from_lap.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/lap_fixture.hpp"
#include "support/track_from_outing.hpp"
#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/track_geometry_helpers.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace kelvanor::desk {
namespace {

telemetry::FileHandle road_america() {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    if (!file)
        return nullptr;
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*file));
}

std::optional<telemetry::Point> first_position(const telemetry::TelemetryFile& file) {
    for (std::uint64_t i = 0; i < file.sample_count(); ++i)
        if (auto at = file.position_at_sample(i))
            return at;
    return std::nullopt;
}

// A point of the circuit passed twice: the outing leaves the pits, drives a lap past it and
// pulls in again (its recorded line is passed once only).
telemetry::Point on_track(const telemetry::TelemetryFile& file) {
    return *file.position_at_sample(file.sample_count() * 9 / 10);
}

// Passes of the finish in the recorded path: entries into the disc around it, a pass ending
// once the path has left it, so a car crawling along the line counts once.
std::size_t finish_passes(const telemetry::TelemetryFile& file, telemetry::Point finish,
                          double radius_m) {
    std::size_t passes = 0;
    bool inside = false;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i) {
        const auto at = file.position_at_sample(i);
        if (!at)
            continue;
        const bool now = telemetry::haversine_distance(*at, finish) < radius_m;
        if (now && !inside)
            ++passes;
        inside = now;
    }
    return passes;
}

struct ParseCase {
    const char* latitude;
    const char* longitude;
    std::optional<telemetry::Point> expected;
};

TEST(FinishPointCoordinates, TypedPairsAreAPointOnlyWhenBothAreInRangeNumbers) {
    const std::vector<ParseCase> cases = {
        {"45.5", "9.25", telemetry::Point{45.5, 9.25}},
        {" 45.5 ", "\t9.25 ", telemetry::Point{45.5, 9.25}},
        {"-90", "180", telemetry::Point{-90, 180}},
        {"91", "9.25", std::nullopt},
        {"45.5", "-180.5", std::nullopt},
        {"NaN", "9.25", std::nullopt},
        {"45.5", "inf", std::nullopt},
        {"45.5x", "9.25", std::nullopt},
        {"", "9.25", std::nullopt},
        {"45.5", "  ", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " / " + c.longitude);
        EXPECT_EQ(parse_finish_point(c.latitude, c.longitude), c.expected);
    }
    EXPECT_EQ(coordinate_text(45.5), "45.5000000");
    EXPECT_EQ(coordinate_text(-87.98765432), "-87.9876543");
}

TEST(FinishPointCoordinates, TheLocalPlaneIsInvertedWithTheOriginsLatitude) {
    // One degree of longitude spans 111194.93 m at the equator and half of it at 60 degrees.
    struct Case {
        double origin_latitude;
        double degrees_east;
    };
    for (const Case c : {Case{0.0, 1.0}, Case{60.0, 2.0}}) {
        SCOPED_TRACE(c.origin_latitude);
        const telemetry::Point origin{c.origin_latitude, 10.0};
        const auto point = point_of_local(origin, {111194.92664455874, 0.0});
        ASSERT_TRUE(point);
        EXPECT_NEAR(point->lon, 10.0 + c.degrees_east, 1e-9);
        EXPECT_NEAR(point->lat, c.origin_latitude, 1e-12);
        const auto back = local_of_point(origin, *point);
        EXPECT_NEAR(back.east, 111194.92664455874, 1e-6);
        EXPECT_NEAR(back.north, 0.0, 1e-9);
    }
}

// The laps of one straight drive sampled once a second: a lap lasts end - start seconds, and one
// ending past the recording lasts no number of seconds.
TEST(FinishPointLaps, TheFirstRegularLapStaysUntilALaterOneIsStrictlyShorter) {
    const telemetry::LapPtr drive = testing::straight_lap(11);
    const double past_the_end = 20.0;
    telemetry::Lap beyond = *drive;
    beyond.end = past_the_end;
    ASSERT_TRUE(std::isnan(beyond.duration()));
    struct Span {
        double start;
        double end;
        bool regular = true;
    };
    struct Case {
        const char* name;
        std::vector<Span> laps;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"a shorter later lap", {{0, 5}, {5, 8}, {7, 10}}, 1},
        {"equal laps keep the earlier", {{0, 3}, {3, 6}}, 0},
        {"only regular laps count", {{0, 1, false}, {1, 6}, {6, 7, false}}, 1},
        {"a first lap without a number stays", {{0, past_the_end}, {0, 5}}, 0},
        {"a later lap without a number is passed", {{0, 5}, {5, past_the_end}}, 0},
        {"no regular lap", {{0, 5, false}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<telemetry::Lap> laps;
        for (const Span& span : c.laps) {
            telemetry::Lap lap = *drive;
            lap.start = span.start;
            lap.end = span.end;
            lap.kind = span.regular ? telemetry::LapType::regular(laps.size() + 1)
                                    : telemetry::LapType::of(telemetry::LapKind::OutLap);
            laps.push_back(std::move(lap));
        }
        const auto chosen = fastest_regular_lap(laps);
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->start, c.laps[*c.chosen].start);
            EXPECT_EQ(chosen->end, c.laps[*c.chosen].end);
        }
    }
}

struct FinishPointDialogTest : ::testing::Test {
    testing::RootWindow w{{1200, 900}};
    telemetry::FileHandle file = road_america();
    std::vector<telemetry::Lap> opened_on;

    kui::Entity<FinishPointModal> open() {
        auto modal = open_finish_point_dialog(
            file, w.window, w.app, [this](const telemetry::Lap& lap, kui::Window&, kui::App&) {
                opened_on.push_back(lap);
            });
        w.settle();
        return modal;
    }
    void type(const kui::Entity<FinishPointModal>& modal, telemetry::Point point) {
        type_text(modal.read(w.app).latitude_input(), coordinate_text(point.lat));
        type_text(modal.read(w.app).longitude_input(), coordinate_text(point.lon));
    }
    void type_text(const kui::Entity<orsolt::ui::InputState>& input, const std::string& text) {
        w.app.update(input,
                     [&](orsolt::ui::InputState& state, kui::Context<orsolt::ui::InputState>& cx) {
                         state.select_all(cx);
                         state.replace_text_in_range(std::nullopt, text, w.window, cx);
                     });
        w.test_app.run_until_parked();
    }
    // The quiet time passes and the count in the background ends.
    void count(const kui::Entity<FinishPointModal>& modal) {
        w.test_app.advance_clock(lap_count_delay);
        for (int i = 0; i < 1000 && modal.read(w.app).counting(); ++i)
            w.test_app.run_until_parked();
        w.settle();
    }
};

TEST_F(FinishPointDialogTest, ATypedPointIsCountedOnceAfterTheQuietTimeAndMatchesThePasses) {
    ASSERT_TRUE(file);
    auto modal = open();
    ASSERT_EQ(w.dialog_title(), "Choose Finish Point");
    const FinishPointModal& m = modal.read(w.app);
    ASSERT_TRUE(m.origin());
    const telemetry::Point finish = on_track(*file);

    // Three edits in a burst: nothing is counted until 150 ms after the last one.
    type(modal, {finish.lat + 0.001, finish.lon});
    w.test_app.advance_clock(std::chrono::milliseconds(50));
    type(modal, {finish.lat + 0.002, finish.lon});
    w.test_app.advance_clock(std::chrono::milliseconds(50));
    type(modal, finish);
    EXPECT_TRUE(m.count_scheduled());
    EXPECT_FALSE(m.counting());
    w.test_app.advance_clock(std::chrono::milliseconds(100));
    EXPECT_FALSE(m.counting()) << "the last edit restarted the quiet time";
    count(modal);
    ASSERT_TRUE(m.lap_count());
    ASSERT_TRUE(m.finish());
    EXPECT_NEAR(m.finish()->lat, finish.lat, 1e-7);

    // One lap between each two passes; the pull-in after the last pass is the in lap.
    const std::size_t passes = finish_passes(*file, finish, 30.0);
    ASSERT_GE(passes, 2u);
    EXPECT_EQ(*m.lap_count(), passes - 1);
    EXPECT_EQ(finish_point_status(m), fmt::format("{} laps detected", passes - 1));
    EXPECT_FALSE(w.button("Create")->info.state.disabled);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "finish_point_dialog.png"));
}

// The map's header and the side panel's sections are titled as labels of the kit, in the
// foreground colour.
// The satellite toggle sits at the top of the dialog's body, which clips: its focus ring is
// drawn whole, its top edge as its sides.
TEST_F(FinishPointDialogTest, TheSatelliteTogglesFocusRingIsDrawnWhole) {
    // A proxy that never answers: the toggle is all this needs, and nothing is kept on disk.
    w.app.set_global(GlobalMapsConfig{.proxy_url = "http://127.0.0.1:1",
                                      .cache_size_bytes = 0,
                                      .tile_requests_per_minute = 10,
                                      .metadata_requests_per_minute = 10,
                                      .satellite_disabled = false});
    ASSERT_TRUE(file);
    open();
    const kui::Window::AccessNode* toggle = w.button("Hide Satellite Map");
    ASSERT_NE(toggle, nullptr);
    const kui::Bounds b = toggle->bounds;
    namespace design = orsolt::ui::design;
    const float rem = w.window.rem_size();
    const float ring = design::design_geometry("focus_ring") * rem;
    const float reach = ring + design::design_geometry("focus_offset") * rem;
    const float scale = w.window.scale_factor();
    const auto pixel = [&](const kui::FrameImage& frame, float x, float y) {
        return frame.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    const auto differ = [](const auto& a, const auto& b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.2F;
    };
    // The keyboard brings the focus to the toggle, and with it the ring.
    const float side_x = b.left() - reach + ring / 2;
    bool ringed = false;
    for (int i = 0; i < 12 && !ringed; ++i) {
        w.test_app.simulate_keystroke(w.handle, "tab");
        w.settle();
        const kui::FrameImage frame = w.window.capture_frame(w.app);
        ringed = differ(pixel(frame, side_x, b.center().y),
                        pixel(frame, b.left() - reach - 3.0F, b.center().y));
    }
    ASSERT_TRUE(ringed) << "the toggle takes the focus";
    const kui::FrameImage frame = w.window.capture_frame(w.app);
    const auto side = pixel(frame, side_x, b.center().y);
    const auto top = pixel(frame, b.center().x, b.top() - reach + ring / 2);
    EXPECT_NEAR(top.r, side.r, 0.05F);
    EXPECT_NEAR(top.g, side.g, 0.05F);
    EXPECT_NEAR(top.b, side.b, 0.05F);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "finish_point_toggle_focus.png"));
}

TEST_F(FinishPointDialogTest, TheSectionsAreTitledInTheKitsLabelStyle) {
    ASSERT_TRUE(file);
    open();
    w.settle();
    const auto& label = orsolt::ui::design::design_type_spec(orsolt::ui::design::TypeRole::L1);
    const auto lines = w.window.scene().all<kui::TextPrimitive>();
    for (const char* title : {"Track Preview", "Finish Point", "Coordinates", "Detection Radius"}) {
        SCOPED_TRACE(title);
        const auto drawn = std::ranges::find_if(
            lines, [&](const kui::TextPrimitive* line) { return line->line.text() == title; });
        ASSERT_NE(drawn, lines.end());
        EXPECT_FLOAT_EQ((*drawn)->line.font_size(), label.size_px);
        EXPECT_EQ((*drawn)->line.runs().front().font.weight.value, static_cast<int>(label.weight));
        EXPECT_EQ((*drawn)->line.runs().front().color,
                  orsolt::ui::design::design_color("foreground"));
    }
}

// Around the finish point the preview draws the detection threshold: a disc 30 m in radius at
// the map's scale, in the primary colour, which the "Detection Radius" text calls the
// highlighted circle.
TEST_F(FinishPointDialogTest, TheFinishPointIsCircledByItsThirtyMetreThreshold) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    type(modal, on_track(*file));
    w.settle();
    const auto centre = m.finish_on_screen();
    ASSERT_TRUE(centre);
    const auto local = local_of_point(*m.origin(), *m.finish());
    const kui::Point east = m.world_to_screen({local.east + 30.0, local.north});
    const float radius = std::hypot(east.x - centre->x, east.y - centre->y);
    ASSERT_GT(radius, 0.0F);
    const kui::Hsla fill = orsolt::ui::design::design_color("primary").opacity(0.42F);
    std::vector<kui::Bounds> discs;
    for (const kui::PathPrimitive* path : w.window.scene().all<kui::PathPrimitive>())
        if (!path->stroke && path->color == fill)
            discs.push_back(path->path.bounds());
    ASSERT_EQ(discs.size(), 1u) << "one threshold disc";
    EXPECT_NEAR(discs[0].center().x, centre->x, 0.5);
    EXPECT_NEAR(discs[0].center().y, centre->y, 0.5);
    EXPECT_NEAR(discs[0].size.width, 2 * radius, 0.05 * radius);
    EXPECT_NEAR(discs[0].size.height, 2 * radius, 0.05 * radius);
}

// A larger text size makes the dialog and its map larger: the handle is drawn again on the point
// in the frames the window asks for, not left where the smaller map had it.
TEST_F(FinishPointDialogTest, TheHandleStaysOnThePointWhenTheMapChangesSize) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    type(modal, on_track(*file));
    w.settle();
    const kui::Bounds before = m.canvas_bounds();
    orsolt::ui::Theme::global_mut(w.app).font_size = 17.0F;
    orsolt::ui::Theme::sync_design_tokens(w.app);
    w.app.refresh_windows();
    // As the event loop would: a frame only while one is asked for.
    for (int frame = 0; frame < 4 && w.window.needs_draw(); ++frame) {
        w.test_app.run_until_parked();
        w.window.draw(w.app);
    }
    ASSERT_NE(m.canvas_bounds(), before) << "the map changed size";
    const kui::Point centre = *m.finish_on_screen();
    const kui::Hsla accent = orsolt::ui::design::design_color("accent");
    std::vector<kui::Bounds> handles;
    for (const kui::QuadPrimitive* quad : w.window.scene().all<kui::QuadPrimitive>())
        if (quad->background == accent)
            handles.push_back(quad->bounds);
    ASSERT_EQ(handles.size(), 1u) << "one handle";
    EXPECT_NEAR(handles[0].center().x, centre.x, 0.5);
    EXPECT_NEAR(handles[0].center().y, centre.y, 0.5);
}

TEST_F(FinishPointDialogTest, AnInvalidPointClearsTheMarkerAndDisablesCreate) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    type(modal, *first_position(*file));
    ASSERT_TRUE(m.finish());
    EXPECT_TRUE(m.finish_on_screen());
    for (const char* latitude : {"91", "NaN", "inf", "north"}) {
        SCOPED_TRACE(latitude);
        type(modal, *first_position(*file));
        type_text(m.latitude_input(), latitude);
        EXPECT_FALSE(m.finish());
        EXPECT_FALSE(m.finish_on_screen());
        EXPECT_EQ(finish_point_status(m), "Select a finish point");
        ASSERT_NE(w.button("Create"), nullptr);
        EXPECT_TRUE(w.button("Create")->info.state.disabled);
    }
    // "Create" pressed anyway does nothing.
    w.click("Create");
    w.test_app.run_until_parked();
    EXPECT_TRUE(opened_on.empty());
    EXPECT_EQ(w.dialog_count(), 1u);
}

TEST_F(FinishPointDialogTest, APressPutsThePointUnderThePointerAndTheInputsFollow) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    const kui::Bounds canvas = m.canvas_bounds();
    ASSERT_GT(canvas.size.width, canvas.size.height) << "a wide preview";
    // A drawn point of the trace, well inside the preview.
    const auto& local = m.local_positions()[m.local_positions().size() / 3];
    ASSERT_TRUE(local);
    const kui::Point at = m.world_to_screen(*local);
    w.click_at(at);
    w.test_app.run_until_parked();
    ASSERT_TRUE(m.finish());
    const auto drawn = m.finish_on_screen();
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->x, at.x, 0.01);
    EXPECT_NEAR(drawn->y, at.y, 0.01);
    const auto recorded = file->position_at_sample(m.local_positions().size() / 3);
    EXPECT_LT(telemetry::haversine_distance(*m.finish(), *recorded), 0.5);
    EXPECT_EQ(w.app.read(m.latitude_input()).text(), coordinate_text(m.finish()->lat));
    EXPECT_EQ(w.app.read(m.longitude_input()).text(), coordinate_text(m.finish()->lon));
}

TEST_F(FinishPointDialogTest, DraggingTheHandleMovesThePointAndCountsOnlyAfterTheRelease) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    type(modal, on_track(*file));
    count(modal);
    const std::size_t counted = *m.lap_count();
    const kui::Point handle = *m.finish_on_screen();
    const kui::Point to{handle.x + 40.0F, handle.y - 25.0F};
    w.test_app.simulate_mouse_move(w.handle, handle);
    w.test_app.simulate_mouse_down(w.handle, handle);
    EXPECT_TRUE(m.dragging());
    w.test_app.simulate_mouse_move(w.handle, {handle.x + 20.0F, handle.y - 10.0F});
    w.test_app.simulate_mouse_move(w.handle, to);
    w.test_app.advance_clock(std::chrono::milliseconds(500));
    EXPECT_FALSE(m.count_scheduled()) << "no count while the handle is held";
    EXPECT_FALSE(m.counting());
    ASSERT_TRUE(m.finish_on_screen());
    EXPECT_NEAR(m.finish_on_screen()->x, to.x, 0.01);
    EXPECT_NEAR(m.finish_on_screen()->y, to.y, 0.01);
    EXPECT_EQ(w.app.read(m.latitude_input()).text(), coordinate_text(m.finish()->lat));
    w.test_app.simulate_mouse_up(w.handle, to);
    EXPECT_FALSE(m.dragging());
    EXPECT_TRUE(m.count_scheduled());
    EXPECT_EQ(m.lap_count(), counted) << "the last count shows until the new one ends";
    count(modal);
    EXPECT_TRUE(m.lap_count());
}

// A dragged handle follows the pointer over the map only: past the map's edge the point stays
// where the map last had it, and comes back under the pointer when it returns; the release ends
// the drag wherever it happens. The hover dot follows the pointer all along.
TEST_F(FinishPointDialogTest, TheHandleFollowsThePointerOverTheMapOnly) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    type(modal, on_track(*file));
    count(modal);
    const kui::Point handle = *m.finish_on_screen();
    const kui::Bounds map = m.canvas_bounds();
    const kui::Point inside{handle.x + 30.0F, handle.y + 20.0F};
    const kui::Point beside{map.right() + 60.0F, inside.y};
    ASSERT_TRUE(map.contains(inside));
    w.test_app.simulate_mouse_move(w.handle, handle);
    w.test_app.simulate_mouse_down(w.handle, handle);
    ASSERT_TRUE(m.dragging());
    w.test_app.simulate_mouse_move(w.handle, inside);
    ASSERT_TRUE(m.hover());
    EXPECT_EQ(*m.hover(), inside) << "the hover dot follows while the button is held";
    const telemetry::Point placed = *m.finish();
    w.test_app.simulate_mouse_move(w.handle, beside);
    EXPECT_EQ(*m.finish(), placed) << "a move beside the map leaves the point";
    EXPECT_EQ(w.app.read(m.latitude_input()).text(), coordinate_text(placed.lat));
    EXPECT_TRUE(m.dragging());
    const kui::Point back{inside.x - 15.0F, inside.y - 10.0F};
    w.test_app.simulate_mouse_move(w.handle, back);
    EXPECT_NEAR(m.finish_on_screen()->x, back.x, 0.01);
    EXPECT_NEAR(m.finish_on_screen()->y, back.y, 0.01);
    w.test_app.simulate_mouse_move(w.handle, beside);
    w.test_app.simulate_mouse_up(w.handle, beside);
    EXPECT_FALSE(m.dragging()) << "released beside the map";
    EXPECT_TRUE(m.count_scheduled());
    EXPECT_NEAR(m.finish_on_screen()->x, back.x, 0.01);
}

// The preview's map lies on the underlay colour of the map strokes, and the header over it keeps
// 16 px from the pane's edges.
TEST_F(FinishPointDialogTest, TheMapLiesOnTheUnderlayColourBelowAnInsetHeader) {
    ASSERT_TRUE(file);
    auto modal = open();
    const kui::Bounds map = modal.read(w.app).canvas_bounds();
    const kui::Scene& scene = w.window.scene();
    const auto quads = scene.all<kui::QuadPrimitive>();
    const auto ground = std::ranges::find_if(
        quads, [&](const kui::QuadPrimitive* quad) { return quad->bounds == map; });
    ASSERT_NE(ground, quads.end());
    EXPECT_EQ((*ground)->background, orsolt::ui::design::visualization_tokens().panel);

    const auto lines = scene.all<kui::TextPrimitive>();
    const auto title = std::ranges::find_if(
        lines, [](const kui::TextPrimitive* line) { return line->line.text() == "Track Preview"; });
    ASSERT_NE(title, lines.end());
    const kui::Point at = (*title)->origin;
    const auto card = std::ranges::find_if(quads, [&](const kui::QuadPrimitive* quad) {
        return quad->background == orsolt::ui::design::design_color("panel") &&
               quad->bounds.contains(at) && quad->bounds.size.width <= map.size.width;
    });
    ASSERT_NE(card, quads.end());
    const float inset = 16.0F / 14.0F * w.window.rem_size();
    EXPECT_NEAR((*card)->bounds.left() - map.left(), inset, 0.01);
    EXPECT_NEAR(map.right() - (*card)->bounds.right(), inset, 0.01);
}

// The pointer moving over the map redraws it without building its strokes again; a pan of one
// pixel builds them anew. Both maps: the dialog's preview and the editor's outline.
TEST_F(FinishPointDialogTest, MapStrokesAreRebuiltForANewViewOnly) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    const auto pan = [&](auto& entity) {
        const kui::ScrollWheelEvent event{.position = entity.read(w.app).canvas_bounds().center(),
                                          .delta = kui::ScrollDelta::pixels({1.0F, 0.0F}),
                                          .modifiers = {}};
        w.app.update(entity, [&](auto& e, auto& cx) {
            if (e.viewport().handle_scroll(event, w.window.line_height()))
                cx.notify();
        });
        w.settle();
    };
    const kui::Point centre = m.canvas_bounds().center();
    std::size_t builds = m.paint_cache().builds;
    ASSERT_GT(builds, 0u);
    w.test_app.simulate_mouse_move(w.handle, centre);
    w.test_app.simulate_mouse_move(w.handle, {centre.x + 5, centre.y});
    w.settle();
    ASSERT_TRUE(m.hover());
    EXPECT_EQ(m.paint_cache().builds, builds) << "a hover repaints the strokes it has";
    pan(modal);
    EXPECT_EQ(m.paint_cache().builds, builds + 1);

    orsolt::ui::close_top_dialog(w.window, w.app);
    const auto track = track_from_outing(*file, "Road America");
    auto editor = open_track_editor_dialog(prepare_track_editor(*track, std::nullopt, false),
                                           w.window, w.app);
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    builds = e.paint_cache().builds;
    ASSERT_GT(builds, 0u);
    const kui::Point middle = e.canvas_bounds().center();
    w.test_app.simulate_mouse_move(w.handle, middle);
    w.test_app.simulate_mouse_move(w.handle, {middle.x + 5, middle.y});
    w.settle();
    EXPECT_EQ(e.paint_cache().builds, builds);
    pan(editor);
    EXPECT_EQ(e.paint_cache().builds, builds + 1);
}

// A press on the backdrop closes the dialog, as it does every dialog of the kit; one on the map
// does not.
TEST_F(FinishPointDialogTest, APressOnTheBackdropClosesTheDialog) {
    ASSERT_TRUE(file);
    open();
    const kui::Window::AccessNode* panel = w.dialog_panel();
    ASSERT_NE(panel, nullptr);
    const kui::Bounds bounds = panel->bounds;
    w.click_at(bounds.center());
    w.settle();
    EXPECT_EQ(w.dialog_count(), 1u);
    w.click_at({bounds.left() / 2, bounds.center().y});
    w.settle();
    EXPECT_EQ(w.dialog_count(), 0u);
}

TEST_F(FinishPointDialogTest, CreateHandsTheFastestCompleteLapToTheEditorAndCloses) {
    ASSERT_TRUE(file);
    auto modal = open();
    const telemetry::Point finish = on_track(*file);
    type(modal, finish);
    count(modal);
    ASSERT_TRUE(w.click("Create"));
    for (int i = 0; i < 1000 && opened_on.empty(); ++i)
        w.test_app.run_until_parked();
    ASSERT_EQ(opened_on.size(), 1u);
    EXPECT_EQ(w.dialog_count(), 0u);
    const auto laps = laps_with_finish(file, *modal.read(w.app).finish());
    for (const auto& lap : laps) {
        if (lap.kind.kind == telemetry::LapKind::RegularLap) {
            EXPECT_LE(opened_on[0].duration(), lap.duration());
        }
    }
    EXPECT_EQ(opened_on[0].kind.kind, telemetry::LapKind::RegularLap);
}

// An outing that records neither pedals nor a longitudinal acceleration: "Create" opens the
// editor with the outline coloured from the acceleration the lap's motion gives, throttle where
// the car speeds up and brake where it slows.
TEST_F(FinishPointDialogTest, AnOutingWithoutPedalsIsColouredByItsMotion) {
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->has_labeled_channel(telemetry::OptionalRole::Throttle));
    ASSERT_FALSE(file->has_labeled_channel(telemetry::OptionalRole::LongitudinalG));
    auto modal = open_finish_point_dialog(file, w.window, w.app);
    w.settle();
    type(modal, on_track(*file));
    count(modal);
    ASSERT_TRUE(w.click("Create"));
    for (int i = 0; i < 1000 && w.dialog_title() != "Create Track"; ++i)
        w.test_app.run_until_parked();
    ASSERT_EQ(w.dialog_title(), "Create Track");
    w.settle();
    const auto drawn_in = [&](const char* token) {
        const kui::Hsla wanted = orsolt::ui::design::design_color(token);
        std::size_t paths = 0;
        for (const kui::PathPrimitive* path : w.window.scene().all<kui::PathPrimitive>())
            paths += path->color.with_alpha(1.0F) == wanted.with_alpha(1.0F) ? 1 : 0;
        return paths;
    };
    EXPECT_GT(drawn_in("success"), 0u) << "throttle";
    EXPECT_GT(drawn_in("danger"), 0u) << "brake";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_motion_colours.png"));
}

TEST_F(FinishPointDialogTest, APointNoLapPassesTwiceReportsNoCompleteLap) {
    ASSERT_TRUE(file);
    auto modal = open();
    type(modal, {0.0, 0.0});
    count(modal);
    EXPECT_EQ(modal.read(w.app).lap_count(), 0u);
    ASSERT_TRUE(w.click("Create"));
    for (int i = 0; i < 200; ++i)
        w.test_app.run_until_parked();
    EXPECT_TRUE(opened_on.empty());
    EXPECT_EQ(w.dialog_count(), 1u) << "the dialog stays";
}

// The outing starts in the pit lane past its recorded line, laps once and pulls in: the line,
// and any point of the straight before the spot where it started, is passed once only, so the
// outing splits there into an out lap and an in lap and has no complete lap.
TEST_F(FinishPointDialogTest, APointPassedOnceGivesAnOutLapAndAnInLapButNoCompleteLap) {
    ASSERT_TRUE(file);
    auto modal = open();
    const FinishPointModal& m = modal.read(w.app);
    const auto recorded = file->finish_point();
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(m.finish());
    EXPECT_NEAR(m.finish()->lat, 43.7979068, 1e-7);
    EXPECT_NEAR(m.finish()->lon, -87.9896378, 1e-7);
    for (const telemetry::Point finish : {*recorded, telemetry::Point{43.8005120, -87.9898017}}) {
        SCOPED_TRACE(coordinate_text(finish.lat));
        type(modal, finish);
        count(modal);
        EXPECT_EQ(finish_passes(*file, finish, 30.0), 1u);
        EXPECT_EQ(m.lap_count(), 0u);
        EXPECT_EQ(finish_point_status(m), "0 laps detected");
        std::vector<telemetry::LapKind> kinds;
        for (const auto& lap : laps_with_finish(file, finish))
            kinds.push_back(lap.kind.kind);
        EXPECT_EQ(kinds, (std::vector{telemetry::LapKind::OutLap, telemetry::LapKind::InLap}));
    }
    ASSERT_TRUE(w.click("Create"));
    std::vector<std::string> told;
    for (int i = 0; i < 1000 && told.empty(); ++i) {
        w.test_app.run_until_parked();
        for (const auto& note : w.root().notification_list().read(w.app).notifications())
            if (const auto& message = note.read(w.app).message)
                told.emplace_back(message->view());
    }
    EXPECT_EQ(told, std::vector<std::string>{"No complete laps detected with this finish point"});
    EXPECT_TRUE(opened_on.empty());
    EXPECT_EQ(w.dialog_count(), 1u) << "the dialog stays";
}

TEST(TrackFromLap, TheEditorStartsAtTheLapsFirstPositionWithASectorBeforeEachBrakingZone) {
    kui::TestApp test_app;
    const auto file = road_america();
    ASSERT_TRUE(file);
    const telemetry::Point finish = on_track(*file);
    const auto lap = fastest_regular_lap(laps_with_finish(file, finish));
    ASSERT_TRUE(lap);
    const auto trace = lap_gps_trace(*lap);
    ASSERT_GT(trace.size(), 100u);
    EXPECT_LT(telemetry::haversine_distance(trace.front(), finish), 50.0);
    const PreparedTrackEditor prepared = prepare_track_editor_from_lap(*lap);
    EXPECT_EQ(*prepared.outline.points, trace);
    EXPECT_TRUE(prepared.outline.closed) << "a lap ends where it began";
    // Road America's heavy braking zones each get a sector starting on the trace a little
    // before them, numbered in driving order and at least 100 m apart.
    ASSERT_GE(prepared.sectors.size(), 4u);
    EXPECT_EQ(prepared.sectors[0].name, "S1");
    EXPECT_EQ(prepared.sectors[0].start_point, trace.front());
    const std::vector<double> along = telemetry::outline_distances(trace);
    double previous = 0.0;
    for (std::size_t i = 1; i < prepared.sectors.size(); ++i) {
        EXPECT_EQ(prepared.sectors[i].name, "S" + std::to_string(i + 1));
        const auto at = std::find(trace.begin(), trace.end(), prepared.sectors[i].start_point);
        ASSERT_NE(at, trace.end()) << "sector " << i << " starts on the lap's trace";
        const double distance = along[static_cast<std::size_t>(at - trace.begin())];
        EXPECT_GE(distance - previous, 100.0) << "sector " << i;
        previous = distance;
    }
    // Each sector opens on the point of the trace it was taken from.
    EXPECT_EQ(prepared.sector_placement, SectorPlacement::on_trace);
    EXPECT_FALSE(prepared.editing_existing_track);
    EXPECT_TRUE(prepared.track_name.empty());
    // Pedal states, when the lap has any, come one per outline point.
    EXPECT_TRUE(prepared.pedal_states.empty() || prepared.pedal_states.size() == trace.size());
    // Road America's lap has its heavy braking zones: each marks a corner along the outline.
    ASSERT_GE(prepared.markers.size(), 4u);
    const double length = prepared.outline.cumulative_distances.back();
    for (std::size_t i = 0; i < prepared.markers.size(); ++i) {
        EXPECT_GE(prepared.markers[i].distance_m, 0.0);
        EXPECT_LE(prepared.markers[i].distance_m, length);
        if (i > 0) {
            EXPECT_GE(prepared.markers[i].distance_m, prepared.markers[i - 1].distance_m);
        }
    }
}

// An existing track opened with a lap driven on it: the lap's braking and lift onsets become
// markers along the track, in distance order; without a lap there are none and every point of
// the outline is drawn as "neither pedal".
TEST(TrackFromLap, AnExistingTrackTakesTheMarkersOfALapDrivenOnIt) {
    const auto file = road_america();
    ASSERT_TRUE(file);
    // The track: the outline of the outing's fastest lap, its finish where that lap began.
    const telemetry::Point finish = on_track(*file);
    const auto drawn = fastest_regular_lap(laps_with_finish(file, finish));
    ASSERT_TRUE(drawn);
    const auto trace = lap_gps_trace(*drawn);
    const auto track = std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, trace,
        std::vector<telemetry::Sector>{{.name = std::string("S1"), .start_point = trace.front()}},
        "Road America");
    const auto lap =
        fastest_regular_lap(telemetry::LapDetector::from_track(file, track).detect_all_laps());
    ASSERT_TRUE(lap);

    PreparedTrackEditor with_lap = prepare_track_editor(*track, std::nullopt, true);
    lay_lap_over_track(with_lap, &*lap);
    ASSERT_EQ(with_lap.pedal_states.size(), with_lap.outline.size());
    ASSERT_GE(with_lap.markers.size(), 4u) << "Road America's heavy braking zones";
    const double length = with_lap.outline.cumulative_distances.back();
    for (std::size_t i = 0; i < with_lap.markers.size(); ++i) {
        EXPECT_GE(with_lap.markers[i].distance_m, 0.0);
        EXPECT_LE(with_lap.markers[i].distance_m, length * 1.05);
        if (i > 0) {
            EXPECT_GE(with_lap.markers[i].distance_m, with_lap.markers[i - 1].distance_m);
        }
    }

    PreparedTrackEditor without = prepare_track_editor(*track, std::nullopt, true);
    lay_lap_over_track(without, nullptr);
    EXPECT_TRUE(without.markers.empty());
    ASSERT_EQ(without.pedal_states.size(), without.outline.size());
    for (const PedalState& state : without.pedal_states)
        EXPECT_EQ(state, (PedalState{PedalKind::neither, 0.0}));
}

// Each outline point of an existing track takes the pedals of the lap's sample nearest to it
// along the way: a lap that brakes somewhere colours the track there.
TEST(TrackFromLap, ALapsPedalsColourAnExistingTracksOutlineByDistance) {
    auto opened = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                                 "ibt/amg.ibt");
    ASSERT_TRUE(opened) << opened.error().text();
    telemetry::Lap lap;
    lap.file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    lap.start = 0.0;
    lap.end = static_cast<double>(lap.file->sample_count() - 1);
    const auto track = track_from_outing(*lap.file, "AMG");
    ASSERT_TRUE(track);
    PreparedTrackEditor prepared = prepare_track_editor(*track, std::nullopt, true);
    lay_lap_over_track(prepared, &lap);
    ASSERT_GT(prepared.outline.size(), 10u);
    ASSERT_EQ(prepared.pedal_states.size(), prepared.outline.size());
    std::size_t throttle = 0, brake = 0;
    for (const PedalState& state : prepared.pedal_states) {
        throttle += state.kind == PedalKind::throttle ? 1 : 0;
        brake += state.kind == PedalKind::brake ? 1 : 0;
    }
    EXPECT_GT(throttle, 0u);
    EXPECT_GT(brake, 0u);
    const auto own = lap_pedal_states(lap);
    ASSERT_TRUE(own && !own->empty());
    EXPECT_EQ(prepared.pedal_states.front(), own->front()) << "point 0 is the lap's first sample";
}

TEST(TrackFromLap, ARecordedLapsPedalsColourItsOutlinePointByPoint) {
    auto opened = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                                 "ibt/amg.ibt");
    ASSERT_TRUE(opened) << opened.error().text();
    telemetry::Lap lap;
    lap.file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    lap.start = 0.0;
    lap.end = static_cast<double>(lap.file->sample_count() - 1);
    const PreparedTrackEditor prepared = prepare_track_editor_from_lap(lap);
    ASSERT_GT(prepared.outline.size(), 100u);
    ASSERT_EQ(prepared.pedal_states.size(), prepared.outline.size());
    std::size_t throttle = 0, brake = 0;
    for (const PedalState& state : prepared.pedal_states) {
        throttle += state.kind == PedalKind::throttle ? 1 : 0;
        brake += state.kind == PedalKind::brake ? 1 : 0;
        EXPECT_GE(state.intensity, 0.0);
        EXPECT_LE(state.intensity, 1.0);
    }
    EXPECT_GT(throttle, 0u);
    EXPECT_GT(brake, 0u) << "the car brakes somewhere in a minute at the circuit";

    testing::RootWindow w{{1200, 900}};
    open_track_editor_dialog(prepare_track_editor_from_lap(lap), w.window, w.app);
    w.settle();
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_pedal_colours.png"));
}

}  // namespace
}  // namespace kelvanor::desk
