// Events of an outing stored as two parts land in the part recording at their
// time, on that part's own clock.
#include "scripting/execution/outing_event_store.hpp"

#include <gtest/gtest.h>

#include <map>

#include "script_runtime/fake_outing.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::build;
using telemetry::testing::samples_with;

// Two recorded files driven one after the other: the second starts `offset`
// seconds of outing time after the first file's clock began.
class TwoPartOuting final : public OutingView {
  public:
    // Takes the front part of each file, so both files need at least one. The second file's times
    // are shifted onto the outing's clock: two files timed 0 to 4 with an offset of 100 give 0 to
    // 4 and then 100 to 104. The joined times rise only if the offset lies beyond the first file's
    // last time.
    TwoPartOuting(TelemetryFile first, TelemetryFile second, double offset)
        : first_(std::move(first)), second_(std::move(second)), offset_(offset) {
        parts_ = {first_.parts().front(), second_.parts().front()};
        for (double t : first_.times())
            times_.push_back(t);
        for (double t : second_.times())
            times_.push_back(t + offset_);
    }

    std::span<const double> times() const override { return times_; }
    const std::vector<OutingPart>& parts() const override { return parts_; }
    // The first file is asked first and wins if both could answer. The second is asked on its own
    // clock, and its answer is given index 1, its place in parts_: with an offset of 100, time 101
    // becomes part 1 at local time 1. A time that neither file claims has no part.
    std::optional<PartTime> part_at(double time) const override {
        if (auto in_first = first_.part_at(time))
            return in_first;
        if (auto in_second = second_.part_at(time - offset_))
            return PartTime{1, in_second->local_time};
        return std::nullopt;
    }
    bool has_track() const override { return false; }
    // Names, roles, units and the list of channels all come from the first file, so this view
    // suits only files that record the same channels.
    MandatoryChannelNames mandatory_channel_names() const override {
        return first_.mandatory_channel_names();
    }
    std::optional<ChannelName> mandatory_channel(MandatoryChannel role) const override {
        return first_.mandatory_channel(role);
    }
    bool records_channel(const ChannelName& name) const override {
        return first_.records_channel(name);
    }
    std::vector<ChannelName> recorded_channels() const override {
        return first_.recorded_channels();
    }
    std::optional<CanonicalUnit> mandatory_unit(MandatoryChannel role) const override {
        return first_.mandatory_unit(role);
    }
    std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const override {
        return first_.channel_unit(name);
    }
    // Rows of the second file follow those of the first, in the same order as times_. Each file
    // has to return one value per row of its own, or the later rows would shift against their
    // times.
    Column recorded_values(const ChannelName& name) const override {
        Column values = first_.recorded_values(name);
        Column more = second_.recorded_values(name);
        values.insert(values.end(), more.begin(), more.end());
        return values;
    }
    std::optional<double> base_value(BaseChannel channel, std::size_t row) const override {
        // Read from the joined times, since the second file's own time column lacks the offset.
        if (channel == BaseChannel::Time)
            return row < times_.size() ? std::optional(times_[row]) : std::nullopt;
        // Later rows are renumbered for the second file: with five rows in the first, row 7 reads
        // row 2 of the second.
        std::size_t first_rows = first_.times().size();
        return row < first_rows ? first_.base_value(channel, row)
                                : second_.base_value(channel, row - first_rows);
    }
    std::optional<double> track_distance(std::size_t) const override { return std::nullopt; }
    std::optional<double> distance_traveled(std::size_t) const override { return std::nullopt; }
    std::optional<double> elapsed_time(std::size_t) const override { return std::nullopt; }

  private:
    FileOutingView first_;
    FileOutingView second_;
    double offset_;
    std::vector<OutingPart> parts_;
    std::vector<double> times_;
};

// Emits, when the outing ends, one event per entry of `marks` (timestamp and
// end timestamp on the outing's clock).
constexpr const char* kMarks = R"luau(
local marks = { {1, 1.5}, {101, 103}, {4, 101}, {50, 50}, {70, 70}, {-3, -2} }
return { name = "marks", kind = "events", on_sample = function() end,
    on_end = function(state, context, emit)
        for _, m in marks do
            emit({ timestamp = m[1], end_timestamp = m[2], type = "mark" })
        end
    end }
)luau";

// The request's name is the prefix of the event ids, so the entries of kMarks are stored as
// marks:0 to marks:5.
OutingRunRequest marks_request() {
    OutingRunRequest request;
    request.source = kMarks;
    request.name = "marks";
    return request;
}

TelemetryEvent event(std::string id, double timestamp,
                     std::optional<double> end_timestamp = std::nullopt) {
    TelemetryEvent made;
    made.id = std::move(id);
    made.timestamp = timestamp;
    made.end_timestamp = end_timestamp;
    made.event_type = "other";
    return made;
}

// Maps each event id to its start and effective end, so comparisons do not depend on the order in
// which the file returns its events.
std::map<std::string, std::pair<double, double>> stored_times(const TelemetryFile& file) {
    std::map<std::string, std::pair<double, double>> times;
    const TelemetryEvents events = file.events();
    for (const EventHandle& event : events.page(0, events.size()))
        times[event->id] = {event->timestamp, event->effective_end()};
    return times;
}

TEST(OutingEventStore, EachPartKeepsTheEventsOfItsTimeOnItsOwnClock) {
    TelemetryFile first = build(samples_with({0, 1, 2, 3, 4}));
    TelemetryFile second = build(samples_with({0, 1, 2, 3, 4}));
    // The outing holds copies of the two files, yet the checks below read first and second, so
    // they rely on copies of a TelemetryFile sharing their stored events. With this offset the
    // second part runs from 100 to 104, and the pause lies between 4 and 100.
    TwoPartOuting outing(first, second, 100.0);
    auto output = execute_script_on_outing(marks_request(), outing,
                                           std::make_shared<std::atomic<bool>>(false));
    ASSERT_TRUE(output) << output.error().fmt();

    // The run's own output keeps the outing's times.
    const double emitted[] = {1, 101, 4, 50, 70, -3};
    ASSERT_EQ((*output)->events.size(), std::size(emitted));
    for (std::size_t i = 0; i < std::size(emitted); ++i)
        EXPECT_EQ((*output)->events[i].timestamp, emitted[i]) << i;

    // An event spanning the pause stays whole in the part of its start; one in
    // the pause or before the outing goes to the part nearest in time.
    using Stored = std::map<std::string, std::pair<double, double>>;
    // Time 50 is 46 from the first part's end and 50 from the second part's start, so it goes to
    // the first. Time 70 is 66 from the one and 30 from the other, so it goes to the second, where
    // it reads -30.
    EXPECT_EQ(stored_times(first), (Stored{{"marks:0", {1, 1.5}},
                                           {"marks:2", {4, 101}},
                                           {"marks:3", {50, 50}},
                                           {"marks:5", {-3, -2}}}));
    // Subtracting 100 turns 101 to 103 into 1 to 3. The ids keep the numbers of the whole run and
    // do not restart in each part.
    EXPECT_EQ(stored_times(second), (Stored{{"marks:1", {1, 3}}, {"marks:4", {-30, -30}}}));
}

TEST(OutingEventStore, ARefusalInOnePartStoresTheBatchInNone) {
    TelemetryFile first = build(samples_with({0, 1, 2, 3, 4}));
    TelemetryFile second = build(samples_with({0, 1, 2, 3, 4}));
    // Has the id of the script's second mark but another time, 2 instead of the local 1, so
    // storing that mark conflicts with it.
    ASSERT_TRUE(second.insert_event(event("marks:1", 2.0)));
    TwoPartOuting outing(first, second, 100.0);
    auto output = execute_script_on_outing(marks_request(), outing,
                                           std::make_shared<std::atomic<bool>>(false));
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().fmt(), "invalid script: conflicting event identity marks:1");
    // Four of the marks belong to this part and conflict with nothing here, yet none of them is
    // stored.
    EXPECT_TRUE(first.events().empty());
    // The one event left is the one inserted before the run.
    EXPECT_EQ(second.events().size(), 1u);
}

// Without stored parts there is no store; with one part every event goes
// there unshifted, whatever its time.
TEST(OutingEventStore, OneFileKeepsEveryEventAsEmitted) {
    TelemetryFile file = build(samples_with({0, 1, 2, 3, 4}));
    FileOutingView outing(file);
    // The file covers 0 to 4, so "a" starts before it, "c" after it, and "b" ends beyond it.
    std::vector<TelemetryEvent> events = {event("a", -1.0), event("b", 2.0, 9.0), event("c", 7.0)};
    auto groups = events_by_part(outing, events);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].part, 0u);
    EXPECT_EQ(groups[0].events, events);
    // FakeOuting lists no parts although its part_at names part 0 for any time, so the empty
    // result follows from the list of parts.
    testing::FakeOuting no_parts;
    no_parts.time_column = {0, 1, 2};
    EXPECT_TRUE(events_by_part(no_parts, events).empty());
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
