/*
 * Gathers what a channel row needs to draw its controls: element ids, the picker, and the entities
 * behind the unit select and the smoothness slider. build_channel_row_fields looks the row up in
 * its owner and seeds the entities from the channel, and display_unit_override_select later reads
 * the unit entity back. Whether script arguments appear depends on the ScriptMetaCache global, if
 * there is one.
 */
#include "kelvanor-desk/lap_details/channel_row_fields.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

// Lists the units a channel may be shown in. Without a kind the list is empty, and units that lack
// a sub unit are left out even when their kind matches.
std::vector<telemetry::ConcreteUnit> units_of_kind(std::optional<telemetry::CanonicalUnit> kind) {
    std::vector<telemetry::ConcreteUnit> out;
    if (!kind)
        return out;
    for (telemetry::ConcreteUnit unit : telemetry::all_concrete_units())
        if (unit.kind() == *kind && unit.has_sub_unit())
            out.push_back(unit);
    return out;
}

// Math channels show their script's argument fields unless the parsed script declares none; a
// script not parsed yet still shows them.
bool shows_script_arguments(const ChannelChoice& channel, const kui::App& app) {
    if (!channel.math_script)
        return false;
    const ScriptMetaCache* cache = app.try_global<ScriptMetaCache>();
    // A missing cache and a script not in it both give nullopt, which must stay distinct from a
    // count of 0: nullopt shows the fields, 0 hides them.
    std::optional<std::size_t> count =
        cache ? cache->cached_argument_count(*channel.math_script) : std::nullopt;
    return !count || *count > 0;
}

// The pointer refers into the owner's own vector, so it holds only until those rows change. Hidden
// rows, an owner without rows and an index past the end all give nullptr.
const ChannelChoice* find_row(const ChannelRowOwner& owner, ChannelRowRef row) {
    if (row.hidden)
        return nullptr;
    const std::vector<ChannelChoice>* rows = owner.channel_rows();
    if (rows == nullptr || row.index >= rows->size())
        return nullptr;
    return &(*rows)[row.index];
}

}  // namespace

std::optional<std::size_t> ScriptMetaCache::cached_argument_count(std::string_view script) const {
    auto it = argument_counts.find(script);
    if (it == argument_counts.end())
        return std::nullopt;
    return it->second;
}

std::string channel_key_text(const ChannelChoice& channel) {
    return channel.key.value_or("none");
}

std::optional<ChannelRowFields> build_channel_row_fields(std::string_view prefix,
                                                         kui::Window& window,
                                                         const ChannelRowOwner& owner,
                                                         ChannelRowRef row, kui::App& app) {
    const ChannelChoice* channel = find_row(owner, row);
    if (channel == nullptr)
        return std::nullopt;
    const std::string base(prefix);
    const std::string key = channel_key_text(*channel);

    // The channel key is part of the id, so choosing another channel moves the row to different
    // state: prefix "row" gives "row-display-unit-speed" for key "speed" and
    // "row-display-unit-none" with no channel. A unit or smoothness held for one channel is thus
    // not carried to the next.
    std::string display_unit_id = base + "-display-unit-" + key;
    std::string smoothness_id = base + "-smoothness-" + key;
    auto display_unit = window.element_state<kui::Entity<DisplayUnitSelectState>>(
        kui::SharedString(display_unit_id), [&] {
            return app.new_entity_with(
                DisplayUnitSelectState{.row = row.index,
                                       .offered = units_of_kind(channel->unit_kind),
                                       .selected = channel->display_unit});
        });
    auto smoothness = window.element_state<kui::Entity<SmoothnessSliderState>>(
        kui::SharedString(base + "-smoothness-" + key),
        [&] { return app.new_entity_with(SmoothnessSliderState{.value = channel->smoothness}); });
    // The id strings are moved only here, after the state lookups above have used them.
    ChannelRowFields fields{
        .channel_picker = ChannelPicker{.id = base + "-channel", .selected_key = channel->key},
        .display_unit_id = std::move(display_unit_id),
        .display_unit = display_unit,
        .smoothness_id = std::move(smoothness_id),
        .smoothness = smoothness,
        .script_arguments_id = std::nullopt,
    };
    fields.channel_picker.size_rems = channel_row_picker_size_rems;
    if (shows_script_arguments(*channel, app))
        fields.script_arguments_id = base + "-args";
    return fields;
}

kui::Div display_unit_override_select(const ChannelRowFields& fields, const kui::App& app) {
    // The label comes from the select's own state, not from the channel row. No selection means
    // the global unit applies.
    const DisplayUnitSelectState& state = app.read(fields.display_unit);
    const std::string shown =
        state.selected ? std::string(state.selected->symbol()) : use_global_unit_text;
    kui::Div select = kui::div();
    select.id(kui::ElementId(kui::SharedString("select"), fields.display_unit.id()))
        .w_full()
        .child(kui::text(kui::SharedString(shown)));
    return select;
}

}  // namespace kelvanor::desk
