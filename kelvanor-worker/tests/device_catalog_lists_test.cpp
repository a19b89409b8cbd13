// The lists of device catalog replies, built record by record in the device's
// order and ended by the first failure.
#include <gtest/gtest.h>

#include "kelvanor-worker/devices/device_catalog_lists.hpp"

namespace kelvanor::worker::devices {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// The ids run r0, r1, r2 and so on, and the link stub below chooses its answer by them. The count
// therefore decides whether the failing record is in the list: two records stop short of r2, three
// include it.
std::vector<Recording> recordings(int count) {
    std::vector<Recording> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({.id = "r" + std::to_string(i),
                        .outing_id = "o",
                        .scene_name = "s",
                        .quality = "q",
                        .length_seconds = 1.0,
                        .size_bytes = 1});
    }
    return list;
}

TEST(DeviceCatalogLists, OutingsCarryTheirLinksOrNull) {
    // One stub gives all three outcomes: a link for r0, no link for r1 and an error for r2.
    const DownloadLink link =
        [](const Recording& record) -> std::expected<std::optional<std::string>, ApplicationError> {
        if (record.id == "r2") {
            return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, "bad"));
        }
        return record.id == "r0" ? std::optional<std::string>("/api/r0") : std::nullopt;
    };
    const auto outings = collect_device_outings_with_links(recordings(2), link);
    ASSERT_TRUE(outings);
    EXPECT_EQ((*outings)[0]["download_link"], "/api/r0");
    EXPECT_EQ((*outings)[1]["download_link"], nullptr);
    EXPECT_EQ((*outings)[1]["id"], "r1");
    // The third record fails after two good ones, and the call returns its error instead of the
    // rows already built.
    EXPECT_EQ(collect_device_outings_with_links(recordings(3), link).error().message, "bad");
}

}  // namespace
}  // namespace kelvanor::worker::devices
