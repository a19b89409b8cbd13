/*
 * Appends the controls for a channel to a Section in a fixed order: display unit, smoothness, then
 * the channel arguments if there are some. The public functions differ in what they put before and
 * after that shared run. Controls are moved out of the field set, so a set can be used once.
 */
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"

namespace kelvanor::desk::settings_form {

namespace {

// Each step hands the section on as a new value: a section is never assigned to itself.
Section unit_and_smoothness(Section section, ChannelFieldSet& set) {
    return std::move(section)
        .field("Display unit", control_slot(std::move(set.display_unit)))
        .field("Smoothness", control_slot(std::move(set.smoothness)));
}

Section arguments_of(Section section, ChannelFieldSet& set) {
    if (!set.arguments)
        return section;
    return std::move(section).channel_arguments_field(std::nullopt, std::move(*set.arguments));
}

}  // namespace

Section channel_fields(Section section, ChannelFieldSet set, kui::SharedString channel_label) {
    Section with_channel = std::move(section).field(std::move(channel_label),
                                                    control_slot(std::move(set.channel_select)));
    // Both helpers take the set by reference and move out different members, so the arguments are
    // still there after the unit and smoothness have gone.
    return arguments_of(unit_and_smoothness(std::move(with_channel), set), set);
}

Section channel_setting_fields(Section section, ChannelFieldSet set) {
    return arguments_of(unit_and_smoothness(std::move(section), set), set);
}

Section metric_column_fields(Section section, MetricColumnFields fields) {
    Section head = std::move(section)
                       .field("Channel", control_slot(std::move(fields.channel.channel_select)))
                       .field("Column name", control_slot(std::move(fields.column_name)))
                       .field(std::move(fields.aggregation_label), std::move(fields.aggregation))
                       .field("Better", control_slot(std::move(fields.better)));
    Section all =
        arguments_of(unit_and_smoothness(std::move(head), fields.channel), fields.channel);
    // row() appends in place and returns a reference to the same object, so its result can be
    // dropped and `all` stays usable.
    for (auto& row : fields.extra_rows)
        std::move(all).row(std::move(row));
    return all;
}

}  // namespace kelvanor::desk::settings_form
