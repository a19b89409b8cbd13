/*
 * Drives the menus, colour swatch, sector marks and tooltips of lap rows in a files panel window
 * and checks what the user would see. The tests share one pattern: add a built outing to the
 * window, find a row or control among the accessibility nodes or the drawn primitives, send
 * pointer input, settle, then look at the window or the app state again. Where platform windows
 * are on, input goes through QTest to the Qt window; elsewhere it goes through the test app, or
 * the menu builders are called directly. Current track and cloud session are app-wide state, so a
 * test that depends on them sets them up itself.
 */
#include "kelvanor-desk/lap_table/lap_menu.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <cmath>

#include "files_panel/outing_menu.hpp"
#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using testing::PanelWindow;

// The first lap this drive sequence gives is an out lap and the second has a time in every sector;
// the tooltip test asserts both for the same sequence. So tests take laps.at(0) when any lap will
// do and laps.at(1) when they need complete sectors.
telemetry::FileHandle circuit_outing() {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    return builder.build();
}

TEST(LapMenu, ARightClickOnALapRowOffersItsMenuAndOpensTheTrackEditorOnTheLap) {
    PanelWindow w({420, 900}, /*platform_windows=*/true);
    // The fixture has to exist before this line, because the panel's window is picked as the last
    // of the top-level windows.
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    auto outing = w.add(circuit_outing(), "circuit");
    // The lap's handle is copied out of the outing, so its id can still be used after the clicks
    // have changed the window.
    const auto lap = w.app.read(outing).laps.at(0);
    const auto* row = w.lap_row(lap.id());
    ASSERT_NE(row, nullptr);
    // Bounds are floats in window coordinates while QTest takes whole pixels. The middle of the
    // row leaves ample room for the fraction that the cast drops.
    const QPoint centre(static_cast<int>(row->bounds.origin.x + row->bounds.size.width / 2),
                        static_cast<int>(row->bounds.origin.y + row->bounds.size.height / 2));
    QTest::mouseClick(qwindow, Qt::RightButton, {}, centre);
    w.settle();
    std::vector<const kui::Window::AccessNode*> items;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            items.push_back(&node);
    ASSERT_EQ(items.size(), 3u) << "Export, Upload Lap, Create Track from Lap";
    // Entries are picked by position: 0 is Export, 1 is Upload Lap, 2 is Create Track from Lap. A
    // new entry placed before the last one would make this click choose something else.
    const auto* create = items[2];
    QTest::mouseClick(
        qwindow, Qt::LeftButton, {},
        QPoint(static_cast<int>(create->bounds.origin.x + create->bounds.size.width / 2),
               static_cast<int>(create->bounds.origin.y + create->bounds.size.height / 2)));
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::button, "Save As"), nullptr) << "the track editor is open";
    EXPECT_EQ(current_track_handle(w.app), nullptr) << "the track waits for the editor's save";
    // The builder is called directly too, so the count of three holds for the menu it returns and
    // not only for the popup that was drawn.
    EXPECT_EQ(lap_context_menu(orsolt::ui::PopupMenu(), LapHandle::of_lap(lap, outing), w.app)
                  .items()
                  .size(),
              3u);
}

// Truncates to whole pixels: a node at x 10.5 with width 40 has its centre at 30.5 and gives 30.
QPoint centre_of(const kui::Window::AccessNode& node) {
    return {static_cast<int>(node.bounds.origin.x + node.bounds.size.width / 2),
            static_cast<int>(node.bounds.origin.y + node.bounds.size.height / 2)};
}

// The pointers refer to the window's own nodes, so they describe the window as it was at the call.
// Callers ask again after a settle instead of keeping an old list.
std::vector<const kui::Window::AccessNode*> menu_items(kui::Window& window) {
    std::vector<const kui::Window::AccessNode*> items;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            items.push_back(&node);
    return items;
}

// The ellipsis button of a hovered row opens the lap's actions without touching the selection;
// the menu stays while the pointer leaves the row for it, and its entries act on the lap.
TEST(LapMenu, TheActionsButtonOpensTheLapsMenuAndLeavesTheSelectionAsItWas) {
    PanelWindow w({420, 900}, /*platform_windows=*/true);
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    auto outing = w.add(circuit_outing(), "circuit");
    const auto lap = w.app.read(outing).laps.at(0);
    // The button is found by its tooltip's text, which is also its accessibility label.
    const std::string button_label = lap_actions_tooltip;
    EXPECT_EQ(w.node(kui::AccessRole::button, button_label), nullptr)
        << "the button shows only over its row";
    const auto* row = w.lap_row(lap.id());
    ASSERT_NE(row, nullptr);
    // Only the hover brings the button into the accessibility nodes, so the move and the settle
    // must come before the lookup.
    QTest::mouseMove(qwindow, centre_of(*row));
    w.settle();
    const auto* button = w.node(kui::AccessRole::button, button_label);
    ASSERT_NE(button, nullptr);
    // Counted after the hover and before the first click, so a difference later can only come from
    // the clicks on the button and on the menu entry.
    const std::size_t selected_before = w.selection().entries.size();
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre_of(*button));
    w.settle();
    EXPECT_EQ(w.selection().entries.size(), selected_before) << "the click ends at the button";
    auto items = menu_items(w.window);
    ASSERT_EQ(items.size(), 3u) << "Export, Upload Lap, Create Track from Lap";
    // The position is kept as a plain point because the items are fetched anew after the move.
    const QPoint create = centre_of(*items[2]);
    // The pointer leaves the row here, which is what takes the row's button away. The menu opened
    // from that button must not go with it.
    QTest::mouseMove(qwindow, create);
    w.settle();
    items = menu_items(w.window);
    ASSERT_EQ(items.size(), 3u) << "the menu stays open off its row";
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre_of(*items[2]));
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::button, "Save As"), nullptr) << "the track editor is open";
    EXPECT_EQ(w.selection().entries.size(), selected_before);
}

// A selected lap's swatch opens the lap colours; the chosen one becomes the lap's colour and the
// lap stays selected. A lap that is not selected has a plain swatch a click on which selects it.
TEST(LapMenu, ASelectedLapsSwatchChoosesItsColourFromTheLapColours) {
    PanelWindow w({420, 900}, /*platform_windows=*/true);
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    auto outing = w.add(circuit_outing(), "circuit");
    const auto lap = w.app.read(outing).laps.at(0);
    w.settle();
    // Every row's swatch has the same label, so the right one is told by height: its top edge must
    // lie within the lap's row. The lower bound is included and the upper one is not; a row at y
    // 100 with height 30 accepts 100 up to but not including 130, where the next row would start.
    // The row is looked up on each call, so the result follows the current layout.
    const auto swatch_of_lap = [&]() -> const kui::Window::AccessNode* {
        const auto* row = w.lap_row(lap.id());
        if (!row)
            return nullptr;
        for (const auto& node : w.window.access_nodes())
            if (node.info.label.view() == "Choose color" &&
                node.bounds.origin.y >= row->bounds.origin.y &&
                node.bounds.origin.y < row->bounds.origin.y + row->bounds.size.height)
                return &node;
        return nullptr;
    };
    const auto* swatch = swatch_of_lap();
    ASSERT_NE(swatch, nullptr);
    // The lap may already be selected when the outing is added. A click on its row then deselects
    // it, so that the test starts from a plain swatch either way; the old swatch pointer is
    // replaced after the settle.
    const bool selected_at_start = w.selection().contains(lap.id());
    if (selected_at_start) {
        w.click(*w.lap_row(lap.id()));
        w.settle();
        swatch = swatch_of_lap();
        ASSERT_NE(swatch, nullptr);
    }
    // First click, on the plain swatch: it must select the lap and open nothing.
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre_of(*swatch));
    w.settle();
    ASSERT_TRUE(w.selection().contains(lap.id())) << "the plain swatch passes its click on";
    EXPECT_EQ(w.node(kui::AccessRole::button, "Color 3"), nullptr) << "no palette opened yet";

    swatch = swatch_of_lap();
    ASSERT_NE(swatch, nullptr);
    // Second click on the same place, now with the lap selected: this one opens the palette.
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre_of(*swatch));
    w.settle();
    const auto* third = w.node(kui::AccessRole::button, "Color 3");
    ASSERT_NE(third, nullptr) << "the lap colours are offered";
    EXPECT_NE(w.node(kui::AccessRole::button, "Color 9"), nullptr);
    EXPECT_EQ(w.node(kui::AccessRole::button, "Color 10"), nullptr) << "nine lap colours";
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre_of(*third));
    w.settle();
    const SelectedLapEntry* entry = w.selection().find(lap.id());
    ASSERT_NE(entry, nullptr) << "choosing a colour keeps the lap selected";
    // Labels count from 1 and the stored index from 0, so "Color 3" is index 2.
    EXPECT_EQ(entry->color_index, 2u);
    EXPECT_EQ(w.node(kui::AccessRole::button, "Color 3"), nullptr) << "the palette closed";
}

// A complete sector's mark under the pointer grows to the hover size; away from it, it shrinks.
TEST(LapMenu, ASectorMarkUnderThePointerGrows) {
    PanelWindow w({420, 900}, /*platform_windows=*/true);
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    const auto track = telemetry::testing::make_circuit_track({});
    // The marks stand for the sectors of the current track, so the row needs one before it is
    // measured.
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           w.app);
    auto outing = w.add(circuit_outing(), "circuit");
    w.settle();
    // The second lap, since the first is an out lap and the mark under test belongs to a complete
    // sector.
    const auto lap = w.app.read(outing).laps.at(1);
    const auto* row = w.lap_row(lap.id());
    ASSERT_NE(row, nullptr);
    // Row measures here are written for a root font size of 14 px, and this factor carries them to
    // the window's actual size. At 21 px it is 1.5, and the 146 px offset below becomes 219.
    const float scale = w.window.rem_size() / 14.0F;
    // The design value is in rems. Multiplying by 14 and by the scale is the same as multiplying
    // by the window's rem size: 0.5 at 21 px gives 10.5.
    const float hover_size =
        orsolt::ui::design::design_geometry("sector_dot_hover") * 14.0F * scale;
    const float column_left = row->bounds.origin.x + 146.0F * scale;  // after the time
    // Counts the drawn quads that are square at the hover size, within a quarter pixel, and
    // centred in this row to the right of the time. The size test leaves out marks at rest, and
    // the position test leaves out quads of other rows and columns.
    const auto grown_marks = [&] {
        std::size_t count = 0;
        for (const kui::QuadPrimitive* quad : w.window.scene().all<kui::QuadPrimitive>())
            if (std::abs(quad->bounds.size.width - hover_size) < 0.25F &&
                std::abs(quad->bounds.size.height - hover_size) < 0.25F &&
                row->bounds.contains(quad->bounds.center()) &&
                quad->bounds.center().x > column_left)
                ++count;
        return count;
    };
    // The first sector's mark: the sectors' strip is centred in its column after the time.
    const float strip = static_cast<float>(track->sector_distances()->size() - 1) *
                        (orsolt::ui::design::design_geometry("sector_dot") +
                         orsolt::ui::design::design_geometry("sector_gap")) *
                        14.0F * scale;
    // The track lists its sector boundaries with both ends included, so the number of sectors is
    // one less than the number of distances: four distances make three sectors.
    const float column = sectors_column_width_px(track->sector_distances()->size() - 1) * scale;
    // Half of the spare column width, then half of one sector's share of the strip. With a column
    // of 90, a strip of 60 and three sectors that is 15 + 10, so the mark is centred 25 px into
    // the column.
    const float first_mark =
        column_left + (column - strip) / 2.0F +
        strip / static_cast<float>(track->sector_distances()->size() - 1) / 2.0F;
    const int y = static_cast<int>(row->bounds.center().y);
    // The pointer starts inside the row but away from the marks, which shows that hovering the row
    // alone does not enlarge them.
    QTest::mouseMove(qwindow, QPoint(static_cast<int>(row->bounds.origin.x + 60), y));
    w.settle();
    EXPECT_EQ(grown_marks(), 0U) << "the pointer is over the label";
    QTest::mouseMove(qwindow, QPoint(static_cast<int>(first_mark), y));
    w.settle();
    EXPECT_EQ(grown_marks(), 1U) << "the mark under the pointer";
    // Going back to the label shows that the size follows the pointer and is not kept once a mark
    // has grown.
    QTest::mouseMove(qwindow, QPoint(static_cast<int>(row->bounds.origin.x + 60), y));
    w.settle();
    EXPECT_EQ(grown_marks(), 0U);
}

// A lap row's tooltips stand where the pointer rests on what they name and say what is under
// it: the pointer rests on the time first, then on a sector's dot, then moves straight on to
// another dot; an out lap's label says it is a partial lap.
TEST(LapMenu, ALapRowsTooltipsStandAtTheDotOrLabelUnderThePointerAndNameIt) {
    PanelWindow w({420, 900});
    // Sectors of a sixth, a half and a third of the lap: three different times.
    const telemetry::testing::CircuitSpec spec{.sector_angles = {0.0, 60.0, 240.0}};
    // The angles 0, 60 and 240 leave arcs of 60, 180 and 120 degrees. The same spec builds the
    // track and the outing, so the driven laps cross the track's own sector boundaries.
    const auto track = telemetry::testing::make_circuit_track(spec);
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           w.app);
    telemetry::testing::OutingBuilder builder(spec, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    auto outing = w.add(builder.build(), "circuit");
    const auto& laps = w.app.read(outing).laps;
    const std::size_t sectors = track->sectors().size();
    // Builds the row's data directly, which gives the expected kinds and sector times without
    // reading them from the window.
    const auto row_of = [&](const kui::Entity<RevisionedLap>& lap) {
        return build_lap_table_row(
            w.app, LapTableEntry{.lap = lap.downgrade(), .outing = outing.downgrade()}, sectors);
    };
    const LapTableRow out_lap = row_of(laps.at(0));
    ASSERT_EQ(out_lap.kind, telemetry::LapKind::OutLap);
    const LapTableRow flying = row_of(laps.at(1));
    ASSERT_EQ(flying.sector_times.size(), 3U);
    std::vector<std::string> sector_texts;
    for (const auto& time : flying.sector_times) {
        ASSERT_TRUE(time);
        sector_texts.push_back(telemetry::format_lap_time(*time));
    }
    // The first and third texts must differ, or the later check that the first is gone while the
    // third is shown could not hold.
    ASSERT_NE(sector_texts[0], sector_texts[2]);

    const auto* row = w.lap_row(laps.at(1).id());
    ASSERT_NE(row, nullptr);
    const float scale = w.window.rem_size() / 14.0F;
    const float per_sector = (orsolt::ui::design::design_geometry("sector_dot") +
                              orsolt::ui::design::design_geometry("sector_gap")) *
                             14.0F * scale;
    const float column_left = row->bounds.origin.x + 146.0F * scale;  // after the time
    const float column = sectors_column_width_px(sectors) * scale;
    // Centre of the dot with index j, counted from 0: each sector takes one dot and one gap, and
    // the strip is centred in the column. With 20 px per sector, three sectors and a column of 90,
    // dot 0 is 25 px in and dot 2 is 65 px in.
    const auto dot_x = [&](std::size_t j) {
        return column_left + (column - per_sector * static_cast<float>(sectors)) / 2.0F +
               per_sector * (static_cast<float>(j) + 0.5F);
    };
    const float middle = row->bounds.center().y;
    // The order matters: the window takes in the move first, then the clock passes the tooltip's
    // delay, then the second settle draws what has come up. The clock is the test's own, so the
    // 600 ms are not really waited.
    const auto rest_at = [&](kui::Point at) {
        w.test_app.simulate_mouse_move(w.handle, at);
        w.settle();
        w.test_app.advance_clock(std::chrono::milliseconds(600));
        w.settle();
    };
    // Matches the whole text of a drawn line, not a part of it, and gives null when nothing in the
    // scene reads so.
    const auto shown = [&](const std::string& text) -> const kui::TextPrimitive* {
        for (const kui::TextPrimitive* drawn : w.window.scene().all<kui::TextPrimitive>())
            if (drawn->line.text() == text)
                return drawn;
        return nullptr;
    };
    // Beside the pointer: a tooltip hangs from the pointer's x, under it, and its text starts
    // inside the tooltip's 8 px margin, its border and its padding.
    const float inset =
        (8.0F + 1.0F) * scale +
        orsolt::ui::design::design_geometry("tooltip_padding") * w.window.rem_size();
    // The text may be off by less than one pixel sideways and must start below the pointer. With a
    // scale of 1 and a padding of 0.5 rem the inset is 9 + 7 = 16, so a pointer at x 200 expects
    // text at 216.
    const auto beside = [inset](const kui::TextPrimitive& text, kui::Point pointer) {
        return std::abs(text.origin.x - (pointer.x + inset)) < 1.0F && text.origin.y > pointer.y;
    };

    // At 120 the pointer is still left of the sectors' column, which begins at 146 on the same
    // scale.
    rest_at({row->bounds.origin.x + 120.0F * scale, middle});  // over the lap time
    for (const std::string& text : sector_texts)
        EXPECT_EQ(shown(text), nullptr) << "no sector is under the pointer";

    const kui::Point first{dot_x(0), middle};
    rest_at(first);
    const kui::TextPrimitive* time = shown(sector_texts[0]);
    ASSERT_NE(time, nullptr) << "the first sector's time";
    EXPECT_TRUE(beside(*time, first)) << time->origin.x << " for a dot at " << first.x;

    // The pointer goes from dot to dot without leaving the row, so the tooltip has to change both
    // its text and its place.
    const kui::Point third{dot_x(2), middle};
    rest_at(third);
    EXPECT_EQ(shown(sector_texts[0]), nullptr) << "the first sector's time is gone";
    time = shown(sector_texts[2]);
    ASSERT_NE(time, nullptr) << "the third sector's time";
    EXPECT_TRUE(beside(*time, third)) << time->origin.x << " for a dot at " << third.x;

    // The out lap has a row of its own, so this move also has to take down the tooltip of the row
    // just left.
    const auto* out_row = w.lap_row(laps.at(0).id());
    ASSERT_NE(out_row, nullptr);
    const kui::Point label{out_row->bounds.origin.x + 46.0F * scale, out_row->bounds.center().y};
    rest_at(label);
    EXPECT_EQ(shown(sector_texts[2]), nullptr);
    const kui::TextPrimitive* partial = shown(partial_lap_tooltip);
    ASSERT_NE(partial, nullptr);
    EXPECT_TRUE(beside(*partial, label)) << partial->origin.x << " for a label at " << label.x;
}

// Each entry of the lap's menu and of the outing's menu is drawn with its icon.
TEST(LapMenu, TheLapAndOutingMenuEntriesCarryTheirIcons) {
    PanelWindow w({420, 900});
    auto outing = w.add(circuit_outing(), "circuit");
    // Lists each choosable entry with its icon path, in menu order; entries of other kinds are
    // skipped and a missing icon becomes an empty string.
    const auto icons_of = [](const orsolt::ui::PopupMenu& menu) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& item : menu.items())
            if (item.kind == orsolt::ui::PopupMenuItem::Kind::item)
                out.emplace_back(std::string(item.text.view()),
                                 item.icon ? std::string(item.icon->path.view()) : "");
        return out;
    };
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // The comparison covers order as well as icons, and the other tests rely on that order when
    // they pick the upload entry at 1 and the track entry at 2.
    const LapHandle lap = LapHandle::of_lap(w.app.read(outing).laps.at(0), outing);
    EXPECT_EQ(icons_of(lap_context_menu(orsolt::ui::PopupMenu(), lap, w.app)),
              (Entries{{"Export", "icons/figma-download.svg"},
                       {"Upload Lap", "icons/figma-cloud-upload.svg"},
                       {"Create Track from Lap", "icons/figma-track.svg"}}));
    // "Extend by" is expected with an empty path: it is in the menu but has no icon.
    EXPECT_EQ(icons_of(outing_menu(orsolt::ui::PopupMenu(), outing, {}, w.window, w.app)),
              (Entries{{"Export", "icons/figma-download.svg"},
                       {"Upload Outing", "icons/figma-cloud-upload.svg"},
                       {"Configure Channels", "icons/figma-pencil.svg"},
                       {"Create Track from File", "icons/figma-track.svg"},
                       {"Extend by", ""},
                       {"Close", "icons/figma-trash.svg"}}));
}

// A lap goes up with the file of the current track, as an outing does.
TEST(LapMenu, UploadLapNeedsASavedCurrentTrackAReadyCloudAndALapWhoseDataCanBeRead) {
    PanelWindow w({420, 900});
    auto outing = w.add(circuit_outing(), "circuit");
    const LapHandle readable = LapHandle::of_lap(w.app.read(outing).laps.at(0), outing);
    const LapHandle unreadable{};  // a lap that is gone
    // The menu is built anew on each call, so the answer reflects the global state as it stands at
    // that moment.
    const auto upload_disabled = [&](const LapHandle& lap) {
        return lap_context_menu(orsolt::ui::PopupMenu(), lap, w.app).items().at(1).disabled;
    };
    EXPECT_TRUE(upload_disabled(readable)) << "no cloud session";
    OrsoltCloud cloud;
    // No command channel is needed, as this test only reads whether the entry is disabled and
    // never chooses it.
    cloud.runtime = std::make_shared<CloudRuntime>("production", nullptr);
    cloud.account = CloudAccount{
        .user = {.id = "user-1", .email = "a@b.c", .display_name = "Ana", .avatar_url = {}},
        .teams = {{.id = "team-1", .name = "Team 1", .logo_url = std::nullopt}},
        .active_team_id = "team-1",
        .upload_teams = {{.id = "team-1", .name = "Team 1", .logo_url = std::nullopt}}};
    w.app.set_global(OrsoltCloudGlobal{w.app.new_entity_with(std::move(cloud))});
    const auto track = telemetry::testing::make_circuit_track({});
    // From here the cloud is ready and one thing changes at a time, so each result has a single
    // cause. The track is cleared explicitly rather than taken to be absent.
    w.app.set_global(GlobalTrack{.track = std::nullopt});
    EXPECT_TRUE(upload_disabled(readable)) << "no current track";
    // The same track as in the enabled case below, but without a file path; the path alone makes
    // the difference.
    w.app.set_global(
        GlobalTrack{.track = CurrentTrack{.track = track, .source_path = std::nullopt}});
    EXPECT_TRUE(upload_disabled(readable)) << "a current track never saved";
    w.app.set_global(
        GlobalTrack{.track = CurrentTrack{.track = track, .source_path = "/tracks/circuit.ktrck"}});
    EXPECT_FALSE(upload_disabled(readable));
    // The globals are those that just enabled the readable lap, so only the empty handle can
    // disable the entry here.
    EXPECT_TRUE(upload_disabled(unreadable)) << "a ready cloud, but nothing to upload";
}

// The cloud's runtime commands, kept instead of sent.
struct KeptCommands : CloudCommandChannel {
    std::vector<TaggedCloudCommand> posted;
    // Reports every command as taken although nothing carries it out.
    bool post(TaggedCloudCommand command) override {
        posted.push_back(std::move(command));
        return true;
    }
};

// A lap can go between the building of its menu and the choice of "Upload Lap" (the assistant
// unloads its outing): the choice then asks for no team and uploads nothing, where the same
// choice on a lap still loaded asks.
TEST(LapMenu, UploadLapLooksForTheLapAgainWhenItIsChosen) {
    PanelWindow w({420, 900}, /*platform_windows=*/true);
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    // The test keeps its own share of the channel so that it can read the posted commands after
    // the runtime has been given the other.
    auto channel = std::make_shared<KeptCommands>();
    OrsoltCloud cloud;
    cloud.runtime = std::make_shared<CloudRuntime>("production", channel);
    // Two teams that can be uploaded to leave a choice to make, and the team dialog that asks for
    // it is the visible sign that an upload has begun.
    const std::vector<OrganizationRef> teams = {
        {.id = "team-1", .name = "Team 1", .logo_url = std::nullopt},
        {.id = "team-2", .name = "Team 2", .logo_url = std::nullopt}};
    cloud.account = CloudAccount{
        .user = {.id = "user-1", .email = "a@b.c", .display_name = "Ana", .avatar_url = {}},
        .teams = teams,
        .active_team_id = "team-1",
        .upload_teams = teams};
    w.app.set_global(OrsoltCloudGlobal{w.app.new_entity_with(std::move(cloud))});
    w.app.set_global(
        GlobalTrack{.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                          .source_path = "/tracks/circuit.ktrck"}});
    // GoogleTest's ASSERT macros return without a value, so they cannot be used in a lambda that
    // returns one. A missing row is therefore recorded with EXPECT and answered with an empty
    // list, which the caller's size check then stops on.
    const auto open_menu_on = [&](kui::EntityId lap) {
        const auto* row = w.lap_row(lap);
        EXPECT_NE(row, nullptr);
        if (!row)
            return std::vector<const kui::Window::AccessNode*>{};
        QTest::mouseClick(qwindow, Qt::RightButton, {}, centre_of(*row));
        w.settle();
        return menu_items(w.window);
    };
    const auto choose = [&](const kui::Window::AccessNode* item) {
        QTest::mouseClick(qwindow, Qt::LeftButton, {}, centre_of(*item));
        w.settle();
    };

    // Declared outside the block so that they outlast the outing handles made in it.
    kui::EntityId gone_outing;
    LapHandle gone;
    kui::EntityId kept_lap;
    {
        // These handles end with the block, so the test itself does not keep the first outing
        // loaded once the panel closes it.
        auto first = w.add(circuit_outing(), "first");
        auto second = w.add(circuit_outing(), "second");
        gone_outing = first.id();
        gone = LapHandle::of_lap(w.app.read(first).laps.at(0), first);
        kept_lap = w.app.read(second).laps.at(0).id();
    }
    w.settle();
    // The menu as it was built while the lap was there: its upload entry could be chosen.
    const orsolt::ui::PopupMenu menu = lap_context_menu(orsolt::ui::PopupMenu(), gone, w.app);
    // The entry must have been enabled when the menu was built; otherwise the silence after the
    // handler runs would say nothing about the second lookup.
    ASSERT_FALSE(menu.items().at(1).disabled);
    // Closes the first outing while the menu built above still holds its handler, which is then
    // called directly, as no row is left to click.
    w.app.update(w.panel, [&](FilesPanel& panel, kui::Context<FilesPanel>& cx) {
        close_outing(panel, cx, gone_outing);
    });
    w.settle();
    (*menu.items().at(1).handler)(kui::ClickEvent{}, w.window, w.app);
    // Gives a dialog or a notification the chance to appear before the checks that there is none.
    w.settle();
    EXPECT_EQ(w.dialog_count(), 0u) << "no team is asked for a lap that is gone";
    EXPECT_TRUE(channel->posted.empty());
    EXPECT_TRUE(w.notifications().empty());

    // The counterpart: with the same cloud and track, the lap of the second outing does open the
    // dialog, so the missing lap is what kept it away before.
    const auto items = open_menu_on(kept_lap);
    ASSERT_EQ(items.size(), 3u);
    choose(items[1]);
    EXPECT_EQ(w.dialog_count(), 1u) << "the team dialog opens for a lap still loaded";
}

}  // namespace
}  // namespace kelvanor::desk
