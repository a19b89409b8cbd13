#include "live/live_column_room.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "live/live_fixture.hpp"
#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::live_header;
using testing::live_row;
using testing::samples_frame;

// A successor holds the rows of the storage it copied; a column that was
// given other storage of the same length since must keep it.
TEST(ColumnRoom, KeepsAColumnReplacedAfterItsSuccessorWasCompleted) {
    auto outing = LiveOuting::create(live_header()).value();
    std::vector<AklnSampleRow> rows;
    for (std::uint64_t id = 0; id < 100; ++id) {
        rows.push_back(live_row(id));
    }
    ASSERT_TRUE(outing.apply_frame(samples_frame(rows, 1)).has_value());
    TelemetryFileState state = outing.storage().read().state();
    std::uint64_t widest = state.timestamps->capacity();
    for (const TelemetryChannel& channel : *state.channels) {
        widest = std::max(widest, channel.values.capacity());
    }
    ColumnRoom room;
    room.prepare(state, widest + 1, state.sample_count());  // completes every successor

    make_unique_value(state.timestamps).back() = -1.0;  // a copy: the outing shares the column
    ChannelValues& speed = state.channels_for_append()[0].values;
    speed = ChannelValues::floats({speed.dense_floats().begin(), speed.dense_floats().end()},
                                  speed.present());
    const double* speed_storage = speed.dense_floats().data();
    room.install(state);

    EXPECT_EQ(state.timestamps->size(), 100u);
    EXPECT_EQ(state.timestamps->back(), -1.0);
    EXPECT_EQ(state.channels->at(0).values.dense_floats().data(), speed_storage);
    // The columns left as they were get their successors.
    EXPECT_GE(state.sample_ids->capacity(), 100 + widest + 1);
    EXPECT_GE(state.channels->at(4).values.capacity(), 100 + widest + 1);
    EXPECT_EQ(state.channels->at(4).values.optional_float(99), 99.0);
}

}  // namespace
}  // namespace kelvanor::telemetry
