// The JSON form of what the device catalog shows of a device's outings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-mcp/worker/devices/device_catalog_records.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::mcp::worker::devices {
namespace {

// Comparing written text rather than Json values pins the member order and the spelling of numbers
// as well.
std::string text(const application::Json& value) {
    return telemetry::json::write_json(value);
}

TEST(DeviceCatalogRecords, EveryMemberIsWrittenInItsOrder) {
    // Members left unset are still written, as null, 0, false or an empty list, so a reader finds
    // the same keys in each summary. NaN has no JSON number and becomes null. The largest 64-bit
    // size must come out digit for digit, which a detour through double would spoil.
    Summary bare{.id = "o1",
                 .tags = {},
                 .start_timestamp = -5,
                 .duration_seconds = std::numeric_limits<double>::quiet_NaN(),
                 .size_bytes = std::numeric_limits<std::uint64_t>::max()};
    // This member does hold a value, yet its infinity is written as null, just like the unset
    // track_name.
    bare.total_distance_m = std::numeric_limits<double>::infinity();
    EXPECT_EQ(text(to_json(bare)),
              R"({"id":"o1","name":null,"tags":[],"is_complete":false,"start_timestamp":-5,)"
              R"("duration_seconds":null,"track_name":null,"total_distance_m":null,"lap_count":0,)"
              R"("fastest_lap_ms":null,"size_bytes":18446744073709551615,"error_count":0,)"
              R"("warning_count":0,"main_recording_id":null})");
    // The lap number and the sector's time are left out here and must appear as null, in the
    // nested object too.
    const Lap lap{.lap_type = "flying",
                  .lap_time_ms = 61000,
                  .start_time_ms = 1,
                  .end_time_ms = 61001,
                  .sectors = {{.name = "S1", .is_valid = true}}};
    EXPECT_EQ(text(to_json(lap)),
              R"({"lap_type":"flying","lap_number":null,"lap_time_ms":61000,"start_time_ms":1,)"
              R"("end_time_ms":61001,"sectors":[{"name":"S1","time_ms":null,"is_valid":true}]})");
    // A lap without sectors gives an empty array, not null.
    EXPECT_EQ(text(to_json(Lap{.lap_type = "out", .lap_number = 3})["sectors"]), "[]");
    EXPECT_EQ(text(to_json(Event{.level = "warning", .message = "Low battery"})),
              R"({"timestamp":null,"level":"warning","message":"Low battery","code":null,)"
              R"("source":null})");
    EXPECT_EQ(text(to_json(Recording{.id = "r",
                                     .outing_id = "o1",
                                     .scene_name = "Onboard",
                                     .quality = "high",
                                     .length_seconds = 1.5,
                                     .size_bytes = 9})),
              R"({"id":"r","outing_id":"o1","scene_name":"Onboard","quality":"high",)"
              R"("length_seconds":1.5,"size_bytes":9})");
}

}  // namespace
}  // namespace kelvanor::mcp::worker::devices
