#pragma once
// The satellite imagery beneath a track map: for the part of the earth the map shows it picks a
// tile zoom at which a tile pixel is about a screen pixel, keeps the decoded tiles it has, and
// fetches missing ones from the maps proxy on background tasks (at most eight at once), so a
// slow or absent proxy never holds up a frame. The latest failure is kept for the map to show.
// A tile or copyright that failed is asked for again on the next settled frame (the request
// windows bound how often); a tile the request windows refused waits until their retry time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kelvanor-desk/track_editor/maps_proxy_client.hpp"
#include "kelvanor-desk/track_editor/satellite_tile_fetch.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"
#include "telemetry-lib/track/point.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class App;
struct ImageData;
}  // namespace kui

namespace kelvanor::desk {

// The cache folder of a proxy: LocalAppData/Kelvanor/maps/mapbox-satellite/{SipHash of the URL}.
std::filesystem::path tile_cache_folder(std::string_view proxy_url);

// The zoom at which the view's tiles are about one device pixel each, lowered until at most
// `budget` tiles cover it.
std::uint8_t choose_zoom(float width_px, float height_px, double metres_per_px, double latitude,
                         std::uint32_t budget);

// The north-west corner of a tile.
telemetry::Point tile_corner(std::uint8_t zoom, double x, double y);

struct SatelliteSettings {
    std::string proxy_url;
    std::uint64_t cache_size_bytes = 0;
    std::uint32_t tile_requests_per_minute = 0;
    std::uint32_t metadata_requests_per_minute = 0;
    std::string install_id;
    std::filesystem::path cache_folder;
};

class SatelliteLayer;
// Whether this run can draw satellite imagery: the satellite map is not switched off on the
// command line, the same test make_satellite_layer makes. A proxy that cannot answer is no
// reason to have no layer: its failures show under the map.
bool satellite_imagery_available(const kui::App& app);

// The layer of the program's maps proxy setting; none when the satellite map is switched off, so
// that nothing is ever requested then.
std::shared_ptr<SatelliteLayer> make_satellite_layer(kui::App& app);

class SatelliteLayer : public std::enable_shared_from_this<SatelliteLayer> {
  public:
    explicit SatelliteLayer(SatelliteSettings settings);

    struct DrawItem {
        std::shared_ptr<const kui::ImageData> image;
        kui::Bounds rect;
        // Names this decoded image among every tile of the run (its own layer when painted).
        std::uint64_t id = 0;
    };
    // How the map places the earth: local metres (east, north) around `origin` to the screen.
    struct View {
        telemetry::Point origin;
        kui::Bounds bounds;
        float scale_factor = 1.0F;
        widgets::MapAffine to_screen;
        std::function<telemetry::LocalPoint(kui::Point)> to_local;
    };
    // The tiles held for the view with their screen rectangles, each edge on a whole device
    // pixel so that neighbours meet without a seam; missing tiles are asked for and `arrived`
    // runs on the UI thread when one comes in.
    std::vector<DrawItem> prepare(const View& view, kui::App& app, std::function<void()> arrived);
    const std::optional<std::string>& last_error() const { return last_error_; }
    // Whether the view last prepared had any tile to draw.
    bool has_imagery() const { return has_imagery_; }
    // The copyright of the imagery of the range last shown, as the proxy names it.
    const std::optional<std::string>& copyright() const { return copyright_; }
    std::size_t held_tiles() const { return tiles_.size(); }
    // Keeps the disk cache under its budget in the background, at most once every 300 s while
    // the layer is drawn (the first time at its first frame); never without a disk cache.
    void schedule_eviction(kui::App& app, std::int64_t now);
    bool evicting() const { return evicting_; }

  private:
    using TileRange = std::tuple<std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                 std::uint32_t>;  // zoom, x from, x to, y from, y to
    using Key = std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>;  // zoom, x, y
    // The draw list of the view; asks for what is missing and follows the range's copyright.
    std::vector<DrawItem> collect_items(const View& view, kui::App& app,
                                        const std::function<void()>& arrived);
    // Starts the tile's fetch unless one runs or the request windows refused it until later.
    void request(const Key& key, bool revalidate, kui::App& app, std::function<void()> arrived);
    // What a finished fetch brought back to the UI thread, its image decoded.
    struct TileResult {
        std::shared_ptr<const kui::ImageData> image;  // a stale copy may come with a refusal
        std::optional<std::int64_t> retry_at;         // refused by the request windows
        std::optional<std::string> error;
        bool revalidate = false;        // a stale copy from the disk: ask the proxy at once
        bool revalidation = false;      // the answer to asking whether a held copy still holds
        bool stale = false;             // the copy was no longer fresh when it came
        std::int64_t fresh_until = 0;   // the Unix second from which the proxy is asked again
        std::int64_t usable_until = 0;  // the Unix second from which the image is too old
    };
    // A finished fetch: the tile kept, its refusal's retry time noted, or its failure reported.
    void take_tile_result(const Key& key, TileResult result, kui::App& app,
                          const std::function<void()>& arrived);
    // The copyright of the range from what the proxy said of it, or asked for once.
    void follow_copyright(const TileRange& range, kui::App& app, std::function<void()> arrived);
    // Whether requests wait this frame: until the range has stayed the same for 250 ms, after
    // which the map is drawn once more.
    bool hold_requests(const TileRange& range, kui::App& app, const std::function<void()>& arrived);
    // Held tiles of other zooms under the view, coarsest first, while the view's own are missing.
    void add_fallbacks(const View& view, std::uint8_t zoom, std::vector<DrawItem>& items,
                       std::int64_t now);
    // Drops the tiles not drawn in this second while more are held than 256 or the view's tiles
    // and 128 more: the too old first, then those no longer fresh when last stored or drawn,
    // each least recently drawn first.
    void limit_memory(std::size_t view_tiles, std::int64_t now);
    // Drops the held tiles too old to be shown, so that they are asked for anew.
    void drop_expired(std::int64_t now);
    // Drops everything held of one tile.
    void forget(const Key& key);
    // Notes whether a held tile was fresh when it was last stored or drawn.
    void mark_fresh(const Key& key, bool fresh);
    // Frees the images that fetched tiles replaced, on a background thread.
    void release_images(kui::App& app);

    SatelliteSettings settings_;
    std::shared_ptr<MapsRateLimiter> limiter_;
    std::map<Key, std::shared_ptr<const kui::ImageData>> tiles_;
    // Images that a fetched tile replaced in `tiles_`, kept until the next frame releases them.
    std::vector<std::shared_ptr<const kui::ImageData>> released_images_;
    // When each held tile was last drawn (Unix seconds), and its image's id.
    std::map<Key, std::int64_t> last_used_;
    std::map<Key, std::uint64_t> ids_;
    // Until when each held tile may be shown (its reply's stale limit); dropped from then on.
    std::map<Key, std::int64_t> usable_until_;
    // Until when each held tile is fresh; after it the proxy is asked whether it still holds.
    std::map<Key, std::int64_t> fresh_until_;
    // Held tiles that were no longer fresh when last stored or drawn: evicted before the fresh.
    std::set<Key> not_fresh_;
    // Held tiles whose revalidation was answered with no freshness: asking again would only
    // fetch them anew on every frame, so they are drawn as they are until dropped.
    std::set<Key> revalidated_;
    std::set<Key> running_;
    // Tiles the request windows refused, with the Unix second from which they may be asked again.
    std::map<Key, std::int64_t> retry_at_;
    std::optional<std::string> last_error_;
    std::int64_t last_eviction_ = 0;
    bool evicting_ = false;
    std::map<TileRange, std::optional<std::string>> viewport_cache_;
    std::optional<std::string> copyright_;
    std::int64_t metadata_retry_at_ = 0;
    bool viewport_running_ = false;
    std::optional<TileRange> last_range_;
    std::chrono::steady_clock::time_point last_range_at_{};
    bool settle_timer_ = false;
    bool has_imagery_ = false;
};

// How long a map's tile range must stay the same before tiles and the copyright are asked for.
inline constexpr auto settle_delay = std::chrono::milliseconds(250);

inline constexpr std::int64_t eviction_interval_s = 300;

}  // namespace kelvanor::desk
