/*
 * Builds one stream header, converts it to JSON and reads it back, expecting an equal header. On
 * the way it pins the member order and the exact text of a channel. The same JSON value is then
 * damaged in two ways to pin the wording of the refusals.
 */
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(AklnHeaderJson, WritesTheFieldsInWireOrderAndReadsThemBack) {
    AklnStreamHeader header;
    header.protocol = supported_protocol();
    header.logical_session_id[15] = 255;
    header.name = "Run";
    header.start_time_microseconds = -12;
    header.first_sample_id = 7;
    header.finish_point = AklnPoint{1.5, -2.5};
    header.metadata = {{"z", "1"}, {"a", "2"}};
    header.has_video = true;
    header.channels = {{ChannelName("s", "speed"), CanonicalUnit::Speed, ChannelType::Float},
                       {ChannelName("s", "where"), CanonicalUnit::None, ChannelType::Point}};
    header.schema_fingerprint = schema_fingerprint(header.mandatory_channel_names, header.channels);
    json::Json value = akln_stream_header_to_json(header);
    std::vector<std::string> keys;
    for (const auto& [key, item] : value.items()) {
        keys.push_back(key);
    }
    // Vector equality is order-sensitive, so moving a member fails even if the names stay the
    // same. The order is not alphabetical, so the JSON type has to keep insertion order.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "protocol", "logical_session_id", "stream_epoch_id", "schema_fingerprint", "name",
                  "start_time_microseconds", "first_sample_id", "mandatory_channel_names",
                  "finish_point", "metadata", "is_exact", "has_video", "channels"}));
    EXPECT_EQ(value["channels"][1].dump(),
              R"({"name":{"system":"s","name":"where"},"unit":"None","channel_type":"Point"})");
    EXPECT_EQ(value["logical_session_id"][15], 255);
    auto back = akln_stream_header_from_json(value);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, header);

    // The damage goes into a copy, because the missing-member check below needs the value
    // otherwise intact.
    json::Json wrong = value;
    // 256 is one past the largest u8; the accepted limit, 255, is covered by the last session byte
    // above.
    wrong["logical_session_id"][0] = 256;
    EXPECT_EQ(akln_stream_header_from_json(wrong).error().message,
              "invalid type: integer `256`, expected u8");
    value.erase("channels");
    EXPECT_EQ(akln_stream_header_from_json(value).error().message, "missing field `channels`");
}

}  // namespace
}  // namespace kelvanor::telemetry
