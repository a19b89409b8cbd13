/*
 * Checks how a script sample reads predefined channels by name, from its own fields, from the
 * outing's recorded columns or from a computed store. An OutingPredefinedLookup joins outing and
 * store, and the SamplePredefined objects reach it through one shared slot while keeping their own
 * row and lap. Computed columns cover just the lap's rows, so a row must first be turned into a
 * position within the lap.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "script_runtime/fake_outing.hpp"
#include "telemetry-lib/scripting/predefined/predefined_lookup.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using testing::FakeOuting;

// Counts evaluations; "delta_t" has no reference lap, "elapsed_time" fails.
class CountingStore final : public ComputedInputStore {
  public:
    std::expected<const Column*, ScriptError> values(std::uint64_t, std::string_view name,
                                                     std::size_t row_count) override {
        ++evaluations;
        if (name == "elapsed_time")
            return std::unexpected(ScriptError::invalid_script("store full"));
        // The returned pointer leads into this map. std::map does not move its elements, so
        // columns handed out earlier stay valid when other names are added, but asking for the
        // same name again overwrites its column.
        Column& column = columns[std::string(name)];
        column.assign(row_count, std::nullopt);
        if (name != "delta_t") {
            for (std::size_t i = 0; i < row_count; ++i)
                column[i] = 10.0 + static_cast<double>(i);
        }
        return &column;
    }
    int evaluations = 0;
    std::map<std::string, Column> columns;
};

TEST(PredefinedLookup, RecordedComputedAndUnknownNames) {
    FakeOuting outing;
    outing.time_column = {0, 1, 2, 3, 4, 5};
    outing.base[BaseChannel::Speed] = {1, 2, 3, 4, NAN, 6};
    ChannelName throttle("bench", "Throttle");
    outing.roles[MandatoryChannel::Throttle] = {throttle, CanonicalUnit::Percentage};
    outing.recorded[throttle] = {CanonicalUnit::Percentage, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}};
    CountingStore store;
    OutingPredefinedLookup outing_lookup(outing, &store);
    auto slot = std::make_shared<OutingPredefinedLookup*>(&outing_lookup);
    // The sample has distance 7.5 and time 2.0, sits on row 2 and belongs to the lap from 1.5 to
    // 4.2. Speed and throttle are therefore read from the third element of their columns.
    SamplePredefined lookup(slot, {7.5, 2.0, 2, 1.5, 4.2, 1});
    EXPECT_EQ(lookup.value("time"), 2.0);
    EXPECT_EQ(lookup.value("distance"), 7.5);
    EXPECT_EQ(lookup.value("speed"), 3.0);
    EXPECT_EQ(lookup.value("throttle"), 0.3);
    EXPECT_EQ(lookup.value("clutch"), std::nullopt);
    EXPECT_EQ(lookup.value("foo"), std::nullopt);
    EXPECT_EQ(lookup.value("delta_t"), std::nullopt);
    // Lap rows 2..4: row 2 is position 0.
    EXPECT_EQ(lookup.value("track_distance"), 10.0);
    EXPECT_EQ(store.columns["track_distance"].size(), 3u);
    SamplePredefined later(slot, {std::nullopt, 4.0, 4, 1.5, 4.2, 1});
    EXPECT_EQ(later.value("speed"), std::nullopt);  // not finite
    // Row 4 is position 2 of the lap, and the store fills position i with 10 + i.
    EXPECT_EQ(later.value("track_distance"), 12.0);
    EXPECT_EQ(SamplePredefined(slot, {std::nullopt, 0.0, 0, 1.5, 4.2, 1}).value("track_distance"),
              10.0);  // before the lap: its first value
    EXPECT_EQ(SamplePredefined(slot, {std::nullopt, 5.0, 5, 1.5, 4.2, 1}).value("track_distance"),
              std::nullopt);  // just past its end
    // Each sample keeps its own row: the first reads as before.
    EXPECT_EQ(lookup.value("speed"), 3.0);
    // lookup reports the store's error, while value gives just an optional.
    auto failed = lookup.lookup("elapsed_time");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "invalid script: store full");
    // Between passes there is no outing to read.
    *slot = nullptr;
    EXPECT_EQ(lookup.value("speed"), std::nullopt);
}

TEST(PredefinedLookup, PositionWithinTheLap) {
    EXPECT_EQ(position_in_lap(0, 1.5, 4.2), 0u);
    EXPECT_EQ(position_in_lap(3, 1.5, 4.2), 1u);
    // The lap holds rows 2, 3 and 4, so rows after it share position 3, one past the last. Rows
    // before it share position 0.
    EXPECT_EQ(position_in_lap(9, 1.5, 4.2), 3u);
    EXPECT_EQ(position_in_lap(9, 2.0, 2.0), 1u);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
