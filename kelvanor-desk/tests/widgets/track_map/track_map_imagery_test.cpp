// A track map over two real laps with the program's maps proxy set to a server on loopback: the
// header offers the imagery toggle only with a proxy, refuses imagery while no track is loaded,
// and with a track draws the proxy's tiles beneath the laps, turned with the map when it turns
// with its track; over imagery the header floats on the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/page/track_map_header_actions.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/track/track.hpp"
#include "ui-framework/scene.hpp"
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
    // What the proxy says of the imagery's source, read when the viewport is asked for.
    std::string viewport_reply = R"({"copyright":"Imagery of the test"})";
    LoopbackProxy proxy{[this](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{.status = 200, .headers = {}, .body = viewport_reply};
        return LoopbackProxy::Reply{.status = 200,
                                    .headers = {"Cache-Control: max-age=600"},
                                    .body = testing::png_tile(tile_colour)};
    }};
    bool with_proxy = true;
    bool following_car = false;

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
        map.following_car = following_car;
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
    widgets::MapTransform panel_transform() {
        const auto views = widget_views<widgets::TrackMapView>(page->read(app), app);
        return views.front().read(app).frame().panels.front().transform;
    }
    // The saved form changed as the map's settings change it, then drawn.
    void edit(const std::function<void(wr::PersistedTrackMapWidget&)>& change) {
        app.update(map_widget(), [&](TelemetryWidget& w, kui::Context<TelemetryWidget>& cx) {
            change(std::get<wr::PersistedTrackMapWidget>(w.saved.value));
            cx.notify();
        });
        for (int i = 0; i < 3; ++i)
            draw();
    }
    // Whether the middle of the first lap's path is drawn where the panel's transform puts it:
    // its pixel is far from the map's background in the panel's corner.
    bool path_drawn_where_mapped() {
        const auto views = widget_views<widgets::TrackMapView>(page->read(app), app);
        const widgets::TrackMapFrame& frame = views.front().read(app).frame();
        const auto& points = frame.laps.front().path->points;
        std::optional<widgets::Vec2> middle;
        for (std::size_t i = points.size() / 2; i < points.size() && !middle; ++i)
            middle = points[i];
        if (!middle)
            return false;
        const kui::Point at = frame.panels.front().transform.to_screen(*middle);
        const kui::Bounds panel = frame.panels.front().bounds;
        kui::Window& window = test_app.window(handle);
        const kui::FrameImage image = window.capture_frame(app);
        const float scale = window.scale_factor();
        const auto pixel_at = [&](kui::Point p) {
            return image.pixel(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
        };
        const auto path = pixel_at(at);
        const auto background = pixel_at({panel.left() + 4.0F, panel.top() + 4.0F});
        return std::abs(path.r - background.r) + std::abs(path.g - background.g) +
                   std::abs(path.b - background.b) >
               0.3F;
    }
    std::optional<kui::Bounds> panel_bounds() {
        const auto views = widget_views<widgets::TrackMapView>(page->read(app), app);
        if (views.empty() || views.front().read(app).frame().panels.empty())
            return std::nullopt;
        return views.front().read(app).frame().panels.front().bounds;
    }
    // Whether the corners of the map's panel (where no lap runs) show the tile colour: the
    // top left one, or all four.
    bool imagery_shown(bool every_corner = false) {
        const auto panel = panel_bounds();
        if (!panel)
            return false;
        kui::Window& window = test_app.window(handle);
        const kui::FrameImage frame = window.capture_frame(app);
        const float scale = window.scale_factor();
        const float in = 4.0F;
        std::vector<kui::Point> corners{{panel->left() + in, panel->top() + in}};
        if (every_corner)
            corners.insert(corners.end(), {{panel->right() - in, panel->top() + in},
                                           {panel->left() + in, panel->bottom() - in},
                                           {panel->right() - in, panel->bottom() - in}});
        return std::ranges::all_of(corners, [&](kui::Point at) {
            const auto pixel =
                frame.pixel(static_cast<int>(at.x * scale), static_cast<int>(at.y * scale));
            return pixel.r > 0.8F && pixel.g < 0.25F && pixel.b > 0.8F;
        });
    }
    // Lets the tiles be asked for and arrive.
    bool settle_imagery(bool every_corner = false) {
        for (int i = 0; i < 100 && !imagery_shown(every_corner); ++i) {
            test_app.advance_clock(settle_delay);
            draw();
        }
        return imagery_shown(every_corner);
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            out.push_back(line->line.text());
        return out;
    }
    bool shows_text(std::string_view wanted) {
        const auto drawn = texts();
        return std::find(drawn.begin(), drawn.end(), wanted) != drawn.end();
    }
    // The drawn lines that begin with `start`.
    std::vector<const kui::TextPrimitive*> lines_from(std::string_view start) {
        std::vector<const kui::TextPrimitive*> out;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (line->line.text().starts_with(start))
                out.push_back(line);
        return out;
    }
    // The text size of the caption type in this window.
    float caption_size() {
        namespace design = orsolt::ui::design;
        return design::design_type_spec(design::TypeRole::Caption).size_px /
               design::design_px_per_rem * test_app.window(handle).rem_size();
    }
};

TEST_F(MapWithProxy, ImageryIsRefusedWithoutATrackAndDrawnBeneathTheLapsTurnedWithThemWithOne) {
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
    // Asked again, it says so again: each refusal is a notice of its own.
    toggle_track_map_satellite(map_widget().downgrade(), window, app);
    draw();
    EXPECT_EQ(notifications(),
              (std::vector<std::string>{load_track_for_imagery, load_track_for_imagery}));

    app.set_global(track);
    toggle_track_map_satellite(map_widget().downgrade(), window, app);
    draw();
    EXPECT_TRUE(map().satellite_visible);
    EXPECT_EQ(header(), (std::vector<std::string>{"Hide Satellite Map (on)", "Follow Car"}));
    // The tiles are asked for once the view has been still, and arrive in the background.
    EXPECT_TRUE(settle_imagery());
    EXPECT_TRUE(shows_text("Imagery of the test")) << "the proxy's attribution";
    const auto attribution = lines_from("Imagery of the test");
    ASSERT_FALSE(attribution.empty());
    for (const kui::TextPrimitive* line : attribution)
        EXPECT_FLOAT_EQ(line->line.font_size(), caption_size()) << "in caption type";
    EXPECT_FALSE(proxy.requests().empty());
    EXPECT_TRUE(testing::save_screenshot(window, app, "track_map_imagery.png"));

    // On a track drawn turned the map turns with it, and its tiles with it: the whole panel,
    // corners too, lies on imagery; the attribution stays, clear of the compass.
    auto turned = std::make_shared<telemetry::Track>(*track.track->track);
    turned->set_rotation(45.0);
    app.set_global(GlobalTrack{.track = CurrentTrack{.track = turned}});
    draw();
    draw();
    EXPECT_EQ(panel_transform().rotation_deg, 45.0);
    EXPECT_TRUE(path_drawn_where_mapped()) << "the painted paths turned with the map";
    EXPECT_TRUE(settle_imagery(true));
    EXPECT_TRUE(shows_text("Imagery of the test"));
    EXPECT_TRUE(testing::save_screenshot(window, app, "track_map_turned.png"));
    edit([](wr::PersistedTrackMapWidget& m) { m.orientation = wr::TrackMapOrientation::north_up; });
    EXPECT_EQ(panel_transform().rotation_deg, 0.0);
    EXPECT_TRUE(path_drawn_where_mapped());
    EXPECT_TRUE(imagery_shown());
    app.set_global(track);

    // Turning it off needs no track and asks nothing more of the proxy.
    toggle_track_map_satellite(map_widget().downgrade(), window, app);
    draw();
    EXPECT_FALSE(map().satellite_visible);
    EXPECT_FALSE(imagery_shown());
}

TEST_F(MapWithProxy, OverImageryTheHeaderFloatsOnTheMapAndBestSectorsLieOnTheGround) {
    draw();
    const auto below_header = panel_bounds();
    ASSERT_TRUE(below_header);
    toggle_track_map_satellite(map_widget().downgrade(), test_app.window(handle), app);
    for (int i = 0; i < 3; ++i)
        draw();
    const auto floating = panel_bounds();
    ASSERT_TRUE(floating);
    // The header no longer takes a row above the map: the map begins where the header was.
    EXPECT_LT(floating->top(), below_header->top() - 10.0F);
    EXPECT_EQ(header(), (std::vector<std::string>{"Hide Satellite Map (on)", "Follow Car"}));

    edit(
        [](wr::PersistedTrackMapWidget& m) { m.color_mode = wr::TrackMapColorMode::best_sectors; });
    EXPECT_TRUE(settle_imagery());
    EXPECT_TRUE(testing::save_screenshot(test_app.window(handle), app, "best_sectors_imagery.png"));
}

// A page of one map saved with its imagery shown, as a page comes back at a start.
struct SavedMapWithImagery : MapWithProxy {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = MapWithProxy::page_record();
        record.rows.resize(1);
        record.column = {};
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.front().value);
        std::get<wr::PersistedTrackMapWidget>(row.widgets.front().value).satellite_visible = true;
        return record;
    }
    // Small enough for the map's tiles to be asked for in one batch.
    kui::Size window_size() override { return {320, 300}; }
};

// The program draws a frame only when something asks for one: the tiles and the copyright
// coming in must bring the attribution with them, not wait for the pointer to pass over the map.
TEST_F(SavedMapWithImagery, TheAttributionComesWithTheFirstTilesDrawnWithoutAnotherEvent) {
    // A turned map paints its tiles in the frame itself: no later frame brings the line along.
    const GlobalTrack track = app.global<GlobalTrack>();
    ASSERT_TRUE(track.track);
    auto turned = std::make_shared<telemetry::Track>(*track.track->track);
    turned->set_rotation(271.0);
    app.set_global(GlobalTrack{.track = CurrentTrack{.track = turned}});
    draw();
    const auto frames_asked_for = [&] {
        test_app.advance_clock(settle_delay);
        test_app.run_until_parked();
        app.draw_windows();
    };
    for (int i = 0; i < 100 && !imagery_shown(); ++i)
        frames_asked_for();
    ASSERT_TRUE(imagery_shown());
    for (int i = 0; i < 5; ++i)
        frames_asked_for();
    EXPECT_TRUE(shows_text("Imagery of the test"));
}

struct MapWithSilentProxy : MapWithProxy {
    MapWithSilentProxy() { viewport_reply = "{}"; }
};

TEST_F(MapWithSilentProxy, ImageryWithoutAnAttributionNamesTheDefaultSources) {
    draw();
    toggle_track_map_satellite(map_widget().downgrade(), test_app.window(handle), app);
    draw();
    ASSERT_TRUE(settle_imagery());
    for (int i = 0; i < 5 && !shows_text(widgets::default_imagery_attribution); ++i) {
        test_app.advance_clock(settle_delay);
        draw();
    }
    EXPECT_TRUE(shows_text(widgets::default_imagery_attribution));
}

// A proxy that names its imagery but answers every tile with 503, seen in a narrow window.
struct MapWithFailingProxy : MapWithProxy {
    LoopbackProxy failing{[](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":"Imagery of the test"})"};
        return LoopbackProxy::Reply{.status = 503, .headers = {}, .body = ""};
    }};
    MapWithFailingProxy() { with_proxy = false; }
    PersistedTelemetryPage page_record() override {
        app.set_global(GlobalMapsConfig{.proxy_url = failing.url(),
                                        .cache_size_bytes = 0,
                                        .tile_requests_per_minute = 1000,
                                        .metadata_requests_per_minute = 100,
                                        .satellite_disabled = false});
        return MapWithProxy::page_record();
    }
    kui::Size window_size() override { return {300, 900}; }
};

// The failure is the text the track editor shows, on the chip's one caption line: the narrow map
// cuts it short with an ellipsis instead of breaking it over lines.
TEST_F(MapWithFailingProxy, TheFailureIsShownOnOneCaptionLineCutShortInANarrowMap) {
    const std::string failure = "Maps proxy tile request failed: 503 Service Unavailable";
    const std::string ellipsis = "\u2026";
    const auto cut_short = [&](const std::vector<const kui::TextPrimitive*>& lines) {
        return std::ranges::any_of(lines, [&](const kui::TextPrimitive* drawn) {
            return drawn->line.text().ends_with(ellipsis);
        });
    };
    const std::string start = failure.substr(0, 10);
    draw();
    toggle_track_map_satellite(map_widget().downgrade(), test_app.window(handle), app);
    for (int i = 0; i < 100 && !cut_short(lines_from(start)); ++i) {
        test_app.advance_clock(settle_delay);
        draw();
    }
    // The page draws the chip on each of its maps that has failed by now; the narrowest map cuts
    // it short, a map wide enough for it shows it whole, and every one keeps to a single line.
    const auto shown = lines_from(start);
    ASSERT_TRUE(cut_short(shown)) << "the narrow map shows the failure cut short";
    for (const auto* drawn : shown) {
        const std::string& line = drawn->line.text();
        if (line.ends_with(ellipsis)) {
            const std::string kept = line.substr(0, line.size() - ellipsis.size());
            EXPECT_TRUE(failure.starts_with(kept)) << line;
            EXPECT_LT(kept.size(), failure.size()) << line;
        } else {
            EXPECT_EQ(line, failure) << "a chip shows the failure whole or cut short";
        }
        EXPECT_FLOAT_EQ(drawn->line.font_size(), caption_size()) << "in caption type";
    }
    // Nothing of the failure runs on into a second line, and it carries no prefix of its own.
    for (const kui::TextPrimitive* drawn :
         test_app.window(handle).scene().all<kui::TextPrimitive>()) {
        if (std::ranges::find(shown, drawn) != shown.end())
            continue;
        const std::string& other = drawn->line.text();
        EXPECT_EQ(other.find("Service Unavailable"), std::string::npos) << other;
        EXPECT_EQ(other.find("No satellite imagery"), std::string::npos) << other;
    }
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

// A page whose map was saved over imagery, opened in a run without a maps proxy.
struct SavedMapWithImageryWithoutProxy : MapWithoutProxy {
    PersistedTelemetryPage page_record() override {
        PersistedTelemetryPage record = MapWithoutProxy::page_record();
        auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.front().value);
        std::get<wr::PersistedTrackMapWidget>(row.widgets.front().value).satellite_visible = true;
        return record;
    }
};

// With nothing to draw imagery from, the map comes back without it: it draws as a plain map and
// is saved so, and its header offers no imagery to hide.
TEST_F(SavedMapWithImageryWithoutProxy, TheMapComesBackWithoutImageryAndIsSavedSo) {
    draw();
    EXPECT_FALSE(map().satellite_visible);
    EXPECT_EQ(header(), (std::vector<std::string>{"Follow Car"}));
    const auto& content = map_widget().read(app).content;
    const auto view = content ? content->downcast<widgets::TrackMapView>() : std::nullopt;
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->read(app).saved().satellite_visible) << "drawn as a plain map";
    const PersistedTelemetryPage saved = page->read(app).to_persisted(app);
    const auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(saved.rows.front().value);
    EXPECT_FALSE(
        std::get<wr::PersistedTrackMapWidget>(row.widgets.front().value).satellite_visible);
}

// A saved form that asks for imagery and is applied to the open page (an undo, a redo) leaves the
// map without it too.
TEST_F(MapWithoutProxy, ARecordAppliedInPlaceAsksForImageryInVain) {
    draw();
    PersistedTelemetryPage record = page->read(app).to_persisted(app);
    auto& row = std::get<saved_docs::PersistedTelemetryWidgetRow>(record.rows.front().value);
    auto& map_record = std::get<wr::PersistedTrackMapWidget>(row.widgets.front().value);
    map_record.satellite_visible = true;
    map_record.show_legend = !map_record.show_legend;
    app.update(*page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.apply_persisted_page(record, cx);
    });
    draw();
    EXPECT_EQ(map().show_legend, map_record.show_legend) << "the record was applied";
    EXPECT_FALSE(map().satellite_visible);
    const PersistedTelemetryPage saved = page->read(app).to_persisted(app);
    const auto& saved_row =
        std::get<saved_docs::PersistedTelemetryWidgetRow>(saved.rows.front().value);
    EXPECT_FALSE(
        std::get<wr::PersistedTrackMapWidget>(saved_row.widgets.front().value).satellite_visible);
}

// A page already open when its outing and track arrive: the map is drawn to fit them once both
// are in, its paths where its panel's transform puts them.
struct MapOpenBeforeItsOuting : MapWithoutProxy {
    void SetUp() override {
        testing::install_plot_state(app);
        page = TelemetryPage::from_persisted(page_record(), app);
        handle = testing::open_plot_page_window(app, *page, {1400, 900});
        draw();
    }
};

TEST_F(MapOpenBeforeItsOuting, FitsTheOutingAndTrackThatArriveAfterIt) {
    // The outing first, its track found after it.
    outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});
    const GlobalTrack track = app.global<GlobalTrack>();
    ASSERT_TRUE(track.track);
    app.set_global(GlobalTrack{});
    for (int i = 0; i < 10; ++i)
        draw();
    app.set_global(track);
    for (int i = 0; i < 10; ++i)
        draw();
    const auto views = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(views.empty());
    const widgets::TrackMapFrame& frame = views.front().read(app).frame();
    ASSERT_FALSE(frame.laps.empty());
    ASSERT_FALSE(frame.panels.empty());
    const kui::Bounds panel = frame.panels.front().bounds;
    for (const auto& point : frame.laps.front().path->points)
        if (point) {
            const kui::Point at = frame.panels.front().transform.to_screen(*point);
            ASSERT_TRUE(at.x >= panel.left() && at.x <= panel.right() && at.y >= panel.top() &&
                        at.y <= panel.bottom())
                << "the lap lies inside its panel";
        }
    EXPECT_TRUE(path_drawn_where_mapped()) << "the painted paths follow the fit";
}

// A map that follows the car, open before its outing's laps and track come in, follows at the
// scale the fit gives those laps: the lap spans most of its panel and no more, wherever the car
// puts it, rather than keeping the scale of the empty map drawn before them.
struct FollowingMapOpenBeforeItsOuting : MapOpenBeforeItsOuting {
    void SetUp() override {
        following_car = true;
        MapOpenBeforeItsOuting::SetUp();
    }
};

TEST_F(FollowingMapOpenBeforeItsOuting, FollowsAtTheScaleOfTheFitOfTheLapsThatArrive) {
    outing = testing::select_recorded_laps(app, {run.laps[0], run.laps[1]});
    const GlobalTrack track = app.global<GlobalTrack>();
    app.set_global(GlobalTrack{});
    for (int i = 0; i < 10; ++i)
        draw();
    app.set_global(track);
    for (int i = 0; i < 10; ++i)
        draw();
    const auto views = widget_views<widgets::TrackMapView>(page->read(app), app);
    ASSERT_FALSE(views.empty());
    const widgets::TrackMapFrame& frame = views.front().read(app).frame();
    ASSERT_TRUE(frame.viewport.fit_centre) << "the map follows a car";
    ASSERT_FALSE(frame.laps.empty());
    ASSERT_FALSE(frame.panels.empty());
    const widgets::TrackMapPanel& panel = frame.panels.front();
    float left = std::numeric_limits<float>::max(), right = -left, top = left, bottom = -left;
    for (const auto& lap : frame.laps)
        for (const auto& point : lap.path->points)
            if (point) {
                const kui::Point at = panel.transform.to_screen(*point);
                left = std::min(left, at.x);
                right = std::max(right, at.x);
                top = std::min(top, at.y);
                bottom = std::max(bottom, at.y);
            }
    const float width = right - left, height = bottom - top;
    EXPECT_LE(width, panel.bounds.size.width + 0.5F);
    EXPECT_LE(height, panel.bounds.size.height + 0.5F);
    EXPECT_GT(std::max(width / panel.bounds.size.width, height / panel.bounds.size.height), 0.5F)
        << "the laps fill the panel on one side";
}

}  // namespace
}  // namespace kelvanor::desk
