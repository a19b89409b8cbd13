/*
 * Requests satellite imagery from a proxy through libcurl, and supplies what surrounds a request:
 * tile addresses, URLs, header lookup and a rate limiter. A request leases a curl handle from a
 * process-wide client, fills a response through two callbacks and gives the handle back when the
 * lease ends, so its connections can be reused. Only a failed transfer is an error; a reply with
 * status 304 or 404 is returned like any other, with its status for the caller to judge. Sending
 * does not consult the limiter, so asking it first is up to the caller.
 */
#include "kelvanor-desk/track_editor/maps_proxy_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "kelvanor-base/http_status_text.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk {

namespace {

constexpr std::int64_t window_seconds = 60;

// Sums past the largest value stay at that value, so a retry time never wraps into the past.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Curl may deliver one body in many pieces, so each is appended. Returning anything but the full
// byte count would make curl abort the transfer.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<MapsResponse*>(user)->body.append(data, size * count);
    return size * count;
}

// Curl calls this once per header line, including the status line and the blank line at the end;
// lines without a colon are not stored. Names are lower-cased here because response_header_text
// compares them in lower case.
std::size_t keep_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* response = static_cast<MapsResponse*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/"))
        response->headers.clear();  // a redirect's headers are not the final reply's
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.remove_suffix(1);
        response->headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

// Without an HTTP client no map could ever show imagery: that is no failure of one request to
// report under a map, but a broken program.
[[noreturn]] void no_client() {
    telemetry::fail_invariant("failed to build maps proxy HTTP client");
}

// Idle request handles kept beyond this many are let go.
constexpr std::size_t most_idle_handles = 16;

// The process-wide HTTP client of the maps proxy: its settings, TLS sessions and name lookups
// shared by every request, and the request handles that are not in use. A handle keeps its open
// connections, so a request that takes one reuses what an earlier one opened. A handle serves one
// request at a time, on whichever thread runs it: libcurl's shared connection cache is not safe
// across threads, so connections stay with their handles.
class MapsHttpClient {
  public:
    // Sole use of one handle for as long as the lease lives. Copying is ruled out because two
    // copies would give the same handle back twice, and two requests could then run on it at once.
    class Lease {
      public:
        Lease(MapsHttpClient& client, CURL* handle) : client_(&client), handle_(handle) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { client_->give_back(handle_); }
        CURL* get() const { return handle_; }

      private:
        MapsHttpClient* client_;
        CURL* handle_;
    };

    MapsHttpClient() {
        // Must come before the other curl calls. It runs once, since the client is built once as a
        // function's static.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        // The lock functions are in place before any data is shared, because requests on several
        // threads use the share at the same time. They find the mutexes through this object's
        // address, so it must stay where it is.
        if (!share_ || curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock) != CURLSHE_OK ||
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock) != CURLSHE_OK ||
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this) != CURLSHE_OK)
            no_client();
        for (const curl_lock_data data : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS})
            if (curl_share_setopt(share_, CURLSHOPT_SHARE, data) != CURLSHE_OK)
                no_client();
    }

    // A handle for one request, idle or new, with only the client's settings on it.
    Lease request() {
        CURL* handle = nullptr;
        {
            // The lock covers only the list; resetting or creating a handle happens outside it.
            // The handle returned last goes out first, as its connections are the likeliest to be
            // still open.
            const std::lock_guard lock(idle_mutex_);
            if (!idle_.empty()) {
                handle = idle_.back();
                idle_.pop_back();
            }
        }
        if (handle)
            curl_easy_reset(handle);  // keeps the handle's connections
        else if (!(handle = curl_easy_init()))
            no_client();
        curl_easy_setopt(handle, CURLOPT_SHARE, share_);
        // Set on each lease, since the reset clears earlier options and a new handle has none of
        // these.
        curl_easy_setopt(handle, CURLOPT_USERAGENT, "Kelvanor");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        // Keeps curl from using signals for timeouts, which does not work in a program with
        // several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        return Lease(*this, handle);
    }

  private:
    // The handle is stored with its last request's options still on it, and request() resets it
    // before the next use. When 16 are already idle it is closed instead, along with its
    // connections, after the lock is released.
    void give_back(CURL* handle) {
        {
            const std::lock_guard lock(idle_mutex_);
            if (idle_.size() < most_idle_handles) {
                idle_.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }
    // Each kind of shared data has its own mutex, so a name lookup does not wait for a TLS
    // session.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<MapsHttpClient*>(user)->locks_[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<MapsHttpClient*>(user)->locks_[static_cast<std::size_t>(data)].unlock();
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
    std::mutex idle_mutex_;
    std::vector<CURL*> idle_;
};

// Built on first use and never taken down: a request may still run on a background thread while
// the process exits.
MapsHttpClient& maps_http_client() {
    static MapsHttpClient* const client = new MapsHttpClient();
    return *client;
}

}  // namespace

std::int64_t unix_now() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // A clock set before 1970 gives 0, not a negative time.
    return std::max<std::int64_t>(seconds, 0);
}

// Web Mercator tile numbering, with columns counted from longitude -180 and rows from the north.
// At zoom 1 there are 2 by 2 tiles, and latitude 0, longitude 0 gives x = 1 and y = 1.
TileAddress tile_at(double latitude, double longitude, std::uint8_t zoom) {
    const double n = std::ldexp(1.0, zoom);
    // The projection runs to infinity at the poles, so latitude stops where the square map ends.
    const double lat = std::clamp(latitude, -85.0511287798, 85.0511287798) * std::numbers::pi / 180;
    const double x = (longitude + 180.0) / 360.0 * n;
    const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * n;
    const auto cell = [n](double v) {
        // Longitude 180 would give column n, one past the last, and is pulled back to n - 1.
        return static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0, n - 1));
    };
    return {zoom, cell(x), cell(y)};
}

std::string tile_url(std::string_view proxy_url, TileAddress tile) {
    return fmt::format("{}/v1/satellite/tile/{}/{}/{}", proxy_url, tile.zoom, tile.x, tile.y);
}

// All four bounds are doubles, so swapped arguments would still compile; the order is north,
// south, east, west.
std::string viewport_url(std::string_view proxy_url, std::uint8_t zoom, double north, double south,
                         double east, double west) {
    return fmt::format(
        "{}/v1/satellite/viewport?zoom={}&north={:.7f}&south={:.7f}&east={:.7f}&west={:.7f}",
        proxy_url, zoom, north, south, east, west);
}

std::expected<MapsResponse, std::string> send_maps_request(
    const std::string& url, const std::string& install_id, const std::optional<std::string>& etag,
    const std::optional<std::string>& last_modified) {
    // Declared first so that it is destroyed last: the handle holds pointers to the response and
    // the header list, and must not go to another request while this one still uses them.
    const MapsHttpClient::Lease curl = maps_http_client().request();
    curl_slist* headers =
        curl_slist_append(nullptr, ("x-kelvanor-install-id: " + install_id).c_str());
    // Either validator makes the request conditional, so a server can answer 304 without a body
    // when nothing has changed.
    if (etag)
        headers = curl_slist_append(headers, ("if-none-match: " + *etag).c_str());
    if (last_modified)
        headers = curl_slist_append(headers, ("if-modified-since: " + *last_modified).c_str());
    // Curl keeps only a pointer to the list, so it has to live until the transfer is over; this
    // frees it on both return paths.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> held(headers,
                                                                           curl_slist_free_all);
    MapsResponse response;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, keep_header);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &response);
    // Blocks the calling thread until the transfer ends, with the callbacks running on that same
    // thread.
    if (const CURLcode code = curl_easy_perform(curl.get()); code != CURLE_OK)
        return std::unexpected(std::string(curl_easy_strerror(code)));
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

// The first header of that name decides. If its value holds anything but tabs and printable ASCII,
// the result is empty, even if a later header of the same name is plain.
std::optional<std::string> response_header_text(const MapsResponse& response,
                                                std::string_view name) {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : response.headers) {
        if (key != wanted)
            continue;
        const bool plain = std::all_of(value.begin(), value.end(), [](unsigned char c) {
            return c == '\t' || (c >= 0x20 && c <= 0x7E);
        });
        return plain ? std::optional(value) : std::nullopt;
    }
    return std::nullopt;
}

std::string status_text(long status) {
    return base::http_status_text(status);
}

MapsRateLimiter::MapsRateLimiter(std::uint32_t tiles_per_minute, std::uint32_t metadata_per_minute)
    : tiles_{.start = 0, .limit = tiles_per_minute, .count = 0},
      metadata_{.start = 0, .limit = metadata_per_minute, .count = 0} {}

// Counts requests in fixed windows of 60 seconds, separately for tiles and for other requests.
// With a limit of 2 and calls at 100, 110 and 120, the third is refused with a retry time of 160,
// and a call at 160 opens a new window.
RateDecision MapsRateLimiter::try_acquire(RequestKind kind, std::int64_t now) {
    const std::lock_guard lock(mutex_);
    Window& window = kind == RequestKind::tile ? tiles_ : metadata_;
    // A limit of zero refuses every request, so the retry time moves along with the current time.
    if (window.limit == 0)
        return {.allowed = false, .retry_at = saturating_add(now, window_seconds)};
    if (window.start == 0 || now - window.start > window_seconds - 1) {
        window.start = now;
        window.count = 0;
    }
    if (window.count >= window.limit)
        return {.allowed = false, .retry_at = saturating_add(window.start, window_seconds)};
    // Only allowed requests are counted; a refused one does not use up or prolong the window.
    ++window.count;
    return {.allowed = true, .retry_at = 0};
}

}  // namespace kelvanor::desk
