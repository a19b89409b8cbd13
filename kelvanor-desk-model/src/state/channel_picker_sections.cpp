/*
 * Builds the sections of the channel pickers from fixed channel indices, math channels and
 * recorded channels. The overloads that take the app read the globals, fall back to empty lists
 * when one is missing, and pass the result to the overloads that do the work. The current choice
 * is put into a list that lacks it, so it stays visible, and a later pass can narrow the recorded
 * channels by unit.
 */
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"

#include <algorithm>
#include <array>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"

namespace kelvanor::desk {
namespace {

using Items = std::vector<ChannelPickerItem>;

// The derived channels in the order the select shows them.
constexpr std::array<std::uint8_t, 9> derived_order = {0, 1, 2, 4, 3, 6, 7, 8, 9};

bool listed(const Items& items, const ChannelPickerItem& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// None and Custom name no particular unit to filter by, so restrict_recorded_channels leaves the
// list whole for them.
bool restricts(telemetry::CanonicalUnit kind) {
    return kind != telemetry::CanonicalUnit::None && kind != telemetry::CanonicalUnit::Custom;
}

}  // namespace

// Lists the untitled head first, then math channels if there are any, then all the others. The
// last section is added even when it is empty.
ChannelPickerState build_channel_picker_sections(const std::optional<ChannelPickerItem>& current,
                                                 const std::vector<MathChannelItem>& math_channels,
                                                 const std::vector<RecordedChannelItem>& extra) {
    Items head;
    head.emplace_back(std::in_place_type<GeneralChannelItem>, std::uint8_t{0});
    for (std::uint8_t i = 0; i < 10; ++i)
        head.emplace_back(std::in_place_type<PredefinedChannelItem>, i);
    Items math;
    for (const MathChannelItem& channel : math_channels)
        math.emplace_back(channel);
    Items all;
    for (std::uint8_t i = 0; i < 5; ++i)
        all.emplace_back(std::in_place_type<GeneralChannelItem>, i);
    for (std::uint8_t i : derived_order)
        all.emplace_back(std::in_place_type<DerivedChannelItem>, i);
    for (const RecordedChannelItem& channel : extra)
        all.emplace_back(std::in_place_type<RecordedChannelItem>, channel);
    // The head already holds general channel 0, so of the five general channels added above, 1 to
    // 4 remain here.
    std::erase_if(all, [&](const ChannelPickerItem& item) { return listed(head, item); });

    // A choice missing from all three lists goes to the front of its section. Derived channel 5,
    // for example, is not in derived_order, so it appears at the top of the last section only
    // while it is current. A missing math channel goes into the math list, which also makes that
    // section appear. This has to happen before the lists are moved into the state.
    if (current && !listed(head, *current) && !listed(math, *current) && !listed(all, *current)) {
        Items& into = std::holds_alternative<MathChannelItem>(*current) ? math : all;
        into.insert(into.begin(), *current);
    }
    ChannelPickerState state{.sections = {{std::nullopt, std::move(head)}}, .selected = current};
    if (!math.empty())
        state.sections.push_back({std::string(math_channels_section_title), std::move(math)});
    state.sections.push_back({std::string(all_channels_section_title), std::move(all)});
    return state;
}

ChannelPickerState build_channel_picker_sections(const std::optional<ChannelPickerItem>& current,
                                                 const kui::App& app) {
    std::vector<MathChannelItem> math;
    if (const auto* registry = app.try_global<MathChannelRegistryEntity>())
        for (const MathChannelChoice& choice : registry->entity.read(app).math_channels)
            math.push_back({.name = choice.label, .entry_name = choice.entry_name});
    const auto* extra = app.try_global<AvailableExtraChannels>();
    return build_channel_picker_sections(
        current, math, extra ? extra->channels : std::vector<RecordedChannelItem>{});
}

ChannelPickerState build_argument_channel_sections(
    const std::optional<ChannelPickerItem>& current,
    const std::vector<RecordedChannelItem>& recorded) {
    Items items;
    for (std::uint8_t i = 0; i < 10; ++i)
        items.emplace_back(std::in_place_type<PredefinedChannelItem>, i);
    const std::size_t fixed = items.size();
    for (const RecordedChannelItem& channel : recorded)
        items.emplace_back(std::in_place_type<RecordedChannelItem>, channel);
    // A current choice that is not listed goes between the predefined and the recorded channels.
    // With ten predefined and two recorded ones it lands at index 10, and the recorded ones move
    // to 11 and 12.
    if (current && !listed(items, *current))
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(fixed), *current);
    return {.sections = {{std::nullopt, std::move(items)}}, .selected = current};
}

ChannelPickerState build_argument_channel_sections(const std::optional<ChannelPickerItem>& current,
                                                   const kui::App& app) {
    const auto* extra = app.try_global<AvailableExtraChannels>();
    return build_argument_channel_sections(
        current, extra ? extra->channels : std::vector<RecordedChannelItem>{});
}

// Removes recorded channels of another unit kind and leaves the other item types alone. The
// selected item stays even if its unit does not fit, and a section that ends up empty is kept.
ChannelPickerState restrict_recorded_channels(ChannelPickerState state,
                                              std::optional<telemetry::CanonicalUnit> unit_kind) {
    if (!unit_kind || !restricts(*unit_kind))
        return state;
    for (ChannelPickerSection& section : state.sections)
        std::erase_if(section.items, [&](const ChannelPickerItem& item) {
            const auto* recorded = std::get_if<RecordedChannelItem>(&item);
            return recorded != nullptr && recorded->unit_kind != unit_kind &&
                   item != state.selected;
        });
    return state;
}

}  // namespace kelvanor::desk
