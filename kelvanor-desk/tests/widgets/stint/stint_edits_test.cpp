/*
 * Checks the functions that edit a stint's saved form, on small stints built in memory, without an
 * app or a window. Each edit takes a const stint and gives back an optional edited one, so one
 * stint can serve several edits. An empty result means that the edit was refused or, for a lap
 * value or axis settings, that nothing would change. Whether the settings make sense is left to
 * the stint checks, so a stint with crossed limits comes back from its edit and fails only there.
 */
#include "kelvanor-desk/widgets/stint/stint_edits.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/stint/stint_settings.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;

// Every axis gets one channel row with nothing picked.
StintSaved stint_with_axes(std::size_t axes) {
    StintSaved stint;
    for (std::size_t a = 0; a < axes; ++a) {
        wr::PersistedStintAxis axis;
        axis.channels.emplace_back();
        stint.axes.push_back(axis);
    }
    return stint;
}

TEST(StintEdits, AxesAreAddedUpToFourAndTheLastOneStays) {
    struct Case {
        std::size_t axes;
        bool adds;
        bool removes;
    };
    // One axis cannot be removed, a fourth can still be added to three, and a fifth is refused.
    for (const Case& c : {Case{1, true, false}, Case{3, true, true}, Case{4, false, true}}) {
        const StintSaved stint = stint_with_axes(c.axes);
        const auto added = with_stint_axis_added(stint);
        EXPECT_EQ(added.has_value(), c.adds) << c.axes;
        if (added) {
            const auto& axis = added->axes.back();
            // Names count from one, so three axes gain "Axis 4".
            EXPECT_EQ(axis.axis.name, "Axis " + std::to_string(c.axes + 1));
            EXPECT_TRUE(axis.axis.min_auto && axis.axis.max_auto);
            ASSERT_EQ(axis.channels.size(), 1U);
            EXPECT_FALSE(axis.channels[0].channel.channel);
            EXPECT_EQ(std::get<wr::AggregationKind>(axis.channels[0].value.value),
                      wr::AggregationKind::mean);
        }
        EXPECT_EQ(with_stint_axis_removed(stint, 0).has_value(), c.removes) << c.axes;
    }
    // With two axes the last-axis rule does not apply, so the index alone is refused.
    EXPECT_FALSE(with_stint_axis_removed(stint_with_axes(2), 2)) << "an axis that is gone";
}

TEST(StintEdits, ChannelsAreFoundByAxisAndPlaceAndMayLeaveAnAxisEmpty) {
    const StintSaved stint = stint_with_axes(2);
    const auto added = with_stint_channel_added(stint, 1);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->axes[1].channels.size(), 2U);
    EXPECT_FALSE(with_stint_channel_added(stint, 2));
    const auto removed = with_stint_channel_removed(stint, 0, 0);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->axes[0].channels.empty());
    // `stint` itself still has its one channel there, so place 1 is just past the end.
    EXPECT_FALSE(with_stint_channel_removed(stint, 0, 1));
}

TEST(StintEdits, ARefusedLapValueOrAxisFailsTheStintChecks) {
    const StintSaved stint = stint_with_axes(1);
    EXPECT_FALSE(with_stint_lap_value(stint, 0, 0, {wr::AggregationKind::mean}))
        << "the value it has";
    const auto current = with_stint_lap_value(stint, 0, 0, {wr::AggregationKind::current});
    ASSERT_TRUE(current);
    EXPECT_FALSE(validate_stint_settings(stint_settings_of(*current)))
        << "`current` gives no value per lap";
    auto axis = stint.axes[0].axis;
    axis.min = 5.0;
    axis.max = 2.0;
    // Both limits are made manual, so that 5 to 2 counts as a reversed range.
    axis.min_auto = false;
    axis.max_auto = false;
    const auto crossed = with_stint_axis_settings(stint, 0, axis);
    ASSERT_TRUE(crossed);
    EXPECT_FALSE(validate_stint_settings(stint_settings_of(*crossed)));
    EXPECT_FALSE(with_stint_axis_settings(stint, 0, stint.axes[0].axis)) << "the same settings";
    EXPECT_EQ(with_stint_show(stint, wr::StintShow::per_lap)->show, wr::StintShow::per_lap);
    EXPECT_EQ(with_stint_show(stint, wr::StintShow::trace)->show, wr::StintShow::trace)
        << "the show it has is applied again";
    EXPECT_EQ(with_stint_color_by(stint, stint.color_by)->color_by, stint.color_by)
        << "the colour it has is applied again";
}

}  // namespace
}  // namespace kelvanor::desk
