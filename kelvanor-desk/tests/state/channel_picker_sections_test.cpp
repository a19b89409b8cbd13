// The sections of a new channel select, and a held choice that is no longer offered staying
// visible at the front of its section.

#include "kelvanor-desk/state/channel_picker_sections.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvanor::desk {
namespace {

// Counts over all sections and not within one, so an item repeated in a second section is found as
// well.
std::size_t count_of(const ChannelPickerState& state, const ChannelPickerItem& item) {
    std::size_t count = 0;
    for (const auto& section : state.sections)
        count +=
            static_cast<std::size_t>(std::count(section.items.begin(), section.items.end(), item));
    return count;
}

TEST(ChannelPickerSections, WithoutMathOrRecordedChannelsTheHeadAndAllChannelsRemain) {
    const auto state = build_channel_picker_sections(std::nullopt, {}, {});
    ASSERT_EQ(state.sections.size(), 2U);
    EXPECT_EQ(state.sections[0].title, std::nullopt);
    EXPECT_EQ(state.sections[0].items.size(), 11U);
    EXPECT_EQ(state.sections[1].title, std::optional<std::string>("All Channels"));
    ASSERT_EQ(state.sections[1].items.size(), 13U);
    // General channel 0 stands in the head section, so this section starts with 1.
    EXPECT_EQ(state.sections[1].items.front(), ChannelPickerItem(GeneralChannelItem{1}));
    EXPECT_EQ(state.sections[1].items[4], ChannelPickerItem(DerivedChannelItem{0}));
    // Derived channels start at index 4, so in plain order index 7 would hold derived channel 3.
    // The swap puts 4 there.
    EXPECT_EQ(state.sections[1].items[7], ChannelPickerItem(DerivedChannelItem{4}))
        << "derived channels 4 and 3 swap places";
    EXPECT_EQ(count_of(state, GeneralChannelItem{0}), 1U) << "listed once, at the head";
    EXPECT_EQ(state.selected, std::nullopt);
}

// The held channel is missing from the offered lists, as when a selection outlives the recording
// that had it. It must stay listed and selected, or the select would show no choice.
TEST(ChannelPickerSections, AHeldChoiceThatIsGoneIsListedFirstInItsSection) {
    const RecordedChannelItem gone{"iRacing", "OilTemp"};
    const RecordedChannelItem offered{"iRacing", "WaterTemp"};
    // One math channel is offered so that its section exists, which moves the recorded channels to
    // the third section.
    const auto recorded = build_channel_picker_sections(gone, {"Delta"}, {offered});
    ASSERT_EQ(recorded.sections.size(), 3U);
    EXPECT_EQ(recorded.sections[1].title, std::optional<std::string>("Math Channels"));
    EXPECT_EQ(recorded.sections[2].items.front(), ChannelPickerItem(gone));
    EXPECT_EQ(recorded.sections[2].items.back(), ChannelPickerItem(offered));
    EXPECT_EQ(recorded.selected, std::optional<ChannelPickerItem>(gone));

    // No math channels are offered here, so the held one alone brings the Math Channels section
    // into being.
    const auto math = build_channel_picker_sections(MathChannelItem{"Deleted"}, {}, {});
    ASSERT_EQ(math.sections.size(), 3U);
    EXPECT_EQ(math.sections[1].items, (std::vector<ChannelPickerItem>{MathChannelItem{"Deleted"}}));

    // Holding a channel that is still offered must not add the extra front entry.
    const auto offered_again = build_channel_picker_sections(offered, {}, {offered});
    EXPECT_EQ(count_of(offered_again, offered), 1U) << "an offered choice is not repeated";
}

}  // namespace
}  // namespace kelvanor::desk
