#include "kelvanor-desk/track_editor/satellite_viewport_fetch.hpp"

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::desk {

namespace {

std::optional<std::string> trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::variant<ViewportLoaded, ViewportFailed> parse_viewport_reply(std::string_view body) {
    // A reply that does not parse is told in the parser's own words, with its place.
    auto read = telemetry::json::read_json(body);
    if (!read)
        return ViewportFailed{read.error().text()};
    const telemetry::json::Json& json = *read;
    if (!json.is_object())
        return ViewportFailed{"the maps proxy's viewport reply is not a JSON object"};
    const auto found = json.find("copyright");
    if (found == json.end())
        return ViewportFailed{"missing field `copyright`"};
    // The key must be present, but null is a valid answer meaning there is no text to show.
    if (found->is_null())
        return ViewportLoaded{};
    if (!found->is_string())
        return ViewportFailed{"invalid type: `copyright` is not a string"};
    return ViewportLoaded{trimmed(found->get<std::string>())};
}

ViewportFetchOutcome fetch_satellite_viewport(const std::string& proxy_url,
                                              const std::string& install_id, std::uint8_t zoom,
                                              ViewportBounds bounds, MapsRateLimiter& limiter,
                                              std::int64_t now) {
    const std::string url =
        viewport_url(proxy_url, zoom, bounds.north, bounds.south, bounds.east, bounds.west);
    // Drawn from the limiter as a metadata request, a different kind from the one tile fetches
    // use.
    if (const RateDecision decision = limiter.try_acquire(RequestKind::metadata, now);
        !decision.allowed)
        return ViewportRateLimited{decision.retry_at};
    // No validators are sent, so a full reply is expected and a 304 counts as a failure below,
    // unlike for tiles.
    auto response = send_maps_request(url, install_id, std::nullopt, std::nullopt);
    if (!response)
        return ViewportFailed{response.error()};
    if (response->status < 200 || response->status > 299)
        return ViewportFailed{"Maps proxy viewport request failed: " +
                              status_text(response->status)};
    auto parsed = parse_viewport_reply(response->body);
    // The parser's two-way variant is unpacked because the outcome type has the rate-limited case
    // as well.
    if (auto* failed = std::get_if<ViewportFailed>(&parsed))
        return *failed;
    return std::get<ViewportLoaded>(parsed);
}

}  // namespace kelvanor::desk
