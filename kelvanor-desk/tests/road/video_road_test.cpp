// The video road: a VBO whose logger filmed the run, with its video beside it (a counter video
// made by ffmpeg, each frame showing its own number), opened from the command line; the lap's
// video shows in the video panel, follows the cursor as the person clicks along a plot, and the
// lap is exported as a clip from its row's menu. The clip is read back frame by frame; the main
// window is closed with the scripts window open, and the next start shows the video again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/video_fullscreen.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/video/video_clip.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "road/road_views.hpp"
#include "support/telemetry_plot_probe.hpp"
#include "support/test_videos.hpp"
#include "support/video_panel_probe.hpp"
#include "ui-framework/scene.hpp"

#include <QCloseEvent>
#include <QCoreApplication>

namespace kelvanor::desk {
namespace {

using testing::click_text_on_top;
using testing::ProgramHome;
using testing::RoadProgram;

constexpr const char* vbo_name = "25IR05_RdAm_FP1_Run05_TL.vbo";
// The name the VBO's video section gives its first file.
constexpr const char* video_name = "25IR05_RdAm_FP1_Run05_TL_0001.mp4";
// The run's video times reach 254 s; small and coarse, so that it is made in a moment.
const media::testing::CounterVideo counter{.width = 160,
                                           .height = 120,
                                           .frame_rate = 10,
                                           .seconds = 260.0,
                                           .keyframe_interval = 10,
                                           .with_sound = false,
                                           .index_at_front = false};

// A copy of the run in the home's documents, with its video beside it.
std::filesystem::path run_with_its_video(const ProgramHome& home) {
    const std::filesystem::path run = home.documents() / "Run05";
    std::filesystem::create_directories(run);
    std::filesystem::copy_file(testing::testdata(std::string("vbo/") + vbo_name), run / vbo_name);
    media::testing::make_counter_video(run, video_name, counter);
    return run;
}

// The first picture of the counter video painted in the scene, inside groups too.
const kui::ImageData* painted_video_picture(const kui::Scene& scene) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* image = std::get_if<kui::ImagePrimitive>(&item)) {
            if (image->image && image->image->width == counter.width &&
                image->image->height == counter.height)
                return image->image.get();
        } else if (const auto* group = std::get_if<kui::OpacityGroup>(&item)) {
            if (const kui::ImageData* inner =
                    group->content ? painted_video_picture(*group->content) : nullptr)
                return inner;
        }
    }
    return nullptr;
}

// Where the first picture of the counter video is painted, inside groups too.
std::optional<kui::Bounds> painted_picture_bounds(const kui::Scene& scene) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* image = std::get_if<kui::ImagePrimitive>(&item)) {
            if (image->image && image->image->width == counter.width &&
                image->image->height == counter.height)
                return image->bounds;
        } else if (const auto* group = std::get_if<kui::OpacityGroup>(&item)) {
            if (group->content)
                if (auto inner = painted_picture_bounds(*group->content))
                    return inner;
        }
    }
    return std::nullopt;
}

// The position of the frame the window shows, read from the number its picture carries; none
// until a picture of the video is painted.
std::optional<std::int64_t> shown_position(RoadProgram& program) {
    const kui::ImageData* picture = painted_video_picture(program.window().scene());
    if (picture == nullptr)
        return std::nullopt;
    const std::size_t size = static_cast<std::size_t>(picture->width) * picture->height * 4;
    const std::uint8_t* pixels = picture->bgra != nullptr ? picture->bgra : picture->rgba.data();
    if (picture->bgra == nullptr && picture->rgba.size() < size)
        return std::nullopt;
    // Green is the second byte in either order, which is all the bars are read by.
    const media::BgraImage shown{.id = 0,
                                 .width = static_cast<std::uint32_t>(picture->width),
                                 .height = static_cast<std::uint32_t>(picture->height),
                                 .pixels = std::vector<std::uint8_t>(pixels, pixels + size)};
    return std::int64_t{media::testing::read_frame_number(shown)} * 1'000'000 / counter.frame_rate;
}

// Clicks the plot at a share of its width and waits until the video shows a new frame there.
std::optional<std::int64_t> scrub_to(RoadProgram& program, const kui::Entity<TelemetryPlot>& plot,
                                     float share, std::optional<std::int64_t> before) {
    const kui::Bounds area = TelemetryPlotProbe::drawing_area(plot.read(program.app()));
    program.click(QPoint(static_cast<int>(area.origin.x + share * area.size.width),
                         static_cast<int>(area.origin.y + area.size.height / 2)));
    std::optional<std::int64_t> shown;
    program.settle_until([&] {
        shown = shown_position(program);
        return shown && shown != before;
    });
    return shown;
}

TEST(AVideoRoad, ALapsVideoFollowsTheCursorAndIsExportedAsAClipOfTheLap) {
    ProgramHome home;
    const std::filesystem::path run = run_with_its_video(home);
    const std::filesystem::path clip = home.documents() / "out lap.mp4";
    {
        RoadProgram program(home);
        const auto outing = testing::load_vbo_with_its_track(program, run / vbo_name);
        const auto laps = testing::laps_of(program, outing);
        ASSERT_GE(laps.size(), 2U);
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
        ASSERT_TRUE(program.settle_until([&] { return shown_position(program).has_value(); }))
            << "the lap's video opens in the panel";
        EXPECT_FALSE(program.shows_text("No laps with videos selected"));

        // Clicked along the speed plot, the video shows the frame at the cursor, later and later.
        const auto speed = *testing::plot_titled(program, "Speed");
        ASSERT_TRUE(program.settle_until([&] { return testing::traces_drawn(program, speed); }));
        const auto early = scrub_to(program, speed, 0.25F, shown_position(program));
        ASSERT_TRUE(early);
        const auto late = scrub_to(program, speed, 0.75F, early);
        ASSERT_TRUE(late);
        EXPECT_GT(*late - *early, 20'000'000) << "a half of a lap of some minutes lies between";
        program.screenshot("9_video_scrubbed");

        // The lap's menu exports its video alone.
        program.app().set_global(
            FileDialogs{.chooser = [&](const FileDialogRequest&, FileDialogAnswer reply,
                                       kui::App&) { reply({clip}); }});
        const auto* row = testing::lap_row(program, laps[0]);
        ASSERT_NE(row, nullptr);
        const QPoint on_row(static_cast<int>(row->bounds.origin.x + row->bounds.size.width / 2),
                            static_cast<int>(row->bounds.origin.y + row->bounds.size.height / 2));
        program.drag(on_row, on_row, Qt::RightButton);
        ASSERT_TRUE(click_text_on_top(program, "Export")) << "the lap's menu";
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Export Lap"); }));
        program.screenshot("9_export_lap_dialog_opened");
        // A lap with video offers its data with the video first.
        ASSERT_TRUE(click_text_on_top(program, "Data and Video  (.xkln)")) << "the dialog's format";
        ASSERT_TRUE(click_text_on_top(program, "Video Only (.mp4)"));
        program.screenshot("9_export_lap_dialog");
        const auto export_button = program.nodes(kui::AccessRole::button, "Export");
        ASSERT_FALSE(export_button.empty());
        ASSERT_TRUE(program.click_node(export_button.back()));
        ASSERT_TRUE(program.settle_until([&] {
            std::error_code error;
            return std::filesystem::file_size(clip, error) > 0 && !error &&
                   !program.shows_text("Export Lap");
        })) << "the clip is written";
        // Its frames are the video's own, in order, from where the lap starts.
        ASSERT_TRUE(program.settle_until([&] {
            return media::testing::frame_numbers_of(clip, counter.width, counter.height).size() >
                   10;
        }));
        const auto frames = media::testing::frame_numbers_of(clip, counter.width, counter.height);
        for (std::size_t i = 1; i < frames.size(); ++i)
            ASSERT_GT(frames[i], frames[i - 1]) << "frame " << i;
        EXPECT_GT(frames.size(), 100U) << "the clip lasts the out lap";
        program.screenshot("9_clip_exported");
        ASSERT_TRUE(program.click_text("Scripts"));  // left open as the main window closes
        ASSERT_GT(program.app().windows().size(), 1U) << "the scripts window is open";
    }

    RoadProgram again(home);
    ASSERT_TRUE(again.settle_until([&] { return shown_position(again).has_value(); }))
        << "the selected lap's video shows again after the restart";
}

// A lap's video put full screen fills the window's body below the title bar, without the
// body's padding: the page tabs and the add-page button stay in sight above it; escape brings the
// pages back.
TEST(AVideoRoad, AFullScreenVideoFillsTheBodyBelowTheTitleBar) {
    ProgramHome home;
    const std::filesystem::path run = run_with_its_video(home);
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program, run / vbo_name);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_GE(laps.size(), 1U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.settle_until([&] { return shown_position(program).has_value(); }));
    auto selection = program.app().global<SelectedLapsEntity>().entity;
    program.app().update(selection, [&](SelectedLaps& s, SelectionContext& cx) {
        set_fullscreen_lap(s, cx, s.entries.front().lap);
    });
    program.settle();
    const auto add_page = program.nodes(kui::AccessRole::button, "Add Page");
    ASSERT_EQ(add_page.size(), 1U) << "the title bar is still drawn";
    const std::optional<kui::Bounds> picture = painted_picture_bounds(program.window().scene());
    ASSERT_TRUE(picture);
    program.screenshot("9_fullscreen_video");
    EXPECT_GE(picture->top(), add_page.front()->bounds.bottom()) << "below the title bar";
    const kui::Size window = program.window().viewport_size();
    // The picture keeps its proportions: it fills the body's height, which no padding narrows.
    EXPECT_GT(picture->bottom(), window.height - 4.0F);
    EXPECT_LT(picture->top(), add_page.front()->bounds.bottom() + 16.0F);
    EXPECT_FALSE(program.shows_text("Speed")) << "the pages give way to the video";

    program.key(Qt::Key_Escape);
    program.settle();
    EXPECT_FALSE(selection.read(program.app()).fullscreen);
}

// Played, the cursor moves on at every tick of playback, and the panel looks at the video's
// answers once a tick: the picture follows the cursor.
TEST(AVideoRoad, TheVideoFollowsACursorThatMovesOnAtEveryTick) {
    ProgramHome home;
    const std::filesystem::path run = run_with_its_video(home);
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program, run / vbo_name);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_FALSE(laps.empty());
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.settle_until([&] { return shown_position(program).has_value(); }));

    kui::App& app = program.app();
    const auto& cursor = app.global<CursorEntity>().entity;
    std::set<std::int64_t> shown;
    for (int tick = 1; tick <= 40; ++tick) {
        // A tick of playback (its origin is 4): the cursor moves some metres on along the lap.
        app.update(cursor, [&](CursorState& state, CursorContext& c) {
            set_value(state, c, 500.0 + 8.0 * tick, ChangeOrigin{4});
        });
        program.settle();
        // The video's answer comes back before the panel's next look, the one look of this tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        program.let_time_pass(std::chrono::milliseconds(20));
        if (const auto position = shown_position(program))
            shown.insert(*position);
    }
    EXPECT_GE(shown.size(), 14U) << "the picture moves on with the cursor";
}

// The cursor moves twice while the clip's look-up of the first move is out (each move is one
// look-up): the answer for the first move comes back outdated. It neither moves the picture nor
// draws it again (the worker is asked for no frame there); the clip asks once more, for where the
// cursor is now, and rests on that frame.
TEST(AVideoRoad, AnAnswerForACursorThatMovedOnLeavesThePictureAndIsAskedAgain) {
    ProgramHome home;
    const std::filesystem::path run = run_with_its_video(home);
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program, run / vbo_name);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_FALSE(laps.empty());
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.settle_until([&] { return shown_position(program).has_value(); }));

    kui::App& app = program.app();
    const auto& cursor = app.global<CursorEntity>().entity;
    const auto& panel = app.global<VideoPanelEntity>().entity;
    const auto move_to = [&](double metres) {
        app.update(cursor, [&](CursorState& state, CursorContext& c) {
            set_value(state, c, metres, ChangeOrigin{0});
        });
    };
    // The frame the clip rests on with the cursor there.
    const auto rest_at = [&](double metres) {
        move_to(metres);
        const auto before = shown_position(program);
        std::optional<std::int64_t> shown;
        EXPECT_TRUE(program.settle_until([&] {
            shown = shown_position(program);
            return shown && shown != before && !VideoPanelProbe::busy(panel.read(app), app);
        })) << "at "
            << metres << " m";
        return shown;
    };
    constexpr double first_m = 1500.0;
    constexpr double then_m = 900.0;
    const auto first_frame = rest_at(first_m);
    const auto resting_frame = rest_at(500.0);
    ASSERT_TRUE(first_frame && resting_frame);
    const VideoClip& clip = *panel.read(app).clips().front();
    const std::uint64_t asked = VideoPanelProbe::frames_asked(clip);

    const std::uint64_t series = VideoPanelProbe::sync_generation(clip);
    move_to(first_m);
    EXPECT_EQ(VideoPanelProbe::sync_generation(clip), series + 1) << "one move, one look-up";
    // The look-up of the first move is answered while the program is still busy with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    move_to(then_m);
    std::set<std::int64_t> shown;
    ASSERT_TRUE(program.settle_until([&] {
        const auto now = shown_position(program);
        if (now && now != resting_frame)
            shown.insert(*now);
        return now != resting_frame && !VideoPanelProbe::busy(panel.read(app), app);
    })) << "the clip shows the frame at the cursor's second place";
    EXPECT_FALSE(shown.contains(*first_frame)) << "the outdated answer moved the picture";
    EXPECT_EQ(VideoPanelProbe::frames_asked(clip), asked + 1)
        << "one frame asked for: the one where the cursor is now";
    EXPECT_EQ(shown.size(), 1U) << "one new picture";
}

// The video panel's window of its own, moved by its user and closed, opens again where it was
// left: later in the same run, and at the next start, where the window left open comes back.
TEST(AVideoRoad, APopOutWindowMovedAndClosedOpensAgainWhereItWasLeft) {
    ProgramHome home;
    const auto popout_window = [](RoadProgram& program) {
        kui::App& app = program.app();
        return app.global<VideoPanelEntity>().entity.read(app).popout_window();
    };
    QPoint left_at;
    {
        RoadProgram program(home);
        ASSERT_TRUE(testing::click_button(program, "Pop out Video Panel"));
        ASSERT_TRUE(popout_window(program));
        QWindow* opened = RoadProgram::newest_qwindow();
        left_at = opened->geometry().topLeft() + QPoint(120, 80);
        opened->setPosition(left_at);
        QCoreApplication::processEvents();
        program.settle();
        QCloseEvent close;  // its title bar's close
        QCoreApplication::sendEvent(opened, &close);
        program.settle();
        ASSERT_FALSE(popout_window(program)) << "docked again";

        ASSERT_TRUE(testing::click_button(program, "Pop out Video Panel"));
        ASSERT_TRUE(popout_window(program));
        EXPECT_EQ(RoadProgram::newest_qwindow()->geometry().topLeft(), left_at);
    }  // the main window closes with the video window open

    RoadProgram again(home);
    ASSERT_TRUE(popout_window(again)) << "the window left open comes back";
    EXPECT_EQ(RoadProgram::newest_qwindow()->geometry().topLeft(), left_at);
}

// The lines of text drawn inside the view's painted bounds, top to bottom, in one string.
std::string lines_inside(RoadProgram& program, kui::EntityId view) {
    std::string joined;
    for (const kui::TextPrimitive* line : program.window().scene().all<kui::TextPrimitive>())
        if (ViewBounds::contains(view, line->origin.x + 1, line->origin.y + 1))
            joined += line->line.text();
    return joined;
}

std::string without_spaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

// A VBO names its video, but the file beside it is missing or is no video: the lap's tile keeps
// its coloured frame and says in it why it shows no picture.
TEST(AVideoRoad, ALapWhoseVideoCannotBeOpenedSaysWhyInItsTile) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& run)> lay_out;
        std::function<std::string(const std::filesystem::path& run)> expected;
    };
    const std::vector<Case> cases = {
        {"no file beside the run", [](const std::filesystem::path&) {},
         [](const std::filesystem::path& run) {
             return "Video file not found: " + std::string(video_name) + " (looked for in " +
                    run.string() + ")";
         }},
        {"a file that is no video",
         [](const std::filesystem::path& run) { std::ofstream(run / video_name) << "not a video"; },
         [](const std::filesystem::path&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        ProgramHome home;
        const std::filesystem::path run = home.documents() / "Run05";
        std::filesystem::create_directories(run);
        std::filesystem::copy_file(testing::testdata(std::string("vbo/") + vbo_name),
                                   run / vbo_name);
        c.lay_out(run);
        RoadProgram program(home);
        const auto outing = testing::load_vbo_with_its_track(program, run / vbo_name);
        const auto laps = testing::laps_of(program, outing);
        ASSERT_GE(laps.size(), 2U) << c.name;
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0]))) << c.name;
        const auto& panel = program.app().global<VideoPanelEntity>().entity;
        std::string failure;
        std::optional<kui::EntityId> tile;
        ASSERT_TRUE(program.settle_until([&] {
            const auto& clips = panel.read(program.app()).clips();
            if (clips.size() == 1 && clips.front()->failure()) {
                failure = *clips.front()->failure();
                tile = clips.front()->lap().id();
            }
            return !failure.empty();
        })) << c.name
            << ": the clip fails to open";
        if (const std::string expected = c.expected(run); !expected.empty()) {
            EXPECT_EQ(failure, expected) << c.name;
        }
        program.settle();
        program.screenshot("video_cannot_open");
        // The tile's lines, read together, are the failure (wrapped at the tile's width).
        EXPECT_EQ(without_spaces(lines_inside(program, *tile)), without_spaces(failure)) << c.name;
        EXPECT_FALSE(program.shows_text("No laps with videos selected")) << c.name;
    }
}

// With the pointer over the tile of a lap whose video is missing, the control bar shows over the
// tile's foot: the tile's reason moves above the bar, so that no line of it lies under the bar's
// times, buttons or shade.
TEST(AVideoRoad, AMissingVideosReasonStaysAboveTheControlBar) {
    ProgramHome home;
    const std::filesystem::path run = home.documents() / "Run05";
    std::filesystem::create_directories(run);
    std::filesystem::copy_file(testing::testdata(std::string("vbo/") + vbo_name), run / vbo_name);
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program, run / vbo_name);
    const auto laps = testing::laps_of(program, outing);
    ASSERT_GE(laps.size(), 2U);
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[0])));
    ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
    const auto& panel = program.app().global<VideoPanelEntity>().entity;
    std::vector<kui::EntityId> tiles;
    std::string failure;
    ASSERT_TRUE(program.settle_until([&] {
        tiles.clear();
        for (const auto& clip : panel.read(program.app()).clips())
            if (clip->failure()) {
                tiles.push_back(clip->lap().id());
                failure = *clip->failure();
            }
        return tiles.size() == 2;
    })) << "both laps' clips fail to open";
    program.settle();
    // The video panel narrowed by its split: its tiles are little taller than the bar.
    const auto tile = ViewBounds::bounds(tiles.front());
    ASSERT_TRUE(tile.has_value());
    const int split_x = static_cast<int>(tile->left()) - 8;
    program.drag({split_x, 400}, {split_x + 150, 400});
    program.settle();
    const auto lower = ViewBounds::bounds(tiles.back());
    const auto upper = ViewBounds::bounds(tiles.front());
    ASSERT_TRUE(lower && upper);
    const kui::Bounds last = lower->bottom() > upper->bottom() ? *lower : *upper;
    const kui::EntityId last_tile =
        lower->bottom() > upper->bottom() ? tiles.back() : tiles.front();
    program.move({static_cast<int>(last.center().x), static_cast<int>(last.bottom() - 20.0F)});
    program.let_time_pass(std::chrono::milliseconds(300));
    program.move({static_cast<int>(last.center().x) + 1, static_cast<int>(last.bottom() - 20.0F)});
    program.settle();
    program.screenshot("video_missing_under_bar");
    const OverlayRect bar = panel.read(program.app()).overlay().bar;
    ASSERT_GT(bar.height, 0.0F) << "the control bar shows";
    const auto boxes_cross = [](const kui::Bounds& a, const kui::Bounds& b) {
        return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
               b.top() < a.bottom();
    };
    // What the bar draws over the tile: its times and speed, its slider and buttons.
    std::vector<std::pair<std::string, kui::Bounds>> notes;
    std::vector<std::pair<std::string, kui::Bounds>> controls;
    for (const kui::TextPrimitive* line : program.window().scene().all<kui::TextPrimitive>()) {
        const std::string text(line->line.text());
        if (text.empty() ||
            !ViewBounds::contains(last_tile, line->origin.x + 1, line->origin.y + 1))
            continue;
        const kui::Bounds box{line->origin, {line->line.width(), line->line_height}};
        (text.size() >= 4 && failure.find(text) != std::string::npos ? notes : controls)
            .emplace_back(text, box);
    }
    for (const auto* button : program.nodes(kui::AccessRole::button, ""))
        if (boxes_cross(button->bounds, last))
            controls.emplace_back(std::string(button->info.label.view()), button->bounds);
    ASSERT_FALSE(notes.empty()) << "the tile says why it shows no picture";
    for (const auto& [text, box] : notes) {
        EXPECT_GE(box.top(), last.top() - 0.5F) << '"' << text << "\" is cut at the tile's top";
        for (const auto& [control, at] : controls)
            EXPECT_FALSE(boxes_cross(box, at))
                << '"' << text << "\" lies under \"" << control << '"';
    }
}

}  // namespace
}  // namespace kelvanor::desk
