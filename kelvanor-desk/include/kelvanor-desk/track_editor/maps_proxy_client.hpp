#pragma once
// Talking to the maps proxy: the tile and viewport addresses, one GET with the installation id
// and the cache validators (blocking: it runs on background tasks only), the response headers
// that are plain text, the status texts of failed replies, and the per-minute request windows
// of one satellite layer.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvanor::desk {

// Whole Unix seconds of the system clock; a clock before 1970 reads 0.
std::int64_t unix_now();

struct TileAddress {
    std::uint8_t zoom = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const TileAddress&, const TileAddress&) = default;
};

// The web-map tile holding a position at a zoom (columns from 180° W, rows from the north).
TileAddress tile_at(double latitude, double longitude, std::uint8_t zoom);

std::string tile_url(std::string_view proxy_url, TileAddress tile);
std::string viewport_url(std::string_view proxy_url, std::uint8_t zoom, double north, double south,
                         double east, double west);

struct MapsResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
};

// A GET with "x-kelvanor-install-id" and, when given, "if-none-match" and "if-modified-since";
// the transport's error text on failure. Redirects are followed. Every request goes through one
// client for the whole process, built on first use, so that connections and TLS sessions are
// reused from request to request. The program stops when no HTTP client can be built.
std::expected<MapsResponse, std::string> send_maps_request(
    const std::string& url, const std::string& install_id, const std::optional<std::string>& etag,
    const std::optional<std::string>& last_modified);

// The first value of the header when every byte is a tab or printable ASCII.
std::optional<std::string> response_header_text(const MapsResponse& response,
                                                std::string_view name);

// "503 Service Unavailable"; "<unknown status code>" after the number without a phrase.
std::string status_text(long status);

enum class RequestKind : std::uint8_t { tile, metadata };

struct RateDecision {
    bool allowed = false;
    std::int64_t retry_at = 0;  // when limited
};

// Fixed one-minute windows that begin at the first request after the previous window ended.
class MapsRateLimiter {
  public:
    MapsRateLimiter(std::uint32_t tiles_per_minute, std::uint32_t metadata_per_minute);
    RateDecision try_acquire(RequestKind kind, std::int64_t now);

  private:
    struct Window {
        std::int64_t start = 0;
        std::uint32_t limit = 0;
        std::uint32_t count = 0;
    };
    std::mutex mutex_;
    Window tiles_;
    Window metadata_;
};

}  // namespace kelvanor::desk
