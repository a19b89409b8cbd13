/*
 * Fills a catalog record with a different value in each field, passes it to
 * prepare_live_device_metadata and checks that each value comes back unchanged under the same
 * field name.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/live_telemetry/connect/live_device_metadata.hpp"

namespace kelvanor::desk::live {
namespace {

TEST(LiveDeviceMetadata, TheCatalogRecordBecomesTheCloudRecordFieldForField) {
    // No two values are equal, so a conversion that swapped two fields would fail a check below.
    // The name ends in a two-byte UTF-8 character, which has to come through byte for byte.
    const application::LiveDevice catalog{.device_id = "device-1",
                                          .device_name = "Car 7 \xc3\xa9",
                                          .telemetry_stream_id = "stream-1",
                                          .logical_session_id = "session-1",
                                          .epoch_id = "epoch-1",
                                          .started_at = "2026-12-28T10:00:00Z",
                                          .last_activity_at = "2026-12-28T10:05:00Z"};
    const auto prepared = prepare_live_device_metadata(catalog);
    // An error ends the test here with its message, because the checks below read through
    // `prepared` and need it to hold a value.
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
    EXPECT_EQ(prepared->device_id, catalog.device_id);
    EXPECT_EQ(prepared->device_name, catalog.device_name);
    EXPECT_EQ(prepared->telemetry_stream_id, catalog.telemetry_stream_id);
    EXPECT_EQ(prepared->logical_session_id, catalog.logical_session_id);
    EXPECT_EQ(prepared->epoch_id, catalog.epoch_id);
    EXPECT_EQ(prepared->started_at, catalog.started_at);
    EXPECT_EQ(prepared->last_activity_at, catalog.last_activity_at);
}

}  // namespace
}  // namespace kelvanor::desk::live
