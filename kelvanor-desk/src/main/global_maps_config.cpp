/*
 * Turns the map options of the command line into one config value: the proxy address is tidied,
 * the cache size goes from MiB to bytes, and the rate limits and the satellite switch pass through
 * unchanged.
 */
#include "kelvanor-desk/main/global_maps_config.hpp"

#include <limits>

namespace kelvanor::desk {
namespace {

constexpr std::uint64_t bytes_per_mib = 1'048'576;
// The largest MiB count whose bytes still fit in 64 bits (2^44 - 1).
constexpr std::uint64_t largest_exact_cache_mb = (std::uint64_t{1} << 44) - 1;

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// White space goes first, since a trailing blank would hide the slashes behind it: "host/maps// "
// becomes "host/maps". A text of slashes alone ends up empty.
std::string trimmed_proxy_url(std::string_view text) {
    while (!text.empty() && is_white_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_white_space(text.back())) {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace

GlobalMapsConfig GlobalMapsConfig::from_cli(std::string_view maps_proxy_url,
                                            std::uint64_t maps_cache_size_mb,
                                            std::uint32_t maps_tile_rate_limit_per_minute,
                                            std::uint32_t maps_metadata_rate_limit_per_minute,
                                            bool disable_satellite_map) {
    // 512 MiB gives 536,870,912 bytes. From 2^44 MiB on, the product would wrap round to a small
    // number, so the largest 64-bit value is used instead.
    return GlobalMapsConfig{
        .proxy_url = trimmed_proxy_url(maps_proxy_url),
        .cache_size_bytes = maps_cache_size_mb <= largest_exact_cache_mb
                                ? maps_cache_size_mb * bytes_per_mib
                                : std::numeric_limits<std::uint64_t>::max(),
        .tile_requests_per_minute = maps_tile_rate_limit_per_minute,
        .metadata_requests_per_minute = maps_metadata_rate_limit_per_minute,
        .satellite_disabled = disable_satellite_map,
    };
}

}  // namespace kelvanor::desk
