// The reference-lap names, the reference mention in a script's texts, and
// the names of roles a file leaves unassigned.
#include <gtest/gtest.h>

#include <thread>

#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/script_support_values.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// The names come back by reference, so the test can compare addresses as well as contents: four
// threads asking at about the same time must all be given one and the same vector.
TEST(ScriptSupportValues, ReferenceLapNamesAreTheSameWhicheverThreadBuildsThem) {
    const std::vector<std::string> expected{"delta_t", "time_gain", "lateral_offset"};
    // Sized up front and not resized afterwards, so the slot references captured by the threads
    // stay valid; each thread writes only its own slot, so no lock is needed.
    std::vector<const std::vector<std::string>*> seen(4);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &reference_lap_channel_names(); });
    // Joining makes the slot writes visible to the checks below, and a thread destroyed while
    // still joinable would terminate the program.
    for (auto& thread : threads)
        thread.join();
    for (const auto* names : seen) {
        EXPECT_EQ(names, seen.front());
        EXPECT_EQ(*names, expected);
    }
}

TEST(ScriptSupportValues, ReferenceMentionsAreWholeWords) {
    struct Case {
        const char* text;
        bool mentions;
    };
    // The second row packs four near misses into one text: a name with a prefix, one followed by a
    // digit, one that runs on into a longer word and one in different case. A match on any of them
    // would turn its false into true.
    const Case cases[] = {
        {"local x = delta_t * 2", true},
        {"local a = my_delta_t + delta_t2 + delta_time + Delta_T", false},
        {"delta_t", true},
        {"return lateral_offset", true},
        {"time_gain(", true},
        {"\xc3\xa9time_gain\xc3\xa9", true},  // non-ASCII neighbours are boundaries
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mentions_reference_lap_channel(c.text), c.mentions) << c.text;
}

// The script requires only lib/a, which names no reference channel, while time_gain stands in
// lib/b. The mention therefore has to be found in the modules the channel carries, not just in its
// own source or in what that source requires.
TEST(ScriptSupportValues, AModuleThatNamesTheTimeGainMarksTheChannel) {
    ScriptedMathChannel channel;
    channel.source = std::make_shared<const std::string>("return require('lib/a')");
    script_modules::ModuleSources sources{
        {"lib/a.luau", std::make_shared<const std::string>("return 1")},
        {"lib/b.luau", std::make_shared<const std::string>("local g = time_gain or 0")},
    };
    channel.modules = script_modules::ScriptModules(std::nullopt, sources);
    EXPECT_TRUE(channel.source_mentions_reference_lap());
    // Copied after the first query, so the copy must give the same answer whether or not the
    // original remembers its result.
    ScriptedMathChannel copy = channel;
    EXPECT_TRUE(copy.source_mentions_reference_lap());
    ScriptedMathChannel plain;
    plain.source = std::make_shared<const std::string>("local my_delta_t = 1");
    EXPECT_FALSE(plain.source_mentions_reference_lap());
}

TEST(ScriptSupportValues, UnassignedRolesGiveTheirSlotNames) {
    MandatoryChannelNames names = MandatoryChannelNames::for_system("kln");
    using Kind = LabeledChannelAssignment::Kind;
    struct Case {
        const char* what;
        LabeledAssignments assignments;
        std::vector<LabeledChannel> roles;
        ChannelNameSet expected;
    };
    // A role adds its slot name only if it has an entry of kind None and that slot is not empty.
    // In the first row Distance does and Speed is defined, so only the distance name results; a
    // role with no entry at all adds nothing.
    const Case cases[] = {
        {"distance unassigned",
         {{LabeledChannel::Distance, LabeledChannelAssignment::none()},
          {LabeledChannel::Speed, LabeledChannelAssignment::defined(names.speed())}},
         {mandatory_roles().begin(), mandatory_roles().end()},
         {names.distance()}},
        {"role without an entry", {}, {LabeledChannel::Speed}, {}},
        {"unassigned optional role with an empty slot",
         {{LabeledChannel::Throttle, {Kind::None, {}}}},
         {LabeledChannel::Throttle},
         {}},
    };
    for (const Case& c : cases) {
        // Filled through a reference by the call, so it is made anew for each row to keep names
        // from an earlier one out.
        ChannelNameSet set;
        unbound_mandatory_channel_names(c.assignments, names, c.roles, set);
        EXPECT_EQ(set, c.expected) << c.what;
    }
}

// Scripts are not offered the channel of a role the file leaves unassigned.
TEST(ScriptSupportValues, OutingOffersScriptsNoUnassignedRoleChannel) {
    TelemetrySamples samples = TelemetrySamples::with_names(MandatoryChannelNames::for_system("t"));
    samples.timestamps = {0.0, 0.1};
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance", "oil"}) {
        samples.channels.push_back(TelemetryChannel{ChannelValues::floats({1.0, 2.0}),
                                                    ChannelName("t", name), CanonicalUnit::None});
    }
    auto built = TelemetryFile::from_samples(std::move(samples));
    ASSERT_TRUE(built);
    // Only the role assignment is changed in this copy; the distance channel itself stays among
    // the recorded ones, so its absence below comes from the assignment.
    TelemetryFileState state = built->state_copy();
    state.labeled_assignments[LabeledChannel::Distance] = LabeledChannelAssignment::none();
    TelemetryFile file = TelemetryFile::from_state(std::move(state));
    FileOutingView view(file);
    std::vector<ChannelName> offered = view.recorded_channels();
    EXPECT_EQ(std::count(offered.begin(), offered.end(), ChannelName("t", "distance")), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), ChannelName("t", "oil")), 1);
    // Six channels less distance leaves five, which also catches another channel being dropped or
    // added.
    EXPECT_EQ(offered.size(), 5u);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
