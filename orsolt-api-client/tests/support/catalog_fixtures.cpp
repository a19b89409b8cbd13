/*
 * Builds outings whose fields vary with an index, and pages of them as JSON text. The same index
 * gives the same outing on each call, so a test can compare a parsed page with sample_outing.
 */
#include "support/catalog_fixtures.hpp"

namespace orsolt::api::testing {

OutingSummary sample_outing(int index) {
    using namespace kelvanor::application::records::cloud_catalog;
    const std::string n = std::to_string(index);
    OutingSummary outing;
    outing.id = "outing-" + n;
    outing.organization = {.id = "org-7", .name = "Northern Racing", .logo_url = std::nullopt};
    outing.event = NamedResourceRef{.id = "event-3", .name = "Spring Test Days"};
    outing.session = NamedResourceRef{.id = "session-" + n, .name = "Practice " + n};
    outing.device = DeviceRef{.id = "logger-12", .name = "Car 12 logger"};
    outing.name = "Run " + n;
    outing.tags = {"practice", "soft tyres", "baseline"};
    // The second driver has no user id, and its name holds UTF-8 bytes beyond ASCII. The letters
    // after the escapes are not hex digits, so each escape ends where it should.
    outing.drivers = {{.user_id = "user-1", .display_name = "A. Driver"},
                      {.user_id = std::nullopt, .display_name = "Guest \xC3\xA9l\xC3\xA8ve"}};
    // From index 0 up, the minute stays between 10 and 59 and so has two digits: index 49 gives
    // 59, index 50 gives 10 again.
    outing.start_timestamp = "2026-04-12T09:" + std::to_string(10 + index % 50) + ":00Z";
    outing.duration_seconds = 1234.5 + index;
    outing.track_name = "Ring West";
    outing.location = GeoPoint{.lat = 50.3356, .lon = 6.9475};
    outing.total_distance_m = 51234.25;
    // Runs from 8 to 12 laps: index 4 gives 12, index 5 starts over at 8.
    outing.lap_count = static_cast<std::uint32_t>(8 + index % 5);
    outing.fastest_lap_ms = 98765 + index;
    outing.upload_status = "complete";
    outing.created_at = "2026-04-12T11:00:00Z";
    outing.updated_at = "2026-04-13T08:30:00Z";
    outing.access = {.tier = "team", .capabilities = {"read", "download"}, .sources = {"team"}};
    return outing;
}

std::string outing_page_json(int count, std::optional<std::string> next_cursor,
                             std::optional<std::string> previous_cursor) {
    ResourcePage<OutingSummary> page;
    // A count of 0 gives a page with no items.
    for (int i = 0; i < count; ++i) {
        page.items.push_back(sample_outing(i));
    }
    page.next_cursor = std::move(next_cursor);
    page.previous_cursor = std::move(previous_cursor);
    page.revision = "rev-1";
    return json_of(page);
}

}  // namespace orsolt::api::testing
