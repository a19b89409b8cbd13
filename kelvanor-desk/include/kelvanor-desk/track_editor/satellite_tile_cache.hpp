#pragma once
// The disk copy of satellite tiles: each tile's body as received ("{y}.tile") beside a small
// metadata file ("{y}.json") in the folder "{zoom}/{x}" of the cache folder, recording the
// caching rules that came with it; the freshness those rules give; and the eviction that keeps
// the folder under its budget, expired tiles first, then the least recently used.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-desk/track_editor/maps_proxy_client.hpp"

namespace kelvanor::desk {

struct Freshness {
    std::int64_t fresh_until = 0;
    std::int64_t stale_until = 0;
    bool storable = false;
    bool must_revalidate = true;
    friend bool operator==(const Freshness&, const Freshness&) = default;
};

// From a Cache-Control header at `now`; no header: not storable, stale and expired at once.
Freshness parse_cache_control(const std::optional<std::string>& header, std::int64_t now);

struct DiskTileMetadata {
    bool storable = false;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::string> cache_control;
    std::optional<std::string> content_type;
    std::int64_t fresh_until_unix = 0;
    std::int64_t stale_until_unix = 0;
    bool must_revalidate = false;
    std::int64_t stored_at_unix = 0;
    std::int64_t last_used_unix = 0;
    std::uint64_t size_bytes = 0;
    static const application::RecordSpec<DiskTileMetadata>& spec();
    friend bool operator==(const DiskTileMetadata&, const DiskTileMetadata&) = default;
};

// Read by the record rules; a fault names its line and column in the text.
std::expected<DiskTileMetadata, std::string> read_tile_metadata(std::string_view bytes);
std::string encode_tile_metadata(const DiskTileMetadata& metadata);
// Creates the folders above the path and writes the whole file.
std::expected<void, std::string> write_tile_metadata(const std::filesystem::path& path,
                                                     const DiskTileMetadata& metadata);

struct TilePaths {
    std::filesystem::path tile;
    std::filesystem::path metadata;
};
TilePaths tile_paths(const std::filesystem::path& folder, TileAddress tile);

struct CachedTileEntry {
    std::filesystem::path metadata;
    std::filesystem::path tile;
    std::uint64_t size_bytes = 0;
    std::int64_t last_used_unix = 0;
    bool expired = false;
};

// Every storable entry under the folder (none when it does not exist).
std::expected<std::vector<CachedTileEntry>, std::string> scan_tile_cache(
    const std::filesystem::path& folder, std::int64_t now);
// Deletes entries until the recorded sizes fit the budget.
std::expected<void, std::string> evict_tile_cache(const std::filesystem::path& folder,
                                                  std::uint64_t budget_bytes, std::int64_t now);

}  // namespace kelvanor::desk
