/*
 * Works out which Web Mercator map tiles cover a view, fetches them through a proxy and returns
 * what can be drawn now. A frame calls prepare, which picks a zoom and a tile range, lists the
 * held tiles and starts background requests for missing or stale ones. Results are posted to the
 * foreground, stored in maps keyed by tile, and announced through the arrived callback so that the
 * next frame can use them. Background work uses captured values and a shared rate limiter, and the
 * callbacks hold the layer weakly, so a shared_ptr must own it.
 */
#include "kelvanor-desk/track_editor/satellite_layer.hpp"

#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/track_editor/maps_install_id.hpp"
#include "kelvanor-desk/track_editor/satellite_tile_geometry.hpp"
#include "kelvanor-desk/track_editor/satellite_viewport_fetch.hpp"

#include "kelvanor-platform/known_folders.hpp"
#include "kelvanor-script-modules/sip_hash.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

namespace kelvanor::desk {

namespace {

constexpr double metres_per_degree = 111194.92664455874;
constexpr double equator_m = 40075016.68557849;
// Limits the tiles of one view at its own zoom. Both the estimate in choose_zoom and the exact
// range in collect_items are held to it.
constexpr std::uint32_t tile_budget = 256;
constexpr std::size_t most_running = 8;
constexpr std::size_t most_viewport_ranges = 128;

std::shared_ptr<const kui::ImageData> image_of(const DecodedTile& tile) {
    auto image = std::make_shared<kui::ImageData>();
    image->width = tile.width;
    image->height = tile.height;
    image->rgba = tile.bgra;
    // Swaps the first and third byte of each pixel to turn BGRA into RGBA. Testing i + 3 against
    // the size skips an incomplete last pixel and copes with an empty buffer, where size - 3 would
    // wrap.
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4)
        std::swap(image->rgba[i], image->rgba[i + 2]);
    return image;
}

telemetry::Point geographic(telemetry::Point origin, telemetry::LocalPoint local) {
    // Treats the ground near the origin as flat. A degree of longitude shrinks with the cosine of
    // the latitude: at 60 degrees it is about 55.6 km, so an offset of 55.6 km east adds one
    // degree.
    const double lon_scale = std::cos(origin.lat * std::numbers::pi / 180.0) * metres_per_degree;
    return {origin.lat + local.north / metres_per_degree,
            origin.lon + (lon_scale > 0 ? local.east / lon_scale : 0.0)};
}

// A transform without an inverse, or a reference at a pole where a degree of longitude has no
// length, places no tile: the view's corners would have no place on the earth.
bool places_on_earth(const SatelliteLayer::View& view) {
    const widgets::MapAffine& t = view.to_screen;
    const double determinant = static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c;
    const double east_scale =
        std::cos(view.origin.lat * std::numbers::pi / 180.0) * metres_per_degree;
    return std::isfinite(determinant) && determinant != 0.0 && east_scale >= 1e-12;
}

bool same_pixels(const kui::ImageData& a, const kui::ImageData& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

std::uint64_t next_image_id() {
    // One counter serves the whole process, so images of different layers do not share an id.
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

kui::Bounds screen_rect(const SatelliteLayer::View& view, std::uint8_t zoom, std::uint32_t x,
                        std::uint32_t y) {
    return tile_view_rect({.x = x, .y = y, .zoom = zoom}, view.origin.lat, view.origin.lon,
                          view.to_screen, view.scale_factor);
}

// Whether a tile's rectangle covers some of the view: one that only touches its edge, or that
// snapped to nothing on the pixel grid, would add nothing to the picture.
bool covers_some_of(kui::Bounds tile, kui::Bounds view) {
    const float w = std::min(tile.right(), view.right()) - std::max(tile.left(), view.left());
    const float h = std::min(tile.bottom(), view.bottom()) - std::max(tile.top(), view.top());
    return w > 0 && h > 0;
}

}  // namespace

bool satellite_imagery_available(const kui::App& app) {
    const auto* maps = app.try_global<GlobalMapsConfig>();
    return maps && !maps->satellite_disabled;
}

// Returns null when the maps configuration is absent or has satellite imagery disabled, so callers
// must allow for having no layer.
std::shared_ptr<SatelliteLayer> make_satellite_layer(kui::App& app) {
    if (!satellite_imagery_available(app))
        return nullptr;
    const auto* maps = app.try_global<GlobalMapsConfig>();
    return std::make_shared<SatelliteLayer>(
        SatelliteSettings{.proxy_url = maps->proxy_url,
                          .cache_size_bytes = maps->cache_size_bytes,
                          .tile_requests_per_minute = maps->tile_requests_per_minute,
                          .metadata_requests_per_minute = maps->metadata_requests_per_minute,
                          .install_id = maps_install_id(app),
                          .cache_folder = tile_cache_folder(maps->proxy_url)});
}

std::filesystem::path tile_cache_folder(std::string_view proxy_url) {
    // The folder is named by a hash of the proxy address, which keeps tiles from different proxies
    // apart. A change to the hash or its format would leave tiles already on disk unfound.
    script_modules::SipHasher13 hasher;
    hasher.write_text(proxy_url);
    const auto base =
        platform::local_application_data_folder().value_or(std::filesystem::temp_directory_path());
    return base / "Kelvanor" / "maps" / "mapbox-satellite" /
           fmt::format("{:016x}", hasher.finish());
}

std::uint8_t choose_zoom(float width_px, float height_px, double metres_per_px, double latitude,
                         std::uint32_t budget) {
    // The fractional zoom at which one pixel of a 256-pixel tile covers one pixel of the view. The
    // floors on the cosine and on the metres per pixel keep the logarithm finite.
    const double h =
        std::log2(std::max(std::abs(std::cos(latitude * std::numbers::pi / 180.0)), 0.01) *
                  equator_m / (std::max(metres_per_px, 0.1) * 256.0));
    // Rounds up unless the fraction is at most a quarter, so tiles are enlarged by no more than a
    // quarter of a zoom level before the budget is applied. An h of 16.25 gives 16 and 16.3 gives
    // 17.
    const int top = std::clamp(static_cast<int>(std::ceil(h - 0.25)), 0, 22);
    for (int z = top; z >= 1; --z) {
        const double k = std::exp2(h - z);
        // The extra column and row allow for a view that starts partway through a tile. For 3840
        // by 2160 pixels at 1 metre per pixel on the equator, h is about 17.26 and zoom 18 is
        // tried first: 27 by 16 tiles exceed a budget of 256, so zoom 17 is taken with 14 by 9.
        const double columns = std::ceil(std::max(width_px, 0.0F) / (256.0 * k)) + 1;
        const double rows = std::ceil(std::max(height_px, 0.0F) / (256.0 * k)) + 1;
        if (columns * rows <= budget)
            return static_cast<std::uint8_t>(z);
    }
    return 0;
}

// The inverse Web Mercator projection for the north-west corner of a tile; x + 1 and y + 1 give
// the opposite corner. At zoom 1, x = 1 and y = 1 give latitude 0 and longitude 0. Latitude
// depends on y alone and longitude on x alone.
telemetry::Point tile_corner(std::uint8_t zoom, double x, double y) {
    const double n = std::ldexp(1.0, zoom);
    const double lat = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n)));
    return {lat * 180.0 / std::numbers::pi, x / n * 360.0 - 180.0};
}

SatelliteLayer::SatelliteLayer(SatelliteSettings settings)
    : settings_(std::move(settings)),
      limiter_(std::make_shared<MapsRateLimiter>(settings_.tile_requests_per_minute,
                                                 settings_.metadata_requests_per_minute)) {}

void SatelliteLayer::schedule_eviction(kui::App& app, std::int64_t now) {
    if (settings_.cache_size_bytes == 0 || evicting_ || now - last_eviction_ < eviction_interval_s)
        return;
    // The time is noted at the start, so a failed run also waits out the interval. The evicting_
    // flag stays set until the foreground task runs, which keeps two runs from overlapping.
    last_eviction_ = now;
    evicting_ = true;
    app.background().run([weak = weak_from_this(), folder = settings_.cache_folder,
                          budget = settings_.cache_size_bytes, now, &app] {
        auto evicted = evict_tile_cache(folder, budget, now);
        std::optional<std::string> error;
        if (!evicted)
            error = evicted.error();
        app.foreground().post([weak, error] {
            const auto layer = weak.lock();
            if (!layer)
                return;
            layer->evicting_ = false;
            if (error)
                layer->last_error_ = *error;
        });
    });
}

std::vector<SatelliteLayer::DrawItem> SatelliteLayer::prepare(const View& view, kui::App& app,
                                                              std::function<void()> arrived) {
    // Images replaced by results since the last frame were kept in released_images_ and are let go
    // here, before new draw items are collected.
    release_images(app);
    const bool had_imagery = has_imagery_;
    const std::optional<std::string> copyright_before = copyright_;
    auto items = collect_items(view, app, arrived);
    // The views build their attribution line before they paint, from what the last frame left
    // here: when this frame changed it, they are drawn once more. A turned map paints its tiles
    // at once, so no later frame would come to bring the line along.
    if (arrived && (has_imagery_ != had_imagery || copyright_ != copyright_before))
        app.foreground().post(arrived);
    return items;
}

void SatelliteLayer::release_images(kui::App& app) {
    if (!released_images_.empty())
        drop_in_background(std::exchange(released_images_, {}), app);
}

std::vector<SatelliteLayer::DrawItem> SatelliteLayer::collect_items(
    const View& view, kui::App& app, const std::function<void()>& arrived) {
    std::vector<DrawItem> items;
    // Refusals whose retry time has come may be asked again.
    std::erase_if(retry_at_, [now = unix_now()](const auto& entry) { return entry.second <= now; });
    schedule_eviction(app, unix_now());
    const kui::Bounds b = view.bounds;
    // Cleared before the early return, so a view that is empty or has no place on the earth ends
    // with no imagery to credit.
    has_imagery_ = false;
    if (b.empty() || !places_on_earth(view))
        return items;
    double north = -90, south = 90, east = -180, west = 180;
    // The four corners are all measured because the transform may turn or flip the view, so no one
    // corner can be taken as the north-west.
    for (const kui::Point corner : {b.origin, b.top_right(), b.bottom_left(), b.bottom_right()}) {
        const telemetry::Point p = geographic(view.origin, view.to_local(corner));
        north = std::max(north, p.lat);
        south = std::min(south, p.lat);
        east = std::max(east, p.lon);
        west = std::min(west, p.lon);
    }
    const auto left = view.to_local(b.origin), right = view.to_local(b.top_right());
    const float s = std::max(view.scale_factor, 1.1920929e-7F);
    const float w = std::max(b.size.width, 1.0F) * s, h = std::max(b.size.height, 1.0F) * s;
    // The ground length of the top edge, at least one metre. Divided by the width in device
    // pixels, it gives the resolution that choose_zoom needs.
    const double metres =
        std::max(std::hypot(right.east - left.east, right.north - left.north), 1.0);
    std::uint8_t zoom = choose_zoom(w, h, metres / w, (north + south) / 2, tile_budget);
    // The zoom's guess is made from the view's width alone: a range that still holds more than
    // the budget is served at the highest lower zoom whose range does not.
    TileAddress nw = tile_at(north, west, zoom), se = tile_at(south, east, zoom);
    // The first factor is widened to 64 bits before multiplying, so the product of two 32-bit
    // counts cannot wrap.
    while (zoom > 0 && std::uint64_t{se.x - nw.x + 1} * (se.y - nw.y + 1) > tile_budget) {
        --zoom;
        nw = tile_at(north, west, zoom);
        se = tile_at(south, east, zoom);
    }
    const TileRange range{zoom, nw.x, se.x, nw.y, se.y};
    const bool hold = hold_requests(range, app, arrived);
    if (!hold)
        follow_copyright(range, app, arrived);
    // The middle of the view first.
    std::vector<Key> keys;
    for (std::uint32_t y = nw.y; y <= se.y; ++y)
        for (std::uint32_t x = nw.x; x <= se.x; ++x)
            keys.emplace_back(zoom, x, y);
    const auto off_centre = [&](const Key& key) {
        // Distances are doubled to stay in whole numbers. For columns 4 to 7 the middle is 5.5:
        // column 5 gives 10 - 11 = -1 and column 7 gives 14 - 11 = 3. The order matters because
        // few requests may run at once.
        const auto dx = 2 * static_cast<std::int64_t>(std::get<1>(key)) - nw.x - se.x;
        const auto dy = 2 * static_cast<std::int64_t>(std::get<2>(key)) - nw.y - se.y;
        return dx * dx + dy * dy;
    };
    std::ranges::stable_sort(keys, {}, off_centre);
    const std::int64_t now = unix_now();
    // Must come before the check below, so that a tile past its usable time counts as missing and
    // fallbacks are drawn in its place.
    drop_expired(now);
    const bool all_held =
        std::ranges::all_of(keys, [&](const Key& key) { return tiles_.contains(key); });
    // Fallbacks enter the list ahead of the view's own tiles, so a painter that follows the list
    // lays the exact tiles over them.
    if (!all_held)
        add_fallbacks(view, zoom, items, now);
    for (const Key& key : keys) {
        const auto [z, x, y] = key;
        const kui::Bounds r = screen_rect(view, z, x, y);
        if (!covers_some_of(r, b))
            continue;
        if (const auto found = tiles_.find(key); found != tiles_.end()) {
            items.push_back({found->second, r, ids_[key]});
            // This stamp equals the now passed to limit_memory below, which spares tiles used at
            // that time.
            last_used_[key] = now;
            mark_fresh(key, fresh_until_[key] > now);
            // A tile no longer fresh stays drawn while the proxy is asked whether it holds.
            if (fresh_until_[key] <= now && !revalidated_.contains(key) && !hold &&
                running_.size() < most_running)
                request(key, true, app, arrived);
        } else if (!hold && running_.size() < most_running) {
            request(key, false, app, arrived);
        }
    }
    limit_memory(keys.size(), now);
    has_imagery_ = !items.empty();
    return items;
}

void SatelliteLayer::limit_memory(std::size_t view_tiles, std::int64_t now) {
    // Leaves room for at least 128 tiles beyond the view: 100 tiles in view give a capacity of
    // 256, and 200 give 328.
    const std::size_t capacity = view_tiles < 129 ? 256 : view_tiles + 128;
    if (tiles_.size() <= capacity)
        return;
    // Sorted as (not too old, fresh when stored or last drawn, last drawn): the too old go first,
    // then the stale.
    using Candidate = std::tuple<bool, bool, std::int64_t, Key>;
    std::vector<Candidate> candidates;
    const auto until = [now](const std::map<Key, std::int64_t>& limits, const Key& key) {
        const auto found = limits.find(key);
        return found != limits.end() && found->second > now;
    };
    for (const auto& [key, image] : tiles_) {
        const std::int64_t used = last_used_.contains(key) ? last_used_.at(key) : 0;
        // Tiles drawn in this frame carry the current time and are not candidates, so the store
        // may stay above its capacity rather than lose what is on screen.
        if (used < now)
            candidates.emplace_back(until(usable_until_, key), !not_fresh_.contains(key), used,
                                    key);
    }
    std::ranges::stable_sort(candidates, {}, [](const Candidate& c) {
        return std::tuple(std::get<0>(c), std::get<1>(c), std::get<2>(c));
    });
    for (const auto& [usable, fresh, used, key] : candidates) {
        if (tiles_.size() <= capacity)
            break;
        forget(key);
    }
}

void SatelliteLayer::drop_expired(std::int64_t now) {
    // The keys are gathered first because forget erases from usable_until_, which would invalidate
    // the iterator of the loop over it.
    std::vector<Key> expired;
    for (const auto& [key, until] : usable_until_)
        if (until <= now)
            expired.push_back(key);
    for (const Key& key : expired)
        forget(key);
}

// Erases the image together with the records kept beside it, so these maps stay in step;
// add_fallbacks reads ids_ with at(), which throws if a held tile has no id. Running requests and
// retry times are kept, since they belong to the requests and not to the held image.
void SatelliteLayer::forget(const Key& key) {
    tiles_.erase(key);
    last_used_.erase(key);
    ids_.erase(key);
    usable_until_.erase(key);
    fresh_until_.erase(key);
    not_fresh_.erase(key);
    revalidated_.erase(key);
}

void SatelliteLayer::mark_fresh(const Key& key, bool fresh) {
    if (fresh)
        not_fresh_.erase(key);
    else
        not_fresh_.insert(key);
}

// Returns true until the same range has been seen for the whole settle delay. A new range restarts
// the count, so the first frame of a range is held even when the map stands still.
bool SatelliteLayer::hold_requests(const TileRange& range, kui::App& app,
                                   const std::function<void()>& arrived) {
    const auto now = app.foreground().clock().now();
    const bool same = last_range_ == range;
    if (same && now - last_range_at_ >= settle_delay)
        return false;
    if (!same) {
        last_range_ = range;
        last_range_at_ = now;
    }
    // One timer runs at a time and brings the frame that may send requests. If the range changed
    // halfway through the delay, that frame is still held and starts another timer.
    if (!settle_timer_) {
        settle_timer_ = true;
        (void)app.foreground().post_after(settle_delay, [weak = weak_from_this(), arrived] {
            const auto layer = weak.lock();
            if (!layer)
                return;
            layer->settle_timer_ = false;
            if (arrived)
                arrived();
        });
    }
    return true;
}

void SatelliteLayer::add_fallbacks(const View& view, std::uint8_t zoom,
                                   std::vector<DrawItem>& items, std::int64_t now) {
    std::vector<std::pair<std::uint8_t, DrawItem>> fallbacks;
    for (const auto& [key, image] : tiles_) {
        const auto [z, x, y] = key;
        if (z == zoom)
            continue;
        const kui::Bounds r = screen_rect(view, z, x, y);
        if (covers_some_of(r, view.bounds)) {
            fallbacks.push_back({z, {image, r, ids_.at(key)}});
            // A fallback counts as used, so limit_memory does not drop it in the frame that shows
            // it.
            last_used_[key] = now;
        }
    }
    // Lower zooms go first, so finer tiles follow coarser ones: held zooms 13, 14 and 16 under a
    // view at 15 are listed in that order.
    std::ranges::stable_sort(fallbacks, {}, [](const auto& f) { return f.first; });
    for (auto& [z, item] : fallbacks)
        items.push_back(std::move(item));
}

void SatelliteLayer::follow_copyright(const TileRange& range, kui::App& app,
                                      std::function<void()> arrived) {
    // While the proxy holds the copyright requests back, the line keeps what it says.
    if (unix_now() < metadata_retry_at_)
        return;
    // Answers are kept by tile range, so returning to a range already named needs no request.
    if (const auto known = viewport_cache_.find(range); known != viewport_cache_.end()) {
        copyright_ = known->second;
        return;
    }
    // A range the proxy failed to name is asked about again on the next settled frame.
    if (viewport_running_)
        return;
    viewport_running_ = true;
    const auto [zoom, x_from, x_to, y_from, y_to] = range;
    // The south and east edges are the near edges of the next row and column, hence the + 1;
    // without it the last row and column would be left out.
    const ViewportBounds bounds{.north = tile_corner(zoom, 0, y_from).lat,
                                .south = tile_corner(zoom, 0, y_to + 1.0).lat,
                                .east = tile_corner(zoom, x_to + 1.0, 0).lon,
                                .west = tile_corner(zoom, x_from, 0).lon};
    app.background().run([weak = weak_from_this(), limiter = limiter_, url = settings_.proxy_url,
                          id = settings_.install_id, range, zoom, bounds, arrived, &app] {
        auto outcome = fetch_satellite_viewport(url, id, zoom, bounds, *limiter, unix_now());
        app.foreground().post([weak, range, outcome = std::move(outcome), arrived] {
            const auto layer = weak.lock();
            if (!layer)
                return;
            layer->viewport_running_ = false;
            if (const auto* failed = std::get_if<ViewportFailed>(&outcome)) {
                layer->last_error_ = failed->error;
            } else if (const auto* limited = std::get_if<ViewportRateLimited>(&outcome)) {
                layer->metadata_retry_at_ = limited->retry_at;
            } else {
                const auto& loaded = std::get<ViewportLoaded>(outcome);
                layer->metadata_retry_at_ = 0;
                layer->copyright_ = loaded.copyright;
                layer->viewport_cache_[range] = loaded.copyright;
                // Drops the container's first entry, which need not be the oldest, to keep at most
                // 128 ranges.
                if (layer->viewport_cache_.size() > most_viewport_ranges)
                    layer->viewport_cache_.erase(layer->viewport_cache_.begin());
                layer->last_error_.reset();
            }
            if (arrived)
                arrived();
        });
    });
}

void SatelliteLayer::request(const Key& key, bool revalidate, kui::App& app,
                             std::function<void()> arrived) {
    // A tile has at most one request at a time, and a refused tile waits for its retry time. The
    // limit on running requests is checked by collect_items and not here; the follow-up from
    // take_tile_result uses the place its own tile has just given up.
    if (running_.contains(key))
        return;
    if (const auto refused = retry_at_.find(key);
        refused != retry_at_.end() && refused->second > unix_now())
        return;
    running_.insert(key);
    const TileFetchSettings fetch{.proxy_url = settings_.proxy_url,
                                  .cache_size_bytes = settings_.cache_size_bytes,
                                  .install_id = settings_.install_id,
                                  .cache_folder = settings_.cache_folder};
    const auto [zoom, x, y] = key;
    const TileAddress tile{.zoom = zoom, .x = x, .y = y};
    app.background().run(
        [weak = weak_from_this(), limiter = limiter_, fetch, tile, key, revalidate, arrived, &app] {
            auto outcome = fetch_satellite_tile(tile, revalidate, fetch, *limiter, unix_now());
            TileResult result;
            result.revalidation = revalidate;
            if (auto* loaded = std::get_if<TileLoaded>(&outcome)) {
                result.image = image_of(loaded->tile);
                result.fresh_until = loaded->tile.fresh_until;
                result.usable_until = loaded->tile.stale_until;
                result.stale = loaded->tile.stale;
                result.revalidate = loaded->revalidate;
            } else if (auto* limited = std::get_if<TileRateLimited>(&outcome)) {
                result.retry_at = limited->retry_at;
                // A refusal may still carry a tile, so one result can hold both a retry time and
                // an image to show.
                if (limited->tile) {
                    result.image = image_of(*limited->tile);
                    result.fresh_until = limited->tile->fresh_until;
                    result.usable_until = limited->tile->stale_until;
                    result.stale = limited->tile->stale;
                }
            } else {
                result.error = std::get<TileFailed>(outcome).error;
            }
            app.foreground().post([weak, key, result = std::move(result), arrived, &app]() mutable {
                if (const auto layer = weak.lock())
                    layer->take_tile_result(key, std::move(result), app, arrived);
            });
        });
}

void SatelliteLayer::take_tile_result(const Key& key, TileResult result, kui::App& app,
                                      const std::function<void()>& arrived) {
    // Must come first: the revalidation at the end asks for the same key, and request would return
    // at once if it were still listed as running.
    running_.erase(key);
    if (result.error) {
        // No waiting: the next settled frame asks again, as often as the request windows allow.
        last_error_ = *result.error;
    } else if (result.retry_at) {
        retry_at_[key] = *result.retry_at;
    } else {
        retry_at_.erase(key);
        last_error_.reset();
    }
    if (result.image) {
        const std::int64_t now = unix_now();
        // For a tile not held yet this creates an empty entry, which the code below fills and
        // gives an id.
        std::shared_ptr<const kui::ImageData>& held = tiles_[key];
        // An image with the pixels held already keeps their id, so its painted copy stays on
        // screen.
        if (!held || !same_pixels(*held, *result.image))
            ids_[key] = next_image_id();
        // The old image is queued after the comparison above has read it, since the move empties
        // held.
        if (held)
            released_images_.push_back(std::move(held));
        held = std::move(result.image);
        last_used_[key] = now;
        usable_until_[key] = result.usable_until;
        fresh_until_[key] = result.fresh_until;
        mark_fresh(key, !result.stale);
        // Marks a tile that is still out of date after the proxy was asked, so collect_items does
        // not ask again on each frame. With now at 1000 and fresh_until at 990 the mark is set; a
        // later result that is fresh removes it.
        if (result.revalidation && result.fresh_until <= now)
            revalidated_.insert(key);
        else
            revalidated_.erase(key);
    }
    // A stale copy is shown while the proxy is asked whether it still holds.
    if (result.revalidate)
        request(key, true, app, arrived);
    // Called after the maps are updated, so the frame it brings finds the new tile. That frame can
    // also fill the freed request place, which is how a view with more missing tiles than places
    // is worked through.
    if (arrived)
        arrived();
}

}  // namespace kelvanor::desk
