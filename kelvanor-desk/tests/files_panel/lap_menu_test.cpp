#include "kelvanor-desk/lap_table/lap_menu.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "files_panel/outing_menu.hpp"
#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using testing::PanelWindow;

telemetry::FileHandle circuit_outing() {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    return builder.build();
}

TEST(LapMenu, ARightClickOnALapRowOffersItsMenuAndOpensTheTrackEditorOnTheLap) {
    PanelWindow w({420, 900}, /*platform_windows=*/true);
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    auto outing = w.add(circuit_outing(), "circuit");
    const auto lap = w.app.read(outing).laps.at(0);
    const auto* row = w.lap_row(lap.id());
    ASSERT_NE(row, nullptr);
    const QPoint centre(static_cast<int>(row->bounds.origin.x + row->bounds.size.width / 2),
                        static_cast<int>(row->bounds.origin.y + row->bounds.size.height / 2));
    QTest::mouseClick(qwindow, Qt::RightButton, {}, centre);
    w.settle();
    std::vector<const kui::Window::AccessNode*> items;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::menu_item)
            items.push_back(&node);
    ASSERT_EQ(items.size(), 3u) << "Export, Upload Lap, Create Track from Lap";
    const auto* create = items[2];
    QTest::mouseClick(
        qwindow, Qt::LeftButton, {},
        QPoint(static_cast<int>(create->bounds.origin.x + create->bounds.size.width / 2),
               static_cast<int>(create->bounds.origin.y + create->bounds.size.height / 2)));
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::button, "Save As"), nullptr) << "the track editor is open";
    EXPECT_EQ(current_track_handle(w.app), nullptr) << "the track waits for the editor's save";
    EXPECT_EQ(lap_context_menu(orsolt::ui::PopupMenu(), LapHandle::of_lap(lap, outing), w.app)
                  .items()
                  .size(),
              3u);
}

// Each entry of the lap's menu and of the outing's menu is drawn with its icon.
TEST(LapMenu, TheLapAndOutingMenuEntriesCarryTheirIcons) {
    PanelWindow w({420, 900});
    auto outing = w.add(circuit_outing(), "circuit");
    const auto icons_of = [](const orsolt::ui::PopupMenu& menu) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& item : menu.items())
            if (item.kind == orsolt::ui::PopupMenuItem::Kind::item)
                out.emplace_back(std::string(item.text.view()),
                                 item.icon ? std::string(item.icon->path.view()) : "");
        return out;
    };
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const LapHandle lap = LapHandle::of_lap(w.app.read(outing).laps.at(0), outing);
    EXPECT_EQ(icons_of(lap_context_menu(orsolt::ui::PopupMenu(), lap, w.app)),
              (Entries{{"Export", "icons/figma-download.svg"},
                       {"Upload Lap", "icons/figma-cloud-upload.svg"},
                       {"Create Track from Lap", "icons/figma-track.svg"}}));
    EXPECT_EQ(icons_of(outing_menu(orsolt::ui::PopupMenu(), outing, {}, w.window, w.app)),
              (Entries{{"Export", "icons/figma-download.svg"},
                       {"Upload Outing", "icons/figma-cloud-upload.svg"},
                       {"Configure Channels", "icons/figma-pencil.svg"},
                       {"Create Track from File", "icons/figma-track.svg"},
                       {"Extend by", ""},
                       {"Close", "icons/figma-trash.svg"}}));
}

TEST(LapMenu, UploadLapNeedsAReadyCloudAndALapWhoseDataCanBeRead) {
    PanelWindow w({420, 900});
    auto outing = w.add(circuit_outing(), "circuit");
    const LapHandle readable = LapHandle::of_lap(w.app.read(outing).laps.at(0), outing);
    const LapHandle unreadable{};  // a lap that is gone
    const auto upload_disabled = [&](const LapHandle& lap) {
        return lap_context_menu(orsolt::ui::PopupMenu(), lap, w.app).items().at(1).disabled;
    };
    EXPECT_TRUE(upload_disabled(readable)) << "no cloud session";
    OrsoltCloud cloud;
    cloud.runtime = std::make_shared<CloudRuntime>("production", nullptr);
    cloud.account = CloudAccount{
        .user = {.id = "user-1", .email = "a@b.c", .display_name = "Ana", .avatar_url = {}},
        .teams = {{.id = "team-1", .name = "Team 1", .logo_url = std::nullopt}},
        .active_team_id = "team-1",
        .upload_teams = {{.id = "team-1", .name = "Team 1", .logo_url = std::nullopt}}};
    w.app.set_global(OrsoltCloudGlobal{w.app.new_entity_with(std::move(cloud))});
    EXPECT_FALSE(upload_disabled(readable));
    EXPECT_TRUE(upload_disabled(unreadable)) << "a ready cloud, but nothing to upload";
}

}  // namespace
}  // namespace kelvanor::desk
