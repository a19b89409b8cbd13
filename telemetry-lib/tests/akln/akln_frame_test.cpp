/*
 * Checks the encoding of single AKLN v3 frames and of the sample batches inside them. Messages of
 * each listed kind are encoded and decoded again, while malformed input is built by hand with
 * raw_frame(), row_record() and batch(), which can write what the encoder would not. The refusals
 * are compared by their exact text, and that also pins the order of the checks: where a frame is
 * wrong in two ways, the text shows which check came first. The last test covers what the schema
 * fingerprint depends on.
 */
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "telemetry-lib/util/crc32c.hpp"

namespace kelvanor::telemetry {
namespace {

std::vector<AklnChannel> channels_of(std::vector<ChannelType> types) {
    std::vector<AklnChannel> channels;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Channels are named c0, c1 and so on, and these names turn up in expected error texts
        // such as "type mismatch for test::c0".
        channels.push_back(
            {ChannelName("test", "c" + std::to_string(i)), CanonicalUnit::None, types[i]});
    }
    return channels;
}

AklnStreamHeader sample_header() {
    AklnStreamHeader header;
    header.protocol = supported_protocol();
    header.logical_session_id[0] = 7;
    header.name = "Session";
    header.start_time_microseconds = -5;
    header.first_sample_id = 300;
    (void)header.mandatory_channel_names.set(LabeledChannel::Rpm, ChannelName("akln", "rpm"));
    header.finish_point = AklnPoint{48.1, 11.5};
    header.metadata = {{"b", "2"}, {"a", "1"}};
    header.is_exact = true;
    header.channels = channels_of({ChannelType::Float, ChannelType::Int, ChannelType::Point});
    header.schema_fingerprint = schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

// A frame with a correct CRC around any kind byte and payload.
std::vector<std::uint8_t> raw_frame(std::uint8_t kind, std::vector<std::uint8_t> payload,
                                    std::uint64_t sequence = 0) {
    // The layout is magic (4), payload length (4), kind (1), sequence (8), payload and checksum
    // (4), so an empty payload makes 21 bytes. The numbers are copied as they lie in memory, which
    // fits the format on a little-endian host.
    std::vector<std::uint8_t> frame = {'A', 'K', 'F', '3'};
    std::uint32_t length = static_cast<std::uint32_t>(payload.size());
    frame.insert(frame.end(), reinterpret_cast<std::uint8_t*>(&length),
                 reinterpret_cast<std::uint8_t*>(&length) + 4);
    frame.push_back(kind);
    frame.insert(frame.end(), reinterpret_cast<std::uint8_t*>(&sequence),
                 reinterpret_cast<std::uint8_t*>(&sequence) + 8);
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The checksum starts after the magic and covers length, kind, sequence and payload.
    std::uint32_t crc = crc32c(std::span<const std::uint8_t>(frame).subspan(4));
    frame.insert(frame.end(), reinterpret_cast<std::uint8_t*>(&crc),
                 reinterpret_cast<std::uint8_t*>(&crc) + 4);
    return frame;
}

// Without a schema argument a sample frame can't be decoded, and one of the cases below relies on
// that default.
std::string error_text(std::span<const std::uint8_t> bytes,
                       const std::vector<AklnChannel>* schema = nullptr) {
    auto frame = decode_frame(bytes, schema);
    return frame ? std::string("decoded") : frame.error().text();
}

TEST(AklnFrame, EveryMessageRoundTrips) {
    AklnStreamHeader header = sample_header();
    ProducerLapTiming lap;
    lap.id[3] = 9;
    lap.revision = 2;
    lap.kind = 4;
    lap.start = {1000, 5};
    lap.end = TimingBoundary{2000, std::nullopt};
    lap.lap_time_microseconds = 1;
    lap.sectors.push_back({1, {10, std::nullopt}, std::nullopt, 77, true, false});
    AklnSampleRow row{301, 2, 0.5, 1.25, {1.5, std::int64_t{-3}, AklnPoint{1, 2}}};
    // A row with neither video time nor values checks that absence survives the round trip next to
    // a full row.
    AklnSampleRow empty_row{
        302, 1, 0.6, std::nullopt, {std::monostate{}, std::monostate{}, std::monostate{}}};
    TelemetryEvent event{"e1", 1.0, 2.0, "pit", "text", EventValue{3.0, "s"}};
    std::vector<AklnMessage> messages = {
        header,
        AklnSamples{{row, empty_row}},
        AklnGap{1, 5, 4},
        AklnWatermark{99},
        AklnStateSnapshot{7, std::nullopt, 3, 2, {lap}, lap},
        AklnTimingDelta{8, 4, std::nullopt, {lap, lap}},
        AklnEnd{10, 1, 5},
        AklnEvents{
            {event, TelemetryEvent{"e2", 4.0, std::nullopt, "x", std::nullopt, std::nullopt}}},
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        auto bytes = encode_frame(messages[i], 40 + i, &header.channels);
        ASSERT_TRUE(bytes) << i << ": " << bytes.error().text();
        bytes->push_back(0xAB);  // the next frame's first byte
        auto frame = decode_frame(*bytes, &header.channels);
        ASSERT_TRUE(frame) << i << ": " << frame.error().text();
        EXPECT_EQ(frame->message, messages[i]) << i;
        EXPECT_EQ(frame->sequence, 40 + i);
        // The added byte must not be counted: the decoder reports the size of its own frame, from
        // which a caller finds the next one.
        EXPECT_EQ(frame->length, bytes->size() - 1);
        // The kind byte, at offset 8, is the position in the list plus one. The messages therefore
        // have to stay in the order of their kinds, from the header at 1 to the events at 8.
        EXPECT_EQ((*bytes)[8], i + 1);
    }
}

TEST(AklnFrame, ChecksRunInOrder) {
    // Twenty zero bytes have a wrong magic too, but the minimum size is checked first.
    std::vector<std::uint8_t> twenty(20, 0);
    EXPECT_EQ(error_text(twenty), "incomplete AKLN v3 frame: need 21 bytes, have 20");

    // The length field announces 100 bytes, so 100 + 21 = 121 are needed.
    std::vector<std::uint8_t> head = raw_frame(4, std::vector<std::uint8_t>(100, 0));
    head.resize(60);
    EXPECT_EQ(error_text(head), "incomplete AKLN v3 frame: need 121 bytes, have 60");

    std::vector<std::uint8_t> huge = raw_frame(4, {});
    // One byte above the limit of 1048576 is refused outright, before asking for more data. At the
    // limit itself the frame is only incomplete and needs 1048576 + 21 = 1048597 bytes.
    std::uint32_t too_large = 1048577;
    std::memcpy(&huge[4], &too_large, 4);
    EXPECT_EQ(error_text(huge), "AKLN v3 payload length is too large");
    std::uint32_t limit = 1048576;
    std::memcpy(&huge[4], &limit, 4);
    EXPECT_EQ(error_text(huge), "incomplete AKLN v3 frame: need 1048597 bytes, have 21");

    std::vector<std::uint8_t> empty = raw_frame(4, {});
    ASSERT_EQ(empty.size(), 21u);
    EXPECT_EQ(error_text(empty), "invalid AKLN v3 payload: unexpected end of input");

    std::vector<std::uint8_t> bad_magic = raw_frame(4, {1});
    bad_magic[0] ^= 1;
    EXPECT_EQ(error_text(bad_magic), "invalid AKLN v3 magic");

    std::vector<std::uint8_t> good = raw_frame(4, {1});
    // The loop starts behind the magic, whose errors have a text of their own. A flip in the
    // length field shows up before the checksum is reached: in byte 4 the length 1 becomes 17 and
    // the frame is incomplete, in byte 6 it becomes 1048577 and is too large.
    for (std::size_t byte = 4; byte < good.size(); ++byte) {
        std::vector<std::uint8_t> flipped = good;
        flipped[byte] ^= 0x10;
        std::string text = error_text(flipped);
        EXPECT_TRUE(text == "AKLN v3 frame CRC mismatch" || text.starts_with("incomplete") ||
                    text.starts_with("AKLN v3 payload length"))
            << byte << ": " << text;
    }
    // The checksum comes before the kind, so a damaged kind byte is reported as damage and not as
    // an unknown kind.
    std::vector<std::uint8_t> unknown_and_bad_crc = raw_frame(9, {});
    unknown_and_bad_crc.back() ^= 1;
    EXPECT_EQ(error_text(unknown_and_bad_crc), "AKLN v3 frame CRC mismatch");
    EXPECT_EQ(error_text(raw_frame(0, {})), "unknown AKLN v3 frame kind 0");
    EXPECT_EQ(error_text(raw_frame(9, {})), "unknown AKLN v3 frame kind 9");
    EXPECT_EQ(error_text(raw_frame(2, {1, 0})), "sample frame requires a header schema");
    EXPECT_EQ(error_text(raw_frame(4, {1, 2})), "invalid AKLN v3 payload: trailing payload bytes");
}

// One row record: id, revision, time, video tag, bitmap length and bitmap, values.
std::vector<std::uint8_t> row_record(std::vector<std::uint8_t> bitmap, std::size_t values,
                                     std::uint8_t video_tag = 0) {
    // The first 20 bytes, all zero, stand for id, revision and time. Twenty bytes alone therefore
    // end just before the video tag, which one case uses as a truncated sample.
    std::vector<std::uint8_t> record(20, 0);
    record.push_back(video_tag);
    if (video_tag == 1) {
        record.resize(record.size() + 8, 0);
    }
    std::uint32_t length = static_cast<std::uint32_t>(bitmap.size());
    record.insert(record.end(), reinterpret_cast<std::uint8_t*>(&length),
                  reinterpret_cast<std::uint8_t*>(&length) + 4);
    record.insert(record.end(), bitmap.begin(), bitmap.end());
    // The number of values is independent of the bitmap, so a record can promise a value and leave
    // it out.
    record.resize(record.size() + 8 * values, 0);
    return record;
}

std::vector<std::uint8_t> batch(std::vector<std::vector<std::uint8_t>> rows, std::uint16_t count) {
    // The row count is also given separately, low byte first, so that it can disagree with the
    // rows that follow.
    std::vector<std::uint8_t> payload = {static_cast<std::uint8_t>(count),
                                         static_cast<std::uint8_t>(count >> 8)};
    for (const auto& row : rows) {
        std::uint32_t length = static_cast<std::uint32_t>(row.size());
        payload.insert(payload.end(), reinterpret_cast<std::uint8_t*>(&length),
                       reinterpret_cast<std::uint8_t*>(&length) + 4);
        payload.insert(payload.end(), row.begin(), row.end());
    }
    return payload;
}

TEST(AklnSampleBatch, RefusesMalformedBatches) {
    auto nine = channels_of(std::vector<ChannelType>(9, ChannelType::Float));
    auto eight = channels_of(std::vector<ChannelType>(8, ChannelType::Float));
    auto none = channels_of({});
    struct Case {
        std::vector<std::uint8_t> payload;
        const std::vector<AklnChannel>* channels;
        std::string text;
    };
    std::vector<std::uint8_t> trailing_row = row_record({0, 0}, 0);
    trailing_row.push_back(0);
    // Nine channels need two bitmap bytes, and only the lowest bit of the second is in use: {0, 2}
    // sets the bit of a tenth channel. Eight channels fit in one byte exactly, and no channels
    // need no byte at all.
    std::vector<Case> cases = {
        {{1}, &nine, "invalid AKLN v3 payload: truncated sample batch"},
        {batch({}, 0), &nine, "sample schema mismatch: sample frame must contain 1..=64 rows"},
        {batch({}, 65), &nine, "sample schema mismatch: sample frame must contain 1..=64 rows"},
        {batch({row_record({0, 2}, 0)}, 1), &nine,
         "sample schema mismatch: presence bitmap sets bits beyond the channel schema"},
        {batch({row_record({0xFF}, 8)}, 1), &eight, "decoded"},
        {batch({row_record({0}, 0)}, 1), &nine,
         "sample schema mismatch: invalid presence bitmap length"},
        {batch({row_record({}, 0)}, 1), &none, "decoded"},
        {batch({row_record({1, 0}, 0)}, 1), &nine, "invalid AKLN v3 payload: truncated sample"},
        {batch({trailing_row}, 1), &nine, "invalid AKLN v3 payload: trailing sample bytes"},
        {batch({row_record({0, 0}, 0, 2)}, 1), &nine,
         "invalid AKLN v3 payload: invalid video presence tag"},
        {batch({std::vector<std::uint8_t>(20, 0)}, 1), &nine,
         "invalid AKLN v3 payload: truncated sample"},
        {batch({row_record({0, 0}, 0)}, 2), &nine, "invalid AKLN v3 payload: truncated sample"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto rows = decode_sample_batch(cases[i].payload, *cases[i].channels);
        EXPECT_EQ(rows ? std::string("decoded") : rows.error().text(), cases[i].text) << i;
    }
    auto all_absent = decode_sample_batch(batch({row_record({0, 0}, 0)}, 1), nine);
    ASSERT_TRUE(all_absent);
    EXPECT_EQ((*all_absent)[0].values, std::vector<AklnSampleValue>(9, std::monostate{}));
}

TEST(AklnSampleBatch, EncodingChecksTheSchema) {
    auto channels = channels_of({ChannelType::Int});
    AklnSampleRow row{1, 1, 0.0, std::nullopt, {1.5}};
    auto mismatch = encode_sample_batch({row}, channels);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().text(), "sample schema mismatch: type mismatch for test::c0");
    // The 1.5 of the wrong type is still in the row, so this text also shows that the number of
    // values is checked before their types.
    row.values.push_back(std::monostate{});
    EXPECT_EQ(encode_sample_batch({row}, channels).error().text(),
              "sample schema mismatch: expected 1 values, received 2");
}

TEST(AklnFingerprint, DependsOnTheSchemaOnly) {
    AklnStreamHeader header = sample_header();
    auto base = schema_fingerprint(header.mandatory_channel_names, header.channels);
    auto reversed = header.channels;
    // The same channels in another order give another fingerprint, since values are matched to
    // channels by position.
    std::swap(reversed[0], reversed[1]);
    EXPECT_NE(schema_fingerprint(header.mandatory_channel_names, reversed), base);
    header.name = "other";
    header.metadata.clear();
    EXPECT_EQ(schema_fingerprint(header.mandatory_channel_names, header.channels), base);
}

}  // namespace
}  // namespace kelvanor::telemetry
