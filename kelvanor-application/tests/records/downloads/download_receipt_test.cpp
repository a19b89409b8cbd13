/*
 * Checks the JSON written for a download receipt and its origin. An origin starts with a kind that
 * tells cloud from device, followed by its members in a fixed order, which the tests compare as
 * dumped text.
 */
#include "kelvanor-application/records/downloads/download_receipt.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application::records::downloads {
namespace {

TEST(DownloadReceipt, OriginsWriteEveryMemberAfterTheirKind) {
    const Origin cloud{CloudOrigin{.endpoint = "https://cloud.example",
                                   .resource = "outings",
                                   .id = "o-1",
                                   .artifact_id = "a-1",
                                   .authorization_generation = 0}};
    EXPECT_EQ(
        origin_to_json(cloud).dump(),
        R"({"kind":"orsolt_cloud","endpoint":"https://cloud.example","resource":"outings","id":"o-1","artifact_id":"a-1","authorization_generation":0})");
    // The recording is left empty and must still appear, as null, so a reader finds the same keys
    // in each device origin.
    const Origin device{
        DeviceOrigin{.url = "http://192.168.1.9", .outing = "7", .recording = {}, .format = "kln"}};
    EXPECT_EQ(
        origin_to_json(device).dump(),
        R"({"kind":"orsolt_device","url":"http://192.168.1.9","outing":"7","recording":null,"format":"kln"})");
}

TEST(DownloadReceipt, AReceiptNamesItsFileOnlyAsText) {
    Receipt receipt{.download_id = Uuid(),
                    .destination = "/home/driver/outing.kln",
                    .sha256 = std::string(64, 'a'),
                    .bytes = 12,
                    .origin = Origin{DeviceOrigin{
                        .url = "u", .outing = "o", .recording = "r", .format = "kln"}}};
    auto written = receipt_to_json(receipt);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ((*written)["destination"], "/home/driver/outing.kln");
    EXPECT_EQ((*written)["origin"]["recording"], "r");
    // The byte 0xff cannot occur in UTF-8, and JSON text cannot carry it. Only the destination
    // changes from the receipt that was just written, so the error must come from the path; it is
    // returned as a value instead of a shortened or altered name.
    receipt.destination = std::string("/home/\xff.kln");
    const auto refused = receipt_to_json(receipt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace kelvanor::application::records::downloads
