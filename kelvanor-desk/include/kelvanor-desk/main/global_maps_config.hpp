#pragma once
// The satellite map settings of this process, taken from its command line. They are never
// forwarded to a running instance: a second start leaves that instance's map settings alone.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor::desk {

struct GlobalMapsConfig {
    std::string proxy_url;
    std::uint64_t cache_size_bytes = 0;
    std::uint32_t tile_requests_per_minute = 0;
    std::uint32_t metadata_requests_per_minute = 0;
    bool satellite_disabled = false;

    // The proxy address loses surrounding white space and every trailing "/"; a cache size
    // whose bytes do not fit in 64 bits becomes the largest 64-bit value.
    static GlobalMapsConfig from_cli(std::string_view maps_proxy_url,
                                     std::uint64_t maps_cache_size_mb,
                                     std::uint32_t maps_tile_rate_limit_per_minute,
                                     std::uint32_t maps_metadata_rate_limit_per_minute,
                                     bool disable_satellite_map);
};

}  // namespace kelvanor::desk
