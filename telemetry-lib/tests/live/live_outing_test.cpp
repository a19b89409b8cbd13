/*
 * Checks LiveOuting, which takes a stream header and then frames of samples, gaps, watermarks and
 * checkpoints, and builds up a telemetry file from them. Rows reach the file in id order; rows
 * above a hole wait until it is filled or declared missing. Recent rows can still be corrected by
 * a higher revision. Frames carry consecutive sequences, and the tests reuse the sequence of a
 * refused frame, because a refusal neither consumes it nor changes the file. Refusals are compared
 * by their exact text.
 */
#include "telemetry-lib/live/live_outing.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "live/live_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::file_ids;
using testing::frame_of;
using testing::live_header;
using testing::live_row;
using testing::samples_frame;

// `change` breaks one thing in an otherwise valid header, so the message names that one fault.
struct HeaderCase {
    const char* name;
    std::function<void(AklnStreamHeader&)> change;
    const char* message;
};

TEST(LiveOuting, CreationRefusesHeadersItCannotHold) {
    const HeaderCase cases[] = {
        {"minor 2", [](AklnStreamHeader& h) { h.protocol.minor = 2; },
         "unsupported AKLN protocol identity kelvanor-akln 3.2"},
        {"letter case", [](AklnStreamHeader& h) { h.protocol.name = "Kelvanor-akln"; },
         "unsupported AKLN protocol identity Kelvanor-akln 3.1"},
        {"fingerprint", [](AklnStreamHeader& h) { h.schema_fingerprint[3] ^= 1; },
         "header schema fingerprint does not match its channel schema"},
        {"duplicate", [](AklnStreamHeader& h) { h.channels.push_back(h.channels[5]); },
         "duplicate channel name t::gear in live schema"},
        {"integer distance",
         [](AklnStreamHeader& h) { h.channels[4].channel_type = ChannelType::Int; },
         "mandatory float channel t::distance is missing from live schema"},
        {"point channel",
         [](AklnStreamHeader& h) {
             h.channels.push_back(
                 {ChannelName("t", "gps"), CanonicalUnit::Angle, ChannelType::Point});
         },
         "point-valued channel 6 cannot be materialized in TelemetryFile"},
    };
    for (const HeaderCase& c : cases) {
        AklnStreamHeader header = live_header();
        c.change(header);
        // The other cases get a fresh fingerprint; otherwise an altered channel list would also
        // fail the fingerprint check and could hide the refusal under test. The fingerprint case
        // keeps its flipped bit.
        if (std::string_view(c.name) != "fingerprint") {
            header.schema_fingerprint =
                schema_fingerprint(header.mandatory_channel_names, header.channels);
        }
        auto outing = LiveOuting::create(header);
        ASSERT_FALSE(outing.has_value()) << c.name;
        EXPECT_EQ(outing.error().text(), c.message) << c.name;
    }
    auto outing = LiveOuting::create(live_header());
    ASSERT_TRUE(outing.has_value());
    EXPECT_EQ(outing->storage().read()->input_boundary, 0u);
}

TEST(LiveOuting, RowsAboveAHoleWaitUntilItIsFilledOrDeclaredMissing) {
    // Leaves an outing with id 5 in the file, 6 not received, and 7 and 8 waiting. The header
    // starts at id 5, so that is the first id expected.
    auto start = [] {
        auto outing = LiveOuting::create(live_header(5)).value();
        EXPECT_TRUE(outing.apply_frame(samples_frame({live_row(7), live_row(8)}, 1)).has_value());
        EXPECT_TRUE(file_ids(outing).empty());
        EXPECT_EQ(outing.pending().size(), 2u);
        EXPECT_TRUE(outing.apply_frame(samples_frame({live_row(5)}, 2)).has_value());
        EXPECT_EQ(file_ids(outing), (std::vector<std::uint64_t>{5}));
        return outing;
    };
    // Two separate outings start from the same state, one to fill the hole and one to skip it, so
    // both can use sequence 3.
    LiveOuting outing = start();
    LiveOuting filled = start();
    auto released = filled.apply_frame(samples_frame({live_row(6)}, 3));
    ASSERT_TRUE(released.has_value());
    EXPECT_EQ(file_ids(filled), (std::vector<std::uint64_t>{5, 6, 7, 8}));
    ASSERT_TRUE(released->samples.has_value());
    // Row 6 releases 7 and 8 with it, and all three are reported as one range of file positions 1
    // to 3, not as ids.
    EXPECT_EQ(released->samples->rows.size(), 1u);
    EXPECT_EQ(std::get<PositionRange>(released->samples->rows[0]), (PositionRange{1, 3}));

    // Declaring 6 missing lets 7 and 8 through. The discontinuity is file position 1, where row 7
    // now follows row 5. Once the stream has passed it, the gap is no longer kept.
    auto skipped = outing.apply_frame(frame_of(AklnGap{6, 6, 1}, 3));
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(file_ids(outing), (std::vector<std::uint64_t>{5, 7, 8}));
    EXPECT_EQ(skipped->discontinuities, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(*outing.storage().read()->discontinuities, (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(outing.pending().empty());
    EXPECT_TRUE(outing.gaps().empty());
    EXPECT_EQ(outing.next_sample_id(), 9u);
}

std::vector<AklnSampleRow> rows_from(std::uint64_t first, std::uint64_t count) {
    std::vector<AklnSampleRow> rows;
    // Ids run from `first` up to but not including `first + count`.
    for (std::uint64_t id = first; id < first + count; ++id) {
        rows.push_back(live_row(id));
    }
    return rows;
}

// A header whose rows take so many bytes that fewer than max_waiting_rows fit
// the byte bound.
AklnStreamHeader wide_header() {
    AklnStreamHeader header = live_header();
    // With the six regular channels this makes 3006, the width `wide_row` fills to.
    for (int c = 0; c < 3000; ++c) {
        header.channels.push_back({ChannelName("t", "extra " + std::to_string(c)),
                                   CanonicalUnit::None, ChannelType::Float});
    }
    // Has to follow the added channels, since creation refuses a fingerprint that does not match
    // them.
    header.schema_fingerprint = schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

AklnSampleRow wide_row(std::uint64_t id) {
    AklnSampleRow row = live_row(id);
    // The first six values stay as they are, including the integer gear; the added ones are
    // floats, as their channels require.
    row.values.resize(3006, 1.0);
    return row;
}

TEST(LiveOuting, RowsWaitingAboveAHoleAreBoundedByCountAndBytes) {
    struct Case {
        const char* name;
        AklnStreamHeader header;
        std::function<AklnSampleRow(std::uint64_t)> row;
    };
    const Case cases[] = {
        {"by count", live_header(), [](std::uint64_t id) { return live_row(id); }},
        {"by bytes", wide_header(), wide_row},
    };
    for (const Case& c : cases) {
        auto outing = LiveOuting::create(c.header).value();
        // The limit belongs to the outing because it depends on how wide a row is: narrow rows
        // reach the count bound, wide ones reach the byte bound first.
        const std::uint64_t limit = outing.waiting_row_limit();
        if (std::string_view(c.name) == "by count") {
            EXPECT_EQ(limit, LiveOuting::max_waiting_rows);
        } else {
            EXPECT_LT(limit, LiveOuting::max_waiting_rows);
        }
        // Id 0 is missing: every row above it waits.
        std::vector<AklnSampleRow> rows;
        // Ids 1 to `limit` are exactly as many rows as may wait, so this frame is still accepted.
        for (std::uint64_t id = 1; id <= limit; ++id) {
            rows.push_back(c.row(id));
        }
        ASSERT_TRUE(outing.apply_frame(samples_frame(rows, 1)).has_value()) << c.name;
        // Two more would make `limit + 2` waiting rows. The frame is refused as a whole, so not
        // even its first row is added.
        auto refused = outing.apply_frame(samples_frame({c.row(limit + 1), c.row(limit + 2)}, 2));
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().text(),
                  fmt::format("{} samples would wait above unresolved sample SampleId(0), more "
                              "than the {} that may wait; send the missing samples or an "
                              "explicit Gap",
                              limit + 2, limit))
            << c.name;
        EXPECT_EQ(outing.pending().size(), limit) << c.name;
        EXPECT_TRUE(file_ids(outing).empty()) << c.name;
        // The refused frame's sequence is still free; filling the hole drains
        // every waiting row, and the bound counts only what still waits.
        ASSERT_TRUE(outing.apply_frame(samples_frame({c.row(0)}, 2)).has_value()) << c.name;
        EXPECT_EQ(file_ids(outing).size(), limit + 1) << c.name;
        EXPECT_TRUE(outing.pending().empty()) << c.name;
    }
}

TEST(LiveOuting, RowsThatDrainAtOnceDoNotCountAsWaiting) {
    auto outing = LiveOuting::create(live_header()).value();
    // Ten rows more than may wait, but they start at the expected id and go straight into the
    // file.
    auto accepted =
        outing.apply_frame(samples_frame(rows_from(0, LiveOuting::max_waiting_rows + 10), 1));
    ASSERT_TRUE(accepted.has_value()) << accepted.error().text();
    EXPECT_TRUE(outing.pending().empty());
}

TEST(LiveOuting, ColumnsGrowWithoutChangingCopiesReadersHold) {
    auto outing = LiveOuting::create(live_header()).value();
    ASSERT_TRUE(outing.apply_frame(samples_frame(rows_from(0, 100), 1)).has_value());
    // A reader's copy taken at 100 rows; it must still show those 100 after the outing has grown.
    const TelemetryFileState held = outing.storage().read().state();
    // Enough rows to grow every column several times over.
    std::uint64_t sequence = 2;
    // Seven frames of 700 rows bring the 100 to exactly 5000.
    for (std::uint64_t first = 100; first < 5000; first += 700) {
        ASSERT_TRUE(
            outing.apply_frame(samples_frame(rows_from(first, 700), sequence++)).has_value());
    }
    EXPECT_EQ(held.sample_count(), 100u);
    EXPECT_EQ(held.channels->at(4).values.size(), 100u);
    EXPECT_EQ(held.channels->at(4).values.optional_float(99), 99.0);
    const TelemetryFileState grown = outing.storage().read().state();
    ASSERT_EQ(grown.sample_count(), 5000u);
    // Rows 99 and 100 lie on either side of the end of the held copy, where old and new rows meet;
    // 4999 is the last row.
    for (std::uint64_t i : {0u, 99u, 100u, 2047u, 4999u}) {
        EXPECT_EQ((*grown.sample_ids)[i], i);
        EXPECT_EQ((*grown.timestamps)[i], static_cast<double>(i) / 10.0);
        EXPECT_EQ(grown.channels->at(4).values.optional_float(i), static_cast<double>(i));
        EXPECT_EQ(grown.channels->at(5).values.optional_int(i), 3);
    }
}

// Columns move into larger storage built ahead over many frames: every row
// and every correction of the tail must be in the columns at the end, and a
// copy a reader holds keeps its own rows.
TEST(LiveOuting, ColumnsBuiltAheadKeepEveryRowAndCorrection) {
    auto outing = LiveOuting::create(live_header()).value();
    constexpr std::uint64_t frame_rows = 64;
    // 625 full frames of 64, so the row count comes out at exactly this number.
    constexpr std::uint64_t total = 40'000;  // past capacities of 8,192, 16,384 and 32,768
    std::uint64_t sequence = 1;
    std::vector<std::uint64_t> corrected;
    std::optional<TelemetryFileState> held;
    for (std::uint64_t first = 0; first < total; first += frame_rows) {
        ASSERT_TRUE(outing.apply_frame(samples_frame(rows_from(first, frame_rows), sequence++))
                        .has_value());
        // Every 37th frame, that is every 2368 rows, is followed by a correction.
        if (first % (frame_rows * 37) == 0 && first > 0) {
            // Four rows before the newest, or 0.4 s back. The ids are collected in rising order,
            // which the binary search further down relies on.
            const std::uint64_t id = first + frame_rows - 5;  // inside the mutable tail
            auto applied = outing.apply_frame(samples_frame({live_row(id, 1, 5.0)}, sequence++));
            ASSERT_TRUE(applied.has_value()) << applied.error().text();
            corrected.push_back(id);
        }
        // 20480 is a multiple of 64, so the loop does hit it. That frame is already in, so the
        // copy holds 20480 + 64 = 20544 rows.
        if (first == 20'480) {
            held.emplace(outing.storage().read().state());
        }
    }
    const TelemetryFileState state = outing.storage().read().state();
    ASSERT_EQ(state.sample_count(), total);
    const ChannelValues& speed = state.channels->at(0).values;
    const ChannelValues& distance = state.channels->at(4).values;
    const ChannelValues& gear = state.channels->at(5).values;
    // Each row is checked, so one that was lost or left uncorrected while columns moved shows up
    // by its index. Revision and speed must agree on whether the row was corrected.
    for (std::uint64_t i = 0; i < total; ++i) {
        const bool was_corrected = std::binary_search(corrected.begin(), corrected.end(), i);
        ASSERT_EQ((*state.sample_ids)[i], i);
        ASSERT_EQ((*state.timestamps)[i], static_cast<double>(i) / 10.0) << i;
        ASSERT_EQ((*state.sample_revisions)[i], was_corrected ? 1u : 0u) << i;
        ASSERT_EQ(speed.optional_float(i), was_corrected ? 5.0 : 1.0) << i;
        ASSERT_EQ(distance.optional_float(i), static_cast<double>(i)) << i;
        ASSERT_EQ(gear.optional_int(i), 3) << i;
    }
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->sample_count(), 20'544u);
    EXPECT_EQ(held->channels->at(4).values.size(), 20'544u);
    EXPECT_EQ(held->channels->at(4).values.optional_float(20'543), 20'543.0);
}

TEST(LiveOuting, FrameSequencesAndHeadersFollowTheProtocol) {
    auto outing = LiveOuting::create(live_header()).value();
    // Repeating the identical header is allowed, and its sequence 99 does not count: the first
    // samples frame then starts at 40.
    EXPECT_TRUE(outing.apply_frame(frame_of(live_header(), 99)).has_value());
    ASSERT_TRUE(outing.apply_frame(samples_frame({live_row(0)}, 40)).has_value());
    // The last accepted sequence itself is refused too, not only lower ones.
    EXPECT_EQ(outing.apply_frame(samples_frame({live_row(1)}, 40)).error().text(),
              "frame sequence 40 is older than last accepted sequence 40");
    EXPECT_EQ(outing.apply_frame(samples_frame({live_row(1)}, 43)).error().text(),
              "frame sequence gap: expected 41, received 43; retransmit or resync");
    // A state snapshot may jump from 40 to 50 and sets the point from which sequences go on.
    EXPECT_TRUE(outing.apply_frame(frame_of(AklnStateSnapshot{}, 50)).has_value());
    AklnStreamHeader changed = live_header();
    changed.name = "other";
    EXPECT_EQ(outing.apply_frame(frame_of(changed, 51)).error().text(),
              "a second Header frame is not allowed");

    // Through `accept_header` another session is refused outright, while a new epoch of the same
    // session is taken if the schema is unchanged.
    AklnStreamHeader other_session = live_header();
    other_session.logical_session_id[0] = 8;
    EXPECT_EQ(outing.accept_header(other_session).error().text(),
              "the publisher started a different logical session");
    AklnStreamHeader new_epoch = live_header(10);
    new_epoch.stream_epoch_id[0] = 2;
    AklnStreamHeader new_schema = new_epoch;
    // Even this flag alone counts as a changed schema.
    new_schema.is_exact = true;
    EXPECT_EQ(outing.accept_header(new_schema).error().text(),
              "the publisher changed the live telemetry schema");
    // The new epoch moves the next expected id to 10, the header's first id.
    EXPECT_EQ(outing.accept_header(new_epoch).value(), true);
    EXPECT_EQ(outing.next_sample_id(), 10u);
    // After a new epoch frames are refused until a state snapshot arrives. The snapshot may carry
    // any sequence, here 7, and samples continue from 8.
    for (AklnMessage message : {AklnMessage(AklnEnd{0, 0, 0}), AklnMessage(AklnGap{11, 12, 0})}) {
        EXPECT_EQ(outing.apply_frame(frame_of(message, 1)).error().text(),
                  "waiting for a state checkpoint before accepting telemetry");
    }
    EXPECT_TRUE(outing.apply_frame(frame_of(AklnStateSnapshot{}, 7)).has_value());
    EXPECT_TRUE(outing.apply_frame(samples_frame({live_row(10)}, 8)).has_value());
}

TEST(LiveOuting, GapsMergeAndWatermarksNeedEveryIdResolved) {
    auto outing = LiveOuting::create(live_header()).value();
    ASSERT_TRUE(outing.apply_frame(samples_frame({live_row(0), live_row(1)}, 1)).has_value());
    // Row 20 waits, since ids 2 to 19 are unknown.
    ASSERT_TRUE(outing.apply_frame(samples_frame({live_row(20)}, 2)).has_value());
    ASSERT_TRUE(outing.apply_frame(frame_of(AklnGap{5, 9, 0}, 3)).has_value());
    // 5 to 9 and 10 to 12 do not overlap but touch, so they become one gap from 5 to 12.
    ASSERT_TRUE(outing.apply_frame(frame_of(AklnGap{10, 12, 0}, 4)).has_value());
    ASSERT_EQ(outing.gaps().size(), 1u);
    EXPECT_EQ(outing.gaps().begin()->first, 5u);
    EXPECT_EQ(outing.gaps().begin()->second.last, 12u);
    ASSERT_TRUE(outing.apply_frame(frame_of(AklnGap{15, 16, 0}, 5)).has_value());
    // 11 to 15 overlaps both 5 to 12 and 15 to 16, which joins all three into 5 to 16.
    ASSERT_TRUE(outing.apply_frame(frame_of(AklnGap{11, 15, 0}, 6)).has_value());
    ASSERT_EQ(outing.gaps().size(), 1u);
    EXPECT_EQ(outing.gaps().begin()->second.last, 16u);
    EXPECT_EQ(outing.apply_frame(frame_of(AklnGap{4, 3, 0}, 7)).error().text(),
              "gap has an invalid inclusive range");

    EXPECT_TRUE(outing.apply_frame(frame_of(AklnWatermark{1}, 7)).has_value());
    // Id 8 is covered by a gap, but a watermark needs every id up to it, and 2 to 4 are still
    // open.
    EXPECT_EQ(outing.apply_frame(frame_of(AklnWatermark{8}, 8)).error().text(),
              "Watermark through SampleId(8) leaves unresolved sample SampleId(2); send an "
              "explicit Gap");
    // Closes the hole in front of the gap, so everything up to 16 is resolved and 17 is the next
    // open id.
    ASSERT_TRUE(outing.apply_frame(frame_of(AklnGap{2, 4, 0}, 8)).has_value());
    EXPECT_EQ(outing.apply_frame(frame_of(AklnWatermark{19}, 9)).error().text(),
              "Watermark through SampleId(19) leaves unresolved sample SampleId(17); send an "
              "explicit Gap");
    EXPECT_TRUE(outing.apply_frame(frame_of(AklnWatermark{16}, 9)).has_value());
    EXPECT_EQ(outing.watermark(), 16u);
}

TEST(LiveOuting, EndNeedsEverySampleBeforeIt) {
    auto outing = LiveOuting::create(live_header()).value();
    ASSERT_TRUE(outing.apply_frame(samples_frame({live_row(0), live_row(1)}, 1)).has_value());
    // Sample 2 never arrived, so the stream cannot end through it. The refused End leaves sequence
    // 2 free for the correct one.
    EXPECT_EQ(outing.apply_frame(frame_of(AklnEnd{2, 1, 0}, 2)).error().text(),
              "End through SampleId(2) leaves unresolved samples before SampleId(2)");
    auto ended = outing.apply_frame(frame_of(AklnEnd{1, 1, 0}, 2));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->closed);
    // A stream that has ended has no input boundary any more, whereas a newly created one starts
    // at 0.
    EXPECT_FALSE(outing.storage().read()->input_boundary.has_value());
    EXPECT_EQ(outing.apply_frame(samples_frame({live_row(2)}, 3)).error().text(),
              "the live stream has already ended");
}

TEST(LiveOuting, RowsMustFitTheSchemaAndNotMixCorrectionsWithNewSamples) {
    auto outing = LiveOuting::create(live_header()).value();
    AklnSampleRow short_row = live_row(0);
    // One value short of the six channels in the schema.
    short_row.values.pop_back();
    EXPECT_EQ(outing.apply_frame(samples_frame({short_row}, 1)).error().text(),
              "sample SampleId(0) expected 6 values, received 5");
    AklnSampleRow float_gear = live_row(0);
    // A double in the Int channel is refused, not converted.
    float_gear.values[5] = 2.0;
    EXPECT_EQ(outing.apply_frame(samples_frame({float_gear}, 1)).error().text(),
              "sample SampleId(0) has an invalid value for channel 5");
    ASSERT_TRUE(outing.apply_frame(samples_frame({live_row(0)}, 1)).has_value());
    // Row 0 is already in the file and row 1 is new; a frame may hold only one of the two sorts.
    EXPECT_EQ(outing.apply_frame(samples_frame({live_row(0, 1), live_row(1)}, 2)).error().text(),
              "a Samples frame cannot mix committed corrections with new sample identities");
    AklnSampleRow back = live_row(1);
    back.time = -1.0;
    EXPECT_EQ(outing.apply_frame(samples_frame({back}, 2)).error().text(),
              "sample SampleId(1) timestamp -1 is not monotonic");
    // NaN compares false with every number, so it cannot be shown to follow the previous distance
    // and is refused like a step back.
    AklnSampleRow nan_distance = live_row(1);
    nan_distance.values[4] = std::nan("");
    EXPECT_EQ(outing.apply_frame(samples_frame({nan_distance}, 2)).error().text(),
              "sample SampleId(1) distance NaN is not monotonic");
    EXPECT_EQ(file_ids(outing).size(), 1u);
}

TEST(LiveOuting, CorrectionsChangeOnlyTheMutableTail) {
    auto outing = LiveOuting::create(live_header()).value();
    std::vector<AklnSampleRow> rows;
    for (std::uint64_t id = 0; id < 100; ++id) {
        rows.push_back(live_row(id));
    }
    ASSERT_TRUE(outing.apply_frame(samples_frame(rows, 1)).has_value());
    // Times run to 9.9 s: samples from 7.9 s (id 79) on are the mutable tail.
    EXPECT_EQ(outing.mutable_tail_start(), 79u);
    EXPECT_EQ(outing.sealed_count(), 79u);

    // Sending an accepted row again unchanged is fine: the frame takes its sequence but reports no
    // change to the samples.
    auto same = outing.apply_frame(samples_frame({live_row(90)}, 2));
    ASSERT_TRUE(same.has_value());
    EXPECT_FALSE(same->samples.has_value());
    // Same revision but another speed is a conflict; new contents need a higher revision.
    EXPECT_EQ(outing.apply_frame(samples_frame({live_row(90, 0, 5.0)}, 3)).error().text(),
              "sample SampleId(90) revision SampleRevision(0) conflicts with accepted contents");
    EXPECT_EQ(outing.apply_frame(samples_frame({live_row(50, 1, 5.0)}, 3)).error().text(),
              "sample SampleId(50) is outside the mutable tail");
    AklnSampleRow early = live_row(90, 1);
    // Sample 89 is at 8.9 s, so 8.85 would put sample 90 before it.
    early.time = 8.85;
    EXPECT_EQ(outing.apply_frame(samples_frame({early}, 3)).error().text(),
              "sample SampleId(90) timestamp 8.85 is not monotonic");

    // Only the speed differs from the accepted row, so the change names channel 0 at position 90
    // and no timestamps. Readers can limit their update to that.
    auto speed = outing.apply_frame(samples_frame({live_row(90, 1, 5.0)}, 3));
    ASSERT_TRUE(speed.has_value() && speed->samples.has_value());
    EXPECT_EQ(speed->samples->channel_ranges.size(), 1u);
    EXPECT_EQ(speed->samples->channel_ranges.at(0), (PositionRange{90, 90}));
    EXPECT_FALSE(speed->samples->timestamps.has_value());
    const TelemetryFileState state = outing.storage().read().state();
    EXPECT_EQ(state.channels->at(0).values.optional_float(90), 5.0);
    EXPECT_EQ(state.sample_revisions->at(90), 1u);
    // An outdated revision is accepted without effect even though its speed differs; the 5.0 of
    // revision 1 stays.
    auto lower = outing.apply_frame(samples_frame({live_row(90, 0, 7.0)}, 4));
    ASSERT_TRUE(lower.has_value());
    EXPECT_FALSE(lower->samples.has_value());

    // A watermark also seals rows: 92 lies in the two-second tail that began at 79, but below the
    // watermark at 95 it can no longer be corrected.
    ASSERT_TRUE(outing.apply_frame(frame_of(AklnWatermark{95}, 5)).has_value());
    EXPECT_EQ(outing.apply_frame(samples_frame({live_row(92, 3, 5.0)}, 6)).error().text(),
              "sample SampleId(92) is outside the mutable tail");
}

// A checkpoint that passes a hole leaves the rows above it waiting at the next
// id; a frame of corrections appends them, or changes nothing when they no
// longer follow the corrected samples.
TEST(LiveOuting, CorrectionsAlsoAppendTheRowsWaitingAtTheNextId) {
    // Rows 0 to 9 are in the file and 12 and 13 wait. The checkpoint passes 10 and 11 without
    // releasing them, so both are still pending although 12 is the next id.
    auto waiting = [] {
        auto outing = LiveOuting::create(live_header()).value();
        EXPECT_TRUE(outing.apply_frame(samples_frame(rows_from(0, 10), 1)).has_value());
        EXPECT_TRUE(outing.apply_frame(samples_frame({live_row(12), live_row(13)}, 2)));
        AklnStateSnapshot checkpoint;
        checkpoint.through = 11;
        EXPECT_TRUE(outing.apply_frame(frame_of(checkpoint, 3)));
        EXPECT_EQ(outing.next_sample_id(), 12u);
        EXPECT_EQ(outing.pending().size(), 2u);
        return outing;
    };
    AklnSampleRow late = live_row(9, 1);
    // Valid for row 9 by itself, but later than waiting row 12 at 1.2 s. The distance of 12.5
    // below overtakes row 12 in the same way.
    late.time = 1.25;
    AklnSampleRow far = live_row(9, 1);
    far.values[4] = 12.5;
    const struct {
        const char* name;
        AklnSampleRow correction;
        const char* refusal;
    } refused[] = {
        {"a time past the waiting rows", late,
         "sample SampleId(12) timestamp 1.2 is not monotonic"},
        {"a distance past the waiting rows", far,
         "sample SampleId(12) distance 12 is not monotonic"},
    };
    // The correction and the waiting rows stand or fall together. After a refusal the times,
    // values, sample revisions and file revision must equal the copy taken before, and both rows
    // must still wait.
    for (const auto& c : refused) {
        LiveOuting outing = waiting();
        const TelemetryFileState before = outing.storage().read().state();
        auto result = outing.apply_frame(samples_frame({c.correction}, 4));
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().text(), c.refusal) << c.name;
        const TelemetryFileState after = outing.storage().read().state();
        EXPECT_EQ(*after.timestamps, *before.timestamps) << c.name;
        EXPECT_EQ(*after.channels, *before.channels) << c.name;
        EXPECT_EQ(*after.sample_revisions, *before.sample_revisions) << c.name;
        EXPECT_EQ(after.revision, before.revision) << c.name;
        EXPECT_EQ(outing.pending().size(), 2u) << c.name;
    }

    LiveOuting outing = waiting();
    const std::uint64_t revision = outing.storage().read()->revision;
    auto corrected = outing.apply_frame(samples_frame({live_row(9, 1, 5.0)}, 4));
    ASSERT_TRUE(corrected.has_value()) << corrected.error().text();
    EXPECT_EQ(file_ids(outing), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13}));
    EXPECT_TRUE(outing.pending().empty());
    EXPECT_EQ(outing.next_sample_id(), 14u);
    ASSERT_TRUE(corrected->samples.has_value());
    const SamplesChange& change = *corrected->samples;
    // Position 9 was corrected in channel 0 only. Ids 12 and 13 were appended at positions 10 and
    // 11, since ids 10 and 11 take no place in the file.
    EXPECT_EQ(change.rows,
              (std::vector<ChangedRows>{CorrectedSample{9, {0}}, PositionRange{10, 11}}));
    // Speed spans the corrected row and the appended ones, while timestamps changed only where
    // rows were added.
    EXPECT_EQ(change.channel_ranges.at(0), (PositionRange{9, 11}));
    EXPECT_EQ(change.timestamps, (PositionRange{10, 11}));
    EXPECT_EQ(change.revision_before, revision);
    // One frame moves the file revision on by two here, as it both corrects and appends.
    EXPECT_EQ(change.revision_after, revision + 2);
    // Position 10 holds id 12, which follows id 9.
    EXPECT_EQ(corrected->discontinuities, (std::vector<std::uint64_t>{10}));
    EXPECT_EQ(outing.storage().read()->channels->at(0).values.optional_float(9), 5.0);
}

TEST(LiveOuting, HeaderAndRowEdgesOfTheProtocol) {
    AklnStreamHeader header = live_header();
    // The same channel name under another system is not a duplicate.
    header.channels.push_back({ChannelName("u", "gear"), CanonicalUnit::Count, ChannelType::Int});
    header.protocol.major = 4;
    header.protocol.minor = 0;
    header.schema_fingerprint = schema_fingerprint(header.mandatory_channel_names, header.channels);
    EXPECT_EQ(LiveOuting::create(header).error().text(),
              "unsupported AKLN protocol identity kelvanor-akln 4.0");
    // The fingerprint needs no update, as it is computed from the channel names and channels
    // alone.
    header.protocol.major = 3;
    header.protocol.minor = 1;
    header.finish_point = AklnPoint{std::nan(""), 14.0};
    auto outing = LiveOuting::create(header);
    ASSERT_TRUE(outing.has_value()) << outing.error().text();  // t::gear and u::gear differ
    // NaN is not equal to itself, so this header does not count as a repeat of the one it was
    // created with, and is refused where an equal header would be accepted.
    EXPECT_EQ(outing->apply_frame(frame_of(header, 1)).error().text(),
              "a second Header frame is not allowed");
    AklnSampleRow empty = live_row(0);
    // The extra channel makes seven values per row.
    empty.values.emplace_back(std::int64_t(1));
    for (auto& value : empty.values) {
        // A row whose values are all empty is accepted, mandatory channels included. Its sequence
        // 1 is still free because the header frame was refused.
        value = std::monostate{};
    }
    EXPECT_TRUE(outing->apply_frame(samples_frame({empty}, 1)).has_value());
}

// Pins the texts that callers see. Numbers are written out without exponents or a trailing
// fraction: 1e21 appears with all its digits, 1e-7 as 0.0000001 and 3.0 as 3, while negative
// infinity reads -inf.
TEST(LiveStreamError, EveryKindShowsItsText) {
    const std::pair<LiveStreamError, const char*> cases[] = {
        {LiveStreamError::invalid_event("id is empty"), "invalid telemetry event: id is empty"},
        {LiveStreamError::stream_ended(), "the live stream has already ended"},
        {LiveStreamError::unsupported_protocol("x", 2, 0),
         "unsupported AKLN protocol identity x 2.0"},
        {LiveStreamError::fingerprint_mismatch(),
         "header schema fingerprint does not match its channel schema"},
        {LiveStreamError::second_header(), "a second Header frame is not allowed"},
        {LiveStreamError::session_changed(), "the publisher started a different logical session"},
        {LiveStreamError::schema_changed(), "the publisher changed the live telemetry schema"},
        {LiveStreamError::awaiting_checkpoint(),
         "waiting for a state checkpoint before accepting telemetry"},
        {LiveStreamError::sequence_regressed(3, 4),
         "frame sequence 3 is older than last accepted sequence 4"},
        {LiveStreamError::sequence_gap(5, 9),
         "frame sequence gap: expected 5, received 9; retransmit or resync"},
        {LiveStreamError::outside_mutable_tail(2),
         "sample SampleId(2) is outside the mutable tail"},
        {LiveStreamError::revision_conflict(2, 1),
         "sample SampleId(2) revision SampleRevision(1) conflicts with accepted contents"},
        {LiveStreamError::stale_revision(2, 1, 3),
         "sample SampleId(2) has stale revision SampleRevision(1); accepted revision is "
         "SampleRevision(3)"},
        {LiveStreamError::value_count_mismatch(2, 6, 5),
         "sample SampleId(2) expected 6 values, received 5"},
        {LiveStreamError::invalid_value(2, 4),
         "sample SampleId(2) has an invalid value for channel 4"},
        {LiveStreamError::point_channel(1),
         "point-valued channel 1 cannot be materialized in TelemetryFile"},
        {LiveStreamError::duplicate_channel("a::b"), "duplicate channel name a::b in live schema"},
        {LiveStreamError::missing_mandatory_channel("a::speed"),
         "mandatory float channel a::speed is missing from live schema"},
        {LiveStreamError::timestamp_not_monotonic(2, 1.5),
         "sample SampleId(2) timestamp 1.5 is not monotonic"},
        {LiveStreamError::distance_not_monotonic(2, 3.25),
         "sample SampleId(2) distance 3.25 is not monotonic"},
        {LiveStreamError::distance_not_monotonic(2, 1e21),
         "sample SampleId(2) distance 1000000000000000000000 is not monotonic"},
        {LiveStreamError::timestamp_not_monotonic(2, 3.0),
         "sample SampleId(2) timestamp 3 is not monotonic"},
        {LiveStreamError::timestamp_not_monotonic(2, -INFINITY),
         "sample SampleId(2) timestamp -inf is not monotonic"},
        {LiveStreamError::timestamp_not_monotonic(2, 1e-7),
         "sample SampleId(2) timestamp 0.0000001 is not monotonic"},
        {LiveStreamError::mixed_corrections(),
         "a Samples frame cannot mix committed corrections with new sample identities"},
        {LiveStreamError::invalid_gap_range(), "gap has an invalid inclusive range"},
        {LiveStreamError::unresolved_before_end(4, 4),
         "End through SampleId(4) leaves unresolved samples before SampleId(4)"},
        {LiveStreamError::unresolved_below_watermark(9, 5),
         "Watermark through SampleId(9) leaves unresolved sample SampleId(5); send an explicit "
         "Gap"},
        {LiveStreamError::too_many_waiting_rows(11, 3, 10),
         "11 samples would wait above unresolved sample SampleId(3), more than the 10 that may "
         "wait; send the missing samples or an explicit Gap"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.text(), text);
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
