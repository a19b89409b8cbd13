// Satellite tiles: their addresses, the proxy's request windows, the caching rules of its
// replies, the disk cache's bound, and whole fetches against a proxy on loopback that serves
// generated tiles.

#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/track_editor/satellite_tile_fetch.hpp"
#include "support/test_app.hpp"

#include "support/temporary_folder.hpp"
#include "track_editor/loopback_proxy.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <tuple>

namespace kelvanor::desk {
namespace {

// A column is the longitude's share of the full turn times the tiles across: London at zoom 10
// gives (180 - 0.1278) / 360 * 1024 = 511.6, so column 511. At zoom 2, longitude 180 would give
// column 4 and is held to 3, while latitude 89.9 lies above the grid and is held to row 0.
TEST(SatelliteTiles, TilesOfKnownPlaces) {
    const struct {
        double lat, lon;
        std::uint8_t zoom;
        TileAddress tile;
    } cases[] = {
        {51.5074, -0.1278, 10, {10, 511, 340}},       // London
        {43.7977, -87.9894, 16, {16, 16750, 23881}},  // Road America
        {-33.8688, 151.2093, 12, {12, 3768, 2457}},   // Sydney
        {0.0, 0.0, 1, {1, 1, 1}},
        {89.9, 180.0, 2, {2, 3, 0}},  // clamped into the grid
    };
    for (const auto& c : cases)
        EXPECT_EQ(tile_at(c.lat, c.lon, c.zoom), c.tile) << c.lat << " " << c.lon;
    EXPECT_EQ(tile_url("http://proxy", {16, 34120, 22650}),
              "http://proxy/v1/satellite/tile/16/34120/22650");
    // The arguments run north, south, east, west after the zoom, and each is written with seven
    // decimals, so 85.0511287798 becomes 85.0511288.
    EXPECT_EQ(viewport_url("http://p", 15, 85.0511287798, -12.5, 1, -2),
              "http://p/v1/satellite/viewport?zoom=15&north=85.0511288&south=-12.5000000"
              "&east=1.0000000&west=-2.0000000");
}

TEST(SatelliteTiles, RequestsComeInFixedOneMinuteWindows) {
    MapsRateLimiter limiter(3, 0);
    const std::int64_t t = 1000;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.try_acquire(RequestKind::tile, t + i).allowed);
    // The window opened with the first request at 1000 and ends at 1060, not at a clock minute
    // such as 1020. The fourth request comes at 1059, so it is refused and told to come back at
    // 1060, when the count starts afresh.
    const RateDecision fourth = limiter.try_acquire(RequestKind::tile, t + 59);
    EXPECT_FALSE(fourth.allowed);
    EXPECT_EQ(fourth.retry_at, t + 60);
    EXPECT_TRUE(limiter.try_acquire(RequestKind::tile, t + 60).allowed) << "a new window";
    // Each kind has its own allowance. With a limit of 0 even the first metadata request is
    // refused, and it still gets a retry time a minute on, so the caller has a time to wait for.
    const RateDecision never = limiter.try_acquire(RequestKind::metadata, t);
    EXPECT_FALSE(never.allowed);
    EXPECT_EQ(never.retry_at, t + 60);
    EXPECT_EQ(status_text(503), "503 Service Unavailable");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(SatelliteTiles, CacheControlGivesFreshnessAndStorability) {
    const std::int64_t t = 5000;
    // Each row gives the end of freshness, the end of the time a stale tile may still be shown,
    // whether the reply may be stored, and whether it must be revalidated. The stale time follows
    // the fresh one: 86400 + 604800 = 691200. With must-revalidate it is dropped, so the third row
    // ends at t + 600 and not at t + 660.
    const struct {
        std::optional<std::string> header;
        Freshness freshness;
    } cases[] = {
        {"max-age=86400, stale-while-revalidate=604800", {t + 86400, t + 691200, true, false}},
        {"No-Cache, max-age=600", {t, t, true, false}},
        {"max-age=600, must-revalidate, stale-while-revalidate=60", {t + 600, t + 600, true, true}},
        {"max-age=-30", {t, t, true, false}},
        {"max-age=+30", {t + 30, t + 30, true, false}},
        {"max-age=abc", {t, t, true, false}},
        {"max-age=", {t, t, true, false}},
        {"max-age=60, max-age=x", {t, t, true, false}},
        {"private, max-age=3600", {t + 3600, t + 3600, false, false}},
        {std::nullopt, {t, t, false, true}},
    };
    // Directive names match whatever their case, and no-cache overrides a max-age beside it. A
    // lifetime that is negative, empty or no number counts as none, and a malformed second max-age
    // also undoes the valid 60 before it. A private reply keeps its lifetime but may not be
    // stored; without the header there is no lifetime and no storing.
    for (const auto& c : cases)
        EXPECT_EQ(parse_cache_control(c.header, t), c.freshness) << c.header.value_or("(none)");
}

// A storable metadata record with a single expiry: fresh and stale end together, so the tile
// counts as expired once stale_until has passed. The size is what the record claims, so a test has
// to write a tile file of that length itself.
DiskTileMetadata entry(std::uint64_t size, std::int64_t used, std::int64_t stale_until) {
    return {.storable = true,
            .etag = std::nullopt,
            .last_modified = std::nullopt,
            .cache_control = "max-age=60",
            .content_type = std::nullopt,
            .fresh_until_unix = stale_until,
            .stale_until_unix = stale_until,
            .must_revalidate = false,
            .stored_at_unix = 1,
            .last_used_unix = used,
            .size_bytes = size};
}

// Three tiles of 60 bytes make 180 against a budget of 100. The expired one (shown until 50, and
// now is 100) goes first and leaves 120, then the one used at 10 goes and leaves 60. The expired
// tile was used last, at 30, so by use alone it would have been the one kept.
TEST(SatelliteTiles, EvictionDropsExpiredTilesFirstThenTheLeastRecentlyUsed) {
    testing::TemporaryFolder folder;
    const std::int64_t now = 100;
    const TileAddress expired{3, 1, 1}, older{3, 1, 2}, newer{3, 2, 2};
    ASSERT_TRUE(
        write_tile_metadata(tile_paths(folder.path(), expired).metadata, entry(60, 30, 50)));
    ASSERT_TRUE(write_tile_metadata(tile_paths(folder.path(), older).metadata, entry(60, 10, 500)));
    ASSERT_TRUE(write_tile_metadata(tile_paths(folder.path(), newer).metadata, entry(60, 20, 500)));
    // An ofstream makes no folders, so the bodies are written after the metadata, whose writing
    // has made the folders they go into.
    for (const auto t : {expired, older, newer})
        std::ofstream(tile_paths(folder.path(), t).tile) << std::string(60, 'x');
    // A file that is not a tile's metadata is never touched.
    std::ofstream(folder.path() / "3" / "notes.txt") << "keep";

    ASSERT_TRUE(evict_tile_cache(folder.path(), 100, now));
    EXPECT_FALSE(std::filesystem::exists(tile_paths(folder.path(), expired).tile));
    EXPECT_FALSE(std::filesystem::exists(tile_paths(folder.path(), older).metadata));
    EXPECT_TRUE(std::filesystem::exists(tile_paths(folder.path(), newer).tile));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "3" / "notes.txt"));
    EXPECT_TRUE(evict_tile_cache(folder.path() / "none", 0, now)) << "no folder, nothing to do";

    const auto read = read_tile_metadata(encode_tile_metadata(entry(7, 8, 9)));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, entry(7, 8, 9));
    EXPECT_FALSE(read_tile_metadata(R"({"storable":true})"));
    const auto unmarked =
        read_tile_metadata(R"({"fresh_until_unix":1,"stale_until_unix":1,"must_revalidate":false,)"
                           R"("stored_at_unix":1,"last_used_unix":1,"size_bytes":1})");
    // A record without the storable key reads as not storable, and an absent etag stays empty, so
    // neither key is required.
    ASSERT_TRUE(unmarked);
    EXPECT_FALSE(unmarked->storable);
    EXPECT_FALSE(unmarked->etag.has_value());
}

// The metadata reads by the record rules: missing keys in declaration order,
// then the kinds' own faults, each with its place in the text.
TEST(SatelliteTiles, TileMetadataReadsByTheRecordRules) {
    // The required keys except size_bytes, and without the braces, so that a case can leave that
    // key out or add it with a value of its own.
    const std::string required = R"("fresh_until_unix":-5,"stale_until_unix":1,)"
                                 R"("must_revalidate":true,"stored_at_unix":1,"last_used_unix":1)";
    const auto read = read_tile_metadata("{" + required + R"(,"size_bytes":3,"etag":null})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->fresh_until_unix, -5);
    // The column is one past the closing brace: this text has 105 characters, hence 106, and the
    // one below has 17, hence 18.
    EXPECT_EQ(read_tile_metadata("{" + required + "}").error(),
              "missing field `size_bytes` at line 1 column 106");
    EXPECT_EQ(read_tile_metadata(R"({"storable":true})").error(),
              "missing field `fresh_until_unix` at line 1 column 18");
    EXPECT_TRUE(read_tile_metadata("{" + required + R"(,"size_bytes":-1})")
                    .error()
                    .starts_with("invalid value: integer `-1`, expected u64"));
    // Other required keys are missing too, but the value of the wrong kind is what gets reported.
    EXPECT_TRUE(read_tile_metadata(R"({"fresh_until_unix":1.5})")
                    .error()
                    .starts_with("invalid type: floating point `1.5`, expected i64"));
    EXPECT_TRUE(read_tile_metadata(R"({"etag":3})")
                    .error()
                    .starts_with("invalid type: integer `3`, expected a string"));
    // An array is judged by its length against the record's 11 fields, not turned down as the
    // wrong kind of value.
    EXPECT_TRUE(read_tile_metadata("[]").error().starts_with(
        "invalid length 1, expected struct DiskTileMetadata with 11 elements"));
}

TEST(SatelliteTiles, ALayerEvictsItsFolderAtMostOnceEveryFiveMinutes) {
    testing::TemporaryFolder folder;
    kui::TestApp test_app;
    const TileAddress old_tile{3, 1, 1};
    // Puts a 600 byte tile into a cache allowed 100 bytes, so an eviction that runs deletes it;
    // whether the tile file is still there then tells whether one ran.
    const auto fill = [&] {
        ASSERT_TRUE(
            write_tile_metadata(tile_paths(folder.path(), old_tile).metadata, entry(600, 10, 500)));
        std::ofstream(tile_paths(folder.path(), old_tile).tile) << std::string(600, 'x');
    };
    fill();
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = "http://127.0.0.1:1",
                                                           .cache_size_bytes = 100,
                                                           .tile_requests_per_minute = 10,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    const std::int64_t now = 10'000;
    layer->schedule_eviction(test_app.app(), now);
    EXPECT_TRUE(layer->evicting());
    test_app.run_until_parked();
    EXPECT_FALSE(layer->evicting());
    EXPECT_FALSE(std::filesystem::exists(tile_paths(folder.path(), old_tile).tile))
        << "over its budget, the folder is evicted";

    // Within five minutes of the last run nothing is started; after them the next one is.
    fill();
    // One second short of the interval, counted from the time given to the first call. The tile
    // that stays on disk shows, beyond the flag, that no eviction ran.
    layer->schedule_eviction(test_app.app(), now + eviction_interval_s - 1);
    EXPECT_FALSE(layer->evicting());
    test_app.run_until_parked();
    EXPECT_TRUE(std::filesystem::exists(tile_paths(folder.path(), old_tile).tile));
    layer->schedule_eviction(test_app.app(), now + eviction_interval_s);
    test_app.run_until_parked();
    EXPECT_FALSE(std::filesystem::exists(tile_paths(folder.path(), old_tile).tile));

    // Without a disk cache there is nothing to keep small.
    fill();
    // This layer has no earlier run, so the interval cannot be what holds it back: a size of 0
    // switches the disk cache off and is not taken as a budget that everything exceeds.
    auto uncached =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = "http://127.0.0.1:1",
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 10,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    uncached->schedule_eviction(test_app.app(), now);
    EXPECT_FALSE(uncached->evicting());
}

using testing::LoopbackProxy;
using testing::png_tile;

// A north-up map around Road America: `metres_per_px` metres a pixel, centred at (400, 300).
SatelliteLayer::View north_up_view(double metres_per_px) {
    // The screen scale is pixels a metre, the inverse of the argument: 2.0 metres a pixel gives
    // 0.5. The y factor is negative because north grows upwards and screen y downwards, so a point
    // 100 m east and 100 m north lands at (450, 250).
    const auto scale = static_cast<float>(1.0 / metres_per_px);
    return {
        .origin = {43.7979, -87.9896},
        .bounds = {{0, 0}, {800, 600}},
        .scale_factor = 1.0F,
        .to_screen = {.a = scale, .b = 0.0F, .c = 0.0F, .d = -scale, .tx = 400.0F, .ty = 300.0F},
        .to_local = [metres_per_px](kui::Point p) {
            return telemetry::LocalPoint{(p.x - 400.0) * metres_per_px,
                                         (300.0 - p.y) * metres_per_px};
        }};
}

TEST(SatelliteTiles, TilesAreAskedForOnceTheViewHasBeenStillAndShowThroughAZoomUntilReplaced) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(0, 200, 0));
    LoopbackProxy proxy([&](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":null})"};
        return LoopbackProxy::Reply{
            .status = 200, .headers = {"Cache-Control: max-age=600"}, .body = tile};
    });
    kui::TestApp test_app;
    // With a cache size of 0 nothing comes from the disk, so each tile has to be fetched from the
    // proxy, and the request limits are too high for this view to meet.
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 1000,
                                                           .metadata_requests_per_minute = 100,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    int arrivals = 0;
    const auto prepare = [&](double metres_per_px) {
        return layer->prepare(north_up_view(metres_per_px), test_app.app(), [&] { ++arrivals; });
    };
    // The first prepare starts the quiet time. A redraw of the same view 100 ms later is still
    // inside it, so no request may go out.
    EXPECT_TRUE(prepare(2.0).empty());
    test_app.advance_clock(std::chrono::milliseconds(100));
    EXPECT_TRUE(prepare(2.0).empty());
    test_app.run_until_parked();
    EXPECT_TRUE(proxy.requests().empty()) << "nothing while the view may still move";

    // The quiet time passes: the map is drawn again and asks for its tiles, middle first.
    test_app.advance_clock(settle_delay);
    // Nothing drew the map in between, so this call came from the layer itself; without it a map
    // at rest would not be drawn again, and it is the drawing that asks for tiles.
    EXPECT_GE(arrivals, 1) << "the settling redraws the map";
    for (int i = 0; i < 20; ++i) {
        (void)prepare(2.0);
        test_app.run_until_parked();
    }
    const auto settled = prepare(2.0);
    ASSERT_FALSE(settled.empty());
    const std::size_t held = layer->held_tiles();
    EXPECT_EQ(settled.size(), held);

    // Zoomed out: the new zoom's tiles are not asked for yet, the held ones show meanwhile.
    const std::size_t asked = proxy.requests().size();
    // Four times the metres a pixel widen the view from 1600 m to 6400 m, so the held tiles all
    // stay inside it and are drawn at about a quarter of their width. The clock is not advanced,
    // so the new view has not settled and may ask for nothing.
    const auto zoomed = prepare(8.0);
    test_app.run_until_parked();
    EXPECT_EQ(proxy.requests().size(), asked);
    ASSERT_EQ(zoomed.size(), held);
    EXPECT_LT(zoomed[0].rect.size.width, settled[0].rect.size.width) << "a finer zoom, shrunk";
}

// A window at 1.5 device pixels a point, the map's centre off the pixel grid: every tile's
// edges lie on whole device pixels, and neighbouring tiles share their edge (to the float sum
// of origin and size), with no seam.
TEST(SatelliteTiles, HeldTilesLieOnWholeDevicePixelsAndMeetTheirNeighbours) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(0, 200, 0));
    LoopbackProxy proxy([&](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":null})"};
        return LoopbackProxy::Reply{
            .status = 200, .headers = {"Cache-Control: max-age=600"}, .body = tile};
    });
    kui::TestApp test_app;
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 1000,
                                                           .metadata_requests_per_minute = 100,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    // With 1.3 metres a pixel and offsets of 400.37 and 300.61, edges that were not snapped would
    // fall between device pixels.
    SatelliteLayer::View view = north_up_view(1.3);
    view.scale_factor = 1.5F;
    view.to_screen.tx = 400.37F;
    view.to_screen.ty = 300.61F;
    (void)layer->prepare(view, test_app.app(), [] {});
    test_app.advance_clock(settle_delay);
    for (int i = 0; i < 20; ++i) {
        (void)layer->prepare(view, test_app.app(), [] {});
        test_app.run_until_parked();
    }
    const auto items = layer->prepare(view, test_app.app(), [] {});
    ASSERT_GE(items.size(), 4u);
    std::size_t shared_edges = 0;
    for (const auto& item : items) {
        for (const float edge :
             {item.rect.left(), item.rect.top(), item.rect.right(), item.rect.bottom()})
            EXPECT_NEAR(edge * 1.5F, std::round(edge * 1.5F), 1e-3F) << edge;
        // The next tile east in the same row starts exactly where this one ends.
        const auto* east = static_cast<const SatelliteLayer::DrawItem*>(nullptr);
        // Finds the nearest tile to the right in the same row. Comparing the tops with == works
        // because tiles of one row are snapped from the same edge and get the same value.
        for (const auto& other : items)
            if (other.rect.top() == item.rect.top() && other.rect.left() > item.rect.left() &&
                (!east || other.rect.left() < east->rect.left()))
                east = &other;
        // The last tile of a row has no neighbour and leaves east null, so the pairs are counted:
        // without the final check the test would pass even if no two tiles had been compared.
        if (east) {
            EXPECT_NEAR(east->rect.left(), item.rect.right(), 1e-3F);
            ++shared_edges;
        }
    }
    EXPECT_GT(shared_edges, 0u);
}

// A view stretched two hundred times taller in metres than wide: the zoom its width suits would
// need thousands of tiles, so the range is served at the highest lower zoom that needs at most
// 256, and no more tiles than that are asked for.
TEST(SatelliteTiles, ARangeOverTheBudgetIsServedAtALowerZoom) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(0, 200, 0));
    LoopbackProxy proxy([&](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":null})"};
        return LoopbackProxy::Reply{
            .status = 200, .headers = {"Cache-Control: max-age=600"}, .body = tile};
    });
    kui::TestApp test_app;
    // The limit of 100000 tiles a minute is far above 256, so it is the choice of zoom that keeps
    // the count down and not the limiter.
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 100000,
                                                           .metadata_requests_per_minute = 100,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    SatelliteLayer::View view = north_up_view(2.0);
    // A pixel down now covers 400 m and a pixel across 2 m, so the 800 by 600 view is 1600 m wide
    // and 240,000 m tall. to_local has to change along with to_screen.d, since it stands for the
    // inverse of the same transform.
    view.to_screen.d = -1.0F / 400.0F;
    view.to_local = [](kui::Point p) {
        return telemetry::LocalPoint{(p.x - 400.0) * 2.0, (300.0 - p.y) * 400.0};
    };
    (void)layer->prepare(view, test_app.app(), [] {});
    test_app.advance_clock(settle_delay);
    for (int i = 0; i < 60; ++i) {
        (void)layer->prepare(view, test_app.app(), [] {});
        test_app.run_until_parked();
    }
    std::set<std::string> tiles;
    std::set<std::string> zooms;
    for (const std::string& request : proxy.requests()) {
        const auto at = request.find("/v1/satellite/tile/");
        if (at == std::string::npos)
            continue;
        const std::string path = request.substr(at, request.find(' ', at) - at);
        tiles.insert(path);
        // The prefix /v1/satellite/tile/ is 19 characters long, so the zoom runs from there to the
        // next slash: 16 in /v1/satellite/tile/16/34120/22650.
        zooms.insert(path.substr(19, path.find('/', 19) - 19));
    }
    EXPECT_EQ(zooms.size(), 1u) << "one zoom for the one view";
    // The lower bound catches a zoom far lower than needed, which would also meet the upper bound
    // with a few coarse tiles.
    EXPECT_GT(tiles.size(), 8u);
    EXPECT_LE(tiles.size(), 256u);
    EXPECT_LE(layer->held_tiles(), 256u);
}

// A transform with no inverse places no tile: nothing is drawn and nothing is asked for.
TEST(SatelliteTiles, AViewThatCannotBePlacedOnTheEarthDrawsAndAsksForNothing) {
    testing::TemporaryFolder folder;
    LoopbackProxy proxy([](const std::string&) {
        return LoopbackProxy::Reply{.status = 200, .headers = {}, .body = R"({"copyright":null})"};
    });
    kui::TestApp test_app;
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 1000,
                                                           .metadata_requests_per_minute = 100,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    // With both a and c at 0 every point gets the same screen x, so there is no way back from the
    // screen to the ground.
    SatelliteLayer::View flat = north_up_view(2.0);
    flat.to_screen.a = 0.0F;
    // What inverting it gives: no number.
    flat.to_local = [](kui::Point) {
        return telemetry::LocalPoint{std::numeric_limits<double>::quiet_NaN(), 0.0};
    };
    // The clock passes the quiet time after each frame, so the missing requests are due to the
    // view and not to a layer still waiting for it to settle.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(layer->prepare(flat, test_app.app(), [] {}).empty());
        test_app.advance_clock(settle_delay);
        test_app.run_until_parked();
    }
    EXPECT_FALSE(layer->has_imagery());
    EXPECT_TRUE(proxy.requests().empty());
}

// A held tile no longer fresh stays drawn while the proxy is asked once more whether it holds;
// when that answer again gives it no freshness, it is not asked about on every frame. A fresh
// one is not asked about again.
TEST(SatelliteTiles, AHeldTileNoLongerFreshIsAskedAboutOnceMoreWhileDrawn) {
    struct Case {
        std::vector<std::string> headers;
        std::size_t asks_per_tile;
    };
    const Case cases[] = {
        {{"Cache-Control: max-age=600"}, 1},
        {{"Cache-Control: max-age=0, stale-while-revalidate=600", "ETag: \"t\""}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.front());
        testing::TemporaryFolder folder;
        const std::string tile = png_tile(QColor(0, 200, 0));
        LoopbackProxy proxy([&](const std::string& request) {
            if (request.find("/viewport?") != std::string::npos)
                return LoopbackProxy::Reply{
                    .status = 200, .headers = {}, .body = R"({"copyright":null})"};
            // The reply is a full 200 with the same headers even when asked with the etag, so in
            // the second case the new answer is stale on arrival as well; a layer that asked
            // whenever a tile was stale would then ask without end.
            return LoopbackProxy::Reply{.status = 200, .headers = c.headers, .body = tile};
        });
        const auto tile_requests = [&] {
            const auto all = proxy.requests();
            return std::ranges::count_if(all, [](const std::string& request) {
                return request.find("/viewport?") == std::string::npos;
            });
        };
        kui::TestApp test_app;
        auto layer =
            std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                               .cache_size_bytes = 0,
                                                               .tile_requests_per_minute = 1000,
                                                               .metadata_requests_per_minute = 100,
                                                               .install_id = "id",
                                                               .cache_folder = folder.path()});
        const auto prepare = [&] {
            const auto items = layer->prepare(north_up_view(2.0), test_app.app(), [] {});
            test_app.run_until_parked();
            return items;
        };
        (void)prepare();
        test_app.advance_clock(settle_delay);
        std::size_t drawn = 0;
        for (int i = 0; i < 40; ++i) {
            // Read before prepare: tiles that arrive while the tasks run are held only after the
            // items were made, and would make the count larger than what was drawn.
            const std::size_t held = layer->held_tiles();
            drawn = prepare().size();
            EXPECT_EQ(drawn, held) << "every held tile is drawn";
        }
        ASSERT_GT(drawn, 0u);
        const auto asked = tile_requests();
        // With n tiles in view this is n requests for the ten minute reply and 2n for the one that
        // is stale at once.
        EXPECT_EQ(static_cast<std::size_t>(asked), drawn * c.asks_per_tile);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(prepare().size(), drawn);
        EXPECT_EQ(tile_requests(), asked) << "nothing more is asked";
    }
}

// A held tile asked about again and sent once more with the same pixels takes the new image
// under its old id (its painted copy stays); the image it replaced is released with the next
// frame.
TEST(SatelliteTiles, ATileSentAgainWithTheSamePixelsTakesTheNewImageAndReleasesTheOld) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(0, 200, 0));
    LoopbackProxy proxy([&](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":null})"};
        return LoopbackProxy::Reply{
            .status = 200,
            .headers = {"Cache-Control: max-age=0, stale-while-revalidate=600", "ETag: \"t\""},
            .body = tile};
    });
    kui::TestApp test_app;
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 1000,
                                                           .metadata_requests_per_minute = 100,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    // The first image drawn under each id; only weak holds, so that the test keeps none alive.
    std::map<std::uint64_t, std::weak_ptr<const kui::ImageData>> first;
    // The newest image drawn under each id, overwritten on each frame while first keeps its entry;
    // comparing the two tells a replaced image from the one now held.
    std::map<std::uint64_t, std::weak_ptr<const kui::ImageData>> last;
    const auto prepare = [&] {
        // The items live until the loop ends, so their holds on the images are gone before the
        // tasks run, and from then on an image lives only if something other than the test keeps
        // it.
        for (const auto& item : layer->prepare(north_up_view(2.0), test_app.app(), [] {})) {
            first.try_emplace(item.id, item.image);
            last[item.id] = item.image;
        }
        test_app.run_until_parked();
    };
    prepare();
    test_app.advance_clock(settle_delay);
    for (int i = 0; i < 40; ++i)
        prepare();
    ASSERT_FALSE(first.empty());
    // A tile that came back under a new id would add a second entry, so first would outgrow the
    // held tiles.
    ASSERT_EQ(first.size(), layer->held_tiles()) << "each tile kept its id";
    for (const auto& [id, image] : first) {
        EXPECT_TRUE(image.expired()) << "the replaced image of tile " << id << " was released";
        EXPECT_FALSE(last.at(id).expired()) << "tile " << id << " holds the image sent again";
    }
}

// A held tile is dropped once its reply no longer allows it to be shown, and asked for anew: a
// tile the proxy gave no lifetime is drawn neither at its own zoom nor through another, until
// the proxy sends one that lasts.
TEST(SatelliteTiles, ATileTooOldToBeShownIsDroppedAndAskedForAnew) {
    testing::TemporaryFolder folder;
    // Switches the proxy from green tiles without a lifetime to blue ones that last ten minutes,
    // so the colour drawn tells which reply it came from.
    std::atomic<bool> lasting{false};
    const std::string green = png_tile(QColor(0, 200, 0));
    const std::string blue = png_tile(QColor(0, 0, 200));
    LoopbackProxy proxy([&](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":null})"};
        if (lasting)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {"Cache-Control: max-age=600"}, .body = blue};
        // Without a Cache-Control header the reply is neither fresh nor allowed to be shown stale
        // for any time.
        return LoopbackProxy::Reply{.status = 200, .headers = {}, .body = green};
    });
    const auto tile_requests = [&] {
        const auto all = proxy.requests();
        return static_cast<std::size_t>(std::ranges::count_if(all, [](const std::string& request) {
            return request.find("/viewport?") == std::string::npos;
        }));
    };
    kui::TestApp test_app;
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 1000,
                                                           .metadata_requests_per_minute = 100,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    const auto prepare = [&](double metres_per_px) {
        const auto items = layer->prepare(north_up_view(metres_per_px), test_app.app(), [] {});
        test_app.run_until_parked();
        return items;
    };
    (void)prepare(2.0);
    test_app.advance_clock(settle_delay);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(prepare(2.0).empty()) << "no tile of the view may be shown";
    EXPECT_TRUE(prepare(8.0).empty()) << "nor through another zoom";
    EXPECT_GT(tile_requests(), 8U) << "each dropped tile is asked for again";

    lasting = true;
    std::vector<SatelliteLayer::DrawItem> drawn;
    // The draw at 8.0 metres a pixel changed the view, so it has to settle again at 2.0 before
    // anything is asked for; hence the clock moves in each pass. The loop ends early once as many
    // tiles are drawn as are held.
    for (int i = 0; i < 20 && (drawn.empty() || drawn.size() < layer->held_tiles()); ++i) {
        test_app.advance_clock(settle_delay);
        drawn = prepare(2.0);
    }
    ASSERT_FALSE(drawn.empty());
    for (const SatelliteLayer::DrawItem& item : drawn) {
        ASSERT_GE(item.image->rgba.size(), 4U);
        // In rgba the third byte is blue: 200 for the blue tile and 0 for the green one. The size
        // check before it keeps the index inside the data.
        EXPECT_EQ(item.image->rgba[2], 200) << "the lasting reply is shown";
    }
}

// A map's layer as the program makes it from the user's maps settings, over a proxy on loopback
// that serves green tiles lasting ten minutes and names the imagery while `healthy`, and answers
// 503 otherwise.
struct LayerOverProxy {
    // Declared before proxy because the handler reads it: members are made in order and destroyed
    // in reverse, so it is there for as long as the proxy can answer. In the same way layer is let
    // go before test_app and proxy are.
    std::atomic<bool> healthy{true};
    LoopbackProxy proxy{[this](const std::string& request) -> LoopbackProxy::Reply {
        if (!healthy)
            return {.status = 503, .headers = {}, .body = "busy"};
        if (request.find("/viewport?") != std::string::npos)
            return {.status = 200, .headers = {}, .body = R"({"copyright":"Test imagery"})"};
        return {.status = 200,
                .headers = {"Cache-Control: max-age=600"},
                .body = png_tile(QColor(0, 200, 0))};
    }};
    kui::TestApp test_app;
    std::shared_ptr<SatelliteLayer> layer;
    int arrivals = 0;

    // The settings have to be in the app before make_satellite_layer runs, as the app is all it is
    // given to find the proxy's address and the limits.
    explicit LayerOverProxy(std::uint32_t tiles_per_minute) {
        // No disk cache: nothing is written outside the test.
        test_app.app().set_global(GlobalMapsConfig{.proxy_url = proxy.url(),
                                                   .cache_size_bytes = 0,
                                                   .tile_requests_per_minute = tiles_per_minute,
                                                   .metadata_requests_per_minute = 100,
                                                   .satellite_disabled = false});
        layer = make_satellite_layer(test_app.app());
    }
    std::size_t tile_requests() {
        const auto all = proxy.requests();
        return static_cast<std::size_t>(std::ranges::count_if(
            all, [](const std::string& r) { return r.find("/tile/") != std::string::npos; }));
    }
    // Frames of a map held still, past its settling, each letting the fetches it started end.
    void draw_still(int frames) {
        // The first frame of a new view only starts its quiet time; the clock then passes it, and
        // the following frames ask for tiles and draw what came. A single frame would therefore
        // fetch nothing on a new map.
        for (int i = 0; i < frames; ++i) {
            (void)layer->prepare(north_up_view(2.0), test_app.app(), [this] { ++arrivals; });
            test_app.advance_clock(settle_delay);
            test_app.run_until_parked();
        }
    }
};

TEST(SatelliteTiles, TilesAndACopyrightThatFailedAreAskedForAgainOnTheNextSettledFrames) {
    LayerOverProxy map(1000);
    ASSERT_TRUE(map.layer);
    map.healthy = false;
    map.draw_still(20);
    ASSERT_GT(map.tile_requests(), 0u);
    EXPECT_EQ(map.layer->held_tiles(), 0u);
    EXPECT_EQ(map.layer->last_error(), "Maps proxy tile request failed: 503 Service Unavailable");
    EXPECT_FALSE(map.layer->copyright());

    // The proxy is back: the same still map fills in and names its imagery.
    map.healthy = true;
    // The view has not changed, so the second try comes from the failed tiles being asked for
    // again and not from a new range. A success also clears the error reported before.
    map.draw_still(20);
    EXPECT_GT(map.layer->held_tiles(), 0u);
    EXPECT_EQ(map.layer->copyright(), "Test imagery");
    EXPECT_FALSE(map.layer->last_error());
}

TEST(SatelliteTiles, ATileTheRequestWindowsRefusedWaitsForItsRetryTime) {
    // Two tiles a minute, for a view of more than two.
    LayerOverProxy map(2);
    ASSERT_TRUE(map.layer);
    // Thirty frames, yet the proxy sees two requests: the limiter turns the rest down before they
    // are sent.
    map.draw_still(30);
    EXPECT_EQ(map.tile_requests(), 2u);
    EXPECT_EQ(map.layer->held_tiles(), 2u);
    EXPECT_FALSE(map.layer->last_error()) << "a refusal is no failure";

    // Every refused tile now waits out the minute: further frames start no fetch, so nothing
    // comes back to redraw the map.
    const int settled = map.arrivals;
    // arrivals counts the layer's calls for a redraw. A tile tried again before its retry time
    // would end in another call, and a still map would keep redrawing itself for as long as the
    // refusal lasts.
    map.draw_still(10);
    EXPECT_EQ(map.arrivals, settled);
    EXPECT_EQ(map.tile_requests(), 2u);
}

// The tiles a proxy was asked for, as (zoom, x, y).
std::set<std::tuple<int, std::uint32_t, std::uint32_t>> asked_tiles(LoopbackProxy& proxy) {
    // A set, so repeats fall together, and ordered by zoom first, so its first element has the
    // lowest zoom asked for.
    std::set<std::tuple<int, std::uint32_t, std::uint32_t>> tiles;
    for (const std::string& request : proxy.requests()) {
        int zoom = 0;
        unsigned x = 0;
        unsigned y = 0;
        const auto at = request.find("/v1/satellite/tile/");
        // The search result is checked before it is used as an offset, and sscanf has to read all
        // three numbers; a viewport request fails the first test and is passed over.
        if (at != std::string::npos &&
            std::sscanf(request.c_str() + at, "/v1/satellite/tile/%d/%u/%u", &zoom, &x, &y) == 3)
            tiles.emplace(zoom, x, y);
    }
    return tiles;
}

// Still frames of a view over a fresh layer of the proxy, each letting its fetches end.
std::vector<SatelliteLayer::DrawItem> settled_items(const SatelliteLayer::View& view,
                                                    const std::string& proxy_url,
                                                    const std::filesystem::path& folder) {
    // An app and a layer of its own for each call, so no tile held from an earlier view can spare
    // the proxy a request.
    kui::TestApp test_app;
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy_url,
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 1000,
                                                           .metadata_requests_per_minute = 100,
                                                           .install_id = "id",
                                                           .cache_folder = folder});
    for (int i = 0; i < 20; ++i) {
        (void)layer->prepare(view, test_app.app(), [] {});
        test_app.advance_clock(settle_delay);
        test_app.run_until_parked();
    }
    return layer->prepare(view, test_app.app(), [] {});
}

// The view's east edge lies three tenths of a pixel into a column of tiles: on the pixel grid
// that column covers none of the view, so it is neither drawn nor asked for.
TEST(SatelliteTiles, ATileThatCoversNoneOfTheViewIsNeitherDrawnNorAskedFor) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(0, 200, 0));
    const auto serve = [&](const std::string& request) {
        if (request.find("/viewport?") != std::string::npos)
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":null})"};
        return LoopbackProxy::Reply{
            .status = 200, .headers = {"Cache-Control: max-age=600"}, .body = tile};
    };
    constexpr double metres_per_px = 2.0;
    const SatelliteLayer::View plain = north_up_view(metres_per_px);
    LoopbackProxy first(serve);
    (void)settled_items(plain, first.url(), folder.path());
    const auto plain_tiles = asked_tiles(first);
    ASSERT_FALSE(plain_tiles.empty());
    // The view is served at one zoom, so the first tile's zoom stands for all of them; the second
    // view is checked against it below, as column numbers compare only within one zoom.
    const int zoom = std::get<0>(*plain_tiles.begin());
    std::uint32_t east_column = 0;
    for (const auto& [z, x, y] : plain_tiles)
        east_column = std::max(east_column, x);

    // Move the map sideways so that the east column's west edge lies at x = 799.7.
    const double west_lon = east_column / std::ldexp(1.0, zoom) * 360.0 - 180.0;
    // Longitude to metres at the origin's latitude: a degree is 111194.93 m at the equator and
    // cos(43.7979) = 0.7218 of that here, about 80,259 m.
    const double east_m = (west_lon - plain.origin.lon) *
                          std::cos(plain.origin.lat * std::numbers::pi / 180.0) *
                          111194.92664455874;
    // to_screen puts a point at east_m / 2 + tx, so this tx brings the column's west edge to
    // 799.7. That rounds to 800, the view's right edge, and the column then starts where the view
    // ends.
    const double tx = 799.7 - east_m / metres_per_px;
    SatelliteLayer::View shifted = plain;
    shifted.to_screen.tx = static_cast<float>(tx);
    // Takes the same shift as to_screen, but in double; with the old 400 the ground worked out
    // from the screen would belong to another place.
    shifted.to_local = [tx](kui::Point p) {
        return telemetry::LocalPoint{(p.x - tx) * metres_per_px, (300.0 - p.y) * metres_per_px};
    };
    LoopbackProxy second(serve);
    const auto items = settled_items(shifted, second.url(), folder.path());
    ASSERT_FALSE(items.empty());
    std::uint32_t asked_east = 0;
    for (const auto& [z, x, y] : asked_tiles(second)) {
        EXPECT_EQ(z, zoom);
        asked_east = std::max(asked_east, x);
    }
    EXPECT_EQ(asked_east, east_column - 1) << "the column under the edge is not asked for";
    for (const auto& item : items) {
        EXPECT_LT(item.rect.left(), shifted.bounds.right());
        EXPECT_GT(item.rect.right(), shifted.bounds.left());
    }
}

// Over a proxy that names each range's imagery by its zoom and takes two viewport requests a
// minute: when it refuses a third, the line keeps the copyright it shows, even back over a range
// it named before, until the refusal's retry time.
TEST(SatelliteTiles, TheCopyrightStaysWhileTheProxyHoldsViewportRequestsBack) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(0, 200, 0));
    LoopbackProxy proxy([&](const std::string& request) {
        if (const auto at = request.find("/viewport?zoom="); at != std::string::npos) {
            const auto zoom = request.substr(at + 15, request.find('&', at) - at - 15);
            return LoopbackProxy::Reply{
                .status = 200, .headers = {}, .body = R"({"copyright":"zoom )" + zoom + R"("})"};
        }
        return LoopbackProxy::Reply{
            .status = 200, .headers = {"Cache-Control: max-age=600"}, .body = tile};
    });
    kui::TestApp test_app;
    auto layer =
        std::make_shared<SatelliteLayer>(SatelliteSettings{.proxy_url = proxy.url(),
                                                           .cache_size_bytes = 0,
                                                           .tile_requests_per_minute = 1000,
                                                           .metadata_requests_per_minute = 2,
                                                           .install_id = "id",
                                                           .cache_folder = folder.path()});
    const auto settle = [&](double metres_per_px) {
        for (int i = 0; i < 3; ++i) {
            (void)layer->prepare(north_up_view(metres_per_px), test_app.app(), [] {});
            test_app.advance_clock(settle_delay);
            test_app.run_until_parked();
        }
        return layer->copyright();
    };
    const auto near = settle(2.0);
    ASSERT_TRUE(near);
    const auto far = settle(8.0);
    ASSERT_TRUE(far);
    ASSERT_NE(near, far);
    EXPECT_EQ(settle(32.0), far) << "the third request is refused";
    EXPECT_EQ(settle(2.0), far) << "the near range's copyright waits for the retry time";
    EXPECT_FALSE(layer->last_error()) << "a refusal is no failure";
    const auto viewports = std::ranges::count_if(proxy.requests(), [](const std::string& r) {
        return r.find("/viewport?") != std::string::npos;
    });
    // The refusals are made on this side, so the proxy has seen two viewport requests for four
    // settled views.
    EXPECT_EQ(viewports, 2);
}

TEST(SatelliteTiles, AFetchedTileIsKeptServedFromDiskRevalidatedAndRefetchedWhenDamaged) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(10, 20, 30));
    LoopbackProxy proxy([&](const std::string& request) -> LoopbackProxy::Reply {
        // The 304 comes without headers or body, so the fetch has to go on with the lifetime and
        // image it stored.
        if (request.find("if-none-match: \"v1\"") != std::string::npos)
            return {.status = 304, .headers = {}, .body = {}};
        return {.status = 200,
                .headers = {"Cache-Control: max-age=100, stale-while-revalidate=100",
                            "ETag: \"v1\"", "Content-Type: image/png"},
                .body = tile};
    });
    const TileFetchSettings settings{.proxy_url = proxy.url(),
                                     .cache_size_bytes = 1 << 20,
                                     .install_id = "0123456789abcdef0123456789abcdef",
                                     .cache_folder = folder.path()};
    MapsRateLimiter limiter(10, 10);
    const TileAddress address{16, 16750, 23881};
    const std::int64_t t = 10'000;

    auto first = fetch_satellite_tile(address, false, settings, limiter, t);
    // The streamed error is read only if the assertion fails; for a loaded tile std::get would
    // throw.
    ASSERT_TRUE(std::holds_alternative<TileLoaded>(first)) << std::get<TileFailed>(first).error;
    const DecodedTile& image = std::get<TileLoaded>(first).tile;
    ASSERT_EQ(image.width, 256);
    EXPECT_EQ(image.bgra[0], 30);  // blue first
    EXPECT_EQ(image.bgra[2], 10);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_NE(proxy.requests()[0].find("GET /v1/satellite/tile/16/16750/23881 "),
              std::string::npos);
    EXPECT_NE(proxy.requests()[0].find("x-kelvanor-install-id: 0123456789abcdef0123456789abcdef"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(tile_paths(folder.path(), address).tile));

    // Fresh: from the disk, with no request even when the limit is used up.
    MapsRateLimiter spent(0, 0);
    // t + 50 lies inside the 100 seconds of freshness. The spent limiter would refuse a request,
    // so a loaded tile can come only from the disk.
    EXPECT_TRUE(std::holds_alternative<TileLoaded>(
        fetch_satellite_tile(address, false, settings, spent, t + 50)));
    EXPECT_EQ(proxy.requests().size(), 1u);

    // Stale: shown at once with a revalidation asked for; the revalidation is a 304.
    auto stale = fetch_satellite_tile(address, false, settings, limiter, t + 150);
    // t + 150 is past the fresh time ending at t + 100 but within the stale time ending at t +
    // 200. This call sends nothing itself: the count reaches 2 only with the revalidation after
    // it.
    ASSERT_TRUE(std::holds_alternative<TileLoaded>(stale));
    EXPECT_TRUE(std::get<TileLoaded>(stale).revalidate);
    EXPECT_TRUE(std::get<TileLoaded>(stale).tile.stale);
    auto revalidated = fetch_satellite_tile(address, true, settings, limiter, t + 150);
    ASSERT_TRUE(std::holds_alternative<TileLoaded>(revalidated));
    EXPECT_EQ(proxy.requests().size(), 2u);
    std::ifstream stored(tile_paths(folder.path(), address).metadata);
    const auto kept = read_tile_metadata(std::string((std::istreambuf_iterator<char>(stored)), {}));
    ASSERT_TRUE(kept);
    // The 304 renews the stored max-age of 100 from the time of the revalidation: t + 150 + 100 =
    // t + 250. The body was not sent again, so the time it was stored stays t.
    EXPECT_EQ(kept->fresh_until_unix, t + 250);
    EXPECT_EQ(kept->stored_at_unix, t);
    EXPECT_EQ(kept->etag, "\"v1\"");

    // A damaged body is no copy: the tile is fetched again and stored anew.
    std::ofstream(tile_paths(folder.path(), address).tile, std::ios::trunc) << "garbage";
    // At t + 160 the metadata still calls the tile fresh, so it is the unreadable body that forces
    // the fetch. The request has to leave the etag out, or the proxy would answer 304 and there
    // would be no image to store.
    auto refetched = fetch_satellite_tile(address, false, settings, limiter, t + 160);
    ASSERT_TRUE(std::holds_alternative<TileLoaded>(refetched));
    EXPECT_EQ(proxy.requests().size(), 3u);
    EXPECT_EQ(std::filesystem::file_size(tile_paths(folder.path(), address).tile), tile.size());
}

// A stored tile and its metadata replace the old files whole, never writing into them: a reader
// that opened the old copy still reads all of it, and no temporary file is left beside them.
TEST(SatelliteTiles, AStoredTileReplacesItsOldFilesWhole) {
    testing::TemporaryFolder folder;
    const std::string tile = png_tile(QColor(40, 50, 60));
    LoopbackProxy proxy([&](const std::string&) {
        return LoopbackProxy::Reply{
            .status = 200, .headers = {"Cache-Control: max-age=100", "ETag: \"v2\""}, .body = tile};
    });
    const TileFetchSettings settings{.proxy_url = proxy.url(),
                                     .cache_size_bytes = 1 << 20,
                                     .install_id = "0123456789abcdef0123456789abcdef",
                                     .cache_folder = folder.path()};
    MapsRateLimiter limiter(10, 10);
    const TileAddress address{12, 3768, 2457};
    const TilePaths paths = tile_paths(folder.path(), address);
    const auto read_all = [](std::ifstream& in) {
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };

    // A damaged copy on disk, held open by a reader while the fetch stores the new one.
    std::filesystem::create_directories(paths.tile.parent_path());
    const std::string damaged(4096, 'x');
    std::ofstream(paths.tile, std::ios::binary) << damaged;
    // An open file keeps its content when another one is renamed over its path, while writing into
    // it would change what this reader sees. Opened before the fetch, the stream tells the two
    // apart.
    std::ifstream held_tile(paths.tile, std::ios::binary);
    ASSERT_TRUE(std::holds_alternative<TileLoaded>(
        fetch_satellite_tile(address, false, settings, limiter, 1000)));
    EXPECT_EQ(read_all(held_tile), damaged) << "the old file was written into";
    EXPECT_EQ(std::filesystem::file_size(paths.tile), tile.size());

    // A fresh copy read from the disk rewrites its metadata (its last use) the same way.
    std::ifstream held_metadata(paths.metadata, std::ios::binary);
    const std::string stored_metadata = read_all(held_metadata);
    held_metadata.seekg(0);
    // 1050 is before 1000 + 100, so the tile is still fresh and comes from the disk, and its last
    // use moves to 1050.
    ASSERT_TRUE(std::holds_alternative<TileLoaded>(
        fetch_satellite_tile(address, false, settings, limiter, 1050)));
    EXPECT_EQ(read_all(held_metadata), stored_metadata);
    std::ifstream now_stored(paths.metadata, std::ios::binary);
    const auto metadata = read_tile_metadata(read_all(now_stored));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->last_used_unix, 1050);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(paths.tile.parent_path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to compare. A temporary
    // file left behind would show up as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2457.json", "2457.tile"}));
}

TEST(SatelliteTiles, AFailingOrUnreachableProxyIsReportedWithoutATile) {
    testing::TemporaryFolder folder;
    LoopbackProxy proxy([](const std::string&) {
        return LoopbackProxy::Reply{.status = 503, .headers = {}, .body = "busy"};
    });
    MapsRateLimiter limiter(10, 10);
    TileFetchSettings settings{.proxy_url = proxy.url(),
                               .cache_size_bytes = 1 << 20,
                               .install_id = "id",
                               .cache_folder = folder.path()};
    auto failed = fetch_satellite_tile({3, 1, 1}, false, settings, limiter, 100);
    ASSERT_TRUE(std::holds_alternative<TileFailed>(failed));
    EXPECT_EQ(std::get<TileFailed>(failed).error,
              "Maps proxy tile request failed: 503 Service Unavailable");

    settings.proxy_url = "http://127.0.0.1:1";  // nothing listens there
    // The same tile as before: the failed fetch has left no usable copy on disk, or this call
    // could load it instead of failing.
    auto unreachable = fetch_satellite_tile({3, 1, 1}, false, settings, limiter, 100);
    ASSERT_TRUE(std::holds_alternative<TileFailed>(unreachable));
    EXPECT_FALSE(std::get<TileFailed>(unreachable).error.empty());
}

}  // namespace
}  // namespace kelvanor::desk
