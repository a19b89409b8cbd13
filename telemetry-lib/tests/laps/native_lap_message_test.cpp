/*
 * Checks how single messages are decoded from raw bytes, then how much a NativeLapDecoder takes
 * in. The free decode functions return the message with the number of bytes it used, or an error
 * text. A decoder is built for a file and a track and keeps state between pushes: a header opens a
 * lap, an end-lap message closes it, an end-of-transfer message hands over the laps, and a refused
 * push leaves it unusable. LongTransfer repeats one large lap to reach the limit on the total.
 */
#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/native_lap_transfer.hpp"
#include "telemetry-lib/laps/optimal_transfer.hpp"

namespace kelvanor::telemetry {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Little-endian binary64 of a few exact values.
const Bytes f64_1 = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
const Bytes f64_2 = {0, 0, 0, 0, 0, 0, 0x00, 0x40};
// Must stand before plain_header: these globals are initialised in the order they are defined, and
// join copies the bytes at that moment.
const Bytes f64_10 = {0, 0, 0, 0, 0, 0, 0x24, 0x40};
const Bytes f64_100 = {0, 0, 0, 0, 0, 0, 0x59, 0x40};

// An in-lap from position 10 to 100 with no confirmation, sectors or projection.
const Bytes plain_header = join({{0x00}, f64_10, f64_100, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}});

TEST(NativeLapMessage, MessagesAreReadFromTheirHandWrittenBytes) {
    auto header = decode_native_lap_message(plain_header);
    ASSERT_TRUE(header) << header.error();
    // The second value counts the bytes used: 1 + 8 + 8 + 6 = 23, the whole input.
    EXPECT_EQ(header->second, plain_header.size());
    const auto& h = std::get<NativeLapHeader>(header->first);
    EXPECT_EQ(h.start, 10.0);
    EXPECT_EQ(h.end, 100.0);
    EXPECT_EQ(h.kind, LapType::of(LapKind::InLap));
    EXPECT_FALSE(h.projection);
    EXPECT_EQ(encode_native_lap_chunk(h), plain_header);

    const Bytes first_chunk = join({{0x01, 0x01}, f64_1, f64_2});
    auto first = decode_native_lap_message(first_chunk);
    ASSERT_TRUE(first);
    const auto& pairs = std::get<NativeForwardChunk>(first->first).pairs;
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].key, 1.0);
    EXPECT_EQ(pairs[0].value, 2.0);
    const Bytes second_chunk = join({{0x02, 0x01}, f64_2, f64_1});
    auto second = decode_native_lap_message(second_chunk);
    ASSERT_TRUE(second);
    EXPECT_TRUE(std::holds_alternative<NativeReverseChunk>(second->first));

    // A message leaves what follows it to the caller.
    const Bytes end_lap_and_more = {0x03, 0x04, 0x04};
    auto end_lap = decode_native_lap_message(end_lap_and_more);
    ASSERT_TRUE(end_lap);
    EXPECT_TRUE(std::holds_alternative<NativeEndLap>(end_lap->first));
    EXPECT_EQ(end_lap->second, 1u);
    const Bytes end = {0x04};
    EXPECT_TRUE(std::holds_alternative<NativeEndTransfer>(decode_native_lap_message(end)->first));

    // The 0xFF is no part of the message and is left alone: one byte is used.
    const Bytes optimal_end = {0x02, 0xFF};
    auto optimal = decode_optimal_transfer_message(optimal_end);
    ASSERT_TRUE(optimal);
    EXPECT_TRUE(std::holds_alternative<OptimalEndMessage>(optimal->first));
    EXPECT_EQ(optimal->second, 1u);
    const Bytes no_optimal_header = {0x00, 0x00};
    auto absent = decode_optimal_transfer_message(no_optimal_header);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(std::get<OptimalHeaderMessage>(absent->first).header);
}

TEST(NativeLapMessage, EncodingFaultsAreReturnedAsTheirTexts) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    // After the two positions comes the confirmation's optional tag, then a boolean. So 0x00, 0x02
    // passes the tag and stops at the flag, while 0x07 stops at the tag. The input ends there too,
    // but the bad value is met first and is what gets reported.
    const Case cases[] = {
        {"sixth variant", {0x05}, "invalid value: integer `5`, expected variant index 0 <= i < 5"},
        {"nothing", {}, "unexpected end of input: 1 more bytes needed"},
        {"flag 2", join({{0x00}, f64_10, f64_100, {0x00, 0x02}}),
         "invalid boolean 2, expected 0 or 1"},
        {"confirmation tag 7", join({{0x00}, f64_10, f64_100, {0x07}}),
         "invalid optional tag 7, expected 0 or 1"},
    };
    for (const Case& c : cases) {
        auto decoded = decode_native_lap_message(c.bytes);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.text) << c.name;
    }
    // The same byte is a valid end-lap message in the native transfer, but the optimal transfer
    // has three variants, 0 to 2.
    const Bytes fourth = {0x03};
    EXPECT_EQ(decode_optimal_transfer_message(fourth).error(),
              "invalid value: integer `3`, expected variant index 0 <= i < 3");
}

struct Receiver {
    TrackHandle track = testing::make_circuit_track(testing::CircuitSpec{});
    FileHandle file;

    Receiver() {
        testing::OutingBuilder builder(testing::CircuitSpec{}, 10.0);
        builder.drive(200, 60.0);
        file = builder.build();
    }

    // Gives a new decoder per call, since one that has refused a message takes no more.
    NativeLapDecoder decoder() const { return *NativeLapDecoder::create(file, track); }
};

TEST(NativeLapMessage, ChunkSizeLimitIsInclusive) {
    const Receiver receiver;
    // 65536 bytes pass the size check and are then read as a message.
    Bytes at_limit(65536, 0x00);
    auto decoder = receiver.decoder();
    auto read = decoder.push(at_limit);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error(), "Native lap transfer exceeds its byte limit.");

    // A lone 0x04 ends a transfer, so the size error shows that the length is checked before the
    // content is read.
    Bytes over(65537, 0x04);
    auto fresh = receiver.decoder();
    EXPECT_EQ(fresh.push(over).error(), "Native lap transfer exceeds its byte limit.");
}

TEST(NativeLapMessage, AtMost128LapsPerTransfer) {
    const Receiver receiver;
    auto decoder = receiver.decoder();
    const Bytes end_lap = {0x03};
    for (int lap = 0; lap < 128; ++lap) {
        ASSERT_TRUE(decoder.push(plain_header)) << lap;
        ASSERT_TRUE(decoder.push(end_lap)) << lap;
    }
    // The 129th header is refused although the lap before it was closed, and that refusal also
    // spoils the decoder for the end message. The second run below shows that exactly 128 laps can
    // be finished.
    EXPECT_EQ(decoder.push(plain_header).error(), "Invalid native lap boundary.");
    EXPECT_EQ(decoder.push(Bytes{0x04}).error(), "Native lap decoder is no longer usable.");

    auto full = receiver.decoder();
    for (int lap = 0; lap < 128; ++lap) {
        ASSERT_TRUE(full.push(plain_header));
        ASSERT_TRUE(full.push(end_lap));
    }
    auto laps = full.push(Bytes{0x04});
    // Two layers: the expected holds an error or a success, and its optional stays empty until the
    // transfer ends.
    ASSERT_TRUE(laps && *laps);
    EXPECT_EQ((*laps)->size(), 128u);
}

// The messages of laps that each span a whole outing of n samples with n + 2
// forward projection samples, in chunks of 128: enough accepted bytes to reach
// the transfer limit. A lap's chunks are the same for every lap.
struct LongTransfer {
    testing::CircuitSpec spec;
    TrackHandle track = testing::make_circuit_track(spec);
    FileHandle file;
    Bytes header;
    std::vector<Bytes> chunks;

    LongTransfer() {
        testing::OutingBuilder builder(spec, 10.0);
        // 820 s at 10 samples a second are about 8200 samples. At 16 bytes a pair that makes some
        // 131,000 bytes a lap, or 16.8 million over the 128 laps allowed; a shorter outing could
        // meet the lap limit before the byte limit.
        builder.drive(820.0, 60.0);
        file = builder.build();
        const std::uint64_t n = file->sample_count();
        const double last = static_cast<double>(n - 1);
        NativeLapHeader lap{
            0.0, last, std::nullopt, false, false, {}, LapType::of(LapKind::InLap), std::nullopt};
        // The sample range is half open, 0 up to n, while the lap's end is n - 1. The last two
        // values announce n + 2 forward samples and no reverse ones.
        lap.projection = NativeProjectionState{
            0, n, 0.0, std::nullopt, 0.0, std::nullopt, TrackPositionState{0, 0, 0}, n + 2, 0};
        header = encode_native_lap_chunk(lap);
        std::vector<MapEntry> pairs;
        // Keys have to rise strictly and stay within the lap. Dividing by n + 1 spreads the n + 2
        // keys from 0 to exactly last, a little under 1 apart.
        for (std::uint64_t k = 0; k < n + 2; ++k) {
            pairs.push_back({last * static_cast<double>(k) / static_cast<double>(n + 1), 1.0});
            // The second condition sends off the last, partly filled chunk: for n = 8200 the 8202
            // pairs make 64 chunks of 128 and one of 10.
            if (pairs.size() == 128 || k == n + 1) {
                chunks.push_back(encode_native_lap_chunk(NativeForwardChunk{pairs}));
                pairs.clear();
            }
        }
        chunks.push_back(encode_native_lap_chunk(NativeEndLap{}));
    }

    // Feeds accepted messages until at most one chunk's worth is left below
    // `total`, then one filler chunk bringing the total to exactly `total`.
    std::expected<std::optional<std::vector<Lap>>, std::string> feed_to(std::uint64_t total) const {
        auto decoder = *NativeLapDecoder::create(file, track);
        std::uint64_t sent = 0;
        const std::uint64_t reserve = kNativeLapMessageLimit;
        while (true) {
            for (const Bytes* message : lap_messages()) {
                // A message is pushed just while more than a whole message limit is left, so sent
                // stays below total and the unsigned subtraction cannot wrap. The filler is no
                // longer than that limit, so the check on single messages lets it pass and the
                // running total decides.
                if (total - sent <= reserve) {
                    return decoder.push(Bytes(total - sent, 0x00));
                }
                auto accepted = decoder.push(*message);
                if (!accepted) {
                    return accepted;
                }
                sent += message->size();
            }
        }
    }

    // Points into this object, so the list must not outlive it. The header comes first; the last
    // chunk is the end-lap message.
    std::vector<const Bytes*> lap_messages() const {
        std::vector<const Bytes*> messages = {&header};
        for (const Bytes& chunk : chunks) {
            messages.push_back(&chunk);
        }
        return messages;
    }
};

TEST(NativeLapMessage, TransferLimitIsInclusive) {
    const LongTransfer transfer;
    // The filler is no message; what matters is which check refuses it.
    auto at_limit = transfer.feed_to(kNativeLapTransferLimit);
    ASSERT_FALSE(at_limit);
    EXPECT_NE(at_limit.error(), "Native lap transfer exceeds its byte limit.");
    EXPECT_EQ(at_limit.error(), "Trailing native lap bytes.");  // a zero header, then zeros
    auto over = transfer.feed_to(kNativeLapTransferLimit + 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Native lap transfer exceeds its byte limit.");
}

}  // namespace
}  // namespace kelvanor::telemetry
