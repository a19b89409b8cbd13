/*
 * Checks that an optimal lap can be encoded in chunks and rebuilt, and that malformed transfers
 * are refused with a fixed error text. The chunks carry a header, sample positions and an end
 * message but not the laps themselves: encoder and decoder are both given the source laps, and the
 * header's sources are indices into the decoder's list. The decoder is fed one chunk at a time,
 * gives its final answer at the end message, and takes nothing after an error or a finished lap.
 */
#include "telemetry-lib/laps/optimal_transfer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

// Each call drives a new outing, so two calls give laps that are alike but separate objects. The
// laps can be moved from because the detector's list is not used after the loop.
std::vector<LapPtr> regular_laps(TrackHandle track) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(200, 60.0);
    std::vector<LapPtr> laps;
    for (Lap& lap : LapDetector::from_track(builder.build(), track).detect_all_laps()) {
        if (lap.kind.is_regular()) {
            laps.push_back(std::make_shared<const Lap>(std::move(lap)));
        }
    }
    return laps;
}

// next_chunk has three outcomes: an error, an empty optional after the last chunk, or bytes. The
// first two both end the loop, and an error is also recorded as a test failure.
std::vector<std::vector<std::uint8_t>> chunks_of(OptimalEncoder& encoder) {
    std::vector<std::vector<std::uint8_t>> chunks;
    while (true) {
        auto chunk = encoder.next_chunk();
        EXPECT_TRUE(chunk);
        if (!chunk || !*chunk) {
            return chunks;
        }
        chunks.push_back(std::move(**chunk));
    }
}

std::vector<std::uint8_t> message(const OptimalMessage& m) {
    return encode_optimal_message(m);
}

// The members build on one another in this order: the laps need the track, the optimal lap needs
// the laps.
struct Fixture {
    TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    std::vector<LapPtr> laps = regular_laps(track);
    OptimalLap optimal = *OptimalLap::from_laps(laps);

    // Decodes the first chunk of a real transfer, so that the cases spoil a header that was valid
    // to begin with.
    OptimalHeader header() const {
        auto encoder = OptimalEncoder::create(optimal, laps);
        auto first = encoder->next_chunk();
        auto decoded = decode_optimal_transfer_message(**first);
        return *std::get<OptimalHeaderMessage>(decoded->first).header;
    }
};

TEST(OptimalTransfer, RoundTripRebuildsTheSameOptimalLap) {
    const Fixture f;
    auto encoder = OptimalEncoder::create(f.optimal, f.laps);
    ASSERT_TRUE(encoder);
    const auto chunks = chunks_of(*encoder);
    ASSERT_GE(chunks.size(), 3u);
    OptimalDecoder decoder(f.laps);
    std::optional<OptimalLap> rebuilt;
    for (const auto& chunk : chunks) {
        auto result = decoder.feed(chunk);
        ASSERT_TRUE(result) << result.error();
        // The lap comes with the answer to the end message; earlier answers hold another
        // alternative and are passed over.
        if (auto* lap = std::get_if<OptimalLap>(&*result)) {
            rebuilt = *lap;
        }
    }
    ASSERT_TRUE(rebuilt);
    // The pieces are pointers, so equality means the very laps given to the decoder, not copies of
    // them. The samples are compared by content.
    EXPECT_EQ(rebuilt->pieces, f.optimal.pieces);
    EXPECT_EQ(rebuilt->times, f.optimal.times);
    EXPECT_EQ(*rebuilt->samples, *f.optimal.samples);
    EXPECT_EQ(decoder.feed(chunks.back()).error(), "Optimal decoder is no longer usable.");
}

TEST(OptimalTransfer, TransferWithoutAnOptimalLap) {
    const Fixture f;
    auto encoder = OptimalEncoder::create(std::nullopt, f.laps);
    const auto chunks = chunks_of(*encoder);
    // An absent header and an end message; the end is needed to tell a transfer without a lap from
    // an unfinished one.
    ASSERT_EQ(chunks.size(), 2u);
    OptimalDecoder decoder(f.laps);
    EXPECT_TRUE(std::holds_alternative<OptimalNeedsMore>(*decoder.feed(chunks[0])));
    EXPECT_TRUE(std::holds_alternative<OptimalCompleteWithoutLap>(*decoder.feed(chunks[1])));
}

TEST(OptimalTransfer, RefusesMalformedSequences) {
    const Fixture f;
    const OptimalHeader good = f.header();
    // Changes a copy, so good stays valid for the next case.
    auto with = [&](std::function<void(OptimalHeader&)> change) {
        OptimalHeader h = good;
        change(h);
        return message(OptimalHeaderMessage{h});
    };
    const auto absent = message(OptimalHeaderMessage{});
    const auto end = message(OptimalEndMessage{});
    const auto header = message(OptimalHeaderMessage{good});
    auto samples = [](std::vector<double> values) {
        return message(OptimalSamplesMessage{std::move(values)});
    };
    std::vector<std::uint8_t> trailing = end;
    trailing.push_back(0);

    struct Case {
        std::string name;
        std::vector<std::vector<std::uint8_t>> chunks;
        std::string error;
    };
    // Three samples are few enough to write by hand, and the decoder accepts the lowered count, as
    // the last lines of this test show.
    OptimalHeader small = good;
    small.sample_count = 3;
    const auto small_header = message(OptimalHeaderMessage{small});
    // With three samples announced, {0.0, 0.5} and then {1, 2} would make four, so the second
    // chunk is refused. The limits are tight: 1e-8 past the last position already fails. nextafter
    // moves a boundary by the smallest step a double allows, which shows that boundaries are
    // compared without a tolerance.
    const std::vector<Case> cases = {
        {"samples after an absent header",
         {absent, samples({0.0})},
         "Optimal samples require a header."},
        {"second header", {absent, absent}, "Duplicate optimal header."},
        {"end without header", {end}, "Missing optimal header."},
        {"end before all samples",
         {small_header, samples({0.0, 0.5}), end},
         "Incomplete optimal indices."},
        {"more samples than announced",
         {small_header, samples({0.0, 0.5}), samples({1, 2})},
         "Invalid optimal sample chunk size."},
        {"empty samples", {small_header, samples({})}, "Invalid optimal sample chunk size."},
        {"negative sample", {small_header, samples({-0.001})}, "Invalid optimal sample index."},
        {"NaN sample", {small_header, samples({std::nan("")})}, "Invalid optimal sample index."},
        {"sample beyond the lap",
         {small_header, samples({good.positions.back() + 1e-8})},
         "Invalid optimal sample index."},
        {"decreasing samples",
         {small_header, samples({0.5, 0.25})},
         "Invalid optimal sample index."},
        {"65 sectors",
         {with([](OptimalHeader& h) { h.sources.assign(65, 0); })},
         "Invalid optimal header."},
        {"positions not from 0",
         {with([](OptimalHeader& h) { h.positions[0] = 0.001; })},
         "Invalid optimal header."},
        {"source out of range",
         {with([](OptimalHeader& h) { h.sources[0] = 99; })},
         "Invalid optimal header."},
        {"control character in a label",
         {with([](OptimalHeader& h) { h.labels = {"a\x01"}; })},
         "Invalid optimal header."},
        {"boundary moved in the last bit",
         {with([](OptimalHeader& h) { h.boundaries[1] = std::nextafter(h.boundaries[1], 1e9); })},
         "Optimal track boundaries changed."},
        {"sector time changed",
         {with([](OptimalHeader& h) { h.times[2] += 0.001; })},
         "Optimal coordinates do not match their source sectors."},
        {"trailing byte", {trailing}, "Trailing optimal transfer bytes."},
        {"oversized chunk",
         {std::vector<std::uint8_t>(65537, 0)},
         "Optimal transfer exceeds its byte limit."},
    };
    for (const Case& c : cases) {
        OptimalDecoder decoder(f.laps);
        std::string error;
        for (const auto& chunk : c.chunks) {
            auto result = decoder.feed(chunk);
            if (!result) {
                error = result.error();
                break;
            }
        }
        // A sequence that is accepted leaves error empty, which differs from the expected text and
        // fails the case.
        EXPECT_EQ(error, c.error) << c.name;
        if (!error.empty()) {
            EXPECT_EQ(decoder.feed(end).error(), "Optimal decoder is no longer usable.") << c.name;
        }
    }
    // Samples 0, 0, 0.5 are fine: equal values may repeat.
    OptimalDecoder decoder(f.laps);
    ASSERT_TRUE(decoder.feed(small_header));
    EXPECT_TRUE(decoder.feed(samples({0.0, 0.0, 0.5})));
    EXPECT_TRUE(std::holds_alternative<OptimalLap>(*decoder.feed(end)));
}

TEST(OptimalTransfer, SourcesMustShareOneLoadedTrack) {
    const Fixture f;
    // The same circuit loaded again: equal content, another track.
    const auto other = regular_laps(testing::make_circuit_track(CircuitSpec{}));
    // The middle lap comes from the second track. The sources set below name the three entries in
    // order, so that this lap is really used.
    std::vector<LapPtr> mixed{f.optimal.pieces[0], other[1], f.optimal.pieces[2]};
    OptimalHeader h = f.header();
    h.sources = {0, 1, 2};
    OptimalDecoder decoder(mixed);
    const auto result = decoder.feed(message(OptimalHeaderMessage{h}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Optimal sources have different tracks.");

    // These laps come from an identical drive on an equal circuit, yet none of them is a piece of
    // this optimal lap: equal content is not enough to count as its source.
    auto encoder = OptimalEncoder::create(f.optimal, other);
    ASSERT_FALSE(encoder);
    EXPECT_EQ(encoder.error(), "Optimal source is absent from this transfer.");
}

}  // namespace
}  // namespace kelvanor::telemetry
