#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"

#include "support/root_window.hpp"

#include <cstdlib>
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/track_editor/floating_sector_label.hpp"
#include "kelvanor-desk/track_editor/long_axis_angle.hpp"
#include "kelvanor-desk/track_editor/track_file_save.hpp"
#include "kelvanor-desk/track_editor/track_from_lap.hpp"
#include "support/temporary_folder.hpp"
#include "support/track_from_outing.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "track_editor/loopback_proxy.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

// The screenshots' image library makes `emit` a word of its own; the slider's event is sent here.
#undef emit

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// The background save, held until the test ends it.
struct FakeSave {
    std::vector<TrackSaveRequest> requests;
    kui::WindowHandle window;
    kui::WeakEntity<TrackEditor> editor;

    TrackSaveStarter starter() {
        return [this](TrackSaveRequest request, kui::WindowHandle w, kui::WeakEntity<TrackEditor> e,
                      kui::App&) {
            requests.push_back(std::move(request));
            window = w;
            editor = std::move(e);
        };
    }
};

struct TrackEditorDialogTest : ::testing::Test {
    testing::RootWindow w;
    FakeSave save;

    PreparedTrackEditor prepared(bool existing, std::string name = "Spa") {
        PreparedTrackEditor p;
        p.track_name = std::move(name);
        p.editing_existing_track = existing;
        if (existing)
            p.track_file = "/tracks/spa.ktrck";
        p.start_save = save.starter();
        return p;
    }
    void open(PreparedTrackEditor p) { open_track_editor_dialog(std::move(p), w.window, w.app); }
    // Moves the rotation slider to `degrees` (0..360) as a drag of its thumb would.
    void turn(const kui::Entity<TrackEditor>& editor, float degrees) {
        const auto slider = *editor.read(w.app).rotation_slider();
        w.app.update(
            slider, [&](orsolt::ui::SliderState& s, kui::Context<orsolt::ui::SliderState>& cx) {
                s.set_value(orsolt::ui::SliderValue::single(degrees), cx);
                cx.emit(orsolt::ui::SliderEvent{orsolt::ui::SliderEvent::Kind::Change, s.value()});
            });
        w.settle();
    }
    // The texts drawn in a new frame.
    std::vector<std::string> texts() {
        w.settle();
        std::vector<std::string> out;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            out.push_back(line->line.text());
        return out;
    }
    bool shows_text(std::string_view wanted) {
        const auto drawn = texts();
        return std::find(drawn.begin(), drawn.end(), wanted) != drawn.end();
    }
    // The tile colour at a point of the window: 1 green, 2 blue, 0 anything else.
    static int tile_at(const kui::FrameImage& frame, kui::Point at) {
        const auto pixel = frame.pixel(static_cast<int>(at.x), static_cast<int>(at.y));
        if (pixel.r < 0.3F && pixel.b < 0.3F && pixel.g > 0.6F)
            return 1;
        if (pixel.r < 0.3F && pixel.g < 0.3F && pixel.b > 0.6F)
            return 2;
        return 0;
    }
    // Whether every corner of the editor's map lies on a tile.
    bool tiled_corners(const TrackEditor& editor) {
        const kui::Bounds map = editor.canvas_bounds();
        const kui::FrameImage frame = w.window.capture_frame(w.app);
        const float in = 4.0F;
        return std::ranges::all_of(std::vector<kui::Point>{{map.left() + in, map.top() + in},
                                                           {map.right() - in, map.top() + in},
                                                           {map.left() + in, map.bottom() - in},
                                                           {map.right() - in, map.bottom() - in}},
                                   [&](kui::Point at) { return tile_at(frame, at) != 0; });
    }
    // Points of the ground over the map with the tile colour drawn at each.
    std::vector<std::pair<widgets::Vec2, int>> ground_colours(const TrackEditor& editor) {
        const kui::Bounds map = editor.canvas_bounds();
        const kui::FrameImage frame = w.window.capture_frame(w.app);
        std::vector<std::pair<widgets::Vec2, int>> out;
        for (int i = 1; i < 16; ++i)
            for (int j = 1; j < 16; ++j) {
                const kui::Point at{map.left() + map.size.width * static_cast<float>(i) / 16.0F,
                                    map.top() + map.size.height * static_cast<float>(j) / 16.0F};
                if (const int colour = tile_at(frame, at); colour != 0)
                    out.emplace_back(editor.pointer_to_world(at), colour);
            }
        return out;
    }
};

struct FooterCase {
    const char* name;
    bool existing;
    const char* title;
    std::vector<std::pair<std::string, ButtonKind>> buttons;
};

TEST_F(TrackEditorDialogTest, TitleAndFooterFollowWhetherTheTrackHasAFile) {
    const std::vector<FooterCase> cases = {
        {"new track",
         false,
         "Create Track",
         {{"track-editor-cancel", ButtonKind::secondary},
          {"track-editor-save-as", ButtonKind::primary}}},
        {"track file",
         true,
         "Edit Track",
         {{"track-editor-cancel", ButtonKind::secondary},
          {"track-editor-save-as", ButtonKind::secondary},
          {"track-editor-save", ButtonKind::primary}}},
    };
    for (const FooterCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = w.app.new_entity_with(TrackEditor(prepared(c.existing)));
        DialogForm form = track_editor_dialog_form({editor, c.existing}, w.window, w.app);
        EXPECT_EQ(form.title, c.title);
        ASSERT_EQ(form.footer.size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(form.footer[i].id, c.buttons[i].first);
            EXPECT_EQ(form.footer[i].style, c.buttons[i].second);
            EXPECT_FALSE(form.footer[i].disabled);
        }
        EXPECT_EQ(form.footer[0].label, "Cancel");
        EXPECT_EQ(form.footer[1].label, "Save As");
        EXPECT_FLOAT_EQ(form.width.value, 820.f / 14);
        EXPECT_EQ(form.width.unit, kui::AbsoluteLength::Unit::rems);
        ASSERT_TRUE(form.height);
        EXPECT_FLOAT_EQ(form.height->value, 620.f / 14);
        EXPECT_EQ(form.buttons.confirm_label, "Save");
        EXPECT_TRUE(form.close_button);
        EXPECT_TRUE(form.backdrop);
        EXPECT_FALSE(form.close_on_backdrop_click);
        EXPECT_FALSE(form.keyboard);
        EXPECT_EQ(form.children.size(), 1u);
    }
}

TEST_F(TrackEditorDialogTest, SaveRunsOnceAndDisablesSaveButtonsUntilItEnds) {
    open(prepared(true));
    ASSERT_EQ(w.dialog_count(), 1u);
    ASSERT_TRUE(w.click("Save"));
    ASSERT_EQ(save.requests.size(), 1u);
    EXPECT_FALSE(save.requests[0].save_as);
    EXPECT_EQ(save.requests[0].track_file, std::filesystem::path("/tracks/spa.ktrck"));

    // While the save runs both save buttons are drawn disabled and do nothing; Cancel is not.
    for (const char* label : {"Save", "Save As"}) {
        SCOPED_TRACE(label);
        ASSERT_NE(w.button(label), nullptr);
        EXPECT_TRUE(w.button(label)->info.state.disabled);
        w.click(label);
    }
    EXPECT_FALSE(w.button("Cancel")->info.state.disabled);
    EXPECT_EQ(save.requests.size(), 1u);

    TrackEditor::finish_save(save.editor, std::filesystem::path("/tracks/spa.ktrck"), save.window,
                             w.app);
    EXPECT_EQ(w.dialog_count(), 0u);
}

TEST_F(TrackEditorDialogTest, SaveAsOfANewTrackGivesItItsFile) {
    open(prepared(false));
    EXPECT_EQ(w.button("Save"), nullptr);
    ASSERT_TRUE(w.click("Save As"));
    ASSERT_EQ(save.requests.size(), 1u);
    EXPECT_TRUE(save.requests[0].save_as);
    EXPECT_FALSE(save.requests[0].track_file);
    auto editor = *save.editor.upgrade();
    TrackEditor::finish_save(save.editor, std::filesystem::path("/tracks/new.ktrck"), save.window,
                             w.app);
    EXPECT_EQ(editor.read(w.app).track_file(), std::filesystem::path("/tracks/new.ktrck"));
}

TEST_F(TrackEditorDialogTest, AFailedOrRefusedSaveKeepsTheDialogOpen) {
    open(prepared(true));
    ASSERT_TRUE(w.click("Save"));
    ASSERT_EQ(save.requests.size(), 1u);
    auto editor = *save.editor.upgrade();
    TrackEditor::finish_save(save.editor, std::unexpected(std::string("disk full")), save.window,
                             w.app);
    EXPECT_EQ(w.dialog_count(), 1u);
    EXPECT_FALSE(shows_text("disk full")) << "told by the notification alone";
    std::vector<std::string> told;
    const auto& notes = w.root().notification_list();
    for (const auto& note : notes.read(w.app).notifications())
        if (const auto& message = note.read(w.app).message)
            told.emplace_back(message->view());
    EXPECT_EQ(told, std::vector<std::string>{"Could not save track: disk full"});
    EXPECT_FALSE(editor.read(w.app).save_in_progress());
    EXPECT_FALSE(w.button("Save")->info.state.disabled);

    // A name that is blank once trimmed is refused before anything starts.
    w.app.update(*editor.read(w.app).name_input(),
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     input.replace_text_in_range(std::nullopt, " \t\u00a0", w.window, cx);
                 });
    ASSERT_TRUE(w.click("Save"));
    EXPECT_EQ(save.requests.size(), 1u);
    told.clear();
    for (const auto& note : notes.read(w.app).notifications())
        if (const auto& message = note.read(w.app).message)
            told.emplace_back(message->view());
    EXPECT_EQ(told.back(), "Track name is required");
    EXPECT_FALSE(editor.read(w.app).save_in_progress());
    EXPECT_EQ(w.dialog_count(), 1u);
}

// Enter in the track's name saves it as Save does.
TEST_F(TrackEditorDialogTest, EnterInTheNameSavesAsSaveDoes) {
    open(prepared(true));
    ASSERT_TRUE(w.click("Save"));
    ASSERT_EQ(save.requests.size(), 1u);
    const auto editor = *save.editor.upgrade();
    TrackEditor::finish_save(save.editor, std::unexpected(std::string("disk full")), save.window,
                             w.app);
    w.app.read(*editor.read(w.app).name_input()).focus_handle.focus(w.window);
    w.test_app.draw(w.handle);
    w.test_app.simulate_keystroke(w.handle, "enter");
    w.test_app.run_until_parked();
    ASSERT_EQ(save.requests.size(), 2u);
    EXPECT_FALSE(save.requests[1].save_as);
}

// The program's own save writes in the background; a track it cannot write is told once, with the
// reason after one "Could not save track: ".
TEST_F(TrackEditorDialogTest, ATrackTheSaveCannotWriteIsToldOnce) {
    w.app.set_global(GlobalTrack{});
    PreparedTrackEditor p = prepared(true);
    p.start_save = track_file_save_starter();
    open(std::move(p));
    ASSERT_TRUE(w.click("Save"));
    w.test_app.run_until_parked();
    w.settle();
    std::vector<std::string> told;
    const auto& notes = w.root().notification_list();
    for (const auto& note : notes.read(w.app).notifications())
        if (const auto& message = note.read(w.app).message)
            told.emplace_back(message->view());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(could_not_save_track, 0), 0u) << told[0];
    EXPECT_EQ(told[0].find(could_not_save_track, 1), std::string::npos) << told[0];
    EXPECT_EQ(w.dialog_count(), 1u);
    EXPECT_FALSE(w.button("Save")->info.state.disabled);
}

// Every background thread kept busy until `release`: work handed to the pool meanwhile waits.
struct BusyBackground {
    std::mutex mutex;
    std::condition_variable released;
    bool free = false;

    explicit BusyBackground(kui::App& app) {
        constexpr int more_than_the_pool_has_threads = 16;
        for (int i = 0; i < more_than_the_pool_has_threads; ++i)
            app.background().run([this] {
                std::unique_lock lock(mutex);
                released.wait(lock, [this] { return free; });
            });
    }
    ~BusyBackground() { release(); }
    void release() {
        std::lock_guard lock(mutex);
        free = true;
        released.notify_all();
    }
};

// The tracks folder in the user's Documents may sit on a slow drive: it is made in the
// background, and the Save dialog opens in it only then, so the click never waits for the drive.
TEST_F(TrackEditorDialogTest, TheSaveDialogOfANewTrackOpensInTheTracksFolderMadeInTheBackground) {
    testing::TemporaryFolder documents;
    testing::ScopedEnvironment documents_folder("XDG_DOCUMENTS_DIR", documents.path());
    const auto tracks = documents.path() / "Kelvanor" / "tracks";
    std::vector<FileDialogRequest> asked;
    w.app.set_global(LastUsedFolders{});
    w.app.set_global(GlobalTrack{});
    w.app.set_global(
        FileDialogs{.chooser = [&asked](const FileDialogRequest& request, FileDialogAnswer,
                                        kui::App&) { asked.push_back(request); }});
    PreparedTrackEditor p = prepared(false);
    p.start_save = track_file_save_starter();
    open(std::move(p));

    const kui::Window::AccessNode* save_as = w.button("Save As");
    ASSERT_NE(save_as, nullptr);
    const kui::Point centre{save_as->bounds.origin.x + save_as->bounds.size.width / 2,
                            save_as->bounds.origin.y + save_as->bounds.size.height / 2};
    BusyBackground busy(w.app);
    // Pressed without waiting for the work it starts, which cannot run yet.
    w.test_app.simulate_mouse_down(w.handle, centre);
    w.test_app.simulate_mouse_up(w.handle, centre);
    EXPECT_FALSE(std::filesystem::exists(tracks)) << "not made on the UI thread";
    EXPECT_TRUE(asked.empty());

    busy.release();
    w.test_app.run_until_parked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Track As");
    EXPECT_EQ(asked[0].start_folder, tracks);
    EXPECT_TRUE(std::filesystem::is_directory(tracks));
}

TEST_F(TrackEditorDialogTest, OnlyCancelAndTheCloseButtonCloseTheDialog) {
    open(prepared(true));
    w.test_app.draw(w.handle);
    w.test_app.simulate_keystroke(w.handle, "enter");
    w.test_app.simulate_keystroke(w.handle, "escape");
    w.test_app.simulate_mouse_down(w.handle, {4, 4});
    w.test_app.simulate_mouse_up(w.handle, {4, 4});
    EXPECT_EQ(w.dialog_count(), 1u);
    ASSERT_TRUE(w.click("Cancel"));
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_TRUE(save.requests.empty());

    open(prepared(false));
    ASSERT_TRUE(w.click("Close"));
    EXPECT_EQ(w.dialog_count(), 0u);
}

TEST_F(TrackEditorDialogTest, AFinishedSaveAfterTheWindowClosedReachesNoRoot) {
    open(prepared(true));
    ASSERT_TRUE(w.click("Save"));
    auto editor = *save.editor.upgrade();
    w.app.close_window(w.handle);
    TrackEditor::finish_save(save.editor, std::filesystem::path("/t.ktrck"), save.window, w.app);
    EXPECT_FALSE(editor.read(w.app).save_in_progress());
}

TEST_F(TrackEditorDialogTest, DialogOverAWindowShowsOnePrimaryButton) {
    open(prepared(true));
    // 820 by 620 px at the 14 px rem, the title drawn.
    const kui::Window::AccessNode* panel = w.dialog_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->bounds.size.width, 820.f / 14 * w.window.rem_size());
    EXPECT_FLOAT_EQ(panel->bounds.size.height, 620.f / 14 * w.window.rem_size());
    EXPECT_EQ(w.dialog_title(), "Edit Track");
    const kui::Window::AccessNode* save_button = w.button("Save");
    ASSERT_NE(save_button, nullptr);
    kui::Bounds save_bounds = save_button->bounds;
    kui::Bounds save_as_bounds = w.button("Save As")->bounds;
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_dialog.png"));

    kui::FrameImage frame = w.window.capture_frame(w.app);
    auto sample = [&](kui::Bounds b) {
        return frame.pixel(static_cast<int>(b.origin.x + 5),
                           static_cast<int>(b.origin.y + b.size.height / 2));
    };
    auto expect_near = [](kui::Rgba got, kui::Hsla want) {
        kui::Rgba w = kui::to_rgba(want);
        EXPECT_NEAR(got.r, w.r, 0.02);
        EXPECT_NEAR(got.g, w.g, 0.02);
        EXPECT_NEAR(got.b, w.b, 0.02);
    };
    expect_near(sample(save_bounds), design::button_colors({.kind = ButtonKind::primary},
                                                           design::ButtonState::normal, false)
                                         .background);
    expect_near(sample(save_as_bounds), design::button_colors({.kind = ButtonKind::secondary},
                                                              design::ButtonState::normal, false)
                                            .background);
}

// The editor over a real outing's outline: a click on the map adds a sector there, a handle
// dragged along the outline moves its row with the hover dot following the pointer, and the
// frame is kept to look at.
TEST_F(TrackEditorDialogTest, TheMapAddsAndMovesSectorsUnderThePointer) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    const auto track = track_from_outing(*file, "Road America");
    ASSERT_TRUE(track);
    PreparedTrackEditor p = prepare_track_editor(*track, std::nullopt, false);
    p.start_save = save.starter();
    auto editor = open_track_editor_dialog(std::move(p), w.window, w.app);
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    ASSERT_GT(e.canvas_bounds().size.width, 100.0F);
    ASSERT_EQ(e.sectors().size(), 1u);

    // A third of the way round the outline.
    const auto& outline = e.outline().projected;
    const std::size_t third = outline.size() / 3;
    const kui::Point at = e.world_to_screen({outline[third].east, outline[third].north});
    w.click_at(at);
    w.settle();
    ASSERT_EQ(e.sectors().size(), 2u);
    EXPECT_NEAR(static_cast<double>(e.sectors()[1].start_sample), static_cast<double>(third), 3.0);
    EXPECT_EQ(w.app.read(e.sectors()[1].name_input).text(), "S2");

    // Its handle dragged to two thirds of the way round.
    const std::size_t two_thirds = 2 * outline.size() / 3;
    const kui::Point handle = e.world_to_screen(
        {outline[e.sectors()[1].start_sample].east, outline[e.sectors()[1].start_sample].north});
    const kui::Point to = e.world_to_screen({outline[two_thirds].east, outline[two_thirds].north});
    w.test_app.simulate_mouse_move(w.handle, handle);
    w.test_app.simulate_mouse_down(w.handle, handle);
    w.test_app.simulate_mouse_move(w.handle, to);
    w.test_app.simulate_mouse_up(w.handle, to);
    w.settle();
    ASSERT_EQ(e.sectors().size(), 2u) << "a press on a handle adds nothing";
    EXPECT_NEAR(static_cast<double>(e.sectors()[1].start_sample), static_cast<double>(two_thirds),
                3.0);
    EXPECT_EQ(e.dragged_row(), std::nullopt);
    // The hover dot comes back under the pointer, not where the drag began.
    ASSERT_TRUE(e.hovered_point());
    EXPECT_NEAR(static_cast<double>(*e.hovered_point()), static_cast<double>(two_thirds), 3.0);
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_outline.png"));

    // Upright, the map needs no compass; turned, it shows north.
    EXPECT_EQ(w.node(kui::AccessRole::image, "North"), nullptr);
    turn(editor, 15.0F);
    EXPECT_EQ(e.rotation_degrees(), 15.0);
    EXPECT_TRUE(shows_text("15\u00b0"));
    EXPECT_NE(w.node(kui::AccessRole::image, "North"), nullptr);
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_turned.png"));
}

// The map lies on the underlay colour of its strokes; a track without GPS points leaves it bare,
// with nothing written over it.
TEST_F(TrackEditorDialogTest, AMapWithoutPointsIsBareGround) {
    auto editor = open_track_editor_dialog(prepared(false), w.window, w.app);
    w.settle();
    const kui::Bounds map = editor.read(w.app).canvas_bounds();
    ASSERT_GT(map.size.width, 100.0F);
    const kui::Scene& scene = w.window.scene();
    const auto quads = scene.all<kui::QuadPrimitive>();
    const auto ground = std::ranges::find_if(
        quads, [&](const kui::QuadPrimitive* quad) { return quad->bounds == map; });
    ASSERT_NE(ground, quads.end());
    EXPECT_EQ((*ground)->background, design::visualization_tokens().panel);
    for (const kui::TextPrimitive* line : scene.all<kui::TextPrimitive>())
        EXPECT_FALSE(map.contains(line->origin)) << line->line.text();
}

// The checkerboard square of the tile a request asks for: (x + y) mod 2 of its address.
int tile_parity(const std::string& request) {
    const std::string prefix = "/v1/satellite/tile/";
    const std::size_t at = request.find(prefix);
    unsigned zoom = 0, x = 0, y = 0;
    if (at == std::string::npos ||
        std::sscanf(request.c_str() + at + prefix.size(), "%u/%u/%u", &zoom, &x, &y) != 3)
        return 0;
    return static_cast<int>((x + y) % 2);
}

// A recorded outline holds far more points than the map has pixels along it: the editor strokes
// one point per device pixel, also on a display of twice the density.
TEST_F(TrackEditorDialogTest, TheOutlineIsStrokedWithOnePointPerDevicePixel) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    const auto track = track_from_outing(*file, "Road America");
    ASSERT_TRUE(track);
    auto editor = open_track_editor_dialog(prepare_track_editor(*track, std::nullopt, false),
                                           w.window, w.app);
    const auto stroked = [&](float scale) {
        w.window.set_scale_factor(scale);
        w.window.refresh();
        w.settle();
        std::size_t points = 0;
        for (const auto& run : editor.read(w.app).paint_cache().runs) {
            for (std::size_t i = 1; i < run.points.size(); ++i) {
                const kui::Point a = *run.points[i - 1];
                const kui::Point b = *run.points[i];
                EXPECT_FALSE(std::floor(a.x * scale) == std::floor(b.x * scale) &&
                             std::floor(a.y * scale) == std::floor(b.y * scale))
                    << "two points of one device pixel at scale " << scale;
            }
            points += run.points.size();
        }
        return points;
    };
    const std::size_t outline = editor.read(w.app).outline().projected.size();
    const std::size_t at_one = stroked(1.0F);
    EXPECT_GT(at_one, 0u);
    EXPECT_LT(at_one, outline / 2);
    EXPECT_GT(stroked(2.0F), at_one) << "more pixels keep more points";
}

// The outline is painted stretch by stretch in its order, each stretch's underlay just before its
// line: where the outline passes over itself, the later stretch lies on top of the earlier one,
// underlay and all.
TEST_F(TrackEditorDialogTest, EachStretchOfTheOutlineIsPaintedOverItsOwnUnderlayInOrder) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    const auto track = track_from_outing(*file, "Road America");
    ASSERT_TRUE(track);
    auto editor = open_track_editor_dialog(prepare_track_editor(*track, std::nullopt, false),
                                           w.window, w.app);
    w.settle();
    const kui::Hsla underlay = design::visualization_tokens().panel;
    std::vector<const kui::PathPrimitive*> strokes;
    for (const kui::PathPrimitive* path : w.window.scene().all<kui::PathPrimitive>())
        if (path->stroke && (path->color == underlay || !strokes.empty()))
            strokes.push_back(path);
    std::size_t pairs = 0;
    while (2 * pairs + 1 < strokes.size() && strokes[2 * pairs]->color == underlay) {
        SCOPED_TRACE(pairs);
        const kui::PathPrimitive& under = *strokes[2 * pairs];
        const kui::PathPrimitive& line = *strokes[2 * pairs + 1];
        ASSERT_NE(line.color, underlay) << "an underlay right after an underlay";
        EXPECT_EQ(under.path.commands().size(), line.path.commands().size());
        EXPECT_EQ(under.path.bounds(), line.path.bounds()) << "the line on its own underlay";
        EXPECT_NEAR(under.stroke->width - line.stroke->width, 3.0F / 14.0F * w.window.rem_size(),
                    1e-4F);
        ++pairs;
    }
    EXPECT_GT(pairs, 4u);
    for (std::size_t k = 2 * pairs; k < strokes.size(); ++k)
        EXPECT_NE(strokes[k]->color, underlay) << "every underlay lies under the line after it";
}

// With a maps proxy the editor draws its tiles under the outline once switched on; with a proxy
// that cannot be reached it says so once and the map goes on without imagery.
TEST_F(TrackEditorDialogTest, SatelliteImageryComesFromTheProxyOrIsSaidToBeMissing) {
    testing::TemporaryFolder folder;
    ::setenv("XDG_DATA_HOME", folder.path().c_str(),
             1);  // the tile cache lives in the test's folder
    // Tiles in a checkerboard of green and blue, so that a tile drawn out of its place shows.
    const std::string green = testing::png_tile(QColor(0, 200, 0));
    const std::string blue = testing::png_tile(QColor(0, 0, 200));
    testing::LoopbackProxy proxy([&](const std::string& request) {
        if (request.find("/v1/satellite/viewport?") != std::string::npos)
            return testing::LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":"Imagery test"})"};
        return testing::LoopbackProxy::Reply{.status = 200,
                                             .headers = {"Cache-Control: max-age=600"},
                                             .body = tile_parity(request) == 0 ? green : blue};
    });
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    const auto track = track_from_outing(*file, "Road America");
    for (const auto& [url, reachable] :
         {std::pair{proxy.url(), true}, std::pair{std::string("http://127.0.0.1:1"), false}}) {
        w.app.set_global(GlobalMapsConfig::from_cli(url, 16, 180, 20, false));
        auto editor = open_track_editor_dialog(prepare_track_editor(*track, std::nullopt, false),
                                               w.window, w.app);
        w.settle();
        EXPECT_FALSE(editor.read(w.app).satellite_visible());
        ASSERT_TRUE(w.click("Show Satellite Map"));
        EXPECT_NE(w.button("Hide Satellite Map"), nullptr);
        EXPECT_TRUE(proxy.requests().empty() || !reachable)
            << "nothing is asked for before the view has been still";
        // The view stays still: tiles and the copyright are asked for once it has settled.
        for (int i = 0; i < 50 && proxy.requests().empty() == reachable; ++i) {
            w.test_app.advance_clock(settle_delay);
            w.settle();
        }
        for (int i = 0; i < 20; ++i) {
            w.test_app.advance_clock(settle_delay);
            w.settle();
        }
        const TrackEditor& e = editor.read(w.app);
        EXPECT_TRUE(e.satellite_visible());
        EXPECT_EQ(e.satellite()->last_error().has_value(), !reachable);
        EXPECT_EQ(e.satellite()->copyright(),
                  reachable ? std::optional<std::string>("Imagery test") : std::nullopt);
        const kui::Bounds map = e.canvas_bounds();
        kui::FrameImage frame = w.window.capture_frame(w.app);
        const auto pixel =
            frame.pixel(static_cast<int>(map.origin.x + 4), static_cast<int>(map.origin.y + 4));
        if (reachable) {
            ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_satellite.png"));
            EXPECT_NE(tile_at(frame, {map.origin.x + 4, map.origin.y + 4}), 0)
                << "a tile under the map's corner";
            // Turned, the tiles turn with the map: they cover the whole of it, and each point of
            // the ground still shows the tile it showed upright.
            const auto upright = ground_colours(e);
            turn(editor, 15.0F);
            EXPECT_TRUE(shows_text("Imagery test"))
                << "the attribution stays, clear of the compass";
            for (int i = 0; i < 20 && !tiled_corners(e); ++i) {
                w.test_app.advance_clock(settle_delay);
                w.settle();
            }
            EXPECT_EQ(e.rotation_degrees(), 15.0);
            EXPECT_TRUE(tiled_corners(e)) << "tiles under every corner of the turned map";
            const kui::FrameImage turned = w.window.capture_frame(w.app);
            std::size_t compared = 0;
            std::size_t same = 0;
            for (const auto& [ground, colour] : upright) {
                const kui::Point at = e.world_to_screen(ground);
                if (!e.canvas_bounds().contains(at))
                    continue;
                if (const int now = tile_at(turned, at); now != 0) {
                    ++compared;
                    same += now == colour ? 1 : 0;
                }
            }
            EXPECT_GE(compared, 60U);
            EXPECT_GE(same, compared * 95 / 100) << "of " << compared << " points of the ground";
            ASSERT_TRUE(
                testing::save_screenshot(w.window, w.app, "track_editor_satellite_turned.png"));
        } else {
            EXPECT_LT(pixel.g, 0.4F);
            const auto drawn = texts();
            EXPECT_TRUE(std::ranges::any_of(drawn, [&](const std::string& text) {
                return text == *e.satellite()->last_error();
            })) << "the failure is said";
            ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_no_imagery.png"));
        }
        ASSERT_TRUE(w.click("Cancel"));
    }
    EXPECT_FALSE(proxy.requests().empty());
}

// A tile whose reply gives it no lifetime is too old to be shown once it has arrived: the editor's
// map drops it and asks for it anew, showing none of it, until the proxy sends one that lasts.
TEST_F(TrackEditorDialogTest, AnExpiredTileIsDroppedFromTheMapAndAskedForAnew) {
    testing::TemporaryFolder folder;
    ::setenv("XDG_DATA_HOME", folder.path().c_str(),
             1);  // the tile cache lives in the test's folder
    std::atomic<bool> lasting{false};
    const std::string green = testing::png_tile(QColor(0, 200, 0));
    testing::LoopbackProxy proxy([&](const std::string& request) {
        if (request.find("/v1/satellite/viewport?") != std::string::npos)
            return testing::LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":"Imagery test"})"};
        if (lasting)
            return testing::LoopbackProxy::Reply{
                .status = 200, .headers = {"Cache-Control: max-age=600"}, .body = green};
        return testing::LoopbackProxy::Reply{.status = 200, .headers = {}, .body = green};
    });
    const auto tile_requests = [&] {
        const auto all = proxy.requests();
        return std::ranges::count_if(all, [](const std::string& request) {
            return request.find("/v1/satellite/tile/") != std::string::npos;
        });
    };
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    w.app.set_global(GlobalMapsConfig::from_cli(proxy.url(), 16, 180, 20, false));
    auto editor = open_track_editor_dialog(
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false),
        w.window, w.app);
    w.settle();
    ASSERT_TRUE(w.click("Show Satellite Map"));
    const auto still_frames = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            w.test_app.advance_clock(settle_delay);
            w.settle();
        }
    };
    for (int i = 0; i < 50 && tile_requests() == 0; ++i)
        still_frames(1);
    still_frames(3);
    const kui::Point corner = editor.read(w.app).canvas_bounds().origin + kui::Point{4, 4};
    EXPECT_EQ(tile_at(w.window.capture_frame(w.app), corner), 0) << "no tile may be shown";
    const auto asked = tile_requests();
    ASSERT_GT(asked, 0);
    still_frames(3);
    EXPECT_GT(tile_requests(), asked) << "the dropped tiles are asked for again";

    lasting = true;
    for (int i = 0; i < 20 && tile_at(w.window.capture_frame(w.app), corner) == 0; ++i)
        still_frames(1);
    EXPECT_EQ(tile_at(w.window.capture_frame(w.app), corner), 1) << "the lasting tile is shown";
    still_frames(10);  // the rest of the view's tiles arrive
    const auto settled = tile_requests();
    still_frames(3);
    EXPECT_EQ(tile_requests(), settled) << "a lasting tile is not asked for again";
    ASSERT_TRUE(w.click("Cancel"));
}

// The editor's pane and panel as a user reads them: the preview header, the rotation slider
// with its value and "Auto", the side panel's sectors and name, and the position form of every
// row, the start/finish line's included.
TEST_F(TrackEditorDialogTest, ThePaneAndPanelCarryTheirHeadersRotationAndPositionForm) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    auto editor = open_track_editor_dialog(
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false),
        w.window, w.app);
    w.settle();
    for (const char* text :
         {"Track preview",
          "Left-click the map to add a sector, drag handles to adjust start points.",
          "Track sectors", "Edit names here, drag handles on the map to reposition.", "Track name",
          "Rotation", "0\u00b0"})
        EXPECT_TRUE(shows_text(text)) << text;
    // The sections' titles are labels of the kit, in the foreground colour.
    const design::TypeSpec& label = design::design_type_spec(design::TypeRole::L1);
    for (const char* title : {"Track preview", "Track sectors", "Track name"}) {
        SCOPED_TRACE(title);
        const auto lines = w.window.scene().all<kui::TextPrimitive>();
        const auto drawn = std::ranges::find_if(
            lines, [&](const kui::TextPrimitive* line) { return line->line.text() == title; });
        ASSERT_NE(drawn, lines.end());
        EXPECT_FLOAT_EQ((*drawn)->line.font_size(), label.size_px);
        EXPECT_EQ((*drawn)->line.runs().front().font.weight.value, static_cast<int>(label.weight));
        EXPECT_EQ((*drawn)->line.runs().front().color, design::design_color("foreground"));
    }

    // "Auto" lays the long axis out and the slider follows it; the slider turns the map back.
    ASSERT_TRUE(w.click("Auto"));
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    const float placed = w.app.read(*e.rotation_slider()).value().end;
    EXPECT_EQ(placed, rotation_slider_value(e.rotation_degrees()));
    EXPECT_TRUE(shows_text(fmt::format("{}\u00b0", static_cast<int>(placed))));
    turn(editor, 300.0F);
    EXPECT_EQ(e.rotation_degrees(), -60.0);
    turn(editor, 181.0F);
    EXPECT_EQ(e.rotation_degrees(), -179.0);
    turn(editor, 200.4F);
    EXPECT_EQ(e.rotation_degrees(), -160.0) << "the slider turns in whole degrees";

    ASSERT_TRUE(w.click("Set position"));
    w.settle();
    for (const char* label : {"Lap distance (m)", "Latitude", "Longitude"})
        EXPECT_TRUE(shows_text(label)) << label;
}

// Where a text of the frame is drawn, cut to the clips that hold it; none when it is not drawn.
void find_drawn_text(const kui::Scene& scene, std::string_view wanted,
                     std::vector<kui::Bounds>& clips,
                     std::optional<std::pair<kui::Bounds, kui::Bounds>>& found) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* clip = std::get_if<kui::PushClip>(&item)) {
            clips.push_back(clip->bounds);
        } else if (std::holds_alternative<kui::PopClip>(item)) {
            if (!clips.empty())
                clips.pop_back();
        } else if (const auto* group = std::get_if<kui::OpacityGroup>(&item)) {
            if (group->content)
                find_drawn_text(*group->content, wanted, clips, found);
        } else if (const auto* text = std::get_if<kui::TextPrimitive>(&item);
                   text && text->line.text() == wanted) {
            const kui::Bounds whole{text->origin, {text->line.width(), text->line_height}};
            kui::Bounds kept = whole;
            for (const kui::Bounds& clip : clips)
                kept = kept.intersect(clip);
            found = std::pair(whole, kept);
        }
    }
}

// A sector's position form is a popover of its "Set position" button: it takes the keyboard
// with the position selected, and a press anywhere outside it closes it.
TEST_F(TrackEditorDialogTest, TheSectorPositionPopoverClosesOnAPressOutsideIt) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    auto editor = open_track_editor_dialog(
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false),
        w.window, w.app);
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    ASSERT_TRUE(w.click("Set position"));
    w.settle();
    ASSERT_EQ(e.position_row(), std::optional<std::size_t>(0));
    EXPECT_TRUE(shows_text("Latitude"));
    const auto& latitude = w.app.read(e.position_inputs()->input(PositionInput::latitude));
    EXPECT_TRUE(latitude.focus_handle.is_focused(w.window)) << "the first sector's coordinates";
    EXPECT_EQ(latitude.selected_range.start, 0u);
    EXPECT_EQ(latitude.selected_range.length(), latitude.text_len()) << "typing replaces it";
    EXPECT_GT(latitude.text_len(), 0u);
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_position_popover.png"));

    std::vector<kui::Bounds> clips;
    std::optional<std::pair<kui::Bounds, kui::Bounds>> heading;
    find_drawn_text(w.window.scene(), "Track sectors", clips, heading);
    ASSERT_TRUE(heading);
    w.click_at(heading->second.center());
    w.settle();
    EXPECT_FALSE(e.position_row());
    EXPECT_FALSE(shows_text("Latitude"));
}

// The sector under the pointer, then the one whose position form is open, carries a label over
// the map beside its start: its number and how far its start lies before the next braking point.
TEST_F(TrackEditorDialogTest, TheSectorUnderThePointerOrBeingPositionedIsLabelledOnTheMap) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    PreparedTrackEditor p =
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false);
    for (int metres = 50; metres < 10000; metres += 100)
        p.markers.push_back({.distance_m = static_cast<double>(metres), .kind = 0});
    p.start_save = save.starter();
    auto editor = open_track_editor_dialog(std::move(p), w.window, w.app);
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    const auto& outline = e.outline().projected;
    const auto screen_of = [&](std::size_t point) {
        return e.world_to_screen({outline[point].east, outline[point].north});
    };
    w.click_at(screen_of(outline.size() / 3));
    w.settle();
    ASSERT_EQ(e.sectors().size(), 2u);
    // The pointer away from every handle: no label.
    w.test_app.simulate_mouse_move(w.handle, {5, 5});
    EXPECT_FALSE(shows_text("m before braking"));

    const kui::Point handle = screen_of(e.sectors()[1].start_sample);
    w.test_app.simulate_mouse_move(w.handle, handle);
    w.settle();
    std::vector<kui::Bounds> clips;
    std::optional<std::pair<kui::Bounds, kui::Bounds>> caption;
    find_drawn_text(w.window.scene(), "m before braking", clips, caption);
    ASSERT_TRUE(caption) << "the hovered sector is labelled";
    const kui::Bounds map = e.canvas_bounds();
    EXPECT_TRUE(caption->first.left() >= map.left() && caption->first.right() <= map.right() &&
                caption->first.top() >= map.top() && caption->first.bottom() <= map.bottom())
        << "within the map";
    EXPECT_LT(std::abs(caption->first.center().y - handle.y), 60.0F) << "beside the start";
    // "S2", the distance and its caption side by side: the distance reads as one phrase with its
    // caption, one word-space apart, and the number stands further off.
    std::vector<kui::Bounds> runs;
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        if (std::abs(line->origin.y + line->line_height / 2 - caption->first.center().y) < 4.0F &&
            line->origin.x < caption->first.left())
            runs.push_back({line->origin, {line->line.width(), line->line_height}});
    std::ranges::sort(runs, {}, [](const kui::Bounds& b) { return b.left(); });
    ASSERT_GE(runs.size(), 2u) << "the number and the distance before the caption";
    const kui::Bounds value = runs.back(), number = runs[runs.size() - 2];
    const float value_gap = caption->first.left() - value.right();
    EXPECT_LE(value_gap, 0.35F * w.window.rem_size()) << "one word-space, not two";
    EXPECT_GT(value.left() - number.right(), value_gap);
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_sector_label.png"));

    // Nothing under the pointer, the row whose position form is open is labelled.
    w.test_app.simulate_mouse_move(w.handle, {5, 5});
    TrackEditor::open_position_form(editor, 0, w.window, w.app);
    w.settle();
    EXPECT_EQ(labelled_sector(e), 0u);
    EXPECT_TRUE(shows_text("m before braking"));
}

// Whatever a row's number ("S10") or distance ("623 m" against "32 m" before braking), every
// row's name field starts and ends where the others do.
TEST_F(TrackEditorDialogTest, EveryRowsNameFieldLinesUpWithTheOthers) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    const telemetry::Track track = *track_from_outing(*file, "Road America");
    PreparedTrackEditor p = prepare_track_editor(track, std::nullopt, false);
    const auto& points = *p.outline.points;
    constexpr std::size_t rows = 11;
    p.sectors.clear();
    for (std::size_t i = 0; i < rows; ++i)
        p.sectors.push_back(
            {.name = fmt::format("S{}", i + 1), .start_point = points[points.size() * i / rows]});
    // Braking points far apart: the rows lie from a few metres to many hundreds before one.
    for (const double metres : {900.0, 1700.0, 2300.0, 3100.0, 4800.0, 5600.0})
        p.markers.push_back({.distance_m = metres, .kind = 0});
    p.start_save = save.starter();
    auto editor = open_track_editor_dialog(std::move(p), w.window, w.app);
    w.settle();
    ASSERT_EQ(editor.read(w.app).sectors().size(), rows);
    std::set<std::size_t> hint_lengths;
    for (const std::string& text : texts())
        if (text.ends_with(" m before braking"))
            hint_lengths.insert(text.size());
    EXPECT_GT(hint_lengths.size(), 1u) << "distances of different lengths";

    std::vector<kui::Bounds> fields;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::text_input)
            fields.push_back(node.bounds);
    std::ranges::sort(fields, {}, [](const kui::Bounds& b) { return b.top(); });
    ASSERT_GT(fields.size(), rows) << "the rows' names and the track's name";
    for (std::size_t row = 1; row < rows; ++row) {
        EXPECT_FLOAT_EQ(fields[row].left(), fields[0].left()) << "S" << row + 1;
        EXPECT_FLOAT_EQ(fields[row].right(), fields[0].right()) << "S" << row + 1;
    }
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_sector_rows.png"));
}

// Every sector but the first can be removed; the first row's button is shown disabled and
// removes nothing.
TEST_F(TrackEditorDialogTest, OnlyTheSectorsAfterTheFirstOfferToBeRemoved) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    PreparedTrackEditor p =
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false);
    p.start_save = save.starter();
    auto editor = open_track_editor_dialog(std::move(p), w.window, w.app);
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    const auto& outline = e.outline().projected;
    const auto at = outline[outline.size() / 3];
    w.click_at(e.world_to_screen({at.east, at.north}));
    w.settle();
    ASSERT_EQ(e.sectors().size(), 2u);
    // Top to bottom, one per row.
    const auto remove_buttons = [&] {
        (void)w.node(kui::AccessRole::button, "Remove sector");  // draws a new frame
        std::vector<kui::Window::AccessNode> buttons;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::button &&
                node.info.label.view() == "Remove sector")
                buttons.push_back(node);
        std::ranges::sort(buttons, {}, [](const auto& b) { return b.bounds.top(); });
        return buttons;
    };
    auto buttons = remove_buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].info.state.disabled) << "the start/finish line";
    EXPECT_FALSE(buttons[1].info.state.disabled);
    w.click_at(buttons[0].bounds.center());
    w.settle();
    EXPECT_EQ(e.sectors().size(), 2u) << "the start/finish line stays";
    w.click_at(buttons[1].bounds.center());
    w.settle();
    EXPECT_EQ(e.sectors().size(), 1u) << "the second sector is removed";
    buttons = remove_buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(buttons[0].info.state.disabled);
}

// The side of the handle drawn around `centre` in the colour of a sector after the first, or 0.
float handle_size(const kui::Scene& scene, kui::Point centre) {
    const kui::Hsla colour = design::design_color("muted");
    for (const kui::QuadPrimitive* quad : scene.all<kui::QuadPrimitive>())
        if (quad->background == colour && quad->bounds.size.width < 30.0F &&
            std::abs(quad->bounds.center().x - centre.x) < 1.0F &&
            std::abs(quad->bounds.center().y - centre.y) < 1.0F)
            return quad->bounds.size.width;
    return 0.0F;
}

// A press on a handle only holds it: the row is picked, highlighted and moved once the pointer
// has moved past the drag threshold with the button held, and let go on the release.
TEST_F(TrackEditorDialogTest, AHandleIsPickedWhenItsPressBecomesADrag) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    PreparedTrackEditor p =
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false);
    p.start_save = save.starter();
    auto editor = open_track_editor_dialog(std::move(p), w.window, w.app);
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    const auto& outline = e.outline().projected;
    const auto screen_of = [&](std::size_t point) {
        return e.world_to_screen({outline[point].east, outline[point].north});
    };
    w.click_at(screen_of(outline.size() / 3));
    w.settle();
    ASSERT_EQ(e.sectors().size(), 2u);
    const std::uint64_t start = e.sectors()[1].start_sample;
    const kui::Point handle = screen_of(start);
    // The new row's name holds the keyboard, which highlights it too: hand it back to the map.
    w.window.blur();
    w.settle();
    EXPECT_FLOAT_EQ(handle_size(w.window.scene(), handle), 10.0F) << "5 px radius";

    w.test_app.simulate_mouse_move(w.handle, handle);
    w.test_app.simulate_mouse_down(w.handle, handle);
    w.settle();
    EXPECT_EQ(e.dragged_row(), std::nullopt) << "a press alone picks nothing";
    EXPECT_FLOAT_EQ(handle_size(w.window.scene(), handle), 10.0F);
    w.test_app.simulate_mouse_move(w.handle, {handle.x + 2.0F, handle.y});
    w.settle();
    EXPECT_EQ(e.dragged_row(), std::nullopt) << "within the drag threshold";
    EXPECT_EQ(e.sectors()[1].start_sample, start);

    const kui::Point to = screen_of(2 * outline.size() / 3);
    w.test_app.simulate_mouse_move(w.handle, to);
    w.settle();
    EXPECT_EQ(e.dragged_row(), std::optional<std::size_t>(1));
    EXPECT_NE(e.sectors()[1].start_sample, start);
    EXPECT_FLOAT_EQ(handle_size(w.window.scene(), screen_of(e.sectors()[1].start_sample)), 14.0F)
        << "highlighted while dragged";
    w.test_app.simulate_mouse_up(w.handle, to);
    w.settle();
    EXPECT_EQ(e.dragged_row(), std::nullopt);
    EXPECT_EQ(e.sectors().size(), 2u) << "a press on a handle adds nothing";
}

// A map laid out at a new size keeps its sector handles on their points within the frames the
// window asks for, drawn as a platform draws them: only while the window wants a frame.
TEST_F(TrackEditorDialogTest, TheSectorHandlesFollowTheMapWhenItIsLaidOutAtANewSize) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    PreparedTrackEditor p =
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false);
    p.start_save = save.starter();
    auto editor = open_track_editor_dialog(std::move(p), w.window, w.app);
    w.settle();
    const TrackEditor& e = editor.read(w.app);
    const auto& outline = e.outline().projected;
    const auto screen_of = [&](std::size_t point) {
        return e.world_to_screen({outline[point].east, outline[point].north});
    };
    w.click_at(screen_of(outline.size() / 3));
    w.window.blur();
    w.settle();
    ASSERT_EQ(e.sectors().size(), 2u);
    const std::uint64_t start = e.sectors()[1].start_sample;
    const kui::Point before = screen_of(start);
    ASSERT_FLOAT_EQ(handle_size(w.window.scene(), before), 10.0F);

    // A smaller text size lays the dialog, and the map in it, out smaller.
    orsolt::ui::Theme::global_mut(w.app).font_size = 12.0F;
    orsolt::ui::Theme::sync_design_tokens(w.app);
    w.app.refresh_windows();
    for (int frame = 0; frame < 4 && w.window.needs_draw(); ++frame) {
        w.test_app.run_until_parked();
        w.window.draw(w.app);
    }
    const kui::Point after = screen_of(start);
    ASSERT_GT(std::hypot(after.x - before.x, after.y - before.y), 5.0F) << "the map changed";
    // The handle's 5 design pixels of radius shrink with the text.
    EXPECT_NEAR(handle_size(w.window.scene(), after), 10.0F * 12.0F / 14.0F, 1e-3F)
        << "the handle is on its point";
    EXPECT_FLOAT_EQ(handle_size(w.window.scene(), before), 0.0F) << "and gone from the old one";
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_smaller_text.png"));
}

// The outline's pedal colours follow the colour-vision mode chosen while the editor is open: the
// strokes are built anew in the mode's colours, the next frame keeps them.
TEST_F(TrackEditorDialogTest, TheOutlineIsRepaintedInANewColourVisionMode) {
    struct StandardColoursAfter {
        ~StandardColoursAfter() { design::set_active_color_vision(design::ColorVision::standard); }
    } standard_after;  // the mode holds for the whole process
    w.app.set_global(AppSettingsEntity{w.app.new_entity_with(AppSettings{})});
    auto opened = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                                 "ibt/amg.ibt");
    ASSERT_TRUE(opened) << opened.error().text();
    telemetry::Lap lap;
    lap.file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    lap.start = 0.0;
    lap.end = static_cast<double>(lap.file->sample_count() - 1);
    auto editor = open_track_editor_dialog(prepare_track_editor_from_lap(lap), w.window, w.app);
    w.settle();
    const auto stroked_in = [&](const kui::Hsla& wanted) {
        std::size_t paths = 0;
        for (const kui::PathPrimitive* path : w.window.scene().all<kui::PathPrimitive>())
            paths += path->color.with_alpha(1.0F) == wanted.with_alpha(1.0F) ? 1 : 0;
        return paths;
    };
    const kui::Hsla standard_throttle = design::design_color("success");
    EXPECT_GT(stroked_in(standard_throttle), 0u);
    const std::size_t builds = editor.read(w.app).paint_cache().builds;

    w.app.update(w.app.global<AppSettingsEntity>().entity,
                 [](AppSettings& settings, kui::Context<AppSettings>& cx) {
                     set_color_vision(settings, cx, ColorVisionSetting::red_green);
                 });
    w.settle();
    const kui::Hsla red_green_throttle = design::design_color("success");
    ASSERT_NE(red_green_throttle, standard_throttle);
    EXPECT_EQ(editor.read(w.app).paint_cache().builds, builds + 1);
    EXPECT_GT(stroked_in(red_green_throttle), 0u);
    EXPECT_EQ(stroked_in(standard_throttle), 0u);
    w.window.refresh();
    w.settle();
    EXPECT_EQ(editor.read(w.app).paint_cache().builds, builds + 1) << "kept for the next frame";
}

// A brake segment fades with how hard the brake is pressed at its end: the square root of the
// pressure carries the colour from 45 % to full.
TEST_F(TrackEditorDialogTest, ABrakeSegmentsColourFadesWithThePressure) {
    constexpr double metre = 1.0 / 111194.92664455874;
    std::vector<telemetry::Point> points;
    for (int i = 0; i < 30; ++i)
        points.push_back({0.0, 10.0 * i * metre});
    PreparedTrackEditor p = prepared(false);
    p.outline = build_editor_outline(points);
    for (int i = 0; i < 30; ++i)
        p.pedal_states.push_back({PedalKind::brake, i <= 10 ? 0.25 : i <= 20 ? 0.5 : 1.0});
    open(std::move(p));
    w.settle();
    const kui::Hsla brake = design::design_color("danger");
    std::vector<float> alphas;
    for (const kui::PathPrimitive* path : w.window.scene().all<kui::PathPrimitive>())
        if (path->color.with_alpha(1.0F) == brake.with_alpha(1.0F) &&
            std::ranges::find(alphas, path->color.a) == alphas.end())
            alphas.push_back(path->color.a);
    std::ranges::sort(alphas);
    ASSERT_EQ(alphas.size(), 3u);
    EXPECT_NEAR(alphas[0], brake.a * 0.725F, 1e-6);
    EXPECT_NEAR(alphas[1], brake.a * (std::sqrt(0.5F) * 0.55F + 0.45F), 1e-6);
    EXPECT_NEAR(alphas[2], brake.a, 1e-6);
}

// With imperial units chosen, a sector's position is told in feet, on its row and on the map.
TEST_F(TrackEditorDialogTest, ASectorsPositionIsToldInTheChosenDistanceUnit) {
    AppSettings settings;
    settings.unit_set = UnitSet::Imperial;
    w.app.set_global(AppSettingsEntity{w.app.new_entity_with(std::move(settings))});
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    PreparedTrackEditor p =
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false);
    for (int metres = 50; metres < 10000; metres += 100)
        p.markers.push_back({.distance_m = static_cast<double>(metres), .kind = 0});
    p.start_save = save.starter();
    auto editor = open_track_editor_dialog(std::move(p), w.window, w.app);
    w.settle();
    TrackEditor::open_position_form(editor, 0, w.window, w.app);
    w.settle();
    EXPECT_TRUE(shows_text("ft before braking"));
    EXPECT_FALSE(shows_text("m before braking"));
}

// The sector rows' buttons sit at the dialog's right edge: their tooltips stay whole, within
// the window.
TEST_F(TrackEditorDialogTest, TheTooltipOfARowsButtonIsDrawnWhole) {
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    open_track_editor_dialog(
        prepare_track_editor(*track_from_outing(*file, "Road America"), std::nullopt, false),
        w.window, w.app);
    w.settle();
    const kui::Window::AccessNode* button = w.button("Set position");
    ASSERT_NE(button, nullptr);
    w.test_app.simulate_mouse_move(w.handle, button->bounds.center());
    w.settle();
    w.test_app.advance_clock(std::chrono::milliseconds(800));
    w.settle();
    std::vector<kui::Bounds> clips;
    std::optional<std::pair<kui::Bounds, kui::Bounds>> drawn;
    find_drawn_text(w.window.scene(), "Set position", clips, drawn);
    ASSERT_TRUE(drawn.has_value()) << "no tooltip";
    const auto& [whole, kept] = *drawn;
    EXPECT_EQ(kept.size.width, whole.size.width) << "cut at x " << kept.right();
    EXPECT_LE(whole.right(), w.window.viewport_size().width);
    ASSERT_TRUE(testing::save_screenshot(w.window, w.app, "track_editor_row_tooltip.png"));
}

// Only a satellite map switched off on the command line leaves the editor without imagery: it
// has no layer and no toggle. A proxy address with no host still gives a layer, whose failure is
// said under the map once the imagery is shown.
TEST_F(TrackEditorDialogTest, OnlyASatelliteMapSwitchedOffHasNoToggle) {
    testing::TemporaryFolder folder;
    ::setenv("XDG_DATA_HOME", folder.path().c_str(),
             1);  // the tile cache lives in the test's folder
    auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                               "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    ASSERT_TRUE(file) << file.error().text();
    const auto track = track_from_outing(*file, "Road America");
    const auto open_editor = [&](bool disabled) {
        w.app.set_global(GlobalMapsConfig::from_cli("", 16, 180, 20, disabled));
        auto editor = open_track_editor_dialog(prepare_track_editor(*track, std::nullopt, false),
                                               w.window, w.app);
        w.settle();
        return editor;
    };
    {
        const auto editor = open_editor(true);
        EXPECT_EQ(editor.read(w.app).satellite(), nullptr);
        EXPECT_EQ(w.button("Show Satellite Map"), nullptr);
        ASSERT_TRUE(w.click("Cancel"));
        w.settle();
    }
    const auto editor = open_editor(false);
    ASSERT_NE(editor.read(w.app).satellite(), nullptr);
    ASSERT_TRUE(w.click("Show Satellite Map"));
    for (int i = 0; i < 20 && !editor.read(w.app).satellite()->last_error(); ++i) {
        w.test_app.advance_clock(settle_delay);
        w.settle();
    }
    const auto& error = editor.read(w.app).satellite()->last_error();
    ASSERT_TRUE(error) << "the tiles of an address without a host fail";
    EXPECT_TRUE(shows_text(*error)) << "the failure is said under the map";
    ASSERT_TRUE(w.click("Cancel"));
}

}  // namespace
}  // namespace kelvanor::desk
