#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "browser_fixture.hpp"
#include "cloud_fixture.hpp"
#include "support/root_window.hpp"

#include "kelvanor-desk-model/state/track_state.hpp"
#include "telemetry-lib/track/track.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace kelvanor::desk {
namespace {

struct FreshPanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<FreshPanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// Shows the panel in a dialog of the window's root, `width_px` wide and 600 px high.
void show_in_dialog(testing::RootWindow& w, const kui::Entity<FreshPanelView>& panel,
                    float width_px) {
    orsolt::ui::Root::update(
        w.window, w.app,
        [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [panel, width_px](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                    d.width_value = kui::px(width_px + 50);
                    d.children.push_back(kui::into_any(kui::div()
                                                           .w(kui::px(width_px))
                                                           .h(kui::px(600))
                                                           .child(kui::to_any_view(panel))));
                    return d;
                },
                win, cx);
        });
}

// A panel built afresh, nobody signed in and nothing kept from an earlier run, opens on the
// Current Event tab and says that no event is kept for offline use.
TEST(CloudBrowserPanel, AFreshPanelSignedOutOpensOnTheCurrentEventWithNothingCached) {
    testing::RootWindow w;
    OrsoltCloudEntity cloud = w.app.new_entity_with(OrsoltCloud());
    EXPECT_EQ(cloud.read(w.app).tab, CloudTab::current_event);
    auto panel = w.app.new_entity_with(FreshPanelView{cloud});
    show_in_dialog(w, panel, 900);
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::label, "No current event is cached for offline use."),
              nullptr);
}

// A name cut short to fit the header tells itself whole in its tooltip, the user's as the team's.
struct PanelHeader : testing::CloudFixture {};

TEST_F(PanelHeader, TheUserAndTeamNamesShowTheirFullNameInATooltip) {
    const std::string team_name = "Scuderia of the Long Northern Ring Endurance Club";
    std::vector<OrganizationRef> list = testing::teams(1);
    list[0].name = team_name;
    sign_in(list, "team-1");
    auto panel = w.app.new_entity_with(FreshPanelView{cloud});
    show_in_dialog(w, panel, 900);
    const auto drawn_count = [&](std::string_view text) {
        w.settle();
        int count = 0;
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            count += line->line.text() == text;
        return count;
    };
    for (const std::string& name : {team_name, std::string("Ana")}) {
        const auto* label = w.node(kui::AccessRole::label, name);
        ASSERT_NE(label, nullptr) << name;
        const int before = drawn_count(name);
        w.test_app.simulate_mouse_move(w.handle, label->bounds.center());
        w.test_app.advance_clock(std::chrono::milliseconds(600));
        EXPECT_EQ(drawn_count(name), before + 1) << name;
        w.test_app.simulate_mouse_move(w.handle, {1, 1});
        w.test_app.advance_clock(std::chrono::milliseconds(600));
    }
}

// An outing goes up with the file of the track it was driven on: its upload button waits for a
// current track that has been saved, while laps and track definitions need none.
struct CollectionUploadButtons : testing::CloudFixture {
    kui::Entity<FreshPanelView> panel = w.app.new_entity_with(FreshPanelView{cloud});
    CollectionUploadButtons() { show_in_dialog(w, panel, 1200); }
    // Whether the tab's upload button is offered, drawn anew after `tab` is shown.
    bool offered(CloudTab tab, const char* label) {
        change([&](OrsoltCloud& c) { c.tab = tab; });
        w.app.update(panel, [](FreshPanelView&, kui::Context<FreshPanelView>& cx) { cx.notify(); });
        w.settle();
        const auto* button = w.button(label);
        return button && !button->info.state.disabled;
    }
    void set_track(std::optional<std::filesystem::path> file) {
        const auto track = std::make_shared<const telemetry::Track>(telemetry::Track(
            47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
            {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}}, "Ring West"));
        w.app.set_global(GlobalTrack{.track = CurrentTrack{.track = track, .source_path = file}});
    }
};

TEST_F(CollectionUploadButtons, AnOutingIsOfferedForUploadOnlyWithASavedCurrentTrack) {
    EXPECT_FALSE(offered(CloudTab::outings, "Upload Outing")) << "no current track";
    EXPECT_TRUE(offered(CloudTab::laps, "Upload Laps"));
    EXPECT_TRUE(offered(CloudTab::track_definitions, "Upload Track Definition"));

    set_track(std::nullopt);
    EXPECT_FALSE(offered(CloudTab::outings, "Upload Outing")) << "a track never saved";

    set_track("/tracks/ring.ktrck");
    EXPECT_TRUE(offered(CloudTab::outings, "Upload Outing"));

    change([](OrsoltCloud& c) { c.account->upload_teams.clear(); });
    EXPECT_FALSE(offered(CloudTab::outings, "Upload Outing")) << "no team to upload for";
    EXPECT_FALSE(offered(CloudTab::laps, "Upload Laps"));
}

// Each upload button carries the cloud upload icon; a page on its way shows the table's empty
// text, as the rows the tab holds are none.
TEST_F(CollectionUploadButtons, TheUploadButtonShowsItsIconAndALoadingTableItsEmptyText) {
    // The laps asked for, with no page come yet.
    run([](OrsoltCloud& c, auto& cx) { c.load_collection(CollectionKind::laps, cx); });
    ASSERT_TRUE(offered(CloudTab::laps, "Upload Laps"));
    const kui::Window::AccessNode* upload = w.button("Upload Laps");
    bool icon_inside = false;
    for (const kui::SvgPrimitive* svg : w.window.scene().all<kui::SvgPrimitive>())
        icon_inside = icon_inside || (svg->path.view() == "icons/figma-cloud-upload.svg" &&
                                      upload->bounds.contains(svg->bounds.center()));
    EXPECT_TRUE(icon_inside);
    EXPECT_NE(w.node(kui::AccessRole::label, "No laps match these filters."), nullptr);
    EXPECT_EQ(w.node(kui::AccessRole::label, "Loading\u2026"), nullptr);
}

// A refused Add, or a discovery that failed, is one line in the error colour above what the tab
// holds: the device list, or the message that no device publishes.
struct LiveDevicesTab : testing::CloudFixture {
    kui::Entity<FreshPanelView> panel = w.app.new_entity_with(FreshPanelView{cloud});
    LiveDevicesTab() {
        show_in_dialog(w, panel, 1000);
        change([](OrsoltCloud& c) {
            c.tab = CloudTab::live_devices;
            c.live_devices = {{.device_id = "d-1",
                               .device_name = "Car 12 logger",
                               .telemetry_stream_id = "stream-1",
                               .logical_session_id = "live-1",
                               .epoch_id = "e",
                               .started_at = "",
                               .last_activity_at = ""}};
        });
    }
    // How many pixels inside `bounds` show `colour`.
    int pixels_of(kui::Bounds bounds, kui::Hsla colour) {
        const kui::FrameImage frame = w.window.capture_frame(w.app);
        const kui::Rgba want = kui::to_rgba(colour);
        const float scale = w.window.scale_factor();
        int found = 0;
        for (int y = static_cast<int>(bounds.top() * scale);
             y < static_cast<int>(bounds.bottom() * scale); ++y)
            for (int x = static_cast<int>(bounds.left() * scale);
                 x < static_cast<int>(bounds.right() * scale); ++x) {
                const kui::Rgba got = frame.pixel(x, y);
                found +=
                    std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b) <
                    0.15F;
            }
        return found;
    }
};

TEST_F(LiveDevicesTab, ARefusalIsOneErrorColouredLineAboveTheDevicesOrTheEmptyMessage) {
    const std::string refusal = "This live session is already added";
    w.app.set_global(LiveAttachHook{
        .begin_live_attach = [&](const LiveDevice&, const std::string&,
                                 kui::App&) -> std::optional<std::string> { return refusal; }});
    w.settle();
    ASSERT_TRUE(w.click("Add"));

    const struct {
        const char* name;
        bool devices;
        std::string below;  // what the tab shows under the line
    } cases[] = {
        {"a refused Add over the list", true, "Car 12 logger"},
        {"a refusal kept once the list is empty", false,
         "No devices are publishing live telemetry for this team."},
    };
    const float line_px =
        orsolt::ui::design::design_type_spec(orsolt::ui::design::TypeRole::T2).line_height_px;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.devices)
            change([](OrsoltCloud& s) {
                s.live_devices.clear();
                s.discovery_running = false;
            });
        w.settle();
        const auto* line = w.node(kui::AccessRole::label, refusal);
        const auto* below = w.node(kui::AccessRole::label, c.below);
        ASSERT_NE(line, nullptr);
        ASSERT_NE(below, nullptr) << "the tab goes on showing what it holds";
        const kui::Bounds at = line->bounds;
        EXPECT_LE(at.size.height, line_px + 1) << "one line, not the whole tab";
        EXPECT_LE(at.bottom(), below->bounds.top());
        EXPECT_GT(pixels_of(at, orsolt::ui::design::design_color("danger")), 3);
    }
}

// Each device row says "Live"; a device whose session the live view already holds reads
// "Added" and takes no second click, while one it does not hold can be added.
TEST_F(LiveDevicesTab, ADeviceAlreadyAddedReadsAddedAndTakesNoSecondClick) {
    std::vector<std::string> added;
    int asked = 0;
    w.app.set_global(
        LiveAttachHook{.begin_live_attach = [&](const LiveDevice& device, const std::string&,
                                                kui::App&) -> std::optional<std::string> {
                           ++asked;
                           added.push_back(device.logical_session_id);
                           return std::nullopt;
                       },
                       .is_live_device_added =
                           [&](const std::string& session, const kui::App&) {
                               return std::find(added.begin(), added.end(), session) != added.end();
                           }});
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::label, "Live"), nullptr);
    const auto* add = w.button("Add");
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->info.state.disabled);

    ASSERT_TRUE(w.click("Add"));
    w.settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.button("Add"), nullptr);
    const auto* done = w.button("Added");
    ASSERT_NE(done, nullptr) << "the row is drawn anew after the Add";
    EXPECT_TRUE(done->info.state.disabled);
    w.click("Added");
    w.settle();
    EXPECT_EQ(asked, 1) << "no second attach of the same session";
}

// In a panel narrower than a table, its rows keep their width: each row's Import stays where the
// table's widest row puts it, online and from local copies alike.
struct CollectionRowWidths : testing::BrowserFixture {
    kui::Entity<FreshPanelView> panel = w.app.new_entity_with(FreshPanelView{cloud});
    CollectionRowWidths() { show_in_dialog(w, panel, 900); }
    // How far right of the table's left edge the row's Import starts: the Name header's label
    // sits inside its cell's padding.
    float import_offset(CloudTab tab) {
        change([&](OrsoltCloud& c) { c.tab = tab; });
        w.app.update(panel, [](FreshPanelView&, kui::Context<FreshPanelView>& cx) { cx.notify(); });
        w.settle();
        const auto* name = w.button("Name");
        const auto* import = w.button("Import");
        if (!name || !import)
            return -1;
        const float cell_inset =
            orsolt::ui::design::design_geometry("table_padding_x") * w.window.rem_size();
        return import->bounds.left() - (name->bounds.left() - cell_inset);
    }
};

TEST_F(CollectionRowWidths, ANarrowPanelKeepsEachTablesRowsAtTheirWidth) {
    struct Case {
        CloudTab tab;
        ManagedResourceKind kind;
        float min_width_px;
    };
    const Case cases[] = {{CloudTab::track_definitions, ManagedResourceKind::TrackDefinition, 1053},
                          {CloudTab::laps, ManagedResourceKind::Lap, 1103},
                          {CloudTab::outings, ManagedResourceKind::Outing, 1108}};
    const float action_width_px = 174;
    for (const Case& c : cases) {
        CloudResourceRow row;
        row.kind = c.kind;
        row.id = "cloud-1";
        row.name = "Listed";
        row.cells = {"Listed"};
        change([&](OrsoltCloud& s) { s.loaded[static_cast<std::size_t>(c.kind)].rows = {row}; });
        EXPECT_NEAR(import_offset(c.tab), c.min_width_px - action_width_px, 1)
            << "online, " << c.min_width_px;
    }
    add_scope("team-1", "2026-12-01T00:00:00Z");
    for (const Case& c : cases)
        add(key(c.kind, "local-1"));
    go_offline();
    for (const Case& c : cases)
        EXPECT_NEAR(import_offset(c.tab), c.min_width_px - action_width_px, 1)
            << "local, " << c.min_width_px;
}

}  // namespace
}  // namespace kelvanor::desk
