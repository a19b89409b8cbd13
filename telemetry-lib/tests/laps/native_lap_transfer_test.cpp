/*
 * Sends detected laps through the native transfer and back, then feeds decoders broken message
 * sequences and checks the error texts. The encoder turns laps into byte messages; the decoder
 * takes them one at a time against the receiver's own file and track, and yields the laps with the
 * end-of-transfer message. A lap runs from its header through the projection samples the header
 * announces to its end-lap message. After an error or a finished transfer the decoder takes
 * nothing further.
 */
#include "telemetry-lib/laps/native_lap_transfer.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

// One outing plays both the sending and the receiving side, so rebuilt laps can be compared
// directly with the detected ones.
struct Source {
    TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    FileHandle file;
    std::vector<Lap> laps;

    Source() {
        OutingBuilder builder(CircuitSpec{}, 10.0);
        builder.drive(200, 60.0);
        file = builder.build();
        laps = LapDetector::from_track(file, track).detect_all_laps();
    }
};

std::vector<std::uint8_t> chunk(const NativeLapChunk& c) {
    return encode_native_lap_chunk(c);
}

// Pushes until the first refusal and returns that error, or else the result of the last push: an
// empty optional while the transfer is unfinished, the laps once it is complete.
std::expected<std::optional<std::vector<Lap>>, std::string> feed(
    NativeLapDecoder& decoder, const std::vector<std::vector<std::uint8_t>>& messages) {
    std::expected<std::optional<std::vector<Lap>>, std::string> last =
        std::optional<std::vector<Lap>>{};
    for (const auto& message : messages) {
        last = decoder.push(message);
        if (!last) {
            return last;
        }
    }
    return last;
}

TEST(NativeLapTransfer, RoundTripRebuildsTheLapsOnTheReceivingFile) {
    const Source source;
    const auto messages = encode_native_lap_transfer(source.laps);
    ASSERT_TRUE(messages);
    auto decoder = NativeLapDecoder::create(source.file, source.track);
    ASSERT_TRUE(decoder);
    const auto result = feed(*decoder, *messages);
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(*result);
    const std::vector<Lap>& laps = **result;
    ASSERT_EQ(laps.size(), source.laps.size());
    for (std::size_t i = 0; i < laps.size(); ++i) {
        EXPECT_EQ(laps[i].kind, source.laps[i].kind);
        EXPECT_EQ(laps[i].sector_slots, source.laps[i].sector_slots);
        EXPECT_EQ(laps[i].confirmation, source.laps[i].confirmation);
        // 333.3 lies between two samples. The comparison has no tolerance, so the projection's
        // numbers have to survive the trip exactly.
        for (double p : {0.0, 100.0, 333.3}) {
            EXPECT_EQ(laps[i].track_distance_at(p), source.laps[i].track_distance_at(p)) << i;
        }
    }
    // A finished decoder refuses further input too, even the end message it accepted a moment ago.
    EXPECT_EQ(decoder->push(messages->back()).error(), "Native lap decoder is no longer usable.");
}

TEST(NativeLapTransfer, EmptyTransferAndFileChecks) {
    const Source source;
    // A null track will do as long as no lap brings a projection. The end message alone yields an
    // empty list of laps, not an unset optional.
    auto decoder = NativeLapDecoder::create(source.file, nullptr);
    const auto result = decoder->push(chunk(NativeEndTransfer{}));
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE((*result)->empty());

    // Built without a drive, the outing has no samples, and create refuses it before a message is
    // pushed.
    OutingBuilder empty(CircuitSpec{}, 10.0);
    const auto refused = NativeLapDecoder::create(empty.build(), nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Lap transfer needs a complete, nonempty native file.");
}

TEST(NativeLapTransfer, RefusesBrokenSequences) {
    const Source source;
    // Position of the last sample; the case with last + 1 lies one sample beyond the file.
    const double last = static_cast<double>(source.file->sample_count() - 1);
    NativeLapHeader plain{
        10.0,        100.0, std::nullopt, false, false, {std::nullopt}, LapType::of(LapKind::InLap),
        std::nullopt};
    NativeLapHeader projected = plain;
    // Samples 10 to 100 are written half open as 10, 101. The closing 2 and 1 announce two forward
    // samples and one reverse sample, which some cases fall short of or exceed. Forward keys count
    // from the lap's start, so they end at 100 - 10 = 90, and 91 is refused.
    projected.projection = NativeProjectionState{
        10, 101, 0.0, std::nullopt, 0.0, std::nullopt, TrackPositionState{0, 0, 0}, 2, 1};
    // The header comes in by value, so a change stays with its own case.
    auto with = [](NativeLapHeader h, std::function<void(NativeLapHeader&)> change) {
        change(h);
        return chunk(h);
    };
    const auto end_lap = chunk(NativeEndLap{});
    const auto end = chunk(NativeEndTransfer{});
    auto forward = [](std::vector<MapEntry> pairs) { return chunk(NativeForwardChunk{pairs}); };
    auto reverse = [](std::vector<MapEntry> pairs) { return chunk(NativeReverseChunk{pairs}); };

    struct Case {
        std::string name;
        std::vector<std::vector<std::uint8_t>> messages;
        std::string error;
        TrackHandle track;
    };
    // A key equal to the one before it is refused like a smaller one, also across chunks: {1, 1}
    // and then {1, 2}.
    const std::vector<Case> cases = {
        {"projection chunk on a lap without one",
         {chunk(plain), forward({{0, 1}})},
         "Unexpected native lap projection.",
         source.track},
        {"projection without a track",
         {chunk(projected)},
         "Native lap projection requires its track.",
         nullptr},
        {"empty forward chunk",
         {chunk(projected), forward({})},
         "Invalid native projection chunk boundary.",
         source.track},
        {"forward after reverse",
         {chunk(projected), reverse({{1, 1}}), forward({{0, 1}})},
         "Invalid native projection chunk boundary.",
         source.track},
        {"keys not increasing",
         {chunk(projected), forward({{1, 1}}), forward({{1, 2}})},
         "Invalid or unordered native projection samples.",
         source.track},
        {"lap position beyond the lap",
         {chunk(projected), forward({{91, 1}})},
         "Invalid or unordered native projection samples.",
         source.track},
        {"too many samples",
         {chunk(projected), forward({{0, 1}, {1, 2}, {2, 3}})},
         "Too many native projection samples.",
         source.track},
        {"end lap before all samples",
         {chunk(projected), forward({{0, 1}}), end_lap},
         "Incomplete native lap projection.",
         source.track},
        {"second header",
         {chunk(plain), chunk(plain)},
         "Invalid native lap boundary.",
         source.track},
        {"end of transfer inside a lap",
         {chunk(plain), end},
         "Incomplete native lap transfer.",
         source.track},
        {"end lap without header", {end_lap}, "Missing native lap header.", source.track},
        {"end beyond the file",
         {with(plain, [&](auto& h) { h.end = last + 1; })},
         "Invalid native lap or sector coordinates.",
         source.track},
        {"sector outside the lap",
         {with(plain,
               [](auto& h) {
                   // The sector starts at 5, before the lap's own start at 10.
                   h.sectors = {LapSector{5, 20, SectorStatus::Complete}};
               })},
         "Invalid native lap or sector coordinates.",
         source.track},
        {"optimal kind",
         {with(plain, [](auto& h) { h.kind = LapType::of(LapKind::OptimalLap); })},
         "Invalid native lap or sector coordinates.",
         source.track},
        {"current lap from a recorded file",
         {with(plain,
               [&](auto& h) {
                   // The end is moved to the last sample, where an open lap has to end, so the
                   // refusal rests on the kind; the same header passes below once
                   // allow_current_lap has been called.
                   h.kind = LapType::of(LapKind::CurrentLap);
                   h.end = last;
               })},
         "Invalid native lap or sector coordinates.",
         source.track},
        {"projection state off the lap",
         {with(projected, [](auto& h) { h.projection->first_index = 11; })},
         "Invalid native lap projection state.",
         source.track},
        // Its 3,200 sectors fit a message in their 18 bytes each, though the budget of the
        // optimal-lap records, which counts 21 for each, would refuse them: the lap's own rule
        // refuses them.
        {"more sectors than a lap has",
         {with(plain,
               [](auto& h) {
                   // 3200 * 18 = 57,600 bytes stay below the 65,536 of a message, where 3200 * 21
                   // = 67,200 would not. The sector itself, 10 to 20, lies inside the lap, so the
                   // number of them is what is refused.
                   h.sectors.assign(3200, LapSector{10, 20, SectorStatus::Complete});
               })},
         "Invalid native lap or sector coordinates.",
         source.track},
        {"message over 64 KiB",
         {std::vector<std::uint8_t>(65537, 4)},
         "Native lap transfer exceeds its byte limit.",
         source.track},
        {"trailing byte",
         {[&] {
             auto bytes = end;
             bytes.push_back(0);
             return bytes;
         }()},
         "Trailing native lap bytes.",
         source.track},
    };
    for (const Case& c : cases) {
        auto decoder = NativeLapDecoder::create(source.file, c.track);
        ASSERT_TRUE(decoder);
        const auto result = feed(*decoder, c.messages);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        // On a fresh decoder this message would complete an empty transfer, so the error shows
        // that a refusal is final.
        EXPECT_EQ(decoder->push(end).error(), "Native lap decoder is no longer usable.") << c.name;
    }

    // A frozen live outing may carry its open lap, ending on the last sample.
    auto live = NativeLapDecoder::create(source.file, source.track);
    // Has to come before the header is pushed, as that is where the kind is judged.
    live->allow_current_lap();
    const auto current = with(plain, [&](auto& h) {
        h.kind = LapType::of(LapKind::CurrentLap);
        h.end = last;
    });
    EXPECT_TRUE(feed(*live, {current, end_lap, end}));
    // Reverse pairs keyed by distance; zero counts need no chunks.
    auto counted = NativeLapDecoder::create(source.file, source.track);
    // The accepted counterpart to the count cases: exactly the two forward samples and one reverse
    // sample announced. The reverse pair {1, 0} mirrors the first forward pair {0, 1}.
    EXPECT_TRUE(feed(
        *counted, {chunk(projected), forward({{0, 1}, {1, 2}}), reverse({{1, 0}}), end_lap, end}));
}

}  // namespace
}  // namespace kelvanor::telemetry
