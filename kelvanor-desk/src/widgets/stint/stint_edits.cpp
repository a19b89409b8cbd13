/*
 * Computes edits of a saved stint as values: the input stays untouched, and a changed copy is
 * returned for the caller to store. An empty result means that there is nothing to store, because
 * the target doesn't exist, a limit forbids the edit, or, where an edit compares first, the value
 * is already there.
 */
#include "kelvanor-desk/widgets/stint/stint_edits.hpp"

#include "kelvanor-desk/widgets/table_columns.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;
namespace plot = application::records::plot;

bool has_channel(const StintSaved& stint, std::size_t axis, std::size_t channel) {
    return axis < stint.axes.size() && channel < stint.axes[axis].channels.size();
}

// A row with no channel chosen yet, whose lap value is the mean.
wr::PersistedStintChannel new_channel() {
    return {.channel = {}, .value = {wr::AggregationKind::mean}};
}

}  // namespace

EditedStint with_stint_name(const StintSaved& stint, std::string text) {
    if (stint.name == text)
        return std::nullopt;
    StintSaved edited = stint;
    edited.name = std::move(text);
    return edited;
}

// Returns a copy even when `show` is already set, unlike the name edit; with_stint_color_by does
// the same.
EditedStint with_stint_show(const StintSaved& stint, wr::StintShow show) {
    StintSaved edited = stint;
    edited.show = show;
    return edited;
}

EditedStint with_stint_color_by(const StintSaved& stint, wr::ColorBy color_by) {
    StintSaved edited = stint;
    edited.color_by = color_by;
    return edited;
}

EditedStint with_stint_axis_added(const StintSaved& stint) {
    if (stint.axes.size() >= max_stint_axes)
        return std::nullopt;
    StintSaved edited = stint;
    wr::PersistedStintAxis axis;
    // Named by position, counted from 1: a stint with two axes gets "Axis 3". The limits are
    // automatic, and the axis starts with one empty channel row.
    axis.axis.name = "Axis " + std::to_string(stint.axes.size() + 1);
    axis.axis.min = 0.0;
    axis.axis.max = 1.0;
    axis.axis.min_auto = true;
    axis.axis.max_auto = true;
    axis.channels = {new_channel()};
    edited.axes.push_back(std::move(axis));
    return edited;
}

EditedStint with_stint_axis_removed(const StintSaved& stint, std::size_t axis) {
    // The last axis can't be removed, so this edit leaves at least one.
    if (stint.axes.size() <= 1 || axis >= stint.axes.size())
        return std::nullopt;
    StintSaved edited = stint;
    edited.axes.erase(edited.axes.begin() + static_cast<std::ptrdiff_t>(axis));
    return edited;
}

EditedStint with_stint_channel_added(const StintSaved& stint, std::size_t axis) {
    if (axis >= stint.axes.size())
        return std::nullopt;
    StintSaved edited = stint;
    edited.axes[axis].channels.push_back(new_channel());
    return edited;
}

EditedStint with_stint_channel_removed(const StintSaved& stint, std::size_t axis,
                                       std::size_t channel) {
    if (!has_channel(stint, axis, channel))
        return std::nullopt;
    StintSaved edited = stint;
    auto& channels = edited.axes[axis].channels;
    // Removing the last channel is allowed and leaves the axis in place with an empty list.
    channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(channel));
    return edited;
}

EditedStint with_stint_lap_value(
    const StintSaved& stint, std::size_t axis, std::size_t channel,
    const application::records::script_settings::SavedAggregation& value) {
    // has_channel must come first, as the comparison indexes both lists.
    if (!has_channel(stint, axis, channel) ||
        same_saved_aggregation(stint.axes[axis].channels[channel].value, value))
        return std::nullopt;
    StintSaved edited = stint;
    edited.axes[axis].channels[channel].value = value;
    return edited;
}

// Applies just the fields that differ between `before` and `after` to the axis as it is now, so
// changes made to other fields in the meantime survive. If `before` has min 0 and `after` min 5,
// while the stint's max has since become 50, the result has min 5 and max 50.
EditedStint with_stint_axis_fields(const StintSaved& stint, std::size_t axis,
                                   const plot::AxisSettings& before,
                                   const plot::AxisSettings& after) {
    if (axis >= stint.axes.size())
        return std::nullopt;
    plot::AxisSettings settings = stint.axes[axis].axis;
    // Compares the two snapshots, not the current field. Each field is listed by hand below, so
    // one missing from the list would be ignored by this edit.
    const auto take = [](auto& field, const auto& was, const auto& now) {
        if (was != now)
            field = now;
    };
    take(settings.name, before.name, after.name);
    take(settings.color_index, before.color_index, after.color_index);
    take(settings.show_grid, before.show_grid, after.show_grid);
    take(settings.logarithmic, before.logarithmic, after.logarithmic);
    take(settings.min, before.min, after.min);
    take(settings.min_auto, before.min_auto, after.min_auto);
    take(settings.max, before.max, after.max);
    take(settings.max_auto, before.max_auto, after.max_auto);
    take(settings.axis_values, before.axis_values, after.axis_values);
    take(settings.step, before.step, after.step);
    take(settings.reference_lines, before.reference_lines, after.reference_lines);
    // Yields an empty result when the merge leaves the axis as it was.
    return with_stint_axis_settings(stint, axis, settings);
}

// Replaces the settings as a whole; the axis's channels are kept.
EditedStint with_stint_axis_settings(const StintSaved& stint, std::size_t axis,
                                     const plot::AxisSettings& settings) {
    if (axis >= stint.axes.size() || stint.axes[axis].axis == settings)
        return std::nullopt;
    StintSaved edited = stint;
    edited.axes[axis].axis = settings;
    return edited;
}

}  // namespace kelvanor::desk
