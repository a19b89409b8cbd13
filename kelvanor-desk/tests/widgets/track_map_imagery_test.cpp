// A track map over two real laps with the program's maps proxy set to a server on loopback: the
// header offers the imagery toggle only with a proxy, refuses imagery while no track is loaded,
// and with a track draws the proxy's tiles beneath the laps.
#include <gtest/gtest.h>

#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/page/track_map_header_actions.hpp"
#include "kelvanor-desk/state/track_state.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/widgets/track_map_view.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/window.hpp"
#include "widgets/widget_row_fixture.hpp"
// Qt's headers come last: their keywords would clash with the framework's names.
#include "track_editor/loopback_proxy.hpp"

#include <QColor>

namespace kelvanor::desk {
namespace {

using testing::LoopbackProxy;
using testing::widget_views;
using testing::WidgetRowOnRealLaps;
namespace wr = application::records::widgets;
namespace saved_docs = application::records::workspace_document;

// A tile colour no lap or theme colour comes near.
const QColor tile_colour(255, 0, 255);

std::vector<std::string> labels(const std::vector<HeaderAction>& actions) {
    std::vector<std::string> out;
    for (const HeaderAction& action : actions)
        out.push_back(action.label + (action.toggled ? " (on)" : ""));
    return out;
}

struct MapWithProxy : WidgetRowOnRealLaps {
    LoopbackProxy proxy{[](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":"Imagery of the test"})"};
        return LoopbackProxy::Reply{
            .status = 200, .headers = {}, .body = testing::png_tile(tile_colour)};
    }};
    bool with_proxy = true;

    PersistedTelemetryPage page_record() override {
        // Set before the page builds its map, which makes its imagery layer then; no disk cache,
        // so nothing is written outside the test.
        if (with_proxy)
            app.set_global(GlobalMapsConfig{.proxy_url = proxy.url(),
                                            .cache_size_bytes = 0,
                                            .tile_requests_per_minute = 1000,
                                            .metadata_requests_per_minute = 100,
                                            .satellite_disabled = false});
        PersistedTelemetryPage record = basic_telemetry_page_record();
        saved_docs::PersistedTelemetryWidgetRow row;
        row.height = 0.3F;
        wr::PersistedTrackMapWidget map;
        map.name = "Map";
        map.color_mode = wr::TrackMapColorMode::lap_colors;
        row.widgets.push_back({map});
        record.rows.insert(record.rows.begin(), {row});
        return record;
    }
    kui::Entity<TelemetryWidget> map_widget() {
        for (const PageRow& row : page->read(app).rows)
            if (row.widgets)
                for (const auto& widget : row.widgets->read(app).widgets)
                    if (std::holds_alternative<wr::PersistedTrackMapWidget>(
                            widget.read(app).saved.value))
                        return widget;
        ADD_FAILURE() << "the page has no map";
        return page->read(app).rows.front().widgets->read(app).widgets.front();
    }
    const wr::PersistedTrackMapWidget& map() {
        return std::get<wr::PersistedTrackMapWidget>(map_widget().read(app).saved.value);
    }
    std::vector<std::string> header() {
        return labels(
            track_map_header_actions(map_widget().read(app), map_widget().downgrade(), app));
    }
    void draw() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    std::vector<std::string> notifications() {
        std::vector<std::string> messages;
        kui::Window& window = test_app.window(handle);
        const auto& list = orsolt::ui::Root::read(window, app).notification_list();
        for (const auto& note : list.read(app).notifications())
            if (const auto& message = note.read(app).message)
                messages.emplace_back(message->view());
        return messages;
    }
    // Whether the top left of the map's panel, where no lap runs, shows the tile colour.
    bool imagery_shown() {
        const auto views = widget_views<widgets::TrackMapView>(page->read(app), app);
        if (views.empty() || views.front().read(app).frame().panels.empty())
            return false;
        const kui::Bounds panel = views.front().read(app).frame().panels.front().bounds;
        kui::Window& window = test_app.window(handle);
        const kui::FrameImage frame = window.capture_frame(app);
        const float scale = window.scale_factor();
        const auto pixel = frame.pixel(static_cast<int>((panel.left() + 4.0F) * scale),
                                       static_cast<int>((panel.top() + 4.0F) * scale));
        return pixel.r > 0.8F && pixel.g < 0.25F && pixel.b > 0.8F;
    }
};

TEST_F(MapWithProxy, ImageryIsRefusedWithoutATrackAndDrawnBeneathTheLapsWithOne) {
    draw();
    EXPECT_EQ(header(), (std::vector<std::string>{"Show Satellite Map", "Follow Car"}));

    // Without a track (set aside here, the laps stay as they were detected against it).
    const GlobalTrack track = app.global<GlobalTrack>();
    ASSERT_TRUE(track.track);
    app.set_global(GlobalTrack{});
    kui::Window& window = test_app.window(handle);
    toggle_track_map_satellite(map_widget().downgrade(), window, app);
    draw();
    EXPECT_FALSE(map().satellite_visible) << "no track places the map on the earth";
    EXPECT_EQ(notifications(), (std::vector<std::string>{load_track_for_imagery}));
    EXPECT_FALSE(imagery_shown());

    app.set_global(track);
    toggle_track_map_satellite(map_widget().downgrade(), window, app);
    draw();
    EXPECT_TRUE(map().satellite_visible);
    EXPECT_EQ(header(), (std::vector<std::string>{"Hide Satellite Map (on)", "Follow Car"}));
    // The tiles are asked for once the view has been still, and arrive in the background.
    for (int i = 0; i < 100 && !imagery_shown(); ++i) {
        test_app.advance_clock(settle_delay);
        draw();
    }
    EXPECT_TRUE(imagery_shown());
    EXPECT_FALSE(proxy.requests().empty());
    EXPECT_TRUE(testing::save_screenshot(window, app, "track_map_imagery.png"));

    // Turning it off needs no track and asks nothing more of the proxy.
    toggle_track_map_satellite(map_widget().downgrade(), window, app);
    draw();
    EXPECT_FALSE(map().satellite_visible);
    EXPECT_FALSE(imagery_shown());
}

struct MapWithoutProxy : MapWithProxy {
    MapWithoutProxy() { with_proxy = false; }
};

TEST_F(MapWithoutProxy, OffersOnlyTheFollowToggleWhichFlipsFollowing) {
    draw();
    EXPECT_EQ(header(), (std::vector<std::string>{"Follow Car"}));
    toggle_track_map_following(map_widget().downgrade(), app);
    draw();
    EXPECT_TRUE(map().following_car);
    EXPECT_EQ(header(), (std::vector<std::string>{"Stop Following Car (on)"}));
    toggle_track_map_following(map_widget().downgrade(), app);
    EXPECT_EQ(header(), (std::vector<std::string>{"Follow Car"}));
}

}  // namespace
}  // namespace kelvanor::desk
