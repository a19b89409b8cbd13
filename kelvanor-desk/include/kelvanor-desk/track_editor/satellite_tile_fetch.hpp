#pragma once
// One satellite tile from its address: the disk copy while it is fresh, the stale copy for a
// moment while a revalidation is arranged, otherwise a request to the proxy (revalidated with
// the stored validators), storing what the reply allows; a throttled or failed request falls
// back to a copy that may still be shown. A damaged disk copy counts as none and is fetched
// again. Runs on background tasks only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-desk/track_editor/maps_proxy_client.hpp"
#include "kelvanor-desk/track_editor/satellite_tile_cache.hpp"

namespace kelvanor::desk {

struct DecodedTile {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // four bytes per pixel, rows top to bottom
    std::int64_t fresh_until = 0;
    std::int64_t stale_until = 0;
    std::int64_t last_used = 0;
    bool stale = false;
};

// Any image format Qt's readers know, by its content.
std::expected<DecodedTile, std::string> decode_tile_image(std::string_view bytes,
                                                          std::int64_t fresh_until,
                                                          std::int64_t stale_until, bool stale,
                                                          std::int64_t now);

struct TileLoaded {
    DecodedTile tile;
    bool revalidate = false;
};
struct TileRateLimited {
    std::int64_t retry_at = 0;
    std::optional<DecodedTile> tile;
};
struct TileFailed {
    std::string error;
};
using TileFetchOutcome = std::variant<TileLoaded, TileRateLimited, TileFailed>;

struct TileFetchSettings {
    std::string proxy_url;
    std::uint64_t cache_size_bytes = 0;  // 0: no disk cache
    std::string install_id;
    std::filesystem::path cache_folder;
};

TileFetchOutcome fetch_satellite_tile(TileAddress tile, bool revalidate,
                                      const TileFetchSettings& settings, MapsRateLimiter& limiter,
                                      std::int64_t now);

}  // namespace kelvanor::desk
