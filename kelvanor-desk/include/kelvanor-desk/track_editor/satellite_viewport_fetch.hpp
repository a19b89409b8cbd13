#pragma once
// The copyright text of the imagery a map shows, asked of the maps proxy for the map's tile
// rectangle within the per-minute metadata limit. Blocking: runs on background tasks only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kelvanor-desk/track_editor/maps_proxy_client.hpp"

namespace kelvanor::desk {

struct ViewportLoaded {
    std::optional<std::string> copyright;  // none when the proxy names none
};
struct ViewportRateLimited {
    std::int64_t retry_at = 0;
};
struct ViewportFailed {
    std::string error;
};
using ViewportFetchOutcome = std::variant<ViewportLoaded, ViewportRateLimited, ViewportFailed>;

// The body of a viewport reply: {"copyright": text or null}; the key is required. The text loses
// surrounding white space, and a blank one counts as none.
std::variant<ViewportLoaded, ViewportFailed> parse_viewport_reply(std::string_view body);

struct ViewportBounds {
    double north = 0.0;
    double south = 0.0;
    double east = 0.0;
    double west = 0.0;
};

ViewportFetchOutcome fetch_satellite_viewport(const std::string& proxy_url,
                                              const std::string& install_id, std::uint8_t zoom,
                                              ViewportBounds bounds, MapsRateLimiter& limiter,
                                              std::int64_t now);

}  // namespace kelvanor::desk
