// The sections of a new channel select, and a held choice that is no longer offered staying
// visible at the front of its section.

#include "kelvanor-desk-model/state/channel_picker_sections.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvanor::desk {
namespace {

// Counts over the sections together, so an item listed in two of them gives 2. Items are variants,
// which compare equal when they hold the same alternative with the same value:
// GeneralChannelItem{0} and DerivedChannelItem{0} are different items.
std::size_t count_of(const ChannelPickerState& state, const ChannelPickerItem& item) {
    std::size_t count = 0;
    for (const auto& section : state.sections)
        count +=
            static_cast<std::size_t>(std::count(section.items.begin(), section.items.end(), item));
    return count;
}

TEST(ChannelPickerSections, WithoutMathOrRecordedChannelsTheHeadAndAllChannelsRemain) {
    const auto state = build_channel_picker_sections(std::nullopt, {}, {});
    // With no math channel and none held, the math section is left out instead of shown empty,
    // which puts All Channels at index 1. The ASSERT stops the test before the indexing below
    // could run past the end.
    ASSERT_EQ(state.sections.size(), 2U);
    EXPECT_EQ(state.sections[0].title, std::nullopt);
    EXPECT_EQ(state.sections[0].items.size(), 11U);
    EXPECT_EQ(state.sections[1].title, std::optional<std::string>("All Channels"));
    ASSERT_EQ(state.sections[1].items.size(), 13U);
    // The list starts at general channel 1 because channel 0 already stands in the head section.
    EXPECT_EQ(state.sections[1].items.front(), ChannelPickerItem(GeneralChannelItem{1}));
    EXPECT_EQ(state.sections[1].items[4], ChannelPickerItem(DerivedChannelItem{0}));
    // Derived channel 0 is at index 4, so in plain order index 7 would hold derived channel 3 (4 +
    // 3).
    EXPECT_EQ(state.sections[1].items[7], ChannelPickerItem(DerivedChannelItem{4}))
        << "derived channels 4 and 3 swap places";
    EXPECT_EQ(count_of(state, GeneralChannelItem{0}), 1U) << "listed once, at the head";
    EXPECT_EQ(state.selected, std::nullopt);
}

TEST(ChannelPickerSections, AHeldChoiceThatIsGoneIsListedFirstInItsSection) {
    const RecordedChannelItem gone{"iRacing", "OilTemp"};
    const RecordedChannelItem offered{"iRacing", "WaterTemp"};
    const auto recorded =
        build_channel_picker_sections(gone, {MathChannelItem{"Delta"}}, {offered});
    // One math channel is enough to add the math section, which moves the recorded channels to
    // index 2, into the section that also holds the built-in ones.
    ASSERT_EQ(recorded.sections.size(), 3U);
    EXPECT_EQ(recorded.sections[1].title, std::optional<std::string>("Math Channels"));
    // The missing choice goes ahead of the built-in channels, while an offered recorded channel
    // follows them at the back.
    EXPECT_EQ(recorded.sections[2].items.front(), ChannelPickerItem(gone));
    EXPECT_EQ(recorded.sections[2].items.back(), ChannelPickerItem(offered));
    EXPECT_EQ(recorded.selected, std::optional<ChannelPickerItem>(gone));

    const auto math = build_channel_picker_sections(MathChannelItem{"Deleted"}, {}, {});
    // No math channel is offered here, yet there are three sections and not two: the held one
    // brings the math section into being and is its sole item.
    ASSERT_EQ(math.sections.size(), 3U);
    EXPECT_EQ(math.sections[1].items, (std::vector<ChannelPickerItem>{MathChannelItem{"Deleted"}}));

    const auto offered_again = build_channel_picker_sections(offered, {}, {offered});
    EXPECT_EQ(count_of(offered_again, offered), 1U) << "an offered choice is not repeated";
}

TEST(ChannelPickerSections, AnArgumentListsThePredefinedChannelsThenTheRecordedOnes) {
    const RecordedChannelItem offered{"iRacing", "WaterTemp"};
    const RecordedChannelItem gone{"iRacing", "OilTemp"};
    std::vector<ChannelPickerItem> expected;
    // The ten predefined channels take indices 0 to 9, so the first recorded channel lands at
    // index 10.
    for (std::uint8_t i = 0; i < 10; ++i)
        expected.emplace_back(PredefinedChannelItem{i});
    expected.emplace_back(offered);
    const auto state = build_argument_channel_sections(std::nullopt, {offered});
    ASSERT_EQ(state.sections.size(), 1U);
    EXPECT_EQ(state.sections[0].title, std::nullopt);
    EXPECT_EQ(state.sections[0].items, expected);

    const auto held = build_argument_channel_sections(gone, {offered});
    // Here the missing choice goes in front of the recorded channels, not of the whole section:
    // after the insert it is at index 10 and the offered channel at 11.
    expected.insert(expected.begin() + 10, gone);
    EXPECT_EQ(held.sections[0].items, expected) << "a held choice that is gone stays listed";
    // A held predefined channel is found among the ten and must not be added a second time.
    EXPECT_EQ(count_of(build_argument_channel_sections(PredefinedChannelItem{3}, {offered}),
                       PredefinedChannelItem{3}),
              1U);
}

// Names come back in listing order, so comparing the result with a vector checks the order of the
// recorded channels as well as which ones are left. Other kinds of item are skipped.
std::vector<std::string> recorded_names(const ChannelPickerState& state) {
    std::vector<std::string> names;
    for (const auto& section : state.sections)
        for (const auto& item : section.items)
            if (const auto* recorded = std::get_if<RecordedChannelItem>(&item))
                names.push_back(recorded->channel);
    return names;
}

// A script argument that declares a unit of Speed .. Percentage is offered only the recorded
// channels of that kind; one that declares no unit, or one of no known kind, is offered them all.
// A recorded channel whose unit is unknown (None or Custom) has no kind a restriction can match.
TEST(ChannelPickerSections, AnArgumentUnitKindKeepsOnlyTheRecordedChannelsOfThatKind) {
    using telemetry::CanonicalUnit;
    // The two Speed channels stand first and last, so the Speed case also shows that filtering
    // keeps the order of what remains.
    const std::vector<RecordedChannelItem> recorded{
        {"Logger", "GPS Speed", CanonicalUnit::Speed},
        {"Logger", "Oil", CanonicalUnit::Temperature},
        {"Logger", "Marker", CanonicalUnit::None},
        {"Logger", "Raw", CanonicalUnit::Custom},
        {"Logger", "Wheel Speed", CanonicalUnit::Speed},
    };
    const std::vector<std::string> all{"GPS Speed", "Oil", "Marker", "Raw", "Wheel Speed"};
    const struct {
        std::optional<CanonicalUnit> kind;
        std::vector<std::string> listed;
    } cases[] = {
        {std::nullopt, all},
        {CanonicalUnit::None, all},
        {CanonicalUnit::Custom, all},
        {CanonicalUnit::Speed, {"GPS Speed", "Wheel Speed"}},
        {CanonicalUnit::Temperature, {"Oil"}},
        {CanonicalUnit::Pressure, {}},
    };
    // Built once and filtered anew for each case. The restriction returns a new state, so this one
    // stays whole as the reference for the comparisons below.
    const auto unrestricted =
        build_channel_picker_sections(std::nullopt, {MathChannelItem{"Delta"}}, recorded);
    for (const auto& c : cases) {
        const auto state = restrict_recorded_channels(unrestricted, c.kind);
        EXPECT_EQ(recorded_names(state), c.listed)
            << (c.kind ? std::string(telemetry::canonical_unit_name(*c.kind)) : "no unit");
        // The fixed head, the math channels and the built-in channels are never filtered.
        ASSERT_EQ(state.sections.size(), 3U);
        EXPECT_EQ(state.sections[0], unrestricted.sections[0]);
        EXPECT_EQ(state.sections[1], unrestricted.sections[1]);
        // The last section holds 13 built-in channels plus the matching recorded ones: 15 for
        // Speed, 14 for Temperature and 13 for Pressure, which matches none.
        EXPECT_EQ(state.sections[2].items.size(), 13U + c.listed.size());
    }
}

// The held choice stays listed whatever its kind, also when no loaded outing offers it any more
// (no kind known), so the select can still show it.
TEST(ChannelPickerSections, AHeldChoiceOfAnotherOrUnknownKindStaysListed) {
    using telemetry::CanonicalUnit;
    const std::vector<RecordedChannelItem> recorded{{"Logger", "Oil", CanonicalUnit::Temperature},
                                                    {"Logger", "GPS Speed", CanonicalUnit::Speed}};
    // The held value names no unit, while the recorded entry of the same source and channel is a
    // Temperature. It must still be listed, and just once, under a Speed restriction.
    const RecordedChannelItem oil{"Logger", "Oil"};
    const auto held = restrict_recorded_channels(build_channel_picker_sections(oil, {}, recorded),
                                                 CanonicalUnit::Speed);
    EXPECT_EQ(recorded_names(held), (std::vector<std::string>{"Oil", "GPS Speed"}));
    // The restriction receives the state and the unit kind but no separate held choice, so the
    // state itself has to carry what is needed to keep this item. The unselected Oil channel is
    // dropped this time.
    const RecordedChannelItem gone{"Logger", "Brake"};
    const auto kept = restrict_recorded_channels(build_channel_picker_sections(gone, {}, recorded),
                                                 CanonicalUnit::Speed);
    EXPECT_EQ(recorded_names(kept), (std::vector<std::string>{"Brake", "GPS Speed"}));
}

}  // namespace
}  // namespace kelvanor::desk
