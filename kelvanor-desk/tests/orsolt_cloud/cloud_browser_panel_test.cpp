#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "cloud_fixture.hpp"
#include "support/root_window.hpp"

#include "kelvanor-desk-model/state/track_state.hpp"
#include "telemetry-lib/track/track.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

struct FreshPanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<FreshPanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// A panel built afresh, nobody signed in and nothing kept from an earlier run, opens on the
// Current Event tab and says that no event is kept for offline use.
TEST(CloudBrowserPanel, AFreshPanelSignedOutOpensOnTheCurrentEventWithNothingCached) {
    testing::RootWindow w;
    OrsoltCloudEntity cloud = w.app.new_entity_with(OrsoltCloud());
    EXPECT_EQ(cloud.read(w.app).tab, CloudTab::current_event);
    auto panel = w.app.new_entity_with(FreshPanelView{cloud});
    orsolt::ui::Root::update(
        w.window, w.app,
        [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [panel](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                    d.children.push_back(kui::into_any(
                        kui::div().w(kui::px(900)).h(kui::px(600)).child(kui::to_any_view(panel))));
                    return d;
                },
                win, cx);
        });
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::label, "No current event is cached for offline use."),
              nullptr);
}

// An outing goes up with the file of the track it was driven on: its upload button waits for a
// current track that has been saved, while laps and track definitions need none.
struct CollectionUploadButtons : testing::CloudFixture {
    kui::Entity<FreshPanelView> panel = w.app.new_entity_with(FreshPanelView{cloud});
    CollectionUploadButtons() {
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(1200))
                                                               .h(kui::px(600))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
    }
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

}  // namespace
}  // namespace kelvanor::desk
