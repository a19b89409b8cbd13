/*
 * Produces one satellite tile from disk or from the maps proxy, as decoded BGRA pixels with their
 * freshness times. A fetch tries a fresh disk copy, then a stale one still in its window, and only
 * then asks the rate limiter and sends a request, made conditional when a copy exists. A copy
 * still in its stale window also serves as fallback when the limiter refuses or the request fails.
 * The configured cache size only switches disk use on or off here; storing a tile does not trigger
 * eviction.
 */
#include "kelvanor-desk/track_editor/satellite_tile_fetch.hpp"

#include <QByteArray>
#include <QImage>

#include <cstring>
#include <fstream>
#include <system_error>

#include "kelvanor-desk-model/util/write_file_atomically.hpp"

namespace kelvanor::desk {

namespace {

// A disk copy that passed the checks of cached_tile; the body is still the encoded image and is
// decoded again when handed out.
struct CachedTile {
    DiskTileMetadata metadata;
    std::string body;
    bool usable_stale(std::int64_t now) const {
        // must_revalidate overrides the times: such a copy may not be shown stale even if its
        // recorded window is open.
        return now < metadata.stale_until_unix && !metadata.must_revalidate;
    }
};

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stored copy when its metadata is readable and storable and its body is there, sized as
// recorded and decodable; anything else is no copy at all.
std::optional<CachedTile> cached_tile(const TilePaths& paths, std::int64_t now) {
    const auto text = read_file(paths.metadata);
    if (!text)
        return std::nullopt;
    auto metadata = read_tile_metadata(*text);
    if (!metadata || !metadata->storable)
        return std::nullopt;
    auto body = read_file(paths.tile);
    // Body and metadata are replaced in two separate writes, so the size comparison catches many
    // mismatched pairs. The decode is a trial whose pixels are dropped, which is why its times are
    // just zeros.
    if (!body || body->size() != metadata->size_bytes ||
        !decode_tile_image(*body, 0, 0, false, now))
        return std::nullopt;
    return CachedTile{std::move(*metadata), std::move(*body)};
}

// `stale` marks the decoded tile itself, while `revalidate` travels beside it to tell the caller
// that a refresh is still due.
TileFetchOutcome loaded(const CachedTile& cached, bool stale, bool revalidate, std::int64_t now) {
    auto tile = decode_tile_image(cached.body, cached.metadata.fresh_until_unix,
                                  cached.metadata.stale_until_unix, stale, now);
    if (!tile)
        return TileFailed{tile.error()};
    return TileLoaded{std::move(*tile), revalidate};
}

// Storing is best effort: failures are dropped, because the caller already holds the decoded tile.
// The body is written first, so metadata is not written for a body that failed to be saved.
void store(const TilePaths& paths, const DiskTileMetadata& metadata, std::string_view body) {
    std::error_code error;
    std::filesystem::create_directories(paths.tile.parent_path(), error);
    // Each file is replaced whole, so a crash never leaves a truncated tile for a later read.
    if (error || !write_file_atomically(paths.tile, body))
        return;
    (void)write_tile_metadata(paths.metadata, metadata);
}

}  // namespace

// The image format is detected from the bytes themselves. The times and the stale flag are not
// interpreted, only copied into the result.
std::expected<DecodedTile, std::string> decode_tile_image(std::string_view bytes,
                                                          std::int64_t fresh_until,
                                                          std::int64_t stale_until, bool stale,
                                                          std::int64_t now) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size())))
        return std::unexpected(std::string("The image format could not be determined"));
    // ARGB32 is stored as B, G, R, A bytes on little-endian machines.
    image = image.convertToFormat(QImage::Format_ARGB32);
    DecodedTile tile{.width = image.width(),
                     .height = image.height(),
                     .bgra = {},
                     .fresh_until = fresh_until,
                     .stale_until = stale_until,
                     .last_used = now,
                     .stale = stale};
    // Casting the width first makes the whole product std::size_t arithmetic; a 256 by 256 tile
    // takes 262144 bytes.
    tile.bgra.resize(static_cast<std::size_t>(tile.width) * tile.height * 4);
    // Going through constScanLine for each row packs the output at exactly width * 4 bytes per
    // row, whatever row stride QImage uses.
    for (int row = 0; row < tile.height; ++row)
        std::memcpy(tile.bgra.data() + static_cast<std::size_t>(row) * tile.width * 4,
                    image.constScanLine(row), static_cast<std::size_t>(tile.width) * 4);
    return tile;
}

// With `revalidate` set, the disk copy is not returned up front but is still loaded, since it
// supplies the validators for the request and the fallback if that fails.
TileFetchOutcome fetch_satellite_tile(TileAddress address, bool revalidate,
                                      const TileFetchSettings& settings, MapsRateLimiter& limiter,
                                      std::int64_t now) {
    const TilePaths paths = tile_paths(settings.cache_folder, address);
    const bool disk = settings.cache_size_bytes > 0;
    std::optional<CachedTile> cached = disk ? cached_tile(paths, now) : std::nullopt;

    if (!revalidate && cached) {
        if (now < cached->metadata.fresh_until_unix) {
            // Eviction orders tiles by this time, so a fresh hit is written back to disk; a failed
            // write does not spoil the hit.
            cached->metadata.last_used_unix = now;
            (void)write_tile_metadata(paths.metadata, cached->metadata);
            return loaded(*cached, false, false, now);
        }
        // The stale copy is returned at once without any request, with the revalidate flag set.
        // With fresh_until 1060 and stale_until 1090, this covers the times 1060 to 1089.
        if (cached->usable_stale(now))
            return loaded(*cached, true, true, now);
    }

    // Asked only after the disk had its chance, so tiles served from disk use up none of the
    // request allowance.
    if (const RateDecision decision = limiter.try_acquire(RequestKind::tile, now);
        !decision.allowed) {
        TileRateLimited limited{decision.retry_at, std::nullopt};
        // A refusal still carries the retry time, and the old picture goes along with it when it
        // may be shown and decodes.
        if (cached && cached->usable_stale(now)) {
            if (auto tile = decode_tile_image(cached->body, cached->metadata.fresh_until_unix,
                                              cached->metadata.stale_until_unix, true, now))
                limited.tile = std::move(*tile);
        }
        return limited;
    }

    // The stored etag and last-modified make the request conditional, so the server can answer 304
    // without a body. Without a copy both are empty and a 304 makes no sense.
    const auto response =
        send_maps_request(tile_url(settings.proxy_url, address), settings.install_id,
                          cached ? cached->metadata.etag : std::nullopt,
                          cached ? cached->metadata.last_modified : std::nullopt);
    std::optional<std::string> failure;
    if (!response)
        failure = response.error();
    else if (response->status != 304 && (response->status < 200 || response->status > 299))
        failure = "Maps proxy tile request failed: " + status_text(response->status);
    if (failure) {
        // Here the revalidate flag stays false, because the attempt to refresh has just been made.
        if (cached && cached->usable_stale(now))
            return loaded(*cached, true, false, now);
        return TileFailed{*failure};
    }

    if (response->status == 304) {
        if (!cached)
            return TileFailed{"Maps proxy returned 304 for an uncached tile"};
        // A 304 brings no new body, so the stored header is applied again from the present time:
        // max-age=60 confirmed at 5000 makes the tile fresh until 5060.
        const Freshness f = parse_cache_control(cached->metadata.cache_control, now);
        cached->metadata.fresh_until_unix = f.fresh_until;
        cached->metadata.stale_until_unix = f.stale_until;
        cached->metadata.must_revalidate = f.must_revalidate;
        cached->metadata.last_used_unix = now;
        if (disk && cached->metadata.storable)
            (void)write_tile_metadata(paths.metadata, cached->metadata);
        return loaded(*cached, false, false, now);
    }

    const auto cache_control = response_header_text(*response, "cache-control");
    const Freshness f = parse_cache_control(cache_control, now);
    const DiskTileMetadata metadata{
        .storable = f.storable,
        .etag = response_header_text(*response, "etag"),
        .last_modified = response_header_text(*response, "last-modified"),
        .cache_control = cache_control,
        .content_type = response_header_text(*response, "content-type"),
        .fresh_until_unix = f.fresh_until,
        .stale_until_unix = f.stale_until,
        .must_revalidate = f.must_revalidate,
        .stored_at_unix = now,
        .last_used_unix = now,
        .size_bytes = response->body.size()};
    // Decoding comes before storing, so a successful reply that is not an image fails here and
    // never reaches the disk.
    auto tile = decode_tile_image(response->body, f.fresh_until, f.stale_until, false, now);
    if (!tile)
        return TileFailed{tile.error()};
    // When both times equal `now`, the tile would be expired the moment it was written, so it is
    // only returned.
    if (disk && f.storable && (now < f.fresh_until || now < f.stale_until))
        store(paths, metadata, response->body);
    return TileLoaded{std::move(*tile), false};
}

}  // namespace kelvanor::desk
