/*
 * Keeps satellite tiles on disk as pairs of files, an image body and a JSON metadata record, and
 * decides how long each pair may be used. A Cache-Control header is turned into absolute times and
 * flags; these go into the metadata, and scanning and eviction later read them back. The folder is
 * the only state, with no index in memory, so a scan walks the whole tree. Sizes and last-use
 * times come from the metadata, not from the file system, so a body without readable metadata is
 * neither counted nor evicted.
 */
#include "kelvanor-desk/track_editor/satellite_tile_cache.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <system_error>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/util/write_file_atomically.hpp"

namespace kelvanor::desk {

namespace {

// Guards the upper end only, which is enough because the callers here clamp `b` to zero or more. A
// huge max-age thus gives the largest 64-bit time instead of signed overflow.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// An optional sign and decimal digits that fit 64 bits; none for anything else.
std::optional<std::int64_t> directive_value(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // The sign is taken off only for this check, which turns away "", "+", "--5" and "60s" before
    // any parsing.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // std::from_chars accepts a leading minus but not a plus, so "+60" must lose its sign here
    // while "-5" parses as it stands.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With the digits already checked, what fails here is a number too large for 64 bits, such as
    // 9223372036854775808.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

// Splits the header at commas and matches each trimmed, lower-cased piece; unknown directives are
// ignored and a repeated one overwrites the earlier. Without a header both times equal `now`,
// which counts as expired already because freshness is tested with a strict `now < fresh_until`.
Freshness parse_cache_control(const std::optional<std::string>& header, std::int64_t now) {
    if (!header)
        return {.fresh_until = now, .stale_until = now, .storable = false, .must_revalidate = true};
    bool is_private = false, no_store = false, no_cache = false, revalidate = false;
    // The outer optional says the directive was seen, the inner one that its value parsed. Both
    // must hold below, so "max-age=abc" acts like no max-age, even after a valid one.
    std::optional<std::optional<std::int64_t>> max_age, stale_while;
    std::string_view rest = *header;
    while (true) {
        const auto comma = rest.find(',');
        // Without a comma left, substr(0, npos) takes the whole remainder, so the last piece is
        // handled before the loop ends.
        std::string piece(trimmed(rest.substr(0, comma)));
        std::transform(piece.begin(), piece.end(), piece.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        if (piece == "private")
            is_private = true;
        else if (piece == "no-store")
            no_store = true;
        else if (piece == "no-cache")
            no_cache = true;
        else if (piece == "must-revalidate" || piece == "proxy-revalidate")
            revalidate = true;
        else if (piece.starts_with("max-age="))
            max_age = directive_value(std::string_view(piece).substr(8));
        else if (piece.starts_with("stale-while-revalidate="))
            stale_while = directive_value(std::string_view(piece).substr(23));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    Freshness f;
    // With now = 1000, "max-age=60, stale-while-revalidate=30" gives fresh_until 1060 and
    // stale_until 1090. Adding no-cache moves fresh_until back to 1000, and a negative age counts
    // as 0.
    f.fresh_until = max_age && *max_age && !no_cache
                        ? saturating_add(now, std::max<std::int64_t>(**max_age, 0))
                        : now;
    // The stale window starts where freshness ends, so stale_until is never below fresh_until. A
    // must-revalidate directive closes the window by making the two equal.
    f.stale_until = stale_while && *stale_while && !revalidate
                        ? saturating_add(f.fresh_until, std::max<std::int64_t>(**stale_while, 0))
                        : f.fresh_until;
    // no-cache does not prevent storing: such a tile can still be kept for its validators or its
    // stale window.
    f.storable = !no_store && !is_private;
    f.must_revalidate = revalidate;
    return f;
}

// The record description is built on the first call and shared by later ones. The key strings are
// the on-disk format, so renaming one changes how metadata files already in the cache are read;
// unknown keys are skipped.
const application::RecordSpec<DiskTileMetadata>& DiskTileMetadata::spec() {
    using application::field;
    namespace kinds = application::kinds;
    using M = DiskTileMetadata;
    using Text = kinds::Optional<kinds::Text>;
    static const auto spec = application::declare_record<M>(
        {.name = "DiskTileMetadata",
         .identity = "kelvanor_desk::satellite::DiskTileMetadata",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&M::storable, kinds::Bool>("storable", {.defaulted = true}),
         field<&M::etag, Text>("etag"), field<&M::last_modified, Text>("last_modified"),
         field<&M::cache_control, Text>("cache_control"),
         field<&M::content_type, Text>("content_type"),
         field<&M::fresh_until_unix, kinds::I64>("fresh_until_unix"),
         field<&M::stale_until_unix, kinds::I64>("stale_until_unix"),
         field<&M::must_revalidate, kinds::Bool>("must_revalidate"),
         field<&M::stored_at_unix, kinds::I64>("stored_at_unix"),
         field<&M::last_used_unix, kinds::I64>("last_used_unix"),
         field<&M::size_bytes, kinds::U64>("size_bytes")});
    return spec;
}

std::expected<DiskTileMetadata, std::string> read_tile_metadata(std::string_view bytes) {
    return application::read_text_value<application::Record<DiskTileMetadata>>(bytes);
}

std::string encode_tile_metadata(const DiskTileMetadata& m) {
    return application::write_value<application::Record<DiskTileMetadata>>(m).dump();
}

std::expected<void, std::string> write_tile_metadata(const std::filesystem::path& path,
                                                     const DiskTileMetadata& metadata) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return std::unexpected(error.message());
    // A crash while writing must leave the old metadata or none, never half of it.
    return write_file_atomically(path, encode_tile_metadata(metadata));
}

// Tile y = 2 at zoom 3, x = 5 becomes 3/5/2.tile and 3/5/2.json under the folder. Both must share
// directory and stem, since the scan derives the body's path from the metadata's.
TilePaths tile_paths(const std::filesystem::path& folder, TileAddress tile) {
    const auto dir = folder / std::to_string(tile.zoom) / std::to_string(tile.x);
    return {dir / (std::to_string(tile.y) + ".tile"), dir / (std::to_string(tile.y) + ".json")};
}

std::expected<std::vector<CachedTileEntry>, std::string> scan_tile_cache(
    const std::filesystem::path& folder, std::int64_t now) {
    std::vector<CachedTileEntry> entries;
    std::error_code error;
    // A folder that does not exist yet is an empty cache, not an error.
    if (!std::filesystem::exists(folder, error))
        return entries;
    std::filesystem::recursive_directory_iterator it(folder, error), end;
    if (error)
        return std::unexpected(error.message());
    for (; it != end; it.increment(error)) {
        if (error)
            return std::unexpected(error.message());
        if (!it->is_regular_file() || it->path().extension() != ".json")
            continue;
        const auto bytes = read_file(it->path());
        if (!bytes)
            continue;
        const auto metadata = read_tile_metadata(*bytes);
        // One unreadable, malformed or non-storable record drops just that tile and lets the scan
        // go on.
        if (!metadata || !metadata->storable)
            continue;
        auto tile = it->path();
        tile.replace_extension(".tile");
        // A tile counts as expired from the very second stale_until is reached, the complement of
        // the `now < stale_until` test used when serving stale copies.
        entries.push_back({it->path(), tile, metadata->size_bytes, metadata->last_used_unix,
                           now >= metadata->stale_until_unix});
    }
    return entries;
}

// Deletes nothing while the recorded sizes fit the budget. Otherwise expired tiles go first, then
// the least recently used, until the total fits. With a budget of 100 and tiles of 60 (expired),
// 50 and 40, removing the expired one leaves 90 and stops, even if the 50 was used longer ago.
std::expected<void, std::string> evict_tile_cache(const std::filesystem::path& folder,
                                                  std::uint64_t budget_bytes, std::int64_t now) {
    auto entries = scan_tile_cache(folder, now);
    if (!entries)
        return std::unexpected(entries.error());
    std::uint64_t total = 0;
    for (const auto& entry : *entries)
        total += entry.size_bytes;
    if (total <= budget_bytes)
        return {};
    std::stable_sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) {
        if (a.expired != b.expired)
            return a.expired;
        return a.last_used_unix < b.last_used_unix;
    });
    for (const auto& entry : *entries) {
        if (total <= budget_bytes)
            break;
        std::error_code ignored;
        // The body goes before its metadata: if the process stops in between, the remaining record
        // lets a later scan find the tile again, whereas a lone body would go unnoticed.
        std::filesystem::remove(entry.tile, ignored);
        std::filesystem::remove(entry.metadata, ignored);
        // The minimum keeps the unsigned total from wrapping below zero.
        total -= std::min(total, entry.size_bytes);
    }
    return {};
}

}  // namespace kelvanor::desk
